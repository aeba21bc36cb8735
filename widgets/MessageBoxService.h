// Every message box of the windows goes through this one service, so tests replace it with a recorder
// that records the boxes and answers as scripted.
#pragma once

#include <QString>

class QWidget;

namespace WexoWidgets {

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Called on the window thread only.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;

    // A box with one OK button. `owner` may be null (a box owned by no window); an empty caption shows the
    // application's name.
    virtual void information(QWidget* owner, const QString& text, const QString& caption = {}) = 0;
    // The same with a warning icon (exclamation mark).
    virtual void warning(QWidget* owner, const QString& text, const QString& caption = {}) = 0;

    // A box with a choice. Closing the box without choosing answers Cancel (or No for YesNo).
    [[nodiscard]] virtual MessageAnswer question(QWidget* owner, const QString& text, const QString& caption,
                                                 MessageButtons buttons = MessageButtons::OkCancel) = 0;

    // A question whose two buttons say the answers: Yes for `yesText`, No for `noText` (closing the box
    // answers No). By default a Yes/No question.
    [[nodiscard]] virtual MessageAnswer choose(QWidget* owner, const QString& text, const QString& caption,
                                               const QString& yesText, const QString& noText) {
        (void)yesText;
        (void)noText;
        return question(owner, text, caption, MessageButtons::YesNo);
    }
};

}  // namespace WexoWidgets
