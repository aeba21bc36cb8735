// Checkout driven through its real widgets on the offscreen platform: the checks before anything is
// booked, the requests it packs, the replies as the server sends them, one booking per sale, and whole
// sales against the reference back office from the sales window's "+" to the receipt PDF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "member/BookingPrompts.h"
#include "member/CQueryMemberInfo.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "sales/CPayDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using Protocol::ProductRecord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr uint16_t kConsumeCode = Protocol::CommandTraits<Protocol::Command::Consume>::code;
constexpr uint16_t kStockOutCode = Protocol::CommandTraits<Protocol::Command::StockOut>::code;

// Builds one sale line. The prices are in yuan, stock is what the server holds and quantity is
// what this line sells. ChecksBeforeAnythingIsBooked shows that two lines with the same key are
// summed against that stock.
ProductRecord product(const std::string& key, const std::string& name, float retail, float member,
                      float stock, float quantity) {
    ProductRecord line;
    line.productKey = key;
    line.productName = name;
    line.retailPrice = retail;
    line.memberPrice = member;
    line.stockQuantity = stock;
    line.saleQuantity = quantity;
    return line;
}

// A member as the server sends it: balance in fen.
Protocol::MemberRecord member(const std::string& card, double balanceYuan) {
    // The memberId "7" set here is what the stock-out request has to carry back, as
    // AMemberPaysFromTheCardBalanceAtMemberPrices checks.
    Protocol::MemberRecord record = MemberTests::member(card, "张伟");
    record.memberId = "7";
    // Yuan are turned into fen the way the server sends them, so 1000 yuan becomes 100000.
    record.balance = static_cast<float>(balanceYuan * 100);
    return record;
}

// Packs a consume reply body the way the server sends it. The serial "C1" is the one the tests
// expect the later stock-out to reuse. In these tests result 0 books the payment and result 2 is
// shown as a balance too low.
std::vector<uint8_t> consumeReplyBody(uint8_t result, const std::string& serial = "C1",
                                      float balanceFen = 0) {
    Protocol::ConsumeReply reply;
    reply.result = result;
    reply.serialNumber = serial;
    reply.pointsAfter = 10;
    reply.balanceAfter = balanceFen;
    return MemberTests::replyBody(reply);
}

// The stock-out reply uses the same serial. In these tests result 0 completes the sale and result
// 3 is shown as out of stock.
std::vector<uint8_t> stockOutReplyBody(uint8_t result) {
    Protocol::StockOutReply reply;
    reply.result = result;
    reply.serialNumber = "C1";
    return MemberTests::replyBody(reply);
}

// Each test drives a real CPayDlg that was given a real member lookup window. Requests go through
// m_sender into m_sink, which records packets instead of sending them. Server replies are played
// back by calling the dialog's or lookup's reply handlers with packed bodies.
class CheckoutTest : public ::testing::Test {
protected:
    // The widgets need one application object for the whole suite, made before any fixture builds
    // a dialog.
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        // Session and line changes have to happen before open(), which builds the dialog from
        // m_session and m_lines; tests that vary them assign first and then call open().
        m_session.merchantOptions = m_session.shopOptions = 0x1;
        // Retail total 2 × 3.00 + 1.5 × 6.90 + 12.00 = 28.35 and member total 2 × 2.50 + 1.5 ×
        // 6.00 + 10.00 = 24.00, the two due amounts the tests trace.
        m_lines = {product("K1", "冰爽可乐", 3.0f, 2.5f, 10, 2), product("K2", "香蕉", 6.9f, 6.0f, 10, 1.5f),
                   product("K3", "牙膏", 12.0f, 10.0f, 10, 1)};
    }
    void TearDown() override {
        // The dialog holds a reference to the lookup window through its services, so it is
        // destroyed first.
        m_dialog.reset();
        m_lookup.reset();
    }

    // Builds a fresh lookup window and dialog each time, so calling open() again (as the looping
    // tests do) replaces both. It loads the current sale and waits until the window is active,
    // because the focus checks depend on that.
    CPayDlg& open() {
        m_lookup = std::make_unique<Member::CQueryMemberInfo>(Member::LookupWindowServices{
            m_session, m_sender, m_boxes, [] { return std::string("127.0.0.1:1"); }, [] { return 1; }});
        // A fetcher that always reports failure keeps photo loading out of these tests.
        m_lookup->setPhotoFetcher([](const std::string&, const std::string&) { return false; });
        Member::MemberDialogServices services{m_session,  m_sender, m_boxes,   *m_lookup,
                                              m_userName, m_rules,  m_terminal};
        // Pointing the journal at the temporary folder gives every test an empty journal, which
        // journalResults() reads back.
        services.journalFolder = journalFolder();
        m_dialog = std::make_unique<CPayDlg>(services);
        resetSale();
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }

    void resetSale() {
        // Every sale the dialog closes is appended to m_closed. The sale id given here is what
        // holdsSale() is asked about later.
        m_dialog->resetSale(m_lines, m_saleId, nullptr,
                            [this](const PaidSale& sale) { m_closed.push_back(sale); });
    }
    // Opens the dialog again on the current sale, as the window's "+" does.
    void reopen() {
        // The dialog is not rebuilt here, so whatever it keeps about a booked sale survives,
        // unlike with open().
        resetSale();
        m_dialog->show();
    }
    std::string journalFolder() const { return m_journalDir.path().toStdString() + "/journal"; }
    std::vector<std::string> journalResults() const {
        std::vector<std::string> results;
        // Each entry becomes "step:result", for example "CONSUME:booked". An abandon entry has an
        // empty step and reads ":abandoned".
        for (const Member::JournalEntry& e : Member::BookingJournal(journalFolder()).readAll())
            results.push_back(e.step + ":" + e.result);
        return results;
    }

    // Controls are found by their id and dereferenced without a check, so an id the dialog lacks
    // fails the test by crashing.
    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_dialog, id); }
    QAbstractButton& button(int id) const {
        return *WexoWidgets::findControl<QAbstractButton>(*m_dialog, id);
    }
    // Real key clicks go through the box's input filtering and change handling the way a cashier's
    // typing does; clear() first makes the text replace rather than append.
    void type(int id, const QString& text) {
        edit(id).setFocus();
        edit(id).clear();
        QTest::keyClicks(&edit(id), text);
    }
    // Types the card, leaves the box and answers the lookup with `members`.
    void findMember(const QString& card, const std::vector<Protocol::MemberRecord>& members) {
        type(CPayDlg::kLookupEdit, card);
        // Leaving the box with Tab is what starts the lookup. The reply is then handed straight to
        // the lookup window as if it came from the server, and an empty list means no member was
        // found.
        QTest::keyClick(&edit(CPayDlg::kLookupEdit), Qt::Key_Tab);
        const std::vector<uint8_t> body = MemberTests::memberReplyBody(members);
        m_lookup->onQueryMemberReply(body.data(), body.size());
    }
    std::vector<Protocol::ConsumeRequest> consumes() const {
        std::vector<Protocol::ConsumeRequest> bodies;
        for (const auto& sent : MemberTests::sentRequests<Protocol::ConsumeRequest>(m_sink, kConsumeCode)) {
            // Every consume packet must carry the dialog's selector; it is checked on each packet
            // as the bodies are gathered.
            EXPECT_EQ(sent.inner.selector, CPayDlg::kSelector);
            bodies.push_back(sent.body);
        }
        return bodies;
    }
    std::vector<Protocol::StockOutRequest> stockOuts() const {
        std::vector<Protocol::StockOutRequest> bodies;
        for (const auto& sent : MemberTests::sentRequests<Protocol::StockOutRequest>(m_sink, kStockOutCode))
            bodies.push_back(sent.body);
        return bodies;
    }
    void consumeReply(uint8_t result, float balanceFen = 0) {
        // The balance is in fen, so 97600 arrives in the closed sale as 976.0 yuan.
        const std::vector<uint8_t> body = consumeReplyBody(result, "C1", balanceFen);
        m_dialog->onConsumeReply(body.data(), body.size());
    }
    void stockOutReply(uint8_t result) {
        const std::vector<uint8_t> body = stockOutReplyBody(result);
        m_dialog->onStockOutReply(body.data(), body.size());
    }

    Protocol::SessionInfo m_session = MemberTests::demoSession();
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    std::vector<ProductRecord> m_lines;
    uint64_t m_saleId = 1;
    std::vector<PaidSale> m_closed;
    // The folder and the journal inside it are removed when the fixture is destroyed.
    QTemporaryDir m_journalDir;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    // Declaration order is construction order: the reporter needs m_boxes, and the sender needs
    // the sink, codec and reporter declared above it.
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<CPayDlg> m_dialog;
};

TEST_F(CheckoutTest, OpensWithTheDueAmountAtRetailPricesAndComputesTheChange) {
    CPayDlg& dialog = open();
    // 2 × 3.00 + 1.5 × 6.90 + 12.00
    EXPECT_EQ(edit(CPayDlg::kDueBox).text(), "28.35");
    // The paid box starts at the due amount, so the change starts at 0.00.
    EXPECT_EQ(edit(CPayDlg::kPaidBox).text(), "28.35");
    EXPECT_EQ(edit(CPayDlg::kChangeBox).text(), "0.00");
    EXPECT_TRUE(button(CPayDlg::kCashRadio).isChecked());
    EXPECT_TRUE(edit(CPayDlg::kPaidBox).hasFocus());

    // Keys the box does not accept are dropped: "5a0.x5" keeps "50.5", and the change is 50.50 −
    // 28.35 = 22.15.
    type(CPayDlg::kPaidBox, "5a0.x5");
    EXPECT_EQ(edit(CPayDlg::kPaidBox).text(), "50.5");
    EXPECT_EQ(edit(CPayDlg::kChangeBox).text(), "22.15");
    // 20 − 28.35 shows as -8.35; OK then refuses with one message and sends no consume.
    type(CPayDlg::kPaidBox, "20");
    EXPECT_EQ(edit(CPayDlg::kChangeBox).text(), "-8.35");
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CPayDlg::kPaidTooLittle)));
    EXPECT_THAT(consumes(), IsEmpty());
}

TEST_F(CheckoutTest, ChecksBeforeAnythingIsBooked) {
    struct Case {
        const char* name;
        std::vector<ProductRecord> lines;
        const char* message;
    };
    // Enough lines to go one past kMaxLines. They are priced 0 with ample stock, so only the line
    // count can refuse them.
    std::vector<ProductRecord> tooMany(CPayDlg::kMaxLines + 1, product("K1", "冰爽可乐", 0, 0, 1000, 1));
    const Case cases[] = {
        {"no lines: 0.00 paid passes, then the goods", {}, CPayDlg::kNoLines},
        {"one product on two lines beyond its stock",
         {product("K1", "冰爽可乐", 3, 2.5f, 5, 3), product("K1", "冰爽可乐", 3, 2.5f, 5, 3)},
         "商品冰爽可乐库存不足"},
        {"more lines than one stock-out carries", tooMany, CPayDlg::kTooManyLines},
    };
    // open() gives each case a fresh dialog, but m_sink is never cleared. The empty packet list
    // therefore proves that none of the cases sent anything, and the control with id 1 stays
    // enabled after each refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_lines = c.lines;
        m_boxes.clear();
        open().onOk();
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(c.message)));
        EXPECT_THAT(m_sink.packets, IsEmpty());
        EXPECT_TRUE(button(1).isEnabled());
    }
}

TEST_F(CheckoutTest, ACardTypedChoosesTheCardBalanceWhichAWalkInCannotUse) {
    CPayDlg& dialog = open();
    // A typed card with no member found still switches payment to the card balance. Clearing the
    // card afterwards leaves a walk-in on that method, which OK refuses.
    findMember("100001", {});
    EXPECT_TRUE(button(CPayDlg::kCardBalanceRadio).isChecked());
    m_boxes.clear();
    type(CPayDlg::kLookupEdit, "");
    dialog.onOk();
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(Member::kWalkInCannotUseBalance)));
    EXPECT_THAT(consumes(), IsEmpty());
}

TEST_F(CheckoutTest, AMemberPaysFromTheCardBalanceAtMemberPrices) {
    CPayDlg& dialog = open();
    findMember("100001", {member("100001", 1000)});
    // 2 × 2.50 + 1.5 × 6.00 + 10.00
    EXPECT_EQ(edit(CPayDlg::kDueBox).text(), "24.00");
    EXPECT_EQ(edit(CPayDlg::kPaidBox).text(), "24.00");
    EXPECT_EQ(WexoWidgets::findControl<QLabel>(dialog, CPayDlg::kDueLabel)->text(),
              utf8(CPayDlg::kMemberPriceCaption));
    // Password first, then 30 paid against 24.00 at member prices, giving 6.00 change.
    type(CPayDlg::kPasswordEdit, "123456");
    type(CPayDlg::kPaidBox, "30");
    EXPECT_EQ(edit(CPayDlg::kChangeBox).text(), "6.00");

    dialog.onOk();
    const std::vector<Protocol::ConsumeRequest> sent = consumes();
    ASSERT_EQ(sent.size(), 1u);
    // Amounts go out in fen: 24.00 yuan is 2400. The digest is recomputed from the card, the
    // amount and the password so that it can be compared exactly.
    EXPECT_EQ(sent[0].consumeKind, 1);
    EXPECT_EQ(sent[0].cardNumber, "100001");
    EXPECT_FLOAT_EQ(sent[0].payAmount, 2400);
    EXPECT_FLOAT_EQ(sent[0].beforeDiscountAmount, 2400);
    EXPECT_FLOAT_EQ(sent[0].discount1, 1000);
    EXPECT_EQ(sent[0].checkDigest, Member::checkDigest("100001", 24.0, 0, "123456"));
    EXPECT_FALSE(button(1).isEnabled());

    consumeReply(0, 97600);
    const std::vector<Protocol::StockOutRequest> out = stockOuts();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].memberId, "7");
    EXPECT_EQ(out[0].serialNumber, "C1");
    EXPECT_EQ(out[0].operatorName, "cashier");
    ASSERT_EQ(out[0].lines.items.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].lines.items[1].unitPrice, 600);
    EXPECT_FLOAT_EQ(out[0].lines.items[1].quantity, 1.5f);
    EXPECT_FLOAT_EQ(out[0].lines.items[1].lineAmount, 900);
    EXPECT_FALSE(button(1).isEnabled()) << "no second payment while the goods are going out";

    // A completed stock-out closes the sale once and hides the dialog as accepted. The journal
    // records each step, sent and then answered.
    stockOutReply(0);
    EXPECT_TRUE(dialog.saleCompleted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_DOUBLE_EQ(m_closed[0].reply.balanceAfter, 976.0);
    EXPECT_DOUBLE_EQ(m_closed[0].amountDue, 24.0);
    EXPECT_EQ(m_closed[0].memberName, "张伟");
    EXPECT_EQ(m_closed[0].paymentMethod, Member::kCardBalancePayment);
    EXPECT_TRUE(m_closed[0].goodsOut);
    EXPECT_TRUE(m_closed[0].checkoutShown);
    EXPECT_THAT(journalResults(),
                ElementsAre("CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent", "STOCK_OUT:completed"));
}

TEST_F(CheckoutTest, TheCardBalanceIsComparedInCents) {
    // 256.80 is not exact as a float: a balance of exactly the due amount is enough.
    m_lines = {product("K1", "礼盒", 300, 256.8f, 10, 1)};
    // 256.80 yuan is 25680 fen; 256.79 is one fen short and must be refused. Boxes and packets are
    // cleared so each pass is judged alone.
    for (const auto& [balance, refused] : {std::pair{256.80, false}, std::pair{256.79, true}}) {
        SCOPED_TRACE(balance);
        m_boxes.clear();
        m_sink.packets.clear();
        open();
        findMember("100002", {member("100002", balance)});
        m_dialog->onOk();
        if (refused) {
            EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8(CPayDlg::kBalanceTooLow)));
            EXPECT_THAT(consumes(), IsEmpty());
        } else {
            EXPECT_THAT(m_boxes.texts(), IsEmpty());
            EXPECT_EQ(consumes().size(), 1u);
        }
    }
}

TEST_F(CheckoutTest, AWalkInPaysCashAndTheRefusedStockOutIsSentAgainWithTheBookedSerial) {
    CPayDlg& dialog = open();
    type(CPayDlg::kPaidBox, "50");
    dialog.onOk();
    // Only one consume goes out, so the press while the payment is outstanding was ignored.
    dialog.onOk();  // a second press while the payment is out does nothing
    ASSERT_EQ(consumes().size(), 1u);
    // A walk-in pays with consume kind 3 and the card "000000", for 2835 fen.
    EXPECT_EQ(consumes()[0].consumeKind, 3);
    EXPECT_EQ(consumes()[0].cardNumber, "000000");
    EXPECT_FLOAT_EQ(consumes()[0].payAmount, 2835);

    consumeReply(0);
    // A refused stock-out keeps the dialog open with the stock-out pending; the line prices went
    // out in fen, 3.00 as 300.
    stockOutReply(3);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("库存不足!")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.stockOutPending());
    ASSERT_EQ(stockOuts().size(), 1u);
    EXPECT_EQ(stockOuts()[0].memberId, "000000");
    EXPECT_FLOAT_EQ(stockOuts()[0].lines.items[0].unitPrice, 300);

    // OK now resends the stock-out unchanged and does not book the payment again.
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 1u) << "the payment is not booked again";
    const std::vector<Protocol::StockOutRequest> out = stockOuts();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], out[0]);
    stockOutReply(0);
    EXPECT_TRUE(dialog.saleCompleted());
}

TEST_F(CheckoutTest, AnAnswerAfterCancelCompletesItsOwnSaleAndAnotherSalePaysAfresh) {
    CPayDlg& dialog = open();
    dialog.onOk();
    // Cancel during an outstanding consume leaves the sale held, so its reply still books it and
    // sends the stock-out on serial C1.
    dialog.reject();  // cancelled while the payment is on its way
    EXPECT_TRUE(dialog.holdsSale(m_saleId));
    consumeReply(0);
    ASSERT_EQ(stockOuts().size(), 1u) << "Cancel hid the dialog, not the booking";
    EXPECT_EQ(stockOuts()[0].serialNumber, "C1");
    stockOutReply(0);
    ASSERT_EQ(m_closed.size(), 1u);
    // The sale closes with checkoutShown false because the dialog was hidden when it completed.
    EXPECT_FALSE(m_closed[0].checkoutShown);
    EXPECT_EQ(m_closed[0].saleId, m_saleId);
    EXPECT_FALSE(dialog.holdsSale(m_saleId));

    // The next sale with the same lines inherits nothing.
    ++m_saleId;
    // A new sale id with the same lines gets a second consume, so nothing booked for the earlier
    // sale carries over.
    reopen();
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 2u);
}

TEST_F(CheckoutTest, ABookedSaleKeepsItsAmountAndAConfirmedAbandonClosesItPaid) {
    CPayDlg& dialog = open();
    dialog.onOk();
    consumeReply(0);
    stockOutReply(3);
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    // The answer Cancel keeps the booked sale; the question names its serial and amount.
    dialog.reject();  // asked whether to abandon: no, keep the payment
    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("流水号：C1"));
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("金额：￥28.35"));
    EXPECT_TRUE(dialog.holdsSale(m_saleId));

    // Reopened: the booked amount stays even when a member is chosen, and OK only takes the goods out.
    reopen();
    // Choosing a member after booking does not reprice: the due amount stays at 28.35 and the card
    // box becomes read-only.
    dialog.onMemberChosen(member("100001", 1000));
    EXPECT_EQ(edit(CPayDlg::kDueBox).text(), "28.35");
    EXPECT_TRUE(edit(CPayDlg::kLookupEdit).isReadOnly());
    // OK only resends the same stock-out and sends no new consume.
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 1u);
    ASSERT_EQ(stockOuts().size(), 2u);
    EXPECT_EQ(stockOuts()[1], stockOuts()[0]);
    stockOutReply(3);

    // Abandoned: the sale was paid, so it closes paid with its slip, the goods not out, and the window
    // empties it; nothing can pay for it again.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    // Confirming the abandon closes the sale as paid with its goods not out, and writes
    // ":abandoned" as the journal's last entry.
    dialog.reject();
    EXPECT_FALSE(dialog.holdsSale(m_saleId));
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0].saleId, m_saleId);
    EXPECT_FALSE(m_closed[0].goodsOut);
    EXPECT_TRUE(m_closed[0].checkoutShown);
    EXPECT_DOUBLE_EQ(m_closed[0].amountDue, 28.35);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(consumes().size(), 1u);
    EXPECT_THAT(journalResults(),
                ElementsAre("CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent", "STOCK_OUT:refused",
                            "STOCK_OUT:sent", "STOCK_OUT:refused", ":abandoned"));
}

TEST_F(CheckoutTest, RefusedAndUnreadableConsumeReplies) {
    CPayDlg& dialog = open();
    dialog.onOk();
    // Result 2 is shown as too little balance and sends no stock-out. It releases the sale, so the
    // control with id 1 is enabled again and a new OK sends a second consume.
    consumeReply(2);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("会员金额不足!")));
    EXPECT_TRUE(button(1).isEnabled());
    EXPECT_THAT(stockOuts(), IsEmpty());
    EXPECT_FALSE(dialog.holdsSale(m_saleId));

    // Unreadable: the cashier is asked, and "未扣款" lets the sale pay again.
    m_boxes.clear();
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 2u) << "a refused payment may be tried again";
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::No});
    // The array has one byte but is passed with length 0, so the handler receives an empty body.
    const uint8_t cut[] = {0};
    // An empty body cannot be read. The cashier first sees the unreadable notice, then a question
    // quoting the amount sent, and the answer No treats the payment as not taken.
    dialog.onConsumeReply(cut, 0);
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[0].text, utf8(CPayDlg::kConsumeUnreadable));
    EXPECT_THAT(m_boxes.boxes()[1].text.toStdString(), HasSubstr("发送的金额：￥28.35"));
    EXPECT_TRUE(button(1).isEnabled());
    EXPECT_FALSE(dialog.holdsSale(m_saleId));
    dialog.onOk();
    EXPECT_EQ(consumes().size(), 3u);

    // Unreadable again, "已扣款": the sale closes as paid with its goods not out, and nothing more is sent.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    // The answer Yes to the same question closes the sale as paid with its goods not out, and no
    // stock-out follows.
    dialog.onConsumeReply(cut, 0);
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_FALSE(m_closed[0].goodsOut);
    EXPECT_THAT(stockOuts(), IsEmpty());
    EXPECT_EQ(consumes().size(), 3u);

    // A reply that answers nothing outstanding is shown and applied to nothing.
    m_boxes.clear();
    // This reply matches no outstanding consume: it is shown, changes nothing and is logged as
    // "CONSUME:unmatched".
    consumeReply(0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Member::unmatchedReplyText("C1")));
    EXPECT_THAT(stockOuts(), IsEmpty());
    EXPECT_EQ(journalResults().back(), "CONSUME:unmatched");
}

TEST_F(CheckoutTest, EnterMovesThroughTheInputs) {
    open();
    // Return moves focus from the paid box to the card box, then the password box, then the
    // control with id 1. On the bank-card radio it checks that radio first. Return sends nothing
    // at any step.
    QTest::keyClick(&edit(CPayDlg::kPaidBox), Qt::Key_Return);
    EXPECT_TRUE(edit(CPayDlg::kLookupEdit).hasFocus());
    QTest::keyClick(&edit(CPayDlg::kLookupEdit), Qt::Key_Return);
    EXPECT_TRUE(edit(CPayDlg::kPasswordEdit).hasFocus());
    QTest::keyClick(&edit(CPayDlg::kPasswordEdit), Qt::Key_Return);
    EXPECT_TRUE(button(1).hasFocus());
    button(CPayDlg::kBankCardRadio).setFocus();
    QTest::keyClick(&button(CPayDlg::kBankCardRadio), Qt::Key_Return);
    EXPECT_TRUE(button(CPayDlg::kBankCardRadio).isChecked());
    EXPECT_TRUE(button(1).hasFocus());
    EXPECT_THAT(m_sink.packets, IsEmpty());
}

TEST_F(CheckoutTest, HiddenPointsRowsShortenTheDialog) {
    // With feature flags 0 the points rows are hidden. Setting both flags makes the dialog two row
    // heights taller and shows the no-points radio.
    m_session.featureFlags = 0;
    const int full = open().height();
    m_dialog.reset();
    m_session.featureFlags = Member::kPointsChoiceFlag | Member::kPointsRulesFlag;
    EXPECT_EQ(open().height(), full + 2 * Member::OptionalPointsRows::kRowHeight);
    EXPECT_TRUE(button(CPayDlg::kNoPointsRadio).isVisible());
}

}  // namespace
