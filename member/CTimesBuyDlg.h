// Punch-card purchase (dialog 197, "购买次数"): sells uses of one kind of punch card to a member. Opening
// asks for the kinds on sale (GET_TIMES_CARD_NAMES) for the drop-down 1283; choosing the member (lookup
// requester 6) shows the member's uses (GET_TIMES_CARD_DETAILS, selector 1); the amount is the uses bought
// times the kind's unit price; OK sends BUY_TIMES, and the reply prints the receipt (always) and resets.
//
// The purchase is a booking of the dialog's guard: OK waits while it is out, an answer after the dialog was
// closed or reopened completes its own booking, and a lost or unreadable answer is put to the cashier
// beside the member's uses fetched afresh. A details answer is shown only for the member still chosen.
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
class CTimesBuyDlg;
}

namespace Member {

class CTimesBuyDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 197;
    static constexpr int kNameBox = 1283;
    static constexpr int kNameLabel = 1285;
    static constexpr int kBuyEdit = 1288;
    static constexpr int kBonusEdit = 1284;
    static constexpr int kCurrentText = 1290;
    static constexpr int kAmountEdit = 1047;
    static constexpr uint32_t kNamesSelector = 0;
    static constexpr uint32_t kDetailsSelector = 1;
    static constexpr uint32_t kBuySelector = 0;
    static constexpr int kLookupOffset = 50;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChooseKind[] = "请选择一个次卡项目!";
    static constexpr char kEnterUses[] = "请输入购买数量!";
    static constexpr char kEnterAmount[] = "请输入支付金额!";
    static constexpr char kChoosePaymentFirst[] = "请选择支付方式!";
    static constexpr char kNamesPackFailed[] = "发送获取次卡名称协议打包出错了!";
    static constexpr char kNamesSendFailed[] = "获取次卡名称包发送失败!";
    static constexpr char kNamesUnreadable[] = "获取次卡名称包解析失败!";
    static constexpr char kDetailsPackFailed[] = "发送获取次卡明细协议打包出错了!";
    static constexpr char kDetailsSendFailed[] = "获取次卡明细包发送失败!";
    static constexpr char kDetailsUnreadable[] = "获取次卡明细包解析失败!";
    static constexpr char kPackFailed[] = "发送购买次卡协议打包出错了!";
    static constexpr char kSendFailed[] = "购买次卡包发送失败!";
    static constexpr char kReplyUnreadable[] = "次卡项目消费包解析失败!";
    static constexpr char kReceiptKind[] = "times-buy";
    static constexpr char kJournalName[] = "times-buy";
    static constexpr char kStep[] = "BUY_TIMES";
    static constexpr char kBookedSlipTitle[] = "已购买次数待核对";
    static constexpr char kLateSuccess[] = "上一笔购买次数已成功，流水号：%s，项目：%s";

    CTimesBuyDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CTimesBuyDlg() override;

    // The amount field gets the focus, or the uses field loses it: with a kind chosen, the amount is the
    // whole number of uses times its unit price.
    void fillAmount();
    // OK: the checks in their order, then BUY_TIMES.
    void onOk();
    void onNamesReply(const uint8_t* body, size_t length);
    void onDetailsReply(const uint8_t* body, size_t length);
    void onBuyReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // Requester 6: the member's uses are asked for.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void accept() override;

    [[nodiscard]] QComboBox& nameBox() const;
    [[nodiscard]] std::string currentShown() const;
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;
    // Another member (or none): the previous member's uses shown go.
    void onSelectedMemberChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PendingPurchase {
        std::string memberName;
        std::string card;
        std::string timesName;
        std::string buyText;
        std::string bonusText;
        double paidAmount = 0;
        std::optional<std::string> cardsBefore;  // timesUsesLine, when the member's cards were shown
    };

    void requestNames();
    bool requestDetails(const std::string& card, AskedFor purpose);
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<Protocol::GetTimesCardDetailsReply>& now);
    void printReceipt(const Protocol::BuyTimesReply& reply, const PendingPurchase& purchase);

    std::unique_ptr<Ui::CTimesBuyDlg> m_form;
    std::vector<Protocol::TimesCardName> m_names;
    std::vector<Protocol::TimesItem> m_shownItems;  // the uses shown, of the card m_shownCard
    std::string m_shownCard;
    AskedInOrder<GoodsAsked> m_detailsAsked;
    BookingEntry<PendingPurchase> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
