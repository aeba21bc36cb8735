// What the windows with a tree beside a paged list share (the product query, the staff list): their look
// and layout (the tree, the splitter bar, the list, the count label and ">>>>" above the list's right end),
// and the list's pages of 20 with the count label "共%d条/已加载%d条".
#pragma once

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/RequestSender.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/ListCellRules.h"
#include "widgets/ListLook.h"

namespace WexoWidgets {

class PagedTreeList final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr char kCountFormat[] = "共%d条/已加载%d条";

    // The window's controls; the window owns them and this (its child).
    struct Controls {
        QWidget& window;
        QTreeWidget& tree;
        QWidget& splitter;
        CListCtrlCl& list;
        QPushButton& searchButton;
        QPushButton& nextPageButton;
        QLabel& countLabel;
    };

    // A column of the list: its share of the list's width in percent; `tick` makes it a column of ticks.
    struct Column {
        const char* title;
        ColumnAlign align;
        double percent;
        bool tick = false;
    };
    // The list's look: its font, row height and how many rows are tinted alternately.
    struct ListLook {
        int fontHeight = 16;
        int rowHeight = 30;
        int initialColumnWidth = 80;  // until the shares apply
        int tintedRows = kTintedRows;
    };

    // `queryPage` sends the query of the current page (rows firstRow() to endRow()).
    PagedTreeList(Controls controls, std::function<void()> queryPage);

    // The window's look: grey, labels and boxes bold 20, the count label and the tree 15, the buttons
    // bold 15.
    void applyLook();
    // The list's columns, its fonts, grid, row height, tinted rows and column shares.
    void setUpList(const std::vector<Column>& columns, const ListLook& look);
    // Lays the controls out for the window's outer size; the splitter moves the boundary.
    void applyLayout();
    void moveSplitter(int dx);

    // Each showing starts with an empty tree, the layout applied and no count.
    void startShowing();
    // A new query: page 1 with the list's rows and ticks emptied, then the query. Pages of earlier queries
    // still out answer no current query (answersCurrentQuery).
    void newQuery();
    // Sends `request` as the query of the current page (its rows firstRow() to endRow()). One that does not
    // go out gets no reply, so the search button is enabled again at once.
    template <Protocol::Command C>
    void sendPage(Protocol::RequestSender& sender, const Protocol::SessionInfo& session, uint32_t selector,
                  typename Protocol::CommandTraits<C>::Request request,
                  const Protocol::SenderMessages& messages) {
        request.firstRow = firstRow();
        request.endRow = endRow();
        if (sender.send<C>(session, selector, request, messages) == Protocol::SendResult::Sent) {
            m_pagesOut.push_back(m_query);
        } else {
            m_controls.searchButton.setEnabled(true);
        }
    }
    // A page's reply has come (readable or not); replies come in the order the pages were asked. True when
    // it answers a page of the current query: the window applies it. False for a page asked under an earlier
    // query, or a reply no page waits for: the window drops it.
    [[nodiscard]] bool answersCurrentQuery();
    // The connection was lost: the pages still out will never be answered.
    void pagesLost();
    // A page's reply could not be read: the page is answered all the same, so the search may start again.
    void pageUnreadable();
    // ">>>>": the next page while page × 20 < total; otherwise the button is disabled.
    void nextPage();
    // A page's reply: its total and the rows it brought, shown in the count label; the search button is
    // enabled again.
    void pageAnswered(int total, int received);
    // No count shown and a total of 0, as each showing starts.
    void resetCount();

    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] uint32_t firstRow() const { return static_cast<uint32_t>(m_page * kPageSize - kPageSize); }
    [[nodiscard]] uint32_t endRow() const { return static_cast<uint32_t>(m_page * kPageSize); }

    // The tree emptied, without selection signals.
    void clearTree();

    // The filter a tree item selects: the root selects everything (`any`), another item its id.
    [[nodiscard]] static std::string filterOf(const QTreeWidgetItem& item, const char* any);

private:
    Controls m_controls;
    std::function<void()> m_queryPage;
    uint64_t m_query = 0;              // counts the new queries
    std::deque<uint64_t> m_pagesOut;  // the query of each page still out, oldest first
    int m_page = 1;
    int m_total = 0;
    int m_treeWidth;
};

}  // namespace WexoWidgets
