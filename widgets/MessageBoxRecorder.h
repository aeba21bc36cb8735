// The message-box service of tests: records every box and answers questions as scripted, without
// showing anything.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <vector>

#include "widgets/MessageBoxService.h"

namespace WexoWidgets {

class MessageBoxRecorder final : public MessageBoxService {
public:
    struct Box {
        bool isQuestion = false;
        bool isWarning = false;
        QPointer<QWidget> owner;
        QWidget* ownerAtShow = nullptr;  // compare only: the owner may be gone
        QString caption;
        QString text;
        MessageButtons buttons = MessageButtons::Ok;
        MessageAnswer answer = MessageAnswer::Ok;
        QString yesText;  // choose(): the captions of its two buttons
        QString noText;
    };

    void information(QWidget* owner, const QString& text, const QString& caption = {}) override;
    void warning(QWidget* owner, const QString& text, const QString& caption = {}) override;
    [[nodiscard]] MessageAnswer question(QWidget* owner, const QString& text, const QString& caption,
                                         MessageButtons buttons = MessageButtons::OkCancel) override;
    // Recorded as a Yes/No question with the two captions; answered as question() answers.
    [[nodiscard]] MessageAnswer choose(QWidget* owner, const QString& text, const QString& caption,
                                       const QString& yesText, const QString& noText) override;

    // The answers of the next questions, in order. When none is left, a question gets the default answer.
    void scriptAnswers(std::initializer_list<MessageAnswer> answers);
    // Ok unless set.
    void setDefaultAnswer(MessageAnswer answer) { m_defaultAnswer = answer; }
    // Scripted answers not yet used.
    [[nodiscard]] size_t pendingAnswers() const { return m_script.size(); }

    [[nodiscard]] const std::vector<Box>& boxes() const { return m_boxes; }
    // The texts of every box, in order.
    [[nodiscard]] QStringList texts() const;
    // The text of the last box, empty when none was shown.
    [[nodiscard]] QString lastText() const;
    void clear();

private:
    std::vector<Box> m_boxes;
    std::deque<MessageAnswer> m_script;
    MessageAnswer m_defaultAnswer = MessageAnswer::Ok;
};

}  // namespace WexoWidgets
