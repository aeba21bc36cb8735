// Every window of the shell rendered offscreen into the build's screenshots folder, with a check that the
// Chinese texts are drawn with real glyphs and not with the empty boxes of a missing font.
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "app/CClientDlg.h"
#include "app/CLogoDlg.h"
#include "app/LoginDlg.h"
#include "app/PlaceholderMainWindow.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

using namespace AppTest;

namespace {

// The character drawn alone in `font` on a white square.
QImage drawCharacter(char32_t character, const QFont& font) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUcs4(&character, 1));
    return image;
}

// The characters of `text` that draw nothing or the same as a character that no font has.
QString missingGlyphs(const QString& text, const QFont& font) {
    const QImage missing = drawCharacter(U'\U0010FFFD', font);
    const QImage blank = drawCharacter(U' ', font);
    QString bad;
    for (char32_t character : text.toUcs4()) {
        if (character == U' ' || character < 0x80) continue;  // ASCII draws with any font
        const QImage drawn = drawCharacter(character, font);
        if (drawn == missing || drawn == blank) bad += QString::fromUcs4(&character, 1);
    }
    return bad;
}

// Every text a window shows, with the font it is drawn in.
std::vector<std::pair<QString, QFont>> shownTexts(const QWidget& window) {
    std::vector<std::pair<QString, QFont>> texts{{window.windowTitle(), window.font()}};
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.emplace_back(label->text(), label->font());
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisible()) texts.emplace_back(button->text(), button->font());
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        texts.emplace_back(list->currentText(), list->font());
    if (const auto* menu = qobject_cast<const QMenu*>(&window)) {
        for (const QAction* action : menu->actions()) texts.emplace_back(action->text(), menu->font());
    }
    return texts;
}

class ScreenshotTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(WEXO_SCREENSHOT_DIR));
        writeIsp(1);
        App::CVelmarindoApp& app = makeApp();
        Protocol::SessionInfo& session = app.session();
        session.shopName = "西湖店";
        session.modeFlags = 0x4000 | 0x8000 | 0x20000;  // the inventory touch screen is not allowed
        session.menuRights = 0xFFFFFFFF;
        session.menuRights2 = 0xFFFFFFFF;
        session.functionCodes = "112";
    }

    // Saves the window's picture (over `backdrop` where it is transparent) and checks its texts.
    void capture(QWidget& window, const QString& name, QColor backdrop = Qt::transparent) {
        window.show();
        processEventsFor(std::chrono::milliseconds(50));
        QPixmap picture = window.grab();
        if (backdrop.alpha() != 0) {
            QPixmap composed(picture.size());
            composed.fill(backdrop);
            QPainter painter(&composed);
            painter.drawPixmap(0, 0, picture);
            painter.end();
            picture = composed;
        }
        const QString path = QStringLiteral(WEXO_SCREENSHOT_DIR "/%1.png").arg(name);
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        EXPECT_GT(picture.width(), 100);
        for (const auto& [text, font] : shownTexts(window)) {
            EXPECT_EQ(missingGlyphs(text, font), QString())
                << name.toStdString() << ": " << text.toStdString();
        }
    }
};

TEST_F(ScreenshotTest, SongtiIsDrawnWithTheAliasedChineseFont) {
    const QFont songti = WexoWidgets::songtiFont(22);
    EXPECT_EQ(QFontInfo(songti).family(), QStringLiteral("WenQuanYi Micro Hei"));
    EXPECT_NE(missingGlyphs(QString::fromUcs4(U"\U0010FFFD"), songti), QString())
        << "the check sees missing glyphs";
}

TEST_F(ScreenshotTest, LoginWindow) {
    App::LoginDlg& login = m_app->loginDialog();
    WexoWidgets::findControl<QLineEdit>(login, App::LoginDlg::kUserName)->setText("cashier");
    WexoWidgets::findControl<QLineEdit>(login, App::LoginDlg::kPassword)->setText("123456");
    capture(login, "login");
}

TEST_F(ScreenshotTest, ModeChooser) {
    capture(m_app->modeChooser(), "chooser");
}

TEST_F(ScreenshotTest, ConsoleAndItsMenu) {
    m_app->setCashierMode(App::CashierMode::kMembershipConsole);
    App::CLogoDlg console(*m_app);
    capture(console, "console", QColor(58, 110, 165));
    QMenu& menu = console.popupMenu();
    menu.popup(QPoint(0, 0));
    menu.setActiveAction(menu.actions().at(3));
    capture(menu, "console-menu");
    // Items 160 by 50 pixels filling the menu beside its banner.
    const QRect item = menu.actionGeometry(menu.actions().first());
    EXPECT_EQ(item.size(), QSize(160, 50));
    EXPECT_EQ(item.right(), menu.width() - 2);
    menu.hide();
}

TEST_F(ScreenshotTest, PlaceholderMainWindow) {
    m_app->setCashierMode(App::CashierMode::kSupermarket);
    App::PlaceholderMainWindow window(*m_app, App::CashierMode::kSupermarket);
    capture(window, "mode-window-placeholder");
}

}  // namespace
