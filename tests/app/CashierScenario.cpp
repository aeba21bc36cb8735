#include "tests/app/CashierScenario.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace CashierE2E {
namespace {

using Clock = std::chrono::steady_clock;

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* visibleWindow(const char* objectName) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String(objectName)) return window;
    }
    return nullptr;
}

QMessageBox* visibleBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) return box;
    }
    return nullptr;
}

template <class T = QWidget>
T* control(QWidget* window, int id) {
    for (T* candidate : window->findChildren<T*>()) {
        if (candidate->property("ctrlId").toInt() == id) return candidate;
    }
    return nullptr;
}

// One step of the user: true when it has done its part.
using Step = std::function<bool()>;

Step logIn(const char* password) {
    return [password] {
        QWidget* login = visibleWindow("LoginDlg");
        if (login == nullptr || visibleBox() || !control<QAbstractButton>(login, 1)->isEnabled())
            return false;
        say("shown login");
        control<QLineEdit>(login, 1000)->setText("cashier");
        control<QLineEdit>(login, 1001)->setText(password);
        control<QAbstractButton>(login, 1)->click();
        return true;
    };
}

Step cancelLogin() {
    return [] {
        QWidget* login = visibleWindow("LoginDlg");
        if (login == nullptr || visibleBox()) return false;
        control<QAbstractButton>(login, 2)->click();
        return true;
    };
}

Step choose(int labelId) {
    return [labelId] {
        QWidget* chooser = visibleWindow("CClientDlg");
        if (chooser == nullptr) return false;
        QString enabled;
        for (int id : {1232, 1233, 1234, 1235}) {
            if (control(chooser, id)->isEnabled()) enabled += QString::number(id) + " ";
        }
        say("shown chooser, enabled " + enabled.trimmed());
        QTest::mouseClick(control(chooser, labelId), Qt::LeftButton);
        return true;
    };
}

// Answers the next message box with `button`, reporting its text (and caption for a question).
Step answerBox(QMessageBox::StandardButton button) {
    return [button] {
        QMessageBox* box = visibleBox();
        if (box == nullptr) return false;
        const bool question = box->button(QMessageBox::Cancel) != nullptr;
        say((question ? "question " : "box ") + box->text() + (question ? " | " + box->windowTitle() : ""));
        box->button(button)->click();
        return true;
    };
}

Step consoleShown() {
    return [] {
        QWidget* console = visibleWindow("CLogoDlg");
        if (console == nullptr) return false;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const Qt::WindowFlags flags = console->windowFlags();
        say(QStringLiteral("shown console, right %1, top %2, frameless %3, top-most %4, tool %5")
                .arg(screen.right() - console->frameGeometry().right())
                .arg(console->frameGeometry().top() - screen.top())
                .arg(flags.testFlag(Qt::FramelessWindowHint))
                .arg(flags.testFlag(Qt::WindowStaysOnTopHint))
                .arg(console->windowType() == Qt::Tool));
        QStringList items;
        for (QAction* action : console->findChild<QMenu*>()->actions()) items << action->text();
        say("console menu " + items.join(','));
        return true;
    };
}

Step exitConsole() {
    return [] {
        QWidget* console = visibleWindow("CLogoDlg");
        if (console == nullptr || visibleBox()) return false;
        for (QAction* action : console->findChild<QMenu*>()->actions()) {
            if (action->text() == QString::fromUtf8("退出系统")) action->trigger();
        }
        return true;
    };
}

// Chooses `caption` in the console's menu; queued, so the dialog it opens runs from the event loop.
Step consoleCommand(const char* caption) {
    return [caption] {
        QWidget* console = visibleWindow("CLogoDlg");
        if (console == nullptr || visibleBox()) return false;
        for (QAction* action : console->findChild<QMenu*>()->actions()) {
            if (action->text() == QString::fromUtf8(caption))
                QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
        return true;
    };
}

// Passes after `ms` without any message box; reports a box that shows up meanwhile.
Step quietFor(int ms) {
    auto start = std::make_shared<std::optional<Clock::time_point>>();
    return [start, ms] {
        if (!*start) *start = Clock::now();
        if (QMessageBox* box = visibleBox()) {
            say("unexpected box " + box->text());
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            return false;
        }
        if (Clock::now() - **start < std::chrono::milliseconds(ms)) return false;
        say(QStringLiteral("quiet for %1 ms").arg(ms));
        return true;
    };
}

// Waits until the parent has put `name` into the program folder.
Step fileAppears(const char* name) {
    return [name] { return std::filesystem::exists(name); };
}

Step closeWindow(const char* objectName) {
    return [objectName] {
        QWidget* window = visibleWindow(objectName);
        if (window == nullptr) return false;
        say(QStringLiteral("shown %1: %2").arg(objectName, window->windowTitle()));
        // Queued: closing may ask a question, which the next step answers.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        return true;
    };
}

// Types `code` into the sales window's code box, presses Enter and waits for the line the back office's
// answer adds as line number `line`; reports the line's name.
Step scanProduct(const char* code, int line = 1) {
    return [code, line, sent = false]() mutable {
        QWidget* window = visibleWindow("CVelmarindoDlg");
        if (window == nullptr || visibleBox()) return false;
        auto* list = control<QTableWidget>(window, 1003);
        if (!sent) {
            auto* codeBox = control<QLineEdit>(window, 1021);
            codeBox->setText(QString::fromLatin1(code));
            QTest::keyClick(codeBox, Qt::Key_Return);
            sent = true;
            return false;
        }
        QTableWidgetItem* name = list->rowCount() >= line ? list->item(line - 1, 1) : nullptr;
        if (name == nullptr || name->text().isEmpty()) return false;
        say("sale line " + name->text());
        return true;
    };
}

// Touches the first tile of a touch cashier's item grid (control `gridId` of window `objectName`) once the
// back office has filled it, and waits for the line it adds to the list 1003; reports the line's name and
// the text of its column `quantityColumn`.
Step touchFirstTile(const char* objectName, int gridId, int quantityColumn) {
    return [=, touched = false]() mutable {
        QWidget* window = visibleWindow(objectName);
        if (window == nullptr) return false;
        auto* grid = control<QTableWidget>(window, gridId);
        auto* lines = control<QTableWidget>(window, 1003);
        if (!touched) {
            QTableWidgetItem* tile = grid->rowCount() > 0 ? grid->item(0, 0) : nullptr;
            if (tile == nullptr || tile->text().isEmpty()) return false;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(tile).center());
            touched = true;
            return false;
        }
        QTableWidgetItem* name = lines->rowCount() > 0 ? lines->item(0, 0) : nullptr;
        if (name == nullptr) return false;
        say("touch line " + name->text() + " " + lines->item(0, quantityColumn)->text());
        return true;
    };
}

// The first product tile of the inventory touch cashier.
Step touchProduct() {
    return touchFirstTile("CStorageTouchDlg", 1236, 3);
}

// The first item tile of the service counter.
Step touchServiceItem() {
    return touchFirstTile("CServiceTouchDlg", 1245, 2);
}

// "+" in the sales window; posted, so the checkout it opens runs from the event loop.
Step openCheckout() {
    return [] {
        QWidget* window = visibleWindow("CVelmarindoDlg");
        if (window == nullptr || visibleBox()) return false;
        QCoreApplication::postEvent(control<QLineEdit>(window, 1021),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+"));
        return true;
    };
}

// "结账" in the inventory touch cashier; posted, so the checkout it opens runs from the event loop.
Step touchCheckout() {
    return [] {
        QWidget* window = visibleWindow("CStorageTouchDlg");
        if (window == nullptr || visibleBox()) return false;
        QMetaObject::invokeMethod(control<QAbstractButton>(window, 1072), &QAbstractButton::click,
                                  Qt::QueuedConnection);
        return true;
    };
}

// In checkout: the member's card, then on to the password, which starts the member lookup.
Step checkoutCard(const char* card) {
    return [card] {
        QWidget* checkout = visibleWindow("CPayDlg");
        if (checkout == nullptr || visibleBox()) return false;
        auto* cardBox = control<QLineEdit>(checkout, 1038);
        cardBox->setFocus();
        QTest::keyClicks(cardBox, QString::fromLatin1(card));
        control<QLineEdit>(checkout, 1052)->setFocus(Qt::TabFocusReason);
        return true;
    };
}

// Once checkout shows the member's prices: the password, payment from the card balance, OK.
Step payFromCardBalance(const char* password) {
    return [password] {
        QWidget* checkout = visibleWindow("CPayDlg");
        if (checkout == nullptr || visibleBox() ||
            control<QLabel>(checkout, 1042)->text() != QString::fromUtf8("会员价："))
            return false;
        QTest::keyClicks(control<QLineEdit>(checkout, 1052), QString::fromLatin1(password));
        control<QAbstractButton>(checkout, 1041)->click();
        say("checkout due " + control<QLineEdit>(checkout, 1047)->text());
        control<QAbstractButton>(checkout, 1)->click();
        return true;
    };
}

// Waits until checkout has closed and the sale list of main window `objectName` is empty.
Step saleSettled(const char* objectName = "CVelmarindoDlg") {
    return [objectName] {
        QWidget* window = visibleWindow(objectName);
        if (window == nullptr || visibleWindow("CPayDlg") || visibleBox() ||
            control<QTableWidget>(window, 1003)->rowCount() != 0)
            return false;
        say("sale settled");
        return true;
    };
}

// In checkout: OK as it opens (a walk-in pays cash); reports the sending.
Step payCash() {
    return [] {
        QWidget* checkout = visibleWindow("CPayDlg");
        if (checkout == nullptr || visibleBox() || !control<QAbstractButton>(checkout, 1)->isEnabled())
            return false;
        control<QAbstractButton>(checkout, 1)->click();
        say("checkout sent");
        return true;
    };
}

// Never done: the process waits to be killed.
Step waitToBeKilled() {
    return [] { return false; };
}

// Reports every window that shows, until the process ends.
Step reportWindows() {
    return [] {
        if (QMessageBox* box = visibleBox()) {
            say("box " + box->text() + (box->icon() == QMessageBox::Warning ? " (warning icon)" : ""));
            box->button(QMessageBox::Ok)->click();
        }
        if (visibleWindow("LoginDlg")) say("shown login");
        return false;
    };
}

const std::map<std::string, std::vector<Step>>& scenarios() {
    using B = QMessageBox;
    static const std::map<std::string, std::vector<Step>> all{
        {"console", {logIn("123456"), choose(1232), consoleShown(), exitConsole()}},
        {"member-consume",
         {logIn("123456"), choose(1232), consoleShown(), consoleCommand("会员消费"), closeWindow("CMemCsumDlg"),
          exitConsole()}},
        {"account-and-visit-dialogs",
         {logIn("123456"), choose(1232), consoleShown(), consoleCommand("积分兑换"), closeWindow("CMemScoreDlg"),
          consoleCommand("会员充值"), closeWindow("CInMoneyDlg"), consoleCommand("赠送积分"),
          closeWindow("CAddScoreDlg"), consoleCommand("签入签退"), closeWindow("CSignIn"), exitConsole()}},
        {"open-card",
         {logIn("123456"), choose(1232), consoleShown(), consoleCommand("会员开卡"), quietFor(1000),
          closeWindow("CAddMemDlg"), exitConsole()}},
        {"refused-then-cancel", {logIn("000000"), answerBox(B::Ok), cancelLogin()}},
        {"chooser-closed", {logIn("123456"), closeWindow("CClientDlg")}},
        {"supermarket",
         {logIn("123456"), choose(1234), scanProduct("10001"), closeWindow("CVelmarindoDlg"), answerBox(B::Ok)}},
        {"inventory-touch",
         {logIn("123456"), choose(1235), touchProduct(), closeWindow("CStorageTouchDlg"), answerBox(B::Ok)}},
        {"service-touch",
         {logIn("123456"), choose(1233), touchServiceItem(), closeWindow("CServiceTouchDlg"), answerBox(B::Ok)}},
        {"reconnect",
         {logIn("123456"), choose(1232), consoleShown(), answerBox(B::Ok), answerBox(B::Ok),
          fileAppears("server-back"), answerBox(B::Ok), quietFor(1000), exitConsole()}},
        {"killed-in-checkout",
         {logIn("123456"), choose(1234), scanProduct("10001"), openCheckout(), payCash(), waitToBeKilled()}},
        {"unresolved-at-start",
         {logIn("123456"), choose(1234), answerBox(B::Ok), closeWindow("CVelmarindoDlg"), answerBox(B::Ok)}},
        {"unresolved-at-console", {logIn("123456"), choose(1232), consoleShown(), answerBox(B::Ok), exitConsole()}},
        {"prepaid-dialogs",
         {logIn("123456"), choose(1232), consoleShown(), consoleCommand("预定套餐"), closeWindow("CPackageOrderDlg"),
          consoleCommand("套餐消费"), closeWindow("CPackageCsumDlg"), consoleCommand("购买次数"),
          closeWindow("CTimesBuyDlg"), consoleCommand("课程消费"), closeWindow("CCourCsumDlg"), consoleCommand("次卡消费"),
          closeWindow("CTimesCsumDlg"), exitConsole()}},
        {"unresolved-at-touch-start",
         {logIn("123456"), choose(1235), answerBox(B::Cancel), closeWindow("CStorageTouchDlg"), answerBox(B::Ok)}},
        {"touch-payment-answer-lost",
         {logIn("123456"), choose(1235), touchProduct(), touchCheckout(), payCash(), answerBox(B::Ok),
          answerBox(B::Yes), saleSettled("CStorageTouchDlg"), closeWindow("CStorageTouchDlg"),
          answerBox(B::Ok)}},
        {"reconnect-declined", {logIn("123456"), choose(1232), consoleShown(), answerBox(B::Cancel)}},
        {"sale-across-restart",
         {logIn("123456"), choose(1234), scanProduct("10001"), fileAppears("server-back"), answerBox(B::Ok),
          scanProduct("10002", 2), openCheckout(), checkoutCard("100001"), payFromCardBalance("123456"),
          saleSettled(), closeWindow("CVelmarindoDlg"), answerBox(B::Ok)}},
        {"address-check", {logIn("123456"), choose(1232), consoleShown(), quietFor(1500), exitConsole()}},
        {"second-instance", {reportWindows()}},
    };
    return all;
}

std::vector<Step> g_steps;
size_t g_nextStep = 0;

}  // namespace

// Runs when the cashier creates its QApplication.
void startUser() {
    if (g_steps.empty()) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (g_nextStep < g_steps.size() && g_steps[g_nextStep]()) ++g_nextStep;
    });
    timer->start(25);
}

void RunScenario(const std::string& scenario, const std::string& programFolder) {
    const auto found = scenarios().find(scenario);
    if (found == scenarios().end() || chdir(programFolder.c_str()) != 0) _exit(2);
    g_steps = found->second;
    // The launcher's hand-over: load by path, look the entry up by name, call it on this thread.
    const std::string library = programFolder + "/libvelmarindo.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* startRun = handle ? reinterpret_cast<bool (*)()>(dlsym(handle, "StartRun")) : nullptr;
    if (startRun == nullptr) {
        say(QStringLiteral("cannot use the library: %1").arg(dlerror()));
        _exit(2);
    }
    const bool result = startRun();
    say(QStringLiteral("StartRun returned %1").arg(result));
    _exit(10 + (result ? 1 : 0));
}

}  // namespace CashierE2E

namespace {

void startScenarioUser() {
    CashierE2E::startUser();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startScenarioUser)
