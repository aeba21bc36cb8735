// Redeem points (dialog 174, "积分兑换"): spends a member's points, booked as a CONSUME of kind 2 with no
// amount (selector 2). The points are sent as typed; the back office refuses what the member does not
// hold. The reply prints the receipt and resets the dialog.
//
// The redemption is a booking of the dialog's guard, as in member consumption: OK waits while it is out,
// an answer after the dialog was closed or reopened completes its own booking, and a lost or unreadable
// answer is put to the cashier with the member's points fetched afresh.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "member/CMemberDialog.h"
#include "protocol/messages/MemberAccountMessages.h"

namespace Ui {
class CMemScoreDlg;
}

namespace Member {

class CMemScoreDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 174;
    static constexpr int kPointsEdit = 1130;
    static constexpr uint32_t kConsumeSelector = 2;
    static constexpr int kLookupOffset = 100;
    static constexpr int kMoveLeft = 100;

    static constexpr char kEnterPoints[] = "请输入积分!";
    static constexpr char kPackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kSendFailed[] = "消费包发送失败!";
    static constexpr char kReplyUnreadable[] = "消费获取包解析失败!";
    static constexpr char kReceiptKind[] = "redeem-points";
    static constexpr char kJournalName[] = "redeem-points";
    static constexpr char kStep[] = "CONSUME";
    static constexpr char kBookedSlipTitle[] = "已兑换积分待核对";
    static constexpr char kBookedAnswer[] = "已扣除";
    static constexpr char kNotBookedAnswer[] = "未扣除";
    static constexpr char kLateSuccess[] = "上一笔积分兑换已成功，流水号：%s，积分：%s";
    // The payment line of its receipt.
    static constexpr char kPaymentLine[] = "支付方式：积分兑换";

    CMemScoreDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CMemScoreDlg() override;

    // OK: checks the member and the points and sends CONSUME.
    void onOk();
    void onConsumeReply(const uint8_t* body, size_t length);
    void reset();

    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void accept() override;

    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;

private:
    struct PendingRedemption {
        std::string pointsText;  // as typed: the receipt shows it so
        std::string memberName;
    };

    void onUnknownOutcome() override;
    void printReceipt(const Protocol::ConsumeReply& reply, const PendingRedemption& redemption);

    std::unique_ptr<Ui::CMemScoreDlg> m_form;
    BookingEntry<PendingRedemption> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
