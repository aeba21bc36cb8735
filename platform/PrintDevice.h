// A page printer as the receipt printer drives it: choose the output, set the paper, then draw text lines and
// dotted rules page by page. Positions and sizes are device units of the chosen output; texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

struct TextExtent {
    int width = 0;
    int height = 0;  // the font's line height (ascent + descent)
};

class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    // Chooses the output: the system's print dialog when `askUser` (without page ranges and without printing
    // to a file), the default output otherwise. False when the user cancels or no output can be obtained.
    [[nodiscard]] virtual bool open(bool askUser) = 0;

    // Asks for a user-defined paper of the given width and length in tenths of a millimetre for the next
    // document. An output that cannot take it prints on its own paper.
    virtual void setPaperSize(int widthTenthMm, int lengthTenthMm) = 0;

    // Vertical dots per inch of the opened output.
    virtual int verticalDpi() const = 0;

    // Registers a font of `pixelHeight` device units (the em height), normal weight, fixed pitch; returns
    // its handle for selectFont().
    virtual int createFont(const std::string& face, int pixelHeight) = 0;
    virtual void selectFont(int handle) = 0;

    // Starts the document and its first page. `name` may be empty.
    [[nodiscard]] virtual bool startDocument(const std::string& name) = 0;
    // The printable area of a page, known once the document has started.
    virtual int printableWidth() const = 0;
    virtual int printableHeight() const = 0;

    // Measures `text` in the selected font.
    virtual TextExtent measure(std::string_view text) const = 0;
    // Draws `text` in the selected font with the top of its line at `y`.
    virtual void drawText(int x, int y, std::string_view text) = 0;
    // A black dotted rule one pixel wide from x1 to x2 at height y.
    virtual void drawDottedLine(int x1, int x2, int y) = 0;

    // Ends the current page and starts the next one.
    [[nodiscard]] virtual bool newPage() = 0;
    // Ends the last page and hands the document over (to the spooler, or to the file).
    [[nodiscard]] virtual bool endDocument() = 0;
};

}  // namespace Platform
