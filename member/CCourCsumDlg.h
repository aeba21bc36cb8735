// Course consumption (dialog 198; the console's "课程消费"): books the units of one lesson of a course the
// member ordered. Choosing the member (lookup requester 7) lists the member's courses of the last 3600
// days (GET_ORDERED_COURSES); a tick in the first column chooses a course (a single course is chosen at
// once) and asks for its class times (GET_COURSE_TIMES) for the drop-down 1291; OK sends COURSE_CONSUME,
// and the reply prints the course receipt (always) and resets the dialog. Every request goes to the store
// service; no password or payment.
//
// The lesson is a booking of the dialog's guard: OK waits while it is out, an answer after the dialog was
// closed or reopened completes its own booking, and a lost or unreadable answer is put to the cashier
// beside the course's units fetched afresh. List answers are shown only for the member and the course
// still chosen (answers come in the order the requests went out).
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
#include "widgets/CListCtrlCl.h"

namespace Ui {
class CCourCsumDlg;
}

namespace Member {

class CCourCsumDlg final : public CMemberDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 198;
    static constexpr int kCourseList = 1293;
    static constexpr int kTimeBox = 1291;
    static constexpr int kTimeLabel = 1268;
    static constexpr int kUnitsEdit = 1022;
    static constexpr uint32_t kSelector = 0;
    static constexpr int kLookupOffset = 100;
    static constexpr int kMoveLeft = 100;

    static constexpr char kChooseCourse[] = "请选择一个课程!";
    static constexpr char kChooseTime[] = "请选择一个上课时间!";
    static constexpr char kEnterUnits[] = "请输入消费课时数量!";
    static constexpr char kCoursesPackFailed[] = "发送获取订购课程协议打包出错了!";
    static constexpr char kCoursesSendFailed[] = "获取订购课程包发送失败!";
    static constexpr char kCoursesUnreadable[] = "获取订购课程包解析失败!";
    static constexpr char kTimesPackFailed[] = "发送获取课程时间协议打包出错了!";
    static constexpr char kTimesSendFailed[] = "获取课程时间包发送失败!";
    static constexpr char kTimesUnreadable[] = "获取课程时间解析失败!";
    static constexpr char kPackFailed[] = "发送课程消费协议打包出错了!";
    static constexpr char kSendFailed[] = "课程消费包发送失败!";
    static constexpr char kReplyUnreadable[] = "课程消费包解析失败!";
    static constexpr char kReceiptKind[] = "course-consume";
    static constexpr char kJournalName[] = "course-consume";
    static constexpr char kStep[] = "COURSE_CONSUME";
    static constexpr char kBookedSlipTitle[] = "已消费课时待核对";
    static constexpr char kLateSuccess[] = "上一笔课程消费已成功，课程：%s，课时：%s";

    CCourCsumDlg(MemberDialogServices services, QWidget* parent = nullptr);
    ~CCourCsumDlg() override;

    // A click in a cell: one in the first column chooses the course and asks for its class times.
    void onCellClicked(int row, int column);
    // OK: the checks in their order, then COURSE_CONSUME.
    void onOk();
    void onCoursesReply(const uint8_t* body, size_t length);
    void onTimesReply(const uint8_t* body, size_t length);
    void onConsumeReply(const uint8_t* body, size_t length);
    // After initialisation and after each booking.
    void reset();

    // Requester 7: the member's courses are asked for.
    void onMemberChosen(const Protocol::MemberRecord& member) override;
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void onConnectionLost() override;
    void accept() override;

    [[nodiscard]] WexoWidgets::CListCtrlCl& courseList() const;
    [[nodiscard]] QComboBox& timeBox() const;
    [[nodiscard]] const std::vector<Protocol::OrderedCourse>& courses() const { return m_courses; }
    [[nodiscard]] int chosenCourse() const { return m_chosenCourse; }
    [[nodiscard]] const std::optional<Receipts::ReceiptResult>& lastReceipt() const { return m_lastReceipt; }

protected:
    void initialise() override;
    // Another member (or none): the previous member's courses, the chosen course and its class times go.
    void onSelectedMemberChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PendingLesson {
        std::string memberName;
        std::string cardNumber;
        std::string memberId;
        Protocol::OrderedCourse course;
        std::string unitsText;
        uint32_t units = 0;
    };

    bool requestCourses(const std::string& memberId, AskedFor purpose);
    void chooseCourse(int row);
    void showCourses(const std::vector<Protocol::OrderedCourse>& courses);
    void onUnknownOutcome() override;
    void askAboutUnknownOutcome(const std::optional<Protocol::GetOrderedCoursesReply>& now);
    void printReceipt(const PendingLesson& lesson);

    std::unique_ptr<Ui::CCourCsumDlg> m_form;
    std::vector<Protocol::OrderedCourse> m_courses;
    int m_chosenCourse = -1;
    std::vector<Protocol::CourseTime> m_times;
    AskedInOrder<GoodsAsked> m_coursesAsked;
    AskedInOrder<std::string> m_timesAsked;  // the schedule keys
    BookingEntry<PendingLesson> m_pending;
    std::optional<Receipts::ReceiptResult> m_lastReceipt;
};

}  // namespace Member
