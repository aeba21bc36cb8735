// The staff list (dialog 190, "员工列表"): the cashier picks the staff members who served a customer, and
// the role each played: a level (大工, 中工, 小工) and whether the customer asked for the person (点客).
// The shop's staff are shown twenty at a time, filtered by a department tree on the left or searched by
// name. Every tick change goes at once to the window that opened the list (StaffListOpener).
//
// The application keeps one instance and registers it for the replies of GET_DEPARTMENTS and of
// GET_SALES_ADVISERS with selector 0. Each showing starts with clear ticks, page 1 and no filter.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "member/StaffListOpener.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MessageBoxService.h"
#include "widgets/PagedTreeList.h"

namespace Ui {
class CStaffQueryDlg;
}

namespace Member {

// Everything the window uses and does not own; each must outlive the window.
struct StaffListServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    WexoWidgets::MessageBoxService& messageBoxes;
};

class CStaffQueryDlg final : public QDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 190;
    // Controls.
    static constexpr int kSearchButton = 1092;
    static constexpr int kNameBox = 1095;
    static constexpr int kNextPageButton = 1097;
    static constexpr int kCountLabel = 1098;
    static constexpr int kSplitter = 1241;
    static constexpr int kTree = 1253;
    static constexpr int kList = 1254;
    // The tick columns of the list.
    static constexpr int kSelectColumn = 0;
    static constexpr int kRequestedColumn = 1;
    static constexpr int kSeniorColumn = 2;  // level 1; columns 3 and 4 are levels 2 and 3
    static constexpr int kJuniorColumn = 4;

    static constexpr uint32_t kStaffSelector = 0;
    static constexpr uint32_t kDepartmentSelector = 0;
    static constexpr int kPageSize = WexoWidgets::PagedTreeList::kPageSize;
    static constexpr int kRoom = 256;
    static constexpr int kRowHeight = 30;

    static constexpr char kAny[] = "*";
    static constexpr char kRootCaption[] = "部门";
    static constexpr char kEnterName[] = "请输入员工姓名";
    static constexpr char kStaffPackFailed[] = "发送获取业务顾问协议打包出错了!";
    static constexpr char kStaffSendFailed[] = "获取业务顾问包发送失败!";
    static constexpr char kStaffUnreadable[] = "获取业务顾问包解析失败!";
    static constexpr char kDepartmentPackFailed[] = "发送获取部门协议打包出错了!";
    static constexpr char kDepartmentSendFailed[] = "获取部门包发送失败!";
    static constexpr char kDepartmentsUnreadable[] = "库存类别获取包解析失败!";

    explicit CStaffQueryDlg(StaffListServices services, QWidget* parent = nullptr);
    ~CStaffQueryDlg() override;

    // Shows the list modally for line `line` of `opener`, which gets every tick change while it is shown.
    int openFor(StaffListOpener& opener, int line);
    // What openFor sets before it shows the list; null: tick changes go nowhere.
    void setOpener(StaffListOpener* opener, int line);

    // "查询": an empty name box says so; otherwise a new query by that name in every department. The
    // button stays disabled until a reply arrives.
    void onSearch();
    // A tree item was selected: a new query of its department (the root: every department) with no name,
    // unless that department is already the filter.
    void onDepartmentSelected(QTreeWidgetItem* item);
    // ">>>>": the next page of 20 below the rows already loaded; when every row is loaded, the button is
    // disabled instead.
    void onNextPage();
    // A click on tick `column` (0 to 4) of row `row`, after it toggled: tells the opener.
    void onTickClicked(int row, int column);
    // Moves the boundary between tree and list by `dx` pixels (the splitter's drag).
    void moveSplitter(int dx);

    // The connection was lost: the pages still out will never come, and the search may start again.
    void onConnectionLost();

    void onStaffReply(const uint8_t* body, size_t length);
    void onDepartmentReply(const uint8_t* body, size_t length);

    [[nodiscard]] const std::string& departmentFilter() const { return m_departmentFilter; }
    [[nodiscard]] const std::string& nameFilter() const { return m_nameFilter; }
    [[nodiscard]] int page() const;
    [[nodiscard]] int total() const;
    // The staff received since the last new query; row i shows staff member i.
    [[nodiscard]] const std::vector<Protocol::SalesAdviser>& staff() const { return m_staff; }

    [[nodiscard]] WexoWidgets::CListCtrlCl& list() const;
    [[nodiscard]] QTreeWidget& tree() const;
    [[nodiscard]] QLineEdit& nameBox() const;
    [[nodiscard]] QPushButton& searchButton() const;
    [[nodiscard]] QPushButton& nextPageButton() const;
    [[nodiscard]] QString countText() const;

    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpList();
    void startShowing();
    void newQuery();
    void queryPage();
    void requestDepartments();
    void appendStaff(const Protocol::SalesAdviser& member);

    StaffListServices m_services;
    std::unique_ptr<Ui::CStaffQueryDlg> m_form;
    StaffListOpener* m_opener = nullptr;
    int m_line = 0;

    std::string m_departmentFilter = kAny;
    std::string m_nameFilter = kAny;
    std::vector<Protocol::SalesAdviser> m_staff;
    WexoWidgets::PagedTreeList* m_pages = nullptr;
};

}  // namespace Member
