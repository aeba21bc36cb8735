// Recharge driven through its real widgets: the checks in their order, the RECHARGE request, the answers
// and the receipt; against the reference back office: the balance grows by amount and bonus once, a
// punch card is refused, a lost answer is put to the cashier and never booked twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/Md5.h"
#include "member/BookingPrompts.h"
#include "member/CInMoneyDlg.h"
#include "member/ConsumeRules.h"
#include "tests/member/MemberDialogFixture.h"

using namespace Member;
using MemberTests::utf8;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class InMoneyDlgTest : public MemberTests::MemberDialogFixture<CInMoneyDlg> {
protected:
    // Also checks that every Recharge went out with the dialog's selector, so a wrong selector
    // fails any test that reads the requests.
    std::vector<Protocol::RechargeRequest> recharges() const {
        std::vector<Protocol::RechargeRequest> bodies;
        for (const auto& request : sent<Protocol::Command::Recharge>()) {
            EXPECT_EQ(request.inner.selector, CInMoneyDlg::kRechargeSelector);
            bodies.push_back(request.body);
        }
        return bodies;
    }
    void replyWith(const Protocol::RechargeReply& reply) {
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onRechargeReply(body.data(), body.size());
    }
    // Fills amount, bonus, member (through a canned lookup reply) and password, but not the
    // payment, so each test chooses the payment radio itself.
    void fillIn(const QString& amount, const QString& bonus) {
        type(CInMoneyDlg::kRechargeEdit, amount);
        type(CInMoneyDlg::kBonusEdit, bonus);
        findMember("100002", {MemberTests::member("100002", "王芳")});
        type(CMemberDialog::kPasswordEdit, "8888");
    }
};

// A fresh dialog starts with no payment. The three OKs show the order of the checks: payment
// first, then member (typed text that found nobody does not count), then the amount.
TEST_F(InMoneyDlgTest, ChecksComeInOrderPaymentFirst) {
    CInMoneyDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("会员充值"));
    EXPECT_TRUE(focused(edit(CInMoneyDlg::kRechargeEdit)));
    EXPECT_EQ(dialog.paymentKind(), kNoPayment);
    dialog.onOk();  // nothing typed: the payment is asked for before the member
    type(CInMoneyDlg::kRechargeEdit, "100");
    button(CMemberDialog::kCashRadio).click();
    type(CMemberDialog::kLookupEdit, "999999");  // typed, but the lookup found nobody
    dialog.onOk();
    findMember("100002", {MemberTests::member("100002", "王芳")});
    edit(CInMoneyDlg::kRechargeEdit).clear();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请选择支付方式!"), utf8("请输入正确的卡号/手机号或者选择一个会员!"),
                            utf8("请输入充值金额!")));
    EXPECT_THAT(recharges(), IsEmpty());
}

// Whatever is typed goes out as a finite number or not at all: text that is no number is refused with
// the field's message.
TEST_F(InMoneyDlgTest, AnAmountOrBonusThatIsNoFiniteNumberIsRefused) {
    // 1e999 overflows to infinity, so it is refused like "inf". The bonus is checked after the
    // amount, with its own message.
    const struct {
        QString amount, bonus;
        const char* message;
    } cases[] = {
        {"nan", "", CInMoneyDlg::kEnterAmount},   {"inf", "", CInMoneyDlg::kEnterAmount},
        {"1e999", "", CInMoneyDlg::kEnterAmount}, {"abc", "", CInMoneyDlg::kEnterAmount},
        {"100", "nan", CInMoneyDlg::kBonusWrong}, {"100", "-inf", CInMoneyDlg::kBonusWrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.amount + "/" + c.bonus).toStdString());
        // Each case opens the dialog again, so an entry from the case before cannot carry over.
        CInMoneyDlg& dialog = open();
        fillIn(c.amount, c.bonus);
        button(CMemberDialog::kCashRadio).click();
        // The messages from the lookup are cleared, so only what OK reports is compared.
        m_boxes.clear();
        dialog.onOk();
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(c.message)));
        EXPECT_THAT(recharges(), IsEmpty());
    }
}

TEST_F(InMoneyDlgTest, TheRequestCarriesAmountsTimesAHundredAndTheDigest) {
    struct Case {
        int radio;
        QString bonus;
        uint8_t payKind;
        float bonusFen;
        const char* bonusText;
    };
    // The swipe flag and auth mode 3 give swipePasswordInUse 1 and authKind 1, the same as in the
    // consume rules.
    m_session.featureFlags = kSwipePasswordFlag;
    m_session.memberAuthMode = 3;
    // Cash goes out as payKind 1 and bank card as 2. An empty bonus goes out as 0 fen and "0.00"
    // in the digest, and 20.5 as 2050 fen and "20.50".
    for (const Case& c : {Case{CMemberDialog::kCashRadio, "", 1, 0, "0.00"},
                          Case{CMemberDialog::kBankCardRadio, "20.5", 2, 2050, "20.50"}}) {
        SCOPED_TRACE(c.payKind);
        // The packets are cleared for each case, so recharges() only sees the request of this
        // case.
        m_sink.packets.clear();
        CInMoneyDlg& dialog = open();
        fillIn("100", c.bonus);
        button(c.radio).click();
        dialog.onOk();
        const std::vector<Protocol::RechargeRequest> sent = recharges();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].merchantCode, "M0001");
        EXPECT_EQ(sent[0].shopCode, "S01");
        EXPECT_EQ(sent[0].payKind, c.payKind);
        EXPECT_EQ(sent[0].cardNumber, "100002");
        EXPECT_EQ(sent[0].authKind, 1);
        EXPECT_FLOAT_EQ(sent[0].rechargeAmount, 10000);
        EXPECT_FLOAT_EQ(sent[0].bonusAmount, c.bonusFen);
        EXPECT_EQ(sent[0].value1, 0u);
        EXPECT_EQ(sent[0].operatorName, "cashier");
        EXPECT_EQ(sent[0].text1, "");
        EXPECT_EQ(sent[0].byte1, 2);
        EXPECT_EQ(sent[0].swipePasswordInUse, 1);
        // The digest is MD5 hex of card "100002", amount "100.00", the bonus text and
        // Md5Hex("8888"), the password typed by fillIn.
        EXPECT_EQ(sent[0].checkDigest,
                  WexoCommon::Md5Hex(std::string("100002100.00") + c.bonusText + WexoCommon::Md5Hex("8888")));
        // One request at a time.
        EXPECT_FALSE(button(1).isEnabled());
        // With a request in flight, calling onOk directly still sends nothing, not just the
        // disabled button.
        dialog.onOk();
        EXPECT_EQ(recharges().size(), 1u);
    }
}

TEST_F(InMoneyDlgTest, RefusalsKeepTheEntryAndSendTheCashierBackWhereTheFaultIs) {
    struct Case {
        int result;
        const char* message;
        bool focusOnCard;
    };
    CInMoneyDlg& dialog = open();
    fillIn("100", "");
    button(CMemberDialog::kBankCardRadio).click();
    // Card problems (1, 3, 4, 5) send the focus to the card field. Wrong information, wrong
    // password and unknown codes do not, and code 9 has no text of its own.
    for (const Case& c :
         {Case{1, "会员卡号不存在!", true}, Case{2, "信息不正确!", false}, Case{3, "会员已经冻结!", true},
          Case{4, "该卡不是储值卡不能储值!", true}, Case{5, "会员已经过期，不能充值!", true},
          Case{6, "密码不正确!", false}, Case{9, "未知错误!", false}}) {
        SCOPED_TRACE(c.result);
        // Finding the member leaves the focus on the password, so a focus on the card field
        // afterwards can only come from the refusal.
        findMember("100002", {MemberTests::member("100002", "王芳")});  // the focus is on the password
        dialog.onOk();
        ASSERT_FALSE(button(1).isEnabled());
        Protocol::RechargeReply refused;
        refused.result = uint8_t(c.result);
        replyWith(refused);
        EXPECT_EQ(m_boxes.lastText(), utf8(c.message));
        EXPECT_TRUE(button(1).isEnabled());
        EXPECT_EQ(focused(edit(CMemberDialog::kLookupEdit)), c.focusOnCard);
        // After each refusal the amount, payment and selected member are kept, so the same entry
        // can be sent again after a fix.
        EXPECT_EQ(edit(CInMoneyDlg::kRechargeEdit).text(), "100");
        EXPECT_EQ(dialog.paymentKind(), kBankCardPayment);
        EXPECT_NE(m_lookup->selectedRecord(), nullptr);
    }
    EXPECT_TRUE(m_printed.events.empty());
}

TEST_F(InMoneyDlgTest, ABookedRechargePrintsResetsAndKeepsThePayment) {
    m_session.receiptFooter = "谢谢惠顾";
    CInMoneyDlg& dialog = open();
    fillIn("100", "");
    button(CMemberDialog::kBankCardRadio).click();
    dialog.onOk();
    Protocol::RechargeReply booked;
    booked.serialNumber = "R20240101000001";
    booked.pointsAfter = 860;
    // Balance is in fen: 35680 is printed as "￥356.80".
    booked.balanceAfter = 35680;
    replyWith(booked);
    EXPECT_EQ(m_boxes.lastText(), utf8("充值成功!"));
    const std::vector<std::string> lines = m_printed.texts();
    for (const char* line :
         {"会员存根", "商户存根", "流水号：R20240101000001", "会员：王芳", "充值金额：￥100.00",
          "赠送金额：￥0.00", "账户余额：￥356.80", "积分余额：860", "支付方式：银行卡支付"})
        EXPECT_THAT(lines, Contains(line));
    // Reset: the fields and the member; the payment choice stays, and focus is on the amount.
    for (int id : {CInMoneyDlg::kRechargeEdit, CInMoneyDlg::kBonusEdit, CMemberDialog::kLookupEdit,
                   CMemberDialog::kPasswordEdit})
        EXPECT_EQ(edit(id).text(), "") << id;
    EXPECT_EQ(m_lookup->selectedRecord(), nullptr);
    EXPECT_FALSE(m_lookup->isVisible());
    EXPECT_EQ(dialog.paymentKind(), kBankCardPayment);
    EXPECT_TRUE(focused(edit(CInMoneyDlg::kRechargeEdit)));
    // The next recharge goes without choosing the payment again.
    fillIn("50", "5");
    dialog.onOk();
    ASSERT_EQ(recharges().size(), 2u);
    EXPECT_EQ(recharges()[1].payKind, 2);
}

TEST_F(InMoneyDlgTest, AnAnswerAfterTheDialogWasReopenedCompletesItsOwnRechargeAndKeepsTheNewEntry) {
    CInMoneyDlg& dialog = open();
    fillIn("100", "10");
    button(CMemberDialog::kCashRadio).click();
    dialog.onOk();
    // Closing and showing the dialog again while the first recharge is still out. The typed 20
    // belongs to a new entry.
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(button(1).isEnabled()) << "the first recharge is still on its way";
    type(CInMoneyDlg::kRechargeEdit, "20");

    Protocol::RechargeReply booked;
    booked.serialNumber = "R7";
    booked.balanceAfter = 36680;
    replyWith(booked);
    // The late answer is matched to the recharge that was sent: message and receipt show its
    // 100.00 and its bonus of 10.00, not the new 20.
    EXPECT_EQ(m_boxes.lastText(), utf8("上一笔充值已成功，流水号：R7，金额：￥100.00"));
    EXPECT_THAT(m_printed.texts(), Contains("充值金额：￥100.00"));
    EXPECT_THAT(m_printed.texts(), Contains("赠送金额：￥10.00"));
    EXPECT_THAT(m_printed.texts(), Contains("会员：王芳"));
    EXPECT_EQ(edit(CInMoneyDlg::kRechargeEdit).text(), "20");
    EXPECT_TRUE(button(1).isEnabled());
    // The same answer again answers nothing.
    replyWith(booked);
    EXPECT_EQ(m_boxes.lastText(), unmatchedReplyText("R7"));
    EXPECT_EQ(recharges().size(), 1u);
}

// However the fresh lookup behind an unknown outcome ends, the question reaches the cashier: with the record
// of the card when a readable answer brought it, else with "余额未能查询"; after "未扣款" OK works again.
TEST_F(InMoneyDlgTest, TheUnknownOutcomeIsAskedHoweverItsLookupEnds) {
    struct Case {
        const char* how;
        std::function<void()> end;  // what happens to the lookup of the question
        const char* evidence;
    };
    Protocol::MemberRecord now = MemberTests::member("100002", "王芳");
    now.balance = 30000;
    // Feeds a reply to the lookup widget, which is where the fresh lookup behind the question
    // sends its answer.
    const auto answerLookup = [this](const std::vector<uint8_t>& body) {
        m_lookup->onQueryMemberReply(body.data(), body.size());
    };
    // Only a readable answer that contains card 100002 gives the balance, 30000 fen shown as
    // "￥300.00". Every other ending falls back to "余额未能查询".
    const std::vector<Case> cases{
        {"the card among several members",
         [&] { answerLookup(MemberTests::memberReplyBody({MemberTests::member("100001", "张伟"), now})); },
         "会员现在的余额：￥300.00"},
        {"only another card", [&] { answerLookup(MemberTests::memberReplyBody({MemberTests::member("100009", "李四")})); },
         "余额未能查询"},
        {"an unreadable answer", [&] { answerLookup({0, 'x'}); }, "余额未能查询"},
        {"the cashier's own lookup takes the window over",
         [&] {
             type(CMemberDialog::kLookupEdit, "100001");
             QTest::keyClick(&edit(CMemberDialog::kLookupEdit), Qt::Key_Tab);
         },
         "余额未能查询"},
        {"OK again after the dialog was opened again",
         [&] {
             m_dialog->reject();
             m_dialog->show();
             m_dialog->onOk();
         },
         "余额未能查询"},
        {"the connection lost and back",
         [&] {
             m_dialog->onConnectionLost();
             // While the connection is lost, only the unreadable-answer notice has been shown. The
             // question waits for the connection to come back.
             EXPECT_EQ(m_boxes.texts().size(), 1) << "nothing is asked before the connection is back";
             m_dialog->onConnectionBack();
             answerLookup(MemberTests::memberReplyBody({now}));
         },
         "会员现在的余额：￥300.00"},
        {"the connection lost, and the lookup cannot be sent once it is back",
         [&] {
             m_dialog->onConnectionLost();
             // The sink refuses the lookup that is sent again once the connection is back, so the
             // question has to go without a balance.
             m_sink.accept = false;
             m_dialog->onConnectionBack();
             m_sink.accept = true;
         },
         "余额未能查询"},
    };
    CInMoneyDlg& dialog = open();
    // The payment is chosen once, and since resets keep it, it holds for every case.
    button(CMemberDialog::kCashRadio).click();
    const uint8_t unreadable[] = {0, 'X'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        type(CInMoneyDlg::kRechargeEdit, "30");
        findMember("100002", {MemberTests::member("100002", "王芳")});
        m_boxes.clear();
        dialog.onOk();
        const size_t lookupsBefore = sent<Protocol::Command::QueryMember>().size();
        // The two-byte body is the unreadable answer. It should bring the notice and exactly one
        // fresh member lookup, and nothing else.
        dialog.onRechargeReply(unreadable, sizeof unreadable);
        ASSERT_EQ(m_boxes.texts(), QStringList{utf8(CInMoneyDlg::kReplyUnreadable)});
        ASSERT_EQ(sent<Protocol::Command::QueryMember>().size(), lookupsBefore + 1) << "the member fetched afresh";
        c.end();
        const std::string question = m_boxes.lastText().toStdString();
        EXPECT_THAT(question, HasSubstr("上一笔充值没有收到结果"));
        EXPECT_THAT(question, HasSubstr(c.evidence));
        // Once the question is over, the journal's last entry is ":unpaid" and OK works again.
        EXPECT_TRUE(button(1).isEnabled()) << "未扣款: the entry may be sent again";
        EXPECT_EQ(journal().back(), ":unpaid");
    }
    // One recharge per case, each from the cashier's own OK. The case that presses OK again inside
    // its ending adds no request.
    EXPECT_EQ(recharges().size(), cases.size()) << "nothing sent again on its own";
}

TEST_F(InMoneyDlgTest, EnterMovesThroughTheFieldsToThePayment) {
    open();
    const std::vector<int> chain{CInMoneyDlg::kRechargeEdit, CInMoneyDlg::kBonusEdit,
                                 CMemberDialog::kLookupEdit, CMemberDialog::kPasswordEdit,
                                 CMemberDialog::kCashRadio};
    edit(chain[0]).setFocus();
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(WexoWidgets::controlId(QApplication::focusWidget()), chain[i + 1]);
    }
    // Enter on the cash radio moves to the bank-card radio instead of sending, so Enter alone
    // never books a recharge.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(WexoWidgets::controlId(QApplication::focusWidget()), CMemberDialog::kBankCardRadio);
    EXPECT_THAT(recharges(), IsEmpty());
}

// --- Against the reference back office ---

TEST_F(InMoneyDlgTest, ARechargeAgainstTheBackOfficeAddsAmountAndBonusOnce) {
    CInMoneyDlg& dialog = openLive(Protocol::ReplyTarget::CInMoneyDlg);
    const std::optional<Protocol::MemberRecord> before = memberNow("100002");
    ASSERT_TRUE(before);
    type(CInMoneyDlg::kRechargeEdit, "100");
    type(CInMoneyDlg::kBonusEdit, "8.8");
    ASSERT_TRUE(findLiveMember("100002"));
    button(CMemberDialog::kCashRadio).click();
    screenshotWithLookup("recharge-with-lookup", CInMoneyDlg::kLookupOffset);

    QTest::mouseClick(&button(1), Qt::LeftButton);
    QTest::mouseClick(&button(1), Qt::LeftButton);  // while the answer is on its way: nothing more
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("充值成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(std::llround(memberNow("100002")->balance), std::llround(before->balance) + 10880);
    const std::string receipt = pdfText(dialog.lastReceipt());
    for (const char* line : {"会员：王芳", "充值金额：￥100.00", "赠送金额：￥8.80", "支付方式：现金支付"})
        EXPECT_THAT(receipt, HasSubstr(line));
    char balance[64];
    // The balance is stored in fen, so the receipt line is the old balance plus 10880, divided by
    // 100, with two decimals.
    std::snprintf(balance, sizeof balance, "账户余额：￥%0.2f", (before->balance + 10880) / 100.0);
    EXPECT_THAT(receipt, HasSubstr(balance));
    EXPECT_EQ(journal(), (std::vector<std::string>{"RECHARGE:sent", "RECHARGE:completed"}));

    // A punch card is no stored-value card: refused, the card field to correct.
    type(CInMoneyDlg::kRechargeEdit, "100");
    // Card 100004 in the demo data is a punch card. The back office refuses it, and the amount
    // stays typed while the focus goes to the card field.
    ASSERT_TRUE(findLiveMember("100004"));
    type(CMemberDialog::kPasswordEdit, "123456");
    dialog.onOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000));
    EXPECT_EQ(m_boxes.lastText(), utf8("该卡不是储值卡不能储值!"));
    EXPECT_TRUE(focused(edit(CMemberDialog::kLookupEdit)));
    EXPECT_EQ(edit(CInMoneyDlg::kRechargeEdit).text(), "100");
}

TEST_F(InMoneyDlgTest, AnAnswerLostAfterTheBookingIsAskedAboutAndNeverBookedTwice) {
    CInMoneyDlg& dialog = openLive(Protocol::ReplyTarget::CInMoneyDlg);
    const std::optional<Protocol::MemberRecord> before = memberNow("100002");
    ASSERT_TRUE(before);
    // The back office books the recharge and then drops its answer, so the dialog has to ask and
    // must not send it again.
    ASSERT_TRUE(m_live->server.injectFault("RECHARGE", "drop-after-commit"));
    type(CInMoneyDlg::kRechargeEdit, "30");
    ASSERT_TRUE(findLiveMember("100002"));
    button(CMemberDialog::kCashRadio).click();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    dialog.onOk();
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    const std::string question = m_boxes.lastText().toStdString();
    EXPECT_THAT(question, HasSubstr("充值金额：￥30.00"));
    char balance[64];
    std::snprintf(balance, sizeof balance, "会员现在的余额：￥%0.2f", (before->balance + 3000) / 100.0);
    EXPECT_THAT(question, HasSubstr(balance));
    // The balance grew by 3000 fen exactly once. Because the scripted Yes said it was booked, the
    // entry is cleared.
    EXPECT_EQ(std::llround(memberNow("100002")->balance), std::llround(before->balance) + 3000);
    EXPECT_EQ(journal(), (std::vector<std::string>{"RECHARGE:sent", "RECHARGE:unknown", ":paid"}));
    EXPECT_EQ(edit(CInMoneyDlg::kRechargeEdit).text(), "") << "booked: the entry is done";
}

}  // namespace
