/*
 * Records each box the windows ask for, in order, with its owner, caption, text and buttons. A
 * question takes the next scripted answer, or the default once the script is used up. choose() is
 * recorded as a Yes/No question with the two button captions added. clear() empties both the
 * record and the script.
 */
#include "widgets/MessageBoxRecorder.h"

namespace WexoWidgets {

void MessageBoxRecorder::information(QWidget* owner, const QString& text, const QString& caption) {
    // The owner goes in twice: the guarded pointer turns null if the window is destroyed, while
    // the raw one stays for comparing.
    m_boxes.push_back(
        Box{false, false, owner, owner, caption, text, MessageButtons::Ok, MessageAnswer::Ok, {}, {}});
}

void MessageBoxRecorder::warning(QWidget* owner, const QString& text, const QString& caption) {
    m_boxes.push_back(
        Box{false, true, owner, owner, caption, text, MessageButtons::Ok, MessageAnswer::Ok, {}, {}});
}

MessageAnswer MessageBoxRecorder::question(QWidget* owner, const QString& text, const QString& caption,
                                           MessageButtons buttons) {
    MessageAnswer answer = m_defaultAnswer;
    // Scripted answers are used oldest first; after scriptAnswers({Yes, No}) the first question
    // gets Yes, the second No and the third the default.
    if (!m_script.empty()) {
        answer = m_script.front();
        m_script.pop_front();
    }
    m_boxes.push_back(Box{true, false, owner, owner, caption, text, buttons, answer, {}, {}});
    return answer;
}

MessageAnswer MessageBoxRecorder::choose(QWidget* owner, const QString& text, const QString& caption,
                                         const QString& yesText, const QString& noText) {
    const MessageAnswer answer = question(owner, text, caption, MessageButtons::YesNo);
    // back() is the box that question() has just pushed.
    m_boxes.back().yesText = yesText;
    m_boxes.back().noText = noText;
    return answer;
}

void MessageBoxRecorder::scriptAnswers(std::initializer_list<MessageAnswer> answers) {
    m_script.insert(m_script.end(), answers.begin(), answers.end());
}

QStringList MessageBoxRecorder::texts() const {
    QStringList texts;
    for (const Box& box : m_boxes) texts << box.text;
    return texts;
}

QString MessageBoxRecorder::lastText() const {
    return m_boxes.empty() ? QString() : m_boxes.back().text;
}

void MessageBoxRecorder::clear() {
    m_boxes.clear();
    m_script.clear();
}

}  // namespace WexoWidgets
