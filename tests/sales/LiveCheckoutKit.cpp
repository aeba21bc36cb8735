#include "tests/sales/LiveCheckoutKit.h"

#include <QDir>
#include <QTest>

#include <cmath>
#include <fstream>

#include "tests/support/WidgetTestSupport.h"
#include "widgets/ControlIds.h"

namespace SalesTests {

LiveCheckoutKit::LiveCheckoutKit(int cashierMode) {
    if (!folder.isValid()) return;
    m_previousFolder = QDir::currentPath();
    if (!QDir::setCurrent(folder.path())) return;
    QDir(folder.path()).mkpath("receipts");
    std::ofstream(folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nRECEIPT_PDF_DIR=" << folder.filePath("receipts").toStdString() << "\n";
    live = std::make_unique<E2E::LiveWindowSession>(
        boxes, std::vector<std::string>{"--photos", folder.filePath("photos").toStdString()});
    if (!live->loggedIn() || !observer.emplace(live->server.port()).connect() || observer->login() != 0) return;
    lookup = std::make_unique<Member::CQueryMemberInfo>(Member::LookupWindowServices{
        live->session, *live->sender, boxes, [this] { return live->uploadHost; },
        [cashierMode] { return cashierMode; }});
    checkout = std::make_unique<Sales::CPayDlg>(
        Member::MemberDialogServices{live->session, *live->sender, boxes, *lookup, userName, rules, terminal});
    live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, lookup.get());
    live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, checkout.get());
    m_ready = true;
}

LiveCheckoutKit::~LiveCheckoutKit() {
    if (live) {
        live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
        live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, nullptr);
    }
    checkout.reset();
    lookup.reset();
    live.reset();
    if (!m_previousFolder.isEmpty()) QDir::setCurrent(m_previousFolder);
}

Sales::SalesWindowHooks LiveCheckoutKit::hooks() {
    Sales::SalesWindowHooks windowHooks;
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
    return std::llround(reply->members.items.front().balance);
}

double LiveCheckoutKit::stockOf(const std::string& code) {
    Protocol::QueryProductRequest request;
    request.merchantCode = live->session.merchantCode;
    request.shopCode = live->session.shopCode;
    request.codeFilter = code;
    request.endRow = 1;
    auto reply = observer->request<Protocol::Command::QueryProduct>(request);
    return reply && !reply->products.items.empty() ? double(reply->products.items.front().stockQuantity) : -1;
}

long long LiveCheckoutKit::memberDueFen(std::span<const Protocol::ProductRecord> lines) {
    double due = 0;
    for (const Protocol::ProductRecord& line : lines) due += double(line.memberPrice) * double(line.saleQuantity);
    return std::llround(due * 100);
}

std::string LiveCheckoutKit::pdfText(const std::string& path) {
    return TestSupport::CommandOutput("pdftotext -layout '" + path + "' -");
}

QLineEdit& LiveCheckoutKit::edit(int id) const {
    return *WexoWidgets::findControl<QLineEdit>(*checkout, id);
}

QPushButton& LiveCheckoutKit::okButton() const {
    return *WexoWidgets::findControl<QPushButton>(*checkout, 1);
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
            if (lookup->selectedRecord() == nullptr) return false;
            QTest::keyClicks(&edit(Sales::CPayDlg::kPasswordEdit), "123456");
            return true;
        },
    };
}

TestSupport::ModalSteps::Step LiveCheckoutKit::pressOk() {
    return TestSupport::ModalSteps::press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); });
}

}  // namespace SalesTests
