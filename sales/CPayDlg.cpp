/*
 * Supplies the checkout hooks of CPaymentDialog for the sales window. resetSale points at the
 * sale's product lines and resets the form. The base runs the CONSUME and then calls these
 * overrides to check stock, build the STOCK_OUT, stamp it with the CONSUME's serial, send it and
 * read its result. Finally entryClosed hands a PaidSale to the listener. Prices are float yuan,
 * the due amount goes to fen through its displayed text, and STOCK_OUT unit prices are sent
 * multiplied by 100.
 */
#include "sales/CPayDlg.h"

#include <cstdio>
#include <map>

#include "protocol/Packet.h"
#include "sales/SaleLines.h"
#include "sales/ServiceBill.h"
#include "ui_CPayDlg.h"
#include "widgets/ControlIds.h"

namespace Sales {
namespace {

using Protocol::ProductRecord;

// This member id is sent when the sale has no member.
constexpr char kWalkInMember[] = "000000";

// Codes other than the three known results get the generic unknown-error text.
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
    : CPaymentDialog(
          std::move(services),
          // The STOCK_OUT carries the CONSUME's serial: sent again, it is known as a repeat.
          {kJournalName, kSelector, Protocol::Command::StockOut, kStockOutStep, kConsumePackFailed,
           kConsumeSendFailed, kConsumeUnreadable, kStockOutUnreadable, kAbandonWhat, kOtherSaleHeld, nullptr},
          parent),
      m_form(std::make_unique<Ui::CPayDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this,
        {kDueLabel, kDueBox, kPaidBox, kChangeBox, kLookupEdit, kPasswordEdit, kCashRadio, kBankCardRadio,
         kCardBalanceRadio, kPointsOptionLabel, kAddPointsRadio, kNoPointsRadio, kPointsRuleBox,
         kPointsRuleLabel, 1, 2});
    setUpPaymentForm(
        {m_form->paidEdit, m_form->cashRadio, m_form->bankCardRadio, m_form->cardBalanceRadio,
         m_form->pointsOptionLabel, m_form->addPointsRadio, m_form->noPointsRadio, m_form->pointsRuleLabel,
         m_form->pointsRuleCombo, m_form->okButton, m_form->cancelButton},
        kCheckoutRequester);
}

CPayDlg::~CPayDlg() = default;

void CPayDlg::resetSale(const std::vector<ProductRecord>& lines, uint64_t saleId, QWidget* owner,
                        SaleListener closed) {
    // Unlike the service dialog, every reset clears the lookup and password boxes and selects
    // cash.
    m_lines = &lines;
    m_saleClosed = std::move(closed);
    resetEntry(saleId, owner);
    setFieldText(kLookupEdit, "");
    setFieldText(kPasswordEdit, "");
    m_form->cashRadio->setChecked(true);
}

long long CPayDlg::dueFenOf(bool memberPrices) const {
    // The static empty vector gives dueAt a valid reference before the first resetSale. The due
    // amount goes through FormatAmount and ParseAmount, so its fen value comes from the same text
    // the box shows.
    static const std::vector<ProductRecord> kNone;
    // The amount as shown, to the fen.
    return toFen(ParseAmount(FormatAmount(dueAt(m_lines ? *m_lines : kNone, memberPrices))));
}

void CPayDlg::showDueCaption(bool memberPrices) {
    m_form->dueLabel->setText(QString::fromUtf8(memberPrices ? kMemberPriceCaption : kDueCaption));
}

void CPayDlg::onPaidEdited() {
    // Here the change is computed in double yuan, not in fen.
    setFieldText(kChangeBox, FormatAmount(ParseAmount(fieldText(kPaidBox)) - amountDue()));
}

std::optional<std::string> CPayDlg::checkGoods() const {
    if (m_lines == nullptr || m_lines->empty()) return kNoLines;
    if (m_lines->size() > kMaxLines) return kTooManyLines;
    if (const ProductRecord* line = shortOfStock(*m_lines)) {
        char text[512];
        // snprintf cuts the message at the 512-byte buffer if the product name is long.
        std::snprintf(text, sizeof text, kOutOfStock, line->productName.c_str());
        return text;
    }
    return std::nullopt;
}

bool CPayDlg::prepareGoods(const Protocol::MemberRecord* member, const std::string& card) {
    // A card typed means a member chosen (the payer checks refuse otherwise): member prices and the
    // member's id.
    const std::optional<std::string> memberId = card.empty() ? std::nullopt : std::optional(member->memberId);
    // The serial is left empty here; applySerial fills it in from the CONSUME answer before the
    // STOCK_OUT is sent.
    m_goods = BookedGoods{*m_lines,
                          stockOutRequest(services().session, services().userName, *m_lines, memberId, {})};
    return true;
}

void CPayDlg::applySerial(const std::string& serial) {
    // m_goods must already hold the request built by prepareGoods.
    m_goods->stockOut.serialNumber = serial;
}

Protocol::SendResult CPayDlg::sendGoodsRequest() {
    return services().sender.send<Protocol::Command::StockOut>(
        services().session, kSelector, m_goods->stockOut, {kStockOutPackFailed, kStockOutSendFailed});
}

std::optional<int> CPayDlg::goodsResult(const uint8_t* body, size_t length) const {
    Protocol::StockOutReply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    return reply.result;
}

const char* CPayDlg::goodsResultMessage(int result) const {
    return stockOutResultMessage(result);
}

void CPayDlg::entryClosed(const BookedPayment& payment, bool goodsOut, bool shown) {
    // Fen are turned back into yuan for the receipt, and a walk-in's missing member name becomes
    // an empty string.
    PaidSale sale{payment.entryId,
                  m_goods ? std::move(m_goods->lines) : std::vector<ProductRecord>{},
                  double(payment.dueFen) / 100.0,
                  payment.card,
                  payment.memberName.value_or(""),
                  payment.paymentMethod,
                  payment.reply,
                  goodsOut,
                  shown};
    m_goods.reset();
    if (m_saleClosed) m_saleClosed(sale);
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
        // Example: a member price of 3.5 with quantity 2 gives a unitPrice of 350 and a lineAmount
        // of 700, both as floats.
        out.unitPrice = static_cast<float>(double(memberId ? line.memberPrice : line.retailPrice) * 100.0);
        out.lineAmount = static_cast<float>(double(out.quantity) * double(out.unitPrice));
        request.lines.items.push_back(std::move(out));
    }
    return request;
}

double CPayDlg::dueAt(const std::vector<ProductRecord>& lines, bool memberPrices) {
    // Example: retail 3.5 × 2 plus 1.25 × 4 gives 7 + 5 = 12 yuan.
    double due = 0;
    for (const ProductRecord& line : lines)
        due += double(memberPrices ? line.memberPrice : line.retailPrice) * double(line.saleQuantity);
    return due;
}

const ProductRecord* CPayDlg::shortOfStock(const std::vector<ProductRecord>& lines) {
    // Quantities are summed per productKey first, so separate lines of one product count together.
    // For example, stock 5 with two lines of 3 sums to 6, which exceeds 5, so the first such line
    // is returned.
    std::map<std::string, double> sold;
    for (const ProductRecord& line : lines) sold[line.productKey] += line.saleQuantity;
    for (const ProductRecord& line : lines)
        if (sold[line.productKey] > double(line.stockQuantity)) return &line;
    return nullptr;
}

}  // namespace Sales
