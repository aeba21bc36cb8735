// Punch-card consumption through its real widgets: the rows in reverse reply order, the checks, the staff
// of the chosen row and their commission after the use; against the reference back office: the uses are
// taken once, the commission follows as part of the same booking, and neither a lost answer to the use nor
// a lost answer to the commission ever books the use twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "member/CTimesCsumDlg.h"
#include "member/StaffListOpener.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Every item gets the same rate of 0.5, which the commission request is later expected to carry
// unchanged.
Protocol::TimesItem timesItem(const std::string& key, const std::string& name, uint32_t remaining) {
    Protocol::TimesItem item;
    item.timesKey = key;
    item.timesItemName = name;
    item.remainingTimes = remaining;
    item.itemRate = 0.5f;
    return item;
}

class TimesCsumDlgTest : public MemberTests::MemberDialogFixture<CTimesCsumDlg> {
protected:
    // Must run before open(): with the flag set the list has 6 columns instead of 3, including the
    // staff, choose and reset columns.
    void withServiceStaff() { m_session.modeFlags |= kServiceStaffFlag; }
    // Strips each sent request down to its body, keeping the order in which they were sent.
    template <Protocol::Command C>
    std::vector<typename Protocol::CommandTraits<C>::Request> bodies() const {
        std::vector<typename Protocol::CommandTraits<C>::Request> result;
        for (const auto& request : sent<C>()) result.push_back(request.body);
        return result;
    }
    // The member 100001 with three punch cards; the rows show them last first.
    void listThree() {
        // The reply lists keys 21, 22 and 23, so row 0 is key 23 with 12 uses, row 1 is key 22 and
        // row 2 is key 21.
        findMember("100001", {MemberTests::member("100001", "张伟")});
        Protocol::GetTimesCardDetailsReply held;
        held.items.items = {timesItem("21", "洗车", 8), timesItem("22", "足疗", 3),
                            timesItem("23", "游泳", 12)};
        const std::vector<uint8_t> body = MemberTests::replyBody(held);
        m_dialog->onDetailsReply(body.data(), body.size());
    }
    // Result 0 is booked as a success, and 2 is answered with the not-enough-uses box. The
    // remaining count in the reply is always 11, whatever the row held.
    void answerUse(uint8_t result, const std::string& serial = "TC1") {
        Protocol::TimesItemConsumeReply reply;
        reply.result = result;
        reply.serialNumber = serial;
        reply.remainingAfterTimes = 11;
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onConsumeReply(body.data(), body.size());
    }
    // The commission answer is a single result byte; 2 stands for no configured rate, as the third
    // test shows.
    void answerCommission(uint8_t result) {
        const uint8_t body[] = {result};
        m_dialog->onCommissionReply(body, sizeof body);
    }
    QString cell(int row, int column) const { return m_dialog->itemList().itemText(row, column); }
    // The uses of the card's punch cards as the back office holds them now, by name.
    std::map<std::string, uint32_t> usesNow(const std::string& card) {
        Protocol::GetTimesCardDetailsRequest request;
        request.merchantCode = "M0001";
        request.cardNumber = card;
        std::map<std::string, uint32_t> uses;
        const auto reply = m_observer->request<Protocol::Command::GetTimesCardDetails>(request);
        EXPECT_TRUE(reply);
        if (reply)
            for (const Protocol::TimesItem& item : reply->items.items)
                uses[item.timesItemName] = item.remainingTimes;
        return uses;
    }
    // Against the back office: 100001's 洗车 chosen, one use typed, two staff members on the row.
    bool chooseWashWithStaff() {
        if (!findLiveMember("100001")) return false;
        if (!QTest::qWaitFor([&] { return m_dialog->itemList().rowCount() == 2; }, 10000)) return false;
        const int row = cell(0, 1) == utf8("洗车") ? 0 : 1;
        m_dialog->onCellClicked(row, 0);
        m_dialog->addStaff(row, "YG004", "张伟", kSeniorLevel, 1);
        m_dialog->addStaff(row, "YG007", "杨帆", kJuniorLevel, 0);
        type(CTimesCsumDlg::kUsesEdit, "1");
        type(CMemberDialog::kPasswordEdit, "123456");
        return true;
    }
    // The live session is built inside openLive, so the staff flag is set through its callback
    // rather than withServiceStaff().
    void openLiveWithStaff() {
        openLive(Protocol::ReplyTarget::CTimesCsumDlg, {},
                 [](Protocol::SessionInfo& session) { session.modeFlags |= kServiceStaffFlag; });
    }
};

TEST_F(TimesCsumDlgTest, TheFirstRowIsTheLastItemAndTheChecksComeInOrder) {
    CTimesCsumDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("次卡消费"));
    EXPECT_EQ(dialog.itemList().columnCount(), 3);
    dialog.onOk();
    listThree();
    const auto asked = sent<Protocol::Command::GetTimesCardDetails>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].inner.selector, CTimesCsumDlg::kDetailsSelector);
    ASSERT_EQ(dialog.itemList().rowCount(), 3);
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 1), utf8("游泳"));
    EXPECT_EQ(cell(0, 2), "12");
    // With no row chosen this raises the second box; after the click, the empty uses edit raises
    // the third.
    dialog.onOk();
    dialog.onCellClicked(0, 0);
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"),
                                             utf8("请选择一个次卡项目!"), utf8("请输入消费数量!")));
    type(CTimesCsumDlg::kUsesEdit, "2");
    type(CMemberDialog::kPasswordEdit, "123456");
    dialog.onOk();
    const auto uses = bodies<Protocol::Command::TimesItemConsume>();
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].timesKey, "23") << "the first row is the reply's last item";
    EXPECT_EQ(uses[0].useTimes, 2u);
    EXPECT_EQ(uses[0].cardNumber, "100001");

    // A refused use leaves the typed uses in the edit so they can be corrected. No commission
    // follows because nothing came of the use and no staff were added.
    answerUse(2);
    EXPECT_EQ(m_boxes.lastText(), utf8("次数不足!"));
    EXPECT_EQ(edit(CTimesCsumDlg::kUsesEdit).text(), "2");
    EXPECT_THAT(bodies<Protocol::Command::AddTimesCommission>(), IsEmpty()) << "no staff, no commission";
}

TEST_F(TimesCsumDlgTest, StaffBelongToTheChosenRowOnly) {
    withServiceStaff();
    CTimesCsumDlg& dialog = open();
    EXPECT_EQ(dialog.itemList().columnCount(), 6);
    listThree();
    EXPECT_EQ(cell(1, 4), utf8("[选择]"));
    EXPECT_EQ(cell(1, 5), utf8("[重置]"));
    dialog.onCellClicked(1, 0);
    // The choose-staff column on a row that is not checked only raises a box. That box may arrive
    // later, hence the wait of up to 5 seconds.
    dialog.onCellClicked(2, CTimesCsumDlg::kChooseStaffColumn);  // not the chosen row
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_boxes.texts().isEmpty(); }, 5000));
    EXPECT_EQ(m_boxes.lastText(), utf8("请先勾选该行，然后再选择服务人员"));

    dialog.addStaff(2, "YG001", "陈志强", kSeniorLevel, 1);  // a row that is not chosen takes no staff
    dialog.addStaff(1, "YG004", "张伟", kSeniorLevel, 1);
    dialog.addStaff(1, "YG007", "杨帆", kJuniorLevel, 0);
    // Marks YG007 as requested, so both staff lines end with the requested tag; the senior and
    // junior levels read as the two level words.
    dialog.setStaffRequested(1, "YG007", 1);
    EXPECT_EQ(cell(1, CTimesCsumDlg::kStaffColumn), utf8("  张伟 大工 点客\n  杨帆 小工 点客"));
    EXPECT_EQ(cell(2, CTimesCsumDlg::kStaffColumn), "");
    EXPECT_EQ(dialog.itemList().rowHeight(0), 2 * CTimesCsumDlg::kStaffLineHeight);
    dialog.removeStaff(1, "YG007", kJuniorLevel);
    EXPECT_EQ(dialog.staff().size(), 1u);

    // Clicking the chosen row again keeps its staff, but choosing another row drops every staff
    // member and gives the old row back its single height of 25.
    dialog.onCellClicked(1, 0);  // the chosen row again: nothing changes
    EXPECT_EQ(dialog.staff().size(), 1u);
    dialog.onCellClicked(0, 0);  // another row: the staff go
    EXPECT_THAT(dialog.staff(), IsEmpty());
    EXPECT_EQ(cell(1, CTimesCsumDlg::kStaffColumn), "");
    EXPECT_EQ(dialog.itemList().rowHeight(1), 25);
    dialog.addStaff(0, "YG004", "张伟", kSeniorLevel, 1);
    // The reset column empties the staff of the chosen row.
    dialog.onCellClicked(0, CTimesCsumDlg::kResetStaffColumn);
    EXPECT_THAT(dialog.staff(), IsEmpty());
}

TEST_F(TimesCsumDlgTest, TheCommissionFollowsTheUseWithAtMostTwentyStaff) {
    withServiceStaff();
    CTimesCsumDlg& dialog = open();
    listThree();
    dialog.onCellClicked(0, 0);
    // Levels cycle 1, 2, 3 and the requested flag alternates. All 25 are kept in the dialog, but
    // the request is expected to carry only 20.
    for (int i = 0; i < 25; ++i) dialog.addStaff(0, "YG" + std::to_string(100 + i), "员工", 1 + i % 3, i % 2);
    EXPECT_EQ(dialog.staff().size(), 25u);
    type(CTimesCsumDlg::kUsesEdit, "2");
    dialog.onOk();
    // The commission needs the serial number from the use's answer, so nothing may be sent before
    // that answer arrives.
    EXPECT_THAT(bodies<Protocol::Command::AddTimesCommission>(), IsEmpty()) << "not before the use is booked";
    answerUse(0, "TC20240101000001");
    EXPECT_EQ(m_boxes.lastText(), utf8("消费成功!"));
    const auto commissions = bodies<Protocol::Command::AddTimesCommission>();
    ASSERT_EQ(commissions.size(), 1u);
    EXPECT_EQ(commissions[0].staff.items.size(), 20u);
    EXPECT_EQ(commissions[0].serialNumber, "TC20240101000001");
    EXPECT_EQ(commissions[0].timesKey, "23");
    EXPECT_EQ(commissions[0].useTimes, 2u);
    EXPECT_FLOAT_EQ(commissions[0].itemRate, 0.5f);
    // Button 1 stays disabled while the commission is still unanswered.
    EXPECT_FALSE(button(1).isEnabled()) << "the booking goes on until the commission is answered";

    // No rate configured: said, and given up with a slip for the back office.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    answerCommission(2);
    const QStringList texts = m_boxes.texts();
    ASSERT_GE(texts.size(), 2);
    // The second-to-last box reports the refusal, and the last one carries the use's serial number
    // so the booking can be matched later.
    EXPECT_EQ(texts[texts.size() - 2], utf8("消费成功，添加提成错误，无配置提成比例!"));
    EXPECT_THAT(texts.back().toStdString(), HasSubstr("流水号：TC20240101000001"));
    EXPECT_TRUE(button(1).isEnabled());
    EXPECT_THAT(m_printed.texts(), ::testing::Contains("提成待核对"));
    EXPECT_EQ(journal(), (std::vector<std::string>{"TIMES_ITEM_CONSUME:sent", "TIMES_ITEM_CONSUME:booked",
                                                   "ADD_TIMES_COMMISSION:sent",
                                                   "ADD_TIMES_COMMISSION:refused", ":abandoned"}));
    EXPECT_EQ(bodies<Protocol::Command::TimesItemConsume>().size(), 1u);
}

TEST_F(TimesCsumDlgTest, AUseWithStaffAgainstTheBackOfficeTakesOneUseAndRecordsTheCommission) {
    openLiveWithStaff();
    CTimesCsumDlg& dialog = *m_dialog;
    ASSERT_TRUE(chooseWashWithStaff());
    screenshotWithLookup("times-consume-with-lookup", CTimesCsumDlg::kLookupOffset);
    // Two quick clicks on OK: the journal must still hold exactly one use sent, so the second
    // click must not start another booking.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal().size() == 4 && button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"TIMES_ITEM_CONSUME:sent", "TIMES_ITEM_CONSUME:booked",
                                        "ADD_TIMES_COMMISSION:sent", "ADD_TIMES_COMMISSION:completed"}));
    EXPECT_EQ(m_boxes.lastText(), utf8("消费成功!"));
    // The wash goes from 8 uses to 7.
    EXPECT_EQ(usesNow("100001").at("洗车"), 7u);
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line :
         {"会员：张伟", "项目名称：￥洗车", "消费数量：￥1", "剩余数量：7", "消费时间：", "持卡人签名："})
        EXPECT_THAT(receipt, HasSubstr(line));
}

TEST_F(TimesCsumDlgTest, ALostCommissionAnswerIsSentAgainAndAnsweredAsTheSuccessItWas) {
    openLiveWithStaff();
    // The server commits the commission and then drops its answer, so the dialog sees a lost link
    // after the booking is in.
    ASSERT_TRUE(m_live->server.injectFault("ADD_TIMES_COMMISSION", "drop-after-commit"));
    ASSERT_TRUE(chooseWashWithStaff());
    // Sent again: the back office has this commission already and answers it as done.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    m_dialog->onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !journal().empty() && journal().back() == "ADD_TIMES_COMMISSION:completed"; }, 10000))
        << m_boxes.texts().join("|").toStdString();
    // The resent commission is answered as done, so the commission error box must never appear.
    EXPECT_THAT(m_boxes.texts(), ::testing::Not(::testing::Contains(utf8("消费成功，添加提成信息错误!"))));
    EXPECT_EQ(usesNow("100001").at("洗车"), 7u) << "used once";
    const std::vector<std::string> steps = journal();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "TIMES_ITEM_CONSUME:sent"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "ADD_TIMES_COMMISSION:sent"), 2);
    EXPECT_TRUE(button(1).isEnabled());
}

TEST_F(TimesCsumDlgTest, ALostUseAnswerIsAskedAboutAndNeverBookedTwice) {
    openLiveWithStaff();
    // This time the use itself is committed and its answer dropped, so the dialog cannot know
    // whether it was booked.
    ASSERT_TRUE(m_live->server.injectFault("TIMES_ITEM_CONSUME", "drop-after-commit"));
    ASSERT_TRUE(chooseWashWithStaff());
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    m_dialog->onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    // The question compares the uses before sending with the count read back afterwards, 8 and
    // then 7, so the person at the counter can tell that the use went through.
    EXPECT_THAT(question, HasSubstr("发送前剩余次数：8"));
    EXPECT_THAT(question, HasSubstr("现在剩余次数：7"));
    EXPECT_EQ(usesNow("100001").at("洗车"), 7u);
    // With the use's outcome unknown, no commission is sent and the use is never resent.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"TIMES_ITEM_CONSUME:sent", "TIMES_ITEM_CONSUME:unknown", ":paid"}));
}

}  // namespace
