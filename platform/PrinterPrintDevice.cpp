/*
 * Opens the counter's printer for painting, either through a restricted print dialog or as the
 * system's default printer, and passes the chosen QPrinter to the painting base class with
 * setTarget. setDocumentName later casts that target back to QPrinter, so it relies on a
 * successful open.
 */
#include "platform/PrinterPrintDevice.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Platform {
namespace {

std::unique_ptr<QPrinter> chooseWithDialog() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get());
    // With these options off, the dialog offers only the whole document sent to a printer.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // A cancelled dialog destroys the printer, so open returns false and sets no target.
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
}

std::unique_ptr<QPrinter> defaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

}  // namespace

bool PrinterPrintDevice::open(bool askUser) {
    std::unique_ptr<QPrinter> printer = askUser ? chooseWithDialog() : defaultPrinter();
    // Without a real printer QPrinter falls back to writing a PDF, which is not a receipt printer.
    if (!printer || !printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat) return false;
    // From here on target() is this QPrinter, which the cast in setDocumentName depends on.
    setTarget(std::move(printer));
    return true;
}

void PrinterPrintDevice::setDocumentName(const QString& name) {
    static_cast<QPrinter*>(target())->setDocName(name);
}

}  // namespace Platform
