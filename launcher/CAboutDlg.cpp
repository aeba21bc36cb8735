/*
 * Builds the about dialog from its designed form, hides the title bar's help button and accepts
 * the dialog when its OK button is clicked.
 */
#include "launcher/CAboutDlg.h"

#include "ui_CAboutDlg.h"
#include "widgets/ControlIds.h"

namespace Launcher {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::CAboutDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {kOkButton});
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_form->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

}  // namespace Launcher
