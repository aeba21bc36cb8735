// Member consumption (dialog 173, "支付结算"): a payment by a member or a walk-in customer that is not
// tied to products. The cashier types the amount (with the price before discount and the discount when
// discounts are typed in), finds the member through the lookup window, chooses how the customer pays and
// sends one CONSUME (selector 1); the reply books it, prints the receipt and resets the dialog.
//
// The payment is a booking of the dialog's guard: OK is enabled only while nothing is outstanding, and the
// answer is applied to the booking it answers with the details kept when it was sent: an answer that comes
// after the dialog was closed or reopened prints that booking's receipt and tells the cashier, and never
// clears what is being typed. A lost or unreadable answer is put to the cashier ("已扣款"/"未扣款").
#pragma once

#include <QComboBox>

#include <memory>
#include <optional>
#include <string>

#include "member/CMemberDialog.h"
#include "member/ConsumeRules.h"
#include "member/PointsControls.h"

namespace Ui {
class CMemCsumDlg;
}

namespace Member {

class CMemCsumDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 173;
    static constexpr int kBeforeDiscountEdit = 1261;
    static constexpr int kDiscountEdit = 1259;
    static constexpr int kAmountEdit = 1047;
    static constexpr int kPointsOptionLabel = 1129;
    static constexpr int kAddPointsRadio = 1262;
    static constexpr int kNoPointsRadio = 1263;
    static constexpr int kPointsRuleCombo = 1264;
    static constexpr int kPointsRuleLabel = 1265;
    static constexpr uint32_t kConsumeSelector = 1;
    static constexpr int kLookupOffset = 150;
    static constexpr int kMoveLeft = 100;

    static constexpr char kBeforeDiscountWrong[] = "折前金额输入错误";
    static constexpr char kDiscountWrong[] = "折扣输入错误";
    static constexpr char kEnterBeforeDiscount[] = "请输入折前金额!";
    static constexpr char kEnterDiscount[] = "请输入折扣!";
    static constexpr char kEnterAmount[] = "请输入消费金额!";
    static constexpr char kPackFailed[] = "发送消费协议打包出错了!";
    static constexpr char kSendFailed[] = "消费包发送失败!";
    static constexpr char kReplyUnreadable[] = "消费获取包解析失败!";
    static constexpr char kReceiptKind[] = "member-consume";
    static constexpr char kJournalName[] = "member-consume";
    static constexpr char kStep[] = "CONSUME";
    static constexpr char kPaidSlipTitle[] = "已扣款待核对";
    static constexpr char kLateSuccess[] = "上一笔消费已成功，流水号：%s，金额：￥%0.2f";

    CMemCsumDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CMemCsumDlg() override;

    // Leaving 1047: without typed discounts the amount is also the price before discount.
    void onAmountLeft();
    // Leaving 1259 or 1261 with typed discounts: amount = before × discount / 10.
    void recomputeAmount();
    // OK: checks the fields and sends CONSUME; OK stays disabled until the reply.
    void onOk();
    // The CONSUME reply (selector 1).
    void onConsumeReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // The member chosen in the lookup window: the discount it brings, if any.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

    // The receipt of the last booking, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }
    [[nodiscard]] QComboBox& pointsRuleBox() const;

    void accept() override;

protected:
    void initialise() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a sent CONSUME needs again when its reply comes.
    struct PendingBooking {
        double payAmount = 0;
        int paymentKind = 0;
        std::optional<std::string> memberName;  // nullopt: a walk-in
        int opening = 0;                        // the showing of the dialog that sent it
    };

    void onUnknownOutcome() override;
    void printReceipt(const Protocol::ConsumeReply& reply, const PendingBooking& booking);
    // The booking's entry is still the one on screen.
    [[nodiscard]] bool entryOnScreen() const;

    std::unique_ptr<Ui::CMemCsumDlg> m_form;
    std::optional<PendingBooking> m_pending;
    int m_opening = 0;
    std::optional<Protocol::ConsumeReply> m_reply;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
    std::unique_ptr<OptionalPointsRows> m_pointsRows;
};

}  // namespace Member
