/*
 * Shows each request as a modal QMessageBox run by exec(), which blocks until the box is closed.
 * An empty caption becomes the application's display name, and the pressed button is mapped back
 * to a MessageAnswer.
 */
#include "widgets/QtMessageBoxService.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>

namespace WexoWidgets {

namespace {

QString shownCaption(const QString& caption) {
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

// The final return runs only for a value outside the enum.
QMessageBox::StandardButtons standardButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// exec() returns the standard button that was pressed. Cancel and any unknown value fall to the
// default branch, which gives No for a Yes/No box and Cancel otherwise.
MessageAnswer answerOf(int button, MessageButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    }
}

}  // namespace

void QtMessageBoxService::information(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, shownCaption(caption), text, QMessageBox::Ok, owner);
    box.exec();
}

void QtMessageBoxService::warning(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, shownCaption(caption), text, QMessageBox::Ok, owner);
    box.exec();
}

MessageAnswer QtMessageBoxService::question(QWidget* owner, const QString& text, const QString& caption,
                                            MessageButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, shownCaption(caption), text, standardButtons(buttons), owner);
    // The escape button is the answer given when the box is closed with Escape or with the title
    // bar's close button.
    box.setEscapeButton(buttons == MessageButtons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
    return answerOf(box.exec(), buttons);
}

MessageAnswer QtMessageBoxService::choose(QWidget* owner, const QString& text, const QString& caption,
                                          const QString& yesText, const QString& noText) {
    QMessageBox box(QMessageBox::NoIcon, shownCaption(caption), text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // The standard Yes and No buttons keep their roles and change only their captions, so exec()
    // still returns Yes or No.
    box.button(QMessageBox::Yes)->setText(yesText);
    box.button(QMessageBox::No)->setText(noText);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace WexoWidgets
