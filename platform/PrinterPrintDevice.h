// The counter's receipt printer through the system's printing (Qt PrintSupport, CUPS on Linux).
#pragma once

#include "platform/PainterPrintDevice.h"

namespace Platform {

class PrinterPrintDevice : public PainterPrintDevice {
public:
    // askUser: the print dialog (no page ranges, no printing to a file; a QApplication must exist), else the
    // system's default printer. False when the dialog is cancelled, no printer exists, or the choice is not a
    // printer.
    [[nodiscard]] bool open(bool askUser) override;

protected:
    void setDocumentName(const QString& name) override;
};

}  // namespace Platform
