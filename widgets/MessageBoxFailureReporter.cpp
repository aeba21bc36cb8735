/*
 * Shows a send failure's text in an information box over the owner window.
 */
#include "widgets/MessageBoxFailureReporter.h"

namespace WexoWidgets {

void MessageBoxFailureReporter::reportSendFailure(const std::string& text) {
    m_boxes.information(m_owner, QString::fromStdString(text));
}

}  // namespace WexoWidgets
