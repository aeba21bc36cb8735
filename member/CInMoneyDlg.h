// Recharge (dialog 176, "会员充值"): tops up a member's stored-value account. The cashier types the amount
// paid in and, optionally, the bonus the merchant adds, finds the member through the lookup window and
// chooses cash or bank card; one RECHARGE (selector 0) books it, and the reply prints the receipt and
// resets the dialog. The payment choice stays for the next recharge.
//
// The recharge is a booking of the dialog's guard, as in member consumption: OK waits while it is out, an
// answer after the dialog was closed or reopened completes its own booking (receipt, message) without
// touching the entry being typed, and a lost or unreadable answer is put to the cashier with the member's
// balance fetched afresh.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "member/CMemberDialog.h"
#include "protocol/messages/MemberAccountMessages.h"

namespace Ui {
class CInMoneyDlg;
}

namespace Member {

class CInMoneyDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 176;
    static constexpr int kRechargeEdit = 1134;
    static constexpr int kBonusEdit = 1135;
    static constexpr uint32_t kRechargeSelector = 0;
    static constexpr int kLookupOffset = 150;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChoosePayment[] = "请选择支付方式!";
    static constexpr char kEnterAmount[] = "请输入充值金额!";
    static constexpr char kBonusWrong[] = "赠送金额输入错误!";
    static constexpr char kPackFailed[] = "发送充值协议打包出错了!";
    static constexpr char kSendFailed[] = "充值包发送失败!";
    static constexpr char kReplyUnreadable[] = "充值获取包解析失败!";
    static constexpr char kReceiptKind[] = "recharge";
    static constexpr char kJournalName[] = "recharge";
    static constexpr char kStep[] = "RECHARGE";
    static constexpr char kPaidSlipTitle[] = "已充值待核对";
    static constexpr char kBookedAnswer[] = "已到账";
    static constexpr char kNotBookedAnswer[] = "未到账";
    static constexpr char kLateSuccess[] = "上一笔充值已成功，流水号：%s，金额：￥%0.2f";

    CInMoneyDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CInMoneyDlg() override;

    // OK: checks the fields in order (payment, member, amount) and sends RECHARGE.
    void onOk();
    // The RECHARGE reply.
    void onRechargeReply(const uint8_t* body, size_t length);
    // After initialisation and after each recharge: the fields and the selection; the payment stays.
    void reset();

    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void accept() override;

    // The receipt of the last recharge, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;

private:
    // What a sent RECHARGE needs again when its reply comes.
    struct PendingRecharge {
        double recharge = 0;
        double bonus = 0;
        int paymentKind = -1;
        std::string memberName;
    };

    void onUnknownOutcome() override;
    void printReceipt(const Protocol::RechargeReply& reply, const PendingRecharge& recharge);

    std::unique_ptr<Ui::CInMoneyDlg> m_form;
    BookingEntry<PendingRecharge> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
