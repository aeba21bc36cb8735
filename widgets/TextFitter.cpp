/*
 * Keeps each caption of a dialog inside its control by watching the dialog for Show and each of
 * its controls for Resize, and swapping in a smaller font when a caption does not fit. Each fitted
 * control carries two dynamic properties: the designed font and the font the fitter last set.
 * Comparing the current font with the stored fitted font tells whether the fitter chose the
 * current font or other code did, so a control that grows gets its designed font back. A font set
 * by other code becomes the new designed font. The program-wide switch is read at every fit.
 */
#include "widgets/TextFitter.h"

#include <QEvent>
#include <QVariant>

#include "widgets/TextFit.h"

namespace WexoWidgets {

namespace {

constexpr char kFitterName[] = "wexoTextFitter";
constexpr char kDesignedFontProperty[] = "wexoDesignedFont";
constexpr char kFittedFontProperty[] = "wexoFittedFont";

bool g_fittingEnabled = true;

// A control that is a window of its own belongs only to itself, which keeps owned dialogs out.
// When `window` is not a top-level widget, any of its descendants counts.
bool belongsTo(const QWidget& control, const QWidget& window) {
    if (control.isWindow()) return &control == &window;
    return control.window() == &window || (!window.isWindow() && window.isAncestorOf(&control));
}

// The font the control would have without fitting.
QFont designedFont(const QWidget& control) {
    // Example: designed 14 px, fitted 11 px. While the control still shows 11 px this returns 14
    // px; after other code sets 16 px it returns 16 px.
    const QVariant fitted = control.property(kFittedFontProperty);
    if (fitted.isValid() && fitted.value<QFont>() == control.font())
        return control.property(kDesignedFontProperty).value<QFont>();
    return control.font();
}

}  // namespace

TextFitter::TextFitter(QWidget& dialog) : QObject(&dialog), m_dialog(dialog) {
    setObjectName(QString::fromLatin1(kFitterName));
    dialog.installEventFilter(this);
    watchControls();
}

void TextFitter::install(QWidget& dialog) {
    // The fitter is named and is a direct child of the dialog, so this lookup finds one already
    // installed.
    if (dialog.findChild<TextFitter*>(QString::fromLatin1(kFitterName), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new TextFitter(dialog);
}

void TextFitter::setEnabled(bool enabled) {
    g_fittingEnabled = enabled;
}

bool TextFitter::isEnabled() {
    return g_fittingEnabled;
}

void TextFitter::fitCaption(QWidget& control) {
    if (!hasCaption(control)) return;
    const QFont designed = designedFont(control);
    // When fitting is off the designed font is stored as the fitted one, so the control goes back
    // to its designed font at its next fit.
    const QFont fitted = g_fittingEnabled ? fittedFont(control, designed) : designed;
    control.setProperty(kDesignedFontProperty, designed);
    control.setProperty(kFittedFontProperty, fitted);
    if (control.font() != fitted) control.setFont(fitted);
}

void TextFitter::fitCaptions(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (belongsTo(*control, window)) fitCaption(*control);
    }
}

void TextFitter::watchControls() {
    for (QWidget* control : m_dialog.findChildren<QWidget*>()) {
        if (belongsTo(*control, m_dialog)) control->installEventFilter(this);
    }
}

bool TextFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_dialog && event->type() == QEvent::Show) {
        // Controls created after construction were never given the filter; they get it here,
        // before they are fitted.
        watchControls();  // controls added since the dialog was built
        fitCaptions(m_dialog);
    } else if (event->type() == QEvent::Resize && watched != &m_dialog && watched->isWidgetType()) {
        fitCaption(*static_cast<QWidget*>(watched));
    }
    // Never consumes the event, so the dialog and its controls still handle Show and Resize
    // themselves.
    return false;
}

}  // namespace WexoWidgets
