/*
 * Ties a window's tree, splitter bar, list and paging buttons together. newQuery and nextPage set
 * the page number and call the query callback. sendPage records the query number of each page that
 * goes out, and answersCurrentQuery pops those numbers in reply order to tell current replies from
 * stale ones. m_query, m_pagesOut, m_page and m_total are shared by these steps. pageAnswered
 * should follow each reply, so that nextPage compares against the latest total.
 */
#include "widgets/PagedTreeList.h"

#include <cstdio>

#include "widgets/DialogLook.h"
#include "widgets/SplitterDrag.h"
#include "widgets/TreeLevels.h"
#include "widgets/TreeListLayout.h"

namespace WexoWidgets {
namespace {

constexpr int kBoxFontHeight = 20;
constexpr int kSmallFontHeight = 15;

}  // namespace

PagedTreeList::PagedTreeList(Controls controls, std::function<void()> queryPage)
    : QObject(&controls.window),
      m_controls(controls),
      m_queryPage(std::move(queryPage)),
      m_treeWidth(kTreeListInitialTreeWidth) {
    m_controls.tree.setIconSize(QSize(16, 16));
    // The drag helper is a child of the splitter bar and lives as long as it does; each drag step
    // changes the tree's width by dx and lays the window out again.
    new SplitterDrag(m_controls.splitter, Qt::Horizontal, [this](int dx) { moveSplitter(dx); });
    connect(&m_controls.nextPageButton, &QPushButton::clicked, this, &PagedTreeList::nextPage);
}

void PagedTreeList::applyLook() {
    DialogLook look;
    look.labelFontHeight = kBoxFontHeight;
    look.editFontHeight = kBoxFontHeight;
    applyDialogLook(m_controls.window, look);
    m_controls.countLabel.setFont(songtiFont(kSmallFontHeight, false));
    m_controls.tree.setFont(songtiFont(kSmallFontHeight, false));
    m_controls.searchButton.setFont(songtiFont(kSmallFontHeight));
    m_controls.nextPageButton.setFont(songtiFont(kSmallFontHeight));
    m_controls.splitter.setAutoFillBackground(true);
}

void PagedTreeList::setUpList(const std::vector<Column>& columns, const ListLook& look) {
    CListCtrlCl& list = m_controls.list;
    std::vector<double> percents;
    for (const Column& column : columns) {
        const int index = list.columnCount();
        list.InsertColumn(index, QString::fromUtf8(column.title), column.align, look.initialColumnWidth);
        if (column.tick) list.SetColumnType(index, kCheckBoxColumnType);
        percents.push_back(column.percent);
    }
    list.SetFontSize(look.fontHeight, 0);
    list.SetHeaderFont(look.fontHeight, 0);
    list.SetHeaderColour(190, 215, 245, 2);
    list.SetRowHeight(look.rowHeight);
    list.setShowGrid(true);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TintAlternateRows(list, look.tintedRows);
    new ColumnShares(list, std::move(percents));
}

void PagedTreeList::applyLayout() {
    const QSize outer = m_controls.window.frameGeometry().size();
    const TreeListLayout layout = LayoutTreeAndList(outer.width(), outer.height(), m_treeWidth);
    m_controls.tree.setGeometry(layout.tree);
    m_controls.splitter.setGeometry(layout.splitter);
    m_controls.list.setGeometry(layout.list);
    m_controls.nextPageButton.setGeometry(layout.nextPage);
    m_controls.countLabel.setGeometry(layout.countLabel);
}

void PagedTreeList::moveSplitter(int dx) {
    m_treeWidth = DraggedTreeWidth(m_treeWidth, dx, m_controls.window.frameGeometry().width());
    applyLayout();
}

void PagedTreeList::startShowing() {
    clearTree();
    applyLayout();
    resetCount();
}

void PagedTreeList::newQuery() {
    ++m_query;
    m_page = 1;
    // Rows and ticks are emptied before the query goes out, so page 1 starts from an empty list.
    m_controls.list.clearRows();
    m_controls.list.ClearChecks();
    m_controls.nextPageButton.setEnabled(true);
    m_queryPage();
}

void PagedTreeList::nextPage() {
    // With pages of 20, page 2 and a total of 40 give 40 >= 40, so there is no further page and
    // the button turns off; with a total of 41, page 3 is asked for.
    if (m_page * kPageSize >= m_total) {
        m_controls.nextPageButton.setEnabled(false);
        return;
    }
    ++m_page;
    m_controls.nextPageButton.setEnabled(true);
    m_queryPage();
}

void PagedTreeList::pageAnswered(int total, int received) {
    m_total = total;
    char count[96];
    // The loaded count is the rows of the earlier pages plus this reply's rows: page 3 with 7 rows
    // received gives 3*20+7-20 = 47.
    std::snprintf(count, sizeof count, kCountFormat, m_total, m_page * kPageSize + received - kPageSize);
    m_controls.countLabel.setText(QString::fromUtf8(count));
    m_controls.searchButton.setEnabled(true);
}

bool PagedTreeList::answersCurrentQuery() {
    // Replies are matched to pages by order alone, so each reply must pop exactly one entry,
    // whether it is readable or not.
    if (m_pagesOut.empty()) return false;
    const uint64_t query = m_pagesOut.front();
    m_pagesOut.pop_front();
    return query == m_query;
}

void PagedTreeList::pagesLost() {
    // Pages lost with the connection are forgotten, so later replies are not matched to them.
    m_pagesOut.clear();
    m_controls.searchButton.setEnabled(true);
}

void PagedTreeList::pageUnreadable() {
    m_controls.searchButton.setEnabled(true);
}

void PagedTreeList::resetCount() {
    m_total = 0;
    m_controls.countLabel.clear();
}

void PagedTreeList::clearTree() {
    // The blocker restores the tree's signals when it leaves scope.
    const QSignalBlocker quiet(&m_controls.tree);
    m_controls.tree.clear();
}

std::string PagedTreeList::filterOf(const QTreeWidgetItem& item, const char* any) {
    // Only a top-level item counts as the root and returns `any`; any other item returns its id,
    // stored under kTreeIdRole in column 0.
    if (item.parent() == nullptr) return any;
    return item.data(0, kTreeIdRole).toString().toStdString();
}

}  // namespace WexoWidgets
