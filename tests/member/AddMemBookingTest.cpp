// Opening a card as a booking: OK sends one OPEN_CARD, a reply while it is out answers it whatever its texts
// say, refusals keep the entry, an answer for no entry is applied nowhere, and an unknown outcome is put to
// the cashier with whatever the lookup of the card brought back, never sent again on its own.
#include "tests/member/AddMemDlgFixture.h"

using namespace Member;
using MemberTests::AddMemDlgTest;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST_F(AddMemDlgTest, OkSendsOneOpenCardAndASuccessEmptiesTheFormThatStaysOpen) {
    CAddMemDlg& dialog = open();
    giveLists();
    fillEverything();
    // A required extension field left empty: its label as shown, star and all.
    control<QLineEdit>(CAddMemDlgTab1::kExtensionEdits[1]).clear();
    QTest::mouseClick(&control<QPushButton>(1), Qt::LeftButton);
    EXPECT_EQ(m_boxes.lastText(), utf8("请填写爱好*"));
    EXPECT_THAT(openCards(), IsEmpty());
    type(CAddMemDlgTab1::kExtensionEdits[1], utf8("游泳"));

    QTest::mouseClick(&control<QPushButton>(1), Qt::LeftButton);
    const auto cards = openCards();
    ASSERT_EQ(cards.size(), 1u);
    const auto& sent = cards[0];
    EXPECT_EQ(sent.inner.selector, 1u);
    EXPECT_EQ(sent.inner.version, 0x0101);
    const Protocol::OpenCardRequest& request = sent.body;
    EXPECT_EQ(request.cardNumber, "200001");
    EXPECT_EQ(request.cardName, "金卡");
    EXPECT_EQ(request.cardKind, 2);
    EXPECT_EQ(request.queryPasswordDigest, WexoCommon::Md5Hex("8888"));
    EXPECT_EQ(request.gender, 1);
    EXPECT_EQ(request.birthYear, 1990u);
    EXPECT_EQ(request.province + request.city, "浙江杭州市");
    EXPECT_EQ(request.adviserKey, "S001");
    EXPECT_EQ(request.packageKey, "P1");
    EXPECT_EQ(request.extensionField2, "游泳");
    EXPECT_EQ(request.operatorName, "cashier");
    EXPECT_FLOAT_EQ(request.discount, 9.5f);

    // Until the answer the entry cannot change and OK sends nothing more.
    EXPECT_TRUE(dialog.openCardUnderWay());
    EXPECT_FALSE(control(1).isEnabled());
    EXPECT_FALSE(dialog.cardPage().isEnabled());
    dialog.onOk();
    EXPECT_EQ(openCards().size(), 1u);

    Protocol::OpenCardReply opened;
    opened.memberId = "41";
    opened.cardNumber = "200001";
    reply(&CAddMemDlg::onOpenCardReply, opened);
    EXPECT_EQ(m_boxes.lastText(), utf8("开卡成功!"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(control(1).isEnabled());
    const RegistrationForm cleared = dialog.readForm();
    EXPECT_EQ(cleared.cardNumber, "");
    EXPECT_EQ(cleared.mobile + cleared.queryPassword + cleared.swipePassword + cleared.referrerPhone, "");
    EXPECT_EQ(cleared.fullName + cleared.identityNumber + cleared.email + cleared.province, "");
    EXPECT_EQ(cleared.gender, -1);
    EXPECT_EQ(cleared.birthYear, 0u);
    EXPECT_EQ(cleared.cardName, std::optional<std::string>("金卡"));
    EXPECT_EQ(cleared.adviserKey, std::optional<std::string>("S001"));
    EXPECT_THAT(cleared.extensionFields, ElementsAre("", "", "", "", ""));
    // Both steps were journalled before the cashier was told.
    const std::vector<Member::JournalEntry> lines = journal().readAll();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].result, "sent");
    EXPECT_EQ(lines[1].result, "completed");
    EXPECT_EQ(lines[1].booking, lines[0].booking);
    EXPECT_EQ(lines[1].dialog, "open-card");
    EXPECT_EQ(lines[1].step, "OPEN_CARD");
    EXPECT_EQ(lines[1].card, "200001");
    EXPECT_EQ(lines[1].member, "陈静");
}

TEST_F(AddMemDlgTest, RefusalsKeepTheEntryAndAnswersForNoEntryAreAppliedNowhere) {
    CAddMemDlg& dialog = open();
    giveLists();
    fillEverything();
    const auto refuse = [&](uint8_t result) {
        Protocol::OpenCardReply refused;
        refused.result = result;
        reply(&CAddMemDlg::onOpenCardReply, refused);
    };
    dialog.onOk();
    refuse(1);
    EXPECT_EQ(m_boxes.lastText(), utf8("会员卡号已经存在!"));
    dialog.onOk();
    refuse(2);
    EXPECT_EQ(m_boxes.lastText(), utf8("信息错误!"));
    dialog.onOk();
    refuse(9);
    EXPECT_EQ(m_boxes.lastText(), utf8("未知错误!"));
    EXPECT_EQ(dialog.readForm().cardNumber, "200001");
    EXPECT_EQ(openCards().size(), 3u);

    // An unreadable answer: the outcome is unknown. The card is looked up, and the cashier, shown what the
    // lookup found, says whether it was opened; until then the entry stays locked.
    using WexoWidgets::MessageAnswer;
    m_boxes.clear();
    m_boxes.scriptAnswers({MessageAnswer::No});
    dialog.onOk();
    const uint8_t unreadable[] = {0, 'x'};
    dialog.onOpenCardReply(unreadable, sizeof unreadable);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("查询会员信息获取包解析失败!")));
    EXPECT_EQ(lookups().back(), "200001");
    EXPECT_FALSE(control(1).isEnabled());
    findCards({});
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("查询会员信息获取包解析失败!"), utf8("会员不存在!"),
                                             outcomeQuestion("200001", "会员查询没有找到这张卡")));
    EXPECT_TRUE(control(1).isEnabled());
    EXPECT_EQ(dialog.readForm().cardNumber, "200001");
    EXPECT_EQ(openCards().size(), 4u);

    // Closed and opened again before the answer: the cashier chooses to wait; the answer is its entry's.
    m_boxes.clear();
    m_boxes.scriptAnswers({MessageAnswer::Yes});
    dialog.onOk();
    dialog.reject();
    dialog.show();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("卡号200001的开卡还没有回复。\n继续等待回复吗？(否：查询这张卡是否已开卡)")));
    EXPECT_FALSE(control(1).isEnabled());
    EXPECT_EQ(dialog.readForm().cardNumber, "200001");
    reply(&CAddMemDlg::onOpenCardReply, Protocol::OpenCardReply{0, "41", "200001", "金卡", "20261213"});
    EXPECT_EQ(m_boxes.lastText(), utf8("开卡成功!"));
    EXPECT_EQ(dialog.readForm().cardNumber, "");

    // Opened again, and the cashier stops waiting: the lookup finds the card, the cashier says it was opened
    // and the entry is emptied; the answer that comes later is shown with its card and empties nothing.
    fillEverything("200002");
    m_boxes.clear();
    m_boxes.scriptAnswers({MessageAnswer::No, MessageAnswer::Yes});
    dialog.onOk();
    dialog.reject();
    dialog.show();
    findCards({MemberTests::member("200002", "陈静")});
    EXPECT_EQ(m_boxes.lastText(), outcomeQuestion("200002", "会员查询找到了这张卡，会员：陈静"));
    EXPECT_EQ(dialog.readForm().cardNumber, "");
    type(CAddMemDlgTab1::kCardNumberEdit, "200003");
    reply(&CAddMemDlg::onOpenCardReply, Protocol::OpenCardReply{0, "42", "200002", "金卡", "20261213"});
    EXPECT_EQ(m_boxes.lastText(), utf8("收到一个没有对应请求的开卡回复，未做处理：开卡成功!"));
    EXPECT_EQ(dialog.readForm().cardNumber, "200003");

    std::vector<std::string> results;
    for (const Member::JournalEntry& line : journal().readAll()) results.push_back(line.result);
    EXPECT_THAT(results, ElementsAre("sent", "refused", "sent", "refused", "sent", "refused",  // three refusals
                                     "sent", "unknown", "unpaid",                             // not opened
                                     "sent", "completed",                                     // waited
                                     "sent", "unknown", "paid", "unmatched"));                // opened, late
}

// The back office is free to put anything in the four texts of a success: a reply while the card's
// OPEN_CARD is out answers it, and the form is emptied for the next member.
TEST_F(AddMemDlgTest, ASuccessAnswersTheCardOutWhateverItsTextsSay) {
    CAddMemDlg& dialog = open();
    giveLists();
    for (const Protocol::OpenCardReply& opened :
         {Protocol::OpenCardReply{0, "41", "200001", "金卡", "20261213"},  // the card named
          Protocol::OpenCardReply{0, "", "", "", ""},                      // nothing named
          Protocol::OpenCardReply{0, "200001", "M-778", "", ""},           // a member id where a card might be
          Protocol::OpenCardReply{0, "S20261213000001", "K2", "x", "y"}}) { // a serial and keys
        SCOPED_TRACE(opened.cardNumber);
        fillEverything();
        m_boxes.clear();
        dialog.onOk();
        ASSERT_TRUE(dialog.openCardUnderWay());
        reply(&CAddMemDlg::onOpenCardReply, opened);
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("开卡成功!")));
        EXPECT_FALSE(dialog.openCardUnderWay());
        EXPECT_TRUE(control(1).isEnabled());
        EXPECT_EQ(dialog.readForm().cardNumber, "");
        EXPECT_EQ(journal().readAll().back().result, "completed");
    }
    EXPECT_EQ(openCards().size(), 4u);
}

// A card number that looks like a mobile number is looked up as the card number it is, and whatever the
// lookup brings back is put to the cashier.
TEST_F(AddMemDlgTest, AnUnknownOpeningLooksTheCardUpAsACardAndAsksWhateverComesBack) {
    const std::string card = "13912345678";
    Protocol::MemberRecord other = MemberTests::member("100009", "李四");
    other.mobile = card;
    struct Case {
        const char* how;
        std::function<void()> answer;  // what comes back to the lookup
        std::string evidence;
    };
    const std::vector<Case> cases{
        {"no member", [&] { findCards({}); }, "会员查询没有找到这张卡"},
        {"another member", [&] { findCards({other}); }, "会员查询没有找到这张卡"},
        {"several, the card among them",
         [&] { findCards({other, MemberTests::member(card, "陈静")}); }, "会员查询找到了这张卡，会员：陈静"},
        {"several, the card not among them",
         [&] { findCards({other, MemberTests::member("100010", "王五")}); }, "会员查询没有找到这张卡"},
        {"an unreadable answer",
         [&] {
             const uint8_t unreadable[] = {0, 1};
             m_lookup->onQueryMemberReply(unreadable, sizeof unreadable);
         },
         "这张卡未能查询"},
        {"the dialog opened again before the answer",
         [&] {
             m_dialog->reject();
             m_dialog->show();
         },
         "这张卡未能查询"},
    };
    CAddMemDlg& dialog = open();
    giveLists();
    const uint8_t unreadable[] = {0, 'x'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fillEverything(QString::fromStdString(card));
        dialog.onOk();
        dialog.onOpenCardReply(unreadable, sizeof unreadable);
        const auto asked = MemberTests::sentRequests<Protocol::QueryMemberRequest>(m_sink, 1);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().body.queryText, card);
        EXPECT_NE(asked.back().body.queryKind, 6) << "not a mobile number";
        m_boxes.clear();
        c.answer();
        EXPECT_EQ(m_boxes.lastText(), outcomeQuestion(card, c.evidence));
        EXPECT_EQ(dialog.guard().state(), Member::BookingState::Refused) << "未开卡";
        EXPECT_TRUE(control(1).isEnabled());
        EXPECT_EQ(dialog.readForm().cardNumber, card) << "the entry stays for the cashier";
    }
    EXPECT_EQ(openCards().size(), cases.size()) << "nothing sent again on its own";
}

TEST_F(AddMemDlgTest, ALostConnectionPutsTheOutcomeToTheCashierOnceItIsBack) {
    CAddMemDlg& dialog = open();
    giveLists();
    fillEverything();
    dialog.onOk();
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    const size_t lookupsBefore = lookups().size();
    dialog.onConnectionLost();
    EXPECT_EQ(dialog.guard().state(), Member::BookingState::Unknown);
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
    EXPECT_FALSE(control(1).isEnabled());
    EXPECT_EQ(lookups().size(), lookupsBefore) << "nothing goes out before the connection is back";
    dialog.onConnectionBack();
    ASSERT_EQ(lookups().size(), lookupsBefore + 1);
    EXPECT_EQ(lookups().back(), "200001");
    findCards({});
    EXPECT_EQ(m_boxes.lastText(), outcomeQuestion("200001", "会员查询没有找到这张卡"));
    EXPECT_EQ(dialog.guard().state(), Member::BookingState::Refused);
    EXPECT_TRUE(control(1).isEnabled());
    EXPECT_EQ(dialog.readForm().cardNumber, "200001");
    EXPECT_EQ(openCards().size(), 1u);
}

}  // namespace
