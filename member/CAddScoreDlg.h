// Give points (dialog 177, "赠送积分"): credits points to a member for one of the merchant's give-points
// items or for a number the cashier types. Opening asks for the items (GET_GIVE_POINTS_ITEMS), which fill
// the drop-down 1266 (points and name; picking one puts its points into the edit); OK sends GIVE_POINTS
// (selector 0), and the reply prints the receipt and resets the dialog.
//
// Giving points is a booking of the dialog's guard, as in member consumption: OK waits while it is out,
// an answer after the dialog was closed or reopened completes its own booking, and a lost or unreadable
// answer is put to the cashier with the member's points fetched afresh.
#pragma once

#include <QComboBox>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/CMemberDialog.h"
#include "protocol/messages/MemberAccountMessages.h"

namespace Ui {
class CAddScoreDlg;
}

namespace Member {

class CAddScoreDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 177;
    static constexpr int kPointsBox = 1266;
    static constexpr int kPointsLabel = 1140;
    static constexpr uint32_t kGivePointsSelector = 0;
    static constexpr uint32_t kItemsSelector = 0;
    static constexpr int kLookupOffset = 100;
    static constexpr int kMoveLeft = 100;
    static constexpr int kMaxItems = 100;
    static constexpr int kMaxPointsText = 127;
    static constexpr int kPointsColumnWidth = 100;
    static constexpr int kNameColumnWidth = 200;

    static constexpr char kEnterPoints[] = "请输入赠送积分!";
    static constexpr char kPointsNotPositive[] = "赠送积分不能小于等于0!";
    static constexpr char kPackFailed[] = "发送赠送积分协议打包出错了!";
    static constexpr char kSendFailed[] = "赠送积分包发送失败!";
    static constexpr char kReplyUnreadable[] = "赠送积分获取包解析失败!";
    static constexpr char kItemsPackFailed[] = "发送获取赠送积分项目协议打包出错了!";
    static constexpr char kItemsSendFailed[] = "赠送获取赠送积分项目包发送失败!";
    static constexpr char kItemsUnreadable[] = "获取获取赠送积分项目包解析失败!";
    static constexpr char kReceiptKind[] = "give-points";
    static constexpr char kJournalName[] = "give-points";
    static constexpr char kStep[] = "GIVE_POINTS";
    static constexpr char kBookedSlipTitle[] = "已赠送积分待核对";
    static constexpr char kBookedAnswer[] = "已到账";
    static constexpr char kNotBookedAnswer[] = "未到账";
    static constexpr char kLateSuccess[] = "上一笔赠送积分已成功，流水号：%s，积分：%d";

    CAddScoreDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CAddScoreDlg() override;

    // OK: checks the member and the points and sends GIVE_POINTS.
    void onOk();
    void onGivePointsReply(const uint8_t* body, size_t length);
    // The items: the list is emptied and refilled, one row per item.
    void onItemsReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void accept() override;

    [[nodiscard]] QComboBox& pointsBox() const;
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;

private:
    struct PendingPoints {
        int points = 0;
        std::string memberName;
    };

    void requestItems();
    void onUnknownOutcome() override;
    void printReceipt(const Protocol::GivePointsReply& reply, const PendingPoints& given);

    std::unique_ptr<Ui::CAddScoreDlg> m_form;
    BookingEntry<PendingPoints> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
