// The sales window (dialog 102), main window of the supermarket front desk: the cashier scans or types a
// product code, the window asks the server for the product (QUERY_PRODUCT, selector 0) and each answer
// becomes a sale line under a running total, which goes to the customer display. From the keyboard the
// cashier edits, deletes and clears lines; a popup menu opens the membership dialogs.
//
// The window reaches what it does not own through SalesWindowServices. It registers itself with the reply
// dispatcher for its replies while it exists. Keep-alive and the reconnect question are the application's
// connection supervisor's, attached to this window by whoever opens it.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "protocol/Commands.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "receipt/ReceiptLayout.h"
#include "sales/CCMscom.h"
#include "sales/SaleCheckout.h"
#include "sales/SalesWindowServices.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MemberMenu.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CVelmarindoDlg;
}

namespace Sales {

class CModifyStorageDlg;
class CQueryStorage;
class SalesMemberMenu;

// The pixel rectangles of the window's controls for an outer size of width W and height H.
struct SalesWindowLayout {
    QRect shopCaption, list;
    QRect codeLabel, codeBox, queryButton, quantityLabel, quantityBox, totalLabel, totalBox, operatorLabel;
    QRect helpLabel, stockInButton, memberButton;
};

// One item of the member menu (menu 170); `target` is the dialog it opens, if any.
using SalesMemberMenuItem = WexoWidgets::MemberMenuItem;

class CVelmarindoDlg final : public QDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    // Controls.
    static constexpr int kList = 1003;
    static constexpr int kHelpLabel = 1016;
    static constexpr int kCodeLabel = 1017;
    static constexpr int kQuantityLabel = 1018;
    static constexpr int kTotalBox = 1019;
    static constexpr int kTotalLabel = 1020;
    static constexpr int kCodeBox = 1021;
    static constexpr int kQuantityBox = 1022;
    static constexpr int kShopLabel = 1023;
    static constexpr int kOperatorLabel = 1024;
    static constexpr int kMemberButton = 1025;
    static constexpr int kQueryButton = 1085;
    static constexpr int kStockInButton = 1100;
    // Member menu commands (menu 170).
    static constexpr int kOpenCard = WexoWidgets::MemberMenuCommand::kOpenCard;
    static constexpr int kMemberConsume = WexoWidgets::MemberMenuCommand::kMemberConsume;
    static constexpr int kRedeemPoints = WexoWidgets::MemberMenuCommand::kRedeemPoints;
    static constexpr int kRecharge = WexoWidgets::MemberMenuCommand::kRecharge;
    static constexpr int kGivePoints = WexoWidgets::MemberMenuCommand::kGivePoints;
    static constexpr int kCheckIn = WexoWidgets::MemberMenuCommand::kCheckIn;
    static constexpr int kPackageOrder = WexoWidgets::MemberMenuCommand::kPackageOrder;
    static constexpr int kPackageConsume = WexoWidgets::MemberMenuCommand::kPackageConsume;
    static constexpr int kBuyTimes = WexoWidgets::MemberMenuCommand::kBuyTimes;
    static constexpr int kTimesConsume = WexoWidgets::MemberMenuCommand::kTimesConsume;
    static constexpr int kCourseConsume = WexoWidgets::MemberMenuCommand::kCourseConsume;
    static constexpr int kBackOffice = WexoWidgets::MemberMenuCommand::kBackOffice;
    static constexpr int kSettings = WexoWidgets::MemberMenuCommand::kSettings;
    static constexpr int kExit = WexoWidgets::MemberMenuCommand::kExit;

    static constexpr int kQuerySelector = 0;
    static constexpr int kFontHeight = 30;
    static constexpr int kTotalFontHeight = 40;
    static constexpr int kRowHeight = 40;
    static constexpr int kTintedRows = 100;

    static constexpr char kCaption[] = "Velmarindo收银客户端";
    static constexpr char kHelpText[] =
        "快捷键：结账（+）出货数量（/）选定行（↑↓）删除行（Delete）全清（F5）修改出货信息（F7）查询商品（F8）"
        "入库（F11）系统配置（F12）技术支持：Velmarindo会员系统";
    static constexpr char kShopSuffix[] = "收银系统";
    static constexpr char kQueryPackFailed[] = "查询商品协议打包出错了!";
    static constexpr char kQuerySendFailed[] = "查询商品包发送失败!";
    static constexpr char kReplyUnreadable[] = "商品获取包解析失败!";
    static constexpr char kNoSuchProduct[] = "商品不存在!";
    static constexpr char kSelectLine[] = "请选择商品！";
    static constexpr char kDeleteQuestion[] = "您确定删除该条商品吗？";
    static constexpr char kDeleteCaption[] = "确定要删除";
    static constexpr char kClearQuestion[] = "您确定全清商品吗？";
    static constexpr char kClearCaption[] = "确定要全清";
    static constexpr char kExitQuestion[] = "您确定要退出吗？";
    static constexpr char kExitCaption[] = "确定要退出";
    static constexpr char kZeroTotal[] = "0.00";
    static constexpr char kSaleHeld[] = "这笔销售正在结账，不能修改：请按“+”完成结账，或在结账中取消并放弃。";

    // Builds the window maximised, loads pelgo.ini into services.terminalSettings and registers for the
    // replies of QUERY_PRODUCT with selector 0.
    explicit CVelmarindoDlg(SalesWindowServices services, QWidget* parent = nullptr);
    ~CVelmarindoDlg() override;

    // The sale lines; line i is shown in list row i.
    [[nodiscard]] const std::vector<Protocol::ProductRecord>& saleLines() const { return m_saleLines; }
    // Empties the lines and the list and shows "0.00", and starts a new sale; the customer display keeps
    // what it shows (after a completed checkout).
    void clearSale();
    // The id of the sale on screen; a new one after every clear.
    [[nodiscard]] uint64_t saleId() const { return m_checkout.saleId(); }
    // The sale's payment is under way in the checkout: the sale must not change.
    [[nodiscard]] bool saleHeld() const { return m_checkout.saleHeld(); }
    // A product ticked in the product query window: one more line with quantity 1.
    void appendQueryLine(const Protocol::ProductRecord& product);
    // A product un-ticked in the product query window: every line with its productKey goes.
    void removeProductLines(const std::string& productKey);
    // Total = Σ retail price × quantity, shown "%0.2f" and sent to the customer display when enabled.
    void recomputeTotal();
    // The last total as the display shows it.
    [[nodiscard]] const std::string& displayText() const { return m_displayText; }

    // Enter in the code box: reads both boxes, empties the code box and puts "1" in the quantity box, and
    // sends QUERY_PRODUCT for the code (a scale label's product-code field). The code box stays read-only
    // until the reply; nothing is sent while a lookup is in flight or when the code is empty.
    void onCodeEntered();
    // The QUERY_PRODUCT reply (room for one product): adds a line, or says why not.
    void onQueryProductReply(const uint8_t* body, size_t length);
    // A connection loss: the reply to an outstanding lookup will never come, so the code box is freed.
    void onConnectionLost();
    [[nodiscard]] bool lookupInFlight() const { return m_lookupInFlight; }

    // Delete: asks, then removes the selected line. F5: asks, then clears the sale. F7: the line editor.
    void onDeleteLine();
    void onClearSale();
    void onEditLine();
    // "+": checkout over the sale lines (a product lookup still out is answered first). A sale that closes
    // paid prints its receipt as booked and empties the lines, also when its answer comes after Cancel.
    void onCheckout();
    // The receipt of the last completed sale, when one was printed.
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const {
        return m_checkout.lastReceipt();
    }
    // F8, F11, F12.
    void onProductQuery();
    void onStockIn();
    void onSettings();
    // A command of the member menu.
    void onMemberCommand(int command);

    // Handles one key of the window's key table, pressed while `focus` had the focus (null: the window).
    // True when the key was one of the table's; `passOn` then says whether the key goes on to the control.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, QWidget* focus, bool& passOn);

    // The member menu as the session's rights leave it; each action carries its command as data.
    [[nodiscard]] QMenu& memberMenu() const;
    [[nodiscard]] CModifyStorageDlg& lineEditor() const { return *m_lineEditor; }
    [[nodiscard]] WexoWidgets::CListCtrlCl& list() const;
    [[nodiscard]] QLineEdit& codeBox() const;
    [[nodiscard]] QLineEdit& quantityBox() const;
    [[nodiscard]] QLineEdit& totalBox() const;

    [[nodiscard]] static SalesWindowLayout layoutFor(int width, int height);
    [[nodiscard]] static const std::vector<SalesMemberMenuItem>& memberMenuItems();
    [[nodiscard]] static bool memberMenuKeeps(int command, const Protocol::SessionInfo& session);

    // Dialog OK (Enter) only focuses the code box; Cancel (Escape, close box) asks before the window ends.
    void accept() override;
    void reject() override;

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class DisplayMessages;

    void setUpLook();
    void setUpList();
    void loadTerminalSettings();
    void applyLayout();
    void addLine(const Protocol::ProductRecord& line, const std::string& retail, const std::string& member,
                 const std::string& quantity);
    void removeLine(int index);
    void setCodeBoxWritable(bool writable);
    void notAvailable();
    void applyProductReply(const uint8_t* body, size_t length);
    void information(const char* text);

    SalesWindowServices m_services;
    std::unique_ptr<Ui::CVelmarindoDlg> m_form;
    std::unique_ptr<DisplayMessages> m_displayMessages;
    std::unique_ptr<CCMscom> m_display;
    CModifyStorageDlg* m_lineEditor = nullptr;
    CQueryStorage* m_productQuery = nullptr;  // made at the first F8, kept while the window lives
    SalesMemberMenu* m_memberMenu = nullptr;

    std::vector<Protocol::ProductRecord> m_saleLines;
    SaleCheckout m_checkout{m_services, *this, {m_saleLines, [this] { clearSale(); }, kSaleHeld}};
    std::string m_codeText;      // the code box as read by the last lookup
    std::string m_quantityText;  // the quantity box as read by the last lookup
    std::string m_displayText;
    bool m_lookupInFlight = false;
    bool m_focusedOnce = false;
};

}  // namespace Sales
