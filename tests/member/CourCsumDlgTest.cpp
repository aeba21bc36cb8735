// Course consumption through its real widgets: the member's courses, a single course chosen at once, the
// class times, the checks in their order; against the reference back office: the hours are taken once,
// the receipt has its own header and signature lines, and a lost answer is asked about and never booked
// twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "member/CCourCsumDlg.h"
#include "member/CourseRules.h"
#include "tests/member/MemberDialogFixture.h"
#include "widgets/MultiColumnBox.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Builds an ordered course with teacher and unit kind fixed. The end date 20261231 is shown as
// "2026-12-31", and the schedule key is "S" plus the order key, which is what the dialog sends
// when it asks for class times.
Protocol::OrderedCourse course(const std::string& key, const std::string& name, uint32_t ordered,
                               uint32_t remaining) {
    Protocol::OrderedCourse result;
    result.courseOrderKey = key;
    result.courseName = name;
    result.teacherName = "李雅琴";
    result.orderedUnits = ordered;
    result.remainingUnits = remaining;
    result.unitKind = 1;
    result.courseEndDate = 20261231;
    result.courseScheduleKey = "S" + key;
    return result;
}

class CourCsumDlgTest : public MemberTests::MemberDialogFixture<CCourCsumDlg> {
protected:
    // Collects the CourseConsume bodies the dialog has sent so far. An empty result proves that no
    // lesson was booked.
    std::vector<Protocol::CourseConsumeRequest> lessons() const {
        std::vector<Protocol::CourseConsumeRequest> bodies;
        for (const auto& request : sent<Protocol::Command::CourseConsume>()) bodies.push_back(request.body);
        return bodies;
    }
    // Lists the schedule keys of the GetCourseTimes requests, in the order they were sent.
    std::vector<std::string> timesAsked() const {
        std::vector<std::string> keys;
        for (const auto& request : sent<Protocol::Command::GetCourseTimes>())
            keys.push_back(request.body.courseScheduleKey);
        return keys;
    }
    // Encodes the reply and hands it straight to the dialog's handler, as if the back office had
    // answered the request.
    void answerCourses(const std::vector<Protocol::OrderedCourse>& courses) {
        Protocol::GetOrderedCoursesReply reply;
        reply.courses.items = courses;
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onCoursesReply(body.data(), body.size());
    }
    // Two class times with keys "31" and "32". The start and end are in HHMMSS form, so 90000 and
    // 100000 are shown as "09:00到10:00".
    void answerTimes() {
        Protocol::GetCourseTimesReply reply;
        reply.times.items.resize(2);
        reply.times.items[0] = {"31", "", "", "", "", "周六", "琴房一", 90000, 100000};
        reply.times.items[1] = {"32", "", "", "", "", "周日", "琴房二", 143000, 153000};
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onTimesReply(body.data(), body.size());
    }
    QString cell(int row, int column) const { return m_dialog->courseList().item(row, column)->text(); }
    // The units left of the member's courses as the back office holds them now, by course name.
    std::map<std::string, uint32_t> unitsNow(const std::string& memberId) {
        // Asks the back office itself through the observer, at the current time, so the dialog's
        // own state has no part in the count. A missing reply fails the test and returns an empty
        // map.
        Protocol::GetOrderedCoursesRequest request =
            buildOrderedCoursesRequest(m_live->session, memberId, std::time(nullptr));
        std::map<std::string, uint32_t> units;
        const auto reply = m_observer->request<Protocol::Command::GetOrderedCourses>(request);
        EXPECT_TRUE(reply);
        if (reply)
            for (const Protocol::OrderedCourse& c : reply->courses.items)
                units[c.courseName] = c.remainingUnits;
        return units;
    }
};

TEST_F(CourCsumDlgTest, ASingleCourseIsChosenAtOnceAndZeroHoursAreRefused) {
    CCourCsumDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("对话"));
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    findMember("100001", {MemberTests::member("100001", "张伟")});
    ASSERT_EQ(sent<Protocol::Command::GetOrderedCourses>().size(), 1u);
    answerCourses({course("5", "少儿钢琴", 20, 15)});
    // Column 3 shows the 20 hours ordered. Column 4 shows 5, which is 20 ordered minus 15
    // remaining, so the hours already used.
    EXPECT_EQ(cell(0, 3), utf8("20(课时)"));
    EXPECT_EQ(cell(0, 4), utf8("5(课时)"));
    EXPECT_EQ(cell(0, 5), "2026-12-31");
    // With one course in the list, the dialog chooses it and asks for its times without any click.
    EXPECT_EQ(dialog.chosenCourse(), 0);
    EXPECT_THAT(timesAsked(), ElementsAre("S5"));
    answerTimes();
    ASSERT_EQ(dialog.timeBox().count(), 2);
    EXPECT_EQ(dialog.timeBox().currentText(), utf8("周六 琴房一 09:00到10:00"));

    // Empty, zero and negative hours all get the same message, and none of them sends a lesson.
    for (const char* units : {"", "0", "-2"}) {
        type(CCourCsumDlg::kUnitsEdit, units);
        dialog.onOk();
        EXPECT_EQ(m_boxes.lastText(), utf8("请输入消费课时数量!")) << units;
    }
    EXPECT_THAT(lessons(), IsEmpty());
    type(CCourCsumDlg::kUnitsEdit, "2");
    // Choosing the second time sends its key "32" rather than the first one's.
    dialog.timeBox().setCurrentIndex(1);
    dialog.onOk();
    ASSERT_EQ(lessons().size(), 1u);
    EXPECT_EQ(lessons()[0].courseOrderKey, "5");
    EXPECT_EQ(lessons()[0].timeKey, "32");
    EXPECT_EQ(lessons()[0].unitsUsed, 2u);

    // A refusal with result 3 shows its own message and keeps the hours typed, so the cashier can
    // change them and send again.
    Protocol::CourseConsumeReply refused;
    refused.result = 3;
    const std::vector<uint8_t> refusal = MemberTests::replyBody(refused);
    dialog.onConsumeReply(refusal.data(), refusal.size());
    EXPECT_EQ(m_boxes.lastText(), utf8("课程已经完成，不能再消费!"));
    EXPECT_EQ(edit(CCourCsumDlg::kUnitsEdit).text(), "2");
}

// The checks run in order: member, course, class time, hours. Each OK only reports the first check
// that fails.
TEST_F(CourCsumDlgTest, TheChecksComeInOrderAndOnlyTheTickColumnChooses) {
    CCourCsumDlg& dialog = open();
    dialog.onOk();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    answerCourses({course("6", "瑜伽入门", 10, 7), course("7", "游泳集训", 10, 10)});
    // With two courses nothing is chosen for the cashier and no times are asked for.
    EXPECT_EQ(dialog.chosenCourse(), -1);
    EXPECT_THAT(timesAsked(), IsEmpty());
    dialog.onOk();
    // Column 1 is not the tick column, so the click chooses nothing. Only the click on column 0
    // asks for "S7".
    dialog.onCellClicked(1, 1);
    EXPECT_THAT(timesAsked(), IsEmpty());
    dialog.onCellClicked(1, 0);
    EXPECT_THAT(timesAsked(), ElementsAre("S7"));
    dialog.onOk();  // the times have not come
    answerTimes();
    dialog.onOk();  // no hours
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请选择一个课程!"),
                            utf8("请选择一个上课时间!"), utf8("请输入消费课时数量!")));
    EXPECT_THAT(lessons(), IsEmpty());
}

TEST_F(CourCsumDlgTest, ALessonAgainstTheBackOfficeTakesTheHoursOnceAndPrintsItsOwnReceipt) {
    CCourCsumDlg& dialog = openLive(Protocol::ReplyTarget::CCourCsumDlg);
    const std::optional<Protocol::MemberRecord> member = memberNow("100001");
    ASSERT_TRUE(member);
    ASSERT_TRUE(findLiveMember("100001"));
    // Three times is the count in the demo data for this course, and it shows that the times reply
    // has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.timeBox().count() == 3; }, 10000));
    EXPECT_EQ(dialog.chosenCourse(), 0) << "the only course, chosen at once";
    type(CCourCsumDlg::kUnitsEdit, "2");
    screenshotWithLookup("course-consume-with-lookup", CCourCsumDlg::kLookupOffset);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("消费成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(unitsNow(member->memberId).at("少儿钢琴"), 13u);
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line : {"会员存根", "商户存根", "收银员：cashier", "会员卡号：100001", "会员姓名：张伟",
                             "课程名称：￥少儿钢琴", "消费课时：￥2", "剩余课时：13.0", "消费时间：",
                             "会员签名：", "客服签名：", "教练签名："})
        EXPECT_THAT(receipt, HasSubstr(line));
    // The course receipt has no serial-number line, unlike the recharge receipt.
    EXPECT_THAT(receipt, Not(HasSubstr("流水号")));
    EXPECT_EQ(journal(), (std::vector<std::string>{"COURSE_CONSUME:sent", "COURSE_CONSUME:completed"}));
    // After success the dialog resets, and the course list is cleared along with the member.
    EXPECT_EQ(dialog.courseList().rowCount(), 0) << "reset";
}

TEST_F(CourCsumDlgTest, ALessonWhoseAnswerIsLostIsAskedAboutAndNeverBookedTwice) {
    CCourCsumDlg& dialog = openLive(Protocol::ReplyTarget::CCourCsumDlg);
    const std::optional<Protocol::MemberRecord> member = memberNow("100001");
    ASSERT_TRUE(member);
    // The back office books the lesson and then drops its answer, so the dialog cannot tell
    // whether the hours were taken.
    ASSERT_TRUE(m_live->server.injectFault("COURSE_CONSUME", "drop-after-commit"));
    ASSERT_TRUE(findLiveMember("100001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.timeBox().count() == 3; }, 10000));
    type(CCourCsumDlg::kUnitsEdit, "3");
    // The scripted Yes answers the question about the unknown outcome, and the journal records it
    // as ":paid".
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr("消费课时：3"));
    // The question shows the hours before sending and the hours now, 15 and 15 - 3 = 12, so the
    // cashier can see the lesson was booked once.
    EXPECT_THAT(question, HasSubstr("发送前剩余课时：15"));
    EXPECT_THAT(question, HasSubstr("课程现在剩余课时：12"));
    EXPECT_EQ(unitsNow(member->memberId).at("少儿钢琴"), 12u) << "taken once";
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"COURSE_CONSUME:sent", "COURSE_CONSUME:unknown", ":paid"}));
}

}  // namespace
