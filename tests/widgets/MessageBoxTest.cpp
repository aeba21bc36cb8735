// The message-box service: the recorder records and answers as scripted; the real service shows a
// QMessageBox with the caption, text, buttons and owner it was given and maps the button pressed back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "widgets/MessageBoxFailureReporter.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/QtMessageBoxService.h"

using namespace WexoWidgets;

// Scripted answers are taken in order only by question. The information and warning calls before
// the first question leave both queued, so it gets Cancel. Once the script runs out, questions get
// the default answer, Ok until setDefaultAnswer changes it. Every box of any kind is recorded.
TEST(MessageBoxRecorder, RecordsEveryBoxAndAnswersAsScripted) {
    MessageBoxRecorder boxes;
    QDialog owner;
    boxes.scriptAnswers({MessageAnswer::Cancel, MessageAnswer::Yes});

    boxes.information(&owner, QStringLiteral("请输入用户名"));
    boxes.warning(nullptr, QStringLiteral("该程序已经运行"));
    EXPECT_EQ(boxes.question(&owner, QStringLiteral("您确定要退出吗？"), QStringLiteral("确定要退出")),
              MessageAnswer::Cancel);
    EXPECT_EQ(boxes.question(nullptr, QStringLiteral("q2"), QStringLiteral("c2"), MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(boxes.pendingAnswers(), 0u);
    // The script is empty now, so the default answer Ok is returned.
    EXPECT_EQ(boxes.question(nullptr, QStringLiteral("q3"), QString()), MessageAnswer::Ok);  // the default
    boxes.setDefaultAnswer(MessageAnswer::Cancel);
    EXPECT_EQ(boxes.question(nullptr, QStringLiteral("q4"), QString()), MessageAnswer::Cancel);

    ASSERT_EQ(boxes.boxes().size(), 6u);
    const auto& first = boxes.boxes().at(0);
    EXPECT_FALSE(first.isQuestion);
    EXPECT_FALSE(first.isWarning);
    EXPECT_EQ(first.owner, &owner);
    // An information box is recorded with Ok alone. A question given no buttons is recorded with
    // OkCancel, seen at index 2.
    EXPECT_EQ(first.buttons, MessageButtons::Ok);
    const auto& warning = boxes.boxes().at(1);
    EXPECT_TRUE(warning.isWarning);
    EXPECT_FALSE(warning.isQuestion);
    EXPECT_EQ(warning.owner, nullptr);
    const auto& second = boxes.boxes().at(2);
    EXPECT_TRUE(second.isQuestion);
    EXPECT_EQ(second.caption, QStringLiteral("确定要退出"));
    EXPECT_EQ(second.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(second.answer, MessageAnswer::Cancel);
    EXPECT_EQ(boxes.boxes().at(3).owner, nullptr);
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("请输入用户名"), QStringLiteral("该程序已经运行"),
                                          QStringLiteral("您确定要退出吗？"), "q2", "q3", "q4"}));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("q4"));
    // clear drops every record, and lastText then reads empty.
    boxes.clear();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(boxes.lastText(), QString());
}

TEST(MessageBoxRecorder, FailureReporterShowsTheSendersTextOnItsOwner) {
    MessageBoxRecorder boxes;
    QDialog owner;
    MessageBoxFailureReporter reporter(boxes, &owner);
    // The reporter turns the failure text into one non-question box owned by the dialog it was
    // built with.
    reporter.reportSendFailure("登录包发送失败!");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().at(0).text, QStringLiteral("登录包发送失败!"));
    EXPECT_EQ(boxes.boxes().at(0).owner, &owner);
    EXPECT_FALSE(boxes.boxes().at(0).isQuestion);
}

namespace {

// Holds what the real box showed, read back from the live QMessageBox.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QWidget* parent = nullptr;
};

// Once the box is up, notes what it shows and presses `button` (or Escape when it is NoButton).
void answerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
    // The zero-delay timer fires inside the modal box's own event loop, after the box has become
    // the active modal widget. `seen` is captured by reference and stays alive because the box
    // call blocks until the box closes.
    QTimer::singleShot(0, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.parent = box->parentWidget();
        for (QAbstractButton* shown : box->buttons()) seen.buttons << shown->text();
        if (button == QMessageBox::NoButton) {
            // Escape is the path the Escape cases check: Cancel for OK/Cancel boxes and No for
            // Yes/No boxes.
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Clicking the standard button closes the box, and the service maps it back to a
            // MessageAnswer.
            box->button(button)->click();
        }
    });
}

}  // namespace

TEST(QtMessageBoxService, ShowsTheBoxAndMapsTheAnswer) {
    QtMessageBoxService boxes;
    QDialog owner;
    struct Case {
        const char* what;
        MessageButtons buttons;
        QMessageBox::StandardButton press;
        MessageAnswer expected;
        int buttonCount;
    };
    const Case cases[] = {
        {"OK of OK/Cancel", MessageButtons::OkCancel, QMessageBox::Ok, MessageAnswer::Ok, 2},
        {"Cancel of OK/Cancel", MessageButtons::OkCancel, QMessageBox::Cancel, MessageAnswer::Cancel, 2},
        {"Escape answers Cancel", MessageButtons::OkCancel, QMessageBox::NoButton, MessageAnswer::Cancel, 2},
        {"Yes", MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes, 2},
        {"Escape answers No", MessageButtons::YesNo, QMessageBox::NoButton, MessageAnswer::No, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeenBox seen;
        answerNextBox(seen, c.press);
        // The third argument becomes the window title, and `owner` becomes the box's parent
        // widget.
        const MessageAnswer answer =
            boxes.question(&owner, QStringLiteral("网络与已服务器断开，确定重新连接网络，取消关闭系统？"),
                           QStringLiteral("确定要重新连接网络"), c.buttons);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.caption, QStringLiteral("确定要重新连接网络"));
        EXPECT_EQ(seen.text, QStringLiteral("网络与已服务器断开，确定重新连接网络，取消关闭系统？"));
        EXPECT_EQ(seen.parent, &owner);
        EXPECT_EQ(seen.buttons.size(), c.buttonCount);
    }

    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    // With no caption given, the title is the application's display name. An information box has
    // no icon and a single button.
    boxes.information(nullptr, QStringLiteral("网络不通"));
    EXPECT_EQ(seen.text, QStringLiteral("网络不通"));
    EXPECT_EQ(seen.caption, QApplication::applicationDisplayName());
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_EQ(seen.buttons.size(), 1);

    SeenBox warned;
    answerNextBox(warned, QMessageBox::Ok);
    // A warning takes the Warning icon and keeps the owner as its parent.
    boxes.warning(&owner, QStringLiteral("该程序已经运行"));
    EXPECT_EQ(warned.text, QStringLiteral("该程序已经运行"));
    EXPECT_EQ(warned.icon, QMessageBox::Warning);
    EXPECT_EQ(warned.parent, &owner);
    EXPECT_EQ(warned.buttons.size(), 1);
}
