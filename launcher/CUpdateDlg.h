// The update window (dialog 102): the files of the update list with their versions and states, "升级"
// (upgrade) and "取消" (cancel), a status line and a progress bar. Upgrade runs the application object's
// UpdateAll, which updates the rows in place and closes the window as completed; cancel or closing the
// window leaves it not completed. While the upgrade runs the window cannot be closed. The about box is in
// the window's context menu.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QString>

#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace Ui {
class CUpdateDlg;
}

namespace WexoWidgets {
class CListCtrlCl;
}

namespace Launcher {

class CUpdateApp;

class CUpdateDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 102;
    static constexpr int kFileList = 1000;
    static constexpr int kProgressBar = 1001;
    static constexpr int kStatusLine = 1002;
    static constexpr int kUpgradeButton = 1;
    static constexpr int kCancelButton = 2;
    // Shows the pending status text and progress value.
    static constexpr QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::User + 100);
    // Rows from this one on keep the list's plain background.
    static constexpr int kTintedRows = 100;

    static constexpr char kNotUpToDate[] = "当前不是最新版本。";
    static constexpr char kPresent[] = "正常";
    static constexpr char kMissing[] = "丢失";
    static constexpr char kToUpdate[] = "待升级";
    static constexpr char kUpToDate[] = "已最新";
    static constexpr char kUpdated[] = "最新";
    static constexpr char kFailed[] = "失败";
    static constexpr char kAboutItem[] = "关于 Velmarindo(&A)...";

    explicit CUpdateDlg(CUpdateApp& app, QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    // One row per file of the application's list: name, server and local versions (set version, ".", file
    // version), "正常"/"丢失", "待升级"/"已最新".
    void fillRows();
    void setStatusText(const QString& text);
    // A downloaded file shows "正常" and "最新", a failed one "失败" in its last column.
    void showFileResult(int row, bool updated);
    // Marks the update as completed and closes the window with OK.
    void finishUpdate();
    [[nodiscard]] bool completed() const { return m_completed; }

    // What the download progress leaves for the next refresh, and the refresh posted to the window.
    void setPendingStatus(const QString& text) { m_pendingStatus = text; }
    void setPendingProgress(int percent) { m_pendingProgress = percent; }
    void postRefresh();

    // The upgrade command (the OK button).
    void onUpgrade();
    void openAbout();

    [[nodiscard]] WexoWidgets::CListCtrlCl& fileList() const;
    [[nodiscard]] QLabel& statusLine() const;
    [[nodiscard]] QProgressBar& progressBar() const;
    [[nodiscard]] QPushButton& upgradeButton() const;
    [[nodiscard]] QPushButton& cancelButton() const;
    [[nodiscard]] QMenu& contextMenu() const { return *m_menu; }

    void reject() override;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setUpList();
    void setUpLook();

    CUpdateApp& m_app;
    std::unique_ptr<Ui::CUpdateDlg> m_form;
    QMenu* m_menu = nullptr;
    QString m_pendingStatus;
    int m_pendingProgress = 0;
    bool m_updating = false;
    bool m_completed = false;
};

}  // namespace Launcher
