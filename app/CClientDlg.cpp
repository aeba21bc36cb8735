/*
 * Runs a chooser whose labels act as buttons. The constructor installs the dialog as event filter
 * on each label in kModeLabels. Each showEvent enables the labels whose modeFlag bit is set in the
 * session's modeFlags. A left-button release inside a label reaches onLabelClicked, which stores
 * that label's cashierMode on the application object and accepts the dialog, but only when the
 * label is enabled.
 */
#include "app/CClientDlg.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

#include "app/CVelmarindoApp.h"
#include "app/StartupTrace.h"
#include "ui_CClientDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace App {

CClientDlg::CClientDlg(CVelmarindoApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_form(std::make_unique<Ui::CClientDlg>()) {
    m_form->setupUi(this);
    (void)WexoWidgets::formFits(*this, {1232, 1233, 1234, 1235});
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));
    WexoWidgets::DialogLook look;
    look.labelFontHeight = 28;
    WexoWidgets::applyDialogLook(*this, look);
    for (const ModeLabel& mode : kModeLabels) {
        if (QWidget* label = WexoWidgets::findControl(*this, mode.controlId)) label->installEventFilter(this);
    }
}

CClientDlg::~CClientDlg() = default;

void CClientDlg::initDialog() {
    // For example, flags 0x14000 enable 1232 (0x4000) and 1235 (0x10000) and disable the other
    // two.
    const uint32_t flags = m_app.session().modeFlags;
    for (const ModeLabel& mode : kModeLabels) {
        if (QWidget* label = WexoWidgets::findControl(*this, mode.controlId))
            label->setEnabled((flags & mode.modeFlag) != 0);
    }
}

bool CClientDlg::onLabelClicked(int controlId) {
    for (const ModeLabel& mode : kModeLabels) {
        if (mode.controlId != controlId) continue;
        QWidget* label = WexoWidgets::findControl(*this, controlId);
        // A disabled label consumes nothing and does not close the dialog.
        if (label == nullptr || !label->isEnabled()) return false;
        m_app.setCashierMode(mode.cashierMode);
        accept();
        return true;
    }
    return false;
}

bool CClientDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QWidget*>(watched);
        // Only a release inside the label counts, so a press dragged off the label and released
        // elsewhere chooses nothing.
        if (mouse->button() == Qt::LeftButton && label && label->rect().contains(mouse->position().toPoint()))
            return onLabelClicked(WexoWidgets::controlId(label));
    }
    return QDialog::eventFilter(watched, event);
}

void CClientDlg::showEvent(QShowEvent* event) {
    // Runs before the base showEvent so the enabled state follows the session's current flags
    // every time the dialog is shown.
    initDialog();
    QDialog::showEvent(event);
    // The trace is written once per dialog object, however often it is shown.
    if (!m_traced) {
        m_traced = true;
        TraceWindowShown("chooser");
    }
}

}  // namespace App
