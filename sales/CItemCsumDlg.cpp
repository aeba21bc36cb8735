#include "sales/CItemCsumDlg.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <array>
#include <cstdlib>

#include "protocol/Packet.h"
#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "ui_CItemCsumDlg.h"
#include "widgets/ControlIds.h"

namespace Sales {
namespace {

constexpr int kOkId = 1;
constexpr int kMaxCardText = 31;
// Room kept for the serial the CONSUME answer puts into the ITEM_STOCK_OUT.
constexpr size_t kSerialRoom = 64;

long long fenIn(const std::string& text) {
    return toFen(std::strtod(text.c_str(), nullptr));
}

std::string yuanText(long long fen) {
    return FormatAmount(double(fen) / 100.0);
}

const char* itemsOutResultMessage(int result) {
    switch (result) {
        case 1:
            return "商品编码不存在!";
        case 2:
            return "信息错误!";
        case 3:
            return "库存不足!";
        case 4:
            return "没有配置提成!";
        default:
            return "未知错误!";
    }
}

// Whether the ITEM_STOCK_OUT fits the send buffer once the answer's serial is in it.
bool itemsOutPacks(Protocol::ItemStockOutRequest request) {
    request.extraText.assign(kSerialRoom, '0');
    std::array<uint8_t, Protocol::kSendBufferSize> buffer{};
    size_t length = buffer.size();
    return Protocol::PackMessage(Protocol::OuterHeader{}, Protocol::InnerHeader{}, &request, 1, buffer.data(),
                                 length) == Protocol::kCodecOk;
}

}  // namespace

CItemCsumDlg::CItemCsumDlg(Member::MemberDialogServices services, QWidget* parent)
    : Member::CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CItemCsumDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kDueBox, kPaidBox, kChangeBox, kLookupEdit, kPasswordEdit, kCashRadio,
                                       kBankCardRadio, kCardBalanceRadio, kPointsOptionLabel, kAddPointsRadio,
                                       kNoPointsRadio, kPointsRuleBox, kPointsRuleLabel, kOkId, 2});
    setUpMemberDialog({Member::kNoRequester, kLookupOffset, kPasswordEdit},
                      {kPaidBox, kLookupEdit, kPasswordEdit});
    WexoWidgets::EnterChain& enter = enterChain();
    (void)enter.link(kPasswordEdit, kOkId);
    (void)enter.link(kDueBox, kOkId);
    for (QRadioButton* radio : {m_form->cashRadio, m_form->bankCardRadio, m_form->cardBalanceRadio})
        enter.link(radio, m_form->okButton, [radio] { radio->setChecked(true); });
    applyMemberLook();
    Member::setUpPointsControls(*this, *m_form->pointsRuleCombo);
    m_pointsRows = std::make_unique<Member::OptionalPointsRows>(
        *this,
        std::vector<QWidget*>{m_form->pointsOptionLabel, m_form->addPointsRadio, m_form->noPointsRadio},
        std::vector<QWidget*>{m_form->pointsRuleLabel, m_form->pointsRuleCombo});
    FilterTyping(*m_form->paidEdit, IsDigitOrPoint);
    connect(m_form->paidEdit, &QLineEdit::textChanged, this, &CItemCsumDlg::onPaidEdited);
    connect(m_form->okButton, &QPushButton::clicked, this, &CItemCsumDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CItemCsumDlg::reject);
    lineEdit(kLookupEdit)->installEventFilter(this);
    setUpBookingGuard(kJournalName);
}

CItemCsumDlg::~CItemCsumDlg() = default;

void CItemCsumDlg::resetBill(const std::vector<ServiceBillLine>& lines, uint64_t billId,
                             const std::string& cardText, int paymentKind, QWidget* owner,
                             BillListener closed) {
    m_lines = &lines;
    m_billId = billId;
    m_cardText = QString::fromStdString(cardText).left(kMaxCardText).toStdString();
    m_presetPayment = paymentKind;
    m_owner = owner;
    m_billClosed = std::move(closed);
    m_succeeded = false;
}

bool CItemCsumDlg::bookingOfThisBill() const {
    return m_booking && m_booking->bill.billId == m_billId;
}

bool CItemCsumDlg::holdsBill(uint64_t billId) const {
    return bookingGuard().underWay() && m_booking && m_booking->bill.billId == billId;
}

bool CItemCsumDlg::itemsOutPending() const {
    return bookingGuard().state() == Member::BookingState::Booked;
}

QWidget* CItemCsumDlg::messageOwner() {
    return m_owner ? m_owner->window() : CMemberDialog::messageOwner();
}

void CItemCsumDlg::initialise() {
    const QRect area =
        m_owner ? m_owner->window()->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    m_succeeded = false;
    (void)reloadTerminalSettings();
    resetLookup();
    const bool held = bookingGuard().underWay() && bookingOfThisBill();
    setEntryEditable(!held);
    if (held) {
        showBookedBill();
    } else {
        showDue();
        setFieldText(kLookupEdit, m_cardText);
        setFieldText(kPasswordEdit, "");
        (m_presetPayment == Member::kCardBalancePayment ? m_form->cardBalanceRadio : m_form->cashRadio)
            ->setChecked(true);
    }
    lineEdit(kPaidBox)->setFocus();
    setOkEnabled(!bookingGuard().outstanding());
    const Protocol::SessionInfo& session = services().session;
    m_form->addPointsRadio->setChecked(true);
    const bool rulesInUse = session.featureFlags & Member::kPointsRulesFlag;
    if (rulesInUse) Member::fillPointsRules(*m_form->pointsRuleCombo, services().pointsRules);
    (void)m_pointsRows->layOut(session.featureFlags & Member::kPointsChoiceFlag, rulesInUse);
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft() - QPoint(kMoveLeft, 0));
    if (held && bookingGuard().state() == Member::BookingState::Unknown)
        QMetaObject::invokeMethod(this, &CItemCsumDlg::onUnknownOutcome, Qt::QueuedConnection);
    // The card handed in is looked up at once, once the dialog is on screen.
    if (!held && !m_cardText.empty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible() || bookingGuard().underWay()) return;
                startMemberLookup();
                m_form->cardBalanceRadio->setChecked(true);
            },
            Qt::QueuedConnection);
}

void CItemCsumDlg::showDue() {
    long long due = 0;
    if (m_lines)
        for (const ServiceBillLine& line : *m_lines) due += line.amountFen();
    m_dueFen = due;
    setFieldText(kDueBox, yuanText(due));
    setFieldText(kPaidBox, yuanText(due));
    setFieldText(kChangeBox, "0.00");
}

// The bill as it was booked: its amount and card, not a recomputation.
void CItemCsumDlg::showBookedBill() {
    const PaidBill& bill = m_booking->bill;
    m_dueFen = bill.dueFen;
    setFieldText(kDueBox, yuanText(bill.dueFen));
    setFieldText(kPaidBox, yuanText(bill.dueFen));
    setFieldText(kChangeBox, "0.00");
    setFieldText(kLookupEdit, bill.card);
    QAbstractButton* payment[] = {m_form->cashRadio, m_form->bankCardRadio, m_form->cardBalanceRadio};
    if (bill.paymentMethod >= 0 && bill.paymentMethod < 3) payment[bill.paymentMethod]->setChecked(true);
}

void CItemCsumDlg::setEntryEditable(bool editable) {
    for (int id : {kPaidBox, kLookupEdit, kPasswordEdit}) lineEdit(id)->setReadOnly(!editable);
    for (QWidget* control : std::initializer_list<QWidget*>{m_form->cashRadio, m_form->bankCardRadio,
                                                            m_form->cardBalanceRadio, m_form->addPointsRadio,
                                                            m_form->noPointsRadio, m_form->pointsRuleCombo})
        control->setEnabled(editable);
}

void CItemCsumDlg::onPaidEdited() {
    setFieldText(kChangeBox, yuanText(fenIn(fieldText(kPaidBox)) - m_dueFen));
}

void CItemCsumDlg::onMemberChosen(const Protocol::MemberRecord&) {
    // A bill being paid keeps the amount it was booked with.
    if (bookingGuard().underWay() && bookingOfThisBill()) return;
    showDue();
}

void CItemCsumDlg::accept() {
    onOk();
}

void CItemCsumDlg::onOk() {
    if (!okEnabled() || bookingGuard().outstanding()) return;
    if (bookingGuard().underWay()) {
        if (!bookingOfThisBill()) return information(kOtherBillHeld);
        // The payment is booked (only the items are still to go out), or its outcome is unknown.
        if (bookingGuard().state() == Member::BookingState::Unknown) return onUnknownOutcome();
        sendItemStockOut();
        return;
    }
    if (const std::optional<std::string> refusal = checkBill()) {
        information(refusal->c_str());
        return;
    }
    sendConsume();
}

void CItemCsumDlg::reject() {
    if (bookingGuard().state() == Member::BookingState::Booked && !bookingGuard().outstanding() &&
        bookingOfThisBill() && abandonBooking(kAbandonWhat, kNotOutSlipTitle))
        m_booking.reset();
    CMemberDialog::reject();
}

std::optional<std::string> CItemCsumDlg::checkBill() const {
    if (m_dueFen > fenIn(fieldText(kPaidBox))) return kPaidTooLittle;
    if (paymentKind() == Member::kCardBalancePayment && !fieldText(kLookupEdit).empty()) {
        const Protocol::MemberRecord* member = selectedMember();
        if (member == nullptr) return Member::kChooseMember;
        if (toFen(member->balance) < m_dueFen) return kBalanceTooLow;
    }
    if (m_lines == nullptr || m_lines->empty()) return kNoItems;
    return std::nullopt;
}

void CItemCsumDlg::sendConsume() {
    const Protocol::SessionInfo& session = services().session;
    const Protocol::MemberRecord* member = selectedMember();
    const std::string card = fieldText(kLookupEdit);
    const int payment = paymentKind();
    const Member::PayerChoice payer = Member::choosePayer(member, card, payment);
    if (!payer.consumeKind) {
        information(payer.refusal.c_str());
        return;
    }
    // Past choosePayer a member is chosen exactly when the member pays; without one it is a walk-in.
    Protocol::ItemStockOutRequest itemsOut = itemStockOutRequest(
        session, services().userName, *m_lines, member ? member->memberId : std::string(), {});
    // Nothing is paid for items that could not be booked out.
    if (!itemsOutPacks(itemsOut)) {
        information(kItemsOutPackFailed);
        return;
    }
    const double due = double(m_dueFen) / 100.0;
    Member::ConsumeInputs inputs;
    inputs.consumeKind = *payer.consumeKind;
    inputs.card = payer.card;
    inputs.beforeDiscount = due;
    inputs.discount = kNoDiscount;
    inputs.payAmount = due;
    inputs.points =
        Member::pointsToAdd(session, member, due,
                            Member::pointsChoiceOf(m_form->noPointsRadio->isChecked(),
                                                   *m_form->pointsRuleCombo, services().pointsRules));
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();

    const std::optional<std::string> memberName = member ? std::optional(member->memberName) : std::nullopt;
    if (!guard().begin({payer.card, memberName.value_or(""), m_dueFen}, kConsumeStep)) return;
    m_booking = BillBooking{PaidBill{m_billId, *m_lines, m_dueFen, card, memberName, payment, {}, true, true},
                            std::move(itemsOut)};
    setOkEnabled(false);
    setEntryEditable(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::Consume>(
        session, kConsumeSelector, Member::buildConsumeRequest(session, inputs),
        {kConsumePackFailed, kConsumeSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    guard().notSent();
    m_booking.reset();
    setEntryEditable(true);
    setOkEnabled(true);
}

void CItemCsumDlg::sendItemStockOut() {
    if (!guard().sendNext(kItemsOutStep)) return;
    setOkEnabled(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::ItemStockOut>(
        services().session, kItemStockOutSelector, m_booking->itemsOut,
        {kItemsOutPackFailed, kItemsOutSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    guard().notSent();
    setOkEnabled(true);
}

void CItemCsumDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Consume && selector == kConsumeSelector) onConsumeReply(body, length);
    if (command == Protocol::Command::ItemStockOut) onItemStockOutReply(body, length);
}

void CItemCsumDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::ConsumeReply> reply = Member::takeConsumeReply(body, length);
    if (!guard().answers(kConsumeStep)) {
        reportUnmatchedReply(kConsumeStep, reply ? reply->result : -1, reply ? reply->serialNumber : "");
        return;
    }
    if (!reply) {
        guard().unknown();
        information(kConsumeUnreadable);
        onUnknownOutcome();
        return;
    }
    if (reply->result != 0) {
        guard().refused(reply->result);
        m_booking.reset();
        setEntryEditable(true);
        setOkEnabled(true);
        information(Member::consumeResultMessage(reply->result));
        return;
    }
    guard().succeeded(false, reply->serialNumber, toFen(reply->balanceAfter));
    m_booking->bill.reply = *reply;
    m_booking->itemsOut.extraText = reply->serialNumber;
    // Cancel hid the dialog, not the booking: the items go out whether or not it is open.
    sendItemStockOut();
}

void CItemCsumDlg::onItemStockOutReply(const uint8_t* body, size_t length) {
    Protocol::ItemStockOutReply reply;
    int count = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, count) == Protocol::kCodecOk;
    if (!guard().answers(kItemsOutStep)) {
        reportUnmatchedReply(kItemsOutStep, readable ? reply.result : -1, {});
        return;
    }
    setOkEnabled(true);
    if (!readable) {
        // Still booked: OK sends the same ITEM_STOCK_OUT again, which the back office answers as done when
        // the items are already out.
        guard().unknown();
        information(kItemsOutUnreadable);
        return;
    }
    if (reply.result != 0) {
        guard().refused(reply.result);
        information(itemsOutResultMessage(reply.result));
        return;
    }
    guard().succeeded(true);
    closeBill(true);
}

void CItemCsumDlg::onUnknownOutcome() {
    if (!m_booking) return;
    resolveUnknownOutcome(kNotOutSlipTitle, [this](bool paid) {
        if (paid) return closeBill(false);
        // Not paid: the bill may be paid afresh.
        m_booking.reset();
        setEntryEditable(true);
        setOkEnabled(true);
    });
}

void CItemCsumDlg::onConnectionLost() {
    CMemberDialog::onConnectionLost();
    // An ITEM_STOCK_OUT lost with the connection may go again (OK); a lost CONSUME waits for the cashier.
    if (bookingGuard().state() == Member::BookingState::Booked) setOkEnabled(true);
}

void CItemCsumDlg::closeBill(bool itemsOut) {
    PaidBill bill = std::move(m_booking->bill);
    m_booking.reset();
    bill.itemsOut = itemsOut;
    bill.dialogShown = isVisible() && bill.billId == m_billId;
    setEntryEditable(true);
    if (bill.billId == m_billId) m_succeeded = true;
    if (m_billClosed) m_billClosed(bill);
    if (bill.dialogShown)
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

bool CItemCsumDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the card box with a card or phone in it: the member pays from the card balance unless the
    // cashier chooses otherwise.
    if (event->type() == QEvent::FocusOut && watched == lineEdit(kLookupEdit) &&
        movesFocusInside(static_cast<QFocusEvent*>(event)->reason()) && !fieldText(kLookupEdit).empty())
        m_form->cardBalanceRadio->setChecked(true);
    return CMemberDialog::eventFilter(watched, event);
}

}  // namespace Sales
