/*
 * Implements the test device: each call that would print appends an Event to the caller's
 * PrintRecording, and every size comes from Metrics instead of a printer. Fonts are only pixel
 * heights kept in a list, and a handle is a position in that list. The paper size recorded by
 * setPaperSize gives the default printable area unless Metrics overrides it.
 */
#include "platform/RecordingPrintDevice.h"

#include "common/Gbk.h"

namespace Platform {
namespace {

// There are 254 tenths of a millimetre in an inch, and the 64-bit product avoids overflow; for
// example, 800 (80 mm) at 203 dpi gives 162400 / 254 = 639 dots, with the remainder truncated.
int tenthMmToDots(int tenthMm, int dpi) {
    return int(int64_t(tenthMm) * dpi / 254);
}

PrintRecording::Event event(PrintRecording::Kind kind, int x = 0, int y = 0, int x2 = 0, int fontHeight = 0,
                            std::string text = {}) {
    return PrintRecording::Event{kind, x, y, x2, fontHeight, std::move(text)};
}

}  // namespace

std::vector<std::string> PrintRecording::texts() const {
    std::vector<std::string> result;
    for (const Event& e : events) {
        if (e.kind == Kind::Text) result.push_back(e.text);
    }
    return result;
}

std::vector<PrintRecording::Event> PrintRecording::of(Kind kind) const {
    std::vector<Event> result;
    for (const Event& e : events) {
        if (e.kind == kind) result.push_back(e);
    }
    return result;
}

RecordingPrintDevice::RecordingPrintDevice(PrintRecording& recording, Metrics metrics)
    : m_recording(recording), m_metrics(metrics) {}

bool RecordingPrintDevice::open(bool askUser) {
    // Success depends only on the metrics, so tests can make open fail.
    m_recording.events.push_back(event(PrintRecording::Kind::Open, 0, 0, 0, 0, askUser ? "ask" : "default"));
    return m_metrics.openSucceeds;
}

void RecordingPrintDevice::setPaperSize(int widthTenthMm, int lengthTenthMm) {
    m_paperWidth = widthTenthMm;
    m_paperLength = lengthTenthMm;
    m_recording.events.push_back(event(PrintRecording::Kind::PaperSize, widthTenthMm, lengthTenthMm));
}

int RecordingPrintDevice::createFont(const std::string& /*face*/, int pixelHeight) {
    m_fontHeights.push_back(pixelHeight);
    // Handles are 0, 1, 2 and so on, in creation order; the face is ignored.
    return int(m_fontHeights.size()) - 1;
}

void RecordingPrintDevice::selectFont(int handle) {
    // A handle out of range leaves the current font unchanged.
    if (handle >= 0 && handle < int(m_fontHeights.size())) m_currentFont = handle;
}

int RecordingPrintDevice::fontHeight() const {
    // Until a valid selectFont, the height is 0 in measure and in recorded text.
    return m_currentFont < 0 ? 0 : m_fontHeights[size_t(m_currentFont)];
}

bool RecordingPrintDevice::startDocument(const std::string& name) {
    m_recording.events.push_back(event(PrintRecording::Kind::StartDocument, 0, 0, 0, 0, name));
    return m_metrics.startSucceeds;
}

int RecordingPrintDevice::printableWidth() const {
    // Before setPaperSize the paper is 0 wide, so the default printable width is 0.
    return m_metrics.printableWidth.value_or(tenthMmToDots(m_paperWidth, m_metrics.dpi));
}

int RecordingPrintDevice::printableHeight() const {
    return m_metrics.printableHeight.value_or(tenthMmToDots(m_paperLength, m_metrics.dpi));
}

TextExtent RecordingPrintDevice::measure(std::string_view text) const {
    // For example, a text of 3 GBK bytes with byteWidth 10 measures 30.
    return TextExtent{int(WexoCommon::GbkLength(text)) * m_metrics.byteWidth, fontHeight()};
}

void RecordingPrintDevice::drawText(int x, int y, std::string_view text) {
    // Records the height of the font that is selected at drawing time.
    m_recording.events.push_back(event(PrintRecording::Kind::Text, x, y, 0, fontHeight(), std::string(text)));
}

void RecordingPrintDevice::drawDottedLine(int x1, int x2, int y) {
    m_recording.events.push_back(event(PrintRecording::Kind::DottedLine, x1, y, x2));
}

// Always succeeds, unlike open and startDocument, whose results the metrics set.
bool RecordingPrintDevice::newPage() {
    m_recording.events.push_back(event(PrintRecording::Kind::NewPage));
    return true;
}

bool RecordingPrintDevice::endDocument() {
    m_recording.events.push_back(event(PrintRecording::Kind::EndDocument));
    return true;
}

}  // namespace Platform
