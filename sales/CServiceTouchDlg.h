// The service counter (dialog 189), main window of cashier mode 3: services and goods sold by touch. A grid
// of category tiles ("全部" first) chooses the items shown in a grid of item tiles; touching an item adds it
// to the bill (the same item again adds one to its line); the code box takes item codes and scale labels.
// A member found by card or mobile number pays the card's discount on each item, and every line may carry
// the staff who served it, chosen in the staff list. "结账" settles the bill through the consumption items
// payment, after which the receipt is printed and a new bill starts. "会员系统" drops down the member menu.
//
// While the bill's payment is under way (CItemCsumDlg holds it) the bill does not change: touches, codes and
// member changes are refused with the reason. The payment closes its own bill, whenever its answer comes.
//
// Replies: QUERY_ITEM_CATEGORIES (sent with selector 2), QUERY_CONSUME_ITEMS, QUERY_ITEM_DISCOUNT (selector 0)
// and QUERY_MEMBER (selector 1); each item and member reply answers the query sent before it. Keep-alive and the reconnect question
// are the application's connection supervisor's, attached by whoever opens the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRect>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/StaffListOpener.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/ServiceMessages.h"
#include "receipt/ReceiptLayout.h"
#include "sales/SalesWindowServices.h"
#include "sales/ServiceBill.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/ListLook.h"
#include "widgets/TouchPanes.h"

namespace Ui {
class CServiceTouchDlg;
}

namespace Sales {

class CItemCsumDlg;
class SalesMemberMenu;
struct PaidBill;

// The pixel rectangles of the window's controls for a client size, the bill panel's width, the category
// grid's height and whether the member info line is shown.
struct ServiceCounterLayout {
    QRect title, memberLabel, memberEdit, memberInfo, billList, total, codeLabel, codeEdit, checkout;
    WexoWidgets::TouchGridsLayout grids;
    QRect cashierLabel, memberButton;
};

class CServiceTouchDlg final : public QDialog,
                               public Protocol::ReplyHandler,
                               public Member::StaffListOpener {
    Q_OBJECT
public:
    static constexpr int kDialogId = 189;
    // Controls.
    static constexpr int kBillList = 1003;
    static constexpr int kTotalBox = 1020;
    static constexpr int kTitle = 1023;
    static constexpr int kCashierLabel = 1024;
    static constexpr int kMemberEdit = 1038;
    static constexpr int kMemberLabel = 1045;
    static constexpr int kMemberInfo = 1049;
    static constexpr int kCheckoutTile = 1072;
    static constexpr int kCodeLabel = 1094;
    static constexpr int kCodeEdit = 1096;
    static constexpr int kCategoryGrid = 1235;
    static constexpr int kGridSplitter = 1240;
    static constexpr int kColumnSplitter = 1241;
    static constexpr int kMemberTile = 1243;
    static constexpr int kItemGrid = 1245;
    // Bill columns.
    static constexpr int kNameColumn = 0;
    static constexpr int kPriceColumn = 1;
    static constexpr int kQuantityColumn = 2;
    static constexpr int kStaffColumn = 3;
    static constexpr int kChooseStaffColumn = 4;

    static constexpr uint32_t kSelector = 0;
    static constexpr uint32_t kCategorySelector = 2;
    static constexpr uint32_t kMemberSelector = 1;
    static constexpr uint32_t kStaffColumnsFlag = 0x2;  // modeFlags
    static constexpr int kTileWidth = 200;
    static constexpr int kCategoryRowHeight = 65;
    static constexpr int kItemRowHeight = 100;
    static constexpr int kBillRowHeight = 25;
    static constexpr int kCategoryRoom = 256;
    static constexpr int kItemRoom = 100;
    static constexpr int kDiscountPage = 100;
    static constexpr QRgb kCategoryTileColour = qRgb(102, 205, 0);
    static constexpr QRgb kItemTileColour = qRgb(255, 215, 0);

    static constexpr char kCaption[] = "Velmarindo收银客户端";
    static constexpr char kTitleSuffix[] = "收银客户端";
    static constexpr char kAllCategories[] = "全部";
    static constexpr char kAny[] = "*";
    static constexpr char kItemTileFormat[] = "%s\n编号:%s\n零售价：￥%0.2f";
    static constexpr char kMemberInfoFormat[] = "姓名:%s,余额:￥%0.2f,积分:%d";
    static constexpr char kChooseStaff[] = "[选择]";
    static constexpr char kNoSuchItem[] = "消费项目不存在";
    static constexpr char kNoMember[] = "会员不存在!";
    static constexpr char kCategoriesUnreadable[] = "库存类别获取包解析失败!";
    static constexpr char kItemsUnreadable[] = "商品获取包解析失败!";
    static constexpr char kDiscountsUnreadable[] = "查询项目折扣获取包解析失败!";
    static constexpr char kMemberUnreadable[] = "查询会员信息获取包解析失败!";
    static constexpr char kCategoryPackFailed[] = "查询类别协议打包出错了!";
    static constexpr char kCategorySendFailed[] = "查询类别信息包发送失败!";
    static constexpr char kItemsPackFailed[] = "查询消费项目协议打包出错了!";
    static constexpr char kItemsSendFailed[] = "查询消费项目包发送失败!";
    static constexpr char kDiscountPackFailed[] = "查询项目折扣打包出错了!";
    static constexpr char kDiscountSendFailed[] = "查询项目折扣包发送失败!";
    static constexpr char kMemberPackFailed[] = "查询会员协议打包出错了!";
    static constexpr char kMemberSendFailed[] = "查询会员信息包发送失败!";
    static constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";
    static constexpr char kExitQuestion[] = "您确定要退出吗？";
    static constexpr char kExitCaption[] = "确定要退出";
    static constexpr char kZeroTotal[] = "0.00";
    static constexpr char kBillHeld[] = "这张单正在结账，不能修改：请按“结账”完成结账，或在结账中取消并放弃。";
    static constexpr char kLateCompletion[] = "结账已完成，流水号：%s，金额：￥%0.2f。";
    static constexpr char kClosedAsPaid[] =
        "这张单已按已扣款结束，消费项目未出库，请将“已付款未出库”单交后台处理。";

    // Builds the window maximised, loads pelgo.ini into services.terminalSettings and registers for its
    // replies and for the members the lookup window hands over. The categories, all items and the first
    // page of discounts are asked for when it opens.
    explicit CServiceTouchDlg(SalesWindowServices services, QWidget* parent = nullptr);
    ~CServiceTouchDlg() override;

    [[nodiscard]] const ServiceBill& bill() const { return m_bill; }
    [[nodiscard]] const std::vector<Protocol::ItemCategory>& categories() const { return m_categories; }
    // The items of the item grid, retail prices in yuan.
    [[nodiscard]] const std::vector<Protocol::ServiceItem>& items() const { return m_items; }
    [[nodiscard]] const std::vector<Protocol::ItemDiscount>& discounts() const { return m_discounts; }
    // The current member (amounts in yuan), if any.
    [[nodiscard]] const std::optional<Protocol::MemberRecord>& member() const { return m_member; }
    // Tiles per grid row: the category grid's client width ÷ 200 when the window opened (at least 1).
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] bool staffColumnsShown() const;

    // Touches: a category tile, an item tile, a bill line (the "操作" cell opens the staff list, any other
    // cell deletes the line).
    void onCategoryTouched(int row, int column);
    void onItemTouched(int row, int column);
    void onBillTouched(int row, int column);
    // Enter in the code box: the item with that code (a scale label's item part) joins the bill.
    void onCodeEntered();
    // The member box was left, or emptied: the member is looked up, or removed.
    void onMemberLeft();
    // "结账": the consumption items payment over the bill.
    void onCheckout();
    // The payment of a bill ended paid (during the run or after it): the receipt as booked (with the
    // receipt option, when the items went out), then a new bill; the cashier is told when the payment
    // dialog was not open.
    void onBillClosed(const PaidBill& bill);
    // "会员系统".
    void onMemberTile();
    // Drags: the boundary between the bill panel and the grids, and between the two grids.
    void moveColumnSplitter(int dx);
    void moveGridSplitter(int dy);
    // A connection loss: the replies of the queries still out will never come.
    void onConnectionLost();
    // A member chosen in the lookup window of a member dialog becomes the counter's member.
    void takeOverMember(const std::string& queryText, const Protocol::MemberRecord& member);

    void onCategoryReply(const uint8_t* body, size_t length);
    void onItemsReply(const uint8_t* body, size_t length);
    void onDiscountReply(const uint8_t* body, size_t length);
    void onMemberReply(const uint8_t* body, size_t length);

    // The bill's payment is under way: it must not change.
    [[nodiscard]] bool billHeld() const;
    // The receipt of the last closed bill, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

    // StaffListOpener: the staff list's ticks for line `line` of the bill that opened it.
    void addStaff(int line, const std::string& staffId, const std::string& name, int level,
                  int requested) override;
    void removeStaff(int line, const std::string& staffId, int level) override;
    void setStaffRequested(int line, const std::string& staffId, int requested) override;

    [[nodiscard]] WexoWidgets::CListCtrlCl& billList() const;
    [[nodiscard]] WexoWidgets::CListCtrlCl& categoryGrid() const;
    [[nodiscard]] WexoWidgets::CListCtrlCl& itemGrid() const;
    [[nodiscard]] QLineEdit& memberEdit() const;
    [[nodiscard]] QLineEdit& codeEdit() const;
    [[nodiscard]] QLineEdit& totalBox() const;
    [[nodiscard]] QLabel& memberInfo() const;
    [[nodiscard]] QPushButton& checkoutTile() const;
    [[nodiscard]] QMenu& memberMenu() const;
    // The share of the bill list's width each of its columns takes, in percent.
    [[nodiscard]] const std::vector<double>& billColumnPercents() const;

    [[nodiscard]] static int columnsFor(int clientWidth);
    [[nodiscard]] static ServiceCounterLayout layoutFor(int width, int height, int leftWidth,
                                                        int categoryHeight, bool memberInfoShown);

    // Dialog OK (Enter) focuses the code box; Cancel (Escape, close box, "退出系统") asks before the window
    // ends, and the bill ends with it (lines and member) unless it is being paid.
    void accept() override;
    void reject() override;

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What an item query was sent for: browsing fills the grid, a code adds a line.
    struct ItemQuery {
        bool addsLine = false;
        std::string codeText;  // the code as read from the box
    };

    void setUpLook();
    void setUpLists();
    void applyLayout();
    void requestCategories();
    void queryItems(const std::string& category, const std::string& code, ItemQuery purpose);
    void requestDiscounts();
    void fillItemGrid();
    void addToBill(const Protocol::ServiceItem& item, double quantity,
                   std::optional<long long> fixedPriceFen = std::nullopt);
    void setMember(const Protocol::MemberRecord& member, const std::string& fieldText);
    void removeMember();
    void repriceBill();
    void showBill();
    void clearBill();
    void printReceiptOf(const PaidBill& bill);
    [[nodiscard]] CItemCsumDlg* paymentDialog() const;
    // Says why a held bill cannot change; true when it is held.
    bool refusedWhileHeld();
    // The staff list's calls reach the bill only while the bill that opened it is on screen and not held.
    [[nodiscard]] bool staffMayChange(int line) const;
    [[nodiscard]] QDialog* businessDialog(Protocol::ReplyTarget target) const;
    void information(const char* text);

    SalesWindowServices m_services;
    std::unique_ptr<Ui::CServiceTouchDlg> m_form;
    SalesMemberMenu* m_memberMenu = nullptr;
    WexoWidgets::ColumnShares* m_billColumns = nullptr;

    ServiceBill m_bill;
    std::optional<Protocol::MemberRecord> m_member;
    std::string m_memberText;  // what the member box showed when the member was found
    std::vector<Protocol::ItemCategory> m_categories;
    std::vector<Protocol::ServiceItem> m_items;
    std::vector<Protocol::ItemDiscount> m_discounts;
    std::deque<ItemQuery> m_itemQueries;      // in the order they were sent
    std::deque<std::string> m_memberQueries;  // the texts looked up, in the order they were sent
    uint64_t m_staffBill = 0;  // the bill whose line the staff list is open for
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
    int m_columns = 1;
    // Each pane and the category grid are at least 50 pixels.
    WexoWidgets::TouchPaneSizes m_panes{{50, 50, 190}};
    bool m_opened = false;
};

}  // namespace Sales
