/*
 * Measures whether a control's caption fits the room its style gives it: a label's text, a push,
 * check or radio button's caption, or a group box's title. fittedFont shrinks a font one pixel at
 * a time until the caption fits, and overflowingCaptions scans a window for captions that do not
 * fit. Each measure returns what the text needs and how much room it has. hasCaption filters out
 * controls without a plain caption, such as rich text or pictures, before anything is measured.
 */
#include "widgets/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>

#include <algorithm>

#include "widgets/ControlIds.h"

namespace WexoWidgets {

namespace {

// A side of 1 << 20 (1048576) pixels bounds the layout rectangle, so the text is laid out as wide
// and tall as it wants.
constexpr int kUnbounded = 1 << 20;

bool isRichText(const QLabel& label) {
    // AutoText counts as rich only when Qt detects markup in the text.
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// The size of `text` laid out with `flags`, unbounded.
QSize textSize(const QFontMetrics& metrics, int flags, const QString& text) {
    return metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), flags, text).size();
}

CaptionMeasure measureLabel(const QLabel& label, const QFontMetrics& metrics) {
    // The room is the contents rectangle minus the label's margin on each side, and minus the
    // indent when it is positive.
    QRect room = label.contentsRect().marginsRemoved(QMargins(label.margin(), label.margin(), label.margin(),
                                                              label.margin()));
    if (label.indent() > 0) room.setWidth(room.width() - label.indent());
    // Without word wrap, the text needs its size on a single run; with it, the text is wrapped to
    // the room's width (at least 1) and needs the wrapped height.
    if (!label.wordWrap()) return {textSize(metrics, Qt::TextShowMnemonic, label.text()), room.size()};
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, std::max(1, room.width()), kUnbounded),
                             Qt::TextWordWrap | Qt::TextShowMnemonic, label.text());
    return {wrapped.size(), room.size()};
}

QStyleOptionButton buttonOption(const QAbstractButton& button, const QFontMetrics& metrics) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.fontMetrics = metrics;
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    // Only push buttons carry the flat, menu and default features, which change the contents
    // rectangle the style returns.
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (push->menu() != nullptr) option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

CaptionMeasure measureButton(const QAbstractButton& button, const QFontMetrics& metrics) {
    const QStyleOptionButton option = buttonOption(button, metrics);
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    // Check boxes and radio buttons have their own contents sub-element, which leaves out the
    // indicator.
    if (qobject_cast<const QCheckBox*>(&button) != nullptr) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(&button) != nullptr) contents = QStyle::SE_RadioButtonContents;
    QSize room = button.style()->subElementRect(contents, &option, &button).size();
    QSize needs = textSize(metrics, Qt::TextShowMnemonic, button.text());
    if (!button.icon().isNull()) {
        // The icon sits beside the caption, with a small gap.
        needs.setWidth(needs.width() + button.iconSize().width() + 4);
        needs.setHeight(std::max(needs.height(), button.iconSize().height()));
    }
    return {needs, room};
}

CaptionMeasure measureGroupBox(const QGroupBox& box, const QFontMetrics& metrics) {
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.fontMetrics = metrics;
    option.text = box.title();
    option.textAlignment = box.alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // The title fits when its label lies inside the box.
    const QSize needs(std::max(0, label.right() + 1), label.height());
    const QSize room(box.width(), std::max(label.height(), box.height()));
    return {needs, room};
}

// The font's height in pixels, also for a font sized in points.
int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QFont withPixelSize(QFont font, int size) {
    font.setPixelSize(size);
    return font;
}

}  // namespace

bool hasCaption(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // A label that shows a pixmap, a movie or rich text has no caption to measure.
        return !label->text().isEmpty() && label->pixmap().isNull() && label->movie() == nullptr &&
               !isRichText(*label);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        // Of the abstract buttons, only push, check and radio buttons count; tool buttons and
        // other kinds are skipped.
        return !button->text().isEmpty() && (qobject_cast<const QPushButton*>(button) != nullptr ||
                                             qobject_cast<const QCheckBox*>(button) != nullptr ||
                                             qobject_cast<const QRadioButton*>(button) != nullptr);
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return !box->title().isEmpty();
    return false;
}

QString captionOf(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return box->title();
    return {};
}

CaptionMeasure measureCaption(const QWidget& control, const QFont& font) {
    const QFontMetrics metrics(font);
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return measureLabel(*label, metrics);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return measureButton(*button, metrics);
    if (const auto* box = qobject_cast<const QGroupBox*>(&control)) return measureGroupBox(*box, metrics);
    return {};
}

bool captionFits(const QWidget& control, const QFont& font) {
    return !hasCaption(control) || measureCaption(control, font).fits();
}

QFont fittedFont(const QWidget& control, const QFont& font) {
    QFont candidate = font;
    // Tries the given size first, then one pixel smaller each round. The size
    // kSmallestFittedFontSize is returned without a test, and a font already at or below it comes
    // back untested. With a floor of 9 and a start at 12, sizes 12, 11 and 10 are tested and 9 is
    // returned.
    for (int size = pixelSizeOf(font); size > kSmallestFittedFontSize; --size) {
        if (captionFits(control, candidate)) return candidate;
        // Each candidate is built from the original font, so only the pixel size changes.
        candidate = withPixelSize(font, size - 1);
    }
    return candidate;
}

std::vector<CaptionOverflow> overflowingCaptions(const QWidget& window) {
    std::vector<CaptionOverflow> overflows;
    auto check = [&](const QWidget& control) {
        // Each control is measured with its own current font.
        if (!hasCaption(control)) return;
        const CaptionMeasure measure = measureCaption(control, control.font());
        if (measure.fits()) return;
        overflows.push_back({QString::fromLatin1(window.metaObject()->className()), controlId(&control),
                             captionOf(control), measure});
    };
    check(window);
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        // Separate windows, and controls hidden relative to this window, are skipped.
        if (control->isWindow() || !control->isVisibleTo(&window)) continue;
        const QWidget* owner = control->parentWidget();
        while (owner != nullptr && owner != &window && !owner->isWindow()) owner = owner->parentWidget();
        if (owner == &window) check(*control);
    }
    return overflows;
}

QString describe(const CaptionOverflow& overflow) {
    // Reads as: window class, id, quoted caption, then the needed and the available width x
    // height.
    return QStringLiteral("%1 %2 \"%3\" needs %4x%5, has %6x%7")
        .arg(overflow.window)
        .arg(overflow.id)
        .arg(overflow.caption)
        .arg(overflow.measure.needs.width())
        .arg(overflow.measure.needs.height())
        .arg(overflow.measure.room.width())
        .arg(overflow.measure.room.height());
}

}  // namespace WexoWidgets
