// Punch-card purchase through its real widgets: the kinds, the member's current uses, the amount worked out
// from the uses, the checks in their order and the BUY_TIMES request; against the reference back office:
// the uses grow once, the receipt shows its lines, and a lost answer is asked about and never booked twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <map>

#include "member/CTimesBuyDlg.h"
#include "member/ConsumeRules.h"
#include "tests/member/MemberDialogFixture.h"
#include "widgets/MultiColumnBox.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Builds the dialog on recorded packets and boxes through the fixture. openLive() builds it
// against the reference back office instead.
class TimesBuyDlgTest : public MemberTests::MemberDialogFixture<CTimesBuyDlg> {
protected:
    // The bodies of every BUY_TIMES request sent so far, in order; an empty result means nothing
    // was booked.
    std::vector<Protocol::BuyTimesRequest> purchases() const {
        std::vector<Protocol::BuyTimesRequest> bodies;
        for (const auto& request : sent<Protocol::Command::BuyTimes>()) bodies.push_back(request.body);
        return bodies;
    }
    // The uses of the card's punch cards as the back office holds them now, by name.
    std::map<std::string, uint32_t> usesNow(const std::string& card) {
        // Asked through the observer's own connection, not the dialog's. A missing reply fails the
        // test and leaves the map empty, so a later at() throws as well.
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
    // Leaves the uses field for the amount, as the cashier does.
    void moveToAmount() {
        // Focus changes reach the widgets only in the active window. Without it, leaving the uses
        // field would not work out the amount.
        QApplication::setActiveWindow(m_dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        edit(CTimesBuyDlg::kBuyEdit).setFocus(Qt::TabFocusReason);
        edit(CTimesBuyDlg::kAmountEdit).setFocus(Qt::TabFocusReason);
    }
    // Fills in a purchase of `uses` of the first kind for the member found by `card`.
    bool fillInLive(const QString& card, const QString& uses, const QString& bonus) {
        // Waits for the four kinds of the demo shop, then for the member's current uses, before
        // typing anything.
        if (!QTest::qWaitFor([&] { return m_dialog->nameBox().count() == 4; }, 10000)) return false;
        if (!findLiveMember(card)) return false;
        if (!QTest::qWaitFor([&] { return !m_dialog->currentShown().empty(); }, 10000)) return false;
        type(CTimesBuyDlg::kBuyEdit, uses);
        type(CTimesBuyDlg::kBonusEdit, bonus);
        moveToAmount();
        type(CMemberDialog::kPasswordEdit, "123456");
        button(CMemberDialog::kCashRadio).click();
        return true;
    }
};

TEST_F(TimesBuyDlgTest, TheAmountIsUsesTimesPriceAndTheChecksComeInOrder) {
    CTimesBuyDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("购买次数"));
    ASSERT_EQ(sent<Protocol::Command::GetTimesCardNames>().size(), 1u);
    EXPECT_EQ(edit(CTimesBuyDlg::kBonusEdit).text(), "0");
    // Each onOk below trips exactly one check; the messages are compared in order further down.
    dialog.onOk();  // no member
    findMember("100001", {MemberTests::member("100001", "张伟")});
    const auto asked = sent<Protocol::Command::GetTimesCardDetails>();
    ASSERT_EQ(asked.size(), 1u);
    // Details are asked under their own selector, so their reply is told apart from the other
    // requests of this dialog.
    EXPECT_EQ(asked[0].inner.selector, CTimesBuyDlg::kDetailsSelector);
    EXPECT_EQ(asked[0].body.cardNumber, "100001");
    Protocol::GetTimesCardDetailsReply held;
    held.items.items.resize(2);
    held.items.items[0].timesItemName = "洗车";
    held.items.items[0].remainingTimes = 8;
    held.items.items[1].timesItemName = "足疗";
    held.items.items[1].remainingTimes = 3;
    const std::vector<uint8_t> details = MemberTests::replyBody(held);
    dialog.onDetailsReply(details.data(), details.size());
    // Line endings are stripped of '\r' so the comparison does not depend on them.
    EXPECT_EQ(QString::fromStdString(dialog.currentShown()).remove('\r'),
              utf8("(1) 次数名称：洗车，剩余次数：8\n(2) 次数名称：足疗，剩余次数：3"));

    dialog.onOk();  // no kind yet
    Protocol::GetTimesCardNamesReply names;
    names.names.items.resize(2);
    names.names.items[0].timesName = "洗车";
    names.names.items[0].unitPrice = 25.5f;
    names.names.items[1].timesName = "足疗";
    names.names.items[1].unitPrice = 68;
    const std::vector<uint8_t> body = MemberTests::replyBody(names);
    dialog.onNamesReply(body.data(), body.size());
    ASSERT_EQ(dialog.nameBox().count(), 2);
    EXPECT_EQ(dialog.nameBox().currentText(), utf8("洗车"));
    // The price of 25.5 is shown with two decimals.
    EXPECT_EQ(WexoWidgets::multiColumnText(dialog.nameBox(), 0, 2), utf8("单价:25.50"));
    edit(CTimesBuyDlg::kBonusEdit).clear();
    dialog.onOk();  // bonus empty
    type(CTimesBuyDlg::kBonusEdit, "1");
    type(CTimesBuyDlg::kBuyEdit, "3");
    moveToAmount();
    // Leaving the uses field sets the amount to 3 × 25.50 = 76.50; the 1 bonus use is not charged.
    EXPECT_EQ(edit(CTimesBuyDlg::kAmountEdit).text(), "76.50");
    edit(CTimesBuyDlg::kAmountEdit).clear();
    dialog.onOk();  // no amount
    // "inf" is not a finite amount and gets the same message as an empty one.
    edit(CTimesBuyDlg::kAmountEdit).setText("inf");
    button(CMemberDialog::kBankCardRadio).click();
    dialog.onOk();  // no finite amount
    dialog.clearPaymentKind();
    // Leaving the uses field again rewrites the amount as 76.50, so the only check left to fail is
    // the cleared payment kind.
    moveToAmount();
    dialog.onOk();  // no payment
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请选择一个次卡项目!"),
                            utf8("请输入购买数量!"), utf8("请输入支付金额!"), utf8("请输入支付金额!"),
                            utf8("请选择支付方式!")));
    EXPECT_THAT(purchases(), IsEmpty());

    button(CMemberDialog::kBankCardRadio).click();
    dialog.onOk();
    ASSERT_EQ(purchases().size(), 1u);
    // The amount travels in yuan as a float, 76.5, not as 7650.
    EXPECT_FLOAT_EQ(purchases()[0].paidAmount, 76.5f) << "yuan, not fen";
    EXPECT_EQ(purchases()[0].consumeKind, 6);
    EXPECT_EQ(purchases()[0].timesName, "洗车");
    EXPECT_EQ(purchases()[0].buyTimes, 3u);
    EXPECT_EQ(purchases()[0].bonusTimes, 1u);

    Protocol::BuyTimesReply refused;
    refused.result = 6;
    const std::vector<uint8_t> refusal = MemberTests::replyBody(refused);
    dialog.onBuyReply(refusal.data(), refusal.size());
    // A refused purchase shows the back office's message and keeps the entry, so the cashier can
    // try again without retyping.
    EXPECT_EQ(m_boxes.lastText(), utf8("余额不足!"));
    EXPECT_EQ(edit(CTimesBuyDlg::kBuyEdit).text(), "3");
    EXPECT_EQ(edit(CTimesBuyDlg::kAmountEdit).text(), "76.50");
}

TEST_F(TimesBuyDlgTest, APurchaseAgainstTheBackOfficeAddsTheUsesOnce) {
    CTimesBuyDlg& dialog = openLive(Protocol::ReplyTarget::CTimesBuyDlg);
    ASSERT_TRUE(fillInLive("100001", "3", "1"));
    EXPECT_EQ(edit(CTimesBuyDlg::kAmountEdit).text(), "76.50");
    screenshotWithLookup("times-buy-with-lookup", CTimesBuyDlg::kLookupOffset);
    // Two quick clicks on OK must still book a single purchase, as the journal below shows.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("消费成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    // The card held 8 uses before: 8 + 3 bought + 1 bonus = 12.
    EXPECT_EQ(usesNow("100001").at("洗车"), 12u);
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line : {"会员：张伟", "项目名称：￥洗车", "购买数量：￥3", "赠送数量：￥1",
                             "全部数量合计：12", "消费时间：", "持卡人签名："})
        EXPECT_THAT(receipt, HasSubstr(line));
    EXPECT_EQ(journal(), (std::vector<std::string>{"BUY_TIMES:sent", "BUY_TIMES:completed"}));
    // After a success the entry is cleared and the bonus returns to "0".
    EXPECT_EQ(edit(CTimesBuyDlg::kBonusEdit).text(), "0") << "reset";

    // A points card cannot buy uses: refused, the entry kept.
    ASSERT_TRUE(fillInLive("100003", "2", "0"));
    edit(CMemberDialog::kPasswordEdit).clear();
    dialog.onOk();
    // The button is free again once the refusal has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("积分卡不能购买次数!"));
    EXPECT_EQ(edit(CTimesBuyDlg::kBuyEdit).text(), "2");
}

// The back office may name a member's punch cards otherwise than the kinds on sale: the evidence beside an
// unknown purchase is every card of the member, before and now, never a name looked up among them.
TEST_F(TimesBuyDlgTest, AnUnknownPurchaseShowsEveryCardOfTheMemberBeforeAndNow) {
    CTimesBuyDlg& dialog = open();
    const auto answerCards = [&](uint32_t washes) {
        Protocol::GetTimesCardDetailsReply held;
        held.items.items.resize(2);
        // The member's card carries a longer name than the kind on sale, "洗车", so no lookup by
        // kind name would find it.
        held.items.items[0].timesItemName = "洗车(十次卡)";
        held.items.items[0].remainingTimes = washes;
        held.items.items[1].timesItemName = "足疗";
        held.items.items[1].remainingTimes = 3;
        const std::vector<uint8_t> body = MemberTests::replyBody(held);
        dialog.onDetailsReply(body.data(), body.size());
    };
    Protocol::GetTimesCardNamesReply names;
    names.names.items.resize(1);
    names.names.items[0].timesName = "洗车";
    names.names.items[0].unitPrice = 25;
    const std::vector<uint8_t> kinds = MemberTests::replyBody(names);
    dialog.onNamesReply(kinds.data(), kinds.size());
    findMember("100001", {MemberTests::member("100001", "张伟")});
    answerCards(8);
    type(CTimesBuyDlg::kBuyEdit, "2");
    type(CTimesBuyDlg::kAmountEdit, "50");
    button(CMemberDialog::kCashRadio).click();
    dialog.onOk();
    ASSERT_EQ(purchases().size(), 1u);
    const uint8_t unreadable[] = {0, 'x'};
    // A BUY_TIMES answer the dialog cannot parse leaves the outcome unknown.
    dialog.onBuyReply(unreadable, sizeof unreadable);
    // An unknown outcome triggers a fresh fetch of the member's cards; the question waits for that
    // reply.
    ASSERT_EQ(sent<Protocol::Command::GetTimesCardDetails>().size(), 2u) << "the cards fetched afresh";
    answerCards(10);
    const std::string question = m_boxes.lastText().toStdString();
    // The question lists every card before and now, including ones unrelated to the purchase.
    EXPECT_THAT(question, HasSubstr("发送前的次卡：洗车(十次卡) 8次，足疗 3次"));
    EXPECT_THAT(question, HasSubstr("会员现在的次卡：洗车(十次卡) 10次，足疗 3次"));
    // Asking about the outcome never sends the purchase again.
    EXPECT_EQ(purchases().size(), 1u);
}

TEST_F(TimesBuyDlgTest, APurchaseWhoseAnswerIsLostIsAskedAboutAndNeverBookedTwice) {
    CTimesBuyDlg& dialog = openLive(Protocol::ReplyTarget::CTimesBuyDlg);
    // The back office commits the purchase and then drops its answer, so the dialog cannot learn
    // the outcome from the reply.
    ASSERT_TRUE(m_live->server.injectFault("BUY_TIMES", "drop-after-commit"));
    ASSERT_TRUE(fillInLive("100001", "2", "0"));
    // The cashier answers Yes to the question about the lost purchase.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr("购买数量：2，赠送数量：0"));
    EXPECT_THAT(question, HasSubstr("发送前的次卡：洗车 8次"));
    EXPECT_THAT(question, HasSubstr("会员现在的次卡：洗车 10次"));
    // Before the purchase there were 8 uses: 8 + 2 = 10 shows a single booking.
    EXPECT_EQ(usesNow("100001").at("洗车"), 10u) << "bought once";
    // No second BUY_TIMES:sent follows the unknown outcome; the Yes is recorded as ":paid".
    EXPECT_EQ(journal(), (std::vector<std::string>{"BUY_TIMES:sent", "BUY_TIMES:unknown", ":paid"}));
}

}  // namespace
