// Whole sales against the reference back office: three products scanned into the sales window, "+" runs
// the checkout modally, a member found through the lookup window pays from the card balance, and the
// receipt PDF is read back. The back office's balance and stock are read over a second connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingJournal.h"
#include "member/CQueryMemberInfo.h"
#include "sales/CPayDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "tests/member/MemberTestKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr char kCard[] = "100001";  // 张伟, balance 1000.00, password 123456
const char* const kCodes[] = {"10001", "10002", "10003"};

std::string pdfText(const std::string& path) {
    return TestSupport::CommandOutput("pdftotext -layout '" + path + "' -");
}

// Steps of the cashier while a modal dialog runs: each is tried every few milliseconds until it has done
// its part, then the next one. A dialog still open after 20 seconds is closed, so a fault fails the test
// instead of hanging it.
class Cashier {
public:
    using Step = std::function<bool()>;
    explicit Cashier(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_next < m_steps.size() && m_steps[m_next]()) ++m_next;
            if (m_started.elapsed() > 20000)
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        m_started.start();
        m_timer.start();
    }
    [[nodiscard]] bool finished() const { return m_next == m_steps.size(); }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QElapsedTimer m_started;
    QTimer m_timer;
};

class CheckoutLiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        QDir(m_folder.path()).mkpath("receipts");
        std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
            << "[SYS_CHECK]\nRECEIPT_PDF_DIR=" << m_folder.filePath("receipts").toStdString() << "\n";
        m_live = std::make_unique<E2E::LiveWindowSession>(
            m_boxes, std::vector<std::string>{"--photos", m_folder.filePath("photos").toStdString(), "--db",
                                              database()});
        ASSERT_TRUE(m_live->loggedIn());
        ASSERT_TRUE(m_observer.emplace(m_live->server.port()).connect());
        ASSERT_EQ(m_observer->login(), 0);

        m_lookup = std::make_unique<Member::CQueryMemberInfo>(
            Member::LookupWindowServices{m_live->session, *m_live->sender, m_boxes,
                                         [this] { return m_live->uploadHost; }, [] { return 1; }});
        m_checkout = std::make_unique<CPayDlg>(Member::MemberDialogServices{
            m_live->session, *m_live->sender, m_boxes, *m_lookup, m_userName, m_rules, m_terminal});
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, m_checkout.get());
        SalesWindowHooks hooks;
        hooks.businessDialog = [this](Protocol::ReplyTarget target) -> QDialog* {
            return target == Protocol::ReplyTarget::CPayDlg ? m_checkout.get() : nullptr;
        };
        hooks.cashierName = m_userName;
        m_window = std::make_unique<CVelmarindoDlg>(SalesWindowServices{
            m_live->session, *m_live->sender, m_live->dispatcher, m_boxes, m_terminal, hooks});
        m_window->show();
    }
    void TearDown() override {
        if (HasFailure()) std::printf("boxes: %s\n", m_boxes.texts().join(" | ").toStdString().c_str());
        if (m_live) {
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, nullptr);
        }
        m_window.reset();
        m_checkout.reset();
        m_lookup.reset();
        m_live.reset();
        QDir::setCurrent(m_previousFolder);
    }

    std::string database() const { return m_folder.filePath("back-office.db").toStdString(); }
    // Runs `sql` on the back office's data file; the first column of the first row, or -1.
    long long sql(const std::string& statement) const {
        sqlite3* db = nullptr;
        long long value = -1;
        if (sqlite3_open(database().c_str(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr) == SQLITE_OK) {
                const int step = sqlite3_step(query);
                if (step == SQLITE_ROW) value = sqlite3_column_int64(query, 0);
                if (step == SQLITE_DONE) value = sqlite3_changes(db);
            }
            sqlite3_finalize(query);
        }
        sqlite3_close(db);
        return value;
    }
    long long consumeRows() const {
        return sql("SELECT COUNT(*) FROM member_bookings WHERE kind = 'consume'");
    }
    long long stockOutRows() const { return sql("SELECT COUNT(*) FROM stock_outs"); }
    // The back office's stock of a product, changed behind the cashier's back.
    void setStock(const char* code, int quantity) {
        ASSERT_EQ(sql("UPDATE product_stock SET quantity_milli = " + std::to_string(quantity * 1000) +
                      " WHERE product = (SELECT id FROM products WHERE product_code = '" + code + "')"),
                  1);
    }
    // "step:result" of every journal line.
    std::vector<std::string> journal() const {
        std::vector<std::string> lines;
        for (const Member::JournalEntry& e :
             Member::BookingJournal(m_folder.filePath("journal").toStdString()).readAll())
            lines.push_back(e.step + ":" + e.result);
        return lines;
    }
    // The text of the newest PDF in the receipts folder whose name starts with `kind`.
    std::string newestPdf(const QString& kind) const {
        const QFileInfoList files =
            QDir(m_folder.filePath("receipts")).entryInfoList({kind + "-*.pdf"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? std::string() : pdfText(files.front().filePath().toStdString());
    }
    static std::string yuan(long long fen) {
        char text[32];
        std::snprintf(text, sizeof text, "%0.2f", double(fen) / 100);
        return text;
    }
    long long retailDueFen() const {
        double due = 0;
        for (const Protocol::ProductRecord& line : m_window->saleLines())
            due += double(line.retailPrice) * double(line.saleQuantity);
        return std::llround(due * 100);
    }

    void scanThreeProducts() {
        for (const char* code : kCodes) {
            const int before = m_window->list().rowCount();
            m_window->codeBox().setText(QString::fromLatin1(code));
            m_window->onCodeEntered();
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->list().rowCount() == before + 1; }, 10000));
        }
    }

    std::optional<long long> balanceFen() {
        Protocol::QueryMemberRequest request;
        request.queryKind = 8;
        request.merchantCode = m_live->session.merchantCode;
        request.queryText = kCard;
        request.rowCount = 5;
        auto reply = m_observer->request<Protocol::Command::QueryMember>(request);
        if (!reply || reply->members.items.empty()) return std::nullopt;
        return std::llround(reply->members.items.front().balance);
    }
    std::vector<double> stocks() {
        std::vector<double> quantities;
        for (const char* code : kCodes) {
            Protocol::QueryProductRequest request;
            request.merchantCode = m_live->session.merchantCode;
            request.shopCode = m_live->session.shopCode;
            request.codeFilter = code;
            request.endRow = 1;
            auto reply = m_observer->request<Protocol::Command::QueryProduct>(request);
            quantities.push_back(reply && !reply->products.items.empty()
                                     ? double(reply->products.items.front().stockQuantity)
                                     : -1);
        }
        return quantities;
    }
    long long memberDueFen() const {
        double due = 0;
        for (const Protocol::ProductRecord& line : m_window->saleLines())
            due += double(line.memberPrice) * double(line.saleQuantity);
        return std::llround(due * 100);
    }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_checkout, id); }
    QPushButton& okButton() const { return *WexoWidgets::findControl<QPushButton>(*m_checkout, 1); }
    QPushButton& cancelButton() const { return *WexoWidgets::findControl<QPushButton>(*m_checkout, 2); }
    // The cashier pays cash as a walk-in: OK as the dialog opens.
    std::vector<Cashier::Step> payCashSteps() {
        return {[this] {
            if (!m_checkout->isVisible()) return false;
            QTest::mouseClick(&okButton(), Qt::LeftButton);
            return true;
        }};
    }

    // The cashier's steps up to the member being found and the password typed.
    std::vector<Cashier::Step> findMemberSteps() {
        return {
            [this] {
                if (!m_checkout->isVisible()) return false;
                // The cashier's click makes the checkout the active window again (the offscreen platform
                // activates every window it shows, the lookup window too).
                QApplication::setActiveWindow(m_checkout.get());
                edit(CPayDlg::kLookupEdit).setFocus();
                QTest::keyClicks(&edit(CPayDlg::kLookupEdit), kCard);
                edit(CPayDlg::kPasswordEdit).setFocus(Qt::TabFocusReason);
                return true;
            },
            [this] {
                if (m_lookup->selectedRecord() == nullptr) return false;
                QTest::keyClicks(&edit(CPayDlg::kPasswordEdit), "123456");
                return true;
            },
        };
    }
    Cashier::Step press(std::function<void()> action) {
        return [action] {
            action();
            return true;
        };
    }
    Cashier::Step waitFor(std::function<bool()> condition) { return condition; }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    WexoWidgets::MessageBoxRecorder m_boxes;
    std::unique_ptr<E2E::LiveWindowSession> m_live;
    std::optional<E2E::LiveClient> m_observer;
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<CPayDlg> m_checkout;
    std::unique_ptr<CVelmarindoDlg> m_window;
};

TEST_F(CheckoutLiveTest, AMemberPaysThreeLinesFromTheCardBalanceAndTheReceiptShowsBothStubs) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(balanceBefore);

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back([this] {
        // The checkout with the member found, for the screenshot.
        QApplication::processEvents();
        const QString dir = QStringLiteral(WEXO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QPixmap shot(m_checkout->width() + m_lookup->width(),
                     std::max(m_checkout->height(), m_lookup->height()));
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, m_checkout->grab());
        if (m_lookup->isVisible()) painter.drawPixmap(m_checkout->width(), 150, m_lookup->grab());
        painter.end();
        shot.save(dir + "/checkout-member.png");
        return true;
    });
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_boxes.texts(), IsEmpty());

    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_window->totalBox().text(), "0.00");
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string text = pdfText(*m_window->lastReceipt()->pdfPath);
    char due[32], balance[32];
    std::snprintf(due, sizeof due, "消费金额：￥%0.2f", double(dueFen) / 100);
    std::snprintf(balance, sizeof balance, "账户余额：￥%0.2f", double(*balanceBefore - dueFen) / 100);
    const size_t memberStub = text.find("会员存根"), merchantStub = text.find("商户存根");
    ASSERT_NE(memberStub, std::string::npos) << text;
    ASSERT_NE(merchantStub, std::string::npos) << text;
    EXPECT_LT(memberStub, merchantStub);
    for (const std::string& stub :
         {text.substr(memberStub, merchantStub - memberStub), text.substr(merchantStub)}) {
        EXPECT_THAT(stub, HasSubstr("会员：张伟"));
        EXPECT_THAT(stub, HasSubstr(due));
        EXPECT_THAT(stub, HasSubstr(balance));
        EXPECT_THAT(stub, HasSubstr("卡金支付"));
    }
}

TEST_F(CheckoutLiveTest, AStockOutRefusedOnceThenAcceptedBooksOnePayment) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_live->server.injectFault("STOCK_OUT", "result=3"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return !m_boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_EQ(m_boxes.texts(), QStringList{utf8("库存不足!")});
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;
}

TEST_F(CheckoutLiveTest, ADoubleClickOnOkBooksOnePayment) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();

    std::vector<Cashier::Step> steps = findMemberSteps();
    // A double click as the window system delivers it: press, release, double-click press, release.
    steps.push_back(press([this] {
        QTest::mouseClick(&okButton(), Qt::LeftButton);
        QTest::mouseDClick(&okButton(), Qt::LeftButton);
        QTest::mouseRelease(&okButton(), Qt::LeftButton);
    }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_boxes.texts(), IsEmpty()) << m_boxes.texts().join("|").toStdString();
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
}

// --- A payment is booked exactly once, whatever happens to its answers ---

TEST_F(CheckoutLiveTest, AStockOutAnsweredAfterCancelCompletesItsOwnSaleAndTheNextSalePaysAfresh) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_live->server.injectFault("STOCK_OUT", "delay=1500"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    // The payment is booked and the goods are on their way out: Cancel.
    steps.push_back(waitFor([this] { return m_checkout->stockOutPending(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(m_window->saleHeld());
    m_window->onClearSale();
    EXPECT_EQ(m_window->saleLines().size(), 3u) << "a sale being paid does not change";

    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->saleLines().empty(); }, 10000));
    ASSERT_EQ(m_boxes.texts().size(), 2) << m_boxes.texts().join("|").toStdString();
    EXPECT_EQ(m_boxes.texts()[0], utf8(CVelmarindoDlg::kSaleHeld));
    EXPECT_THAT(m_boxes.texts()[1].toStdString(), HasSubstr("金额：￥" + yuan(dueFen)));
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(pdfText(*m_window->lastReceipt()->pdfPath), HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(stockOutRows(), 1);

    // The same lines again are another sale: paid afresh.
    scanThreeProducts();
    steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier again(steps);
    m_window->onCheckout();
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - 2 * dueFen);
    EXPECT_EQ(consumeRows(), 2);
    EXPECT_EQ(stockOutRows(), 2);
    const std::vector<std::string> sale = {"CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent",
                                           "STOCK_OUT:completed"};
    std::vector<std::string> both = sale;
    both.insert(both.end(), sale.begin(), sale.end());
    EXPECT_EQ(journal(), both);
}

TEST_F(CheckoutLiveTest, ARefusedStockOutHoldsTheSaleUntilTheCashierAbandonsItWithASlip) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    setStock("10003", 0);

    // Refused for want of stock; Cancel asks whether to abandon: not yet.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return !m_boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    ASSERT_EQ(m_boxes.texts().size(), 2);
    EXPECT_EQ(m_boxes.texts()[0], utf8("库存不足!"));
    EXPECT_THAT(m_boxes.texts()[1].toStdString(), HasSubstr("金额：￥" + yuan(dueFen)));

    // Lowering a quantity, deleting, clearing or scanning is refused while the payment stands.
    m_boxes.clear();
    m_window->list().selectRow(2);
    m_window->onEditLine();
    m_window->onDeleteLine();
    m_window->codeBox().setText("10001");
    m_window->onCodeEntered();
    EXPECT_EQ(m_boxes.texts(), QStringList(3, utf8(CVelmarindoDlg::kSaleHeld)));
    EXPECT_EQ(m_window->saleLines().size(), 3u);

    // Abandoned with the cashier's confirmation: a slip for the back office, and the sale is free again.
    m_boxes.clear();
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    Cashier abandon({[this] {
        if (!m_checkout->isVisible()) return false;
        QTest::mouseClick(&cancelButton(), Qt::LeftButton);
        return true;
    }});
    m_window->onCheckout();
    ASSERT_TRUE(abandon.finished());
    EXPECT_FALSE(m_window->saleHeld());
    const std::string slip = newestPdf("slip");
    EXPECT_THAT(slip, HasSubstr("已付款未出库"));
    EXPECT_THAT(slip, HasSubstr("金额：￥" + yuan(dueFen)));
    EXPECT_THAT(slip, HasSubstr("会员：张伟"));

    // The cashier takes the missing product off and the rest is paid as a new booking.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    m_window->list().selectRow(2);
    m_window->onDeleteLine();
    ASSERT_EQ(m_window->saleLines().size(), 2u);
    const long long secondDueFen = memberDueFen();
    steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier pay(steps);
    m_window->onCheckout();
    EXPECT_TRUE(m_window->saleLines().empty());

    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen - secondDueFen);
    const std::vector<double> stocksAfter = stocks();
    EXPECT_NEAR(stocksAfter[0], stocksBefore[0] - 1, 1e-3);
    EXPECT_NEAR(stocksAfter[1], stocksBefore[1] - 1, 1e-3);
    EXPECT_NEAR(stocksAfter[2], 0, 1e-3);
    EXPECT_EQ(consumeRows(), 2);
    EXPECT_EQ(stockOutRows(), 1);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent",
                                        "STOCK_OUT:refused", ":abandoned", "CONSUME:sent", "CONSUME:booked",
                                        "STOCK_OUT:sent", "STOCK_OUT:completed"}));
}

TEST_F(CheckoutLiveTest, AReopenedBookedSalePrintsTheBookedAmountWhateverIsTypedLater) {
    scanThreeProducts();
    const long long dueFen = retailDueFen();
    const std::vector<double> stocksBefore = stocks();
    setStock("10003", 0);

    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    std::vector<Cashier::Step> steps = payCashSteps();
    steps.push_back(waitFor([this] { return !m_boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    setStock("10003", 50);

    // Reopened, the cashier tries to make it a member sale; the booked walk-in payment stands.
    steps = findMemberSteps();
    steps.erase(steps.begin() + 1);  // no member will be found: the card box does not take the card
    steps.push_back(press([this, dueFen] {
        EXPECT_EQ(edit(CPayDlg::kDueBox).text().toStdString(), yuan(dueFen));
        QTest::mouseClick(&okButton(), Qt::LeftButton);
    }));
    Cashier reopened(steps);
    m_window->onCheckout();
    ASSERT_TRUE(reopened.finished());
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_lookup->selectedRecord(), nullptr);

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string receipt = pdfText(*m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(receipt, HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_THAT(receipt, HasSubstr("会员：散客"));
    EXPECT_EQ(sql("SELECT amount_fen FROM member_bookings WHERE kind = 'consume'"), dueFen);
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(stockOutRows(), 1);
    const std::vector<double> stocksAfter = stocks();
    EXPECT_NEAR(stocksAfter[0], stocksBefore[0] - 1, 1e-3);
    EXPECT_NEAR(stocksAfter[2], 49, 1e-3);
}

TEST_F(CheckoutLiveTest, AProductStillBeingLookedUpJoinsTheSaleBeforeItIsPaid) {
    scanThreeProducts();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_live->server.injectFault("QUERY_PRODUCT", "delay=1500"));
    m_window->codeBox().setText("10001");
    m_window->onCodeEntered();
    m_window->onCheckout();  // "+" while the fourth line is on its way
    EXPECT_FALSE(m_checkout->isVisible());

    Cashier cashier([this] {
        std::vector<Cashier::Step> steps = findMemberSteps();
        steps.insert(steps.begin(), waitFor([this] { return m_checkout->isVisible(); }));
        steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
        return steps;
    }());
    long long dueFen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (m_window->saleLines().size() == 4) dueFen = memberDueFen();
            return cashier.finished() && m_window->saleLines().empty();
        },
        20000));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM stock_out_lines"), 4);
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    EXPECT_NEAR(stocks()[0], stocksBefore[0] - 2, 1e-3);
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(pdfText(*m_window->lastReceipt()->pdfPath), HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_EQ(consumeRows(), 1);
}

// The connection drops while CONSUME is out; the reconnect does not log in again. Whether the payment went
// through is the cashier's answer, with the balance fetched afresh; nothing is sent twice on its own.
struct LostConsumeCase {
    const char* fault;
    WexoWidgets::MessageAnswer answer;
    long long consumesBooked;
};

void PrintTo(const LostConsumeCase& c, std::ostream* out) { *out << c.fault; }

class CheckoutLostConsumeTest : public CheckoutLiveTest,
                                public ::testing::WithParamInterface<LostConsumeCase> {};

TEST_P(CheckoutLostConsumeTest, TheUnknownOutcomeIsPutToTheCashierOnceTheConnectionIsBack) {
    const LostConsumeCase& c = GetParam();
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_live->server.injectFault("CONSUME", c.fault));
    m_boxes.scriptAnswers({c.answer});

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return m_live->losses() > 0; }));
    // What the main window's supervisor does: the loss, the reconnect question answered OK, the connection
    // back.
    steps.push_back(press([this] {
        m_checkout->onConnectionLost();
        m_window->onConnectionLost();
        EXPECT_FALSE(okButton().isEnabled()) << "no silent second payment";
        ASSERT_TRUE(m_live->reconnect());
        m_checkout->onConnectionBack();
    }));
    const bool paid = c.answer == WexoWidgets::MessageAnswer::Yes;
    if (!paid) {
        steps.push_back(waitFor([this] { return okButton().isEnabled(); }));
        steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    }
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(m_window->saleLines().empty());

    const QString question = m_boxes.boxes().empty() ? QString() : m_boxes.boxes().front().text;
    EXPECT_THAT(question.toStdString(), HasSubstr("发送的金额：￥" + yuan(dueFen)));
    EXPECT_THAT(question.toStdString(),
                HasSubstr("会员现在的余额：￥" + yuan(*balanceBefore - dueFen * c.consumesBooked)));
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - (paid ? 0 : 1), 1e-3) << i;
    if (paid) {
        EXPECT_EQ(stockOutRows(), 0);
        EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":paid"}));
        EXPECT_THAT(newestPdf("slip"), HasSubstr("已付款未出库"));
    } else {
        EXPECT_EQ(stockOutRows(), 1);
        EXPECT_EQ(journal(),
                  (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":unpaid", "CONSUME:sent",
                                            "CONSUME:booked", "STOCK_OUT:sent", "STOCK_OUT:completed"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckoutLostConsumeTest,
    ::testing::Values(LostConsumeCase{"drop-after-commit", WexoWidgets::MessageAnswer::Yes, 1},
                      LostConsumeCase{"drop-before-commit", WexoWidgets::MessageAnswer::No, 0}));

}  // namespace
