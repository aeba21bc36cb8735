// Every caption of every window of the cashier fits its control at the window's designed size. The windows
// are the ones the application object and the cashier's window suite build for a run (login, mode
// chooser, console, every business dialog, the main window of each mode, the settings dialog) and every
// dialog those own, so a dialog added to the suite is walked without a change here. Screenshots of the
// sales window, checkout and the console with the designed fonts (-before) and fitted (-after).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/CClientDlg.h"
#include "app/CLogoDlg.h"
#include "app/CVelmarindoApp.h"
#include "app/LoginDlg.h"
#include "app/WindowSuite.h"
#include "cashier/CashierWindows.h"
#include "protocol/Commands.h"
#include "protocol/RequestSender.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/TextFit.h"
#include "widgets/TextFitter.h"

namespace {

using App::CashierMode::kMembershipConsole;
using App::CashierMode::kServiceTouch;
using App::CashierMode::kSupermarket;

// The display the windows are laid out for; a maximised window takes all of it.
constexpr QSize kDisplay(1280, 800);

class AcceptingSink final : public Protocol::PacketSink {
public:
    bool Send(const uint8_t*, size_t) override { return true; }
};

class EveryWindow : public testing::Test {
protected:
    void SetUp() override {
        TestSupport::EnsureWidgetApplication();
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.path().toStdString());
        App::AppOptions options;
        options.connectionFolder = m_folder.path().toStdString();
        options.messageBoxes = &m_boxes;
        options.packetSink = &m_sink;
        options.windows = &m_suite;
        m_app = std::make_unique<App::CVelmarindoApp>(std::move(options));
        Protocol::SessionInfo& session = m_app->session();
        session.merchantName = "湖滨生活超市";
        session.shopName = "西湖店";
        session.operatorCode = "0001";
        session.modeFlags = 0xFFFFFFFF;
        session.menuRights = 0xFFFFFFFF;
        session.menuRights2 = 0xFFFFFFFF;
        session.functionCodes = "112";
        m_app->credentials().userName = "cashier";
        m_suite.constructBusinessDialogs(*m_app);
    }

    void TearDown() override {
        WexoWidgets::TextFitter::setEnabled(true);
        m_owned.clear();
        m_app.reset();
        std::filesystem::current_path(m_previousFolder);
    }

    // Every window of a run, each with the windows it owns.
    std::vector<QPointer<QWidget>> everyWindow() {
        std::vector<QWidget*> tops{&m_app->loginDialog(), &m_app->modeChooser()};
        m_app->setCashierMode(kMembershipConsole);
        tops.push_back(own(std::make_unique<App::CLogoDlg>(*m_app)));
        for (size_t target = 0; target < Protocol::kReplyTargetCount; ++target) {
            if (QDialog* dialog = m_app->dialog(static_cast<Protocol::ReplyTarget>(target))) tops.push_back(dialog);
        }
        for (int mode = kSupermarket; mode <= kServiceTouch; ++mode) {
            m_app->setCashierMode(mode);
            if (std::unique_ptr<QDialog> window = m_suite.createMainWindow(mode, *m_app))
                tops.push_back(own(std::move(window)));
        }
        if (std::unique_ptr<QDialog> settings = m_suite.createSettingsDialog(*m_app, nullptr))
            tops.push_back(own(std::move(settings)));

        std::vector<QPointer<QWidget>> windows;
        for (QWidget* top : tops) {
            windows.emplace_back(top);
            for (QDialog* owned : top->findChildren<QDialog*>()) {
                if (owned->isWindow()) windows.emplace_back(owned);
            }
        }
        return windows;
    }

    // The sizes a window is designed for: its form's, and for a maximised window also the whole display.
    static std::vector<QSize> designedSizes(const QWidget& window) {
        std::vector<QSize> sizes{window.size()};
        if (window.windowState() & Qt::WindowMaximized) sizes.push_back(kDisplay);
        return sizes;
    }

    static void showAtSize(QWidget& window, QSize size) {
        window.setWindowState(Qt::WindowNoState);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }

    static std::string overflowList(const QWidget& window) {
        std::string list;
        for (const WexoWidgets::CaptionOverflow& overflow : WexoWidgets::overflowingCaptions(window))
            list += WexoWidgets::describe(overflow).toStdString() + "\n";
        return list;
    }

    // The window's picture with the designed fonts and fitted; returns the overflows of the fitted one.
    static std::string captureBeforeAndAfter(QWidget& window, const QString& name) {
        EXPECT_TRUE(QDir().mkpath(QStringLiteral(WEXO_SCREENSHOT_DIR)));
        const QString path = QStringLiteral(WEXO_SCREENSHOT_DIR "/%1-%2.png");
        WexoWidgets::TextFitter::setEnabled(false);
        WexoWidgets::TextFitter::fitCaptions(window);
        QApplication::processEvents();
        std::cout << name.toStdString() << " with the designed fonts:\n" << overflowList(window);
        EXPECT_TRUE(window.grab().save(path.arg(name, QStringLiteral("before"))));
        WexoWidgets::TextFitter::setEnabled(true);
        WexoWidgets::TextFitter::fitCaptions(window);
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(path.arg(name, QStringLiteral("after"))));
        return overflowList(window);
    }

    QWidget* own(std::unique_ptr<QDialog> window) {
        m_owned.push_back(std::move(window));
        return m_owned.back().get();
    }

    QTemporaryDir m_folder;
    std::filesystem::path m_previousFolder;
    WexoWidgets::MessageBoxRecorder m_boxes;
    AcceptingSink m_sink;
    Cashier::CashierWindows m_suite;
    std::unique_ptr<App::CVelmarindoApp> m_app;
    std::vector<std::unique_ptr<QDialog>> m_owned;
};

TEST_F(EveryWindow, EveryCaptionFitsItsControlAtTheWindowsDesignedSize) {
    const std::vector<QPointer<QWidget>> windows = everyWindow();
    ASSERT_GE(windows.size(), 8U) << "login, chooser, console, lookup, consumption, checkout, registration, sales";
    for (const QPointer<QWidget>& window : windows) {
        ASSERT_FALSE(window.isNull());
        for (QSize size : designedSizes(*window)) {
            showAtSize(*window, size);
            EXPECT_EQ(overflowList(*window), "") << window->metaObject()->className() << " at "
                                                 << size.width() << "x" << size.height();
            window->hide();
        }
    }
}

TEST_F(EveryWindow, SalesWindowCheckoutAndConsoleBeforeAndAfterFitting) {
    m_app->setCashierMode(kSupermarket);
    std::unique_ptr<QDialog> sales = m_suite.createMainWindow(kSupermarket, *m_app);
    ASSERT_NE(sales, nullptr);
    showAtSize(*sales, sales->size());  // the form's size, the smallest the window is laid out for
    EXPECT_EQ(captureBeforeAndAfter(*sales, QStringLiteral("sales-window")), "");
    sales->hide();

    QDialog* checkout = m_app->dialog(Protocol::ReplyTarget::CPayDlg);
    ASSERT_NE(checkout, nullptr);
    showAtSize(*checkout, checkout->size());
    EXPECT_EQ(captureBeforeAndAfter(*checkout, QStringLiteral("checkout")), "");
    checkout->hide();

    m_app->setCashierMode(kMembershipConsole);
    App::CLogoDlg console(*m_app);
    showAtSize(console, console.size());
    EXPECT_EQ(captureBeforeAndAfter(console, QStringLiteral("console")), "");
}

}  // namespace
