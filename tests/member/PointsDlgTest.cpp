// Give points and redeem points driven through their real widgets: the refused inputs, the items list,
// the requests, the answers and the receipts; against the reference back office: the points change once,
// a redemption beyond the member's points is refused, and a lost answer is asked about, never booked twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>

#include "common/Md5.h"
#include "member/CAddScoreDlg.h"
#include "member/CMemScoreDlg.h"
#include "member/ConsumeRules.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Builds one entry of the give-points items list the back office would return.
Protocol::GivePointsItem item(const std::string& name, uint32_t points) {
    Protocol::GivePointsItem given;
    given.itemName = name;
    given.itemPoints = points;
    return given;
}

class AddScoreDlgTest : public MemberTests::MemberDialogFixture<CAddScoreDlg> {
protected:
    // Collects just the decoded bodies of every GivePoints request the dialog has sent so far.
    std::vector<Protocol::GivePointsRequest> gifts() const {
        std::vector<Protocol::GivePointsRequest> bodies;
        for (const auto& request : sent<Protocol::Command::GivePoints>())
            bodies.push_back(request.body);
        return bodies;
    }
    // Encodes the reply and feeds it straight to the dialog's handler, as if it had come from the
    // network.
    void answerItems(const std::vector<Protocol::GivePointsItem>& items) {
        Protocol::GetGivePointsItemsReply reply;
        reply.items.items = items;
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onItemsReply(body.data(), body.size());
    }
    // Clears the editable text before typing, so each case starts empty and keystrokes are not
    // appended to the previous entry.
    void typePoints(const QString& text) {
        m_dialog->pointsBox().setFocus();
        m_dialog->pointsBox().setEditText(QString());
        QTest::keyClicks(&m_dialog->pointsBox(), text);
    }
    void replyWith(const Protocol::GivePointsReply& reply) {
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onGivePointsReply(body.data(), body.size());
    }
};

TEST_F(AddScoreDlgTest, OpeningAsksForTheItemsAndAPickedItemGivesItsPoints) {
    // Opening sends one items request for merchant M0001, shop S01 and scope "*", rows 0 to 100,
    // and puts focus on the points box.
    CAddScoreDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("赠送积分"));
    const auto asked = sent<Protocol::Command::GetGivePointsItems>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body.merchantCode, "M0001");
    EXPECT_EQ(asked[0].body.shopCode, "S01");
    EXPECT_EQ(asked[0].body.scope, "*");
    EXPECT_EQ(asked[0].body.firstRow, 0u);
    EXPECT_EQ(asked[0].body.rowCount, 100u);
    EXPECT_TRUE(focused(dialog.pointsBox()));

    answerItems({item("生日赠送", 100), item("推荐新会员", 50)});
    QComboBox& box = dialog.pointsBox();
    ASSERT_EQ(box.count(), 2);
    // Each item shows its points in column 0 and its name in column 1, and the points are what the
    // box's text takes when that item is picked.
    EXPECT_EQ(box.model()->index(1, 0).data().toString(), "50");
    EXPECT_EQ(box.model()->index(1, 1).data().toString(), utf8("推荐新会员"));
    EXPECT_EQ(box.currentText(), "") << "no item is picked by itself";
    box.setCurrentIndex(1);
    EXPECT_EQ(box.currentText(), "50");

    findMember("100002", {MemberTests::member("100002", "王芳")});
    type(CMemberDialog::kPasswordEdit, "8888");
    dialog.onOk();
    const std::vector<Protocol::GivePointsRequest> sentGifts = gifts();
    ASSERT_EQ(sentGifts.size(), 1u);
    EXPECT_EQ(sentGifts[0].cardNumber, "100002");
    EXPECT_EQ(sentGifts[0].pointsGiven, 50u);
    EXPECT_EQ(sentGifts[0].authKind, 2);
    EXPECT_EQ(sentGifts[0].operatorName, "cashier");
    EXPECT_EQ(sentGifts[0].swipePasswordInUse, 0);
    EXPECT_EQ(sentGifts[0].byte1, 2);
    // The digest is the MD5 of card number, points and the MD5 of the password: "100002" followed
    // by "50" gives "10000250".
    EXPECT_EQ(sentGifts[0].checkDigest, WexoCommon::Md5Hex("10000250" + WexoCommon::Md5Hex("8888")));
    // The OK button stays disabled after sending, until an answer arrives, so the same entry
    // cannot be sent twice meanwhile.
    EXPECT_FALSE(button(1).isEnabled());

    // Two bytes are too short to decode as an items reply, so a parse failure message is expected.
    const uint8_t unreadableItems[] = {0, 1};
    dialog.onItemsReply(unreadableItems, sizeof unreadableItems);
    EXPECT_EQ(m_boxes.lastText(), utf8("获取获取赠送积分项目包解析失败!"));
}

TEST_F(AddScoreDlgTest, PointsMissingOrNotAboveZeroAreRefused) {
    struct Case {
        QString typed;
        const char* message;
    };
    CAddScoreDlg& dialog = open();
    // With no member chosen, the member message comes first, before any check on the points.
    dialog.onOk();
    EXPECT_EQ(m_boxes.lastText(), utf8("请输入正确的卡号/手机号或者选择一个会员!"));
    findMember("100002", {MemberTests::member("100002", "王芳")});
    // Non-numeric text gets the same message as zero or a negative number. Empty text gets its own
    // message. None of these sends a request.
    for (const Case& c : {Case{"", "请输入赠送积分!"}, Case{"0", "赠送积分不能小于等于0!"},
                          Case{"-5", "赠送积分不能小于等于0!"}, Case{"abc", "赠送积分不能小于等于0!"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        typePoints(c.typed);
        dialog.onOk();
        EXPECT_EQ(m_boxes.lastText(), utf8(c.message));
    }
    EXPECT_THAT(gifts(), IsEmpty());
}

TEST_F(AddScoreDlgTest, AnswersAndTheReceiptWithThePointsInTheMoneyFormat) {
    CAddScoreDlg& dialog = open();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    typePoints("50");
    // Each result code maps to its own message. The typed 50 stays in the box so the cashier can
    // send again, and each loop sends a fresh request.
    for (const auto& [result, message] : std::vector<std::pair<int, const char*>>{{1, "密码不正确!"},
                                                                                  {2, "会员不存在!"},
                                                                                  {3, "信息错误!"},
                                                                                  {4, "会员已经冻结!"},
                                                                                  {8, "未知错误!"}}) {
        dialog.onOk();
        Protocol::GivePointsReply refused;
        refused.result = uint8_t(result);
        replyWith(refused);
        EXPECT_EQ(m_boxes.lastText(), utf8(message));
        EXPECT_EQ(dialog.pointsBox().currentText(), "50");
    }
    const uint8_t unreadable[] = {0, 'S'};
    dialog.onOk();
    // The scripted No answers the question the dialog asks when the reply cannot be read. The
    // button then stays disabled while the outcome is unknown.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    dialog.onGivePointsReply(unreadable, sizeof unreadable);
    EXPECT_THAT(m_boxes.texts(), Contains(utf8("赠送积分获取包解析失败!")));
    EXPECT_FALSE(button(1).isEnabled()) << "unknown until the cashier says";
    const std::vector<uint8_t> fresh = MemberTests::memberReplyBody({MemberTests::member("100002", "王芳")});
    // A fresh record for the same member shows the points as they are now. Per the assertions,
    // this re-enables sending and keeps the typed 50.
    m_lookup->onQueryMemberReply(fresh.data(), fresh.size());  // the evidence: the points now
    EXPECT_TRUE(button(1).isEnabled()) << "not given: the entry may be sent again";
    EXPECT_EQ(dialog.pointsBox().currentText(), "50");

    findMember("100002", {MemberTests::member("100002", "王芳")});
    dialog.onOk();
    Protocol::GivePointsReply booked;
    booked.serialNumber = "P1";
    booked.pointsAfter = 910;
    replyWith(booked);
    EXPECT_EQ(m_boxes.lastText(), utf8("赠送成功!"));
    const std::vector<std::string> lines = m_printed.texts();
    // Given points are printed in money format, so 50 becomes ￥50.00, and the receipt has no
    // payment-method line. After a success the points box and the chosen member are both cleared.
    for (const char* line :
         {"流水号：P1", "会员：王芳", "赠送积分：￥50.00", "积分余额：910", "持卡人签名："})
        EXPECT_THAT(lines, Contains(line));
    for (const std::string& line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("支付方式")));
    EXPECT_EQ(dialog.pointsBox().currentText(), "");
    EXPECT_EQ(m_lookup->selectedRecord(), nullptr);
}

TEST_F(AddScoreDlgTest, GivingPointsAgainstTheBackOfficeAddsThemOnce) {
    CAddScoreDlg& dialog = openLive(Protocol::ReplyTarget::CAddScoreDlg);
    // The reference back office supplies five items, which must arrive before one can be picked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.pointsBox().count() == 5; }, 10000));
    const std::optional<Protocol::MemberRecord> before = memberNow("100001");
    ASSERT_TRUE(before);
    const int picked = dialog.pointsBox().findText("50");
    ASSERT_GE(picked, 0);
    dialog.pointsBox().setCurrentIndex(picked);
    ASSERT_TRUE(findLiveMember("100001"));
    type(CMemberDialog::kPasswordEdit, "123456");
    screenshotWithLookup("give-points-with-lookup", CAddScoreDlg::kLookupOffset);
    // The second click comes while the first request is still outstanding. The points must still
    // rise by exactly 50, showing only one booking.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("赠送成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(memberNow("100001")->points, before->points + 50);
    const std::string receipt = pdfText(dialog.lastReceipt());
    EXPECT_THAT(receipt, HasSubstr("赠送积分：￥50.00"));
    EXPECT_THAT(receipt, HasSubstr("积分余额：" + std::to_string(before->points + 50)));
    EXPECT_THAT(receipt, HasSubstr("会员：张伟"));
}

TEST_F(AddScoreDlgTest, AnAnswerLostAfterTheBookingIsAskedAboutAndNeverBookedTwice) {
    CAddScoreDlg& dialog = openLive(Protocol::ReplyTarget::CAddScoreDlg);
    const std::optional<Protocol::MemberRecord> before = memberNow("100002");
    ASSERT_TRUE(before);
    // The back office books the gift and then drops its answer, so the dialog cannot tell whether
    // the points were given.
    ASSERT_TRUE(m_live->server.injectFault("GIVE_POINTS", "drop-after-commit"));
    typePoints("30");
    ASSERT_TRUE(findLiveMember("100002"));
    // Yes answers the question asked about the lost answer. After reconnecting, the dialog
    // re-enables OK once the member's current points settle the outcome.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("赠送积分：30"));
    EXPECT_THAT(m_boxes.lastText().toStdString(),
                HasSubstr("会员现在的积分：" + std::to_string(before->points + 30)));
    EXPECT_EQ(memberNow("100002")->points, before->points + 30);
    // The journal shows one send, one unknown outcome, then the paid result, and the points rose
    // by 30 only once.
    EXPECT_EQ(journal(), (std::vector<std::string>{"GIVE_POINTS:sent", "GIVE_POINTS:unknown", ":paid"}));
}

// --- Redeem points ---

class MemScoreDlgTest : public MemberTests::MemberDialogFixture<CMemScoreDlg> {
protected:
    // Returns the whole sent records, not only the bodies, because the tests also check the inner
    // selector.
    std::vector<MemberTests::SentRequest<Protocol::ConsumeRequest>> redemptions() const {
        return sent<Protocol::Command::Consume>();
    }
    void replyWith(const Protocol::ConsumeReply& reply) {
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onConsumeReply(body.data(), body.size());
    }
};

TEST_F(MemScoreDlgTest, TheRedemptionIsAConsumptionOfKindTwoWithNoAmount) {
    CMemScoreDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("积分兑换"));
    // Focus opens on the points edit. The first onOk lacks a member, the second lacks points,
    // giving the two messages in that order.
    EXPECT_TRUE(focused(edit(CMemScoreDlg::kPointsEdit)));
    dialog.onOk();
    findMember("100003", {MemberTests::member("100003", "李娜")});
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请输入积分!")));
    // Enter in the points moves to the card, and from the card to the password.
    edit(CMemScoreDlg::kPointsEdit).setFocus();
    QTest::keyClick(&edit(CMemScoreDlg::kPointsEdit), Qt::Key_Return);
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));

    struct Case {
        QString typed;
        uint32_t points;
        const char* digestPoints;
    };
    // "-5" is not refused here: it is sent as uint32_t(-5), that is 4294967291 points, while the
    // digest keeps the typed text "-5".
    for (const Case& c : {Case{"300", 300, "300"}, Case{"-5", uint32_t(-5), "-5"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clearing the captured packets lets each case see only the request it sent.
        m_sink.packets.clear();
        findMember("100003", {MemberTests::member("100003", "李娜")});
        type(CMemScoreDlg::kPointsEdit, c.typed);
        type(CMemberDialog::kPasswordEdit, "1");
        dialog.onOk();
        const auto sentNow = redemptions();
        ASSERT_EQ(sentNow.size(), 1u);
        EXPECT_EQ(sentNow[0].inner.selector, CMemScoreDlg::kConsumeSelector);
        const Protocol::ConsumeRequest& request = sentNow[0].body;
        EXPECT_EQ(request.consumeKind, 2);
        EXPECT_EQ(request.cardNumber, "100003");
        EXPECT_FLOAT_EQ(request.beforeDiscountAmount, 0);
        EXPECT_FLOAT_EQ(request.discount1, 1000);
        EXPECT_FLOAT_EQ(request.discount2, 1000);
        EXPECT_FLOAT_EQ(request.payAmount, 0);
        EXPECT_EQ(request.pointsToAdd, c.points);
        EXPECT_EQ(request.note, "");
        EXPECT_EQ(request.flag2, 2);
        EXPECT_EQ(request.value1, 2u);
        // A redemption has a money amount of 0, so the digest is card "100003", then "0.00", then
        // the typed points, then the MD5 of the password.
        EXPECT_EQ(request.checkDigest,
                  WexoCommon::Md5Hex(std::string("1000030.00") + c.digestPoints + WexoCommon::Md5Hex("1")));
        Protocol::ConsumeReply refused;
        refused.result = 7;
        // Result 7 means the member lacks points. The typed points remain for correction.
        replyWith(refused);
        EXPECT_EQ(m_boxes.lastText(), utf8("会员积分不足!"));
        EXPECT_EQ(edit(CMemScoreDlg::kPointsEdit).text(), c.typed);
    }
}

TEST_F(MemScoreDlgTest, ABookedRedemptionPrintsThePointsAsTyped) {
    CMemScoreDlg& dialog = open();
    findMember("100003", {MemberTests::member("100003", "李娜")});
    type(CMemScoreDlg::kPointsEdit, "300");
    dialog.onOk();
    Protocol::ConsumeReply booked;
    booked.serialNumber = "C9";
    booked.pointsAfter = 4700;
    booked.balanceAfter = 0;
    replyWith(booked);
    EXPECT_EQ(m_boxes.lastText(), utf8("兑换成功!"));
    const std::vector<std::string> lines = m_printed.texts();
    // Unlike given points, redeemed points print exactly as typed, so 300 becomes ￥300. The
    // receipt adds the account balance and an integral-redemption payment method.
    for (const char* line : {"流水号：C9", "会员：李娜", "兑换积分：￥300", "账户余额：￥0.00",
                             "积分余额：4700", "支付方式：积分兑换"})
        EXPECT_THAT(lines, Contains(line));
    EXPECT_EQ(edit(CMemScoreDlg::kPointsEdit).text(), "");
}

TEST_F(MemScoreDlgTest, RedeemingAgainstTheBackOfficeTakesThePointsOnceAndRefusesMoreThanHeld) {
    CMemScoreDlg& dialog = openLive(Protocol::ReplyTarget::CMemScoreDlg);
    const std::optional<Protocol::MemberRecord> before = memberNow("100003");
    ASSERT_TRUE(before);
    // One point more than the member holds must be refused by the back office itself, since
    // nothing is checked locally.
    type(CMemScoreDlg::kPointsEdit, QString::number(before->points + 1));
    ASSERT_TRUE(findLiveMember("100003"));
    screenshotWithLookup("redeem-points-with-lookup", CMemScoreDlg::kLookupOffset);
    dialog.onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("会员积分不足!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();

    type(CMemScoreDlg::kPointsEdit, "300");
    // A double click must take the 300 points only once.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("兑换成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(memberNow("100003")->points, before->points - 300);
    const std::string receipt = pdfText(dialog.lastReceipt());
    EXPECT_THAT(receipt, HasSubstr("兑换积分：￥300"));
    EXPECT_THAT(receipt, HasSubstr("支付方式：积分兑换"));
    EXPECT_THAT(receipt, HasSubstr("积分余额：" + std::to_string(before->points - 300)));
}

TEST_F(MemScoreDlgTest, AnAnswerLostAfterTheBookingIsAskedAboutAndNeverBookedTwice) {
    CMemScoreDlg& dialog = openLive(Protocol::ReplyTarget::CMemScoreDlg);
    const std::optional<Protocol::MemberRecord> before = memberNow("100003");
    ASSERT_TRUE(before);
    // The back office books the redemption and then drops its answer. The Yes reply and the
    // reconnect must resolve it from the member's current points, with no second booking.
    ASSERT_TRUE(m_live->server.injectFault("CONSUME", "drop-after-commit"));
    type(CMemScoreDlg::kPointsEdit, "200");
    ASSERT_TRUE(findLiveMember("100003"));
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("兑换积分：200"));
    EXPECT_THAT(m_boxes.lastText().toStdString(),
                HasSubstr("会员现在的积分：" + std::to_string(before->points - 200)));
    EXPECT_EQ(memberNow("100003")->points, before->points - 200);
    EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":paid"}));
}

}  // namespace
