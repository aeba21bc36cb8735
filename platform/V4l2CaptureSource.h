// A webcam through V4L2: memory-mapped streaming of 640×480 frames (or what the driver offers instead) in
// YUYV, RGB24, BGR24 or Motion-JPEG, delivered as RGB.
#pragma once

#include <string>
#include <vector>

#include "platform/CaptureSource.h"

namespace Platform {

class V4l2CaptureSource final : public CaptureSource {
public:
    explicit V4l2CaptureSource(std::string devicePath);
    ~V4l2CaptureSource() override;
    V4l2CaptureSource(const V4l2CaptureSource&) = delete;
    V4l2CaptureSource& operator=(const V4l2CaptureSource&) = delete;

    [[nodiscard]] OpenResult open() override;
    [[nodiscard]] std::optional<WexoCommon::RgbImage> grabFrame(int waitMs) override;
    void close() override;

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };

    [[nodiscard]] bool chooseFormat();
    [[nodiscard]] bool startStreaming();
    [[nodiscard]] std::optional<WexoCommon::RgbImage> convert(const uint8_t* data, size_t length) const;

    std::string m_devicePath;
    int m_fd = -1;
    uint32_t m_pixelFormat = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_bytesPerLine = 0;
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
};

// Packed 4:2:2 YUYV (two pixels in Y0 U Y1 V) to RGB; `bytesPerLine` at least width * 2.
[[nodiscard]] WexoCommon::RgbImage YuyvToRgb(const uint8_t* data, int width, int height, uint32_t bytesPerLine);

}  // namespace Platform
