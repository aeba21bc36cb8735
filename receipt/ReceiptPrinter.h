// The line printer every receipt goes through: it sizes the paper for the receipt, registers fonts by point
// size for the chosen device, and prints lines top to bottom, cutting a line that is wider than the paper
// and starting new pages as they fill. A fresh ReceiptPrinter serves one receipt.
//
// Cutting: a piece takes whole characters from the left while they fit in the available width (at least
// one character). When text follows the piece and the piece's last space lies no more than 20 GBK bytes
// before the piece's end, the piece ends just after that space and the next piece starts after it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PrintDevice.h"

namespace Receipts {

enum class LineAlignment { Left, Center, Right };
enum class PageEdge { Start, End };

// Where a receipt's routine prints its lines: the line printer, or a transcript kept for every output.
class ReceiptLines {
public:
    virtual ~ReceiptLines() = default;
    // Prints `text` in font `fontIndex` (an index of the receipt's registered fonts).
    virtual void printLine(int fontIndex, std::string_view text, LineAlignment alignment = LineAlignment::Left) = 0;
    // A dotted rule across the width.
    virtual void printSeparator() = 0;
};

class ReceiptPrinter final : public ReceiptLines {
public:
    static constexpr int kMaxFonts = 10;
    static constexpr int kPaperWidthTenthMm = 580;
    // A piece may end after its last space when that space is at most this many GBK bytes before its end.
    static constexpr size_t kSpaceBreakReach = 20;

    // Runs at the start of every page (before its first line) and at its end; it may print lines, which
    // never start a new page themselves.
    using PageCallback = std::function<void(ReceiptPrinter& printer, PageEdge edge, int pageNumber)>;

    explicit ReceiptPrinter(std::unique_ptr<Platform::PrintDevice> device);
    ~ReceiptPrinter() override;
    ReceiptPrinter(const ReceiptPrinter&) = delete;
    ReceiptPrinter& operator=(const ReceiptPrinter&) = delete;

    // The page length in tenths of a millimetre for `lineCount` lines: 400 per line + 2500 with both
    // stubs, 200 per line + 1100 with the member stub only.
    static int pageLengthTenthMm(int lineCount, bool oneStub);

    // Registers a font of `points` points in the face `face`; its index, or -1 once kMaxFonts are registered.
    int registerFont(const std::string& face, int points);

    // Opens the device (the print dialog when showPrinterChoice) and sets the paper: 58 mm wide, as long as
    // pageLengthTenthMm() says. False when no device could be had; then nothing may be printed.
    [[nodiscard]] bool begin(bool showPrinterChoice, int lineCount, bool oneStub);
    // Starts the document and reads the printable area. Needs a successful begin().
    [[nodiscard]] bool startDocument();

    // The top margin and the line spacing are in points, the other margins in device units.
    void setMargins(int left, int topPoints, int right, int bottom);
    void setLineSpacing(int points);
    void selectFont(int index);
    void setPageCallback(PageCallback callback);

    // Prints `text` in font `fontIndex`, cut into as many pieces as the width needs; an empty text takes
    // one line. Does nothing before startDocument().
    void printLine(int fontIndex, std::string_view text, LineAlignment alignment = LineAlignment::Left) override;
    // A dotted rule across the available width at the current position; moves down by the line spacing.
    void printSeparator() override;
    // Ends the last page and hands the document over.
    [[nodiscard]] bool endDocument();

    int pageNumber() const { return m_pageNumber; }

    // The pieces `text` is cut into for `availableWidth`, measured with `widthOf` (exposed for tests).
    static std::vector<std::string> cutIntoPieces(std::string_view text, int availableWidth,
                                                  const std::function<int(std::string_view)>& widthOf);

private:
    struct Font {
        std::string face;
        int points = 0;
        int handle = -1;
    };
    int pointsToDots(int points) const;
    void createDeviceFont(Font& font);
    bool useFont(int index);
    void startFirstPage();
    void breakPage();
    void runPageCallback(PageEdge edge);
    int lineX(int width, LineAlignment alignment) const;

    std::unique_ptr<Platform::PrintDevice> m_device;
    std::vector<Font> m_fonts;
    int m_currentFont = -1;
    bool m_begun = false;
    bool m_documentOpen = false;
    int m_dpi = 0;
    int m_printableWidth = 0;
    int m_printableHeight = 0;
    int m_leftMargin = 0;
    int m_topMarginPoints = 0;
    int m_rightMargin = 0;
    int m_bottomMargin = 0;
    int m_lineSpacingPoints = 0;
    int m_y = 0;
    int m_pageNumber = 0;
    bool m_anyLinePrinted = false;
    int m_linesOnPage = 0;  // lines printed on the current page outside the page callback
    bool m_inPageCallback = false;
    bool m_failed = false;  // the device refused a new page
    PageCallback m_pageCallback;
};

}  // namespace Receipts
