/*
 * Turns image files or in-memory image data into packed RGB buffers through QImage. It also
 * provides a capture source that decodes every listed file once when opened and hands the frames
 * out in turn, wrapping back to the first.
 */
#include "platform/ImageFileCaptureSource.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <cstring>

namespace Platform {

namespace {

std::optional<WexoCommon::RgbImage> rgbOf(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    WexoCommon::RgbImage rgb;
    rgb.width = image.width();
    rgb.height = image.height();
    // QImage scan lines are 4-byte aligned and may be padded, so rows are copied one at a time
    // into a tightly packed buffer. For example, a width of 5 gives 15 bytes per row against a
    // 16-byte scan line.
    rgb.rgb.resize(size_t(rgb.width) * size_t(rgb.height) * 3);
    const size_t rowBytes = size_t(rgb.width) * 3;
    for (int y = 0; y < rgb.height; ++y) std::memcpy(&rgb.rgb[size_t(y) * rowBytes], image.constScanLine(y), rowBytes);
    return rgb;
}

}  // namespace

std::optional<WexoCommon::RgbImage> ReadImageFile(const std::string& path) {
    return rgbOf(QImage(QString::fromStdString(path)));
}

std::optional<WexoCommon::RgbImage> ReadImageBytes(const uint8_t* data, size_t length) {
    // QImage::fromData takes an int length, so larger inputs are refused rather than truncated.
    if (length > size_t(INT32_MAX)) return std::nullopt;
    return rgbOf(QImage::fromData(data, int(length)));
}

ImageFileCaptureSource::ImageFileCaptureSource(std::vector<std::string> files) : m_files(std::move(files)) {}

CaptureSource::OpenResult ImageFileCaptureSource::open() {
    m_frames.clear();
    m_next = 0;
    for (const std::string& file : m_files)
        if (std::optional<WexoCommon::RgbImage> frame = ReadImageFile(file)) m_frames.push_back(std::move(*frame));
    return m_frames.empty() ? OpenResult::NotConnected : OpenResult::Opened;
}

std::optional<WexoCommon::RgbImage> ImageFileCaptureSource::grabFrame(int) {
    if (m_frames.empty()) return std::nullopt;
    const WexoCommon::RgbImage& frame = m_frames[m_next];
    // With 3 frames, grabs return frames 0, 1, 2, 0 and so on; the wait argument is ignored.
    m_next = (m_next + 1) % m_frames.size();
    ++m_delivered;
    return frame;
}

void ImageFileCaptureSource::close() {
    m_frames.clear();
}

}  // namespace Platform
