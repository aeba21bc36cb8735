/*
 * Records what receipt routines print as rows and renders a kept document as one ESC/POS byte job.
 * ReceiptTranscript appends rows to a vector it only refers to, markedAsReprint puts a mark row
 * first on each stub, and escPosJob walks each stub's rows, padding text by its GBK width and
 * cutting over-wide texts with ReceiptPrinter::cutIntoPieces before the feed and cut.
 */
#include "receipt/ReceiptDocument.h"

#include <algorithm>

#include "common/Gbk.h"
#include "platform/EscPos.h"

namespace Receipts {
namespace {

// The last index of the three-entry fontPoints array.
constexpr int kLargestFont = 2;

int gbkWidth(std::string_view text) {
    return int(WexoCommon::GbkLength(text));
}

std::string aligned(const std::string& piece, LineAlignment alignment, int columns) {
    // Room is floored at 0, so a piece as wide as the line or wider gets no padding; with 32
    // columns and a width of 10, room is 22, so Center adds 11 spaces and Right adds 22.
    const int room = std::max(0, columns - gbkWidth(piece));
    switch (alignment) {
        case LineAlignment::Center:
            return std::string(size_t(room / 2), ' ') + piece;
        case LineAlignment::Right:
            return std::string(size_t(room), ' ') + piece;
        case LineAlignment::Left:
            break;
    }
    return piece;
}

}  // namespace

void ReceiptTranscript::printLine(int fontIndex, std::string_view text, LineAlignment alignment) {
    // The text is copied into the row; the transcript holds only a reference, so the row vector
    // must outlive it.
    m_rows.push_back(ReceiptRow{false, fontIndex, alignment, std::string(text)});
}

void ReceiptTranscript::printSeparator() {
    m_rows.push_back(ReceiptRow{true, 0, LineAlignment::Left, {}});
}

ReceiptDocument markedAsReprint(ReceiptDocument document) {
    // Each stub is taken by reference, so the insertion changes the copy that is returned, not the
    // caller's document.
    for (std::vector<ReceiptRow>& stub : document.stubs)
        stub.insert(stub.begin(), ReceiptRow{false, kLargestFont, LineAlignment::Left, kReprintMark});
    return document;
}

int columnsForPaper(int paperWidthMm) {
    // Any width other than 80 gives 32, including widths that are neither 58 nor 80.
    return paperWidthMm == 80 ? 48 : 32;
}

std::string escPosJob(const ReceiptDocument& document, int columns, bool openDrawer) {
    Platform::EscPos::JobBuilder job;
    job.reserve(4096);
    job.initialise();
    if (openDrawer) job.drawerPulse();
    // At least one dash, even when columns is 0 or negative.
    const std::string rule(size_t(std::max(1, columns)), '-');
    for (const std::vector<ReceiptRow>& stub : document.stubs) {
        for (const ReceiptRow& row : stub) {
            if (row.rule) {
                job.line(rule);
                continue;
            }
            // Only fonts 1 and 2 whose point size exceeds font 0's print bold and double height;
            // with the default {8, 9, 10} both do, while font 0 or an out-of-range index prints
            // plain.
            const bool larger = row.font > 0 && row.font < int(document.fontPoints.size()) &&
                                document.fontPoints[size_t(row.font)] > document.fontPoints[0];
            const Platform::EscPos::TextStyle style{larger, larger};
            // A text that fits is one aligned line; only wider texts are cut into pieces, each
            // aligned on its own.
            if (gbkWidth(row.text) <= columns) {
                job.line(aligned(row.text, row.alignment, columns), style);
                continue;
            }
            for (const std::string& piece : ReceiptPrinter::cutIntoPieces(row.text, columns, gbkWidth))
                job.line(aligned(piece, row.alignment, columns), style);
        }
        job.feed(kStubFeedLines);
        job.partialCut();
    }
    return job.bytes();
}

}  // namespace Receipts
