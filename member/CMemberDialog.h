// The base of every member dialog: it borrows the application's member lookup window while it is open
// (as its frameless child pop-up, attached and docked against its right edge), starts a lookup when the
// "卡号/手机号:" edit (1038) loses the focus, and gives its dialogs the shared pieces: the look, Enter
// chains, the payment radios, the password digest, one request at a time and the receipts.
//
// The lookup window belongs to the application: a dialog hands it back (reparented away) when it is
// destroyed, so no dialog ever deletes it.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "member/BookingDialog.h"
#include "member/BookingEntry.h"
#include "member/BookingGuard.h"
#include "member/BookingPrompts.h"
#include "member/CQueryMemberInfo.h"
#include "member/MemberDialogServices.h"
#include "member/MemberRequester.h"
#include "protocol/ReplyDispatcher.h"
#include "receipt/ReceiptLayout.h"
#include "widgets/EnterChain.h"
#include "widgets/MagnetDialog.h"

namespace Member {

// How a member dialog uses the lookup field.
struct LookupFieldSetup {
    int requesterCode = kNoRequester;
    int offsetBelowTop = 150;  // where the lookup window docks, below the dialog's top
    int nextFocusId = 1052;    // where the focus goes once the lookup is sent; 0: nowhere
};

class UnknownOutcomeQuestion;

class CMemberDialog : public WexoWidgets::CMagnetDialog,
                      public Protocol::ReplyHandler,
                      public MemberRequester,
                      public BookingDialog {
    Q_OBJECT
public:
    static constexpr int kLookupEdit = 1038;
    static constexpr int kPasswordEdit = 1052;
    static constexpr int kCashRadio = 1039;
    static constexpr int kBankCardRadio = 1040;
    static constexpr int kCardBalanceRadio = 1041;
    static constexpr int kLabelFontHeight = 30;
    static constexpr int kRadioFontHeight = 15;

    static constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";

    CMemberDialog(MemberDialogServices services, QWidget* parent = nullptr);
    ~CMemberDialog() override;

    // The member selected in the lookup window, or null.
    [[nodiscard]] const Protocol::MemberRecord* selectedMember() const;

    // The lookup of the card/phone edit: trims it and, when not empty, starts a lookup for this dialog and
    // moves the focus on.
    void startMemberLookup();

    // The payment radios: 0 cash, 1 bank card, 2 card balance, -1 none.
    [[nodiscard]] int paymentKind() const;
    void clearPaymentKind();
    // Unchecks the radio buttons with these ids (also in an exclusive group).
    void clearRadios(std::initializer_list<int> ids);

    // The 32 lower-case hex digits of the MD5 of a typed password.
    [[nodiscard]] static std::string passwordDigest(const std::string& password);

    // MemberRequester: nothing by default.
    void onMemberChosen(const Protocol::MemberRecord&) override {}

    // Closing hides the borrowed lookup window too.
    void done(int result) override;

    // BookingDialog (for dialogs that set up a booking guard): a lost connection makes the outstanding
    // request's outcome unknown; once it is back, onUnknownOutcome() runs.
    void onConnectionLost() override;
    void onConnectionBack() override;

    // The dialog's bookings (after setUpBookingGuard).
    [[nodiscard]] const BookingGuard& bookingGuard() const { return *m_guard; }

protected:
    // Builds the shared parts once the form is loaded: the lookup field (when the form has 1038) and the
    // Enter chain over `chainIds`.
    void setUpMemberDialog(const LookupFieldSetup& lookup, std::initializer_list<int> chainIds);
    // The look: grey client area, labels white on orange, radios white on green, bold 宋体 30 for edits and
    // labels, 15 for radios.
    void applyMemberLook(const std::vector<int>& titleIds = {});

    // Runs each time the dialog opens, after the lookup window has been adopted.
    virtual void initialise() {}
    // The lookup window's selected member may have changed (another member, none, a new lookup): a dialog
    // that shows the member's goods drops them and the chosen row, so OK never pairs one member with
    // another's goods. Nothing by default.
    virtual void onSelectedMemberChanged() {}
    // Reads pelgo.ini into this dialog's own copy (its receipts' PRINT and PDF folder); the application's
    // copy stays as it is. False (after "获取程序当前路径失败!") when the current folder is unknown.
    bool reloadTerminalSettings();

    // One request at a time: OK is disabled after a send and enabled again by the reply.
    void setOkEnabled(bool enabled);
    [[nodiscard]] bool okEnabled() const;
    // Forgets the selection and hides the lookup window (after a booking).
    void resetLookup();

    // Prints a receipt of the shared layout; `always` for the dialogs that print after every booking,
    // otherwise only with the receipt option (without it, a payment in cash still opens the drawer). The
    // one-stub option, the fonts (8, 9, 10), the footer, the cashier and pelgo.ini's printer settings and
    // PDF folder are filled in here; the counter printer's trouble is put to the cashier.
    std::optional<Receipts::ReceiptResult> printMemberReceipt(Receipts::ReceiptJob job, const char* kind,
                                                              bool always = false);

    // Booking dialogs: the guard of the dialog's bookings, journalled under `journalName`. Journal failures
    // are shown.
    void setUpBookingGuard(const char* journalName);
    [[nodiscard]] BookingGuard& guard() { return *m_guard; }
    // The guard's booking has an unknown outcome and the connection is up: the dialog puts it to the
    // cashier (usually through resolveUnknownOutcome).
    virtual void onUnknownOutcome() {}
    // Puts the unknown outcome to the cashier with the member fetched afresh (in the words of a payment
    // unless `wording` is given); the answer is journalled, "booked" prints a slip titled `paidSlipTitle`,
    // then `answered` runs.
    void resolveUnknownOutcome(const char* paidSlipTitle, std::function<void(bool paid)> answered,
                               std::optional<OutcomeWording> wording = std::nullopt);
    // Starts a booking of the guard with its first request: OK is disabled while it is out; a request
    // that could not be packed or sent (the failure shown) is forgotten and OK enabled again. False when
    // nothing went out.
    template <Protocol::Command C>
    [[nodiscard]] bool sendBooking(const BookingFacts& facts, const char* step, uint32_t selector,
                                   const typename Protocol::CommandTraits<C>::Request& request,
                                   const Protocol::SenderMessages& messages) {
        if (!m_guard->begin(facts, step)) return false;
        setOkEnabled(false);
        if (m_services.sender.send<C>(m_services.session, selector, request, messages) ==
            Protocol::SendResult::Sent)
            return true;
        m_guard->notSent();
        setOkEnabled(true);
        return false;
    }
    // The first look at a booking's reply: one that answers nothing outstanding is journalled and shown;
    // an unreadable one makes the outcome unknown, shows `unreadable` and calls onUnknownOutcome(). True
    // when the reply answers the outstanding request and was read (`code` is its result).
    [[nodiscard]] bool replyAnswersBooking(const char* step, bool readable, int code,
                                           const std::string& serial, const char* unreadable);
    // The start of each showing of a booking dialog: the terminal settings read again, the fields a new
    // entry of `entry`, and OK enabled unless a request is still out. False (after the message) when the
    // settings cannot be read.
    template <typename Details>
    [[nodiscard]] bool openBookingEntry(BookingEntry<Details>& entry) {
        if (!reloadTerminalSettings()) return false;
        entry.opened();
        setOkEnabled(!m_guard->outstanding());
        return true;
    }
    // The start of OK in a booking dialog: false while a request is out, and false after putting an unknown
    // outcome to the cashier; true when a new entry may be booked.
    [[nodiscard]] bool readyForNewBooking();
    // replyAnswersBooking for a reply as read (nullopt: unreadable), with its result and serial.
    template <typename Reply>
    [[nodiscard]] bool replyAnswersBooking(const char* step, const std::optional<Reply>& reply,
                                           const char* unreadable) {
        return replyAnswersBooking(step, reply.has_value(), reply ? int(reply->result) : -1,
                                   reply ? reply->serialNumber : std::string(), unreadable);
    }
    // The answer to the booking's request, once it is known to answer it: OK is enabled again and the
    // answer journalled, a success with the balance after (fen) when it is known, and as the booking's
    // last step unless `last` is false. True for a success.
    [[nodiscard]] bool takeAnswer(int result, const std::string& serial = {},
                                  std::optional<long long> balanceFen = std::nullopt, bool last = true);
    // Tells the cashier that a booking succeeded. Its entry still on screen is cleared (`clearEntry`) and
    // `succeeded` shown; for an entry the cashier has left (Cancel, a reopening) the fields stay as they are
    // and `latePattern` is shown, filled with `lateValues`.
    template <typename... Values>
    void tellSucceeded(bool onScreen, const char* succeeded, const std::function<void()>& clearEntry,
                       const char* latePattern, Values... lateValues) {
        if (onScreen) {
            clearEntry();
            return information(succeeded);
        }
        char text[512];
        std::snprintf(text, sizeof text, latePattern, lateValues...);
        information(text);
    }
    // The cashier has settled an unknown outcome: OK is enabled again, and an entry found booked is cleared
    // (`clearEntry`) when it is still on screen.
    void endUnknownOutcome(bool booked, bool onScreen, const std::function<void()>& clearEntry);
    // Puts the unknown outcome to the cashier in the booking's own words beside `evidence` that the dialog
    // fetched itself (a list of the member's goods); the answer is journalled, and the booked answer prints
    // a slip titled `bookedSlipTitle`. True for the booked answer; false too when nothing is unknown.
    [[nodiscard]] bool settleUnknownOutcome(const OutcomeWording& wording, const std::string& evidence,
                                            const char* bookedSlipTitle);
    // After the cashier's confirmation (naming serial, member and amount): abandons the booked booking and
    // prints its slip. True when abandoned.
    [[nodiscard]] bool abandonBooking(const char* what, const char* slipTitle);
    // Journals a reply that answers nothing outstanding, then shows it.
    void reportUnmatchedReply(const std::string& step, int code, const std::string& serial);
    // The slip of the guard's booking, always printed.
    void printBookingSlip(const char* title);
    // Who owns the boxes while the dialog is hidden (an answer that comes after Cancel): its parent's window.
    [[nodiscard]] virtual QWidget* messageOwner();

    void information(const char* text);
    [[nodiscard]] std::string fieldText(int id) const;
    void setFieldText(int id, const std::string& text);
    [[nodiscard]] QLineEdit* lineEdit(int id) const;

    [[nodiscard]] const MemberDialogServices& services() const { return m_services; }
    [[nodiscard]] WexoWidgets::EnterChain& enterChain() { return *m_enterChain; }

    // Whether a focus change with this reason is the cashier moving inside the dialog (not the window
    // losing activation to a message box or another window): only those run the fields' leave actions.
    [[nodiscard]] static bool movesFocusInside(Qt::FocusReason reason);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptLookupWindow();
    void releaseLookupWindow();

    MemberDialogServices m_services;
    WexoCommon::PelgoSettings m_terminalSettings;
    LookupFieldSetup m_lookupSetup;
    std::unique_ptr<BookingGuard> m_guard;
    std::unique_ptr<UnknownOutcomeQuestion> m_unknownQuestion;
    WexoWidgets::EnterChain* m_enterChain = nullptr;
    QPointer<CQueryMemberInfo> m_lookup;
};

}  // namespace Member
