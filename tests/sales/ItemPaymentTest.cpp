// The consumption items payment driven through its real widgets: the checks before anything is booked, the
// CONSUME and ITEM_STOCK_OUT it packs, and one payment per bill whatever happens to the answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "member/CQueryMemberInfo.h"
#include "sales/CItemCsumDlg.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The codes come from the protocol's traits, so consumes() and itemsOut() pick requests out of the
// recorder by the same codes the dialog packs them with.
constexpr uint16_t kConsumeCode = Protocol::CommandTraits<Protocol::Command::Consume>::code;
constexpr uint16_t kItemsOutCode = Protocol::CommandTraits<Protocol::Command::ItemStockOut>::code;

// Builds a catalogue item priced in yuan. The packed requests carry fen, so the 15.0f here goes
// out as unitPrice 1500.
Protocol::ServiceItem item(const std::string& key, const std::string& name, float retailYuan) {
    Protocol::ServiceItem item;
    item.itemKey = key;
    item.itemName = name;
    item.retailPrice = retailYuan;
    return item;
}

// A member as the server sends it: balance in fen.
Protocol::MemberRecord member(const std::string& card, double balanceYuan) {
    // The member id "7" is what a member's ITEM_STOCK_OUT must carry. A balance of 20.0 yuan
    // becomes 2000 fen here.
    Protocol::MemberRecord record = MemberTests::member(card, "张伟");
    record.memberId = "7";
    record.balance = static_cast<float>(balanceYuan * 100);
    return record;
}

// Each test drives one CItemCsumDlg that open() builds over recording services. Packets land in
// m_sink instead of reaching a server, message boxes land in m_boxes with scripted answers, and
// every closed bill is appended to m_closed by the callback handed to resetBill.
class ItemPaymentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        // Two haircuts at 15.00 with two staff, and a bottle at 8.50: 38.50.
        m_bill.add(item("XM0001", "男士精剪", 15.0f), 2, kNoDiscount);
        // The total is 2 × 15.00 + 8.50 = 38.50, which the first test reads back as the due
        // amount.
        m_bill.add(item("XM0021", "洗发露", 8.5f), 1, kNoDiscount);
        ASSERT_TRUE(m_bill.addStaff(0, {"YG004", "王师傅", 1, 1}));
        ASSERT_TRUE(m_bill.addStaff(0, {"YG008", "李师傅", 3, 0}));
    }
    void TearDown() override {
        // The dialog goes first because it was built with a reference to *m_lookup.
        m_dialog.reset();
        m_lookup.reset();
    }

    // The payment opened for `bill` (the fixture's bill when null).
    CItemCsumDlg& open(const std::string& card = {}, const ServiceBill* bill = nullptr) {
        // The dialog and its lookup are built on the first call only, and later calls reuse them.
        // This is what lets a test reopen the same dialog on another bill while a booking is still
        // out.
        if (!m_dialog) {
            m_lookup = std::make_unique<Member::CQueryMemberInfo>(Member::LookupWindowServices{
                m_session, m_sender, m_boxes, [] { return std::string("127.0.0.1:1"); }, [] { return 3; }});
            // A fetcher that always fails keeps the lookup from fetching member photos.
            m_lookup->setPhotoFetcher([](const std::string&, const std::string&) { return false; });
            Member::MemberDialogServices services{m_session,  m_sender, m_boxes,   *m_lookup,
                                                  m_userName, m_rules,  m_terminal};
            // The journal is written inside the temporary folder, so each test starts with an
            // empty one and journalResults() reads back only its own steps.
            services.journalFolder = m_journalDir.path().toStdString() + "/journal";
            m_dialog = std::make_unique<CItemCsumDlg>(services);
        }
        // Hiding first lets show() open the dialog afresh when a test reopens it on another bill.
        if (m_dialog->isVisible()) m_dialog->hide();
        const ServiceBill& paid = bill ? *bill : m_bill;
        // A handed-in card passes 2 and starts the lookup at once; no card passes 0. Every closed
        // bill lands in m_closed, whichever bill it is.
        m_dialog->resetBill(paid.lines(), paid.id(), card, card.empty() ? 0 : 2, nullptr,
                            [this](const PaidBill& bill) { m_closed.push_back(bill); });
        m_dialog->show();
        // The focus checks, and the Tab that starts a lookup, need the dialog to be the active
        // window.
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_dialog, id); }
    QAbstractButton& button(int id) const {
        return *WexoWidgets::findControl<QAbstractButton>(*m_dialog, id);
    }
    // Real key clicks run the box's own input filtering, so typing "5a0.5" leaves "50.5".
    void type(int id, const QString& text) {
        edit(id).setFocus();
        edit(id).clear();
        QTest::keyClicks(&edit(id), text);
    }
    void answerLookup(const std::vector<Protocol::MemberRecord>& members) {
        const std::vector<uint8_t> body = MemberTests::memberReplyBody(members);
        // Hands the lookup a reply as though the server had answered the member query.
        m_lookup->onQueryMemberReply(body.data(), body.size());
    }
    std::vector<Protocol::ConsumeRequest> consumes() const {
        std::vector<Protocol::ConsumeRequest> bodies;
        for (const auto& sent : MemberTests::sentRequests<Protocol::ConsumeRequest>(m_sink, kConsumeCode)) {
            // Every CONSUME must carry the dialog's own selector.
            EXPECT_EQ(sent.inner.selector, CItemCsumDlg::kConsumeSelector);
            bodies.push_back(sent.body);
        }
        return bodies;
    }
    std::vector<Protocol::ItemStockOutRequest> itemsOut() const {
        std::vector<Protocol::ItemStockOutRequest> bodies;
        for (const auto& sent : MemberTests::sentRequests<Protocol::ItemStockOutRequest>(m_sink, kItemsOutCode)) {
            // Each ITEM_STOCK_OUT must carry the inner version 0x0101.
            EXPECT_EQ(sent.inner.version, 0x0101);
            bodies.push_back(sent.body);
        }
        return bodies;
    }
    // balanceFen is the balance after the booking, in fen. The closed bill reports it in yuan, so
    // 96150 becomes 961.5. The points are fixed at 10.
    void consumeReply(uint8_t result, const std::string& serial = "C1", float balanceFen = 0) {
        Protocol::ConsumeReply reply;
        reply.result = result;
        reply.serialNumber = serial;
        reply.pointsAfter = 10;
        reply.balanceAfter = balanceFen;
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        // Calls the reply handler directly, as the dispatcher would.
        m_dialog->onConsumeReply(body.data(), body.size());
    }
    void itemsOutReply(uint8_t result) {
        Protocol::ItemStockOutReply reply;
        reply.result = result;
        reply.serialNumber = "XMCK1";
        const std::vector<uint8_t> body = MemberTests::replyBody(reply);
        m_dialog->onItemStockOutReply(body.data(), body.size());
    }
    // Each entry reads as step:result, for example "CONSUME:booked". An entry with no step reads
    // ":abandoned".
    std::vector<std::string> journalResults() const {
        std::vector<std::string> results;
        for (const Member::JournalEntry& e :
             Member::BookingJournal(m_journalDir.path().toStdString() + "/journal").readAll())
            results.push_back(e.step + ":" + e.result);
        return results;
    }

    Protocol::SessionInfo m_session = MemberTests::demoSession();
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    ServiceBill m_bill;
    std::vector<PaidBill> m_closed;
    QTemporaryDir m_journalDir;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    // Members initialise in declaration order, so m_boxes, m_sink, m_codec and m_reporter must
    // stay declared above the member built from them.
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<CItemCsumDlg> m_dialog;
};

TEST_F(ItemPaymentTest, ShowsTheDueAmountTakesOnlyDigitsAndPointsAndComputesTheChange) {
    CItemCsumDlg& dialog = open();
    EXPECT_EQ(dialog.windowTitle(), utf8("支付结算"));
    // The paid box starts at the due amount, so the change starts at 0.00.
    EXPECT_EQ(edit(CItemCsumDlg::kDueBox).text(), "38.50");
    EXPECT_EQ(edit(CItemCsumDlg::kPaidBox).text(), "38.50");
    EXPECT_EQ(edit(CItemCsumDlg::kChangeBox).text(), "0.00");
    EXPECT_TRUE(button(CItemCsumDlg::kCashRadio).isChecked());
    EXPECT_TRUE(edit(CItemCsumDlg::kPaidBox).hasFocus());

    type(CItemCsumDlg::kPaidBox, "50");
    // 50.00 − 38.50 = 11.50.
    EXPECT_EQ(edit(CItemCsumDlg::kChangeBox).text(), "11.50");
    type(CItemCsumDlg::kPaidBox, "5a0.5");
    EXPECT_EQ(edit(CItemCsumDlg::kPaidBox).text(), "50.5");
    // 30 is below the 38.50 due, so OK stops at the message and nothing is packed.
    type(CItemCsumDlg::kPaidBox, "30");
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CItemCsumDlg::kPaidTooLittle)));
    EXPECT_THAT(m_sink.packets, IsEmpty());
}

TEST_F(ItemPaymentTest, ChecksBeforeAnythingIsBooked) {
    // A card handed in is looked up at once and paid from the card balance.
    CItemCsumDlg& dialog = open("100001");
    // The lookup runs from the handed-in card within two seconds, and the card balance becomes the
    // payment method.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_lookup->queryText() == "100001"; }, 2000));
    EXPECT_TRUE(button(CItemCsumDlg::kCardBalanceRadio).isChecked());
    EXPECT_EQ(edit(CItemCsumDlg::kLookupEdit).text(), "100001");
    // The lookup's own query is dropped so the final IsEmpty check sees only what OK sends.
    m_sink.packets.clear();
    // Only a query has been typed; no member record has been chosen yet.
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(Member::kChooseMember)));

    // 20.00 yuan is 2000 fen, below the 3850 due, so OK stops at the balance check.
    answerLookup({member("100001", 20.0)});
    m_boxes.clear();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CItemCsumDlg::kBalanceTooLow)));

    // No items at all: 0.00 paid passes, then the items are missing.
    m_bill.clear();
    m_boxes.clear();
    // With no card, open() goes back to cash on the empty bill. Due and paid are both 0.00, so the
    // paid check passes and the item check catches the bill.
    open();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CItemCsumDlg::kNoItems)));

    // More items than one ITEM_STOCK_OUT holds: nothing is paid for items that could not go out.
    for (int i = 0; i < 400; ++i)
        m_bill.add(item("XM" + std::to_string(10000 + i), "项目", 1.0f), 1, kNoDiscount);
    // The 400 lines make the item pack fail. OK therefore stops with no packet sent, and the OK
    // button (id 1) stays enabled.
    m_boxes.clear();
    open();
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CItemCsumDlg::kItemsOutPackFailed)));
    EXPECT_THAT(m_sink.packets, IsEmpty());
    EXPECT_TRUE(button(1).isEnabled());
}

TEST_F(ItemPaymentTest, AMemberPaysFromTheCardBalanceThenTheItemsGoOutWithTheirStaff) {
    CItemCsumDlg& dialog = open();
    // Tab leaves the card box, which starts the lookup, switches to the card balance and moves the
    // focus to the password.
    type(CItemCsumDlg::kLookupEdit, "100001");
    QTest::keyClick(&edit(CItemCsumDlg::kLookupEdit), Qt::Key_Tab);
    EXPECT_TRUE(button(CItemCsumDlg::kCardBalanceRadio).isChecked());
    EXPECT_TRUE(edit(CItemCsumDlg::kPasswordEdit).hasFocus());
    // 1000 yuan is 100000 fen, enough for the 3850 due.
    answerLookup({member("100001", 1000)});
    type(CItemCsumDlg::kPasswordEdit, "123456");
    // For a card balance payment the 50 typed here changes nothing: the CONSUME carries the 38.50
    // due, as 3850 fen.
    type(CItemCsumDlg::kPaidBox, "50");

    dialog.onOk();
    const std::vector<Protocol::ConsumeRequest> sent = consumes();
    ASSERT_EQ(sent.size(), 1u);
    // A card balance payment sends kind 1, while a cash walk-in sends 3. With kNoDiscount both
    // discount fields carry 1000.
    EXPECT_EQ(sent[0].consumeKind, 1);
    EXPECT_EQ(sent[0].cardNumber, "100001");
    EXPECT_FLOAT_EQ(sent[0].payAmount, 3850) << "the due amount, not the amount paid";
    EXPECT_FLOAT_EQ(sent[0].beforeDiscountAmount, 3850);
    EXPECT_FLOAT_EQ(sent[0].discount1, 1000);
    EXPECT_FLOAT_EQ(sent[0].discount2, 1000);
    // The digest covers the card, the due in yuan, 0 and the password, so a different amount or
    // password gives a different digest.
    EXPECT_EQ(sent[0].checkDigest, Member::checkDigest("100001", 38.5, 0, "123456"));
    EXPECT_FALSE(button(1).isEnabled());
    // Until the bill closes, the dialog holds it, which keeps a second OK from booking it again.
    EXPECT_TRUE(dialog.holdsBill(m_bill.id()));

    // 100000 − 3850 = 96150 fen left. A booked CONSUME sends the ITEM_STOCK_OUT by itself, without
    // another OK.
    consumeReply(0, "C1", 96150);
    ASSERT_EQ(itemsOut().size(), 1u);
    const Protocol::ItemStockOutRequest out = itemsOut()[0];
    // The member id comes from the looked-up record, not from the card number.
    EXPECT_EQ(out.memberId, "7");
    EXPECT_EQ(out.extraText, "") << "the extra text goes out empty, whatever the CONSUME's serial";
    EXPECT_EQ(out.operatorName, "cashier");
    ASSERT_EQ(out.lines.items.size(), 2u);
    EXPECT_FLOAT_EQ(out.lines.items[0].quantity, 2);
    // Prices go out in fen: 15.00 becomes 1500, and the line is 2 × 1500 = 3000. The bottle's line
    // is 850.
    EXPECT_FLOAT_EQ(out.lines.items[0].unitPrice, 1500);
    EXPECT_FLOAT_EQ(out.lines.items[0].lineAmount, 3000);
    EXPECT_FLOAT_EQ(out.lines.items[1].lineAmount, 850);
    ASSERT_EQ(out.lines.items[0].staff.items.size(), 2u);
    EXPECT_EQ(out.lines.items[0].staff.items[0].staffKey, "YG004");
    EXPECT_EQ(out.lines.items[0].staff.items[0].grade, 1);
    EXPECT_EQ(out.lines.items[0].staff.items[0].assignment, 1);
    EXPECT_EQ(out.lines.items[0].staff.items[1].grade, 3);
    EXPECT_FALSE(button(1).isEnabled()) << "no second payment while the items are going out";

    // Only the ITEM_STOCK_OUT success finishes the payment: the dialog closes accepted and reports
    // the bill once.
    itemsOutReply(0);
    EXPECT_TRUE(dialog.succeeded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0].dueFen, 3850);
    EXPECT_EQ(m_closed[0].memberName, "张伟");
    EXPECT_DOUBLE_EQ(m_closed[0].reply.balanceAfter, 961.5);
    EXPECT_EQ(m_closed[0].paymentMethod, Member::kCardBalancePayment);
    EXPECT_TRUE(m_closed[0].itemsOut);
    // Each request is journalled when it is sent and again when its answer comes, in that order.
    EXPECT_THAT(journalResults(), ElementsAre("CONSUME:sent", "CONSUME:booked", "ITEM_STOCK_OUT:sent",
                                              "ITEM_STOCK_OUT:completed"));
}

TEST_F(ItemPaymentTest, AWalkInPaysCashAndRefusedItemsAreSentAgainAsTheyWere) {
    CItemCsumDlg& dialog = open();
    // A cash walk-in needs no lookup, and the paid amount defaults to the due.
    dialog.onOk();
    dialog.onOk();  // a second press while the payment is out does nothing
    ASSERT_EQ(consumes().size(), 1u);
    EXPECT_EQ(consumes()[0].consumeKind, 3);
    EXPECT_EQ(consumes()[0].cardNumber, "000000");

    consumeReply(0);
    // Result 4 refuses the items. The dialog shows that code's own text, stays open and keeps the
    // items pending.
    itemsOutReply(4);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("没有配置提成!")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.itemsOutPending());
    ASSERT_EQ(itemsOut().size(), 1u);
    // A walk-in's ITEM_STOCK_OUT carries the same 000000 as the CONSUME's card number.
    EXPECT_EQ(itemsOut()[0].memberId, "000000");

    // With items pending, OK sends the very same ITEM_STOCK_OUT, field for field, and leaves the
    // booked CONSUME alone.
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 1u) << "the payment is not booked again";
    ASSERT_EQ(itemsOut().size(), 2u);
    EXPECT_EQ(itemsOut()[1], itemsOut()[0]);
    itemsOutReply(0);
    EXPECT_TRUE(dialog.succeeded());
    // A walk-in closes with no member name.
    EXPECT_FALSE(m_closed.at(0).memberName.has_value());
}

// The items were refused after the payment was booked and the cashier abandons them: the bill was paid, so
// it closes paid (its slip printed, the items not out) and no OK can pay for it again.
TEST_F(ItemPaymentTest, AnAbandonedBillClosesPaidWithItsSlipAndIsNeverPaidTwice) {
    CItemCsumDlg& dialog = open();
    dialog.onOk();
    consumeReply(0, "C3");
    // Result 3 refuses the items after the CONSUME was booked as C3.
    itemsOutReply(3);
    m_boxes.clear();
    // Cancel asks the cashier before anything closes. The scripted Ok accepts closing the bill as
    // paid with its items not out.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    dialog.reject();
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("已付款未出库"));
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0].billId, m_bill.id());
    EXPECT_FALSE(m_closed[0].itemsOut);
    EXPECT_EQ(m_closed[0].dueFen, 3850);
    EXPECT_EQ(m_closed[0].reply.serialNumber, "C3");
    EXPECT_FALSE(dialog.holdsBill(m_bill.id()));
    EXPECT_TRUE(dialog.succeeded()) << "closed paid";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(consumes().size(), 1u);
    EXPECT_EQ(itemsOut().size(), 1u);
    EXPECT_THAT(journalResults(), ElementsAre("CONSUME:sent", "CONSUME:booked", "ITEM_STOCK_OUT:sent",
                                              "ITEM_STOCK_OUT:refused", ":abandoned"));
}

// The items' answer was lost: OK never sends them again on its own. The cashier is asked first; "否" (not
// out, after a look at the back office) sends them again, "是" closes the bill paid with its receipt.
TEST_F(ItemPaymentTest, ALostItemsAnswerIsPutToTheCashierBeforeAnythingGoesAgain) {
    // Each case gives the same question a different answer. itemsSent counts the ITEM_STOCK_OUT
    // packets, and closed counts the closed bills once the answer is in.
    const struct {
        const char* name;
        WexoWidgets::MessageAnswer answer;
        size_t itemsSent;
        size_t closed;
    } cases[] = {
        {"left unanswered", WexoWidgets::MessageAnswer::Cancel, 1, 0},
        {"not out", WexoWidgets::MessageAnswer::No, 2, 0},
        {"out", WexoWidgets::MessageAnswer::Yes, 1, 1},
    };
    // One dialog serves all three cases, so each case must end its booking before the next one
    // opens a new bill.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.packets.clear();
        m_closed.clear();
        m_bill.clear();
        m_bill.add(item("XM0001", "男士精剪", 15.0f), 1, kNoDiscount);
        CItemCsumDlg& dialog = open();
        dialog.onOk();
        consumeReply(0, "C5");
        ASSERT_EQ(itemsOut().size(), 1u);
        // A zero-length body stands for an answer that never arrived whole.
        const uint8_t cut[] = {0};
        dialog.onItemStockOutReply(cut, 0);
        m_boxes.clear();
        m_boxes.scriptAnswers({c.answer});
        // OK now asks before anything goes, and the question names the CONSUME's serial, C5.
        dialog.onOk();
        ASSERT_EQ(m_boxes.boxes().size(), 1u);
        EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("流水号：C5"));
        EXPECT_EQ(itemsOut().size(), c.itemsSent);
        ASSERT_EQ(m_closed.size(), c.closed);
        if (c.closed) {
            EXPECT_TRUE(m_closed[0].itemsOut);
        }
        EXPECT_EQ(consumes().size(), 1u);
        // Whatever the answer, the booking ends before the next case's bill.
        if (!c.closed) {
            // The resend from "not out" is answered with success. The unanswered case is asked
            // again and answered "out".
            if (c.itemsSent == 2) {
                itemsOutReply(0);
            } else {
                m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
                dialog.onOk();
            }
        }
        EXPECT_FALSE(dialog.holdsBill(m_bill.id()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    }
}

TEST_F(ItemPaymentTest, AnAnswerAfterCancelClosesItsOwnBillAndTheNextBillPaysAfresh) {
    CItemCsumDlg& dialog = open();
    dialog.onOk();
    // Cancel while the CONSUME is out only hides the dialog; the dialog still holds the bill.
    dialog.reject();  // cancelled while the payment is on its way
    EXPECT_TRUE(dialog.holdsBill(m_bill.id()));
    consumeReply(0);
    ASSERT_EQ(itemsOut().size(), 1u) << "Cancel hid the dialog, not the booking";
    itemsOutReply(0);
    ASSERT_EQ(m_closed.size(), 1u);
    // The bill closed while the dialog was hidden, and the callback reports that through
    // dialogShown.
    EXPECT_FALSE(m_closed[0].dialogShown);
    EXPECT_EQ(m_closed[0].billId, m_bill.id());
    EXPECT_FALSE(dialog.holdsBill(m_bill.id()));

    // An unreadable answer is put to the cashier; "未扣款" lets the next bill pay again.
    m_bill.clear();
    m_bill.add(item("XM0001", "男士精剪", 15.0f), 1, kNoDiscount);
    open();
    dialog.onOk();
    // The new bill's CONSUME is the second one ever sent.
    EXPECT_EQ(consumes().size(), 2u);
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    const uint8_t cut[] = {0};
    // The first box says the answer can't be read. The second puts the question to the cashier,
    // quoting the amount sent, 15.00.
    dialog.onConsumeReply(cut, 0);
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[0].text, utf8(CItemCsumDlg::kConsumeUnreadable));
    EXPECT_THAT(m_boxes.boxes()[1].text.toStdString(), HasSubstr("发送的金额：￥15.00"));
    EXPECT_FALSE(dialog.holdsBill(m_bill.id()));
    // With nothing booked, no ITEM_STOCK_OUT follows, and the bill is free to pay again.
    EXPECT_EQ(itemsOut().size(), 1u);
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 3u);
}

TEST_F(ItemPaymentTest, AnswersForABillThePaymentWasReopenedAwayFromCloseThatBillAndLeaveTheOtherAlone) {
    CItemCsumDlg& dialog = open();
    dialog.onOk();
    dialog.reject();
    // The counter has started another bill and opens the payment for it while the first one's is out.
    ServiceBill other;
    other.clear();  // an id of its own
    other.add(item("XM0001", "男士精剪", 15.0f), 1, kNoDiscount);
    open({}, &other);
    EXPECT_EQ(edit(CItemCsumDlg::kDueBox).text(), "15.00");
    // The dialog still holds the first bill's CONSUME, so OK stays off for the other bill.
    EXPECT_FALSE(button(1).isEnabled()) << "a payment is on its way";

    // The first bill's payment is booked; the answer to its items cannot be read: it stays booked, and the
    // other bill may not start a second booking.
    consumeReply(0, "C7");
    // The reply belongs to the first bill even though the other bill is on screen.
    ASSERT_EQ(itemsOut().size(), 1u);
    const uint8_t cut[] = {0};
    dialog.onItemStockOutReply(cut, 0);
    EXPECT_EQ(m_boxes.lastText(), utf8(CItemCsumDlg::kItemsOutUnreadable));
    EXPECT_TRUE(dialog.itemsOutPending());
    dialog.onOk();
    // A booking held for one bill blocks OK on any other bill.
    EXPECT_EQ(m_boxes.lastText(), utf8(CItemCsumDlg::kOtherBillHeld));
    EXPECT_EQ(itemsOut().size(), 1u);

    // Back on the first bill, OK sends the same items again once the cashier says they did not go out; its
    // answer comes once the other bill is shown.
    open();
    // Reopened on the first bill, the due box shows what was booked, not what is typed.
    EXPECT_EQ(edit(CItemCsumDlg::kDueBox).text(), "38.50") << "the amount booked";
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    dialog.onOk();
    ASSERT_EQ(itemsOut().size(), 2u);
    EXPECT_EQ(itemsOut()[1], itemsOut()[0]);
    // The success answer arrives with the other bill on screen. It closes the first bill as hidden
    // and leaves the other one unpaid, with OK enabled again.
    open({}, &other);
    itemsOutReply(0);
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0].billId, m_bill.id());
    EXPECT_EQ(m_closed[0].dueFen, 3850);
    EXPECT_FALSE(m_closed[0].dialogShown);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.succeeded()) << "the bill on screen is not paid";
    EXPECT_EQ(edit(CItemCsumDlg::kDueBox).text(), "15.00");
    EXPECT_TRUE(button(1).isEnabled());
    EXPECT_EQ(consumes().size(), 1u);
}

}  // namespace
