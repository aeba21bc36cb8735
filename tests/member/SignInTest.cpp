// Check-in and check-out: the visit's text and running duration, the details request, the CHECK_OUT
// presence map, the dialog driven through its real widgets, and against the reference back office the
// visit opened and closed once, a card that is no period card refused, and a lost answer asked about.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <algorithm>

#include "member/CSignIn.h"
#include "member/CheckInRules.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The id, the remark and the operator are fixed. waitingCheckOut is 1 exactly when no check-out
// date is given, the same state the dialog reads to allow check-out.
Protocol::CheckInRecord visit(uint32_t inDate, uint32_t inTime, uint32_t outDate = 0, uint32_t outTime = 0) {
    Protocol::CheckInRecord record;
    record.checkInId = "K20240105000001";
    record.checkInDate = inDate;
    record.checkInTime = inTime;
    record.checkOutDate = outDate;
    record.checkOutTime = outTime;
    record.checkInRemark = "瑜伽课";
    record.operatorName = "cashier";
    record.waitingCheckOut = outDate == 0 ? 1 : 0;
    return record;
}

TEST(CheckInRulesTest, DurationsShowHoursMinutesAndSecondsOfTheDay) {
    struct Case {
        Protocol::CheckInRecord record;
        std::time_t now;
        const char* shown;
    };
    // chinaTimeToEpoch reads yyyymmdd and hhmmss as China time; 19700101 08:00:00 gives epoch 0,
    // as the last check shows.
    const std::time_t morning = chinaTimeToEpoch(20240105, 93015);
    for (const Case& c : {
             // A waiting visit runs up to now: 08:00:00 to 09:30:15 is 01:30:15. From 2024-01-04
             // 07:30:15 it is 26 hours, shown as 02:00:00. A finished visit uses its check-out,
             // even across midnight (23:30 to 01:15 is 01:45:00), and a check-in later than now
             // shows zero.
             Case{visit(20240105, 80000), morning, "01:30:15"},
             Case{visit(20240105, 80000), morning + 1, "01:30:16"},
             Case{visit(20240104, 73015), morning, "02:00:00"},  // 26 hours: whole days are not shown
             Case{visit(20240105, 80000, 20240105, 101530), morning, "02:15:30"},
             Case{visit(20240105, 233000, 20240106, 11500), morning, "01:45:00"},
             Case{visit(20240105, 100000), morning, "00:00:00"},  // a clock set back
         }) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(checkInDuration(c.record, c.now), c.shown);
    }
    EXPECT_EQ(chinaTimeToEpoch(19700101, 80000), 0);
}

TEST(CheckInRulesTest, TheVisitTextForAWaitingAndACompletedVisit) {
    // A waiting visit starts with two CRLFs and has no check-out part. A finished one has no
    // leading CRLFs and ends with the check-out time, whose month is space-padded ("2024- 1-05")
    // unlike the check-in date.
    EXPECT_EQ(checkInDetailsText(visit(20240105, 80000)),
              "\r\n\r\n签入时间：2024-01-05 08:00:00\r\n签入操作人:cashier\r\n状态：等待签退\r\n");
    EXPECT_EQ(checkInDetailsText(visit(20240105, 80000, 20240105, 101530)),
              "签入时间：2024-01-05 08:00:00\r\n签入操作人:cashier\r\n状态：完成状态\r\n"
              "\r\n签退时间:2024- 1-05 10:15:30\r\n签退操作人:cashier");
    // shownLines turns each CRLF into LF for the text field.
    EXPECT_EQ(shownLines("\r\n\r\n三个月内无签入记录"), "\n\n三个月内无签入记录");
}

TEST(CheckInRulesTest, TheDetailsRequestCoversNinetyDaysAndOneRow) {
    // For 2024-04-05 the range starts 90 days earlier, on 2024-01-06, and asks for one row from
    // row 0, so only the latest visit comes back.
    const Protocol::GetCheckInDetailsRequest request =
        buildCheckInDetailsRequest(MemberTests::demoSession(), "100010", chinaTimeToEpoch(20240405, 100000));
    EXPECT_EQ(request.merchantCode, "M0001");
    EXPECT_EQ(request.shopCode, "S01");
    EXPECT_EQ(request.cardNumber, "100010");
    EXPECT_EQ(request.text1, "");
    EXPECT_EQ(request.byte1, 255);
    EXPECT_EQ(request.fromDate, 20240106u);
    EXPECT_EQ(request.toDate, 20240405u);
    EXPECT_EQ(request.firstRow, 0u);
    EXPECT_EQ(request.rowCount, 1u);
}

TEST(CheckInRulesTest, CheckOutAnnouncesTheRemarkAndTheByteInItsPresenceMap) {
    const Protocol::CheckOutRequest request =
        buildCheckOutRequest(MemberTests::demoSession(), "K1", "ok", "cashier");
    // Strings go out null-terminated. The four bytes that start with 0xC0 are the presence map,
    // whose two top bits announce the remark "ok" and the final byte 1 that follow it.
    const std::vector<uint8_t> body = MemberTests::replyBody(request);
    const std::vector<uint8_t> expected{'M', '0', '0', '0', '1',  0, 'K', '1', 0,   'c', 'a', 's', 'h',
                                        'i', 'e', 'r', 0,   0xC0, 0, 0,   0,   'o', 'k', 0,   1};
    EXPECT_EQ(body, expected);
}

// --- The dialog ---

class SignInTest : public MemberTests::MemberDialogFixture<CSignIn> {
protected:
    // The dialog's clock reads m_now through this, so later changes to m_now move the running
    // duration without real waiting.
    CSignIn& openAt(std::time_t now) {
        m_now = now;
        CSignIn& dialog = open();
        dialog.setClock([this] { return m_now; });
        return dialog;
    }
    // The header is set to the record count, which visitsOf below also reads as the number of
    // visits.
    void answerDetails(const std::vector<Protocol::CheckInRecord>& records) {
        Protocol::GetCheckInDetailsReply reply;
        reply.records.items = records;
        reply.records.header = uint32_t(records.size());
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onDetailsReply(body.data(), body.size());
    }
    // CHECK_IN and CHECK_OUT answer with the same record, so the command is named.
    void answer(const Protocol::CheckInReply& reply, Protocol::Command command = Protocol::Command::CheckIn) {
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onReply(command, 0, body.data(), body.size());
    }
    // Finds the multi-line field of the dialog with the given control id.
    QPlainTextEdit& text(int id) const { return *WexoWidgets::findControl<QPlainTextEdit>(*m_dialog, id); }

    std::time_t m_now = 0;
};

TEST_F(SignInTest, AChosenMemberShowsTheLatestVisitWithItsRunningDuration) {
    CSignIn& dialog = openAt(chinaTimeToEpoch(20240105, 93015));
    EXPECT_EQ(dialog.windowTitle(), utf8("签入签退"));
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    findMember("100010", {MemberTests::member("100010", "吴婷")});
    // The lookup is tagged with the check-in requester, and choosing the member sends the details
    // request ending today, 20240105.
    EXPECT_EQ(m_lookup->lookupRequester(), kCheckInRequester);
    const auto asked = sent<Protocol::Command::GetCheckInDetails>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body.cardNumber, "100010");
    EXPECT_EQ(asked[0].body.toDate, 20240105u);

    answerDetails({visit(20240105, 80000)});
    EXPECT_EQ(dialog.shownText(CSignIn::kDurationText), "01:30:15");
    EXPECT_THAT(dialog.shownText(CSignIn::kDetailsText), HasSubstr(utf8("状态：等待签退").toStdString()));
    EXPECT_EQ(edit(CSignIn::kRemarkEdit).text(), utf8("瑜伽课"));
    EXPECT_TRUE(dialog.durationRunning());
    EXPECT_TRUE(focused(button(CSignIn::kCheckOutButton)));
    // One second later the running timer repaints 01:30:16; the wait allows 5 s for the tick.
    m_now += 1;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.shownText(CSignIn::kDurationText) == "01:30:16"; }, 5000));
    // Typing a remark is not interrupted by the ticks.
    edit(CSignIn::kRemarkEdit).setFocus();
    // A tick forced while the remark has focus leaves the focus there.
    dialog.showDuration();
    EXPECT_TRUE(focused(edit(CSignIn::kRemarkEdit)));

    // A completed visit: its own length, no timer.
    findMember("100005", {MemberTests::member("100005", "陈静")});
    answerDetails({visit(20240103, 80000, 20240103, 101530)});
    EXPECT_EQ(dialog.shownText(CSignIn::kDurationText), "02:15:30");
    EXPECT_THAT(dialog.shownText(CSignIn::kDetailsText),
                HasSubstr(utf8("签退时间:2024- 1-03").toStdString()));
    EXPECT_FALSE(dialog.durationRunning());

    // No visit in three months.
    findMember("100008", {MemberTests::member("100008", "黄勇")});
    // An empty answer puts the no-record text into the duration field, clears the details and
    // forgets the shown visit.
    answerDetails({});
    EXPECT_EQ(dialog.shownText(CSignIn::kDurationText), utf8("\n\n三个月内无签入记录").toStdString());
    EXPECT_EQ(dialog.shownText(CSignIn::kDetailsText), "");
    EXPECT_FALSE(dialog.shownVisit().has_value());

    // A body too short to read shows the parse-failure box instead of a visit.
    const uint8_t unreadable[] = {0, 1, 0};
    findMember("100005", {MemberTests::member("100005", "陈静")});
    dialog.onDetailsReply(unreadable, sizeof unreadable);
    EXPECT_EQ(m_boxes.lastText(), utf8("签入明细包解析失败!"));
}

TEST_F(SignInTest, AVisitAskedForAMemberTheCashierHasLeftIsNeverShown) {
    CSignIn& dialog = openAt(chinaTimeToEpoch(20240105, 93015));
    findMember("100010", {MemberTests::member("100010", "吴婷")});
    findMember("100005", {MemberTests::member("100005", "陈静")});
    // The cashier moved on to 100005 before this answer came, so it is dropped; the next, empty
    // answer belongs to 100005, so check-out finds no waiting visit and sends nothing.
    answerDetails({visit(20240105, 80000)});  // the answer for 100010
    EXPECT_FALSE(dialog.shownVisit().has_value());
    answerDetails({});  // the answer for 100005
    dialog.onCheckOut();
    EXPECT_EQ(m_boxes.lastText(), utf8("请先签入然后再签退!"));
    EXPECT_EQ(sent<Protocol::Command::CheckOut>().size(), 0u);
}

TEST_F(SignInTest, CheckOutNeedsAWaitingVisitShown) {
    CSignIn& dialog = openAt(chinaTimeToEpoch(20240105, 93015));
    // Four check-outs are refused without sending: no member, details not yet answered, a finished
    // visit, and a visit forgotten by looking the member up again.
    dialog.onCheckOut();
    findMember("100005", {MemberTests::member("100005", "陈静")});
    dialog.onCheckOut();  // nothing shown yet
    answerDetails({visit(20240103, 80000, 20240103, 101530)});
    dialog.onCheckOut();  // a completed visit
    findMember("100010", {MemberTests::member("100010", "吴婷")});
    answerDetails({visit(20240105, 80000)});
    // Leaving the card field forgets the visit shown, until the member's visit is answered again.
    findMember("100010", {MemberTests::member("100010", "吴婷")});
    EXPECT_FALSE(dialog.shownVisit().has_value());
    EXPECT_FALSE(dialog.durationRunning());
    dialog.onCheckOut();
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请先签入然后再签退!"),
                            utf8("请先签入然后再签退!"), utf8("请先签入然后再签退!")));
    EXPECT_EQ(sent<Protocol::Command::CheckOut>().size(), 0u);
}

TEST_F(SignInTest, CheckInAndCheckOutRequestsAndAnswers) {
    CSignIn& dialog = openAt(chinaTimeToEpoch(20240105, 93015));
    dialog.onCheckIn();
    EXPECT_EQ(m_boxes.lastText(), utf8("请输入正确的卡号/手机号或者选择一个会员!"));
    findMember("100002", {MemberTests::member("100002", "王芳")});
    answerDetails({});
    type(CSignIn::kRemarkEdit, "游泳");
    // Check-in sends the merchant, the shop, the card, the typed remark and the operator, then
    // returns focus to the lookup and disables both buttons until the answer comes.
    dialog.onCheckIn();
    const auto checkIns = sent<Protocol::Command::CheckIn>();
    ASSERT_EQ(checkIns.size(), 1u);
    EXPECT_EQ(checkIns[0].body, (Protocol::CheckInRequest{"M0001", "S01", "100002", "游泳", "cashier"}));
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    EXPECT_FALSE(button(CSignIn::kCheckInButton).isEnabled());
    EXPECT_FALSE(button(CSignIn::kCheckOutButton).isEnabled());
    // Each refusal shows its message, keeps the remark and re-enables check-in, so the check-in
    // that follows sends again: with the first one, that makes four CHECK_INs in all.
    for (const auto& [result, message] : std::vector<std::pair<int, const char*>>{
             {5, "不是期间卡不能签入!"}, {4, "会员已经过期，不能签入!"}, {6, "会员已经过期，不能消费!"}}) {
        Protocol::CheckInReply refused;
        refused.result = uint8_t(result);
        answer(refused);
        EXPECT_EQ(m_boxes.lastText(), utf8(message));
        EXPECT_EQ(edit(CSignIn::kRemarkEdit).text(), utf8("游泳"));
        dialog.onCheckIn();
    }
    // A default reply (result 0) is success: the lookup, the remark and the chosen member are
    // cleared.
    answer(Protocol::CheckInReply{});
    EXPECT_EQ(m_boxes.lastText(), utf8("签入成功!"));
    EXPECT_EQ(edit(CMemberDialog::kLookupEdit).text(), "");
    EXPECT_EQ(edit(CSignIn::kRemarkEdit).text(), "");
    EXPECT_EQ(m_lookup->selectedRecord(), nullptr);

    findMember("100010", {MemberTests::member("100010", "吴婷")});
    answerDetails({visit(20240105, 80000)});
    type(CSignIn::kRemarkEdit, "走了");
    dialog.onCheckOut();
    const auto checkOuts = sent<Protocol::Command::CheckOut>();
    ASSERT_EQ(checkOuts.size(), 1u);
    EXPECT_EQ(checkOuts[0].body.checkInId, "K20240105000001");
    EXPECT_EQ(checkOuts[0].body.remark, utf8("走了").toStdString());
    EXPECT_EQ(checkOuts[0].body.operatorName, "cashier");
    EXPECT_EQ(edit(CMemberDialog::kLookupEdit).text(), "");
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    Protocol::CheckOutReply refused;
    refused.result = 2;
    answer(refused, Protocol::Command::CheckOut);
    // CHECK_OUT result 2 is the already-checked-out refusal, told apart from CHECK_IN result 2
    // only by the command passed to answer.
    EXPECT_EQ(m_boxes.lastText(), utf8("单据已经签退，不能重复签退!"));
    EXPECT_EQ(sent<Protocol::Command::CheckIn>().size(), 4u);
}

// --- Against the reference back office ---

class SignInLiveTest : public SignInTest {
protected:
    // Asks the back office directly through the observer, bypassing the dialog; with one row asked
    // for, the front row is the latest visit.
    std::optional<Protocol::CheckInRecord> latestVisit(const std::string& card) {
        const auto reply = m_observer->request<Protocol::Command::GetCheckInDetails>(
            buildCheckInDetailsRequest(m_live->session, card, std::time(nullptr)));
        if (!reply || reply->records.items.empty()) return std::nullopt;
        return reply->records.items.front();
    }
    int visitsOf(const std::string& card) {
        Protocol::GetCheckInDetailsRequest request =
            buildCheckInDetailsRequest(m_live->session, card, std::time(nullptr));
        const auto reply = m_observer->request<Protocol::Command::GetCheckInDetails>(request);
        // The header is read as the visit count in the 90-day range; −1 means no reply came.
        return reply ? int(reply->records.header) : -1;
    }
};

TEST_F(SignInLiveTest, AVisitIsClosedAndOpenedOnceAgainstTheBackOffice) {
    CSignIn& dialog = openLive(Protocol::ReplyTarget::CSignIn);
    ASSERT_TRUE(findLiveMember("100010"));  // checked in 90 minutes ago
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.durationRunning(); }, 10000));
    EXPECT_THAT(dialog.shownText(CSignIn::kDurationText), HasSubstr("01:3"));
    EXPECT_THAT(dialog.shownText(CSignIn::kDetailsText), HasSubstr(utf8("等待签退").toStdString()));
    screenshotWithLookup("check-in-with-lookup", CSignIn::kLookupOffset);
    const int visitsBefore = visitsOf("100010");

    // Two clicks in a row still give one CHECK_OUT, as the journal below shows, because the
    // buttons are disabled while it is pending.
    QTest::mouseClick(&button(CSignIn::kCheckOutButton), Qt::LeftButton);
    QTest::mouseClick(&button(CSignIn::kCheckOutButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("签退成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(latestVisit("100010")->waitingCheckOut, 0);

    ASSERT_TRUE(findLiveMember("100010"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.shownVisit().has_value(); }, 10000));
    EXPECT_FALSE(dialog.durationRunning());
    QTest::mouseClick(&button(CSignIn::kCheckInButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("签入成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(latestVisit("100010")->waitingCheckOut, 1);
    EXPECT_EQ(visitsOf("100010"), visitsBefore + 1);

    ASSERT_TRUE(findLiveMember("100002"));
    QTest::mouseClick(&button(CSignIn::kCheckInButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("不是期间卡不能签入!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    // The journal keeps the order of sends and outcomes, ending with the check-in refused for
    // 100002.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"CHECK_OUT:sent", "CHECK_OUT:completed", "CHECK_IN:sent",
                                        "CHECK_IN:completed", "CHECK_IN:sent", "CHECK_IN:refused"}));
}

// The connection drops after the back office booked the visit, before its answer: the visit is fetched
// afresh and put to the cashier; nothing is sent twice.
struct LostVisitCase {
    const char* command;
    const char* card;
    uint8_t waitingAfter;
    const char* asked;
};

// Names a failing case by its command in gtest's output.
void PrintTo(const LostVisitCase& c, std::ostream* out) { *out << c.command; }

class SignInLostAnswerTest : public SignInLiveTest, public ::testing::WithParamInterface<LostVisitCase> {};

TEST_P(SignInLostAnswerTest, TheVisitIsFetchedAfreshAndPutToTheCashier) {
    const LostVisitCase& c = GetParam();
    const bool checkIn = std::string(c.command) == "CHECK_IN";
    CSignIn& dialog = openLive(Protocol::ReplyTarget::CSignIn);
    const int visitsBefore = visitsOf(c.card);
    ASSERT_TRUE(findLiveMember(c.card));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.shownVisit().has_value(); }, 10000));
    // The server commits the command and then drops the connection before it answers.
    ASSERT_TRUE(m_live->server.injectFault(c.command, "drop-after-commit"));
    // The dialog's question about the lost answer is answered Yes in advance.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    if (checkIn)
        dialog.onCheckIn();
    else
        dialog.onCheckOut();
    reconnectAfterLoss();
    // The check-in button coming back means the dialog has finished handling the lost answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(CSignIn::kCheckInButton).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr(c.asked));
    EXPECT_THAT(question, HasSubstr(c.waitingAfter ? "状态：等待签退" : "状态：完成状态"));
    // Only check-in adds a visit; check-out closes the existing one, so the count stays the same.
    EXPECT_EQ(visitsOf(c.card), visitsBefore + (checkIn ? 1 : 0));
    EXPECT_EQ(latestVisit(c.card)->waitingCheckOut, c.waitingAfter);
    const std::string step = c.command;
    EXPECT_EQ(journal(), (std::vector<std::string>{step + ":sent", step + ":unknown", ":paid"}));
}

INSTANTIATE_TEST_SUITE_P(Visits, SignInLostAnswerTest,
                         ::testing::Values(LostVisitCase{"CHECK_IN", "100005", 1, "上一笔签入没有收到结果"},
                                           LostVisitCase{"CHECK_OUT", "100010", 0,
                                                         "上一笔签退没有收到结果"}),
                         [](const ::testing::TestParamInfo<LostVisitCase>& info) {
                             return std::string(info.param.command);
                         });

}  // namespace
