/*
 * Composes receipt documents from a ReceiptJob and replays them on a page printer. composeReceipt
 * runs printStub once for the member stub and, without oneStub, once for the merchant stub, each
 * through a ReceiptTranscript that fills a fresh row vector, and each reading the clock for its
 * own time line. printDocumentOn then sets up a ReceiptPrinter and prints the stored rows in
 * order. The option helpers require a bit in both the merchant and the shop option words.
 */
#include "receipt/ReceiptLayout.h"

#include <cstdio>

#include "common/Clock.h"

namespace Receipts {
namespace {

constexpr uint32_t kReceiptOptionBit = 0x1;
constexpr uint32_t kOneStubBit = 0x2000;
constexpr int kLeftMargin = 5;
constexpr int kLineSpacingPoints = 5;
constexpr int kLineFont = 0;
constexpr int kTrailingEmptyLines = 4;

void printStub(ReceiptLines& printer, const ReceiptJob& job, ReceiptStub stub,
               const std::function<std::time_t()>& clock) {
    // A job with printWholeStub prints nothing of the shared layout: no head, body, time, payment
    // or closing lines; the callback only gets the clock's time converted with ChinaTime.
    if (job.printWholeStub) return job.printWholeStub(printer, stub, WexoCommon::ChinaTime(clock()));
    const ReceiptHeader& h = job.header;
    const bool member = stub == ReceiptStub::Member;
    const auto line = [&](std::string_view text) { printer.printLine(kLineFont, text); };
    line(member ? "会员存根" : "商户存根");
    line("商户：" + h.merchantName);
    line("分店：" + h.shopName);
    line("流水号：" + h.serialNumber);
    line("收银员：" + h.cashierName);
    line("联系电话：" + h.contactPhone);
    // A nullopt member name prints the walk-in label.
    line(h.memberName ? "会员：" + *h.memberName : std::string("会员：散客"));
    printer.printSeparator();
    if (job.printBody) job.printBody(printer, stub);
    const WexoCommon::CalendarTime now = WexoCommon::ChinaTime(clock());
    // Without its own label the merchant stub shows seconds and the member stub does not; with
    // one, both stubs drop the seconds.
    if (job.ownTimeLabel.empty())
        line(timeText("时间：", now, !member));
    else
        line(timeText(job.ownTimeLabel, now, false));
    // paymentMethod takes precedence over ownPaymentLine; with neither, no payment line is
    // printed.
    if (job.paymentMethod)
        line(paymentLine(*job.paymentMethod));
    else if (!job.ownPaymentLine.empty())
        line(job.ownPaymentLine);
    printer.printSeparator();
    // The member stub closes with the footer and four empty lines, the merchant stub with the
    // signature line.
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

}  // namespace

// The 64-byte buffer holds the formatted time; snprintf truncates rather than overruns should the
// fields ever be wider.
std::string timeText(std::string_view label, const WexoCommon::CalendarTime& t, bool withSeconds) {
    char text[64];
    if (withSeconds) {
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    } else {
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    }
    return std::string(label) + text;
}

ReceiptHeader makeReceiptHeader(const Protocol::SessionInfo& session, std::string cashierName,
                                std::string serialNumber, std::optional<std::string> memberName) {
    return ReceiptHeader{session.merchantName,   session.shopName,     std::move(serialNumber),
                         std::move(cashierName), session.contactPhone, std::move(memberName)};
}

ReceiptDocument composeReceipt(const ReceiptJob& job, std::string_view kind,
                               const std::function<std::time_t()>& clock) {
    // An empty clock falls back to std::time; the same function feeds printedAt and every stub's
    // time line, each read separately.
    const std::function<std::time_t()> now = clock ? clock : systemClock;
    ReceiptDocument document;
    document.kind = std::string(kind);
    document.serialNumber = job.header.serialNumber;
    // A walk-in customer is kept as an empty member name.
    document.memberName = job.header.memberName.value_or("");
    document.printedAt = now();
    document.fontPoints = job.fontPoints;
    document.lineCount = job.lineCount;
    document.oneStub = job.oneStub;
    for (ReceiptStub stub : {ReceiptStub::Member, ReceiptStub::Merchant}) {
        // With oneStub the loop stops after the member stub, so stubs holds a single vector.
        if (stub == ReceiptStub::Merchant && job.oneStub) break;
        // emplace_back returns the new vector, which the transcript fills; the transcript ends
        // with the iteration, before the next emplace_back can move the vectors.
        ReceiptTranscript transcript(document.stubs.emplace_back());
        printStub(transcript, job, stub, now);
    }
    return document;
}

bool printDocumentOn(std::unique_ptr<Platform::PrintDevice> device, const ReceiptDocument& document,
                     bool showPrinterChoice) {
    ReceiptPrinter printer(std::move(device));
    // Every size in fontPoints is registered in order and the results are ignored.
    for (int points : document.fontPoints) (void)printer.registerFont(kReceiptFontFace, points);
    // A failed begin or startDocument returns false before any row is printed.
    if (!printer.begin(showPrinterChoice, document.lineCount, document.oneStub)) return false;
    if (!printer.startDocument()) return false;
    printer.setMargins(kLeftMargin, 0, 0, 0);
    printer.setLineSpacing(kLineSpacingPoints);
    printer.selectFont(kLineFont);
    // Each new page starts with one empty line in the line font.
    printer.setPageCallback([](ReceiptPrinter& p, PageEdge edge, int) {
        if (edge == PageEdge::Start) p.printLine(kLineFont, "");
    });
    for (const std::vector<ReceiptRow>& stub : document.stubs) {
        for (const ReceiptRow& row : stub) {
            if (row.rule)
                printer.printSeparator();
            else
                printer.printLine(row.font, row.text, row.alignment);
        }
    }
    return printer.endDocument();
}

bool receiptsEnabled(const Protocol::SessionInfo& session) {
    // Both option words must carry bit 0x1; a bit set on only one side leaves receipts off.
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
            // Any value other than 0, 1 or 2 prints the unknown-method line.
            return "支付方式：未知支付方式";
    }
}

}  // namespace Receipts
