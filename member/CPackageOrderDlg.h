// Package order (dialog 195, "预定套餐"): sells one of the merchant's packages to a member, deleting or
// keeping the packages the member holds. Opening asks for the packages on offer (GET_PACKAGES) for the
// four-column drop-down 1169; choosing the member (lookup requester 4) shows the packages the member
// holds (GET_PACKAGE_DETAILS, selector 1); OK sends ORDER_PACKAGE, and the reply prints the receipt
// (always) and resets the dialog.
//
// The order is a booking of the dialog's guard: OK waits while it is out, an answer after the dialog was
// closed or reopened completes its own booking without touching the new entry, and a lost or unreadable
// answer is put to the cashier beside the member's packages fetched afresh. A list answer is shown only
// for the member still chosen (answers come in the order the requests went out).
#pragma once

#include <QComboBox>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/AskedInOrder.h"
#include "member/CMemberDialog.h"
#include "protocol/messages/MemberPrepaidMessages.h"

namespace Ui {
class CPackageOrderDlg;
}

namespace Member {

class CPackageOrderDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 195;
    static constexpr int kPackageBox = 1169;
    static constexpr int kPackageLabel = 1207;
    static constexpr int kOldPackageText = 1278;
    static constexpr int kDeleteOldRadio = 1275;
    static constexpr int kKeepOldRadio = 1276;
    static constexpr int kAmountEdit = 1047;
    static constexpr uint32_t kPackagesSelector = 0;
    static constexpr uint32_t kDetailsSelector = 1;
    static constexpr uint32_t kOrderSelector = 0;
    static constexpr int kLookupOffset = 50;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChoosePackage[] = "请选择一个套餐项目!";
    static constexpr char kChooseOperation[] = "请选择操作方式!";
    static constexpr char kChoosePaymentFirst[] = "请选择支付方式!";
    static constexpr char kEnterAmount[] = "请输入支付金额!";
    static constexpr char kPackagesPackFailed[] = "发送获取套餐协议打包出错了!";
    static constexpr char kPackagesSendFailed[] = "获取套餐包发送失败!";
    static constexpr char kPackagesUnreadable[] = "获取套餐包解析失败!";
    static constexpr char kDetailsPackFailed[] = "发送获取套餐明细协议打包出错了!";
    static constexpr char kDetailsSendFailed[] = "获取套餐明细包发送失败!";
    static constexpr char kDetailsUnreadable[] = "获取套餐明细包解析失败!";
    static constexpr char kPackFailed[] = "发送预定套餐协议打包出错了!";
    static constexpr char kSendFailed[] = "套餐预定套餐包发送失败!";
    static constexpr char kReplyUnreadable[] = "套餐预定套餐包解析失败!";
    static constexpr char kReceiptKind[] = "package-order";
    static constexpr char kJournalName[] = "package-order";
    static constexpr char kStep[] = "ORDER_PACKAGE";
    static constexpr char kBookedSlipTitle[] = "已预定套餐待核对";
    static constexpr char kLateSuccess[] = "上一笔预定套餐已成功，流水号：%s，套餐：%s";

    CPackageOrderDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CPackageOrderDlg() override;

    // OK: the checks in their order, then ORDER_PACKAGE.
    void onOk();
    void onPackagesReply(const uint8_t* body, size_t length);
    void onDetailsReply(const uint8_t* body, size_t length);
    void onOrderReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // Requester 4: the member's packages are asked for.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void accept() override;

    // 0 delete the old packages, 1 keep them, -1 none chosen.
    [[nodiscard]] int oldPackageMode() const;
    [[nodiscard]] QComboBox& packageBox() const;
    [[nodiscard]] std::string oldPackageShown() const;
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;
    // Another member (or none): the previous member's packages shown go.
    void onSelectedMemberChanged() override;

private:
    struct PendingOrder {
        std::string memberName;
        std::string memberId;
        std::string packageName;
        double payAmount = 0;
        int paymentKind = 0;
        int oldPackageMode = 0;
        std::string packagesBefore;
    };

    void requestPackages();
    bool requestDetails(const std::string& memberId, AskedFor purpose);
    void clearOldPackageChoice();
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<std::string>& packagesNow);
    void printReceipt(const Protocol::OrderPackageReply& reply, const PendingOrder& order);

    std::unique_ptr<Ui::CPackageOrderDlg> m_form;
    std::vector<Protocol::PackageOffer> m_offers;
    AskedInOrder<GoodsAsked> m_detailsAsked;
    BookingEntry<PendingOrder> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
