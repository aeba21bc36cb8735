/*
 * Browses products with their stock and prices: a category tree beside a paged list filled from
 * QUERY_PRODUCT answers. Each time the application shows the dialog it clears the list and ticks,
 * asks for the categories and queries the first page with no filters; a search or a category
 * choice sets new filters and restarts paging. The paged list calls back for each page, and the
 * answers become rows whose order matches `m_results`, so a ticked row maps straight to its
 * product and is reported through the service callbacks.
 */
#include "sales/CQueryStorage.h"

#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>

#include "protocol/Packet.h"
#include "sales/SaleLines.h"
#include "ui_CQueryStorage.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/TreeLevels.h"

namespace Sales {

using Protocol::ProductRecord;
using WexoWidgets::ColumnAlign;

namespace {

constexpr int kListFontHeight = 16;

using Column = WexoWidgets::PagedTreeList::Column;
// Seven columns in the order `appendResult` fills them; the first, marked true, holds the check
// cells whose clicks `onTickClicked` handles.
const std::vector<Column> kColumns{
    {"序号", ColumnAlign::Left, 8, true}, {"商品编号", ColumnAlign::Left, 18},
    {"商品名称", ColumnAlign::Left, 20},  {"商品类别", ColumnAlign::Left, 20},
    {"库存数量", ColumnAlign::Right, 12}, {"零售价格", ColumnAlign::Right, 10},
    {"会员价格", ColumnAlign::Right, 10},
};

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString formatted(const char* format, double value) {
    char buffer[64];
    // snprintf truncates to the 64-byte buffer; "%0.2f" with 3.456 gives "3.46".
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

}  // namespace

CQueryStorage::CQueryStorage(QueryStorageServices services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_form(std::make_unique<Ui::CQueryStorage>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kTree, kList, kSearchButton, kNameLabel, kCodeLabel, kNameBox,
                                       kCodeBox, kNextPageButton, kCountLabel, kSplitter});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The paged list calls `queryPage` whenever it needs a page.
    m_pages = new WexoWidgets::PagedTreeList({*this, tree(), *m_form->splitterBar, list(), searchButton(),
                                              nextPageButton(), *m_form->countLabel},
                                             [this] { queryPage(); });
    m_pages->applyLook();
    setUpList();

    connect(&searchButton(), &QPushButton::clicked, this, &CQueryStorage::onSearch);
    connect(&tree(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCategorySelected(current); });
    connect(&list(), &WexoWidgets::CListCtrlCl::checkCellClicked, this, [this](int row, int column) {
        // Only clicks in the first column's check cells count as ticks.
        if (column == 0) onTickClicked(row);
    });

    // Replies for this target are routed to the dialog from now until the destructor unregisters
    // it.
    m_services.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryStorage, this);
}

CQueryStorage::~CQueryStorage() {
    m_services.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryStorage, nullptr);
}

WexoWidgets::CListCtrlCl& CQueryStorage::list() const {
    return *m_form->productList;
}
QTreeWidget& CQueryStorage::tree() const {
    return *m_form->categoryTree;
}
QLineEdit& CQueryStorage::nameBox() const {
    return *m_form->nameEdit;
}
QLineEdit& CQueryStorage::codeBox() const {
    return *m_form->codeEdit;
}
QPushButton& CQueryStorage::searchButton() const {
    return *m_form->searchButton;
}
QPushButton& CQueryStorage::nextPageButton() const {
    return *m_form->nextPageButton;
}
QString CQueryStorage::countText() const {
    return m_form->countLabel->text();
}

void CQueryStorage::setUpList() {
    m_pages->setUpList(kColumns, {kListFontHeight, kRowHeight, 80, kTintedRows});
}

// --- Showing and layout ---

void CQueryStorage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows the application asks for reset the dialog; spontaneous shows from the window
    // system, such as a restore, keep the list as it is.
    if (!event->spontaneous()) startShowing();
}

void CQueryStorage::startShowing() {
    // Results, rows and ticks are cleared together so row indexes keep matching `m_results`.
    m_results.clear();
    list().clearRows();
    list().ClearChecks();
    m_pages->startShowing();
    requestCategories();
    // Filters are reset before the query so the first page is unfiltered.
    m_categoryFilter = m_nameFilter = m_codeFilter = kAny;
    newQuery();
}

QueryStorageLayout CQueryStorage::layoutFor(int width, int height, int treeWidth) {
    return WexoWidgets::LayoutTreeAndList(width, height, treeWidth);
}

void CQueryStorage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_pages->applyLayout();
}

void CQueryStorage::moveSplitter(int dx) {
    m_pages->moveSplitter(dx);
}

int CQueryStorage::page() const {
    return m_pages->page();
}

int CQueryStorage::total() const {
    return m_pages->total();
}

// --- Filters and queries ---

void CQueryStorage::readBoxFilters() {
    const std::string name = nameBox().text().toStdString();
    const std::string code = codeBox().text().toStdString();
    // An empty box stands for no filter on that field.
    m_nameFilter = name.empty() ? kAny : name;
    m_codeFilter = code.empty() ? kAny : code;
}

void CQueryStorage::onSearch() {
    if (nameBox().text().isEmpty() && codeBox().text().isEmpty()) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kEnterNameOrCode));
        return;
    }
    readBoxFilters();
    // A search covers all categories, whatever is selected in the tree.
    m_categoryFilter = kAny;
    searchButton().setEnabled(false);
    newQuery();
}

void CQueryStorage::onCategorySelected(QTreeWidgetItem* item) {
    // The tree can report no current item, for instance while it is refilled.
    if (item == nullptr) return;
    // The boxes are read too, so a category choice keeps the name and code typed in.
    readBoxFilters();
    const std::string category = WexoWidgets::PagedTreeList::filterOf(*item, kAny);
    // Choosing the same category again sends no query.
    if (category == m_categoryFilter) return;
    m_categoryFilter = category;
    newQuery();
}

void CQueryStorage::onNextPage() {
    m_pages->nextPage();
}

void CQueryStorage::newQuery() {
    m_results.clear();
    m_pages->newQuery();
}

void CQueryStorage::queryPage() {
    Protocol::QueryProductRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.categoryFilter = m_categoryFilter;
    request.codeFilter = m_codeFilter;
    request.nameFilter = m_nameFilter;
    // The paged list sends the request, adding the paging, with the current filters.
    m_pages->sendPage<Protocol::Command::QueryProduct>(m_services.sender, m_services.session,
                                                       kProductSelector, request,
                                                       {kQueryPackFailed, kQuerySendFailed});
}

void CQueryStorage::requestCategories() {
    Protocol::QueryProductCategoriesRequest request;
    request.merchantCode = m_services.session.merchantCode;
    (void)m_services.sender.send<Protocol::Command::QueryProductCategories>(
        m_services.session, kCategorySelector, request, {kCategoryPackFailed, kCategorySendFailed});
}

// --- Replies ---

void CQueryStorage::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                            size_t length) {
    if (command == Protocol::Command::QueryProduct && selector == kProductSelector) {
        onProductReply(body, length);
    } else if (command == Protocol::Command::QueryProductCategories && selector == kCategorySelector) {
        onCategoryReply(body, length);
    }
}

void CQueryStorage::onProductReply(const uint8_t* body, size_t length) {
    Protocol::QueryProductReply reply;
    int room = kPageSize;
    // `room` limits how many products are parsed; an unreadable answer shows a message and the
    // page is not marked answered.
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kProductsUnreadable));
        return;
    }
    // Prices are converted to yuan before storing, so ticked products carry yuan.
    for (const ProductRecord& product : reply.products.items) appendResult(WithPricesInYuan(product));
    m_pages->pageAnswered(static_cast<int>(reply.products.header.totalCount),
                          static_cast<int>(reply.products.items.size()));
}

void CQueryStorage::appendResult(const ProductRecord& product) {
    // The row number comes from the count before the push, e.g. the third product shows "3" and
    // sits at index 2.
    const int row = static_cast<int>(m_results.size());
    list().appendRow(
        {QString::number(row + 1), text(product.productCode), text(product.productName),
         text(product.categoryName),
         formatted("%0.2f", product.stockQuantity) + QLatin1Char('(') + text(product.unit) + QLatin1Char(')'),
         QString::fromUtf8("￥") + formatted("%0.2f", product.retailPrice),
         QString::fromUtf8("￥") + formatted("%0.2f", product.memberPrice)});
    m_results.push_back(product);
}

void CQueryStorage::onCategoryReply(const uint8_t* body, size_t length) {
    Protocol::QueryProductCategoriesReply reply;
    int room = kCategoryRoom;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kCategoriesUnreadable));
        return;
    }
    std::vector<WexoWidgets::TreeEntry> entries;
    for (const Protocol::CategoryRecord& category : reply.categories.items)
        entries.push_back({category.categoryId, category.categoryName, category.parentId});
    WexoWidgets::FillTreeUnderRoot(tree(), QString::fromUtf8(kRootCaption), entries);
}

void CQueryStorage::onTickClicked(int row) {
    // Clicks on rows outside the stored results are ignored.
    if (row < 0 || row >= static_cast<int>(m_results.size())) return;
    const ProductRecord& product = m_results[static_cast<size_t>(row)];
    // A ticked row passes the whole product, an unticked one only its key; either callback may be
    // unset.
    if (list().GetCheck(row, 0) != 0) {
        if (m_services.productTicked) m_services.productTicked(product);
    } else if (m_services.productUnticked) {
        m_services.productUnticked(product.productKey);
    }
}

}  // namespace Sales
