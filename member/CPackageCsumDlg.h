// Package consumption (dialog 194, "套餐消费"): uses up a quantity of one item of a member's packages.
// Choosing the member (lookup requester 3) lists the member's items (GET_PACKAGE_DETAILS, selector 0) in
// reverse reply order; a tick in the first column chooses the item; OK sends PACKAGE_ITEM_CONSUME with the
// quantity as typed, and the reply prints the receipt (always) and resets the dialog.
//
// The use is a booking of the dialog's guard: OK waits while it is out, an answer after the dialog was
// closed or reopened completes its own booking, and a lost or unreadable answer is put to the cashier
// beside the item's quantity fetched afresh. A list answer is shown only for the member still chosen.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/AskedInOrder.h"
#include "member/CMemberDialog.h"
#include "protocol/messages/MemberPrepaidMessages.h"
#include "widgets/CListCtrlCl.h"

namespace Ui {
class CPackageCsumDlg;
}

namespace Member {

class CPackageCsumDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 194;
    static constexpr int kItemList = 1273;
    static constexpr int kQuantityEdit = 1022;
    static constexpr uint32_t kDetailsSelector = 0;
    static constexpr uint32_t kConsumeSelector = 0;
    static constexpr int kLookupOffset = 50;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChooseItem[] = "请选择一个套餐项目!";
    static constexpr char kEnterQuantity[] = "请输入消费数量!";
    static constexpr char kDetailsPackFailed[] = "发送获取套餐明细协议打包出错了!";
    static constexpr char kDetailsSendFailed[] = "获取套餐明细包发送失败!";
    static constexpr char kDetailsUnreadable[] = "获取套餐明细包解析失败!";
    static constexpr char kPackFailed[] = "发送套餐项目消费协议打包出错了!";
    static constexpr char kSendFailed[] = "套餐项目消费包发送失败!";
    static constexpr char kReplyUnreadable[] = "套餐项目消费包解析失败!";
    static constexpr char kReceiptKind[] = "package-consume";
    static constexpr char kJournalName[] = "package-consume";
    static constexpr char kStep[] = "PACKAGE_ITEM_CONSUME";
    static constexpr char kBookedSlipTitle[] = "已消费套餐待核对";
    static constexpr char kLateSuccess[] = "上一笔套餐消费已成功，流水号：%s，项目：%s";

    CPackageCsumDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CPackageCsumDlg() override;

    // A click in a cell: one in the first column chooses its row.
    void onCellClicked(int row, int column);
    // OK: the checks in their order, then PACKAGE_ITEM_CONSUME.
    void onOk();
    void onDetailsReply(const uint8_t* body, size_t length);
    void onConsumeReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // Requester 3: the member's items are asked for.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void accept() override;

    [[nodiscard]] WexoWidgets::CListCtrlCl& itemList() const;
    // The items in row order (the reply's last item first); the chosen row, -1 for none.
    [[nodiscard]] const std::vector<Protocol::PackageItem>& items() const { return m_items; }
    [[nodiscard]] int chosenRow() const { return m_chosenRow; }
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;
    // Another member (or none): the previous member's items and the chosen row go.
    void onSelectedMemberChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PendingUse {
        std::string memberName;
        std::string memberId;
        Protocol::PackageItem item;
        std::string quantityText;
    };

    bool requestDetails(const std::string& memberId, AskedFor purpose);
    void showItems(const std::vector<Protocol::PackageItem>& replyOrder);
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<Protocol::GetPackageDetailsReply>& now);
    void printReceipt(const Protocol::PackageItemConsumeReply& reply, const PendingUse& use);

    std::unique_ptr<Ui::CPackageCsumDlg> m_form;
    std::vector<Protocol::PackageItem> m_items;
    int m_chosenRow = -1;
    AskedInOrder<GoodsAsked> m_detailsAsked;
    BookingEntry<PendingUse> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
