/*
 * Applies the cashier dialogs' shared colours and fonts to a built dialog. Colours go through
 * style sheets built from the look constants, and fonts through songtiFont. applyDialogLook paints
 * the client area, styles each text label by whether its id is listed, styles every radio button
 * and group box as a title, and only then sets fonts per control type. Each style call replaces
 * the control's whole style sheet.
 */
#include "widgets/DialogLook.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>

#include "widgets/ControlIds.h"
#include "widgets/TextFitter.h"

namespace WexoWidgets {

namespace {

// Only red, green and blue are written; alpha is dropped.
QString rgbText(QRgb colour) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

// Plain declarations reach the control and its children; labels and buttons have none that draw.
QString colouredTextSheet(QRgb background) {
    return QStringLiteral("* { color: %1; background-color: %2; } *:disabled { color: %3; }")
        .arg(rgbText(kLookTextColour), rgbText(background), rgbText(kLookDisabledTextColour));
}

bool contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool showsPicture(const QLabel& label) {
    return !label.pixmap().isNull() || label.movie() != nullptr;
}

template <class T>
void setFonts(QWidget& dialog, int height) {
    // A height of 0 or less leaves the fonts of these controls untouched, matching the DialogLook
    // rule.
    if (height <= 0) return;
    for (T* control : dialog.findChildren<T*>()) control->setFont(songtiFont(height));
}

}  // namespace

QFont songtiFont(int height, bool bold, int width) {
    QFont font(QString::fromUtf8(kSongtiFamily));
    // The pixel size is at least 1, so a height of 0 or below still gives a usable size.
    font.setPixelSize(std::max(1, height));
    font.setBold(bold);
    // Stretch is a percentage of normal width, with normal taken as half the height: height 16 and
    // width 8 give 8*200/16 = 100 (normal), while width 12 gives 150. The clamp keeps the result
    // within 1 to 4000.
    if (width > 0 && height > 0) font.setStretch(std::clamp(width * 200 / height, 1, 4000));
    return font;
}

QFont songtiPointFont(int points, bool bold) {
    QFont font(QString::fromUtf8(kSongtiFamily));
    font.setPointSize(std::max(1, points));
    font.setBold(bold);
    return font;
}

void paintClientArea(QWidget& window) {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kClientAreaColour));
    window.setPalette(palette);
    // Without auto-fill, the palette's Window colour is not painted behind the widget.
    window.setAutoFillBackground(true);
    TextFitter::install(window);
}

void styleAsFieldLabel(QWidget& control) {
    control.setStyleSheet(colouredTextSheet(kFieldLabelBackground));
}

void styleAsTitle(QWidget& control) {
    // A group box gets only its title subcontrol coloured, plus a thin light border. Its
    // margin-top leaves room above the frame for the title, which sits in the margin.
    if (qobject_cast<QGroupBox*>(&control) != nullptr) {
        control.setStyleSheet(
            QStringLiteral("QGroupBox::title { color: %1; background-color: %2; subcontrol-origin: margin;"
                           " left: 8px; padding: 0px 2px; }"
                           " QGroupBox { border: 1px solid %3; margin-top: 1.2em; }")
                .arg(rgbText(kLookTextColour), rgbText(kTitleBackground), rgbText(qRgb(220, 220, 220))));
        return;
    }
    control.setStyleSheet(colouredTextSheet(kTitleBackground));
}

bool setControlFont(QWidget& root, int id, const QFont& font) {
    QWidget* control = findControl(root, id);
    if (control == nullptr) return false;
    control->setFont(font);
    return true;
}

void applyDialogLook(QWidget& dialog, const DialogLook& look) {
    paintClientArea(dialog);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        const int id = controlId(label);
        // Labels showing a pixmap or movie, and listed unstyled ones, are skipped entirely, font
        // included.
        if (showsPicture(*label) || contains(look.unstyledIds, id)) continue;
        if (contains(look.titleIds, id)) {
            styleAsTitle(*label);
        } else {
            styleAsFieldLabel(*label);
        }
        if (look.labelFontHeight > 0) label->setFont(songtiFont(look.labelFontHeight));
    }
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) styleAsTitle(*radio);
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) styleAsTitle(*group);
    // Group boxes share the radio font height. All fonts are set after every style sheet is in
    // place.
    setFonts<QRadioButton>(dialog, look.radioFontHeight);
    setFonts<QGroupBox>(dialog, look.radioFontHeight);
    setFonts<QLineEdit>(dialog, look.editFontHeight);
    setFonts<QTextEdit>(dialog, look.editFontHeight);
    setFonts<QComboBox>(dialog, look.editFontHeight);
    setFonts<QAbstractSpinBox>(dialog, look.editFontHeight);
}

}  // namespace WexoWidgets
