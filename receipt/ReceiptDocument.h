// A receipt as its routine printed it, kept once composed: the rows of each stub (texts with their font,
// and rules). Every output renders the same document (the system printer and the PDF copy page by page, a
// counter printer as ESC/POS lines), and the day's receipts are kept as documents for reprinting.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "receipt/ReceiptPrinter.h"

namespace Receipts {

struct ReceiptRow {
    bool rule = false;  // a dotted rule; otherwise a text line
    int font = 0;       // index into the receipt's fonts
    LineAlignment alignment = LineAlignment::Left;
    std::string text;
    bool operator==(const ReceiptRow&) const = default;
};

struct ReceiptDocument {
    std::string kind;          // what printed it ("sale", "recharge", ...), as in the PDF copy's name
    std::string serialNumber;  // of the booking; may be empty
    std::string memberName;    // empty for a walk-in customer
    std::time_t printedAt = 0;
    std::array<int, 3> fontPoints = {8, 9, 10};
    int lineCount = 0;  // the N of the page length
    bool oneStub = false;
    std::vector<std::vector<ReceiptRow>> stubs;  // the member stub, then the merchant stub if any
    bool operator==(const ReceiptDocument&) const = default;
};

// Records what a receipt routine prints into one stub's rows.
class ReceiptTranscript final : public ReceiptLines {
public:
    explicit ReceiptTranscript(std::vector<ReceiptRow>& rows) : m_rows(rows) {}
    void printLine(int fontIndex, std::string_view text, LineAlignment alignment = LineAlignment::Left) override;
    void printSeparator() override;

private:
    std::vector<ReceiptRow>& m_rows;
};

inline constexpr char kReprintMark[] = "重打";

// The document with a first row on every stub saying it is a reprint, in the largest font.
ReceiptDocument markedAsReprint(ReceiptDocument document);

// Characters of the printer's default font per line: 32 on 58 mm paper, 48 on 80 mm.
int columnsForPaper(int paperWidthMm);

// Feed after each stub, before its partial cut.
inline constexpr int kStubFeedLines = 4;

// The document as one ESC/POS print job: initialise; the drawer pulse when `openDrawer`; then each stub's
// rows as lines of at most `columns` characters of the default font (GBK bytes), cut as the page printer
// cuts lines wider than the paper; a rule is a line of '-'; a text in a font larger than the first is bold
// and double height; after each stub kStubFeedLines lines of feed and a partial cut.
std::string escPosJob(const ReceiptDocument& document, int columns, bool openDrawer);

}  // namespace Receipts
