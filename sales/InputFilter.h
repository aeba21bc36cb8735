// Boxes that accept only some characters: every other character is removed as soon as it is typed or
// pasted, and the cursor stays where the user left it.
#pragma once

#include <QChar>
#include <QLineEdit>

namespace Sales {

using CharacterTest = bool (*)(QChar);

// ASCII digits and letters: what a scanned code is made of.
[[nodiscard]] bool IsDigitOrLetter(QChar c);
// ASCII digits and ".": quantities and prices.
[[nodiscard]] bool IsDigitOrPoint(QChar c);

// The characters of `text` that pass `keep`, in order.
[[nodiscard]] QString KeepOnly(const QString& text, CharacterTest keep);

// From now on the user's edits of `box` keep only the characters that pass `keep`. Text set by the
// program is left as it is.
void FilterTyping(QLineEdit& box, CharacterTest keep);

}  // namespace Sales
