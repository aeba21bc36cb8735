// Checkout (dialog 131, "结账"): settles the sale lines in one payment. It shows the amount due, takes the
// amount paid and the payment method, and can find a member (turning the sale to member prices and letting
// the member pay from the card balance). OK books the payment with CONSUME (selector 0), then takes the
// goods out of stock with STOCK_OUT; when both succeed the dialog closes with the sale completed, and the
// window that opened it prints the receipt and empties its list.
//
// The payment is a booking of the dialog's guard (CONSUME, then STOCK_OUT with the booked serial) that
// belongs to one sale of the opening window by its id. From the CONSUME until the booking is completed or
// abandoned the sale is held: the window refuses to change it, the dialog's entry fields are locked and the
// amounts are those sent. Cancel hides the dialog, not the booking: a later answer completes its own sale
// (the window is told through the sale listener, prints the receipt and empties its list). Booked with the
// goods not out, OK sends the same STOCK_OUT again and Cancel offers to abandon the sale (confirmed, slip
// "已付款未出库"); an unknown outcome is put to the cashier ("已扣款" closes the sale with a slip, "未扣款"
// lets it pay again). The application keeps one instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages/SalesMessages.h"
#include "sales/CPaymentDialog.h"

namespace Ui {
class CPayDlg;
}

namespace Sales {

// A sale whose booking ended with the payment made, as it was booked: what the receipt prints.
struct PaidSale {
    uint64_t saleId = 0;
    std::vector<Protocol::ProductRecord> lines;  // as sent with the STOCK_OUT
    double amountDue = 0;                        // the amount the CONSUME sent, yuan
    std::string card;                            // the card text: not empty for a member sale
    std::string memberName;
    int paymentMethod = 0;
    Protocol::ConsumeReply reply;  // serial, balance (yuan) and points after
    bool goodsOut = true;          // false: closed as paid without the goods out (a slip was printed)
    bool checkoutShown = true;     // the checkout was open when the sale closed
};

class CPayDlg final : public CPaymentDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 131;
    static constexpr int kDueLabel = 1042;
    static constexpr int kPointsOptionLabel = 1129;
    static constexpr int kAddPointsRadio = 1262;
    static constexpr int kNoPointsRadio = 1263;
    static constexpr int kPointsRuleBox = 1264;
    static constexpr int kPointsRuleLabel = 1265;
    static constexpr int kCheckoutRequester = 8;
    static constexpr uint32_t kSelector = 0;
    // One STOCK_OUT carries at most this many lines.
    static constexpr size_t kMaxLines = 200;

    static constexpr char kDueCaption[] = "应付金额：";
    static constexpr char kMemberPriceCaption[] = "会员价：";
    static constexpr char kNoLines[] = "请选择商品!";
    static constexpr char kOutOfStock[] = "商品%s库存不足";
    static constexpr char kTooManyLines[] = "一次结账最多200行商品，请分开结账!";
    static constexpr char kConsumePackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kConsumeSendFailed[] = "消费包发送失败!";
    static constexpr char kConsumeUnreadable[] = "消费获取包解析失败!";
    static constexpr char kStockOutPackFailed[] = "出库协议打包出错了!";
    static constexpr char kStockOutSendFailed[] = "出库包发送失败!";
    static constexpr char kStockOutUnreadable[] = "出库获取包解析失败!";
    static constexpr char kJournalName[] = "checkout";
    static constexpr char kStockOutStep[] = "STOCK_OUT";
    static constexpr char kAbandonWhat[] = "该笔已付款，商品尚未出库";
    static constexpr char kOtherSaleHeld[] = "另一笔销售的结账尚未完成，请先完成或放弃它!";

    // The window that opened the checkout is told when its sale closes paid.
    using SaleListener = std::function<void(const PaidSale& sale)>;

    CPayDlg(Member::MemberDialogServices services, QWidget* parent = nullptr);
    ~CPayDlg() override;

    // Before each run, by the opening window (`owner`, which the dialog centres on and which owns the boxes
    // while the dialog is hidden): the lines of sale `saleId` (they must outlive the run), an empty card and
    // password, cash, the sale not completed, and who is told when the sale closes paid. A booking under
    // way for this sale goes on from where it is.
    void resetSale(const std::vector<Protocol::ProductRecord>& lines, uint64_t saleId, QWidget* owner,
                   SaleListener closed);

    // The sale closed paid during the last run (or since).
    [[nodiscard]] bool saleCompleted() const { return entryClosedPaid(); }
    // The sale's booking is under way: it must not change.
    [[nodiscard]] bool holdsSale(uint64_t saleId) const { return holdsEntry(saleId); }
    // The amount shown as due.
    [[nodiscard]] double amountDue() const { return double(dueFen()) / 100.0; }
    // A payment is booked and its goods are not out of stock yet.
    [[nodiscard]] bool stockOutPending() const { return goodsPending(); }

    // Typing in the paid box: only digits and "." stay; the change is paid − due.
    void onPaidEdited() override;
    void onStockOutReply(const uint8_t* body, size_t length) { onGoodsReply(body, length); }

    // The STOCK_OUT body for the lines: with a member's id, member prices; without, "000000" and retail.
    [[nodiscard]] static Protocol::StockOutRequest stockOutRequest(
        const Protocol::SessionInfo& session, const std::string& operatorName,
        const std::vector<Protocol::ProductRecord>& lines, const std::optional<std::string>& memberId,
        const std::string& serialNumber);
    // Σ unit price × quantity at retail or member prices.
    [[nodiscard]] static double dueAt(const std::vector<Protocol::ProductRecord>& lines, bool memberPrices);
    // The first line whose product's quantities on all lines together exceed its stock, or null.
    [[nodiscard]] static const Protocol::ProductRecord* shortOfStock(
        const std::vector<Protocol::ProductRecord>& lines);

protected:
    [[nodiscard]] long long dueFenOf(bool memberPrices) const override;
    void showDueCaption(bool memberPrices) override;
    [[nodiscard]] std::optional<std::string> checkGoods() const override;
    [[nodiscard]] bool prepareGoods(const Protocol::MemberRecord* member, const std::string& card) override;
    void applySerial(const std::string& serial) override;
    [[nodiscard]] Protocol::SendResult sendGoodsRequest() override;
    [[nodiscard]] std::optional<int> goodsResult(const uint8_t* body, size_t length) const override;
    [[nodiscard]] const char* goodsResultMessage(int result) const override;
    void entryClosed(const BookedPayment& payment, bool goodsOut, bool shown) override;

private:
    // The goods of the booking under way: the lines as they were and their STOCK_OUT.
    struct BookedGoods {
        std::vector<Protocol::ProductRecord> lines;
        Protocol::StockOutRequest stockOut;  // prepared with the CONSUME; its serial from the answer
    };

    std::unique_ptr<Ui::CPayDlg> m_form;
    const std::vector<Protocol::ProductRecord>* m_lines = nullptr;
    SaleListener m_saleClosed;
    std::optional<BookedGoods> m_goods;
};

}  // namespace Sales
