// Keeps every caption of a dialog inside its control: when the dialog is shown, and whenever one of its
// controls changes size, a caption that does not fit is drawn in a smaller font (see fittedFont); the
// layout and the rectangles stay as they are. The font a control had before is kept as its designed font,
// so a control that grows again gets it back, and a font the dialog's code sets later becomes the new
// designed font. The dialog kit installs it on every dialog it builds.
#pragma once

#include <QObject>
#include <QWidget>

namespace WexoWidgets {

class TextFitter final : public QObject {
    Q_OBJECT
public:
    // Installs one fitter on `dialog` (a second call does nothing). It is owned by the dialog.
    static void install(QWidget& dialog);
    // Fits every caption of `window` now (controls of other windows excepted).
    static void fitCaptions(QWidget& window);
    // Fits one control's caption now.
    static void fitCaption(QWidget& control);
    // Turns fitting on or off for the whole program (on by default); off shows the designed fonts.
    static void setEnabled(bool enabled);
    [[nodiscard]] static bool isEnabled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TextFitter(QWidget& dialog);
    void watchControls();

    QWidget& m_dialog;
};

}  // namespace WexoWidgets
