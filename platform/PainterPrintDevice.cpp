/*
 * Implements PrintDevice drawing with one QPainter on a paged device supplied by a subclass
 * through setTarget. Fonts are kept as handles into a list, with ascent and height measured
 * against the target device. The calls must come in order: a target must exist before fonts are
 * created, and painting runs from startDocument to endDocument. While painting is active, the
 * target and paper cannot change.
 */
#include "platform/PainterPrintDevice.h"

#include <QFontMetrics>
#include <QPen>
#include <algorithm>

namespace Platform {
namespace {

QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

QPageSize PainterPrintDevice::customPageSize(int widthTenthMm, int lengthTenthMm) {
    // ExactMatch keeps Qt from snapping to a nearby standard size. 580 by 2000 tenths becomes 58 ×
    // 200 mm.
    return QPageSize(QSizeF(widthTenthMm / 10.0, lengthTenthMm / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

void PainterPrintDevice::setTarget(std::unique_ptr<QPagedPaintDevice> device) {
    // The target cannot be swapped while the painter is drawing on it.
    if (m_painter.isActive()) return;
    m_target = std::move(device);
    // Font metrics were measured for the old device, so the handles no longer apply.
    m_fonts.clear();
    m_currentFont = -1;
}

void PainterPrintDevice::setPaperSize(int widthTenthMm, int lengthTenthMm) {
    if (m_target && !m_painter.isActive()) m_target->setPageSize(customPageSize(widthTenthMm, lengthTenthMm));
}

int PainterPrintDevice::verticalDpi() const {
    return m_target ? m_target->logicalDpiY() : 0;
}

int PainterPrintDevice::createFont(const std::string& face, int pixelHeight) {
    if (!m_target) return -1;
    QFont font(toQString(face));
    font.setPixelSize(std::max(1, pixelHeight));
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    // Metrics are taken against the target device, so ascent and height come out in its device
    // units.
    const QFontMetrics metrics(font, m_target.get());
    m_fonts.push_back(DeviceFont{font, metrics.ascent(), metrics.height()});
    return int(m_fonts.size()) - 1;
}

void PainterPrintDevice::selectFont(int handle) {
    if (handle < 0 || handle >= int(m_fonts.size())) return;
    m_currentFont = handle;
    // Outside painting, the choice is kept and applied when startDocument begins.
    if (m_painter.isActive()) m_painter.setFont(m_fonts[size_t(handle)].font);
}

const PainterPrintDevice::DeviceFont* PainterPrintDevice::currentFont() const {
    return m_currentFont < 0 ? nullptr : &m_fonts[size_t(m_currentFont)];
}

bool PainterPrintDevice::startDocument(const std::string& name) {
    if (!m_target || m_painter.isActive()) return false;
    setDocumentName(toQString(name));
    if (!m_painter.begin(m_target.get())) return false;
    // Applies a font selected before painting began.
    if (const DeviceFont* font = currentFont()) m_painter.setFont(font->font);
    m_painter.setPen(QPen(Qt::black));
    return true;
}

int PainterPrintDevice::printableWidth() const {
    return m_target ? m_target->width() : 0;
}

int PainterPrintDevice::printableHeight() const {
    return m_target ? m_target->height() : 0;
}

TextExtent PainterPrintDevice::measure(std::string_view text) const {
    const DeviceFont* font = currentFont();
    if (!font) return {};
    const QFontMetrics metrics(font->font, m_target.get());
    return TextExtent{metrics.horizontalAdvance(toQString(text)), font->height};
}

void PainterPrintDevice::drawText(int x, int y, std::string_view text) {
    const DeviceFont* font = currentFont();
    if (!m_painter.isActive() || !font) return;
    // QPainter places text on its baseline; adding the ascent puts the top of the line at y.
    m_painter.drawText(x, y + font->ascent, toQString(text));
}

void PainterPrintDevice::drawDottedLine(int x1, int x2, int y) {
    if (!m_painter.isActive()) return;
    // The previous pen is restored, so later text is still drawn with a solid black pen.
    const QPen previous = m_painter.pen();
    m_painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    m_painter.drawLine(x1, y, x2, y);
    m_painter.setPen(previous);
}

bool PainterPrintDevice::newPage() {
    return m_painter.isActive() && m_target->newPage();
}

bool PainterPrintDevice::endDocument() {
    return m_painter.isActive() && m_painter.end();
}

}  // namespace Platform
