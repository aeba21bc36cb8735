/*
 * Lays out receipt text on a PrintDevice, in a fixed order of calls: begin, then startDocument,
 * then printLine and printSeparator, then endDocument. Fonts are registered by point size but only
 * become device fonts once begin() has opened the device and read its vertical DPI.
 * startDocument() then reads the printable area. printLine measures text with the device and
 * splits a line that is wider than the space between the margins. It moves a dot cursor down the
 * page and starts a new page when the next piece would cross the bottom margin. A page callback
 * runs at each page's start and end; the lines it prints never count toward a page break, and the
 * font in use before it is restored afterwards.
 */
#include "receipt/ReceiptPrinter.h"

#include <algorithm>

#include "common/Gbk.h"

namespace Receipts {
namespace {

// One UTF-8 character of a line: where its bytes start, how many there are, and how many bytes it
// takes in GBK, which is the unit cutIntoPieces uses for its space-break distance.
struct Character {
    size_t offset = 0;  // in the UTF-8 text
    size_t size = 0;    // UTF-8 bytes
    size_t gbkBytes = 0;
};

// The length of the UTF-8 sequence that starts with `lead`; a stray byte counts alone.
size_t sequenceLength(unsigned char lead) {
    // 0xF0–0xF7 lead four bytes, 0xE0–0xEF three and 0xC0–0xDF two; bytes 0xF8 and above and
    // continuation bytes 0x80–0xBF fall through to 1.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::vector<Character> splitCharacters(std::string_view text) {
    std::vector<Character> characters;
    for (size_t offset = 0; offset < text.size();) {
        // Clamping to the bytes left keeps a sequence cut short at the end inside the text, e.g. a
        // lone trailing 0xE4 becomes a one-byte character.
        size_t size =
            std::min(sequenceLength(static_cast<unsigned char>(text[offset])), text.size() - offset);
        const std::string_view character = text.substr(offset, size);
        characters.push_back({offset, size, WexoCommon::GbkLength(character)});
        offset += size;
    }
    return characters;
}

}  // namespace

ReceiptPrinter::ReceiptPrinter(std::unique_ptr<Platform::PrintDevice> device) : m_device(std::move(device)) {}

ReceiptPrinter::~ReceiptPrinter() = default;

// For example, 10 lines with both stubs give 400 × 10 + 2500 = 6500 tenths, a 650 mm page.
int ReceiptPrinter::pageLengthTenthMm(int lineCount, bool oneStub) {
    return oneStub ? 200 * lineCount + 1100 : 400 * lineCount + 2500;
}

int ReceiptPrinter::registerFont(const std::string& face, int points) {
    // Past the limit nothing is stored and callers get -1, which useFont later rejects.
    if (m_fonts.size() >= kMaxFonts) return -1;
    m_fonts.push_back(Font{face, points, -1});
    // A font registered after begin() gets its device font at once; earlier ones wait for begin(),
    // which has to read the DPI first.
    if (m_begun) createDeviceFont(m_fonts.back());
    return int(m_fonts.size()) - 1;
}

int ReceiptPrinter::pointsToDots(int points) const {
    // Adding 36, half of 72, rounds to the nearest dot: 12 pt at 203 dpi gives (2436 + 36) / 72 =
    // 34. Before begin() m_dpi is 0, so every size is 0.
    return (points * m_dpi + 36) / 72;
}

void ReceiptPrinter::createDeviceFont(Font& font) {
    font.handle = m_device->createFont(font.face, pointsToDots(font.points));
}

bool ReceiptPrinter::begin(bool showPrinterChoice, int lineCount, bool oneStub) {
    // begin() succeeds at most once per printer; a second call, or a null device, returns false
    // without touching the device.
    if (m_begun || !m_device) return false;
    if (!m_device->open(showPrinterChoice)) return false;
    m_device->setPaperSize(kPaperWidthTenthMm, pageLengthTenthMm(lineCount, oneStub));
    m_dpi = m_device->verticalDpi();
    // A handle the device refuses stays negative, and useFont then rejects that index.
    for (Font& font : m_fonts) createDeviceFont(font);
    m_begun = true;
    return true;
}

bool ReceiptPrinter::startDocument() {
    if (!m_begun || m_documentOpen) return false;
    if (!m_device->startDocument(std::string())) return false;
    // The printable area is only read once the document has started; the margins and page-bottom
    // checks are measured against it.
    m_printableWidth = m_device->printableWidth();
    m_printableHeight = m_device->printableHeight();
    m_documentOpen = true;
    return true;
}

void ReceiptPrinter::setMargins(int left, int topPoints, int right, int bottom) {
    m_leftMargin = left;
    m_topMarginPoints = topPoints;
    m_rightMargin = right;
    m_bottomMargin = bottom;
}

void ReceiptPrinter::setLineSpacing(int points) {
    m_lineSpacingPoints = points;
}

void ReceiptPrinter::selectFont(int index) {
    // A rejected index leaves the previous font selected.
    useFont(index);
}

bool ReceiptPrinter::useFont(int index) {
    // A negative handle means no device font exists yet, either before begin() or because the
    // device refused it.
    if (!m_begun || index < 0 || index >= int(m_fonts.size()) || m_fonts[size_t(index)].handle < 0)
        return false;
    m_currentFont = index;
    m_device->selectFont(m_fonts[size_t(index)].handle);
    return true;
}

void ReceiptPrinter::setPageCallback(PageCallback callback) {
    m_pageCallback = std::move(callback);
}

void ReceiptPrinter::runPageCallback(PageEdge edge) {
    // The flag stops lines printed by the callback from running it again, and the saved index
    // restores whatever font the callback left selected.
    if (!m_pageCallback || m_inPageCallback) return;
    const int font = m_currentFont;
    m_inPageCallback = true;
    m_pageCallback(*this, edge, m_pageNumber);
    m_inPageCallback = false;
    useFont(font);
}

void ReceiptPrinter::startFirstPage() {
    // Page 1 starts lazily on the first printLine, so the Start callback runs only when something
    // is printed and endDocument can skip the End callback otherwise.
    m_anyLinePrinted = true;
    m_pageNumber = 1;
    m_y = pointsToDots(m_topMarginPoints);
    m_linesOnPage = 0;
    runPageCallback(PageEdge::Start);
}

void ReceiptPrinter::breakPage() {
    runPageCallback(PageEdge::End);
    // A refused page is only recorded; printing carries on, and endDocument reports the failure.
    if (!m_device->newPage()) m_failed = true;
    ++m_pageNumber;
    m_y = pointsToDots(m_topMarginPoints);
    m_linesOnPage = 0;
    runPageCallback(PageEdge::Start);
}

int ReceiptPrinter::lineX(int width, LineAlignment alignment) const {
    switch (alignment) {
        case LineAlignment::Center:
            // Centres within the space between the margins rather than the whole printable width.
            return m_leftMargin + (m_printableWidth - m_leftMargin - m_rightMargin - width) / 2;
        case LineAlignment::Right:
            return m_printableWidth - m_rightMargin - width;
        case LineAlignment::Left:
            break;
    }
    return m_leftMargin;
}

void ReceiptPrinter::printLine(int fontIndex, std::string_view text, LineAlignment alignment) {
    if (!m_documentOpen) return;
    // Selecting the font before measuring makes every width and height below come from the
    // requested font; a bad index measures with the previous font.
    useFont(fontIndex);
    if (!m_anyLinePrinted) startFirstPage();

    const auto widthOf = [this](std::string_view s) { return m_device->measure(s).width; };
    const int available = m_printableWidth - m_leftMargin - m_rightMargin;
    const std::vector<std::string> pieces = text.empty() || widthOf(text) <= available
                                                ? std::vector<std::string>{std::string(text)}
                                                : cutIntoPieces(text, available, widthOf);
    const int spacing = pointsToDots(m_lineSpacingPoints);
    for (const std::string& piece : pieces) {
        // An empty piece is measured as "A" to get a line height and is drawn at width 0, so it
        // still moves the cursor down by one line.
        const Platform::TextExtent extent = m_device->measure(piece.empty() ? "A" : piece);
        const bool pastBottom = m_y + extent.height + spacing > m_printableHeight - m_bottomMargin;
        // A page breaks only when it already holds a counted line, so a piece taller than the page
        // prints rather than breaking forever, and callback lines never break.
        if (pastBottom && !m_inPageCallback && m_linesOnPage > 0) breakPage();
        m_device->drawText(lineX(piece.empty() ? 0 : extent.width, alignment), m_y, piece);
        m_y += extent.height + spacing;
        if (!m_inPageCallback) ++m_linesOnPage;
    }
}

void ReceiptPrinter::printSeparator() {
    if (!m_documentOpen) return;
    // A separator never checks the page bottom or starts a new page.
    m_device->drawDottedLine(m_leftMargin, m_printableWidth - m_rightMargin, m_y);
    m_y += pointsToDots(m_lineSpacingPoints);
}

bool ReceiptPrinter::endDocument() {
    if (!m_documentOpen) return false;
    // Only a started page gets its End callback.
    if (m_anyLinePrinted) runPageCallback(PageEdge::End);
    m_documentOpen = false;
    // Success needs both the device's end and no earlier refused page.
    return m_device->endDocument() && !m_failed;
}

std::vector<std::string> ReceiptPrinter::cutIntoPieces(std::string_view text, int availableWidth,
                                                       const std::function<int(std::string_view)>& widthOf) {
    const std::vector<Character> characters = splitCharacters(text);
    const auto slice = [&](size_t first, size_t end) {
        const size_t from = characters[first].offset;
        const size_t to = end < characters.size() ? characters[end].offset : text.size();
        return text.substr(from, to - from);
    };
    std::vector<std::string> pieces;
    for (size_t first = 0; first < characters.size();) {
        // Greedy fill: the piece always takes its first character, even one wider than the width,
        // and then takes each next character while the slice including it still fits.
        size_t end = first + 1;
        while (end < characters.size() && widthOf(slice(first, end + 1)) <= availableWidth) ++end;
        // The space rule applies only when text remains after the piece; the last piece is kept as
        // it was filled.
        if (end < characters.size()) {
            size_t pieceBytes = 0;
            std::optional<size_t> lastSpace;  // character index and GBK byte index within the piece
            size_t lastSpaceByte = 0;
            for (size_t i = first; i < end; ++i) {
                // Only an ASCII space counts; lastSpaceByte is the GBK size of the piece before
                // it.
                if (text[characters[i].offset] == ' ') {
                    lastSpace = i;
                    lastSpaceByte = pieceBytes;
                }
                pieceBytes += characters[i].gbkBytes;
            }
            // For example, a 30-byte piece whose last space has 12 bytes before it leaves 18 ≤ 20,
            // so the piece ends after the space. With 5 bytes before the space, 25 > 20 and the
            // width cut stands.
            if (lastSpace && pieceBytes - lastSpaceByte <= kSpaceBreakReach) end = *lastSpace + 1;
        }
        pieces.emplace_back(slice(first, end));
        first = end;
    }
    return pieces;
}

}  // namespace Receipts
