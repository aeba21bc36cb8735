// The look shared by the cashier's dialogs: a grey client area, field labels white on orange, titles,
// group boxes and radio buttons white on dark green, and bold "宋体" in the heights each window gives.
// "宋体" draws with the font the shipped alias names (see FontAliases.h).
#pragma once

#include <QFont>
#include <QRgb>
#include <QWidget>

#include <vector>

namespace WexoWidgets {

inline constexpr QRgb kClientAreaColour = qRgb(133, 133, 133);
inline constexpr QRgb kFieldLabelBackground = qRgb(255, 127, 0);
inline constexpr QRgb kTitleBackground = qRgb(0, 100, 0);
inline constexpr QRgb kLookTextColour = qRgb(255, 255, 255);
// Text of a disabled label or radio button on its coloured background.
inline constexpr QRgb kLookDisabledTextColour = qRgb(190, 190, 190);

inline constexpr char kSongtiFamily[] = "宋体";

// "宋体" with the given height in pixels (the character cell height a window asks for). A width above 0
// narrows or widens the characters: the average character width in pixels, half the height being normal.
[[nodiscard]] QFont songtiFont(int height, bool bold = true, int width = 0);
// "宋体" in points (the receipts' and templates' sizes).
[[nodiscard]] QFont songtiPointFont(int points, bool bold = false);

// Fills the window's client area with RGB(133,133,133). Children without a background of their own
// show it. The window's captions are kept inside their controls (TextFitter).
void paintClientArea(QWidget& window);
// White text on RGB(255,127,0): field labels, and the check boxes of some windows.
void styleAsFieldLabel(QWidget& control);
// White text on RGB(0,100,0): titles and radio buttons; for a group box, its title.
void styleAsTitle(QWidget& control);
// Sets the font of the descendant of `root` with id `id`; false when there is none.
bool setControlFont(QWidget& root, int id, const QFont& font);

// The shared look of one dialog. A font height of 0 leaves those controls' fonts as they are.
struct DialogLook {
    int labelFontHeight = 0;       // field labels and titles, bold
    int editFontHeight = 0;        // line edits, combo boxes, spin boxes, date and time edits, bold
    int radioFontHeight = 0;       // radio buttons and group boxes, bold
    std::vector<int> titleIds;     // labels drawn as titles (white on green) instead of field labels
    std::vector<int> unstyledIds;  // labels left as the form has them (pictures, status lines, ...)
};

// Paints the client area grey; styles every text label (labels showing a picture are left alone) as a
// field label, or as a title when its id is in titleIds; styles every radio button and group box as a
// title; and sets the fonts.
void applyDialogLook(QWidget& dialog, const DialogLook& look);

}  // namespace WexoWidgets
