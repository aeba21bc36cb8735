// The membership console (dialog 163), main window of cashier mode 0: a borderless picture with per-pixel
// alpha that floats top-most at the top right of the screen, can be dragged around, and opens the
// membership dialogs from its right-click menu. It has no caption, no taskbar button and no close box;
// "退出系统" in the menu ends it.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include <map>
#include <memory>

namespace Ui {
class CLogoDlg;
}

namespace App {

class BannerMenu;
class CVelmarindoApp;
class ConnectionSupervisor;

class CLogoDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 163;
    static constexpr int kHiddenOk = 1128;
    static constexpr int kTopOffset = 100;
    static constexpr char kBannerText[] = "Velmarindo会员系统";
    static constexpr char kNotAvailable[] = "该功能尚未开放";

    explicit CLogoDlg(CVelmarindoApp& app, QWidget* parent = nullptr);
    ~CLogoDlg() override;

    // The popup menu as the session's rights leave it; each action carries its command id as data.
    [[nodiscard]] QMenu& popupMenu();
    // The menu's action for a command, or null when the rights removed it.
    [[nodiscard]] QAction* menuAction(int command) const;
    // What a menu command does.
    void onMenuCommand(int command);

    [[nodiscard]] const QPixmap& picture() const { return m_picture; }
    [[nodiscard]] ConnectionSupervisor& supervisor() { return *m_supervisor; }

    // Where the console sits on a screen: right edge on the screen's right edge, top kTopOffset below the
    // screen's top.
    [[nodiscard]] static QPoint topRightPlacement(const QRect& screen, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();

    CVelmarindoApp& m_app;
    std::unique_ptr<Ui::CLogoDlg> m_form;
    QPixmap m_picture;
    BannerMenu* m_menu = nullptr;
    ConnectionSupervisor* m_supervisor = nullptr;
    std::map<int, QDialog*> m_dialogs;  // command -> business dialog, copied from the application object
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_traced = false;
};

}  // namespace App
