/*
 * Runs course consumption for a chosen member. Choosing the member asks for the ordered courses
 * (purpose Show), and the reply fills the course list; a single course is chosen at once. Choosing
 * a course, from that or from a click on its number, asks for its class times, which fill the
 * two-column time box. OK checks member, course, time and units, sends COURSE_CONSUME through the
 * booking guard and keeps a PendingLesson. The reply prints a two-stub receipt. m_coursesAsked and
 * m_timesAsked record outstanding requests so that stale replies are dropped. When the outcome is
 * unknown, the courses are fetched again (purpose Evidence) so the cashier can compare remaining
 * units.
 */
#include "member/CCourCsumDlg.h"

#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "member/ConsumeRules.h"
#include "member/CourseRules.h"
#include "member/ItemList.h"
#include "member/PrepaidRules.h"
#include "ui_CCourCsumDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogPlacement.h"
#include "widgets/MultiColumnBox.h"

namespace Member {
namespace {

using WexoWidgets::ColumnAlign;

// Each entry gives header text, alignment and width. Column 0 holds the row number, and only a
// click there chooses a course.
const std::vector<ItemListColumn> kColumns{
    {"序号", ColumnAlign::Left, 10},       {"课程名称", ColumnAlign::Left, 25},
    {"老师姓名", ColumnAlign::Left, 20},   {"订购课时", ColumnAlign::Right, 15},
    {"完成课时", ColumnAlign::Centre, 15}, {"截止日期", ColumnAlign::Centre, 15},
};
// The time box has two columns, 40 and 200 wide; column 1 is the one shown in the closed box.
const std::vector<int> kTimeColumnWidths{40, 200};
constexpr int kTimeShownColumn = 1;
// Blank lines are added only after the member stub.
constexpr int kTrailingEmptyLines = 4;

}  // namespace

CCourCsumDlg::CCourCsumDlg(MemberDialogServices services, QWidget* parent)
    : CMemberDialog(std::move(services), parent), m_form(std::make_unique<Ui::CCourCsumDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kLookupEdit, kCourseList, kTimeBox, kTimeLabel, kUnitsEdit, 1, 2});
    setUpMemberDialog({kCourseConsumeRequester, kLookupOffset, kTimeBox}, {kLookupEdit, kTimeBox});
    applyMemberLook();
    setUpBookingGuard(kJournalName);
    setUpItemList(courseList(), kColumns, kMaxOrderedCourses);
    WexoWidgets::setUpMultiColumnBox(timeBox(), kTimeColumnWidths, kTimeShownColumn,
                                     m_form->timeLabel->height() - 6);
    connect(&courseList(), &QTableWidget::cellClicked, this, &CCourCsumDlg::onCellClicked);
    m_form->okButton->setDefault(true);
    connect(m_form->okButton, &QPushButton::clicked, this, &CCourCsumDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CCourCsumDlg::reject);
}

CCourCsumDlg::~CCourCsumDlg() = default;

WexoWidgets::CListCtrlCl& CCourCsumDlg::courseList() const {
    return *m_form->courseList;
}

QComboBox& CCourCsumDlg::timeBox() const {
    return *m_form->timeCombo;
}

void CCourCsumDlg::initialise() {
    // The dialog is centred first, then shifted left by kMoveLeft, but only once the booking entry
    // has opened.
    WexoWidgets::centreOver(*this, parentWidget());
    if (!openBookingEntry(m_pending)) return;
    reset();
    move(pos() - QPoint(kMoveLeft, 0));
    lineEdit(kLookupEdit)->setFocus();
}

void CCourCsumDlg::resizeEvent(QResizeEvent* event) {
    CMemberDialog::resizeEvent(event);
    // The course columns are refitted on every resize.
    fitItemListColumns(courseList(), kColumns);
}

void CCourCsumDlg::reset() {
    for (int id : {kLookupEdit, kUnitsEdit}) setFieldText(id, "");
    resetLookup();
    // Clearing the member also clears the courses, the chosen course and the times.
    onSelectedMemberChanged();
}

void CCourCsumDlg::onSelectedMemberChanged() {
    // -1 means no course is chosen; onOk and onTimesReply both check the index against m_courses.
    m_chosenCourse = -1;
    m_courses.clear();
    m_times.clear();
    emptyItemList(courseList());
    WexoWidgets::setMultiColumnRows(timeBox(), {});
}

void CCourCsumDlg::accept() {
    onOk();
}

// --- The member's courses and their class times ---

void CCourCsumDlg::onMemberChosen(const Protocol::MemberRecord& member) {
    (void)requestCourses(member.memberId, AskedFor::Show);
}

bool CCourCsumDlg::requestCourses(const std::string& memberId, AskedFor purpose) {
    if (services().sender.send<Protocol::Command::GetOrderedCourses>(
            services().session, kSelector,
            buildOrderedCoursesRequest(services().session, memberId, std::time(nullptr)),
            {kCoursesPackFailed, kCoursesSendFailed}) != Protocol::SendResult::Sent)
        return false;
    // The request is recorded only when it was sent. A failed send returns false, which makes
    // onUnknownOutcome ask the cashier without evidence.
    m_coursesAsked.sent({memberId, purpose});
    return true;
}

void CCourCsumDlg::onCoursesReply(const uint8_t* body, size_t length) {
    const std::optional<GoodsAsked> asked = m_coursesAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::optional<Protocol::GetOrderedCoursesReply> reply =
        takeListReply<Protocol::GetOrderedCoursesReply>(body, length, kMaxOrderedCourses);
    // The evidence path runs before the member check and accepts an unreadable reply as nullopt.
    if (asked->purpose == AskedFor::Evidence) return askAboutUnknownOutcome(reply);
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr || member->memberId != asked->owner) return;  // the cashier has moved on
    if (!reply) return information(kCoursesUnreadable);
    showCourses(reply->courses.items);
}

void CCourCsumDlg::showCourses(const std::vector<Protocol::OrderedCourse>& courses) {
    // This copy is what clicks, OK and the evidence search index into.
    m_courses = courses;
    m_chosenCourse = -1;
    m_times.clear();
    WexoWidgets::setMultiColumnRows(timeBox(), {});
    emptyItemList(courseList());
    int number = 0;
    for (const Protocol::OrderedCourse& course : m_courses)
        appendItemRow(courseList(), courseRow(++number, course));
    fitItemListColumns(courseList(), kColumns);
    // Choosing the single course also requests its times.
    if (m_courses.size() == 1) chooseCourse(0);
}

void CCourCsumDlg::onCellClicked(int row, int column) {
    if (column == 0 && row >= 0 && row < int(m_courses.size())) chooseCourse(row);
}

void CCourCsumDlg::chooseCourse(int row) {
    m_chosenCourse = row;
    tickOnly(courseList(), row);
    // The old times are cleared before asking, so OK cannot pair this course with another course's
    // time.
    m_times.clear();
    WexoWidgets::setMultiColumnRows(timeBox(), {});
    if (selectedMember() == nullptr) return information(kChooseMember);
    const std::string& scheduleKey = m_courses[size_t(row)].courseScheduleKey;
    if (services().sender.send<Protocol::Command::GetCourseTimes>(
            services().session, kSelector, buildCourseTimesRequest(services().session, scheduleKey),
            {kTimesPackFailed, kTimesSendFailed}) == Protocol::SendResult::Sent)
        m_timesAsked.sent(scheduleKey);
}

void CCourCsumDlg::onTimesReply(const uint8_t* body, size_t length) {
    const std::optional<std::string> asked = m_timesAsked.answered();
    if (!asked) return;  // asked before the connection was lost
    const std::string scheduleKey = *asked;
    // The schedule key ties the reply to a course. If the cashier chose course A, then B, and A's
    // times arrive, the key differs from B's and the reply is dropped.
    const bool forChosenCourse = m_chosenCourse >= 0 && m_chosenCourse < int(m_courses.size()) &&
                                 m_courses[size_t(m_chosenCourse)].courseScheduleKey == scheduleKey;
    if (!forChosenCourse) return;  // the cashier has chosen another course since
    const std::optional<Protocol::GetCourseTimesReply> reply =
        takeListReply<Protocol::GetCourseTimesReply>(body, length, kMaxCourseTimes);
    if (!reply) return information(kTimesUnreadable);
    m_times = reply->times.items;
    std::vector<QStringList> rows;
    int number = 0;
    for (const Protocol::CourseTime& time : m_times) {
        QStringList row;
        for (const std::string& text : courseTimeRow(++number, time)) row << QString::fromStdString(text);
        rows.push_back(row);
    }
    WexoWidgets::setMultiColumnRows(timeBox(), rows);
}

// --- The lesson ---

void CCourCsumDlg::onOk() {
    if (!readyForNewBooking()) return;
    const Protocol::MemberRecord* member = selectedMember();
    if (member == nullptr) return information(kChooseMember);
    if (m_chosenCourse < 0 || m_chosenCourse >= int(m_courses.size())) return information(kChooseCourse);
    const int time = timeBox().currentIndex();
    if (time < 0 || time >= int(m_times.size())) return information(kChooseTime);
    const std::string unitsText = fieldText(kUnitsEdit);
    // strtol reads leading digits: "3x" gives 3 and is accepted, while "x" and "0" give 0 and are
    // refused. The typed text, not the number, goes to the receipt and the wording.
    const long units = std::strtol(unitsText.c_str(), nullptr, 10);
    if (unitsText.empty() || units < 1) return information(kEnterUnits);

    const Protocol::OrderedCourse& course = m_courses[size_t(m_chosenCourse)];
    CourseConsumeInputs inputs;
    inputs.courseOrderKey = course.courseOrderKey;
    inputs.memberId = member->memberId;
    // Values above 4294967295 are sent as 4294967295.
    inputs.unitsUsed = static_cast<uint32_t>(std::min<long>(units, UINT32_MAX));
    inputs.timeKey = m_times[size_t(time)].timeKey;
    inputs.operatorName = services().userName;
    // Sends 0 when no keep-alive source is supplied.
    inputs.keepAliveValue = services().keepAliveValues ? services().keepAliveValues().first : 0;
    BookingFacts facts{member->cardNumber, member->memberName, 0};
    facts.detail = "课程：" + course.courseName + "，课时：" + unitsText;
    if (!sendBooking<Protocol::Command::CourseConsume>(facts, kStep, kSelector,
                                                       buildCourseConsumeRequest(services().session, inputs),
                                                       {kPackFailed, kSendFailed}))
        return;
    // Kept only after the send went out, so a failed send leaves nothing pending.
    m_pending.keep(PendingLesson{member->memberName, member->cardNumber, member->memberId, course, unitsText,
                                 inputs.unitsUsed});
}

void CCourCsumDlg::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    switch (command) {
        case Protocol::Command::GetOrderedCourses:
            return onCoursesReply(body, length);
        case Protocol::Command::GetCourseTimes:
            return onTimesReply(body, length);
        case Protocol::Command::CourseConsume:
            return onConsumeReply(body, length);
        default:
            return;
    }
}

void CCourCsumDlg::onConsumeReply(const uint8_t* body, size_t length) {
    const std::optional<Protocol::CourseConsumeReply> reply =
        takeExactReply<Protocol::CourseConsumeReply>(body, length);
    // An unreadable reply passes -1 as the result.
    if (!replyAnswersBooking(kStep, reply.has_value(), reply ? reply->result : -1, {}, kReplyUnreadable))
        return;
    // Yields the kept lesson and whether this dialog is still the one that sent it.
    const auto [lesson, onScreen] = m_pending.take(isVisible());
    if (!takeAnswer(reply->result)) return information(courseConsumeResultMessage(reply->result));
    printReceipt(lesson);
    tellSucceeded(
        onScreen, courseConsumeResultMessage(0), [this] { reset(); }, kLateSuccess,
        lesson.course.courseName.c_str(), lesson.unitsText.c_str());
}

void CCourCsumDlg::onConnectionLost() {
    // Both trackers are cleared before the base handling, so replies to requests from before the
    // loss find nothing recorded and are ignored.
    m_coursesAsked.connectionLost();
    m_timesAsked.connectionLost();
    CMemberDialog::onConnectionLost();
}

void CCourCsumDlg::onUnknownOutcome() {
    if (guard().state() != BookingState::Unknown) return;
    // The evidence: the member's courses, fetched afresh; without them the cashier is asked at once.
    if (!m_pending.kept() || !requestCourses(m_pending.details().memberId, AskedFor::Evidence))
        askAboutUnknownOutcome(std::nullopt);
}

void CCourCsumDlg::askAboutUnknownOutcome(const std::optional<Protocol::GetOrderedCoursesReply>& now) {
    // Checked again because the courses reply can arrive after the booking has left the Unknown
    // state.
    if (guard().state() != BookingState::Unknown) return;
    const bool onScreen = m_pending.onScreen(isVisible());
    const PendingLesson lesson = m_pending.details();
    std::string evidence = "课程现在剩余课时：";
    if (!now) {
        evidence += "无法查询";
    } else {
        const auto& courses = now->courses.items;
        const auto found =
            std::find_if(courses.begin(), courses.end(), [&](const Protocol::OrderedCourse& c) {
                return c.courseOrderKey == lesson.course.courseOrderKey;
            });
        // The course is found by its order key. With 10 units before sending and 2 consumed, a
        // current 8 points to a booking that went through; a missing course is reported as such.
        evidence +=
            found == courses.end() ? std::string("课程已不存在") : std::to_string(found->remainingUnits);
    }
    const OutcomeWording wording{"课程消费",
                                 {"课程名称：" + lesson.course.courseName, "消费课时：" + lesson.unitsText,
                                  "发送前剩余课时：" + std::to_string(lesson.course.remainingUnits)},
                                 {},
                                 kDone,
                                 kNotDone};
    const bool booked = settleUnknownOutcome(wording, evidence, kBookedSlipTitle);
    // If settling leaves the state Unknown, the lesson stays kept and the dialog is not reset.
    if (guard().state() == BookingState::Unknown) return;
    m_pending.forget();
    endUnknownOutcome(booked, onScreen, [this] { reset(); });
}

void CCourCsumDlg::printReceipt(const PendingLesson& lesson) {
    const Protocol::SessionInfo& session = services().session;
    const std::vector<std::string> head{"商户：" + session.merchantName,  "分店：" + session.shopName,
                                        "收银员：" + services().userName, "联系电话：" + session.contactPhone,
                                        "会员卡号：" + lesson.cardNumber, "会员姓名：" + lesson.memberName};
    const std::vector<std::string> body{
        "课程名称：￥" + lesson.course.courseName, "消费课时：￥" + lesson.unitsText,
        "剩余课时：" + courseUnitsLeftText(lesson.course.remainingUnits, lesson.units)};
    const std::string footer = session.receiptFooter;
    Receipts::ReceiptJob job;
    job.header = Receipts::makeReceiptHeader(session, services().userName, {}, lesson.memberName);
    // Called once per stub with the print time. head, body and footer are copied in so they
    // outlive this function.
    job.printWholeStub = [head, body, footer](Receipts::ReceiptLines& printer, Receipts::ReceiptStub stub,
                                              const WexoCommon::CalendarTime& now) {
        const bool memberStub = stub == Receipts::ReceiptStub::Member;
        printer.printLine(0, memberStub ? "会员存根" : "商户存根");
        for (const std::string& line : head) printer.printLine(0, line);
        printer.printSeparator();
        for (const std::string& line : body) printer.printLine(0, line);
        printer.printLine(0, Receipts::timeText("消费时间：", now, false));
        printer.printSeparator();
        for (const char* line : {"会员签名：", "客服签名：", "教练签名："}) printer.printLine(0, line);
        printer.printLine(0, footer);
        if (memberStub)
            for (int i = 0; i < kTrailingEmptyLines; ++i) printer.printLine(0, "");
    };
    m_lastReceipt = printMemberReceipt(std::move(job), kReceiptKind, true);
}

}  // namespace Member
