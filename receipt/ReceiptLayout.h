// The layout every receipt shares: a member stub and, unless the one-stub option is on, a merchant stub, each
// with the same head (merchant, shop, serial number, cashier, phone, member), the feature's own body lines,
// the time at UTC+8 and the payment line. Also where receipts go: the system printer or the counter printer,
// and the PDF copy with the day's store of receipts for reprinting.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/Settings.h"
#include "platform/PrintDevice.h"
#include "platform/PrinterLink.h"
#include "protocol/messages/SessionMessages.h"
#include "receipt/ReceiptDocument.h"
#include "receipt/ReceiptPrinter.h"

namespace Receipts {

enum class ReceiptStub { Member, Merchant };

inline constexpr char kReceiptFontFace[] = "宋体";

// The head lines of both stubs.
struct ReceiptHeader {
    std::string merchantName;
    std::string shopName;
    std::string serialNumber;
    std::string cashierName;
    std::string contactPhone;
    std::optional<std::string> memberName;  // nullopt: a walk-in customer
};

ReceiptHeader makeReceiptHeader(const Protocol::SessionInfo& session, std::string cashierName,
                                std::string serialNumber, std::optional<std::string> memberName);

// One receipt as a feature describes it.
struct ReceiptJob {
    ReceiptHeader header;
    std::array<int, 3> fontPoints = {8, 9, 10};  // every line is printed in the first
    int lineCount = 0;                           // the N of the page length
    bool oneStub = false;
    std::optional<int> paymentMethod;  // 0 cash, 1 bank card, 2 card balance; nullopt: no payment line
    std::string ownPaymentLine;        // without a paymentMethod: the feature's own payment line, if any
    // The feature's own label of the time line ("消费时间："); with one, both stubs print the time without
    // seconds.
    std::string ownTimeLabel;
    std::string footer;
    // Prints the feature's body lines of one stub in font 0.
    std::function<void(ReceiptLines& printer, ReceiptStub stub)> printBody;
    // A receipt of its own layout: prints the whole of one stub in font 0 (given the time of that stub)
    // in place of the shared head, body, time, payment and closing lines.
    std::function<void(ReceiptLines& printer, ReceiptStub stub, const WexoCommon::CalendarTime& now)>
        printWholeStub;
};

// "<label>%d-%02d-%02d %02d:%02d", with ":%02d" seconds when asked.
[[nodiscard]] std::string timeText(std::string_view label, const WexoCommon::CalendarTime& t, bool withSeconds);

// Where receipts go and what they read the time from.
struct ReceiptOutput {
    bool showPrinterChoice = false;  // SYS_CHECK/PRINT is 1 (the system printer only)
    // When not empty, every receipt is kept here: its PDF copy and a line in the day's store.
    std::string pdfFolder;
    // The counter printer; PrinterKind::System: the system printer (see makePrinter).
    Platform::PrinterAddress printer;
    int columns = 32;          // characters per line on a counter printer
    bool cashDrawer = false;   // pulse the drawer for a receipt paid in cash
    // Asked when the counter printer reports trouble, with the message; true: "重试", false: "取消".
    // Empty: no retry.
    std::function<bool(const std::string& trouble)> askRetry;
    // The system printer; empty: Platform::PrinterPrintDevice.
    std::function<std::unique_ptr<Platform::PrintDevice>()> makePrinter;
    // Seconds since the epoch; empty: the system clock.
    std::function<std::time_t()> clock;

    // PRINT, RECEIPT_PDF_DIR (empty: "receipts" in the working folder) and the RECEIPT_PRINTER keys.
    static ReceiptOutput fromSettings(const WexoCommon::PelgoSettings& settings);
};

struct ReceiptResult {
    bool printed = false;                // the printer took the whole receipt
    std::optional<std::string> pdfPath;  // the PDF copy, when one was written
    std::string trouble;                 // what the counter printer last reported, when it did not print
};

// The receipt as the job prints it: each stub reads the clock for its time line.
ReceiptDocument composeReceipt(const ReceiptJob& job, std::string_view kind,
                               const std::function<std::time_t()>& clock);

// Composes the receipt, keeps it when the output names a folder (a PDF copy in a new file whose name starts
// with `kind`: "<kind>-<yyyymmdd>-<hhmmss>[-<serial>][-<n>].pdf", time at UTC+8; then a line in the day's
// store), and prints it. A system printer that cannot be had, or a cancelled print dialog, prints nothing
// and says nothing. A counter printer's trouble (no connection, cover open, paper out, offline) is put to
// askRetry until it prints or the cashier gives up; a receipt paid in cash pulses the drawer (with the
// receipt, or alone when the cashier gives up).
ReceiptResult printReceipt(const ReceiptJob& job, const ReceiptOutput& output, std::string_view kind);

// A paid booking: its receipt when `print`; otherwise, for a payment in cash, the drawer alone.
std::optional<ReceiptResult> printPaidReceipt(const ReceiptJob& job, const ReceiptOutput& output,
                                              std::string_view kind, bool print);

// Prints a kept receipt again with the reprint mark, as it was first printed; keeps nothing and never
// opens the drawer.
ReceiptResult reprintReceipt(const ReceiptDocument& document, const ReceiptOutput& output);

// A short sample that shows the paper width and the characters per line; nothing is kept.
ReceiptResult printTestPage(const ReceiptOutput& output);

// Pulses the drawer of the counter printer (a cash payment without a receipt); false when the output has
// no drawer or the printer cannot be reached.
bool openCashDrawer(const ReceiptOutput& output);

// Prints a document page by page on one device; false when the device cannot be had or fails.
[[nodiscard]] bool printDocumentOn(std::unique_ptr<Platform::PrintDevice> device, const ReceiptDocument& document,
                                   bool showPrinterChoice);

// The cashier's message for a counter printer that did not print.
std::string printerTroubleText(const Platform::PrintOutcome& outcome, const std::optional<std::string>& pdfPath);
inline constexpr char kPrinterTroubleCaption[] = "小票打印机";
inline constexpr char kRetryAnswer[] = "重试";
inline constexpr char kCancelAnswer[] = "取消";

// Receipts are printed only when both option words have bit 0x1.
bool receiptsEnabled(const Protocol::SessionInfo& session);
// Only the member stub is printed when both option words also have bit 0x2000.
bool oneStubOnly(const Protocol::SessionInfo& session);

std::string paymentLine(int paymentMethod);

}  // namespace Receipts
