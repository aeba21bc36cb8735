/*
 * Runs the login window. The constructor builds and styles the form, wires OK, Cancel and the
 * website button, and registers the window with the dispatcher for LOGIN replies; the destructor
 * removes that registration. The first show fills the network list from isp.xml. OK checks the
 * fields, reads isp.xml again, takes the entry at the list's index, connects and sends LOGIN with
 * OK disabled. The reply comes in through onReply and either accepts the dialog with the session
 * filled or restores the window through failAndRetry; a lost connection before acceptance also
 * restores it.
 */
#include "app/LoginDlg.h"

#include <QDesktopServices>
#include <QIcon>
#include <QUrl>

#include "app/CVelmarindoApp.h"
#include "app/StartupTrace.h"
#include "common/Md5.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "ui_LoginDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/EnterChain.h"

namespace App {
namespace {

constexpr char kWebsiteTip[] = "点击进入Velmarindo官方网站";
constexpr char kLoggingIn[] = "正在登陆......";
// The picture button lightens its background by this much while the mouse is over it.
constexpr int kHoverLighten = 30;

}  // namespace

LoginDlg::LoginDlg(CVelmarindoApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_form(std::make_unique<Ui::LoginDlg>()) {
    m_form->setupUi(this);
    (void)WexoWidgets::formFits(*this, {kOk, kCancel, kUserName, kPassword, kNetworkList, kNetworkLabel,
                                        kUserNameLabel, kPasswordLabel, kTitle, kWebsite, kStatus});
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));

    WexoWidgets::DialogLook look;
    look.labelFontHeight = 22;
    look.editFontHeight = 25;
    look.titleIds = {kTitle};
    WexoWidgets::applyDialogLook(*this, look);
    m_form->statusLabel->setFont(WexoWidgets::songtiFont(16));
    m_form->okButton->setFont(WexoWidgets::songtiFont(18));
    m_form->cancelButton->setFont(WexoWidgets::songtiFont(18));
    // The list's selection field is as tall as the network label less 6 pixels.
    m_form->networkList->setFixedHeight(m_form->networkLabel->minimumHeight() - 6);

    QToolButton* website = m_form->websiteButton;
    website->setIcon(QIcon(QStringLiteral(":/app/website.png")));
    website->setToolTip(QString::fromUtf8(kWebsiteTip));
    website->setCursor(Qt::PointingHandCursor);
    // Each channel is raised by 30 and capped at 255, so a base of (240, 250, 230) hovers as (255,
    // 255, 255).
    const QColor base(WexoWidgets::kClientAreaColour);
    const QColor hover =
        QColor(std::min(base.red() + kHoverLighten, 255), std::min(base.green() + kHoverLighten, 255),
               std::min(base.blue() + kHoverLighten, 255));
    website->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                          "QToolButton:hover { background: %1; }")
                               .arg(hover.name()));
    // The address is read from the settings on each click, not once at construction.
    connect(website, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(m_app.settings().websiteUrl))); });

    setStatusToSupport();
    connect(m_form->okButton, &QPushButton::clicked, this, &LoginDlg::onOk);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &LoginDlg::reject);
    auto* enter = new WexoWidgets::EnterChain(*this);
    enter->link(kUserName, kPassword);

    // From here LOGIN replies reach onReply; the destructor registers nullptr so no handler
    // pointer to this window outlives it.
    m_app.dispatcher().registerHandler(Protocol::ReplyTarget::LoginDlg, this);
}

LoginDlg::~LoginDlg() {
    m_app.dispatcher().registerHandler(Protocol::ReplyTarget::LoginDlg, nullptr);
}

void LoginDlg::initDialog() {
    // Set before the checks below, so a failed read is not tried again when the window is shown
    // later.
    m_initialised = true;
    m_form->networkList->clear();
    const std::optional<std::string> folder = WexoCommon::CurrentDirectory();
    if (!folder) {
        m_app.messageBoxes().information(this, QString::fromUtf8("获取程序当前路径失败!"));
        return;
    }
    const auto entries = WexoCommon::ReadIspList(WexoCommon::JoinPath(*folder, WexoCommon::kIspXmlName));
    // A missing or unreadable isp.xml leaves the list empty with no message; OK then fails with
    // "网络选择错误!" because the index is -1.
    if (!entries) return;
    for (const WexoCommon::IspEntry& entry : *entries)
        m_form->networkList->addItem(QString::fromStdString(entry.label));
    // An empty list stays with no current item (index -1).
    if (!entries->empty()) m_form->networkList->setCurrentIndex(0);
}

void LoginDlg::onOk() {
    const QString userName = m_form->userNameEdit->text();
    const QString password = m_form->passwordEdit->text();
    if (userName.isEmpty()) {
        m_app.messageBoxes().information(this, QString::fromUtf8("请输入用户名"));
        return;
    }
    if (password.isEmpty()) {
        m_app.messageBoxes().information(this, QString::fromUtf8("请输入密码"));
        return;
    }
    // OK is disabled before connecting so a second press cannot start another LOGIN; each failure
    // below goes through failAndRetry, which enables it again. The empty-field checks above return
    // before this and leave OK enabled.
    m_form->statusLabel->setText(QString::fromUtf8(kLoggingIn));
    m_form->okButton->setEnabled(false);

    const std::optional<std::string> folder = WexoCommon::CurrentDirectory();
    if (!folder) return failAndRetry("获取程序当前路径失败!");
    // isp.xml is read again here, and the list's index is matched against this fresh read, so the
    // list and the file are taken to hold the same entries in the same order.
    const auto entries = WexoCommon::ReadIspList(WexoCommon::JoinPath(*folder, WexoCommon::kIspXmlName));
    const int index = m_form->networkList->currentIndex();
    // Index -1 (nothing chosen) and an index past the end of the entries both fail.
    if (!entries || index < 0 || static_cast<size_t>(index) >= entries->size())
        return failAndRetry("网络选择错误!");
    const WexoCommon::IspEntry& entry = (*entries)[static_cast<size_t>(index)];
    // An entry without the photo upload address cannot be used to log in.
    if (!entry.uploadHost || !entry.uploadUrl) return failAndRetry("网络选择错误!");
    // Stored before the connection is tried, so they stay set to this entry even when a later step
    // fails.
    m_app.uploadHost() = *entry.uploadHost;
    m_app.uploadUrl() = *entry.uploadUrl;

    if (!m_app.connection().Init(entry.name, &m_app.notify(), WexoCommon::kServerHostAttr,
                                 WexoCommon::kServerPortAttr, kIdleLimitSeconds))
        return failAndRetry("初始化网络失败!");
    if (!m_app.connection().Connect()) return failAndRetry("连接网络失败!");

    // The credentials are kept on the application object; the digest is computed from the name as
    // typed and the password text.
    LoginCredentials& credentials = m_app.credentials();
    credentials.userName = userName.toStdString();
    credentials.passwordDigest =
        WexoCommon::LoginPasswordDigest(credentials.userName, password.toStdString());
    credentials.loginType = 2;
    const Protocol::LoginRequest request{credentials.userName, credentials.passwordDigest,
                                         credentials.loginType};
    // On any result but Sent the window is restored here without failAndRetry; on Sent, OK stays
    // disabled until the reply, a refusal or a connection loss.
    if (m_app.send<Protocol::Command::Login>(this, 0, request, {"协议打包出错了!", "登录包发送失败!"}) !=
        Protocol::SendResult::Sent) {
        setStatusToSupport();
        m_form->okButton->setEnabled(true);
    }
}

void LoginDlg::onLoginReply(const uint8_t* body, size_t length) {
    // A reply that comes after acceptance, or while the window is hidden (for example after
    // Cancel), is dropped.
    if (m_loggedIn || !isVisible()) return;
    Protocol::SessionInfo reply;
    int count = 1;
    if (m_app.protocol().ParseLoginReply(body, length, &reply, count) != Protocol::kCodecOk)
        return failAndRetry("登录包解析失败!");
    // A non-success result shows the matching refusal text and lets the user try again.
    if (reply.result != Protocol::kSuccessResult) return failAndRetry(refusalText(reply.result));
    // The session is stored and m_loggedIn set before accept(), so the caller finds both when the
    // dialog returns, and any later reply is dropped.
    m_app.session() = std::move(reply);
    m_loggedIn = true;
    accept();
}

void LoginDlg::onConnectionLost() {
    // A loss that reaches the window after the next OK has connected again belongs to the old connection.
    if (m_loggedIn || m_app.connection().IsConnected()) return;
    setStatusToSupport();
    m_form->okButton->setEnabled(true);
}

// The byte is cast to LoginResult; any value not listed, including new codes, gives "未知错误!".
const char* LoginDlg::refusalText(uint8_t result) {
    using Protocol::LoginResult;
    switch (static_cast<LoginResult>(result)) {
        case LoginResult::NoSuchUser:
            return "用户不存在!";
        case LoginResult::WrongPassword:
            return "密码不正确!";
        case LoginResult::UserDisabled:
            return "用户被禁用!";
        case LoginResult::UserDeleted:
            return "用户被删除!";
        case LoginResult::WrongLoginType:
            return "登录类型不匹配!";
        case LoginResult::NoMerchantProperties:
            return "找不到商户属性信息!";
        case LoginResult::MerchantDisabled:
            return "商户已经禁用!";
        case LoginResult::MerchantDeleted:
            return "商户已经删除!";
        case LoginResult::ShopDisabled:
            return "实店已经禁用!";
        case LoginResult::ShopDeleted:
            return "实店已经删除!";
        case LoginResult::MerchantNotActivated:
            return "商户没有激活不能使用!";
        default:
            return "未知错误!";
    }
}

// Only LOGIN is handled; the selector is ignored.
void LoginDlg::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::Login) onLoginReply(body, length);
}

void LoginDlg::reject() {
    // Cancel, and any other reject, reports the window as not logged in.
    m_loggedIn = false;
    QDialog::reject();
}

void LoginDlg::showEvent(QShowEvent* event) {
    // initDialog runs before the base class shows the window; the trace is written only on the
    // first show.
    if (!m_initialised) initDialog();
    QDialog::showEvent(event);
    if (!m_traced) {
        m_traced = true;
        TraceWindowShown("login");
    }
}

void LoginDlg::failAndRetry(const char* message) {
    // The status text is set before the box call, and OK is enabled only after that call returns.
    setStatusToSupport();
    m_app.messageBoxes().information(this, QString::fromUtf8(message));
    m_form->okButton->setEnabled(true);
}

void LoginDlg::setStatusToSupport() {
    m_form->statusLabel->setText(QString::fromStdString(m_app.settings().supportText));
}

}  // namespace App
