/*
 * Reads and writes the numeric control id kept in each object's dynamic property, and checks a
 * built form against those ids. missingControls and duplicateControlIds each walk every descendant
 * through findChildren. formFits runs both, logs each problem with the dialog's class name, and
 * succeeds only when neither finds anything.
 */
#include "widgets/ControlIds.h"

#include <QDebug>

#include <algorithm>
#include <map>

namespace WexoWidgets {

int controlId(const QObject* control) {
    if (control == nullptr) return -1;
    const QVariant id = control->property(kControlIdProperty);
    bool ok = false;
    const int value = id.toInt(&ok);
    // A missing property, or one that does not convert to int, gives -1, the same value as "no
    // id".
    return id.isValid() && ok ? value : -1;
}

void setControlId(QObject* control, int id) {
    if (control != nullptr) control->setProperty(kControlIdProperty, id);
}

std::vector<int> missingControls(const QObject& root, std::initializer_list<int> ids) {
    std::vector<int> missing;
    for (int id : ids) {
        // Searching for QObject rather than QWidget means ids carried by actions and other
        // non-widget children count as present.
        if (findControl<QObject>(root, id) == nullptr) missing.push_back(id);
    }
    return missing;
}

std::vector<int> duplicateControlIds(const QObject& root) {
    // An ordered map yields the duplicates in ascending order. Ids below 0 are skipped, so
    // controls without an id never count as repeated.
    std::map<int, int> counts;
    for (const QObject* child : root.findChildren<QObject*>()) {
        const int id = controlId(child);
        if (id >= 0) ++counts[id];
    }
    std::vector<int> duplicates;
    for (const auto& [id, count] : counts) {
        if (count > 1) duplicates.push_back(id);
    }
    return duplicates;
}

bool formFits(const QWidget& dialog, std::initializer_list<int> required) {
    const std::vector<int> missing = missingControls(dialog, required);
    const std::vector<int> duplicates = duplicateControlIds(dialog);
    for (int id : missing) qWarning() << dialog.metaObject()->className() << "form lacks control" << id;
    for (int id : duplicates) qWarning() << dialog.metaObject()->className() << "form repeats control" << id;
    return missing.empty() && duplicates.empty();
}

}  // namespace WexoWidgets
