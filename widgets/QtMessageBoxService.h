// The message boxes the user sees: modal QMessageBox windows.
#pragma once

#include "widgets/MessageBoxService.h"

namespace WexoWidgets {

// Each box is modal and blocks in exec() until the user closes it, so it is called from the window
// thread only.
class QtMessageBoxService final : public MessageBoxService {
public:
    void information(QWidget* owner, const QString& text, const QString& caption = {}) override;
    void warning(QWidget* owner, const QString& text, const QString& caption = {}) override;
    [[nodiscard]] MessageAnswer question(QWidget* owner, const QString& text, const QString& caption,
                                         MessageButtons buttons = MessageButtons::OkCancel) override;
    // Relabels the standard Yes and No buttons; Escape or closing the box answers No.
    [[nodiscard]] MessageAnswer choose(QWidget* owner, const QString& text, const QString& caption,
                                       const QString& yesText, const QString& noText) override;
};

}  // namespace WexoWidgets
