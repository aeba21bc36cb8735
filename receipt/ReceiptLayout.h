// The layout every receipt shares: a member stub and, unless the one-stub option is on, a merchant stub, each
// with the same head (merchant, shop, serial number, cashier, phone, member), the feature's own body lines,
// the time at UTC+8 and the payment line. Also where receipts go: the printer, and optionally a PDF copy.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Settings.h"
#include "platform/PrintDevice.h"
#include "protocol/messages/SessionMessages.h"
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
    std::string footer;
    // Prints the feature's body lines of one stub in font 0.
    std::function<void(ReceiptPrinter& printer, ReceiptStub stub)> printBody;
};

// Where receipts go and what they read the time from.
struct ReceiptOutput {
    bool showPrinterChoice = false;  // SYS_CHECK/PRINT is 1
    std::string pdfFolder;           // when not empty, every receipt is also written there as a PDF file
    // The printer; empty: the system's printer.
    std::function<std::unique_ptr<Platform::PrintDevice>()> makePrinter;
    // Seconds since the epoch; empty: the system clock.
    std::function<std::time_t()> clock;

    static ReceiptOutput fromSettings(const WexoCommon::PelgoSettings& settings);
};

struct ReceiptResult {
    bool printed = false;                // the printer took the whole receipt
    std::optional<std::string> pdfPath;  // the PDF copy, when one was written
};

// Prints the receipt on the printer and, when the output names a PDF folder, into a new file there whose
// name starts with `kind` ("<kind>-<yyyymmdd>-<hhmmss>[-<serial>][-<n>].pdf", time at UTC+8). Each copy
// reads the clock for its own time lines. A printer that cannot be had, or a cancelled print dialog,
// prints nothing; the PDF copy is written all the same.
ReceiptResult printReceipt(const ReceiptJob& job, const ReceiptOutput& output, std::string_view kind);

// Prints the receipt on one device; false when the device cannot be had or fails.
[[nodiscard]] bool printReceiptOn(std::unique_ptr<Platform::PrintDevice> device, const ReceiptJob& job,
                                  bool showPrinterChoice, const std::function<std::time_t()>& clock);

// Receipts are printed only when both option words have bit 0x1.
bool receiptsEnabled(const Protocol::SessionInfo& session);
// Only the member stub is printed when both option words also have bit 0x2000.
bool oneStubOnly(const Protocol::SessionInfo& session);

std::string paymentLine(int paymentMethod);

}  // namespace Receipts
