// Consumption items payment (dialog 191, "支付结算"): settles the bill of the service counter. It shows the
// amount due, takes the amount paid and shows the change, finds the member (or takes a walk-in), books the
// payment with CONSUME (selector 3) and then books the items out with ITEM_STOCK_OUT, the lines with their
// staff. When both succeed the bill is closed: the counter prints the receipt and starts a new bill.
//
// The payment is a booking of the dialog's guard that belongs to one bill of the counter by its id, the
// same two-step booking as the checkout: from the CONSUME until it is completed or abandoned the bill is
// held (the counter refuses to change it, the entry fields are locked, the amounts are those sent). The
// ITEM_STOCK_OUT's extra text is empty. Cancel hides the dialog, not the booking: a later answer closes its
// own bill. Booked with the items not out, OK sends the same ITEM_STOCK_OUT again after a refusal (which
// booked nothing); after a lost answer it first asks the cashier whether the items went out ("是" closes
// the bill paid, "否" sends them again). Cancel offers to abandon (slip "已付款未出库", the bill closes
// paid); an unknown outcome of the CONSUME is put to the cashier ("已扣款" closes the bill with a slip,
// "未扣款" lets it pay again).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages/MemberAccountMessages.h"
#include "sales/CPaymentDialog.h"
#include "sales/ServiceBill.h"

namespace Ui {
class CItemCsumDlg;
}

namespace Sales {

// A bill whose booking ended with the payment made, as it was booked: what the receipt prints.
struct PaidBill {
    uint64_t billId = 0;
    std::vector<ServiceBillLine> lines;     // as booked out
    long long dueFen = 0;                   // the amount the CONSUME sent
    std::string card;                       // the card text as it was
    std::optional<std::string> memberName;  // the member who paid; nullopt: a walk-in
    int paymentMethod = 0;
    Protocol::ConsumeReply reply;  // serial, balance (yuan) and points after
    bool itemsOut = true;          // false: closed as paid without the items out (a slip was printed)
    bool dialogShown = true;       // the dialog was open when the bill closed
};

class CItemCsumDlg final : public CPaymentDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 191;
    static constexpr int kPointsOptionLabel = 1129;
    static constexpr int kAddPointsRadio = 1262;
    static constexpr int kNoPointsRadio = 1263;
    static constexpr int kPointsRuleBox = 1264;
    static constexpr int kPointsRuleLabel = 1265;
    static constexpr uint32_t kConsumeSelector = 3;
    static constexpr uint32_t kItemStockOutSelector = 0;

    static constexpr char kNoItems[] = "请选择消费项目!";
    static constexpr char kConsumePackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kConsumeSendFailed[] = "消费包发送失败!";
    static constexpr char kConsumeUnreadable[] = "消费获取包解析失败!";
    static constexpr char kItemsOutPackFailed[] = "消费项目出库协议打包出错了!";
    static constexpr char kItemsOutSendFailed[] = "消费项目出库包发送失败!";
    static constexpr char kItemsOutUnreadable[] = "消费项目出库获取包解析失败!";
    static constexpr char kJournalName[] = "item-consume";
    static constexpr char kItemsOutStep[] = "ITEM_STOCK_OUT";
    static constexpr char kAbandonWhat[] = "该笔已付款，消费项目尚未出库";
    static constexpr char kOtherBillHeld[] = "另一张单的结账尚未完成，请先完成或放弃它!";
    static constexpr char kLostItemsQuestion[] =
        "这张单已付款（流水号：%s），但消费项目出库的应答没有收到，项目可能已经出库。请先到后台核对：\n"
        "已经出库，请按“是”结束这张单；没有出库，请按“否”再次发送出库。";

    // The counter is told when its bill closes paid.
    using BillListener = std::function<void(const PaidBill& bill)>;

    CItemCsumDlg(Member::MemberDialogServices services, QWidget* parent = nullptr);
    ~CItemCsumDlg() override;

    // Before each run, by the counter (`owner`, on which the dialog centres and which owns the boxes while
    // the dialog is hidden): the lines of bill `billId` (they must outlive the run), the card text (cut to 31
    // characters), the payment kind (0 cash, 2 card balance), and who is told when the bill closes paid. A
    // booking under way for this bill goes on from where it is.
    void resetBill(const std::vector<ServiceBillLine>& lines, uint64_t billId, const std::string& cardText,
                   int paymentKind, QWidget* owner, BillListener closed);

    // The bill closed paid during the last run (or since).
    [[nodiscard]] bool succeeded() const { return entryClosedPaid(); }
    // The bill's booking is under way: it must not change.
    [[nodiscard]] bool holdsBill(uint64_t billId) const { return holdsEntry(billId); }
    // The payment is booked and its items are not booked out yet.
    [[nodiscard]] bool itemsOutPending() const { return goodsPending(); }

    // Typing in the paid box: only digits and "." stay; the change is paid − due.
    void onPaidEdited() override;
    void onItemStockOutReply(const uint8_t* body, size_t length) { onGoodsReply(body, length); }

protected:
    void initialise() override;
    void showNewEntry() override;
    [[nodiscard]] long long dueFenOf(bool memberPrices) const override;
    [[nodiscard]] std::optional<std::string> checkGoods() const override;
    [[nodiscard]] bool prepareGoods(const Protocol::MemberRecord* member, const std::string& card) override;
    [[nodiscard]] Protocol::SendResult sendGoodsRequest() override;
    [[nodiscard]] std::optional<int> goodsResult(const uint8_t* body, size_t length) const override;
    [[nodiscard]] const char* goodsResultMessage(int result) const override;
    void entryClosed(const BookedPayment& payment, bool goodsOut, bool shown) override;

private:
    // The items of the booking under way: the lines as they were and their ITEM_STOCK_OUT.
    struct BookedItems {
        std::vector<ServiceBillLine> lines;
        Protocol::ItemStockOutRequest itemsOut;  // prepared with the CONSUME; its serial from the answer
    };

    std::unique_ptr<Ui::CItemCsumDlg> m_form;
    const std::vector<ServiceBillLine>* m_lines = nullptr;
    std::string m_cardText;
    int m_presetPayment = 0;
    BillListener m_billClosed;
    std::optional<BookedItems> m_items;
};

}  // namespace Sales
