// The inventory touch cashier (dialog 188), main window of cashier mode 2: the goods of the front desk, sold
// by touch. A grid of category tiles ("全部" first) chooses the products shown in a grid of product tiles;
// touching a product tile adds one piece of it to the sale; the code box still takes the scanner's codes,
// scale labels included. Equal products at equal prices are on one sale line and add up their quantities;
// a scale label's amount gives the product a line at that price, and a weight counts with all its decimals.
// Touching a sale line removes it. Closing the window ends the sale on screen, unless it is being paid. Checkout (and its rule that a sale being paid does not change), the sale
// receipt, the listing of unresolved bookings at the start, stock-in, the settings and the member menu are
// the sales window's; the customer display is not used.
//
// Replies: QUERY_PRODUCT_CATEGORIES with selector 2 and QUERY_PRODUCT with selector 3, each product reply
// answering the query sent before it (browsing fills the product grid, a code adds a line). Keep-alive and
// the reconnect question are the application's connection supervisor's, attached by whoever opens it.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRect>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/ReplyDispatcher.h"
#include "protocol/messages/SalesMessages.h"
#include "sales/SaleCheckout.h"
#include "sales/SalesWindowServices.h"
#include "sales/ScaleCode.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/ListLook.h"
#include "widgets/TouchPanes.h"

namespace Ui {
class CStorageTouchDlg;
}

namespace Sales {

class SalesMemberMenu;

// The pixel rectangles of the window's controls for a client size, the left column's width and the
// category grid's height.
struct TouchWindowLayout {
    QRect shopCaption, saleList, total, codeLabel, codeBox, checkout;
    WexoWidgets::TouchGridsLayout grids;  // its item grid is the product grid
    QRect operatorLabel, stockIn, member;
};

class CStorageTouchDlg final : public QDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 188;
    // Controls.
    static constexpr int kSaleList = 1003;
    static constexpr int kTotalBox = 1020;
    static constexpr int kShopLabel = 1023;
    static constexpr int kOperatorLabel = 1024;
    static constexpr int kCheckoutTile = 1072;
    static constexpr int kCodeLabel = 1094;
    static constexpr int kCodeBox = 1096;
    static constexpr int kCategoryGrid = 1235;
    static constexpr int kProductGrid = 1236;
    static constexpr int kGridSplitter = 1240;
    static constexpr int kColumnSplitter = 1241;
    static constexpr int kStockInTile = 1242;
    static constexpr int kMemberTile = 1243;

    static constexpr uint32_t kCategorySelector = 2;
    static constexpr uint32_t kProductSelector = 3;
    static constexpr int kTileWidth = 200;
    // The left column and the grids are at least this wide.
    static constexpr int kMinimumPane = 200;
    static constexpr int kCategoryRowHeight = 65;
    static constexpr int kProductRowHeight = 100;
    static constexpr int kProductRoom = 20;
    static constexpr int kCategoryRoom = 256;
    static constexpr int kMaxCodeLength = 31;
    static constexpr int kTileFontHeight = 30;
    static constexpr QRgb kCategoryTileColour = qRgb(102, 205, 0);
    static constexpr QRgb kProductTileColour = qRgb(255, 215, 0);

    static constexpr char kCaption[] = "Velmarindo收银客户端";
    static constexpr char kShopSuffix[] = "收银客户端";
    static constexpr char kAllCategories[] = "全部";
    static constexpr char kAny[] = "*";
    static constexpr char kProductTileFormat[] = "%s\n编号:%s\n零售价：￥%0.2f\n会员价：￥%0.2f";
    static constexpr char kNoSuchProduct[] = "商品不存在";
    static constexpr char kProductsUnreadable[] = "商品获取包解析失败!";
    static constexpr char kCategoriesUnreadable[] = "库存类别获取包解析失败!";
    static constexpr char kQueryPackFailed[] = "查询商品协议打包出错了!";
    static constexpr char kQuerySendFailed[] = "查询商品包发送失败!";
    static constexpr char kCategoryPackFailed[] = "查询类别协议打包出错了!";
    static constexpr char kCategorySendFailed[] = "查询类别信息包发送失败!";
    static constexpr char kExitQuestion[] = "您确定要退出吗？";
    static constexpr char kExitCaption[] = "确定要退出";
    static constexpr char kZeroTotal[] = "0.00";
    static constexpr char kSaleHeld[] = "这笔销售正在结账，不能修改：请按“结账”完成结账，或在结账中取消并放弃。";

    // Builds the window maximised, loads pelgo.ini into services.terminalSettings and registers for its
    // replies. The categories and the first products of all categories are asked for when it opens.
    explicit CStorageTouchDlg(SalesWindowServices services, QWidget* parent = nullptr);
    ~CStorageTouchDlg() override;

    // The sale lines; line i is shown in list row i. No two lines have the same productKey and prices.
    [[nodiscard]] const std::vector<Protocol::ProductRecord>& saleLines() const { return m_saleLines; }
    // The products of the product grid, prices in yuan (at most 20).
    [[nodiscard]] const std::vector<Protocol::ProductRecord>& products() const { return m_products; }
    // The categories of the category grid: "全部" (id "*") first.
    [[nodiscard]] const std::vector<Protocol::CategoryRecord>& categories() const { return m_categories; }
    // Tiles per grid row: the category grid's client width ÷ 200 when the window opened (at least 1).
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] static int columnsFor(int clientWidth);

    // Enter in the code box: the code (a scale label's product-code field) is looked up and its product
    // joins the sale.
    void onCodeEntered();
    // A touch on a tile of the category or product grid, or on a sale line.
    void onCategoryTouched(int row, int column);
    void onProductTouched(int row, int column);
    void onSaleLineTouched(int row);
    // "结账": checkout over the sale lines (a scanned code still out is answered first). A sale that closes
    // paid prints its receipt as booked and empties the lines, also when its answer comes after Cancel.
    // While the sale is being paid, tiles, scans and touches on its lines are refused.
    void onCheckout();
    [[nodiscard]] bool saleHeld() const { return m_checkout.saleHeld(); }
    [[nodiscard]] uint64_t saleId() const { return m_checkout.saleId(); }
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const {
        return m_checkout.lastReceipt();
    }
    // "入库", "会员系统".
    void onStockIn();
    void onMemberTile();
    // Drags: the boundary between the left column and the grids, and between the two grids.
    void moveColumnSplitter(int dx);
    void moveGridSplitter(int dy);
    // A connection loss: the replies of the queries still out will never come, and no checkout waits for
    // them.
    void onConnectionLost();

    void onCategoryReply(const uint8_t* body, size_t length);
    void onProductReply(const uint8_t* body, size_t length);

    // Empties the lines and the list and shows "0.00", and starts a new sale.
    void clearSale();
    // Total = Σ retail price × quantity, shown "%0.2f".
    void recomputeTotal();

    [[nodiscard]] WexoWidgets::CListCtrlCl& saleList() const;
    [[nodiscard]] WexoWidgets::CListCtrlCl& categoryGrid() const;
    [[nodiscard]] WexoWidgets::CListCtrlCl& productGrid() const;
    [[nodiscard]] QLineEdit& codeBox() const;
    [[nodiscard]] QLineEdit& totalBox() const;
    [[nodiscard]] QPushButton& checkoutTile() const;
    [[nodiscard]] QMenu& memberMenu() const;
    // The share of the sale list's width each of its columns takes, in percent.
    [[nodiscard]] const std::vector<double>& saleColumnPercents() const;

    [[nodiscard]] static TouchWindowLayout layoutFor(int width, int height, int leftWidth, int categoryHeight);

    // Dialog OK (Enter) focuses the checkout tile; Cancel (Escape, close box, "退出系统") asks before the
    // window ends, and the sale ends with it unless it is being paid.
    void accept() override;
    void reject() override;

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What a product query was sent for: browsing fills the grid, a code adds a line.
    struct ProductQuery {
        bool addsLine = false;
        std::string codeText;  // the code as read from the box
    };

    void setUpLook();
    void setUpLists();
    void applyLayout();
    void requestCategories();
    void queryProducts(const std::string& category, const std::string& code, ProductQuery purpose);
    void fillProductGrid();
    void applyProductReply(const ProductQuery& query, const uint8_t* body, size_t length);
    // A scanned code is being looked up.
    [[nodiscard]] bool codeLookupOut() const;
    // One piece or the scanned quantity of `product` joins the sale: added to its line, or a new line.
    void mergeIntoSale(const Protocol::ProductRecord& product, const SaleLineTexts& texts);
    void information(const char* text);

    SalesWindowServices m_services;
    std::unique_ptr<Ui::CStorageTouchDlg> m_form;
    SalesMemberMenu* m_memberMenu = nullptr;
    WexoWidgets::ColumnShares* m_saleColumns = nullptr;

    std::vector<Protocol::ProductRecord> m_saleLines;
    SaleCheckout m_checkout{m_services, *this, {m_saleLines, [this] { clearSale(); }, kSaleHeld}};
    std::vector<Protocol::ProductRecord> m_products;
    std::vector<Protocol::CategoryRecord> m_categories;
    std::deque<ProductQuery> m_productQueries;  // in the order they were sent
    int m_columns = 1;
    WexoWidgets::TouchPaneSizes m_panes{{kMinimumPane, kCategoryRowHeight, 400}};
    bool m_opened = false;
};

}  // namespace Sales
