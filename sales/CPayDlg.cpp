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
constexpr uint8_t kNoResult = 255;
constexpr int kOkId = 1;
constexpr char kWalkInMember[] = "000000";

double numberIn(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

long long cents(double yuan) {
    return std::llround(yuan * 100.0);
}

const char* stockOutResultMessage(int result) {
    switch (result) {
        case 1:
            return "商品编码不存在!";
        case 2:
            return "信息错误!";
        case 3:
            return "库存不足!";
        default:
            return "未知错误!";
    }
}

Protocol::ConsumeReply noConsumeResult() {
    Protocol::ConsumeReply reply;
    reply.result = kNoResult;
    return reply;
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
    m_consumeReply = noConsumeResult();
}

CPayDlg::~CPayDlg() = default;

void CPayDlg::resetSale(const std::vector<ProductRecord>& lines, QWidget* owner) {
    m_lines = &lines;
    m_owner = owner;
    setFieldText(kLookupEdit, "");
    setFieldText(kPasswordEdit, "");
    m_form->cashRadio->setChecked(true);
    // A payment booked (or still being booked) for these same lines stays: the sale goes on from it.
    if (m_booking && (m_completed || m_booking->unknown || !sameSale(lines))) m_booking.reset();
    if (!m_booking) m_consumeReply = noConsumeResult();
    m_completed = false;
}

bool CPayDlg::sameSale(const std::vector<ProductRecord>& lines) const {
    const std::optional<std::string> memberId =
        m_booking->card.empty() ? std::nullopt : std::optional(m_booking->stockOut.memberId);
    return stockOutRequest(services().session, services().userName, lines, memberId, {}).lines ==
           m_booking->stockOut.lines;
}

int CPayDlg::paymentMethod() const {
    return m_booking ? m_booking->payment : Member::kCashPayment;
}

std::string CPayDlg::bookedCardText() const {
    return m_booking ? m_booking->card : std::string();
}

std::string CPayDlg::memberName() const {
    return m_booking ? m_booking->memberName : std::string();
}

double CPayDlg::amountDue() const {
    return numberIn(m_dueText);
}

void CPayDlg::initialise() {
    const QRect area =
        m_owner ? m_owner->window()->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    m_completed = false;
    resetLookup();
    showDue(m_booking && !m_booking->card.empty());
    if (m_booking) setFieldText(kLookupEdit, m_booking->card);
    lineEdit(kPaidBox)->setFocus();
    // A payment still on its way keeps OK disabled until its answer.
    setOkEnabled(!m_booking || m_booking->booked);
    const Protocol::SessionInfo& session = services().session;
    m_form->addPointsRadio->setChecked(true);
    const bool rulesInUse = session.featureFlags & kPointsRulesFlag;
    if (rulesInUse) Member::fillPointsRules(*m_form->pointsRuleCombo, services().pointsRules);
    (void)m_pointsRows->layOut(session.featureFlags & kPointsChoiceFlag, rulesInUse);
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft() - QPoint(kMoveLeft, 0));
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
    showDue(true);
}

void CPayDlg::accept() {
    onOk();
}

void CPayDlg::onOk() {
    if (!okEnabled()) return;
    if (m_booking) {
        // The payment is booked: only the goods are still to go out.
        if (!m_booking->booked) return;
        setOkEnabled(false);
        sendStockOut();
        return;
    }
    if (const std::optional<std::string> refusal = checkSale()) {
        information(refusal->c_str());
        return;
    }
    sendConsume();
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
    const std::optional<std::string> memberId = card.empty() ? std::nullopt : std::optional(member->memberId);
    m_booking = Booking{stockOutRequest(session, services().userName, *m_lines, memberId, {}), card,
                        member ? member->memberName : std::string(), payment};
    setOkEnabled(false);
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::Consume>(
        session, kSelector, Member::buildConsumeRequest(session, inputs),
        {kConsumePackFailed, kConsumeSendFailed});
    if (sent != Protocol::SendResult::Sent) {
        m_booking.reset();
        setOkEnabled(true);
    }
}

void CPayDlg::sendStockOut() {
    const Protocol::SendResult sent = services().sender.send<Protocol::Command::StockOut>(
        services().session, kSelector, m_booking->stockOut, {kStockOutPackFailed, kStockOutSendFailed});
    if (sent != Protocol::SendResult::Sent) setOkEnabled(true);
}

void CPayDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Consume && selector == kSelector) onConsumeReply(body, length);
    if (command == Protocol::Command::StockOut) onStockOutReply(body, length);
}

void CPayDlg::onConsumeReply(const uint8_t* body, size_t length) {
    if (!m_booking || m_booking->booked) return;  // no payment of ours on its way
    const std::optional<Protocol::ConsumeReply> reply = Member::takeConsumeReply(body, length);
    if (!reply) {
        // Whether the payment was booked is unknown: OK stays disabled, the cashier can only cancel.
        m_booking->unknown = true;
        information(kConsumeUnreadable);
        return;
    }
    m_consumeReply = *reply;
    if (reply->result != 0) {
        m_booking.reset();
        setOkEnabled(true);
        information(Member::consumeResultMessage(reply->result));
        return;
    }
    m_booking->booked = true;
    m_booking->stockOut.serialNumber = reply->serialNumber;
    // After a cancel the goods go out when the cashier checks this sale out again.
    if (isVisible()) sendStockOut();
}

void CPayDlg::onStockOutReply(const uint8_t* body, size_t length) {
    if (!m_booking || !m_booking->booked || m_completed) return;
    setOkEnabled(true);
    Protocol::StockOutReply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) {
        information(kStockOutUnreadable);
        return;
    }
    if (reply.result != 0) {
        information(stockOutResultMessage(reply.result));
        return;
    }
    m_completed = true;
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
