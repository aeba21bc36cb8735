#include "sales/CPayDlg.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "protocol/Packet.h"
#include "sales/InputFilter.h"
#include "sales/SaleLines.h"
#include "ui_CPayDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Sales {
namespace {

using Protocol::ProductRecord;

constexpr uint32_t kPointsChoiceFlag = Member::kPointsChoiceFlag;
constexpr uint32_t kPointsRulesFlag = Member::kPointsRulesFlag;
constexpr int kOkId = 1;
constexpr char kWalkInMember[] = "000000";

double numberIn(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

long long cents(double yuan) {
    return std::llround(yuan * 100.0);
}

const char* stockOutResultMessage(int result) {
    using Protocol::StockOutResult;
    switch (static_cast<StockOutResult>(result)) {
        case StockOutResult::UnknownProduct:
            return "商品编码不存在!";
        case StockOutResult::InformationError:
            return "信息错误!";
        case StockOutResult::StockShort:
            return "库存不足!";
        default:
            return "未知错误!";
    }
}

}  // namespace

CPayDlg::CPayDlg(Member::MemberDialogServices services, QWidget* parent)
    : Member::CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CPayDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kDueLabel, kDueBox, kPaidBox, kChangeBox, kLookupEdit, kPasswordEdit, kCashRadio, kBankCardRadio,
         kCardBalanceRadio, kPointsOptionLabel, kAddPointsRadio, kNoPointsRadio, kPointsRuleBox,
         kPointsRuleLabel, kOkId, 2});
    setUpMemberDialog({kCheckoutRequester, kLookupOffset, kPasswordEdit},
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
    connect(m_form->paidEdit, &QLineEdit::textChanged, this, &CPayDlg::onPaidEdited);
    connect(m_form->okButton, &QPushButton::clicked, this, &CPayDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CPayDlg::reject);
    lineEdit(kLookupEdit)->installEventFilter(this);
    setUpBookingGuard(kJournalName);
}

CPayDlg::~CPayDlg() = default;

void CPayDlg::resetSale(const std::vector<ProductRecord>& lines, uint64_t saleId, QWidget* owner,
                        SaleListener closed) {
    m_lines = &lines;
    m_saleId = saleId;
    m_owner = owner;
    m_saleClosed = std::move(closed);
    setFieldText(kLookupEdit, "");
    setFieldText(kPasswordEdit, "");
    m_form->cashRadio->setChecked(true);
    m_completed = false;
}

bool CPayDlg::bookingOfThisSale() const {
    return m_booking && m_booking->sale.saleId == m_saleId;
}

bool CPayDlg::holdsSale(uint64_t saleId) const {
    return bookingGuard().underWay() && m_booking && m_booking->sale.saleId == saleId;
}

bool CPayDlg::stockOutPending() const {
    return bookingGuard().state() == Member::BookingState::Booked;
}

double CPayDlg::amountDue() const {
    return numberIn(m_dueText);
}

QWidget* CPayDlg::messageOwner() {
    return m_owner ? m_owner->window() : CMemberDialog::messageOwner();
}

void CPayDlg::initialise() {
    const QRect area =
        m_owner ? m_owner->window()->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    m_completed = false;
    // The printer settings of the slips this dialog may print.
    (void)reloadTerminalSettings();
    resetLookup();
    const bool held = bookingGuard().underWay() && bookingOfThisSale();
    setEntryEditable(!held);
    if (held) {
        showBookedSale();
    } else {
        showDue(false);
    }
    lineEdit(kPaidBox)->setFocus();
    // A payment still on its way keeps OK disabled until its answer.
    setOkEnabled(!bookingGuard().outstanding());
    const Protocol::SessionInfo& session = services().session;
    m_form->addPointsRadio->setChecked(true);
    const bool rulesInUse = session.featureFlags & kPointsRulesFlag;
    if (rulesInUse) Member::fillPointsRules(*m_form->pointsRuleCombo, services().pointsRules);
    (void)m_pointsRows->layOut(session.featureFlags & kPointsChoiceFlag, rulesInUse);
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft() - QPoint(kMoveLeft, 0));
    if (held && bookingGuard().state() == Member::BookingState::Unknown)
        QMetaObject::invokeMethod(this, &CPayDlg::onUnknownOutcome, Qt::QueuedConnection);
}

// The sale as it was booked: its amount and card, not a recomputation.
void CPayDlg::showBookedSale() {
    const PaidSale& sale = m_booking->sale;
    m_dueText = FormatAmount(sale.amountDue);
    m_form->dueLabel->setText(QString::fromUtf8(sale.card.empty() ? kDueCaption : kMemberPriceCaption));
    setFieldText(kDueBox, m_dueText);
    setFieldText(kPaidBox, m_dueText);
    setFieldText(kChangeBox, "0.00");
    setFieldText(kLookupEdit, sale.card);
    QAbstractButton* payment[] = {m_form->cashRadio, m_form->bankCardRadio, m_form->cardBalanceRadio};
    if (sale.paymentMethod >= 0 && sale.paymentMethod < 3) payment[sale.paymentMethod]->setChecked(true);
}

void CPayDlg::setEntryEditable(bool editable) {
    for (int id : {kPaidBox, kLookupEdit, kPasswordEdit}) lineEdit(id)->setReadOnly(!editable);
    for (QWidget* control : std::initializer_list<QWidget*>{m_form->cashRadio, m_form->bankCardRadio,
                                                            m_form->cardBalanceRadio, m_form->addPointsRadio,
                                                            m_form->noPointsRadio, m_form->pointsRuleCombo})
        control->setEnabled(editable);
}

void CPayDlg::showDue(bool memberPrices) {
    static const std::vector<ProductRecord> kNoLines;
    m_dueText = FormatAmount(dueAt(m_lines ? *m_lines : kNoLines, memberPrices));
    m_form->dueLabel->setText(QString::fromUtf8(memberPrices ? kMemberPriceCaption : kDueCaption));
    setFieldText(kDueBox, m_dueText);
    setFieldText(kPaidBox, m_dueText);
    setFieldText(kChangeBox, "0.00");
}

void CPayDlg::onPaidEdited() {
    setFieldText(kChangeBox, FormatAmount(numberIn(fieldText(kPaidBox)) - amountDue()));
}

void CPayDlg::onMemberChosen(const Protocol::MemberRecord&) {
    // A sale being paid keeps the amount it was booked with.
    if (bookingGuard().underWay() && bookingOfThisSale()) return;
    showDue(true);
}

void CPayDlg::accept() {
    onOk();
}

void CPayDlg::onOk() {
    if (!okEnabled() || bookingGuard().outstanding()) return;
    if (bookingGuard().underWay()) {
        if (!bookingOfThisSale()) return information(kOtherSaleHeld);
        // The payment is booked (only the goods are still to go out), or its outcome is unknown.
        if (bookingGuard().state() == Member::BookingState::Unknown) return onUnknownOutcome();
        sendStockOut();
        return;
    }
    if (const std::optional<std::string> refusal = checkSale()) {
        information(refusal->c_str());
        return;
    }
    sendConsume();
}

void CPayDlg::reject() {
    if (bookingGuard().state() == Member::BookingState::Booked && !bookingGuard().outstanding() &&
        bookingOfThisSale() && abandonBooking(kAbandonWhat, kNotOutSlipTitle))
        m_booking.reset();
    CMemberDialog::reject();
}

std::optional<std::string> CPayDlg::checkSale() const {
    const double due = amountDue();
    if (cents(due) > cents(numberIn(fieldText(kPaidBox)))) return kPaidTooLittle;
    if (paymentKind() == Member::kCardBalancePayment && !fieldText(kLookupEdit).empty()) {
        const Protocol::MemberRecord* member = selectedMember();
        if (member == nullptr) return Member::kChooseMember;
        if (cents(member->balance) < cents(due)) return kBalanceTooLow;
    }
    if (m_lines == nullptr || m_lines->empty()) return kNoLines;
    if (m_lines->size() > kMaxLines) return kTooManyLines;
    if (const ProductRecord* line = shortOfStock(*m_lines)) {
        char text[512];
        std::snprintf(text, sizeof text, kOutOfStock, line->productName.c_str());
        return text;
    }
    return std::nullopt;
}

void CPayDlg::sendConsume() {
    const Protocol::SessionInfo& session = services().session;
    const Protocol::MemberRecord* member = selectedMember();
    const std::string card = fieldText(kLookupEdit);
    const int payment = paymentKind();
    const Member::PayerChoice payer = Member::choosePayer(member, card, payment);
    if (!payer.consumeKind) {
        information(payer.refusal.c_str());
        return;
    }
    const double due = amountDue();
    Member::ConsumeInputs inputs;
    inputs.consumeKind = *payer.consumeKind;
    inputs.card = payer.card;
    inputs.beforeDiscount = due;
    inputs.discount = 10;
    inputs.payAmount = due;
    inputs.points =
        Member::pointsToAdd(session, member, due,
                            Member::pointsChoiceOf(m_form->noPointsRadio->isChecked(),
                                                   *m_form->pointsRuleCombo, services().pointsRules));
    inputs.operatorName = services().userName;
    inputs.password = lineEdit(kPasswordEdit)->text().toStdString();

    // A card typed means a member chosen (choosePayer refuses otherwise): member prices and the member's id.
    const std::string memberName = member ? member->memberName : std::string();
    const std::optional<std::string> memberId = card.empty() ? std::nullopt : std::optional(member->memberId);
    if (!guard().begin({payer.card, memberName, cents(due)}, kConsumeStep)) return;
    m_booking = SaleBooking{PaidSale{m_saleId, *m_lines, due, card, memberName, payment, {}, true, true},
                            stockOutRequest(session, services().userName, *m_lines, memberId, {})};
    setOkEnabled(false);
    setEntryEditable(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::Consume>(
        session, kSelector, Member::buildConsumeRequest(session, inputs),
        {kConsumePackFailed, kConsumeSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    guard().notSent();
    m_booking.reset();
    setEntryEditable(true);
    setOkEnabled(true);
}

void CPayDlg::sendStockOut() {
    if (!guard().sendNext(kStockOutStep)) return;
    setOkEnabled(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::StockOut>(
        services().session, kSelector, m_booking->stockOut, {kStockOutPackFailed, kStockOutSendFailed});
    if (sent == Protocol::SendResult::Sent) return;
    guard().notSent();
    setOkEnabled(true);
}

void CPayDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Consume && selector == kSelector) onConsumeReply(body, length);
    if (command == Protocol::Command::StockOut) onStockOutReply(body, length);
}

void CPayDlg::onConsumeReply(const uint8_t* body, size_t length) {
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
    guard().succeeded(false, reply->serialNumber, cents(reply->balanceAfter));
    m_booking->sale.reply = *reply;
    m_booking->stockOut.serialNumber = reply->serialNumber;
    // Cancel hid the dialog, not the booking: the goods go out whether or not it is open.
    sendStockOut();
}

void CPayDlg::onStockOutReply(const uint8_t* body, size_t length) {
    Protocol::StockOutReply reply;
    int count = 1;
    const bool readable = Protocol::ParseMessage(body, length, &reply, count) == Protocol::kCodecOk;
    if (!guard().answers(kStockOutStep)) {
        reportUnmatchedReply(kStockOutStep, readable ? reply.result : -1, {});
        return;
    }
    setOkEnabled(true);
    if (!readable) {
        // Still booked: OK sends the same STOCK_OUT again, which the back office answers as done when the
        // goods are already out.
        guard().unknown();
        information(kStockOutUnreadable);
        return;
    }
    if (reply.result != 0) {
        guard().refused(reply.result);
        information(stockOutResultMessage(reply.result));
        return;
    }
    guard().succeeded(true);
    closeSale(true);
}

void CPayDlg::onUnknownOutcome() {
    if (!m_booking) return;
    resolveUnknownOutcome(kNotOutSlipTitle, [this](bool paid) {
        if (paid) return closeSale(false);
        // Not paid: the sale may be paid afresh.
        m_booking.reset();
        setEntryEditable(true);
        setOkEnabled(true);
    });
}

void CPayDlg::onConnectionLost() {
    CMemberDialog::onConnectionLost();
    // A STOCK_OUT lost with the connection may go again (OK); a lost CONSUME waits for the cashier's answer.
    if (bookingGuard().state() == Member::BookingState::Booked) setOkEnabled(true);
}

void CPayDlg::closeSale(bool goodsOut) {
    PaidSale sale = std::move(m_booking->sale);
    m_booking.reset();
    sale.goodsOut = goodsOut;
    sale.checkoutShown = isVisible() && sale.saleId == m_saleId;
    setEntryEditable(true);
    if (sale.saleId == m_saleId) m_completed = true;
    if (m_saleClosed) m_saleClosed(sale);
    if (sale.checkoutShown)
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

bool CPayDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the card box with a card or phone in it: the member pays from the card balance unless the
    // cashier chooses otherwise.
    if (event->type() == QEvent::FocusOut && watched == lineEdit(kLookupEdit) &&
        movesFocusInside(static_cast<QFocusEvent*>(event)->reason()) && !fieldText(kLookupEdit).empty())
        m_form->cardBalanceRadio->setChecked(true);
    return CMemberDialog::eventFilter(watched, event);
}

Protocol::StockOutRequest CPayDlg::stockOutRequest(const Protocol::SessionInfo& session,
                                                   const std::string& operatorName,
                                                   const std::vector<ProductRecord>& lines,
                                                   const std::optional<std::string>& memberId,
                                                   const std::string& serialNumber) {
    Protocol::StockOutRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.memberId = memberId.value_or(kWalkInMember);
    request.operatorName = operatorName;
    request.serialNumber = serialNumber;
    for (const ProductRecord& line : lines) {
        Protocol::StockOutLine out;
        out.productKey = line.productKey;
        out.quantity = line.saleQuantity;
        out.unitPrice = static_cast<float>(double(memberId ? line.memberPrice : line.retailPrice) * 100.0);
        out.lineAmount = static_cast<float>(double(out.quantity) * double(out.unitPrice));
        request.lines.items.push_back(std::move(out));
    }
    return request;
}

double CPayDlg::dueAt(const std::vector<ProductRecord>& lines, bool memberPrices) {
    double due = 0;
    for (const ProductRecord& line : lines)
        due += double(memberPrices ? line.memberPrice : line.retailPrice) * double(line.saleQuantity);
    return due;
}

const ProductRecord* CPayDlg::shortOfStock(const std::vector<ProductRecord>& lines) {
    std::map<std::string, double> sold;
    for (const ProductRecord& line : lines) sold[line.productKey] += line.saleQuantity;
    for (const ProductRecord& line : lines)
        if (sold[line.productKey] > double(line.stockQuantity)) return &line;
    return nullptr;
}

}  // namespace Sales
