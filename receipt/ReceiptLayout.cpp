#include "receipt/ReceiptLayout.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Clock.h"
#include "platform/PdfPrintDevice.h"
#include "platform/PrinterPrintDevice.h"

namespace Receipts {
namespace {

constexpr uint32_t kReceiptOptionBit = 0x1;
constexpr uint32_t kOneStubBit = 0x2000;
constexpr int kLeftMargin = 5;
constexpr int kLineSpacingPoints = 5;
constexpr int kLineFont = 0;
constexpr int kTrailingEmptyLines = 4;
constexpr size_t kMaxSerialInFileName = 32;

std::string timeLine(const WexoCommon::CalendarTime& t, bool withSeconds) {
    char text[64];
    if (withSeconds) {
        std::snprintf(text, sizeof text, "时间：%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    } else {
        std::snprintf(text, sizeof text, "时间：%d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute);
    }
    return text;
}

void printStub(ReceiptPrinter& printer, const ReceiptJob& job, ReceiptStub stub,
               const std::function<std::time_t()>& clock) {
    const ReceiptHeader& h = job.header;
    const bool member = stub == ReceiptStub::Member;
    const auto line = [&](std::string_view text) { printer.printLine(kLineFont, text); };
    line(member ? "会员存根" : "商户存根");
    line("商户：" + h.merchantName);
    line("分店：" + h.shopName);
    line("流水号：" + h.serialNumber);
    line("收银员：" + h.cashierName);
    line("联系电话：" + h.contactPhone);
    line(h.memberName ? "会员：" + *h.memberName : std::string("会员：散客"));
    printer.printSeparator();
    if (job.printBody) job.printBody(printer, stub);
    line(timeLine(WexoCommon::ChinaTime(clock()), !member));
    if (job.paymentMethod)
        line(paymentLine(*job.paymentMethod));
    else if (!job.ownPaymentLine.empty())
        line(job.ownPaymentLine);
    printer.printSeparator();
    if (member) {
        line(job.footer);
        for (int i = 0; i < kTrailingEmptyLines; ++i) line("");
    } else {
        line("持卡人签名：");
    }
}

std::time_t systemClock() {
    return std::time(nullptr);
}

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
                                      std::string_view serial, std::time_t now) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    const WexoCommon::CalendarTime t = WexoCommon::ChinaTime(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string stem = fileSafe(kind) + "-" + stamp;
    if (const std::string s = fileSafe(serial); !s.empty()) stem += "-" + s;
    for (int n = 1;; ++n) {
        const std::filesystem::path path =
            std::filesystem::path(folder) / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".pdf");
        if (!std::filesystem::exists(path, error)) return path.string();
    }
}

}  // namespace

ReceiptHeader makeReceiptHeader(const Protocol::SessionInfo& session, std::string cashierName,
                                std::string serialNumber, std::optional<std::string> memberName) {
    return ReceiptHeader{session.merchantName,   session.shopName,     std::move(serialNumber),
                         std::move(cashierName), session.contactPhone, std::move(memberName)};
}

ReceiptOutput ReceiptOutput::fromSettings(const WexoCommon::PelgoSettings& settings) {
    ReceiptOutput output;
    output.showPrinterChoice = settings.print == 1;
    output.pdfFolder = settings.receiptPdfDir;
    return output;
}

bool printReceiptOn(std::unique_ptr<Platform::PrintDevice> device, const ReceiptJob& job,
                    bool showPrinterChoice, const std::function<std::time_t()>& clock) {
    ReceiptPrinter printer(std::move(device));
    for (int points : job.fontPoints) (void)printer.registerFont(kReceiptFontFace, points);
    if (!printer.begin(showPrinterChoice, job.lineCount, job.oneStub)) return false;
    if (!printer.startDocument()) return false;
    printer.setMargins(kLeftMargin, 0, 0, 0);
    printer.setLineSpacing(kLineSpacingPoints);
    printer.selectFont(kLineFont);
    printer.setPageCallback([](ReceiptPrinter& p, PageEdge edge, int) {
        if (edge == PageEdge::Start) p.printLine(kLineFont, "");
    });
    const std::function<std::time_t()> now = clock ? clock : systemClock;
    printStub(printer, job, ReceiptStub::Member, now);
    if (!job.oneStub) printStub(printer, job, ReceiptStub::Merchant, now);
    return printer.endDocument();
}

ReceiptResult printReceipt(const ReceiptJob& job, const ReceiptOutput& output, std::string_view kind) {
    const std::function<std::time_t()> now = output.clock ? output.clock : systemClock;
    ReceiptResult result;
    std::unique_ptr<Platform::PrintDevice> printer =
        output.makePrinter ? output.makePrinter() : std::make_unique<Platform::PrinterPrintDevice>();
    result.printed = printReceiptOn(std::move(printer), job, output.showPrinterChoice, now);
    if (output.pdfFolder.empty()) return result;
    const std::optional<std::string> path =
        newPdfPath(output.pdfFolder, kind, job.header.serialNumber, now());
    if (path && printReceiptOn(std::make_unique<Platform::PdfPrintDevice>(*path), job, false, now)) {
        result.pdfPath = path;
    }
    return result;
}

bool receiptsEnabled(const Protocol::SessionInfo& session) {
    return (session.merchantOptions & kReceiptOptionBit) && (session.shopOptions & kReceiptOptionBit);
}

bool oneStubOnly(const Protocol::SessionInfo& session) {
    return (session.merchantOptions & kOneStubBit) && (session.shopOptions & kOneStubBit);
}

std::string paymentLine(int paymentMethod) {
    switch (paymentMethod) {
        case 0:
            return "支付方式：现金支付";
        case 1:
            return "支付方式：银行卡支付";
        case 2:
            return "支付方式：卡金支付";
        default:
            return "支付方式：未知支付方式";
    }
}

}  // namespace Receipts
