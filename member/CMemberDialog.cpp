/*
 * Implements the shared base of the member dialogs. On each programmatic showing it borrows the
 * application's lookup window and then runs the dialog's initialise(). Leaving the card/phone edit
 * for another control inside the dialog starts a lookup. It also provides the payment radios, the
 * receipts and the booking guard's flow. The OK button's enabled state is the "one request at a
 * time" flag: sendBooking disables it, and takeAnswer or endUnknownOutcome enables it again.
 * setUpMemberDialog must run before setUpBookingGuard, and the guard must exist before
 * replyAnswersBooking, readyForNewBooking or takeAnswer, which dereference it unchecked.
 */
#include "member/CMemberDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "common/Md5.h"
#include "member/BookingPrompts.h"
#include "member/CounterReceipts.h"
#include "member/UnknownOutcomeQuestion.h"
#include "protocol/ResultCodes.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Member {
namespace {

// The index into this array is what paymentKind() returns, so the order fixes the meaning: 0 cash,
// 1 bank card, 2 card balance.
constexpr int kPaymentRadios[] = {CMemberDialog::kCashRadio, CMemberDialog::kBankCardRadio,
                                  CMemberDialog::kCardBalanceRadio};
// Without a control of this id, setOkEnabled does nothing and okEnabled() is false, so
// readyForNewBooking() never lets a booking start.
constexpr int kOkId = 1;  // IDOK

// Used by fieldText, so a typed " 1380 " is read as "1380" and a field of blanks counts as empty.
std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

}  // namespace

// m_lookup takes the address of the lookup inside m_services, which only works because m_services
// is declared, and so constructed, before m_lookup.
CMemberDialog::CMemberDialog(MemberDialogServices services, QWidget* parent)
    : WexoWidgets::CMagnetDialog(parent), m_services(std::move(services)), m_lookup(&m_services.lookup) {
    // Only connected here; the signal fires later, once the derived dialog is complete, so its
    // override of onSelectedMemberChanged is the one that runs.
    connect(m_lookup, &CQueryMemberInfo::selectionChanged, this, [this] { onSelectedMemberChanged(); });
}

CMemberDialog::~CMemberDialog() {
    // Hands the borrowed window back so it outlives this dialog.
    releaseLookupWindow();
}

// The stored setup is read later by startMemberLookup and by setUpBookingGuard (the requester code
// and the docking offset), so this must run first. A form without the lookup edit gets no
// focus-out lookup.
void CMemberDialog::setUpMemberDialog(const LookupFieldSetup& lookup, std::initializer_list<int> chainIds) {
    m_lookupSetup = lookup;
    if (QLineEdit* field = lineEdit(kLookupEdit)) field->installEventFilter(this);
    m_enterChain = new WexoWidgets::EnterChain(*this);
    (void)m_enterChain->chain(chainIds);
}

void CMemberDialog::applyMemberLook(const std::vector<int>& titleIds) {
    WexoWidgets::DialogLook look;
    look.labelFontHeight = kLabelFontHeight;
    look.editFontHeight = kLabelFontHeight;
    look.radioFontHeight = kRadioFontHeight;
    look.titleIds = titleIds;
    WexoWidgets::applyDialogLook(*this, look);
}

const Protocol::MemberRecord* CMemberDialog::selectedMember() const {
    return m_lookup ? m_lookup->selectedRecord() : nullptr;
}

void CMemberDialog::startMemberLookup() {
    if (!m_lookup) return;
    const std::string text = fieldText(kLookupEdit);
    if (text.empty()) return;
    // The lookup is started before the focus moves on, with this dialog as requester and docked at
    // the configured offset.
    m_lookup->startLookup(m_lookupSetup.requesterCode, this, text, *this, m_lookupSetup.offsetBelowTop);
    // A nextFocusId of 0, or an id the form lacks, leaves the focus where it is.
    if (m_lookupSetup.nextFocusId != 0)
        if (QWidget* next = WexoWidgets::findControl(*this, m_lookupSetup.nextFocusId)) next->setFocus();
}

int CMemberDialog::paymentKind() const {
    // The first checked radio in kPaymentRadios order wins; a missing radio is skipped; none
    // checked gives -1.
    for (int kind = 0; kind < 3; ++kind) {
        const auto* radio = WexoWidgets::findControl<QAbstractButton>(*this, kPaymentRadios[kind]);
        if (radio && radio->isChecked()) return kind;
    }
    return -1;
}

void CMemberDialog::clearPaymentKind() {
    clearRadios({kCashRadio, kBankCardRadio, kCardBalanceRadio});
}

void CMemberDialog::clearRadios(std::initializer_list<int> ids) {
    for (int id : ids) {
        auto* radio = WexoWidgets::findControl<QAbstractButton>(*this, id);
        // Ids the form lacks are skipped.
        if (!radio) continue;
        // An exclusive radio cannot be unchecked while it is exclusive.
        QButtonGroup* group = radio->group();
        // Both kinds of exclusivity are switched off just for the uncheck and then restored as
        // they were, so the radios still behave as a group afterwards.
        const bool groupExclusive = group && group->exclusive();
        const bool autoExclusive = radio->autoExclusive();
        if (group) group->setExclusive(false);
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(autoExclusive);
        if (group) group->setExclusive(groupExclusive);
    }
}

std::string CMemberDialog::passwordDigest(const std::string& password) {
    return WexoCommon::Md5Hex(password);
}

// On failure m_terminalSettings keeps whatever was read at the last successful call.
bool CMemberDialog::reloadTerminalSettings() {
    const std::optional<std::string> path = WexoCommon::PelgoIniPath();
    if (!path) {
        information(kNoWorkingFolder);
        return false;
    }
    m_terminalSettings = WexoCommon::ReadPelgoSettings(*path);
    return true;
}

void CMemberDialog::setOkEnabled(bool enabled) {
    if (QWidget* ok = WexoWidgets::findControl(*this, kOkId)) ok->setEnabled(enabled);
}

bool CMemberDialog::okEnabled() const {
    const QWidget* ok = WexoWidgets::findControl(*this, kOkId);
    return ok && ok->isEnabled();
}

void CMemberDialog::resetLookup() {
    if (!m_lookup) return;
    m_lookup->clearSelection();
    m_lookup->hide();
}

std::optional<Receipts::ReceiptResult> CMemberDialog::printMemberReceipt(Receipts::ReceiptJob job,
                                                                         const char* kind, bool always) {
    const Protocol::SessionInfo& session = m_services.session;
    // These job fields are overwritten whatever the caller set: fonts, line count, one-stub
    // option, footer and cashier name.
    job.fontPoints = {8, 9, 10};
    job.lineCount = 0;
    job.oneStub = Receipts::oneStubOnly(session);
    job.footer = session.receiptFooter;
    job.header.cashierName = m_services.userName;
    Receipts::ReceiptOutput output = counterReceiptOutput(m_terminalSettings, m_services.messageBoxes, this);
    // A printer factory from the services replaces the default one of the counter output.
    if (m_services.makePrinter) output.makePrinter = m_services.makePrinter;
    // It prints when `always` is set or the session's receipt option is on.
    return Receipts::printPaidReceipt(job, output, kind, always || Receipts::receiptsEnabled(session));
}

void CMemberDialog::information(const char* text) {
    // A hidden dialog (an answer after Cancel) does not own the box; its parent's window does, or
    // no owner when it has no parent.
    m_services.messageBoxes.information(isVisible() ? this : messageOwner(), QString::fromUtf8(text));
}

QWidget* CMemberDialog::messageOwner() {
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void CMemberDialog::setUpBookingGuard(const char* journalName) {
    // An empty journal folder in the services means the program's own journal folder.
    const std::string folder =
        m_services.journalFolder.empty() ? BookingJournal::programJournalFolder() : m_services.journalFolder;
    m_guard = std::make_unique<BookingGuard>(journalName, BookingJournal(folder));
    m_guard->setJournalFailed([this] { information(kJournalFailed); });
    // The question looks the member up again with the requester code and offset from
    // m_lookupSetup, which is why setUpMemberDialog comes first.
    m_unknownQuestion =
        std::make_unique<UnknownOutcomeQuestion>(m_services.messageBoxes, m_services.lookup,
                                                 m_lookupSetup.requesterCode, m_lookupSetup.offsetBelowTop);
}

void CMemberDialog::onConnectionLost() {
    if (m_unknownQuestion) m_unknownQuestion->connectionLost();
    // The guard's own result is ignored here; a dialog with no guard only updates the question.
    if (m_guard) (void)m_guard->connectionLost();
}

void CMemberDialog::onConnectionBack() {
    // Only an outcome left Unknown is put to the cashier once the connection returns.
    if (m_guard && m_guard->state() == BookingState::Unknown) onUnknownOutcome();
}

bool CMemberDialog::replyAnswersBooking(const char* step, bool readable, int code, const std::string& serial,
                                        const char* unreadable) {
    // The match is checked before readability, so an unreadable reply that answers nothing
    // outstanding is only journalled and shown (code -1). It does not make the booking unknown.
    if (!m_guard->answers(step)) {
        reportUnmatchedReply(step, readable ? code : -1, serial);
        return false;
    }
    if (readable) return true;
    // A reply that matches but cannot be read leaves the outcome unknown: it is marked, explained,
    // and put to the cashier.
    m_guard->unknown();
    information(unreadable);
    onUnknownOutcome();
    return false;
}

bool CMemberDialog::readyForNewBooking() {
    // While OK is disabled or a request is out, OK does nothing at all, not even a prompt.
    if (!okEnabled() || m_guard->outstanding()) return false;
    if (m_guard->state() != BookingState::Unknown) return true;
    onUnknownOutcome();
    return false;
}

bool CMemberDialog::takeAnswer(int result, const std::string& serial, std::optional<long long> balanceFen,
                               bool last) {
    // OK comes back before the result is looked at, so both a refusal and a success free the
    // dialog for the next entry.
    setOkEnabled(true);
    if (result != Protocol::kSuccessResult) {
        m_guard->refused(result);
        return false;
    }
    m_guard->succeeded(last, serial, balanceFen);
    return true;
}

void CMemberDialog::endUnknownOutcome(bool booked, bool onScreen, const std::function<void()>& clearEntry) {
    setOkEnabled(true);
    if (booked && onScreen) clearEntry();
}

void CMemberDialog::resolveUnknownOutcome(const char* paidSlipTitle, std::function<void(bool paid)> answered,
                                          std::optional<OutcomeWording> wording) {
    // Nothing happens without a guard or when the outcome is no longer Unknown.
    if (!m_guard || m_guard->state() != BookingState::Unknown) return;
    QWidget* owner = isVisible() ? this : messageOwner();
    // With the dialog hidden and no parent window, the dialog itself still anchors the question.
    QWidget& at = owner ? *owner : static_cast<QWidget&>(*this);
    // Copied into a string the callback owns, since the answer arrives after this call has
    // returned.
    const std::string slipTitle = paidSlipTitle;
    m_unknownQuestion->start(
        *m_guard->booking(), at,
        [this, slipTitle, answered](bool paid) {
            // The answer is dropped if the outcome was settled by another path in the meantime, so
            // it is never journalled twice.
            if (m_guard->state() != BookingState::Unknown) return;
            if (paid) {
                m_guard->resolvePaid();
                printBookingSlip(slipTitle.c_str());
            } else {
                m_guard->resolveUnpaid();
            }
            if (answered) answered(paid);
        },
        std::move(wording));
}

bool CMemberDialog::settleUnknownOutcome(const OutcomeWording& wording, const std::string& evidence,
                                        const char* bookedSlipTitle) {
    if (!m_guard || m_guard->state() != BookingState::Unknown) return false;
    const bool booked = askWhetherBooked(m_services.messageBoxes, isVisible() ? this : messageOwner(),
                                         *m_guard->booking(), wording, evidence);
    // Checked again after the question, since the state can change while the cashier is being
    // asked; then nothing is journalled or printed.
    if (m_guard->state() != BookingState::Unknown) return false;
    if (!booked) {
        m_guard->resolveUnpaid();
        return false;
    }
    m_guard->resolvePaid();
    printBookingSlip(bookedSlipTitle);
    return true;
}

bool CMemberDialog::abandonBooking(const char* what, const char* slipTitle) {
    // Only a booking that is Booked, with no request still out, can be abandoned.
    if (!m_guard || m_guard->state() != BookingState::Booked || m_guard->outstanding()) return false;
    if (!confirmAbandon(m_services.messageBoxes, isVisible() ? this : messageOwner(), *m_guard->booking(),
                        what, slipTitle))
        return false;
    m_guard->abandon();
    printBookingSlip(slipTitle);
    return true;
}

void CMemberDialog::reportUnmatchedReply(const std::string& step, int code, const std::string& serial) {
    // Without a guard the reply is still shown, just not journalled.
    if (m_guard) m_guard->unmatched(step, code, serial);
    m_services.messageBoxes.information(isVisible() ? this : messageOwner(), unmatchedReplyText(serial));
}

void CMemberDialog::printBookingSlip(const char* title) {
    // Nothing prints without a current booking; with one, the slip ignores the receipt option.
    if (!m_guard || !m_guard->booking()) return;
    (void)printMemberReceipt(makeBookingSlip(m_services.session, *m_guard->booking(), title), kSlipKind,
                             true);
}

QLineEdit* CMemberDialog::lineEdit(int id) const {
    return WexoWidgets::findControl<QLineEdit>(*this, id);
}

std::string CMemberDialog::fieldText(int id) const {
    const QLineEdit* edit = lineEdit(id);
    return edit ? trimmed(edit->text()) : std::string();
}

void CMemberDialog::setFieldText(int id, const std::string& text) {
    if (QLineEdit* edit = lineEdit(id)) edit->setText(QString::fromStdString(text));
}

void CMemberDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system (such as restoring a minimised window).
    // Only a programmatic show adopts the lookup window and reinitialises, and in that order, so
    // initialise() finds the window already attached.
    if (!event->spontaneous()) {
        adoptLookupWindow();
        initialise();
    }
    CMagnetDialog::showEvent(event);
}

bool CMemberDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched == lineEdit(kLookupEdit)) {
        // Only a move of the focus inside the dialog; a window losing activation (a message box, another
        // application) is not the cashier leaving the field.
        if (movesFocusInside(static_cast<QFocusEvent*>(event)->reason())) startMemberLookup();
    }
    return CMagnetDialog::eventFilter(watched, event);
}

bool CMemberDialog::movesFocusInside(Qt::FocusReason reason) {
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void CMemberDialog::done(int result) {
    // The window is hidden only while this dialog still holds it.
    if (m_lookup && m_lookup->parentWidget() == this) m_lookup->hide();
    CMagnetDialog::done(result);
}

void CMemberDialog::adoptLookupWindow() {
    if (!m_lookup) return;
    // The window is reparented only when another owner held it; a window that was showing under
    // its old owner is hidden.
    if (m_lookup->parentWidget() != this) {
        const bool visible = m_lookup->isVisible();
        m_lookup->setParent(this, Qt::Tool | Qt::FramelessWindowHint);
        if (visible) m_lookup->hide();
    }
    // The pop-up then shows without taking activation from the dialog.
    m_lookup->setAttribute(Qt::WA_ShowWithoutActivating);
    (void)m_lookup->Attach(this);
}

void CMemberDialog::releaseLookupWindow() {
    if (!m_lookup) return;
    // The dialog stops being the requester first. The window is reparented to no parent only when
    // this dialog still holds it, so a window another dialog has adopted since is left alone.
    m_lookup->forgetRequester(this);
    if (m_lookup->parentWidget() == this) {
        m_lookup->hide();
        m_lookup->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    }
}

}  // namespace Member
