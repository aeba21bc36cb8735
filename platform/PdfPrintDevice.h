// Receipts written as PDF files: one file per document, pages of exactly the paper size asked for, no
// margins.
#pragma once

#include <string>

#include "platform/PainterPrintDevice.h"

namespace Platform {

class PdfPrintDevice : public PainterPrintDevice {
public:
    // The resolution of a common 58 mm thermal receipt printer.
    static constexpr int kDefaultDpi = 203;

    explicit PdfPrintDevice(std::string path, int dpi = kDefaultDpi);

    // Prepares the file (askUser is ignored: there is nothing to choose); the file is written when the
    // document starts. False when the path is empty.
    [[nodiscard]] bool open(bool askUser) override;

    const std::string& path() const { return m_path; }

protected:
    void setDocumentName(const QString& name) override;

private:
    std::string m_path;
    int m_dpi;
};

}  // namespace Platform
