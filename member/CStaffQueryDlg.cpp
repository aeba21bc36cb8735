/*
 * Shows the shop's staff in a paged list beside a department tree, and turns each tick click into
 * add, remove or requested calls on the opener. The PagedTreeList in m_pages handles paging,
 * layout, the splitter and the count label. It calls back queryPage whenever it needs a page sent,
 * while this dialog keeps the two filters and m_staff, whose index i is list row i. A
 * non-spontaneous show resets both filters, asks for departments and starts a new query. Replies
 * come in through onReply, which routes them by command and selector.
 */
#include "member/CStaffQueryDlg.h"

#include <QShowEvent>

#include "protocol/Packet.h"
#include "ui_CStaffQueryDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/TreeLevels.h"

namespace Member {

using Protocol::SalesAdviser;
using WexoWidgets::ColumnAlign;

namespace {

// Font height of the list rows, passed to setUpList together with kRowHeight.
constexpr int kListFontHeight = 16;

using Column = WexoWidgets::PagedTreeList::Column;
// Nine columns. Only the first five set the fourth field, and those five are the tick columns
// onTickClicked accepts, kSelectColumn (0) to kJuniorColumn (4).
const std::vector<Column> kColumns{
    {"选择", ColumnAlign::Left, 8, true},   {"点客", ColumnAlign::Centre, 8, true},
    {"大工", ColumnAlign::Centre, 8, true}, {"中工", ColumnAlign::Centre, 8, true},
    {"小工", ColumnAlign::Centre, 8, true}, {"姓名", ColumnAlign::Centre, 15},
    {"手机", ColumnAlign::Centre, 15},      {"岗位", ColumnAlign::Left, 15},
    {"部门", ColumnAlign::Left, 15},
};

// Turns the UTF-8 text of a staff record into a list cell.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

CStaffQueryDlg::CStaffQueryDlg(StaffListServices services, QWidget* parent)
    : QDialog(parent), m_services(services), m_form(std::make_unique<Ui::CStaffQueryDlg>()) {
    (void)WexoWidgets::loadDialogForm(
        *m_form, *this, {kSearchButton, kNameBox, kNextPageButton, kCountLabel, kSplitter, kTree, kList});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // PagedTreeList gets every control it drives. The lambda, which captures this, is how it asks
    // the dialog to send the request for a page.
    m_pages = new WexoWidgets::PagedTreeList({*this, tree(), *m_form->splitterBar, list(), searchButton(),
                                              nextPageButton(), *m_form->countLabel},
                                             [this] { queryPage(); });
    m_pages->applyLook();
    // Must follow the creation of m_pages, because setUpList calls it.
    setUpList();

    connect(&searchButton(), &QPushButton::clicked, this, &CStaffQueryDlg::onSearch);
    // The lambda takes only the new current item and ignores the previous one.
    connect(&tree(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onDepartmentSelected(current); });
    connect(&list(), &WexoWidgets::CListCtrlCl::checkCellClicked, this, &CStaffQueryDlg::onTickClicked);
}

CStaffQueryDlg::~CStaffQueryDlg() = default;

WexoWidgets::CListCtrlCl& CStaffQueryDlg::list() const {
    return *m_form->staffList;
}
QTreeWidget& CStaffQueryDlg::tree() const {
    return *m_form->departmentTree;
}
QLineEdit& CStaffQueryDlg::nameBox() const {
    return *m_form->nameEdit;
}
QPushButton& CStaffQueryDlg::searchButton() const {
    return *m_form->searchButton;
}
QPushButton& CStaffQueryDlg::nextPageButton() const {
    return *m_form->nextPageButton;
}
QString CStaffQueryDlg::countText() const {
    return m_form->countLabel->text();
}

void CStaffQueryDlg::setUpList() {
    m_pages->setUpList(kColumns, {kListFontHeight, kRowHeight, 60});
}

// --- Opener ---

void CStaffQueryDlg::setOpener(StaffListOpener* opener, int line) {
    m_opener = opener;
    m_line = line;
}

int CStaffQueryDlg::openFor(StaffListOpener& opener, int line) {
    // The opener is set only while exec runs. Tick clicks after the list closes find m_opener null
    // and are dropped.
    setOpener(&opener, line);
    const int result = exec();
    setOpener(nullptr, 0);
    return result;
}

// --- Showing and layout ---

void CStaffQueryDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only a show from the program starts a fresh showing, so restoring keeps the rows and ticks.
    if (!event->spontaneous()) startShowing();
}

void CStaffQueryDlg::startShowing() {
    m_pages->startShowing();
    // Both filters go back to kAny, so the first query lists staff of every department with any
    // name.
    m_departmentFilter = m_nameFilter = kAny;
    requestDepartments();
    newQuery();
}

void CStaffQueryDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_pages->applyLayout();
}

void CStaffQueryDlg::moveSplitter(int dx) {
    m_pages->moveSplitter(dx);
}

int CStaffQueryDlg::page() const {
    return m_pages->page();
}

int CStaffQueryDlg::total() const {
    return m_pages->total();
}

// --- Filters and queries ---

void CStaffQueryDlg::onSearch() {
    const std::string name = nameBox().text().toStdString();
    // An empty name box starts no query; the filters and rows stay as they were.
    if (name.empty()) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kEnterName));
        return;
    }
    m_nameFilter = name;
    // A name search covers every department, whatever is selected in the tree.
    m_departmentFilter = kAny;
    searchButton().setEnabled(false);
    newQuery();
}

void CStaffQueryDlg::onDepartmentSelected(QTreeWidgetItem* item) {
    // currentItemChanged passes null when no item becomes current; nothing changes then.
    if (item == nullptr) return;
    m_nameFilter = kAny;
    const std::string department = WexoWidgets::PagedTreeList::filterOf(*item, kAny);
    // Reselecting the department that is already the filter sends no new query.
    if (department == m_departmentFilter) return;
    m_departmentFilter = department;
    newQuery();
}

void CStaffQueryDlg::onConnectionLost() {
    m_pages->pagesLost();
}

void CStaffQueryDlg::onNextPage() {
    m_pages->nextPage();
}

void CStaffQueryDlg::newQuery() {
    // m_staff is emptied before m_pages starts over, so appendStaff numbers the next rows from 1
    // again.
    m_staff.clear();
    m_pages->newQuery();
}

void CStaffQueryDlg::queryPage() {
    // Each page request carries the shop codes and the filters as they stand when the page is
    // asked for. sendPage sends it under kStaffSelector with the texts for a packing failure and a
    // sending failure.
    Protocol::GetSalesAdvisersRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    request.departmentFilter = m_departmentFilter;
    request.nameFilter = m_nameFilter;
    m_pages->sendPage<Protocol::Command::GetSalesAdvisers>(
        m_services.sender, m_services.session, kStaffSelector, request, {kStaffPackFailed, kStaffSendFailed});
}

void CStaffQueryDlg::requestDepartments() {
    // Department requests are not tracked: the send result is discarded, and any GetDepartments
    // reply goes to onDepartmentReply.
    Protocol::GetDepartmentsRequest request;
    request.merchantCode = m_services.session.merchantCode;
    request.shopCode = m_services.session.shopCode;
    (void)m_services.sender.send<Protocol::Command::GetDepartments>(
        m_services.session, kDepartmentSelector, request, {kDepartmentPackFailed, kDepartmentSendFailed});
}

// --- Replies ---

void CStaffQueryDlg::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body,
                             size_t length) {
    // Staff replies must carry kStaffSelector; department replies are taken whatever their
    // selector.
    if (command == Protocol::Command::GetSalesAdvisers && selector == kStaffSelector) {
        onStaffReply(body, length);
    } else if (command == Protocol::Command::GetDepartments) {
        onDepartmentReply(body, length);
    }
}

void CStaffQueryDlg::onStaffReply(const uint8_t* body, size_t length) {
    // A page asked under an earlier filter never joins the list of the current one.
    if (!m_pages->answersCurrentQuery()) return;
    Protocol::GetSalesAdvisersReply reply;
    int room = kRoom;
    // On an unreadable page, m_pages is told first and then the cashier sees kStaffUnreadable; no
    // rows are added.
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        m_pages->pageUnreadable();
        m_services.messageBoxes.information(this, QString::fromUtf8(kStaffUnreadable));
        return;
    }
    // Rows are appended before pageAnswered gets the server's total and this page's count. For
    // example, a total of 45 after two pages of 20 leaves 5 still to fetch.
    for (const SalesAdviser& member : reply.advisers.items) appendStaff(member);
    m_pages->pageAnswered(static_cast<int>(reply.advisers.header.totalCount),
                          static_cast<int>(reply.advisers.items.size()));
}

void CStaffQueryDlg::appendStaff(const SalesAdviser& member) {
    // The row number is m_staff's size before the push, so with 20 loaded the next member is shown
    // as 21. The tick cells carry their column captions as text.
    const int row = static_cast<int>(m_staff.size());
    list().appendRow({QString::number(row + 1), QStringLiteral("点客"), QStringLiteral("大工"),
                      QStringLiteral("中工"), QStringLiteral("小工"), text(member.name), text(member.mobile),
                      text(member.post), text(member.department)});
    m_staff.push_back(member);
}

void CStaffQueryDlg::onDepartmentReply(const uint8_t* body, size_t length) {
    Protocol::GetDepartmentsReply reply;
    int room = kRoom;
    // An unreadable department list leaves the tree as it was.
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) {
        m_services.messageBoxes.information(this, QString::fromUtf8(kDepartmentsUnreadable));
        return;
    }
    std::vector<WexoWidgets::TreeEntry> entries;
    for (const Protocol::DepartmentRecord& department : reply.departments.items)
        entries.push_back({department.departmentId, department.departmentName, department.parentId});
    // Each department becomes an entry of id, name and parent id, hung under a root captioned
    // kRootCaption.
    WexoWidgets::FillTreeUnderRoot(tree(), QString::fromUtf8(kRootCaption), entries);
}

// --- Ticks ---

void CStaffQueryDlg::onTickClicked(int row, int column) {
    // Clicks on rows without a staff record, or on columns other than the ticks, are ignored.
    if (row < 0 || row >= static_cast<int>(m_staff.size()) || column < kSelectColumn || column > kJuniorColumn)
        return;
    if (m_opener == nullptr) return;
    const SalesAdviser& member = m_staff[static_cast<size_t>(row)];
    // The ticks are read back from the list itself, and requested is passed on as 1 or 0.
    const bool selected = list().GetCheck(row, kSelectColumn) != 0;
    const int requested = list().GetCheck(row, kRequestedColumn) != 0 ? 1 : 0;
    // Maps a level to its column: level 1 is column 2, and level 3 is column 4.
    const auto levelTicked = [&](int level) { return list().GetCheck(row, kSeniorColumn + level - 1) != 0; };
    const auto addOrRemove = [&](int level, bool add) {
        if (add) {
            m_opener->addStaff(m_line, member.adviserKey, member.name, level, requested);
        } else {
            m_opener->removeStaff(m_line, member.adviserKey, level);
        }
    };

    // Ticking select adds each level whose tick is on and removes the rest; unticking select
    // removes every level. For example, with only column 3 ticked, ticking select adds the level
    // of column 3 and removes the others.
    if (column == kSelectColumn) {
        for (int level = kSeniorLevel; level <= kJuniorLevel; ++level)
            addOrRemove(level, selected && levelTicked(level));
    } else if (column == kRequestedColumn) {
        // Only the requested flag of this staff member is resent; no level is added or removed.
        m_opener->setStaffRequested(m_line, member.adviserKey, requested);
    } else {
        // The level is the column minus kSeniorColumn plus 1, so column 4 gives level 3. The level
        // is added only while the row's select tick is on; otherwise it is removed.
        const int level = column - kSeniorColumn + 1;
        addOrRemove(level, selected && levelTicked(level));
    }
}

}  // namespace Member
