// Whether a control's caption fits the rectangle the control draws it in, and the font that makes it fit.
// Controls with a caption: text labels, push buttons, check boxes, radio buttons and group boxes. A label
// that wraps its words fits when its lines fit its height; any other caption fits when its lines fit both
// ways. A control without a caption (or showing a picture) always fits.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

namespace WexoWidgets {

// The smallest font a caption is shrunk to, in pixels.
inline constexpr int kSmallestFittedFontSize = 9;

// The room the control gives its caption, and what the caption needs drawn in `font`.
struct CaptionMeasure {
    QSize needs;
    QSize room;
    [[nodiscard]] bool fits() const { return needs.width() <= room.width() && needs.height() <= room.height(); }
};

// False when the control shows no caption (an empty text, a picture, or a kind of control without one).
[[nodiscard]] bool hasCaption(const QWidget& control);
// The caption of a control for which hasCaption() holds.
[[nodiscard]] QString captionOf(const QWidget& control);
[[nodiscard]] CaptionMeasure measureCaption(const QWidget& control, const QFont& font);
[[nodiscard]] bool captionFits(const QWidget& control, const QFont& font);

// `font`, made smaller one pixel at a time until the control's caption fits, but not below
// kSmallestFittedFontSize; the smallest tried when none fits; `font` itself when it fits as it is. A font
// sized in points comes back sized in pixels once it has been made smaller.
[[nodiscard]] QFont fittedFont(const QWidget& control, const QFont& font);

// A caption that does not fit its control.
struct CaptionOverflow {
    QString window;  // class name of the control's window
    int id = -1;     // the control's id, -1 when it has none
    QString caption;
    CaptionMeasure measure;
};

// Every caption that `window` shows (controls hidden in it excepted) that does not fit its control with
// the control's font. Controls of other windows (dialogs owned by this one) are not walked.
[[nodiscard]] std::vector<CaptionOverflow> overflowingCaptions(const QWidget& window);
// One line, e.g. `CVelmarindoDlg 1017 "商品编码：" needs 84x19, has 70x19`.
[[nodiscard]] QString describe(const CaptionOverflow& overflow);

}  // namespace WexoWidgets
