/*
 * Supplies the service-counter hooks of CPaymentDialog, which runs the CONSUME booking and calls
 * these overrides for the amount due, the goods check, the ITEM_STOCK_OUT request and reply, and
 * the closing of the entry. resetBill stores a pointer to the counter's lines, the card text, the
 * preset payment kind and the listener before each run. prepareGoods copies the lines together
 * with their request into m_items. entryClosed moves that copy into the PaidBill given to the
 * listener and clears m_items. Amounts are kept in fen here, and converted to yuan text only for
 * the change box.
 */
#include "sales/CItemCsumDlg.h"

#include <array>

#include "protocol/Packet.h"
#include "sales/SaleLines.h"
#include "ui_CItemCsumDlg.h"
#include "widgets/ControlIds.h"

namespace Sales {
namespace {

constexpr int kMaxCardText = 31;

// The text's amount is converted to whole fen through toFen, so the change is computed in
// integers.
long long fenIn(const std::string& text) {
    return toFen(ParseAmount(text));
}

std::string yuanText(long long fen) {
    return FormatAmount(double(fen) / 100.0);
}

// Any code outside the four known results gets the generic unknown-error text.
const char* itemsOutResultMessage(int result) {
    using Protocol::ItemStockOutResult;
    switch (static_cast<ItemStockOutResult>(result)) {
        case ItemStockOutResult::UnknownItem:
            return "商品编码不存在!";
        case ItemStockOutResult::InformationError:
            return "信息错误!";
        case ItemStockOutResult::StockShort:
            return "库存不足!";
        case ItemStockOutResult::NoCommission:
            return "没有配置提成!";
        default:
            return "未知错误!";
    }
}

// Whether the ITEM_STOCK_OUT fits the send buffer.
bool itemsOutPacks(const Protocol::ItemStockOutRequest& request) {
    // The buffer only tests the fit and is then discarded; length starts as its full capacity.
    std::array<uint8_t, Protocol::kSendBufferSize> buffer{};
    size_t length = buffer.size();
    return Protocol::PackMessage(Protocol::OuterHeader{}, Protocol::InnerHeader{}, &request, 1, buffer.data(),
                                 length) == Protocol::kCodecOk;
}

}  // namespace

CItemCsumDlg::CItemCsumDlg(Member::MemberDialogServices services, QWidget* parent)
    : CPaymentDialog(
          std::move(services),
          {kJournalName, kConsumeSelector, Protocol::Command::ItemStockOut, kItemsOutStep, kConsumePackFailed,
           kConsumeSendFailed, kConsumeUnreadable, kItemsOutUnreadable, kAbandonWhat, kOtherBillHeld,
           kLostItemsQuestion},
          parent),
      m_form(std::make_unique<Ui::CItemCsumDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kDueBox, kPaidBox, kChangeBox, kLookupEdit, kPasswordEdit, kCashRadio,
                                       kBankCardRadio, kCardBalanceRadio, kPointsOptionLabel, kAddPointsRadio,
                                       kNoPointsRadio, kPointsRuleBox, kPointsRuleLabel, 1, 2});
    setUpPaymentForm(
        {m_form->paidEdit, m_form->cashRadio, m_form->bankCardRadio, m_form->cardBalanceRadio,
         m_form->pointsOptionLabel, m_form->addPointsRadio, m_form->noPointsRadio, m_form->pointsRuleLabel,
         m_form->pointsRuleCombo, m_form->okButton, m_form->cancelButton},
        Member::kNoRequester);
}

CItemCsumDlg::~CItemCsumDlg() = default;

void CItemCsumDlg::resetBill(const std::vector<ServiceBillLine>& lines, uint64_t billId,
                             const std::string& cardText, int paymentKind, QWidget* owner,
                             BillListener closed) {
    // Only the address is kept. dueFenOf and checkGoods read the counter's current lines through
    // it, and prepareGoods copies them.
    m_lines = &lines;
    // QString::left counts UTF-16 units, so Chinese card text is cut by characters, not by bytes.
    m_cardText = QString::fromStdString(cardText).left(kMaxCardText).toStdString();
    m_presetPayment = paymentKind;
    m_billClosed = std::move(closed);
    resetEntry(billId, owner);
}

void CItemCsumDlg::initialise() {
    CPaymentDialog::initialise();
    // The card handed in is looked up at once, once the dialog is on screen.
    if (!bookingGuard().underWay() && !m_cardText.empty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The queued call runs later: by then the dialog may be hidden or a booking may
                // have started, and then no lookup is made.
                if (!isVisible() || bookingGuard().underWay()) return;
                startMemberLookup();
                // Card balance is selected after the lookup starts, since a card was handed in.
                m_form->cardBalanceRadio->setChecked(true);
            },
            Qt::QueuedConnection);
}

void CItemCsumDlg::showNewEntry() {
    // The lookup box is refilled with the card text and the password cleared. kCardBalancePayment
    // selects card balance, and any other kind selects cash.
    setFieldText(kLookupEdit, m_cardText);
    setFieldText(kPasswordEdit, "");
    (m_presetPayment == Member::kCardBalancePayment ? m_form->cardBalanceRadio : m_form->cashRadio)
        ->setChecked(true);
}

// Service lines have one price, so the member-price flag is ignored. The result is the sum of
// amountFen over the lines, or 0 before the first resetBill.
long long CItemCsumDlg::dueFenOf(bool) const {
    long long due = 0;
    if (m_lines)
        for (const ServiceBillLine& line : *m_lines) due += line.amountFen();
    return due;
}

void CItemCsumDlg::onPaidEdited() {
    // Example: paid "100" (10000 fen) against 8550 fen due gives 1450 fen, shown through
    // FormatAmount as 14.5 yuan.
    setFieldText(kChangeBox, yuanText(fenIn(fieldText(kPaidBox)) - dueFen()));
}

std::optional<std::string> CItemCsumDlg::checkGoods() const {
    // A null pointer means resetBill has not run yet; both that and an empty bill give the
    // no-items message.
    if (m_lines == nullptr || m_lines->empty()) return kNoItems;
    return std::nullopt;
}

bool CItemCsumDlg::prepareGoods(const Protocol::MemberRecord* member, const std::string&) {
    // Past the payer checks a member is chosen exactly when the member pays; without one it is a walk-in.
    Protocol::ItemStockOutRequest itemsOut = itemStockOutRequest(services().session, services().userName, *m_lines,
                                                                 member ? member->memberId : std::string());
    // Nothing is paid for items that could not be booked out.
    if (!itemsOutPacks(itemsOut)) {
        information(kItemsOutPackFailed);
        return false;
    }
    // The lines are copied, so the receipt shows what was booked out even if the counter's vector
    // changes later.
    m_items = BookedItems{*m_lines, std::move(itemsOut)};
    return true;
}

Protocol::SendResult CItemCsumDlg::sendGoodsRequest() {
    // The request prepared with the CONSUME is sent as stored, so a resend after a refusal or a
    // lost answer repeats the same ITEM_STOCK_OUT. m_items must already be set.
    return services().sender.send<Protocol::Command::ItemStockOut>(
        services().session, kItemStockOutSelector, m_items->itemsOut,
        {kItemsOutPackFailed, kItemsOutSendFailed});
}

std::optional<int> CItemCsumDlg::goodsResult(const uint8_t* body, size_t length) const {
    Protocol::ItemStockOutReply reply;
    // Exactly one reply record is parsed; a codec failure yields nullopt for the base to treat as
    // unreadable.
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    return reply.result;
}

const char* CItemCsumDlg::goodsResultMessage(int result) const {
    return itemsOutResultMessage(result);
}

void CItemCsumDlg::entryClosed(const BookedPayment& payment, bool goodsOut, bool shown) {
    // Without m_items the bill closes with no lines; the move empties the stored lines before
    // m_items is reset.
    PaidBill bill{payment.entryId,
                  m_items ? std::move(m_items->lines) : std::vector<ServiceBillLine>{},
                  payment.dueFen,
                  payment.card,
                  payment.memberName,
                  payment.paymentMethod,
                  payment.reply,
                  goodsOut,
                  shown};
    m_items.reset();
    if (m_billClosed) m_billClosed(bill);
}

}  // namespace Sales
