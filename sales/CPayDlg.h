// Checkout (dialog 131, "结账"): settles the sale lines in one payment. It shows the amount due, takes the
// amount paid and the payment method, and can find a member (turning the sale to member prices and letting
// the member pay from the card balance). OK books the payment with CONSUME (selector 0), then takes the
// goods out of stock with STOCK_OUT; when both succeed the dialog closes with the sale completed, and the
// window that opened it prints the receipt and empties its list.
//
// A payment is never booked twice for one sale: OK stays disabled from the CONSUME until the STOCK_OUT
// answer (or a refused CONSUME), and once CONSUME has booked the payment, OK only sends STOCK_OUT again with
// the booked serial number until the goods are out. The application keeps one instance.
#pragma once

#include <QComboBox>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/CMemberDialog.h"
#include "member/ConsumeRules.h"
#include "member/PointsControls.h"
#include "protocol/messages/SalesMessages.h"

namespace Ui {
class CPayDlg;
}

namespace Sales {

class CPayDlg final : public Member::CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 131;
    static constexpr int kChangeBox = 1037;
    static constexpr int kDueLabel = 1042;
    static constexpr int kDueBox = 1047;
    static constexpr int kPaidBox = 1048;
    static constexpr int kPointsOptionLabel = 1129;
    static constexpr int kAddPointsRadio = 1262;
    static constexpr int kNoPointsRadio = 1263;
    static constexpr int kPointsRuleBox = 1264;
    static constexpr int kPointsRuleLabel = 1265;
    static constexpr int kCheckoutRequester = 8;
    static constexpr int kLookupOffset = 150;
    static constexpr int kMoveLeft = 100;
    static constexpr uint32_t kSelector = 0;
    // One STOCK_OUT carries at most this many lines.
    static constexpr size_t kMaxLines = 200;

    static constexpr char kDueCaption[] = "应付金额：";
    static constexpr char kMemberPriceCaption[] = "会员价：";
    static constexpr char kPaidTooLittle[] = "付款金额不能小于应付金额!";
    static constexpr char kBalanceTooLow[] = "会员账户余额不足!";
    static constexpr char kNoLines[] = "请选择商品!";
    static constexpr char kOutOfStock[] = "商品%s库存不足";
    static constexpr char kTooManyLines[] = "一次结账最多200行商品，请分开结账!";
    static constexpr char kConsumePackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kConsumeSendFailed[] = "消费包发送失败!";
    static constexpr char kConsumeUnreadable[] = "消费获取包解析失败!";
    static constexpr char kStockOutPackFailed[] = "出库协议打包出错了!";
    static constexpr char kStockOutSendFailed[] = "出库包发送失败!";
    static constexpr char kStockOutUnreadable[] = "出库获取包解析失败!";

    CPayDlg(Member::MemberDialogServices services, QWidget* parent = nullptr);
    ~CPayDlg() override;

    // Before each run, by the opening window (`owner`, which the dialog centres on): the lines to settle
    // (they must outlive the run), an empty card and password, cash, the sale not completed. A payment
    // booked for exactly these lines in an earlier run that was cancelled stays booked: OK then only takes
    // the goods out. Any other sale starts with no payment.
    void resetSale(const std::vector<Protocol::ProductRecord>& lines, QWidget* owner);

    // What the opening window reads after the run.
    [[nodiscard]] bool saleCompleted() const { return m_completed; }
    [[nodiscard]] double amountDue() const;
    [[nodiscard]] int paymentMethod() const;
    // The card text as the payment was booked with it: not empty for a member sale.
    [[nodiscard]] std::string bookedCardText() const;
    [[nodiscard]] const Protocol::ConsumeReply& consumeReply() const { return m_consumeReply; }
    [[nodiscard]] std::string memberName() const;
    // A payment is booked and its goods are not out of stock yet.
    [[nodiscard]] bool stockOutPending() const { return m_booking && m_booking->booked && !m_completed; }

    // Typing in the paid box: only digits and "." stay; the change is paid − due.
    void onPaidEdited();
    // OK: the checks, then CONSUME; or, with a booked payment, STOCK_OUT again.
    void onOk();
    void onConsumeReply(const uint8_t* body, size_t length);
    void onStockOutReply(const uint8_t* body, size_t length);

    // The member chosen in the lookup window: member prices.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

    void accept() override;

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
    void initialise() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDue(bool memberPrices);
    // The first of the OK checks that fails, as its message.
    [[nodiscard]] std::optional<std::string> checkSale() const;
    void sendConsume();
    void sendStockOut();

    std::unique_ptr<Ui::CPayDlg> m_form;
    std::unique_ptr<Member::OptionalPointsRows> m_pointsRows;
    const std::vector<Protocol::ProductRecord>* m_lines = nullptr;
    QPointer<QWidget> m_owner;
    std::string m_dueText = "0.00";
    bool m_completed = false;
    Protocol::ConsumeReply m_consumeReply;
    // A payment from its CONSUME until another sale is opened. The STOCK_OUT that follows the booking goes
    // out exactly as prepared with it.
    struct Booking {
        Protocol::StockOutRequest stockOut;
        std::string card;
        std::string memberName;
        int payment = 0;       // member prices when `card` is not empty
        bool booked = false;   // CONSUME answered 0
        bool unknown = false;  // CONSUME answered unreadably
    };
    [[nodiscard]] bool sameSale(const std::vector<Protocol::ProductRecord>& lines) const;

    std::optional<Booking> m_booking;
};

}  // namespace Sales
