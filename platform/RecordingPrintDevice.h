// A print device for tests: it draws nothing and records every call, with metrics that tests can predict.
// Every GBK byte of a text is `byteWidth` units wide, and a font's line height is its pixel height.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/PrintDevice.h"

namespace Platform {

struct PrintRecording {
    enum class Kind { Open, PaperSize, StartDocument, Text, DottedLine, NewPage, EndDocument };
    struct Event {
        Kind kind;
        int x = 0;           // Text: x; DottedLine: x1; PaperSize: width (tenths of a millimetre)
        int y = 0;           // Text, DottedLine: y; PaperSize: length (tenths of a millimetre)
        int x2 = 0;          // DottedLine: x2
        int fontHeight = 0;  // Text: pixel height of the selected font
        std::string text;    // Text: the text; Open: "ask" or "default"; StartDocument: the document name
    };
    std::vector<Event> events;

    // The texts drawn, in order.
    std::vector<std::string> texts() const;
    // The events of one kind, in order.
    std::vector<Event> of(Kind kind) const;
};

class RecordingPrintDevice : public PrintDevice {
public:
    struct Metrics {
        int dpi = 72;
        int byteWidth = 10;
        // The printable area; by default the whole paper at `dpi`.
        std::optional<int> printableWidth;
        std::optional<int> printableHeight;
        bool openSucceeds = true;
        bool startSucceeds = true;
    };

    // Appends to `recording`, which must outlive this device.
    RecordingPrintDevice(PrintRecording& recording, Metrics metrics);

    [[nodiscard]] bool open(bool askUser) override;
    void setPaperSize(int widthTenthMm, int lengthTenthMm) override;
    int verticalDpi() const override { return m_metrics.dpi; }
    int createFont(const std::string& face, int pixelHeight) override;
    void selectFont(int handle) override;
    [[nodiscard]] bool startDocument(const std::string& name) override;
    int printableWidth() const override;
    int printableHeight() const override;
    TextExtent measure(std::string_view text) const override;
    void drawText(int x, int y, std::string_view text) override;
    void drawDottedLine(int x1, int x2, int y) override;
    [[nodiscard]] bool newPage() override;
    [[nodiscard]] bool endDocument() override;

private:
    int fontHeight() const;

    PrintRecording& m_recording;
    Metrics m_metrics;
    std::vector<int> m_fontHeights;
    int m_currentFont = -1;
    int m_paperWidth = 0;   // tenths of a millimetre
    int m_paperLength = 0;  // tenths of a millimetre
};

}  // namespace Platform
