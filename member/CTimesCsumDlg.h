// Punch-card consumption (dialog 196, "次卡消费"): uses up uses of one of a member's punch cards. Choosing
// the member (lookup requester 5) lists the member's punch cards (GET_TIMES_CARD_DETAILS, selector 0) in
// reverse reply order; a tick in the first column chooses one; OK sends TIMES_ITEM_CONSUME, and the reply
// prints the receipt (always) and resets the dialog.
//
// When the merchant works with service staff (modeFlags 0x2) the list has the columns "服务人员",
// "[选择]" and "[重置]": "[选择]" on the chosen row opens the staff list for it, whose ticks come back
// through StaffListOpener; after a booked use with staff, their commission (ADD_TIMES_COMMISSION) follows.
//
// A use and its commission are one booking of the dialog's guard: OK waits while a request of it is out;
// an answer after the dialog was closed or reopened completes its own booking; a lost or unreadable answer
// to the use is put to the cashier beside the card's uses fetched afresh; a commission whose answer was
// lost is offered to be sent again (the back office records one commission per use and answers the same
// commission sent again as done) or given up with a slip, and the use is never sent again.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/AskedInOrder.h"
#include "member/CMemberDialog.h"
#include "member/StaffListOpener.h"
#include "member/TimesCardRules.h"
#include "protocol/messages/MemberPrepaidMessages.h"
#include "widgets/CListCtrlCl.h"

namespace Ui {
class CTimesCsumDlg;
}

namespace Member {

class CTimesCsumDlg final : public CMemberDialog, public StaffListOpener {
    Q_OBJECT
public:
    static constexpr int kDialogId = 196;
    static constexpr int kItemList = 1280;
    static constexpr int kUsesEdit = 1022;
    static constexpr int kStaffColumn = 3;
    static constexpr int kChooseStaffColumn = 4;
    static constexpr int kResetStaffColumn = 5;
    static constexpr int kStaffLineHeight = 18;
    static constexpr uint32_t kDetailsSelector = 0;
    static constexpr uint32_t kConsumeSelector = 0;
    static constexpr uint32_t kCommissionSelector = 0;
    static constexpr int kLookupOffset = 50;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChooseItem[] = "请选择一个次卡项目!";
    static constexpr char kEnterUses[] = "请输入消费数量!";
    static constexpr char kTickRowFirst[] = "请先勾选该行，然后再选择服务人员";
    static constexpr char kDetailsPackFailed[] = "发送获取次卡明细协议打包出错了!";
    static constexpr char kDetailsSendFailed[] = "获取次卡明细包发送失败!";
    static constexpr char kDetailsUnreadable[] = "获取次卡明细包解析失败!";
    static constexpr char kPackFailed[] = "发送次卡项目消费协议打包出错了!";
    static constexpr char kSendFailed[] = "次卡项目消费包发送失败!";
    static constexpr char kReplyUnreadable[] = "次卡项目消费包解析失败!";
    static constexpr char kCommissionPackFailed[] = "发送添加次卡提成协议打包出错了!";
    static constexpr char kCommissionSendFailed[] = "添加次卡提成包发送失败!";
    static constexpr char kChooseLabel[] = "[选择]";
    static constexpr char kResetLabel[] = "[重置]";
    static constexpr char kReceiptKind[] = "times-consume";
    static constexpr char kJournalName[] = "times-consume";
    static constexpr char kConsumeStep[] = "TIMES_ITEM_CONSUME";
    static constexpr char kCommissionStep[] = "ADD_TIMES_COMMISSION";
    static constexpr char kBookedSlipTitle[] = "已消费次数待核对";
    static constexpr char kCommissionSlipTitle[] = "提成待核对";
    static constexpr char kCommissionCaption[] = "提成结果未知";
    static constexpr char kLateSuccess[] = "上一笔次卡消费已成功，流水号：%s，项目：%s";

    CTimesCsumDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CTimesCsumDlg() override;

    // A click in a cell of the list: the first column chooses the row; with service staff, "[选择]"
    // opens the staff list for the chosen row and "[重置]" drops the chosen row's staff.
    void onCellClicked(int row, int column);
    // "[选择]" of `row`, handled after the click: the staff list for the chosen row, or a message.
    void chooseStaff(int row);
    // OK: the checks in their order, then TIMES_ITEM_CONSUME.
    void onOk();
    void onDetailsReply(const uint8_t* body, size_t length);
    void onConsumeReply(const uint8_t* body, size_t length);
    void onCommissionReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // StaffListOpener: the staff list's ticks for `line` (only the chosen row takes staff).
    void addStaff(int line, const std::string& staffId, const std::string& name, int level,
                  int requested) override;
    void removeStaff(int line, const std::string& staffId, int level) override;
    void setStaffRequested(int line, const std::string& staffId, int requested) override;

    // Requester 5: the member's punch cards are asked for.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void onConnectionBack() override;
    void accept() override;

    [[nodiscard]] WexoWidgets::CListCtrlCl& itemList() const;
    // The items in row order (the reply's last item first); the chosen row, -1 for none.
    [[nodiscard]] const std::vector<Protocol::TimesItem>& items() const { return m_items; }
    [[nodiscard]] int chosenRow() const { return m_chosenRow; }
    [[nodiscard]] const std::vector<ServiceStaff>& staff() const { return m_staff; }
    [[nodiscard]] bool withServiceStaff() const { return m_withStaff; }
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;
    // Another member (or none): the previous member's punch cards, the chosen row and its staff go.
    void onSelectedMemberChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PendingUse {
        std::string memberName;
        std::string card;
        Protocol::TimesItem item;
        std::string usesText;
        uint32_t uses = 0;
        std::vector<ServiceStaff> staff;  // empty: no commission follows
        std::string serial;               // of the booked use
    };

    bool requestDetails(const std::string& card, AskedFor purpose);
    void showItems(const std::vector<Protocol::TimesItem>& replyOrder);
    void dropStaff();
    void showStaff();
    void layOutColumns();
    void sendCommission();
    void askAboutCommission();
    void endCommission();
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<Protocol::GetTimesCardDetailsReply>& now);
    void printReceipt(const Protocol::TimesItemConsumeReply& reply, const PendingUse& use);
    [[nodiscard]] bool commissionWaits() const;

    std::unique_ptr<Ui::CTimesCsumDlg> m_form;
    bool m_withStaff = false;
    std::vector<Protocol::TimesItem> m_items;
    int m_chosenRow = -1;
    std::vector<ServiceStaff> m_staff;  // of the chosen row
    AskedInOrder<GoodsAsked> m_detailsAsked;
    BookingEntry<PendingUse> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
