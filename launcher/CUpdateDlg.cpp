/*
 * Shows the update list in a fixed-size dialog and lets the user start or cancel the upgrade. The
 * constructor builds the look, the columns and one row per file from the application object's
 * list. onUpgrade hands control to CUpdateApp::UpdateAll. While that runs, the upgrade code
 * reports back through showFileResult and finishUpdate, or through setPendingStatus and
 * setPendingProgress followed by postRefresh. The m_updating and m_completed flags stop a second
 * upgrade and stop the window being closed mid-run.
 */
#include "launcher/CUpdateDlg.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "launcher/CAboutDlg.h"
#include "launcher/CUpdateApp.h"
#include "ui_CUpdateDlg.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Launcher {

namespace {

using WexoWidgets::ColumnAlign;

// Rows alternate between these two tints: rows 0, 2, 4… take the even tint and rows 1, 3, 5… the
// odd one.
constexpr QRgb kEvenRowTint = qRgb(255, 237, 139);
constexpr QRgb kOddRowTint = qRgb(240, 255, 240);
constexpr int kStatusFontHeight = 15;
constexpr int kDialogFontHeight = 14;

struct Column {
    const char* title;
    ColumnAlign align;
    double share;  // of the list's client width
};
// The shares add up to 1.0, so the five columns fill the list's width; the order must match
// ColumnIndex below.
constexpr Column kColumns[] = {
    {"文件名称", ColumnAlign::Left, 0.3},    {"最新版本号", ColumnAlign::Centre, 0.2},
    {"本地版本号", ColumnAlign::Centre, 0.2}, {"状态", ColumnAlign::Centre, 0.15},
    {"是否升级", ColumnAlign::Centre, 0.15},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
enum ColumnIndex { kNameColumn, kServerColumn, kLocalColumn, kStateColumn, kUpgradeColumn };

// QString::fromStdString reads the bytes as UTF-8, which is what the list files and versions are
// kept in.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

CUpdateDlg::CUpdateDlg(CUpdateApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_form(std::make_unique<Ui::CUpdateDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this,
                                      {kFileList, kProgressBar, kStatusLine, kUpgradeButton, kCancelButton});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Freezes the dialog at the size the form gave it, so the column widths computed once in
    // setUpList stay right.
    setFixedSize(size());
    const QIcon icon(QStringLiteral(":/launcher/app-icon.png"));
    setWindowIcon(icon);

    // Parented to the dialog, so Qt deletes the menu with it.
    m_menu = new QMenu(this);
    m_menu->addSeparator();
    connect(m_menu->addAction(QString::fromUtf8(kAboutItem)), &QAction::triggered, this, &CUpdateDlg::openAbout);

    setUpLook();
    setUpList();
    // The bar stays hidden until the first refresh event shows it.
    progressBar().setRange(0, 100);
    progressBar().setValue(0);
    progressBar().hide();
    setStatusText(QString::fromUtf8(kNotUpToDate));
    // Must follow setUpList: rows are appended to the columns inserted there.
    fillRows();

    connect(&upgradeButton(), &QPushButton::clicked, this, &CUpdateDlg::onUpgrade);
    connect(&cancelButton(), &QPushButton::clicked, this, &CUpdateDlg::reject);
}

CUpdateDlg::~CUpdateDlg() = default;

WexoWidgets::CListCtrlCl& CUpdateDlg::fileList() const {
    return *m_form->fileList;
}
QLabel& CUpdateDlg::statusLine() const {
    return *m_form->statusLine;
}
QProgressBar& CUpdateDlg::progressBar() const {
    return *m_form->progressBar;
}
QPushButton& CUpdateDlg::upgradeButton() const {
    return *m_form->upgradeButton;
}
QPushButton& CUpdateDlg::cancelButton() const {
    return *m_form->cancelButton;
}

void CUpdateDlg::setUpLook() {
    setFont(WexoWidgets::songtiFont(kDialogFontHeight, false));
    WexoWidgets::DialogLook look;
    look.titleIds = {kStatusLine};
    WexoWidgets::applyDialogLook(*this, look);
    statusLine().setFont(WexoWidgets::songtiFont(kStatusFontHeight, false));
}

void CUpdateDlg::setUpList() {
    WexoWidgets::CListCtrlCl& list = fileList();
    list.SetHeaderHeight(1.5);
    list.SetHeaderFont(16, 0);
    list.SetHeaderTextColour(QColor(255, 255, 255));
    list.SetHeaderColour(255, 127, 0, 0);
    list.SetRowHeight(22);
    list.SetFontSize(17, 0);
    // Cell colours are set by index for rows 0 to kTintedRows−1, whether or not those rows exist
    // yet.
    for (int row = 0; row < kTintedRows; ++row) {
        for (int column = 0; column < kColumnCount; ++column)
            list.SetCellBkColour(column, row, QColor::fromRgb(row % 2 == 0 ? kEvenRowTint : kOddRowTint));
    }
    list.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    list.setShowGrid(true);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Example: a contents width of 600 gives columns of 180, 120, 120, 90 and 90; the fractions
    // are truncated.
    const int width = list.contentsRect().width();
    for (int column = 0; column < kColumnCount; ++column) {
        list.InsertColumn(column, QString::fromUtf8(kColumns[column].title), kColumns[column].align,
                          static_cast<int>(kColumns[column].share * width));
    }
}

void CUpdateDlg::fillRows() {
    WexoWidgets::CListCtrlCl& list = fileList();
    // Cleared first so that calling fillRows again replaces the rows instead of adding a second
    // set.
    list.clearRows();
    const UpdateList& files = m_app.fileList();
    for (const UpdateEntry& entry : files.entries) {
        // Versions show as set version, ".", file version; for example, set "3" and file "1.2"
        // show as "3.1.2".
        list.appendRow({text(entry.name), text(files.serverSetVersion + "." + entry.serverVersion),
                        text(files.localSetVersion + "." + entry.localVersion),
                        QString::fromUtf8(entry.present ? kPresent : kMissing),
                        QString::fromUtf8(entry.needsUpdate ? kToUpdate : kUpToDate)});
    }
}

void CUpdateDlg::setStatusText(const QString& text) {
    statusLine().setText(text);
}

void CUpdateDlg::showFileResult(int row, bool updated) {
    // On failure the state column keeps what fillRows put there; only the last column changes.
    if (updated) fileList().setItemText(row, kStateColumn, QString::fromUtf8(kPresent));
    fileList().setItemText(row, kUpgradeColumn, QString::fromUtf8(updated ? kUpdated : kFailed));
}

void CUpdateDlg::finishUpdate() {
    // m_completed is set before accept, so completed() is already true when exec returns, and
    // onUpgrade stays inert afterwards.
    m_completed = true;
    m_updating = false;
    accept();
}

void CUpdateDlg::postRefresh() {
    // Qt takes ownership of the posted event and delivers it through the dialog's event loop.
    // Another thread can therefore ask for a refresh while the widgets are touched only in
    // event().
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent));
}

void CUpdateDlg::onUpgrade() {
    // Ignores a second click and any click after a finished update.
    if (m_updating || m_completed) return;
    m_updating = true;
    // Both buttons stay disabled during the run; only finishUpdate closes the window afterwards.
    upgradeButton().setEnabled(false);
    cancelButton().setEnabled(false);
    m_app.UpdateAll();
}

void CUpdateDlg::openAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CUpdateDlg::reject() {
    // QDialog routes Escape and the close button through reject, so returning here keeps the
    // window open during an upgrade.
    if (m_updating) return;
    QDialog::reject();
}

bool CUpdateDlg::event(QEvent* event) {
    // Only the refresh event is handled here; every other event goes on to QDialog.
    if (event->type() != kRefreshEvent) return QDialog::event(event);
    setStatusText(m_pendingStatus);
    progressBar().show();
    progressBar().setValue(m_pendingProgress);
    return true;
}

void CUpdateDlg::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->exec(event->globalPos());
}

}  // namespace Launcher
