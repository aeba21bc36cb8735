/*
 * Builds a simple main window for a cashier mode: a centred title with the mode's caption, a
 * notice, and a "退出系统" button that closes the dialog. The window title joins the caption and the
 * shop name of the session. A ConnectionSupervisor is attached so the window sends keep-alives and
 * asks to reconnect.
 */
#include "app/PlaceholderMainWindow.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CVelmarindoApp.h"
#include "app/ConnectionSupervisor.h"
#include "widgets/DialogLook.h"

namespace App {

PlaceholderMainWindow::PlaceholderMainWindow(CVelmarindoApp& app, int cashierMode, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PlaceholderMainWindow"));
    // An unknown mode gives an empty caption, so the title is " - " followed by the shop name.
    setWindowTitle(modeCaption(cashierMode) + QStringLiteral(" - ") +
                   QString::fromStdString(app.session().shopName));
    setWindowIcon(QIcon(QStringLiteral(":/app/app-icon.png")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(18);
    auto* title = new QLabel(modeCaption(cashierMode), this);
    title->setAlignment(Qt::AlignCenter);
    title->setMinimumHeight(48);
    auto* notice =
        new QLabel(QString::fromUtf8("此收银模式的窗口尚未完成。\n请退出后选择“会员系统消费收银”。"), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setMinimumHeight(80);
    auto* exit = new QPushButton(QString::fromUtf8("退出系统"), this);
    exit->setMinimumSize(120, 36);
    layout->addWidget(title);
    layout->addWidget(notice);
    layout->addWidget(exit, 0, Qt::AlignCenter);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);

    WexoWidgets::DialogLook look;
    look.labelFontHeight = 22;
    // No ids are given as titles; the title label created here is styled directly below.
    look.titleIds = {};
    WexoWidgets::applyDialogLook(*this, look);
    WexoWidgets::styleAsTitle(*title);
    exit->setFont(WexoWidgets::songtiFont(18));
    resize(480, 260);

    // No pointer is kept; the supervisor's constructor starts the keep-alive timer and makes it
    // the receiver of connection losses.
    new ConnectionSupervisor(app, *this);
}

// Modes other than the four listed give an empty string.
QString PlaceholderMainWindow::modeCaption(int cashierMode) {
    switch (cashierMode) {
        case CashierMode::kMembershipConsole:
            return QString::fromUtf8("会员系统消费收银");
        case CashierMode::kSupermarket:
            return QString::fromUtf8("进销存商超前台收银");
        case CashierMode::kInventoryTouch:
            return QString::fromUtf8("进销存触摸屏版收银");
        case CashierMode::kServiceTouch:
            return QString::fromUtf8("服务行业触摸屏版收银");
        default:
            return {};
    }
}

}  // namespace App
