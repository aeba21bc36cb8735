// The mode chooser (dialog 187): four labels that act as buttons, one per cashier mode; the session's
// modeFlags decide which are enabled. Clicking an enabled label sets cashierMode and ends with OK;
// closing the window ends with Cancel.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class CClientDlg;
}

namespace App {

class CVelmarindoApp;

class CClientDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 187;

    struct ModeLabel {
        int controlId;
        int cashierMode;
        uint32_t modeFlag;  // the modeFlags bit that enables the label
    };
    // The four labels, in the order of the modes they choose.
    static constexpr ModeLabel kModeLabels[] = {
        {1232, 0, 0x4000},
        {1234, 1, 0x8000},
        {1235, 2, 0x10000},
        {1233, 3, 0x20000},
    };

    explicit CClientDlg(CVelmarindoApp& app, QWidget* parent = nullptr);
    ~CClientDlg() override;

    // Enables the labels of the modes the session allows. Runs when the window is shown.
    void initDialog();
    // A click on the label with this id: sets cashierMode and ends with OK when the label is enabled.
    // False (nothing happens) for a disabled or unknown label.
    bool onLabelClicked(int controlId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CVelmarindoApp& m_app;
    std::unique_ptr<Ui::CClientDlg> m_form;
    bool m_traced = false;
};

}  // namespace App
