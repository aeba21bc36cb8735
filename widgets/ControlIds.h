// Controls are addressed by the numeric id their form gives them: every control of a dialog's .ui form
// carries the dynamic property "ctrlId" (an int), so code and tests find a control by its id.
#pragma once

#include <QObject>
#include <QVariant>
#include <QWidget>

#include <initializer_list>
#include <vector>

#include "widgets/TextFitter.h"

namespace WexoWidgets {

inline constexpr char kControlIdProperty[] = "ctrlId";

// The control's id, or -1 when it has none.
[[nodiscard]] int controlId(const QObject* control);
void setControlId(QObject* control, int id);

// The first descendant of `root` of type T whose id is `id` (widgets, but also actions and other
// objects), or nullptr. Descendants are searched depth first in creation order.
template <class T = QWidget>
[[nodiscard]] T* findControl(const QObject& root, int id) {
    const auto candidates = root.findChildren<T*>();
    for (T* candidate : candidates) {
        if (controlId(candidate) == id) return candidate;
    }
    return nullptr;
}

// The ids in `ids` that no descendant of `root` carries, in the given order.
[[nodiscard]] std::vector<int> missingControls(const QObject& root, std::initializer_list<int> ids);

// The ids carried by more than one descendant of `root`, ascending.
[[nodiscard]] std::vector<int> duplicateControlIds(const QObject& root);

// The check of loadDialogForm on a built dialog.
[[nodiscard]] bool formFits(const QWidget& dialog, std::initializer_list<int> required);

// Builds `dialog` from its Designer form (the class uic generates from the dialog's .ui resource) and
// checks that every id in `required` is present and that no id is used twice. False (with a warning
// naming the ids) when the form does not fit; the dialog is built either way. The dialog's captions are
// kept inside their controls (TextFitter).
template <class Form, class Dialog>
[[nodiscard]] bool loadDialogForm(Form& form, Dialog& dialog, std::initializer_list<int> required = {}) {
    form.setupUi(&dialog);
    TextFitter::install(dialog);
    return formFits(dialog, required);
}

}  // namespace WexoWidgets
