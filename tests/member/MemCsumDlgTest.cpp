// Member consumption driven through its real widgets on the offscreen platform: the CONSUME request it
// packs, replies as the server sends them, the receipt on a recording printer, and one booking against
// the reference back office with the lookup window docked beside the dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "member/BookingJournal.h"
#include "member/BookingPrompts.h"
#include "member/CMemCsumDlg.h"
#include "member/CQueryMemberInfo.h"
#include "member/MemberLookupRules.h"
#include "platform/RecordingPrintDevice.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"

using namespace Member;
using MemberTests::utf8;
using Protocol::MemberRecord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Drives the member consumption dialog and its lookup window through their real widgets on the
// offscreen platform, checking the CONSUME requests captured by a packet recorder, the dialog's
// handling of each reply fed back by hand, and the receipt captured by a recording printer. The
// fixture builds the lookup window first and hands it, with the session, sender, message box
// recorder and points rules, to the dialog. Every test opens the dialog, types into controls found
// by id, presses OK and then answers the request itself. The last two tests run against a live
// back office session instead of the recorder, registering both windows with its reply dispatcher.
constexpr uint16_t kConsumeCode = Protocol::CommandTraits<Protocol::Command::Consume>::code;

class MemCsumDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    // Each test runs inside its own temporary folder, so files the dialog reads or writes there,
    // such as the pelgo.ini the live tests write and the booking journal, stay apart between
    // tests; TearDown restores the previous folder.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session.merchantOptions = m_session.shopOptions = 0x1;
        // Two points rules for the rule tests: kind 1 earns rulePoints per amountPerPoint yuan
        // (shown as 1 point per 10.00 yuan), kind 2 earns a fixed 5 points per consumption.
        // Neither reaches the dialog until a test copies them into m_rules.
        m_proportional.ruleKind = 1;
        m_proportional.amountPerPoint = 10;
        m_proportional.rulePoints = 1;
        m_proportional.ruleName = "每10元积1分";
        m_fixed.ruleKind = 2;
        m_fixed.rulePoints = 5;
        m_fixed.ruleName = "每次消费送5分";
    }
    void TearDown() override {
        // The dialog was handed the lookup window through its services, so it goes first.
        m_dialog.reset();
        m_lookup.reset();
        QDir::setCurrent(m_previousFolder);
    }

    // Opens the dialog with the session as the test set it.
    CMemCsumDlg& open(Protocol::SessionInfo& session, Protocol::RequestSender& sender) {
        // The upload host is read through a lambda when the lookup window needs it, so a test may
        // change m_uploadHost before calling open.
        m_lookup = std::make_unique<CQueryMemberInfo>(LookupWindowServices{
            session, sender, m_boxes, [this] { return m_uploadHost; }, [] { return 1; }});
        // Photo fetching is switched off here so unit tests make no network call; the live test
        // puts the HTTP fetcher back.
        m_lookup->setPhotoFetcher([](const std::string&, const std::string&) { return false; });
        MemberDialogServices services{session, sender, m_boxes, *m_lookup, m_userName, m_rules, m_terminal};
        // Each receipt goes to a recording device writing into m_printed, so tests read the
        // printed lines as text.
        services.makePrinter = [this] {
            Platform::RecordingPrintDevice::Metrics wide;
            wide.byteWidth = 1;  // no line is cut
            return std::make_unique<Platform::RecordingPrintDevice>(m_printed, wide);
        };
        m_dialog = std::make_unique<CMemCsumDlg>(services);
        m_dialog->show();
        // Key clicks go to the focused widget of the active window, so the dialog must be active
        // before any typing.
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    // Opens with the fixture's own session and recording sender.
    CMemCsumDlg& open() { return open(m_session, m_sender); }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_dialog, id); }
    QAbstractButton& button(int id) const {
        return *WexoWidgets::findControl<QAbstractButton>(*m_dialog, id);
    }
    // Focus first, then clear, then key clicks, so the field's own editing and focus handlers run
    // as if typed by the cashier.
    void type(int id, const QString& text) {
        edit(id).setFocus();
        edit(id).clear();
        QTest::keyClicks(&edit(id), text);
    }
    // Types the card, leaves the field and answers the lookup with `members`.
    void findMember(const QString& card, const std::vector<MemberRecord>& members) {
        type(CMemberDialog::kLookupEdit, card);
        // Tab leaves the card field, which starts the lookup; the reply is then fed to the lookup
        // window directly instead of coming from a server.
        QTest::keyClick(&edit(CMemberDialog::kLookupEdit), Qt::Key_Tab);
        const std::vector<uint8_t> body = MemberTests::memberReplyBody(members);
        m_lookup->onQueryMemberReply(body.data(), body.size());
    }
    // Collects every CONSUME body the sender has packed so far, checking that each one carries the
    // dialog's consume selector.
    std::vector<Protocol::ConsumeRequest> consumes() const {
        std::vector<Protocol::ConsumeRequest> bodies;
        for (const auto& sent : MemberTests::sentRequests<Protocol::ConsumeRequest>(m_sink, kConsumeCode)) {
            EXPECT_EQ(sent.inner.selector, CMemCsumDlg::kConsumeSelector);
            bodies.push_back(sent.body);
        }
        return bodies;
    }
    // Packs a reply as the server would and hands the bytes to the dialog's reply handler.
    void replyWith(const Protocol::ConsumeReply& reply) {
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onConsumeReply(body.data(), body.size());
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session = MemberTests::demoSession();
    std::string m_userName = "cashier";
    std::string m_uploadHost = "127.0.0.1:1";
    Protocol::PointsRule m_proportional, m_fixed;
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    // Declaration order matters: the sender is built from the sink, codec and failure reporter
    // declared before it.
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Platform::PrintRecording m_printed;
    std::unique_ptr<CQueryMemberInfo> m_lookup;
    std::unique_ptr<CMemCsumDlg> m_dialog;
};

TEST_F(MemCsumDlgTest, WalkInPaysCashOrByBankCardButNeverFromACardBalance) {
    // With no member chosen the dialog books a walk-in.
    m_session.merchantOptions = m_session.shopOptions = 0x80;  // points on: a walk-in still earns none
    m_session.pointsPer100Yuan = 10;
    CMemCsumDlg& dialog = open();
    type(CMemCsumDlg::kAmountEdit, "30");
    QTest::keyClick(&edit(CMemCsumDlg::kAmountEdit), Qt::Key_Tab);
    // Leaving the amount field copies it into the before-discount field.
    EXPECT_EQ(edit(CMemCsumDlg::kBeforeDiscountEdit).text(), "30");

    button(CMemberDialog::kCardBalanceRadio).click();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("散客不能卡金支付!")));
    EXPECT_THAT(consumes(), IsEmpty());

    button(CMemberDialog::kCashRadio).click();
    dialog.onOk();
    const std::vector<Protocol::ConsumeRequest> sent = consumes();
    ASSERT_EQ(sent.size(), 1u);
    // Amounts are packed in hundredths: 30 becomes 3000, and the default discount 10 becomes 1000.
    // The walk-in uses the card number 000000 and earns no points although points are on.
    EXPECT_EQ(sent[0].consumeKind, 3);
    EXPECT_EQ(sent[0].cardNumber, "000000");
    EXPECT_EQ(sent[0].pointsToAdd, 0u);
    EXPECT_EQ(sent[0].authKind, 2);
    EXPECT_FLOAT_EQ(sent[0].payAmount, 3000);
    EXPECT_FLOAT_EQ(sent[0].beforeDiscountAmount, 3000);
    EXPECT_FLOAT_EQ(sent[0].discount1, 1000);
    EXPECT_EQ(sent[0].operatorName, "cashier");
    // The digest is the MD5 hex of the card number, the pay amount with two decimals and a
    // trailing 0 (000000 + 30.00 + 0), followed by the MD5 hex of the password, empty for a
    // walk-in.
    EXPECT_EQ(sent[0].checkDigest, WexoCommon::Md5Hex("00000030.000" + WexoCommon::Md5Hex("")));
    // One request at a time: OK waits for the reply.
    EXPECT_FALSE(button(1).isEnabled());
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 1u);
    // Reopening does not free OK while the payment is on its way: the same customer is not booked twice.
    // (A reply that never comes ends with the connection's idle limit, as a lost one.)
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(button(1).isEnabled());
}

TEST_F(MemCsumDlgTest, TypedDiscountComputesTheAmount) {
    m_session.featureFlags = kDiscountEntryFlag;
    CMemCsumDlg& dialog = open();
    // With discount entry on, the discount starts at 10 and the before-discount field is editable.
    EXPECT_EQ(edit(CMemCsumDlg::kDiscountEdit).text(), "10");
    EXPECT_TRUE(edit(CMemCsumDlg::kBeforeDiscountEdit).isEnabled());
    type(CMemCsumDlg::kBeforeDiscountEdit, "100");
    type(CMemCsumDlg::kDiscountEdit, "8.5");
    QTest::keyClick(&edit(CMemCsumDlg::kDiscountEdit), Qt::Key_Return);  // Enter moves on to the amount
    EXPECT_TRUE(edit(CMemCsumDlg::kAmountEdit).hasFocus());
    // The amount is before-discount × discount / 10: 100 × 8.5 / 10 = 85.00.
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "85.00");
    EXPECT_THAT(m_boxes.texts(), IsEmpty());

    type(CMemCsumDlg::kDiscountEdit, "12");
    QTest::keyClick(&edit(CMemCsumDlg::kDiscountEdit), Qt::Key_Tab);
    // A discount above 10 brings its message, yet the amount field already reads 100 × 12 / 10 =
    // 120.00.
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("折扣输入错误")));
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "120.00");

    type(CMemCsumDlg::kBeforeDiscountEdit, "-5");
    QTest::keyClick(&edit(CMemCsumDlg::kBeforeDiscountEdit), Qt::Key_Tab);
    // A negative before-discount amount is refused and leaves the amount as it was.
    EXPECT_EQ(m_boxes.lastText(), utf8("折前金额输入错误"));
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "120.00");

    // The packed request carries the three amounts × 100.
    // (A chosen member brings the session's default discount: the discount is typed after the lookup.)
    findMember("100001", {MemberTests::member("100001", "张伟")});
    EXPECT_EQ(edit(CMemCsumDlg::kDiscountEdit).text(), "0.0");
    type(CMemCsumDlg::kBeforeDiscountEdit, "100");
    type(CMemCsumDlg::kDiscountEdit, "8.5");
    QTest::keyClick(&edit(CMemCsumDlg::kDiscountEdit), Qt::Key_Tab);
    button(CMemberDialog::kBankCardRadio).click();
    type(CMemberDialog::kPasswordEdit, "123456");
    dialog.onOk();
    const std::vector<Protocol::ConsumeRequest> sent = consumes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].consumeKind, 6);
    EXPECT_EQ(sent[0].cardNumber, "100001");
    EXPECT_FLOAT_EQ(sent[0].beforeDiscountAmount, 10000);
    // 100, 8.5 and 85 become 10000, 850 and 8500; discount2 holds 1000. The digest uses card
    // 100001, 85.00 and the typed password.
    EXPECT_FLOAT_EQ(sent[0].discount1, 850);
    EXPECT_FLOAT_EQ(sent[0].discount2, 1000);
    EXPECT_FLOAT_EQ(sent[0].payAmount, 8500);
    EXPECT_EQ(sent[0].checkDigest, WexoCommon::Md5Hex("10000185.000" + WexoCommon::Md5Hex("123456")));
}

TEST_F(MemCsumDlgTest, PointsFromTheChosenRuleAndTheNoPointsChoice) {
    m_session.merchantOptions = m_session.shopOptions = 0x80;
    // Points on in both option words plus both points flags shows the rules box and the add/no
    // points radio buttons.
    m_session.featureFlags = kPointsRulesFlag | kPointsChoiceFlag;
    m_rules = {m_proportional, m_fixed};
    CMemCsumDlg& dialog = open();
    // The rules box lists one row per rule in m_rules, in order, with columns for the points text,
    // the rule's name and its kind.
    QComboBox& rules = dialog.pointsRuleBox();
    ASSERT_EQ(rules.count(), 2);
    EXPECT_EQ(rules.currentIndex(), 0);
    const QAbstractItemModel& model = *rules.model();
    EXPECT_EQ(model.index(0, 0).data().toString(), utf8("1个积分/10.00元"));
    EXPECT_EQ(model.index(0, 1).data().toString(), utf8("每10元积1分"));
    EXPECT_EQ(model.index(0, 2).data().toString(), utf8("按比例增加积分"));
    EXPECT_EQ(model.index(1, 0).data().toString(), utf8("5个积分"));
    EXPECT_EQ(model.index(1, 2).data().toString(), utf8("固定增加积分"));
    EXPECT_TRUE(button(CMemCsumDlg::kAddPointsRadio).isChecked());

    // Each booking is refused with result 3, which brings a message and frees OK again, so the
    // next booking starts from the fields as typed.
    const auto book = [&](const MemberRecord& member) {
        type(CMemCsumDlg::kAmountEdit, "95");
        findMember(QString::fromStdString(member.cardNumber), {member});
        button(CMemberDialog::kCashRadio).click();
        dialog.onOk();
        Protocol::ConsumeReply refused;
        refused.result = 3;
        replyWith(refused);  // OK again, the fields as typed
    };
    book(MemberTests::member("100001", "张伟"));
    button(CMemCsumDlg::kNoPointsRadio).click();
    book(MemberTests::member("100001", "张伟"));
    button(CMemCsumDlg::kAddPointsRadio).click();
    MemberRecord noPoints = MemberTests::member("100003", "李娜");
    // A member whose record flags are 0x1 gets no points even with add points chosen.
    noPoints.recordFlags = 0x1;
    book(noPoints);

    const std::vector<Protocol::ConsumeRequest> sent = consumes();
    ASSERT_EQ(sent.size(), 3u);
    // The proportional rule gives 95 / 10 = 9.5, packed as 9 points; the no points choice sends 0
    // points with a note instead.
    EXPECT_EQ(sent[0].pointsToAdd, 9u);
    EXPECT_EQ(sent[0].note, "");
    EXPECT_EQ(sent[0].consumeKind, 5);
    EXPECT_EQ(sent[1].pointsToAdd, 0u);
    EXPECT_EQ(sent[1].note, "单次消费不积分");
    EXPECT_EQ(sent[2].pointsToAdd, 0u);
    EXPECT_EQ(sent[2].cardNumber, "100003");
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("信息错误!"), utf8("信息错误!"), utf8("信息错误!")));
}

TEST_F(MemCsumDlgTest, MissingInputsAreRefusedInOrder) {
    m_session.featureFlags = kDiscountEntryFlag;
    CMemCsumDlg& dialog = open();
    // A card typed but the lookup found nobody.
    type(CMemberDialog::kLookupEdit, "999999");
    button(CMemberDialog::kCashRadio).click();
    dialog.onOk();
    findMember("100001", {MemberTests::member("100001", "张伟")});
    // Each following OK is refused for the next missing input: payment kind, before-discount
    // amount, discount, then amount, in that order, and none sends a request.
    dialog.clearPaymentKind();
    dialog.onOk();
    button(CMemberDialog::kCardBalanceRadio).click();
    dialog.onOk();
    type(CMemCsumDlg::kBeforeDiscountEdit, "50");
    edit(CMemCsumDlg::kDiscountEdit).clear();
    dialog.onOk();
    type(CMemCsumDlg::kDiscountEdit, "10");
    edit(CMemCsumDlg::kAmountEdit).clear();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(),
                ElementsAre(utf8("请输入正确的卡号/手机号或者选择一个会员!"), utf8("请选择支付类型!"),
                            utf8("请输入折前金额!"), utf8("请输入折扣!"), utf8("请输入消费金额!")));
    EXPECT_THAT(consumes(), IsEmpty());

    // Enter in the lookup window forgets the member.
    type(CMemCsumDlg::kAmountEdit, "50");
    // Enter pressed in the lookup window drops the chosen member, so OK is refused for the member
    // again.
    QTest::keyClick(m_lookup.get(), Qt::Key_Return);
    dialog.onOk();
    EXPECT_EQ(m_boxes.lastText(), utf8("请输入正确的卡号/手机号或者选择一个会员!"));
}

// A field whose text is no finite number is refused with that field's message, and nothing is sent.
TEST_F(MemCsumDlgTest, AnAmountThatIsNoFiniteNumberIsRefusedWithItsFieldsMessage) {
    m_session.featureFlags = kDiscountEntryFlag;
    // Each case sets one field to a text that is NaN, infinite or, for 1e400, too large for a
    // double, after the other fields hold valid values.
    const struct {
        int field;
        QString text;
        const char* message;
    } cases[] = {
        {CMemCsumDlg::kBeforeDiscountEdit, "nan", "请输入折前金额!"},
        {CMemCsumDlg::kDiscountEdit, "inf", "请输入折扣!"},
        {CMemCsumDlg::kAmountEdit, "-nan", "请输入消费金额!"},
        {CMemCsumDlg::kAmountEdit, "1e400", "请输入消费金额!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case opens a fresh dialog and clears the recorded boxes before OK, so only that
        // field's message is expected.
        CMemCsumDlg& dialog = open();
        findMember("100001", {MemberTests::member("100001", "张伟")});
        button(CMemberDialog::kCashRadio).click();
        type(CMemCsumDlg::kBeforeDiscountEdit, "50");
        type(CMemCsumDlg::kDiscountEdit, "10");
        type(CMemCsumDlg::kAmountEdit, "50");
        edit(c.field).setText(c.text);
        m_boxes.clear();
        dialog.onOk();
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(c.message)));
        EXPECT_THAT(consumes(), IsEmpty());
    }
}

TEST_F(MemCsumDlgTest, ChosenMemberBringsItsDiscount) {
    // 0x10 is set beside discount entry; with it the chosen member's own discount fills the
    // discount field.
    m_session.featureFlags = kDiscountEntryFlag | 0x10;
    open();
    MemberRecord member = MemberTests::member("100001", "张伟");
    member.discount = 8.0f;
    findMember("100001", {member});
    EXPECT_EQ(edit(CMemCsumDlg::kDiscountEdit).text(), "8.0");
    EXPECT_EQ(m_lookup->lookupRequester(), kMemberConsumeRequester);
    // After the member is chosen the focus moves on to the password field.
    EXPECT_TRUE(edit(CMemberDialog::kPasswordEdit).hasFocus());
}

TEST_F(MemCsumDlgTest, RepliesRefusedUnreadableAndBooked) {
    m_session.receiptFooter = "谢谢惠顾";
    CMemCsumDlg& dialog = open();
    type(CMemCsumDlg::kAmountEdit, "56.8");
    findMember("100002", {MemberTests::member("100002", "王芳")});
    button(CMemberDialog::kCardBalanceRadio).click();
    dialog.onOk();
    // OK stays disabled while the card balance payment waits for its reply.
    ASSERT_FALSE(button(1).isEnabled());

    // Unreadable: the outcome is unknown; the cashier is asked beside the member's balance fetched afresh.
    const uint8_t unreadable[] = {0, 'X'};
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    m_sink.packets.clear();
    dialog.onConsumeReply(unreadable, sizeof unreadable);
    EXPECT_EQ(m_boxes.lastText(), utf8("消费获取包解析失败!"));
    EXPECT_FALSE(button(1).isEnabled());
    // The only packet sent after an unreadable reply is a fresh member query; OK stays disabled
    // until it is answered.
    EXPECT_EQ(m_sink.packets.size(), 1u) << "a fresh QUERY_MEMBER, nothing that books";
    MemberRecord now = MemberTests::member("100002", "王芳");
    now.balance = 30000;
    const std::vector<uint8_t> lookup = MemberTests::memberReplyBody({now});
    m_lookup->onQueryMemberReply(lookup.data(), lookup.size());
    // Once the fresh lookup answers, the box shows the amount sent and the balance now, 30000
    // hundredths shown as 300.00, and OK is freed with the amount kept.
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("发送的金额：￥56.80"));
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("会员现在的余额：￥300.00"));
    EXPECT_TRUE(button(1).isEnabled()) << "未扣款: the entry may be paid again";
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "56.8");
    findMember("100002", {MemberTests::member("100002", "王芳")});
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 1u);

    Protocol::ConsumeReply refused;
    // Result 2 is a refusal for low balance: the amount, card and payment kind are kept and
    // nothing prints.
    refused.result = 2;
    replyWith(refused);
    EXPECT_EQ(m_boxes.lastText(), utf8("会员金额不足!"));
    EXPECT_TRUE(button(1).isEnabled());
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "56.8");
    EXPECT_EQ(edit(CMemberDialog::kLookupEdit).text(), "100002");
    EXPECT_EQ(dialog.paymentKind(), kCardBalancePayment);
    EXPECT_TRUE(m_printed.events.empty());

    dialog.onOk();
    Protocol::ConsumeReply booked;
    booked.serialNumber = "C20240101000001";
    booked.pointsAfter = 860;
    // The reply's balance is in hundredths: 20000 prints as 200.00. The receipt holds both a
    // member stub and a merchant stub.
    booked.balanceAfter = 20000;
    replyWith(booked);
    EXPECT_EQ(m_boxes.lastText(), utf8("消费成功!"));
    const std::vector<std::string> lines = m_printed.texts();
    EXPECT_THAT(lines, ::testing::Contains("会员存根"));
    EXPECT_THAT(lines, ::testing::Contains("商户存根"));
    EXPECT_THAT(lines, ::testing::Contains("流水号：C20240101000001"));
    EXPECT_THAT(lines, ::testing::Contains("会员：王芳"));
    EXPECT_THAT(lines, ::testing::Contains("消费金额：￥56.80"));
    EXPECT_THAT(lines, ::testing::Contains("账户余额：￥200.00"));
    EXPECT_THAT(lines, ::testing::Contains("积分余额：860"));
    EXPECT_THAT(lines, ::testing::Contains("支付方式：卡金支付"));
    // Reset: the fields empty (the discount kept), no payment, no member, the lookup window hidden.
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "");
    EXPECT_EQ(edit(CMemberDialog::kLookupEdit).text(), "");
    EXPECT_EQ(edit(CMemCsumDlg::kDiscountEdit).text(), "10");
    EXPECT_EQ(dialog.paymentKind(), kNoPayment);
    EXPECT_EQ(m_lookup->selectedRecord(), nullptr);
    EXPECT_FALSE(m_lookup->isVisible());
}

TEST_F(MemCsumDlgTest, AReplyAfterTheDialogWasReopenedPrintsItsOwnBookingAndKeepsTheNewEntry) {
    CMemCsumDlg& dialog = open();
    type(CMemCsumDlg::kAmountEdit, "56.8");
    findMember("100002", {MemberTests::member("100002", "王芳")});
    button(CMemberDialog::kCardBalanceRadio).click();
    dialog.onOk();
    // The dialog is closed and shown again while the first payment is still unanswered; OK stays
    // disabled.
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(button(1).isEnabled()) << "the first payment is still on its way";
    type(CMemCsumDlg::kAmountEdit, "12");

    Protocol::ConsumeReply booked;
    booked.serialNumber = "C7";
    booked.balanceAfter = 20000;
    replyWith(booked);
    // The late reply is reported with its own serial number and amount and printed for the earlier
    // member, while the amount typed since, 12, stays.
    EXPECT_EQ(m_boxes.lastText(), utf8("上一笔消费已成功，流水号：C7，金额：￥56.80"));
    EXPECT_THAT(m_printed.texts(), ::testing::Contains("消费金额：￥56.80"));
    EXPECT_THAT(m_printed.texts(), ::testing::Contains("会员：王芳"));
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "12");
    EXPECT_TRUE(button(1).isEnabled());

    // The same answer again answers nothing: shown, printed nowhere.
    const size_t printed = m_printed.events.size();
    replyWith(booked);
    // A second copy of the same reply matches no pending payment: it is shown as unmatched, prints
    // nothing and sends nothing.
    EXPECT_EQ(m_boxes.lastText(), unmatchedReplyText("C7"));
    EXPECT_EQ(m_printed.events.size(), printed);
    EXPECT_EQ(consumes().size(), 1u);
}

TEST_F(MemCsumDlgTest, OneStubAndNoReceiptOptions) {
    struct Case {
        uint32_t options;
        bool printed;
        bool merchantStub;
    };
    // Option words and what a booked walk-in receipt shows for each: 0x1 prints with one merchant
    // stub, 0x2001 prints without one, 0x2000 prints nothing.
    for (const Case& c :
         std::vector<Case>{{0x1, true, true}, {0x2001, true, false}, {0x2000, false, false}}) {
        SCOPED_TRACE(c.options);
        m_printed.events.clear();
        m_session.merchantOptions = m_session.shopOptions = c.options;
        CMemCsumDlg& dialog = open();
        type(CMemCsumDlg::kAmountEdit, "5");
        QTest::keyClick(&edit(CMemCsumDlg::kAmountEdit), Qt::Key_Tab);
        button(CMemberDialog::kCashRadio).click();
        dialog.onOk();
        ASSERT_FALSE(button(1).isEnabled());
        // A default-built reply counts as booked.
        replyWith(Protocol::ConsumeReply{});
        const std::vector<std::string> lines = m_printed.texts();
        EXPECT_EQ(!lines.empty(), c.printed);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "商户存根") == 1, c.merchantStub);
        if (c.printed) {
            EXPECT_THAT(lines, ::testing::Contains("会员：散客"));
        }
    }
}

TEST_F(MemCsumDlgTest, HiddenPointsRowsShortenTheDialog) {
    // The lambda sets the points flags before the first open, so the first dialog shows every
    // points row.
    CMemCsumDlg& full = [&]() -> CMemCsumDlg& {
        m_session.featureFlags = kPointsRulesFlag | kPointsChoiceFlag;
        return open();
    }();
    const int fullHeight = full.height();
    const int okTop = button(1).y();
    EXPECT_TRUE(button(CMemCsumDlg::kNoPointsRadio).isVisible());
    EXPECT_TRUE(m_dialog->pointsRuleBox().isVisible());

    m_session.featureFlags = 0;
    // The second open replaces the dialog with one whose flags hide the points rows and disable
    // the discount fields.
    open();
    // Hiding the points rows takes 90 pixels off the dialog and moves OK up by the same amount.
    EXPECT_EQ(m_dialog->height(), fullHeight - 90);
    EXPECT_EQ(button(1).y(), okTop - 90);
    EXPECT_FALSE(button(CMemCsumDlg::kNoPointsRadio).isVisible());
    EXPECT_FALSE(m_dialog->pointsRuleBox().isVisible());
    EXPECT_FALSE(edit(CMemCsumDlg::kBeforeDiscountEdit).isEnabled());
    EXPECT_FALSE(edit(CMemCsumDlg::kDiscountEdit).isEnabled());
    EXPECT_TRUE(edit(CMemCsumDlg::kAmountEdit).hasFocus());
    EXPECT_EQ(m_dialog->windowTitle(), utf8("支付结算"));
}

// --- Against the reference back office ---

TEST_F(MemCsumDlgTest, ABookingAgainstTheBackOfficeWithTheLookupWindowDocked) {
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    // A live session logged into the reference back office, serving member photos from a temporary
    // folder.
    E2E::LiveWindowSession live(m_boxes, {"--photos", photos.path().toStdString()});
    ASSERT_TRUE(live.loggedIn());
    const QString pdfFolder = m_folder.filePath("receipts");
    // PRINT=0 with a receipt folder sends the receipt to a PDF file instead of a printer.
    std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nPRINT=0\nRECEIPT_PDF_DIR=" << pdfFolder.toStdString() << "\n";

    m_uploadHost = live.uploadHost;
    CMemCsumDlg& dialog = open(live.session, *live.sender);
    // The live lookup fetches photos over HTTP and both windows take their replies from the
    // session's dispatcher.
    m_lookup->setPhotoFetcher(&CQueryMemberInfo::fetchPhotoOverHttp);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CMemCsumDlg, &dialog);

    // As the cashier goes: the amount, Enter, the mobile number, Enter (the lookup starts as the focus
    // moves on to the password).
    type(CMemCsumDlg::kAmountEdit, "56.80");
    QTest::keyClick(&edit(CMemCsumDlg::kAmountEdit), Qt::Key_Return);
    EXPECT_TRUE(edit(CMemberDialog::kLookupEdit).hasFocus());
    QTest::keyClicks(&edit(CMemberDialog::kLookupEdit), "13905710002");
    QTest::keyClick(&edit(CMemberDialog::kLookupEdit), Qt::Key_Return);
    // The lookup reply arrives asynchronously, so the test waits up to 10 seconds; the chosen
    // record holds the balance in yuan, 256.8.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->selectedRecord() != nullptr; }, 10000));
    EXPECT_EQ(m_lookup->selectedRecord()->memberName, "王芳");
    EXPECT_FLOAT_EQ(m_lookup->selectedRecord()->balance, 256.8f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->list().itemText(0, 2) == "image"; }, 10000));
    // The lookup window docks against the dialog's right edge, kLookupOffset below its top.
    EXPECT_EQ(m_lookup->windowRect().left, dialog.windowRect().right);
    EXPECT_EQ(m_lookup->windowRect().top, dialog.windowRect().top + CMemCsumDlg::kLookupOffset);
    EXPECT_EQ(edit(CMemCsumDlg::kBeforeDiscountEdit).text(), "56.80");
    button(CMemberDialog::kCardBalanceRadio).click();
    {
        // The screenshot: the dialog and the docked lookup window as they sit on the screen.
        const QRect dialogFrame = dialog.frameGeometry();
        const QRect lookupFrame = m_lookup->frameGeometry();
        // Both frames are painted into one white image at their offsets within the united
        // rectangle, so the saved picture matches their places on screen.
        const QRect both = dialogFrame.united(lookupFrame);
        QImage image(both.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPixmap(dialogFrame.topLeft() - both.topLeft(), dialog.grab());
        painter.drawPixmap(lookupFrame.topLeft() - both.topLeft(), m_lookup->grab());
        painter.end();
        const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/member-consume-with-lookup.png")));
        // The pixel three in from the dialog frame's corner must be the gray checked here.
        EXPECT_EQ(QColor(image.pixel(dialogFrame.topLeft() - both.topLeft() + QPoint(3, 3))),
                  QColor(133, 133, 133));
    }

    // OK twice while the reply is on its way: one booking.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    // The second click lands while the first payment is unanswered and must book nothing.
    QTest::mouseClick(&button(1), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.lastText() == utf8("消费成功!"); }, 10000))
        << m_boxes.texts().join("|").toStdString();
    EXPECT_TRUE(button(1).isEnabled());

    // The balance went down once. (The offscreen platform activates every window it shows, the lookup
    // window too, where a window system leaves the dialog active: the cashier's click activates it again.)
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    type(CMemberDialog::kLookupEdit, "13905710002");
    QTest::keyClick(&edit(CMemberDialog::kLookupEdit), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->selectedRecord() != nullptr; }, 10000));
    // A fresh lookup shows 256.8 − 56.8 = 200.0, so only one payment was booked.
    EXPECT_FLOAT_EQ(m_lookup->selectedRecord()->balance, 200.0f);

    ASSERT_TRUE(dialog.lastReceipt().has_value());
    ASSERT_TRUE(dialog.lastReceipt()->pdfPath.has_value());
    // The receipt PDF is turned back into text with pdftotext to check its lines.
    const std::string text =
        TestSupport::CommandOutput("pdftotext -layout '" + *dialog.lastReceipt()->pdfPath + "' -");
    EXPECT_THAT(text, HasSubstr("会员：王芳"));
    EXPECT_THAT(text, HasSubstr("消费金额：￥56.80"));
    EXPECT_THAT(text, HasSubstr("账户余额：￥200.00"));
    EXPECT_THAT(text, HasSubstr("支付方式：卡金支付"));
    EXPECT_THAT(text, HasSubstr("商户：绿叶生活超市"));
    EXPECT_THAT(text, HasSubstr("收银员：cashier"));
    // The handlers are unregistered before the windows are destroyed in TearDown.
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CMemCsumDlg, nullptr);
    EXPECT_EQ(m_boxes.texts(), QStringList{utf8("消费成功!")});
}

TEST_F(MemCsumDlgTest, AnAnswerAfterTheDialogWasReopenedBooksOnceAndKeepsTheNewEntry) {
    E2E::LiveWindowSession live(m_boxes);
    ASSERT_TRUE(live.loggedIn());
    const QString pdfFolder = m_folder.filePath("receipts");
    std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nPRINT=0\nRECEIPT_PDF_DIR=" << pdfFolder.toStdString() << "\n";
    // A separate client reads the member's raw balance, in hundredths, to check the books from
    // outside the dialog; it returns −1 when the query fails or finds other than one member.
    E2E::LiveClient observer(live.server.port());
    ASSERT_TRUE(observer.connect());
    ASSERT_EQ(observer.login(), 0);
    const auto balanceFen = [&observer] {
        Protocol::QueryMemberRequest request;
        request.queryKind = 8;
        request.merchantCode = "M0001";
        request.queryText = "100002";
        request.rowCount = 5;
        auto reply = observer.request<Protocol::Command::QueryMember>(request);
        return reply && reply->members.items.size() == 1 ? std::llround(reply->members.items[0].balance)
                                                         : -1LL;
    };
    const long long before = balanceFen();

    CMemCsumDlg& dialog = open(live.session, *live.sender);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CMemCsumDlg, &dialog);
    // The server holds the CONSUME answer 1.5 seconds, long enough to close and reopen the dialog
    // before it arrives.
    ASSERT_TRUE(live.server.injectFault("CONSUME", "delay=1500"));
    type(CMemCsumDlg::kAmountEdit, "56.80");
    type(CMemberDialog::kLookupEdit, "100002");
    QTest::keyClick(&edit(CMemberDialog::kLookupEdit), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->selectedRecord() != nullptr; }, 10000));
    button(CMemberDialog::kCardBalanceRadio).click();
    QTest::mouseClick(&button(1), Qt::LeftButton);

    // Closed and opened again for the next customer while the answer is on its way.
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(button(1).isEnabled()) << "the customer before is still being booked";
    type(CMemCsumDlg::kAmountEdit, "12.00");
    // OK is freed only once the delayed answer is handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1).isEnabled(); }, 10000));

    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("上一笔消费已成功"));
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("金额：￥56.80"));
    EXPECT_EQ(edit(CMemCsumDlg::kAmountEdit).text(), "12.00");
    ASSERT_TRUE(dialog.lastReceipt() && dialog.lastReceipt()->pdfPath);
    const std::string receipt =
        TestSupport::CommandOutput("pdftotext -layout '" + *dialog.lastReceipt()->pdfPath + "' -");
    EXPECT_THAT(receipt, HasSubstr("会员：王芳"));
    EXPECT_THAT(receipt, HasSubstr("消费金额：￥56.80"));
    // 56.80 yuan is 5680 hundredths: the balance dropped exactly once.
    EXPECT_EQ(balanceFen(), before - 5680);
    std::vector<std::string> steps;
    // The journal in the test folder records the sent step and its completion, one entry each.
    for (const JournalEntry& e : BookingJournal(m_folder.filePath("journal").toStdString()).readAll())
        steps.push_back(e.step + ":" + e.result);
    EXPECT_EQ(steps, (std::vector<std::string>{"CONSUME:sent", "CONSUME:completed"}));
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CMemCsumDlg, nullptr);
}

}  // namespace
