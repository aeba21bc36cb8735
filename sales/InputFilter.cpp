/*
 * Strips from a line edit every character that fails a test as the user types or pastes, then puts
 * the cursor back among the kept characters.
 */
#include "sales/InputFilter.h"

namespace Sales {

bool IsDigitOrLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsDigitOrPoint(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'.';
}

QString KeepOnly(const QString& text, CharacterTest keep) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (keep(c)) kept.append(c);
    }
    return kept;
}

void FilterTyping(QLineEdit& box, CharacterTest keep) {
    // textEdited fires only for user edits, so the setText below does not run this filter again.
    QObject::connect(&box, &QLineEdit::textEdited, &box, [&box, keep](const QString& text) {
        const QString kept = KeepOnly(text, keep);
        if (kept == text) return;
        // The cursor keeps its place among the characters that stay.
        const int cursor = static_cast<int>(KeepOnly(text.left(box.cursorPosition()), keep).size());
        box.setText(kept);
        box.setCursorPosition(cursor);
    });
}

}  // namespace Sales
