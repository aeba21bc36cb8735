// The login window (dialog 103): the user picks a network of isp.xml, types a user name and a password and
// presses OK; the window connects to that network's server and sends LOGIN. The reply either refuses with
// a reason or fills the session, and the window ends with OK.
#pragma once

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/ReplyDispatcher.h"

namespace Ui {
class LoginDlg;
}

namespace App {

class CVelmarindoApp;

class LoginDlg final : public QDialog, public Protocol::ReplyHandler {
    Q_OBJECT
public:
    static constexpr int kDialogId = 103;
    enum ControlId : int {
        kOk = 1,
        kCancel = 2,
        kUserName = 1000,
        kPassword = 1001,
        kNetworkList = 1075,
        kNetworkLabel = 1077,
        kUserNameLabel = 1078,
        kPasswordLabel = 1079,
        kTitle = 1080,
        kWebsite = 1082,
        kStatus = 1083,
    };
    static constexpr int kIdleLimitSeconds = 150;

    explicit LoginDlg(CVelmarindoApp& app, QWidget* parent = nullptr);
    ~LoginDlg() override;

    // Fills the network list from isp.xml in the current directory. Runs when the window is first shown.
    void initDialog();
    // OK: checks the fields, connects to the chosen network and sends LOGIN.
    void onOk();
    // The LOGIN reply body.
    void onLoginReply(const uint8_t* body, size_t length);
    // The connection was lost before a login was accepted: a LOGIN waiting for its reply gets none, so
    // the window is usable again (OK enabled, the support text back) and the next OK connects anew.
    void onConnectionLost();
    // True once a LOGIN reply accepted the user.
    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }

    // The refusal message of a LOGIN result code.
    [[nodiscard]] static const char* refusalText(uint8_t result);

    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows a box owned by this window and makes OK usable again.
    void failAndRetry(const char* message);
    void setStatusToSupport();

    CVelmarindoApp& m_app;
    std::unique_ptr<Ui::LoginDlg> m_form;
    bool m_initialised = false;
    bool m_loggedIn = false;
    bool m_traced = false;
};

}  // namespace App
