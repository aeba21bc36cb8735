// Where receipts go: the PDF copy and the day's store, then the system printer or the counter printer.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Clock.h"
#include "common/Paths.h"
#include "platform/EscPos.h"
#include "platform/PdfPrintDevice.h"
#include "platform/PrinterPrintDevice.h"
#include "receipt/ReceiptLayout.h"
#include "receipt/ReceiptStore.h"

namespace Receipts {
namespace {

constexpr size_t kMaxSerialInFileName = 32;
// The paymentMethod value treated as cash: it asks deliver for a drawer pulse and lets
// printPaidReceipt open the drawer when nothing is printed.
constexpr int kCashPayment = 0;
// Used under the current directory, or under "." when that cannot be read, whenever the settings
// give no PDF folder.
constexpr char kDefaultKeepFolder[] = "receipts";
// Font index used for the test page's title row.
constexpr int kTestPageFont = 2;

std::time_t now(const ReceiptOutput& output) {
    // A set clock replaces the system time, so every timestamp here follows it.
    return output.clock ? output.clock() : std::time(nullptr);
}

// Drops every byte that is not an ASCII letter, digit, '-' or '_' instead of replacing it, and
// stops keeping bytes at kMaxSerialInFileName; multibyte UTF-8 characters therefore vanish, e.g.
// "A/B 12" becomes "AB12". The same cap applies to the kind.
std::string fileSafe(std::string_view text) {
    std::string safe;
    for (char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_';
        if (plain && safe.size() < kMaxSerialInFileName) safe += c;
    }
    return safe;
}

// A path in `folder` that does not exist yet; nullopt when the folder cannot be made.
std::optional<std::string> newPdfPath(const std::string& folder, std::string_view kind,
                                      std::string_view serial, std::time_t at) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories reports false for a folder that already exists, so is_directory decides
    // instead; both failures land in `error` without throwing.
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    const WexoCommon::CalendarTime t = WexoCommon::ChinaTime(at);
    char stamp[32];
    // Zero-padded calendar fields from ChinaTime, laid out as YYYYMMDD-hhmmss.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string stem = fileSafe(kind) + "-" + stamp;
    // The serial part is left out when none of its characters survive fileSafe.
    if (const std::string s = fileSafe(serial); !s.empty()) stem += "-" + s;
    // The first try has no suffix and later tries add -2, -3 and so on, with no upper bound; a
    // failing exists() check counts as free.
    for (int n = 1;; ++n) {
        const std::filesystem::path path =
            std::filesystem::path(folder) / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".pdf");
        if (!std::filesystem::exists(path, error)) return path.string();
    }
}

std::string drawerOnlyJob() {
    // An ESC/POS job with no text: printer reset plus a drawer pulse.
    return Platform::EscPos::JobBuilder().initialise().drawerPulse().bytes();
}

// Sends the job to the counter printer until it prints or askRetry gives up.
ReceiptResult sendToCounterPrinter(const std::string& job, const ReceiptOutput& output, ReceiptResult result,
                                   bool checkStatus) {
    for (;;) {
        const Platform::PrintOutcome outcome = Platform::SendPrintJob(output.printer, job, checkStatus);
        result.printed = outcome.printed();
        if (result.printed) {
            // Clearing the trouble from earlier failed tries means a printed result never carries
            // a message.
            result.trouble.clear();
            return result;
        }
        result.trouble = printerTroubleText(outcome, result.pdfPath);
        // With no askRetry, or when it answers false, the result goes back unprinted with the
        // trouble text.
        if (!output.askRetry || !output.askRetry(result.trouble)) return result;
    }
}

ReceiptResult deliver(const ReceiptDocument& document, const ReceiptOutput& output, bool paidInCash,
                      ReceiptResult result) {
    // The system printer gets one attempt through a print device, with no retry prompt and no
    // trouble text; makePrinter, when set, supplies that device.
    if (output.printer.kind == Platform::PrinterKind::System) {
        result.printed = printDocumentOn(output.makePrinter ? output.makePrinter()
                                                            : std::make_unique<Platform::PrinterPrintDevice>(),
                                         document, output.showPrinterChoice);
        return result;
    }
    // The drawer opens only for cash and only when the setting enables it.
    const bool drawer = paidInCash && output.cashDrawer;
    result = sendToCounterPrinter(escPosJob(document, output.columns, drawer), output, std::move(result), true);
    // The change is due whether or not the paper came out.
    if (!result.printed && drawer) (void)Platform::SendPrintJob(output.printer, drawerOnlyJob(), false);
    return result;
}

}  // namespace

// Only print == 1 shows the dialog and only cashDrawer == 1 enables the drawer; a printerKind
// outside DeviceFile through Network inclusive falls back to the system printer.
ReceiptOutput ReceiptOutput::fromSettings(const WexoCommon::PelgoSettings& settings) {
    ReceiptOutput output;
    output.showPrinterChoice = settings.print == 1;
    output.pdfFolder = !settings.receiptPdfDir.empty()
                           ? settings.receiptPdfDir
                           : WexoCommon::JoinPath(WexoCommon::CurrentDirectory().value_or("."), kDefaultKeepFolder);
    const bool counterPrinter = settings.printerKind >= int(Platform::PrinterKind::DeviceFile) &&
                                settings.printerKind <= int(Platform::PrinterKind::Network);
    output.printer.kind =
        counterPrinter ? Platform::PrinterKind(settings.printerKind) : Platform::PrinterKind::System;
    output.printer.target = settings.printerTarget;
    output.printer.baud = settings.printerBaud;
    output.columns = columnsForPaper(settings.paperWidth);
    output.cashDrawer = settings.cashDrawer == 1;
    return output;
}

std::string printerTroubleText(const Platform::PrintOutcome& outcome, const std::optional<std::string>& pdfPath) {
    using Platform::EscPos::Fault;
    using Result = Platform::PrintOutcome::Result;
    std::string text;
    // Faults are tested first, paper out and cover open before the catch-all; only NoConnection
    // and the remaining results quote outcome.detail.
    if (outcome.result == Result::Fault && outcome.fault == Fault::PaperOut)
        text = "小票打印机缺纸，请装好纸后按“重试”。";
    else if (outcome.result == Result::Fault && outcome.fault == Fault::CoverOpen)
        text = "小票打印机的纸仓盖没有合上，请合上后按“重试”。";
    else if (outcome.result == Result::Fault)
        text = "小票打印机离线，请检查打印机后按“重试”。";
    else if (outcome.result == Result::NoConnection)
        text = "无法连接小票打印机（" + outcome.detail + "），请检查打印机后按“重试”。";
    else
        text = "小票没有完整送到打印机（" + outcome.detail + "），请检查打印机后按“重试”。";
    // When a PDF copy was written, its path is added on a second line.
    if (pdfPath) text += "\n小票已保存为：" + *pdfPath;
    return text;
}

// Order matters: the PDF copy and the store line are written before delivery, so a receipt that
// fails to print is still kept. An empty pdfFolder skips both. The store line is written even
// without a PDF, with an empty path, and its failure is ignored.
ReceiptResult printReceipt(const ReceiptJob& job, const ReceiptOutput& output, std::string_view kind) {
    const ReceiptDocument document = composeReceipt(job, kind, output.clock);
    ReceiptResult result;
    if (!output.pdfFolder.empty()) {
        const std::optional<std::string> path =
            newPdfPath(output.pdfFolder, kind, document.serialNumber, document.printedAt);
        if (path && printDocumentOn(std::make_unique<Platform::PdfPrintDevice>(*path), document, false))
            result.pdfPath = path;
        (void)ReceiptStore(output.pdfFolder).keep(KeptReceipt{document, result.pdfPath.value_or("")});
    }
    return deliver(document, output, job.paymentMethod == kCashPayment, std::move(result));
}

std::optional<ReceiptResult> printPaidReceipt(const ReceiptJob& job, const ReceiptOutput& output,
                                              std::string_view kind, bool print) {
    // Without printing there is no PDF copy or store line; cash still opens the drawer.
    if (print) return printReceipt(job, output, kind);
    if (job.paymentMethod == kCashPayment) (void)openCashDrawer(output);
    return std::nullopt;
}

ReceiptResult reprintReceipt(const ReceiptDocument& document, const ReceiptOutput& output) {
    // A reprint never pulses the drawer and writes no new PDF or store line.
    return deliver(markedAsReprint(document), output, false, {});
}

ReceiptResult printTestPage(const ReceiptOutput& output) {
    const bool counterPrinter = output.printer.kind != Platform::PrinterKind::System;
    // The system printer gets the column count for 58 mm paper; a counter printer uses its
    // configured columns.
    const int columns = counterPrinter ? output.columns : columnsForPaper(58);
    ReceiptDocument page;
    page.kind = "test";
    page.printedAt = now(output);
    std::vector<ReceiptRow>& rows = page.stubs.emplace_back();
    const auto line = [&rows](std::string text, int font = 0) {
        rows.push_back(ReceiptRow{false, font, LineAlignment::Left, std::move(text)});
    };
    line("打印测试", kTestPageFont);
    line("每行" + std::to_string(columns) + "个字符：");
    std::string ruler;
    // Digits cycle 1…9,0, so 32 columns end in "2" and the last digit printed shows where the line
    // stops.
    for (int i = 1; i <= columns; ++i) ruler += char('0' + i % 10);
    line(ruler);
    // Half the columns of dashes followed by Chinese text shows how wide characters line up
    // against single-byte ones.
    line(std::string(size_t(columns / 2), '-') + "中文对齐");
    rows.push_back(ReceiptRow{true, 0, LineAlignment::Left, {}});
    line(timeText("时间：", WexoCommon::ChinaTime(page.printedAt), true));
    // Like a reprint, the test page never opens the drawer and is not kept.
    return deliver(page, output, false, {});
}

bool openCashDrawer(const ReceiptOutput& output) {
    // Returns false without sending anything when the printer is the system one or the drawer is
    // disabled.
    if (output.printer.kind == Platform::PrinterKind::System || !output.cashDrawer) return false;
    // Goes through the retry loop like a receipt, but without the status check.
    return sendToCounterPrinter(drawerOnlyJob(), output, {}, false).printed;
}

}  // namespace Receipts
