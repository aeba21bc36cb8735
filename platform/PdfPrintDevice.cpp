/*
 * Gives PainterPrintDevice a QPdfWriter target that writes to one path at a set resolution with
 * zero margins.
 */
#include "platform/PdfPrintDevice.h"

#include <QPdfWriter>

namespace Platform {

PdfPrintDevice::PdfPrintDevice(std::string path, int dpi) : m_path(std::move(path)), m_dpi(dpi) {}

bool PdfPrintDevice::open(bool /*askUser*/) {
    if (m_path.empty() || m_dpi <= 0) return false;
    auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(m_path));
    writer->setResolution(m_dpi);
    writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    setTarget(std::move(writer));
    return true;
}

void PdfPrintDevice::setDocumentName(const QString& name) {
    // The target is always the QPdfWriter that open installed, and startDocument calls this only
    // once a target exists.
    static_cast<QPdfWriter*>(target())->setTitle(name);
}

}  // namespace Platform
