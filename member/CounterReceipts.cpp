/*
 * Builds the counter's receipt output from the terminal settings and replaces its askRetry with a
 * box put to the cashier. The callback returns true only when the answer is Yes, which is the
 * retry button. It captures `boxes` by reference and `owner` by pointer.
 */
#include "member/CounterReceipts.h"

namespace Member {

Receipts::ReceiptOutput counterReceiptOutput(const WexoCommon::PelgoSettings& settings,
                                             WexoWidgets::MessageBoxService& boxes, QWidget* owner) {
    Receipts::ReceiptOutput output = Receipts::ReceiptOutput::fromSettings(settings);
    output.askRetry = [&boxes, owner](const std::string& trouble) {
        return boxes.choose(owner, QString::fromStdString(trouble),
                            QString::fromUtf8(Receipts::kPrinterTroubleCaption),
                            QString::fromUtf8(Receipts::kRetryAnswer),
                            QString::fromUtf8(Receipts::kCancelAnswer)) == WexoWidgets::MessageAnswer::Yes;
    };
    return output;
}

}  // namespace Member
