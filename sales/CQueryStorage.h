// The product query window (dialog 140, "商品查询"): the shop's products twenty at a time, filtered by a
// category tree on the left and by name or code from the boxes above the list. Ticking a row puts the
// product on the sale with quantity 1; un-ticking it takes every line of that product off again.
//
// The window asks for the categories (QUERY_PRODUCT_CATEGORIES, selector 0) and the products
// (QUERY_PRODUCT, selector 1) each time it is shown, and registers itself with the reply dispatcher for
// both while it exists.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MessageBoxService.h"
#include "widgets/PagedTreeList.h"
#include "widgets/TreeListLayout.h"

namespace Ui {
class CQueryStorage;
}

namespace Sales {

// Everything the window uses and does not own; each must outlive the window.
struct QueryStorageServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    Protocol::ReplyDispatcher& dispatcher;
    WexoWidgets::MessageBoxService& messageBoxes;
    // A row was ticked: the product (prices in yuan) goes on the sale as one more line with quantity 1.
    std::function<void(const Protocol::ProductRecord&)> productTicked;
    // A row was un-ticked: every sale line with this productKey goes.
    std::function<void(const std::string& productKey)> productUnticked;
};

// The pixel rectangles of the window's resizable controls for an outer size and a tree width.
using QueryStorageLayout = WexoWidgets::TreeListLayout;

class CQueryStorage final : public QDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 140;
    // Controls.
    static constexpr int kTree = 1090;
    static constexpr int kList = 1091;
    static constexpr int kSearchButton = 1092;
    static constexpr int kNameLabel = 1093;
    static constexpr int kCodeLabel = 1094;
    static constexpr int kNameBox = 1095;
    static constexpr int kCodeBox = 1096;
    static constexpr int kNextPageButton = 1097;
    static constexpr int kCountLabel = 1098;
    static constexpr int kSplitter = 1241;

    static constexpr uint32_t kProductSelector = 1;
    static constexpr uint32_t kCategorySelector = 0;
    static constexpr int kPageSize = WexoWidgets::PagedTreeList::kPageSize;
    static constexpr int kCategoryRoom = 256;
    static constexpr int kRowHeight = 30;
    static constexpr int kTintedRows = 100;

    static constexpr char kAny[] = "*";
    static constexpr char kRootCaption[] = "商品类别";
    static constexpr char kEnterNameOrCode[] = "请输入商品名称或商品编码";
    static constexpr char kQueryPackFailed[] = "查询商品协议打包出错了!";
    static constexpr char kQuerySendFailed[] = "查询商品包发送失败!";
    static constexpr char kProductsUnreadable[] = "商品获取包解析失败!";
    static constexpr char kCategoryPackFailed[] = "查询类别协议打包出错了!";
    static constexpr char kCategorySendFailed[] = "查询类别信息包发送失败!";
    static constexpr char kCategoriesUnreadable[] = "库存类别获取包解析失败!";

    explicit CQueryStorage(QueryStorageServices services, QWidget* parent = nullptr);
    ~CQueryStorage() override;

    // Search button: both boxes empty says so; otherwise a new query by name and code in every category.
    // The button stays disabled until a reply arrives.
    void onSearch();
    // A tree item was selected: a new query in its category (the root: every category) with the boxes'
    // name and code, unless that category is already the filter.
    void onCategorySelected(QTreeWidgetItem* item);
    // ">>>>": the next page of 20 below the rows already loaded; when every row is loaded, the button is
    // disabled instead.
    void onNextPage();
    // A click on row `row`'s tick box, after it toggled.
    void onTickClicked(int row);
    // Moves the boundary between tree and list by `dx` pixels (the splitter's drag).
    void moveSplitter(int dx);

    void onProductReply(const uint8_t* body, size_t length);
    void onCategoryReply(const uint8_t* body, size_t length);

    // The filters and paging state.
    [[nodiscard]] const std::string& categoryFilter() const { return m_categoryFilter; }
    [[nodiscard]] const std::string& nameFilter() const { return m_nameFilter; }
    [[nodiscard]] const std::string& codeFilter() const { return m_codeFilter; }
    [[nodiscard]] int page() const;
    [[nodiscard]] int total() const;
    // The products received since the last new query, prices in yuan; row i shows result i.
    [[nodiscard]] const std::vector<Protocol::ProductRecord>& results() const { return m_results; }

    [[nodiscard]] WexoWidgets::CListCtrlCl& list() const;
    [[nodiscard]] QTreeWidget& tree() const;
    [[nodiscard]] QLineEdit& nameBox() const;
    [[nodiscard]] QLineEdit& codeBox() const;
    [[nodiscard]] QPushButton& searchButton() const;
    [[nodiscard]] QPushButton& nextPageButton() const;
    [[nodiscard]] QString countText() const;

    [[nodiscard]] static QueryStorageLayout layoutFor(int width, int height, int treeWidth);

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpList();
    void startShowing();
    void readBoxFilters();
    void newQuery();
    void queryPage();
    void requestCategories();
    void appendResult(const Protocol::ProductRecord& product);

    QueryStorageServices m_services;
    std::unique_ptr<Ui::CQueryStorage> m_form;

    std::string m_categoryFilter = kAny;
    std::string m_nameFilter = kAny;
    std::string m_codeFilter = kAny;
    std::vector<Protocol::ProductRecord> m_results;
    WexoWidgets::PagedTreeList* m_pages = nullptr;
};

}  // namespace Sales
