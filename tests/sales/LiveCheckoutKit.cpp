/*
 * Gives end-to-end checkout tests a live session against a server backed by a SQLite database in a
 * temporary folder, with a member lookup and a CPayDlg wired to that session's reply dispatcher.
 * The constructor switches the working folder, writes a pelgo.ini that points receipts into the
 * folder, starts the session, logs in a second observer connection and builds the dialogs. Any
 * failed step returns early and leaves m_ready false. Afterwards the observer reads balances and
 * stock back from the server, sql() reads and edits the database directly, and the step builders
 * drive the dialog's widgets inside modal loops.
 */
#include "tests/sales/LiveCheckoutKit.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "member/BookingJournal.h"

#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/ControlIds.h"

namespace SalesTests {

LiveCheckoutKit::LiveCheckoutKit(int cashierMode) {
    if (!folder.isValid()) return;
    // Kept so the destructor can restore the working folder; it stays empty when the temporary
    // folder is not valid.
    m_previousFolder = QDir::currentPath();
    if (!QDir::setCurrent(folder.path())) return;
    QDir(folder.path()).mkpath("receipts");
    std::ofstream(folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nRECEIPT_PDF_DIR=" << folder.filePath("receipts").toStdString() << "\n";
    live = std::make_unique<E2E::LiveWindowSession>(
        boxes,
        std::vector<std::string>{"--photos", folder.filePath("photos").toStdString(), "--db", database()});
    // The observer is a separate connection to the same server port. It must connect and log in
    // with result 0 before the dialogs are built.
    if (!live->loggedIn() || !observer.emplace(live->server.port()).connect() || observer->login() != 0) return;
    lookup = std::make_unique<Member::CQueryMemberInfo>(Member::LookupWindowServices{
        live->session, *live->sender, boxes, [this] { return live->uploadHost; },
        [cashierMode] { return cashierMode; }});
    checkout = std::make_unique<Sales::CPayDlg>(
        Member::MemberDialogServices{live->session, *live->sender, boxes, *lookup, userName, rules, terminal});
    // Replies addressed to either window now reach the objects built here.
    live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, lookup.get());
    live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, checkout.get());
    m_ready = true;
}

LiveCheckoutKit::~LiveCheckoutKit() {
    if (live) {
        // The handlers are cleared first, so the dispatcher no longer points at the dialogs when
        // they are destroyed.
        live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
        live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, nullptr);
    }
    // The checkout goes before the lookup because it was built with a reference to *lookup. Both
    // go before the session whose sender they use.
    checkout.reset();
    lookup.reset();
    live.reset();
    if (!m_previousFolder.isEmpty()) QDir::setCurrent(m_previousFolder);
}

Sales::SalesWindowHooks LiveCheckoutKit::hooks() {
    Sales::SalesWindowHooks windowHooks;
    // Only CPayDlg maps to a dialog; every other target gets null.
    windowHooks.businessDialog = [this](Protocol::ReplyTarget target) -> QDialog* {
        return target == Protocol::ReplyTarget::CPayDlg ? checkout.get() : nullptr;
    };
    windowHooks.cashierName = userName;
    return windowHooks;
}

Sales::SalesWindowServices LiveCheckoutKit::services(Sales::SalesWindowHooks windowHooks) {
    return {live->session, *live->sender, live->dispatcher, boxes, terminal, std::move(windowHooks)};
}

std::optional<long long> LiveCheckoutKit::balanceFen() {
    Protocol::QueryMemberRequest request;
    request.queryKind = 8;
    request.merchantCode = live->session.merchantCode;
    request.queryText = kMemberCard;
    request.rowCount = 5;
    auto reply = observer->request<Protocol::Command::QueryMember>(request);
    if (!reply || reply->members.items.empty()) return std::nullopt;
    // The balance arrives in fen as a float and is rounded to the nearest whole fen. No reply, or
    // no member, gives nullopt.
    return std::llround(reply->members.items.front().balance);
}

double LiveCheckoutKit::stockOf(const std::string& code) {
    Protocol::QueryProductRequest request;
    request.merchantCode = live->session.merchantCode;
    request.shopCode = live->session.shopCode;
    request.codeFilter = code;
    request.endRow = 1;
    auto reply = observer->request<Protocol::Command::QueryProduct>(request);
    // -1 marks no reply or no such product.
    return reply && !reply->products.items.empty() ? double(reply->products.items.front().stockQuantity) : -1;
}

std::string LiveCheckoutKit::database() const {
    return folder.filePath("back-office.db").toStdString();
}

// Returns the first column of the first row for a query, the count of changed rows for a statement
// that finishes without rows, and -1 when opening, preparing or stepping fails.
long long LiveCheckoutKit::sql(const std::string& statement) const {
    sqlite3* db = nullptr;
    long long value = -1;
    if (sqlite3_open(database().c_str(), &db) == SQLITE_OK) {
        // Waits up to five seconds while the server holds a lock on the file.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr) == SQLITE_OK) {
            const int step = sqlite3_step(query);
            if (step == SQLITE_ROW) value = sqlite3_column_int64(query, 0);
            if (step == SQLITE_DONE) value = sqlite3_changes(db);
        }
        sqlite3_finalize(query);
    }
    // Called even when opening failed, since sqlite3_open can still hand back a handle.
    sqlite3_close(db);
    return value;
}

long long LiveCheckoutKit::consumeRows() const {
    return sql("SELECT COUNT(*) FROM member_bookings WHERE kind = 'consume'");
}

long long LiveCheckoutKit::stockOutRows() const {
    return sql("SELECT COUNT(*) FROM stock_outs");
}

bool LiveCheckoutKit::setStock(const std::string& code, int quantity) const {
    // Stock is stored in thousandths, so 3 becomes 3000. The result is true only when exactly one
    // row changed.
    return sql("UPDATE product_stock SET quantity_milli = " + std::to_string(quantity * 1000) +
               " WHERE product = (SELECT id FROM products WHERE product_code = '" + code + "')") == 1;
}

std::vector<std::string> LiveCheckoutKit::journal() const {
    std::vector<std::string> lines;
    for (const Member::JournalEntry& entry :
         Member::BookingJournal(folder.filePath("journal").toStdString()).readAll())
        lines.push_back(entry.step + ":" + entry.result);
    return lines;
}

std::string LiveCheckoutKit::yuan(long long fen) {
    char text[32];
    // 3850 fen gives "38.50".
    std::snprintf(text, sizeof text, "%0.2f", double(fen) / 100);
    return text;
}

std::string LiveCheckoutKit::newestPdf(const QString& kind) const {
    // Sorted newest first, so front() is the latest receipt of that kind. The text is empty when
    // there is none.
    const QFileInfoList files =
        QDir(folder.filePath("receipts")).entryInfoList({kind + "-*.pdf"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? std::string() : pdfText(files.front().filePath().toStdString());
}

long long LiveCheckoutKit::memberDueFen(std::span<const Protocol::ProductRecord> lines) {
    double due = 0;
    // Summed in yuan, then rounded to fen: 15.0 × 2 + 8.5 × 1 = 38.5 gives 3850, with the rounding
    // absorbing float error.
    for (const Protocol::ProductRecord& line : lines) due += double(line.memberPrice) * double(line.saleQuantity);
    return std::llround(due * 100);
}

std::string LiveCheckoutKit::pdfText(const std::string& path) {
    // The trailing "-" makes pdftotext write to standard output, and -layout keeps the columns.
    return TestSupport::CommandOutput("pdftotext -layout '" + path + "' -");
}

QLineEdit& LiveCheckoutKit::edit(int id) const {
    return *WexoWidgets::findControl<QLineEdit>(*checkout, id);
}

QPushButton& LiveCheckoutKit::okButton() const {
    // Control id 1 is the OK button and 2 is Cancel.
    return *WexoWidgets::findControl<QPushButton>(*checkout, 1);
}

QPushButton& LiveCheckoutKit::cancelButton() const {
    return *WexoWidgets::findControl<QPushButton>(*checkout, 2);
}

std::vector<TestSupport::ModalSteps::Step> LiveCheckoutKit::payCashSteps() {
    return {[this] {
        // Returns false until the dialog is shown, and true once OK was clicked.
        if (!checkout->isVisible()) return false;
        QTest::mouseClick(&okButton(), Qt::LeftButton);
        return true;
    }};
}

std::vector<TestSupport::ModalSteps::Step> LiveCheckoutKit::findMemberSteps() {
    return {
        [this] {
            // Focus changes (the lookup starts when the card box loses the focus) need the active window.
            if (!checkout->isVisible()) return false;
            checkout->activateWindow();
            if (!checkout->isActiveWindow()) return false;
            edit(Sales::CPayDlg::kLookupEdit).setFocus();
            QTest::keyClicks(&edit(Sales::CPayDlg::kLookupEdit), kMemberCard);
            edit(Sales::CPayDlg::kPasswordEdit).setFocus(Qt::TabFocusReason);
            return true;
        },
        [this] {
            // The password is typed only after the lookup has selected a member.
            if (lookup->selectedRecord() == nullptr) return false;
            QTest::keyClicks(&edit(Sales::CPayDlg::kPasswordEdit), "123456");
            return true;
        },
    };
}

TestSupport::ModalSteps::Step LiveCheckoutKit::pressOk() {
    return TestSupport::ModalSteps::press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); });
}

TestSupport::ModalSteps::Step LiveCheckoutKit::pressCancel() {
    return TestSupport::ModalSteps::press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); });
}

}  // namespace SalesTests
