// Consumption items payment (dialog 191, "支付结算"): settles the bill of the service counter. It shows the
// amount due, takes the amount paid and shows the change, finds the member (or takes a walk-in), books the
// payment with CONSUME (selector 3) and then books the items out with ITEM_STOCK_OUT, the lines with their
// staff. When both succeed the bill is closed: the counter prints the receipt and starts a new bill.
//
// The payment is a booking of the dialog's guard that belongs to one bill of the counter by its id, the
// same two-step booking as the checkout: from the CONSUME until it is completed or abandoned the bill is
// held (the counter refuses to change it, the entry fields are locked, the amounts are those sent). The
// ITEM_STOCK_OUT carries the CONSUME's serial as its extra text, so the back office books a bill's items
// once. Cancel hides the dialog, not the booking: a later answer closes its own bill. Booked with the items
// not out, OK sends the same ITEM_STOCK_OUT again and Cancel offers to abandon (slip "已付款未出库"); an
// unknown outcome is put to the cashier ("已扣款" closes the bill with a slip, "未扣款" lets it pay again).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/CMemberDialog.h"
#include "member/ConsumeRules.h"
#include "member/PointsControls.h"
#include "protocol/messages/MemberAccountMessages.h"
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

class CItemCsumDlg final : public Member::CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 191;
    static constexpr int kChangeBox = 1037;
    static constexpr int kDueBox = 1047;
    static constexpr int kPaidBox = 1048;
    static constexpr int kPointsOptionLabel = 1129;
    static constexpr int kAddPointsRadio = 1262;
    static constexpr int kNoPointsRadio = 1263;
    static constexpr int kPointsRuleBox = 1264;
    static constexpr int kPointsRuleLabel = 1265;
    static constexpr int kLookupOffset = 150;
    static constexpr int kMoveLeft = 100;
    static constexpr uint32_t kConsumeSelector = 3;
    static constexpr uint32_t kItemStockOutSelector = 0;

    static constexpr char kPaidTooLittle[] = "付款金额不能小于应付金额!";
    static constexpr char kBalanceTooLow[] = "会员账户余额不足!";
    static constexpr char kNoItems[] = "请选择消费项目!";
    static constexpr char kConsumePackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kConsumeSendFailed[] = "消费包发送失败!";
    static constexpr char kConsumeUnreadable[] = "消费获取包解析失败!";
    static constexpr char kItemsOutPackFailed[] = "消费项目出库协议打包出错了!";
    static constexpr char kItemsOutSendFailed[] = "消费项目出库包发送失败!";
    static constexpr char kItemsOutUnreadable[] = "消费项目出库获取包解析失败!";
    static constexpr char kJournalName[] = "item-consume";
    static constexpr char kConsumeStep[] = "CONSUME";
    static constexpr char kItemsOutStep[] = "ITEM_STOCK_OUT";
    static constexpr char kNotOutSlipTitle[] = "已付款未出库";
    static constexpr char kAbandonWhat[] = "该笔已付款，消费项目尚未出库";
    static constexpr char kOtherBillHeld[] = "另一张单的结账尚未完成，请先完成或放弃它!";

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
    [[nodiscard]] bool succeeded() const { return m_succeeded; }
    // The bill's booking is under way: it must not change.
    [[nodiscard]] bool holdsBill(uint64_t billId) const;
    // The amount shown as due, in fen.
    [[nodiscard]] long long dueFen() const { return m_dueFen; }
    // The payment is booked and its items are not booked out yet.
    [[nodiscard]] bool itemsOutPending() const;

    // Typing in the paid box: only digits and "." stay; the change is paid − due.
    void onPaidEdited();
    // OK: the checks, then CONSUME; or, with a booked payment, ITEM_STOCK_OUT again.
    void onOk();
    void onConsumeReply(const uint8_t* body, size_t length);
    void onItemStockOutReply(const uint8_t* body, size_t length);

    // A member chosen in the lookup window: the counter has priced its lines for the member; the amount due
    // follows them.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

    void accept() override;
    // Cancel: hides the dialog; a booked bill whose items are not out may be abandoned first.
    void reject() override;
    void onConnectionLost() override;

protected:
    void initialise() override;
    void onUnknownOutcome() override;
    QWidget* messageOwner() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BillBooking {
        PaidBill bill;
        Protocol::ItemStockOutRequest itemsOut;  // prepared with the CONSUME; its serial from the answer
    };

    void showDue();
    void showBookedBill();
    void setEntryEditable(bool editable);
    void closeBill(bool itemsOut);
    [[nodiscard]] bool bookingOfThisBill() const;
    // The first of the OK checks that fails, as its message.
    [[nodiscard]] std::optional<std::string> checkBill() const;
    void sendConsume();
    void sendItemStockOut();

    std::unique_ptr<Ui::CItemCsumDlg> m_form;
    std::unique_ptr<Member::OptionalPointsRows> m_pointsRows;
    const std::vector<ServiceBillLine>* m_lines = nullptr;
    uint64_t m_billId = 0;
    std::string m_cardText;
    int m_presetPayment = 0;
    BillListener m_billClosed;
    QPointer<QWidget> m_owner;
    long long m_dueFen = 0;
    bool m_succeeded = false;
    std::optional<BillBooking> m_booking;
};

}  // namespace Sales
