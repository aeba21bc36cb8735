// The base of the two payment dialogs of the front desk (checkout and the consumption items payment): it
// shows the amount due, takes the amount paid and shows the change, finds the member (or takes a walk-in)
// and books the payment in two steps on the dialog's guard: CONSUME, then the goods step (the goods or the
// items out of stock). When both succeed the entry (a sale or a bill of the
// opening window, known by its id) is closed paid.
//
// The booking belongs to its entry by id. From the CONSUME until the booking is completed or abandoned the
// entry is held: the entry fields are locked and the amounts are those sent. Cancel hides the dialog, not
// the booking: a later answer closes its own entry. Booked with the goods not out, OK sends the same goods
// step again (after a lost answer, once the cashier says they did not go out, where the back office would
// not know the repeat) and Cancel offers to abandon (confirmed, slip "已付款未出库"; the entry closes paid);
// an unknown outcome is put to the cashier ("已扣款" closes the entry with a slip, "未扣款" lets it pay
// again). The goods step itself (its
// request, its answer, the lines kept for the receipt) is the derived dialog's.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "member/CMemberDialog.h"
#include "member/PointsControls.h"
#include "protocol/Commands.h"
#include "protocol/messages/MemberAccountMessages.h"

namespace Sales {

// The controls both payment forms have.
struct PaymentControls {
    QLineEdit* paidEdit = nullptr;
    QRadioButton* cashRadio = nullptr;
    QRadioButton* bankCardRadio = nullptr;
    QRadioButton* cardBalanceRadio = nullptr;
    QWidget* pointsOptionLabel = nullptr;
    QRadioButton* addPointsRadio = nullptr;
    QRadioButton* noPointsRadio = nullptr;
    QWidget* pointsRuleLabel = nullptr;
    QComboBox* pointsRuleCombo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

// What a payment dialog's booking is called and what it says.
struct PaymentWords {
    const char* journalName = nullptr;
    uint32_t consumeSelector = 0;
    Protocol::Command goodsCommand = Protocol::Command::StockOut;
    const char* goodsStep = nullptr;
    const char* consumePackFailed = nullptr;
    const char* consumeSendFailed = nullptr;
    const char* consumeUnreadable = nullptr;
    const char* goodsUnreadable = nullptr;
    const char* abandonWhat = nullptr;     // what the abandon confirmation says is left undone
    const char* otherEntryHeld = nullptr;  // OK on another entry while one is held
    // The question OK asks before the goods step goes again after its answer was lost ("%s": the CONSUME's
    // serial); null where the back office recognises the goods step sent again as a repeat.
    const char* lostGoodsQuestion = nullptr;
};

class CPaymentDialog : public Member::CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kChangeBox = 1037;
    static constexpr int kDueBox = 1047;
    static constexpr int kPaidBox = 1048;
    static constexpr int kLookupOffset = 150;
    static constexpr int kMoveLeft = 100;

    static constexpr char kConsumeStep[] = "CONSUME";
    static constexpr char kNotOutSlipTitle[] = "已付款未出库";
    static constexpr char kPaidTooLittle[] = "付款金额不能小于应付金额!";
    static constexpr char kBalanceTooLow[] = "会员账户余额不足!";
    static constexpr char kLostGoodsCaption[] = "出库结果未知";

    CPaymentDialog(Member::MemberDialogServices services, PaymentWords words, QWidget* parent = nullptr);
    ~CPaymentDialog() override;

    // OK: the checks, then CONSUME; or, with a booked payment, the goods step again.
    void onOk();
    void onConsumeReply(const uint8_t* body, size_t length);
    // Typing in the paid box: the change is paid − due.
    virtual void onPaidEdited() = 0;

    // The entry's booking is under way: it must not change.
    [[nodiscard]] bool holdsEntry(uint64_t entryId) const;
    // The payment is booked and its goods step has not succeeded yet.
    [[nodiscard]] bool goodsPending() const;
    // The amount shown as due, in fen.
    [[nodiscard]] long long dueFen() const { return m_dueFen; }

    // A member chosen in the lookup window: the due amount at member prices, unless the entry is held.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

    void accept() override;
    // Cancel: hides the dialog; a booked entry whose goods are not out may be abandoned first.
    void reject() override;
    void onConnectionLost() override;

protected:
    // The payment as it was booked.
    struct BookedPayment {
        uint64_t entryId = 0;
        long long dueFen = 0;                   // the amount the CONSUME sent
        std::string card;                       // the card text as it was
        std::optional<std::string> memberName;  // the member chosen; nullopt: none
        int paymentMethod = 0;
        Protocol::ConsumeReply reply;  // serial, balance (yuan) and points after
    };

    // Once the derived form is loaded: the member dialog's parts, the Enter chain, the points rows, the
    // paid box's filter, the buttons and the booking guard. `requesterCode` is the lookup's.
    void setUpPaymentForm(const PaymentControls& controls, int requesterCode);
    // Before each run, by the opening window (`owner`, on which the dialog centres and which owns the boxes
    // while the dialog is hidden): the entry the dialog pays now.
    void resetEntry(uint64_t entryId, QWidget* owner);
    // The entry closed paid during the last run (or since).
    [[nodiscard]] bool entryClosedPaid() const { return m_closedPaid; }

    void initialise() override;
    void onUnknownOutcome() override;
    QWidget* messageOwner() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The entry not held: its fields as a new payment (the due amount is shown already).
    virtual void showNewEntry() {}
    // The due amount of the entry on screen, in fen, at member prices or not.
    [[nodiscard]] virtual long long dueFenOf(bool memberPrices) const = 0;
    // The caption of the due amount, at member prices or not.
    virtual void showDueCaption(bool /*memberPrices*/) {}
    // The checks of the entry's goods (after the amount paid and the balance), as the message of the first
    // that fails.
    [[nodiscard]] virtual std::optional<std::string> checkGoods() const = 0;
    // The goods step of the entry on screen, prepared with the CONSUME for the payer (null: no member): false
    // (its message shown) when it cannot go, and then nothing is paid.
    [[nodiscard]] virtual bool prepareGoods(const Protocol::MemberRecord* member,
                                            const std::string& card) = 0;
    // The prepared goods step gets the booked serial, when it carries one.
    virtual void applySerial(const std::string& /*serial*/) {}
    // Sends the prepared goods step.
    [[nodiscard]] virtual Protocol::SendResult sendGoodsRequest() = 0;
    // The goods step's answer: its result, or nullopt when unreadable.
    [[nodiscard]] virtual std::optional<int> goodsResult(const uint8_t* body, size_t length) const = 0;
    [[nodiscard]] virtual const char* goodsResultMessage(int result) const = 0;
    // The entry closed paid: the opening window is told. `goodsOut` false: closed with a slip, the goods
    // not out; `shown`: the dialog was open on it.
    virtual void entryClosed(const BookedPayment& payment, bool goodsOut, bool shown) = 0;

    void onGoodsReply(const uint8_t* body, size_t length);
    [[nodiscard]] const PaymentControls& controls() const { return m_controls; }

private:
    void showDue(bool memberPrices);
    void showBookedEntry();
    void setEntryEditable(bool editable);
    void closeEntry(bool goodsOut);
    void askAboutLostGoods();
    [[nodiscard]] bool bookingOfThisEntry() const;
    [[nodiscard]] std::optional<std::string> checkPayment() const;
    void sendConsume();
    void sendGoods();
    void paymentDropped();

    PaymentWords m_words;
    PaymentControls m_controls;
    std::unique_ptr<Member::OptionalPointsRows> m_pointsRows;
    uint64_t m_entryId = 0;
    QPointer<QWidget> m_owner;
    long long m_dueFen = 0;
    bool m_closedPaid = false;
    bool m_goodsAnswerLost = false;  // the goods step's last answer was unreadable or lost with the connection
    std::optional<BookedPayment> m_booking;
};

}  // namespace Sales
