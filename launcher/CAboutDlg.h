// The launcher's about box (dialog 100): the icon, the product name with its version, "确定".
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace Launcher {

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    static constexpr int kOkButton = 1;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::CAboutDlg> m_form;
};

}  // namespace Launcher
