// Shows a sender's failure text as a message box with an OK button owned by one window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "protocol/RequestSender.h"
#include "widgets/MessageBoxService.h"

namespace WexoWidgets {

class MessageBoxFailureReporter final : public Protocol::SendFailureReporter {
public:
    MessageBoxFailureReporter(MessageBoxService& boxes, QWidget* owner) : m_boxes(boxes), m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    void reportSendFailure(const std::string& text) override;

private:
    MessageBoxService& m_boxes;
    QPointer<QWidget> m_owner;
};

}  // namespace WexoWidgets
