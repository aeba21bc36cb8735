/*
 * Sells uses of a punch-card kind to the chosen member as a guarded booking. Opening centres the
 * dialog, opens the booking entry, resets the fields and asks for the kinds; the kinds reply fills
 * m_names, whose index is the combo's index. Choosing a member sends a details request, and
 * m_detailsAsked pairs each request with its answer in send order. Each answer either shows the
 * member's uses or serves as evidence for an unknown outcome. OK checks the fields, sends the
 * purchase through sendBooking and keeps a PendingPurchase in m_pending, which is consumed by the
 * purchase answer or by the cashier's settling of an unknown outcome.
 */
#include "member/CTimesBuyDlg.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "member/AccountRules.h"
#include "member/ConsumeRules.h"
#include "member/PrepaidRules.h"
#include "member/TimesCardRules.h"
#include "ui_CTimesBuyDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"
#include "widgets/MultiColumnBox.h"

namespace Member {
namespace {

// Widths of the three columns of the kinds drop-down.
const std::vector<int> kNameColumnWidths{40, 180, 180};
// Index of the column passed to setUpMultiColumnBox as the shown one.
constexpr int kNameShownColumn = 1;

// atoi takes the leading digits and gives 0 for empty or non-numeric text: "12abc" gives 12, and
// "abc" gives 0.
uint32_t typedCount(const std::string& text) {
    return static_cast<uint32_t>(std::atoi(text.c_str()));
}

}  // namespace

CTimesBuyDlg::CTimesBuyDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CTimesBuyDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kNameBox, kNameLabel, kBuyEdit, kBonusEdit, kLookupEdit, kCurrentText, kAmountEdit, kPasswordEdit,
         kCashRadio, kBankCardRadio, kCardBalanceRadio, 1, 2});
    setUpMemberDialog({kTimesBuyRequester, kLookupOffset, kPasswordEdit}, {kLookupEdit, kPasswordEdit});
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    // The drop-down's row height is derived from the name label's height.
    WexoWidgets::setUpMultiColumnBox(nameBox(), kNameColumnWidths, kNameShownColumn,
                                     m_form->nameLabel->height() - 6);
    // Both filters feed eventFilter, which fills the amount when the focus reaches the amount
    // field or leaves the uses field.
    lineEdit(kAmountEdit)->installEventFilter(this);
    lineEdit(kBuyEdit)->installEventFilter(this);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CTimesBuyDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CTimesBuyDlg::reject);
}

CTimesBuyDlg::~CTimesBuyDlg() = default;

QComboBox& CTimesBuyDlg::nameBox() const {
    return *m_form->nameCombo;
}

std::string CTimesBuyDlg::currentShown() const {
    return m_form->currentText->toPlainText().toStdString();
}

void CTimesBuyDlg::initialise() {
    WexoWidgets::centreOver(*this, parentWidget());
    // When openBookingEntry declines, the dialog is left as it is: no reset, no move and no new
    // request for the kinds.
    if (!openBookingEntry(m_pending)) return;
    reset();
    // The dialog is placed kMoveLeft pixels left of its centred position.
    move(pos() - QPoint(kMoveLeft, 0));
    requestNames();
}

void CTimesBuyDlg::reset() {
    for (int id : {kLookupEdit, kBuyEdit, kAmountEdit, kPasswordEdit}) setFieldText(id, "");
    // The bonus field starts at "0", so OK's check for an empty bonus passes when the cashier
    // types none.
    setFieldText(kBonusEdit, "0");
    clearPaymentKind();
    resetLookup();
    // When the list holds any kinds, the first is selected, so fillAmount and OK have a kind at
    // once.
    if (nameBox().count() > 0) nameBox().setCurrentIndex(0);
}

void CTimesBuyDlg::onSelectedMemberChanged() {
    // m_shownCard is emptied along with the text, so OK records no cardsBefore for a member whose
    // uses were not shown.
    m_form->currentText->clear();
    m_shownItems.clear();
    m_shownCard.clear();
}

// Enter and other accepts run onOk's checks instead of closing the dialog.
void CTimesBuyDlg::accept() {
    onOk();
}

bool CTimesBuyDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool focusIn = event->type() == QEvent::FocusIn && watched == lineEdit(kAmountEdit);
    const bool focusOut = event->type() == QEvent::FocusOut && watched == lineEdit(kBuyEdit);
    // movesFocusInside decides from the focus reason whether the change counts. The event is
    // always passed on to the base filter afterwards.
    if ((focusIn || focusOut) && movesFocusInside(static_cast<QFocusEvent*>(event)->reason())) fillAmount();
    return CMemberDialog::eventFilter(watched, event);
}

void CTimesBuyDlg::fillAmount() {
    const int kind = nameBox().currentIndex();
    // Without a valid kind, the amount field is left untouched.
    if (kind < 0 || kind >= int(m_names.size())) return;
    // The amount comes from the typed uses text and the kind's unit price; for example, 3 uses at
    // a price of 25 give 75.
    setFieldText(kAmountEdit, timesPurchaseAmount(fieldText(kBuyEdit), m_names[size_t(kind)].unitPrice));
}

// --- The kinds and the member's uses ---

void CTimesBuyDlg::requestNames() {
    Protocol::GetTimesCardNamesRequest request;
    request.merchantCode = services().session.merchantCode;
    (void)services().sender.send<Protocol::Command::GetTimesCardNames>(
        services().session, kNamesSelector, request, {kNamesPackFailed, kNamesSendFailed});
}

void CTimesBuyDlg::onNamesReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::GetTimesCardNamesReply> reply =
        takeListReply<Protocol::GetTimesCardNamesReply>(body, length, kMaxTimesCardNames);
    // On an unreadable reply, m_names keeps its earlier kinds and the combo keeps its rows.
    if (!reply) return information(kNamesUnreadable);
    m_names = reply->names.items;
    std::vector<QStringList> rows;
    int number = 0;
    for (const Protocol::TimesCardName& name : m_names) {
        QStringList row;
        // Rows are numbered from 1 in reply order, so combo index i shows m_names[i].
        for (const std::string& text : timesCardNameRow(++number, name)) row << QString::fromStdString(text);
        rows.push_back(row);
    }
    WexoWidgets::setMultiColumnRows(nameBox(), rows);
}

void CTimesBuyDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestDetails(member.cardNumber, AskedFor::Show);
}

bool CTimesBuyDlg::requestDetails(const std::string& card, AskedFor purpose) {
    Protocol::GetTimesCardDetailsRequest request;
    request.merchantCode = services().session.merchantCode;
    request.cardNumber = card;
    if (services().sender.send<Protocol::Command::GetTimesCardDetails>(
            services().session, kDetailsSelector, request, {kDetailsPackFailed, kDetailsSendFailed}) !=
        Protocol::SendResult::Sent)
        return false;
    // Only a request that was actually sent is recorded, so m_detailsAsked holds only requests
    // whose answers can come.
    m_detailsAsked.sent({card, purpose});
    return true;
}

void CTimesBuyDlg::onDetailsReply(const uint8_t* body, size_t length) {
    const std::optional<GoodsAsked> asked = m_detailsAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::optional<Protocol::GetTimesCardDetailsReply> reply =
        takeListReply<Protocol::GetTimesCardDetailsReply>(body, length, kMaxTimesItems);
    // An evidence request goes to the unknown-outcome question even when the reply is unreadable,
    // which arrives there as no evidence.
    if (asked->purpose == AskedFor::Evidence) return askAboutUnknownOutcome(reply);
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr || member->cardNumber != asked->owner) return;  // the cashier has moved on
    if (!reply) return information(kDetailsUnreadable);
    // Items and card are stored together, so OK can tell whether the uses on screen belong to the
    // member being sold to.
    m_shownItems = reply->items.items;
    m_shownCard = asked->owner;
    m_form->currentText->setPlainText(QString::fromStdString(timesDetailsText(m_shownItems)));
}

// --- The purchase ---

void CTimesBuyDlg::onOk() {
    // The checks stop at the first failure, each with its own message, in the order below.
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    const int kind = nameBox().currentIndex();
    // An empty combo (index -1) or an index past m_names stops here.
    if (kind < 0 || kind >= int(m_names.size())) return information(kChooseKind);
    const std::string buyText = fieldText(kBuyEdit);
    const std::string bonusText = fieldText(kBonusEdit);
    if (buyText.empty() || bonusText.empty()) return information(kEnterUses);
    const std::string amountText = fieldText(kAmountEdit);
    const std::optional<double> paidAmount = typedNumber(amountText);
    // An empty amount, or one typedNumber cannot read, asks for the amount again.
    if (amountText.empty() || !paidAmount) return information(kEnterAmount);
    const int payment = paymentKind();
    // A negative paymentKind means no payment kind is chosen. A chosen kind that
    // purchaseConsumeKind does not map gets kChoosePayment instead.
    if (payment < 0) return information(kChoosePaymentFirst);
    const std::optional<uint8_t> consumeKind = purchaseConsumeKind(payment);
    if (!consumeKind) return information(kChoosePayment);

    BuyTimesInputs inputs;
    inputs.consumeKind = *consumeKind;
    inputs.card = member->cardNumber;
    inputs.paidAmount = *paidAmount;
    inputs.timesName = m_names[size_t(kind)].timesName;
    inputs.buyTimes = typedCount(buyText);
    inputs.bonusTimes = typedCount(bonusText);
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();
    inputs.operatorName = services().userName;
    // The booking amount is in hundredths. llround turns 19.9, held as 1989.999…, into 1990, where
    // truncation would give 1989.
    BookingFacts facts{member->cardNumber, member->memberName, std::llround(inputs.paidAmount * 100)};
    facts.detail = "次卡：" + inputs.timesName + "，购买" + buyText + "次，赠送" + bonusText + "次";
    // When sendBooking fails, nothing is kept and the fields stay for another try.
    if (!sendBooking<Protocol::Command::BuyTimes>(facts, kStep, kBuySelector,
                                                  buildBuyTimesRequest(services().session, inputs),
                                                  {kPackFailed, kSendFailed}))
        return;
    // cardsBefore is filled only when the uses on screen are of this member's card.
    m_pending.keep(PendingPurchase{
        member->memberName, member->cardNumber, inputs.timesName, buyText, bonusText, inputs.paidAmount,
        m_shownCard == member->cardNumber ? std::optional(timesUsesLine(m_shownItems)) : std::nullopt});
}

void CTimesBuyDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    // Names and purchase replies are taken on any selector; details replies only on
    // kDetailsSelector.
    switch (command) {
        case Protocol::Command::GetTimesCardNames:
            return onNamesReply(body, length);
        case Protocol::Command::GetTimesCardDetails:
            if (selector == kDetailsSelector) onDetailsReply(body, length);
            return;
        case Protocol::Command::BuyTimes:
            return onBuyReply(body, length);
        default:
            return;
    }
}

void CTimesBuyDlg::onBuyReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::BuyTimesReply> reply =
        takeExactReply<Protocol::BuyTimesReply>(body, length);
    // replyAnswersBooking checks that the reply is readable and belongs to the BUY_TIMES step
    // before anything is taken.
    if (!replyAnswersBooking(kStep, reply, kReplyUnreadable)) return;
    // The pending purchase is taken before the result is read, so a refused purchase leaves
    // nothing to settle. onScreen says whether the dialog still shows this booking.
    const auto [purchase, onScreen] = m_pending.take(isVisible());
    // A refused purchase shows the text for its result code and prints nothing.
    if (!takeAnswer(reply->result, reply->serialNumber))
        return information(buyTimesResultMessage(reply->result));
    printReceipt(*reply, purchase);
    // tellSucceeded gets the success text and the reset to run. For an answer that arrives after
    // the dialog moved on, it gets kLateSuccess filled with the serial number and the bought
    // kind's name.
    tellSucceeded(
        onScreen, buyTimesResultMessage(0), [this] { reset(); }, kLateSuccess, reply->serialNumber.c_str(),
        reply->boughtName.c_str());
}

void CTimesBuyDlg::onConnectionLost() {
    // Details requests still out are forgotten before the base handles the lost connection, so
    // late answers find no request in onDetailsReply.
    m_detailsAsked.connectionLost();
    CMemberDialog::onConnectionLost();
}

void CTimesBuyDlg::onUnknownOutcome() {
    // Only a booking whose outcome is unknown is settled here.
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the member's uses, fetched afresh; without them the cashier is asked at once.
    if (!m_pending.kept() || !requestDetails(m_pending.details().card, AskedFor::Evidence))
        askAboutUnknownOutcome(std::nullopt);
}

void CTimesBuyDlg::askAboutUnknownOutcome(const std::optional<Protocol::GetTimesCardDetailsReply>& now) {
    // The state is checked again because the evidence reply comes later, when the booking may
    // already be settled.
    if (guard().state() != BookingState::Unknown) return;
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingPurchase purchase = m_pending.details();
    // Every card of the member, before and now: the back office may name the member's cards otherwise than
    // the kinds on sale.
    const std::string evidence =
        "会员现在的次卡：" + (now ? timesUsesLine(now->items.items) : std::string("无法查询"));
    const OutcomeWording wording{
        "购买次数",
        {"项目名称：" + purchase.timesName,
         "购买数量：" + purchase.buyText + "，赠送数量：" + purchase.bonusText,
         formatted("付款金额：￥%0.2f", purchase.paidAmount),
         "发送前的次卡：" + purchase.cardsBefore.value_or("未查询")},
        {},
        kDone,
        kNotDone};
    // settleUnknownOutcome puts the wording and evidence to the cashier and returns whether the
    // purchase counts as booked; kBookedSlipTitle titles its slip.
    const bool booked = settleUnknownOutcome(wording, evidence, kBookedSlipTitle);
    // If the outcome is still unknown after the question, the pending purchase is kept for a later
    // try.
    if (guard().state() == BookingState::Unknown) return;
    m_pending.forget();
    endUnknownOutcome(booked, onScreen, [this] { reset(); });
}

void CTimesBuyDlg::printReceipt(const Protocol::BuyTimesReply& reply, const PendingPurchase& purchase) {
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(services().session, services().userName, reply.serialNumber,
                                             purchase.memberName);
    job.ownTimeLabel = "消费时间：";
    // The kind's name and the total come from the reply; the bought and bonus uses come from the
    // texts typed at OK.
    const std::vector<std::string> lines{"项目名称：￥" + reply.boughtName, "购买数量：￥" + purchase.buyText,
                                         "赠送数量：￥" + purchase.bonusText,
                                         "全部数量合计：" + std::to_string(reply.totalTimes)};
    // The lambda captures the lines by copy, so it stays valid after printReceipt returns.
    job.printBody = [lines](Receipts::ReceiptLines& printer, Receipts::ReceiptStub) {
        for (const std::string& line : lines) printer.printLine(0, line);
    };
    // The result is kept in m_lastReceipt for lastReceipt().
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind, true);
}

}  // namespace Member
