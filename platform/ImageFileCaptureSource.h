// The test camera: plays a list of image files (any format Qt reads) as its frames, one file per grab, over
// and over.
#pragma once

#include <string>
#include <vector>

#include "platform/CaptureSource.h"

namespace Platform {

class ImageFileCaptureSource final : public CaptureSource {
public:
    explicit ImageFileCaptureSource(std::vector<std::string> files);

    // NotConnected when there is no file or none of them is a readable image.
    [[nodiscard]] OpenResult open() override;
    [[nodiscard]] std::optional<WexoCommon::RgbImage> grabFrame(int waitMs) override;
    void close() override;

    // The frames delivered so far.
    [[nodiscard]] int framesDelivered() const { return m_delivered; }

private:
    std::vector<std::string> m_files;
    std::vector<WexoCommon::RgbImage> m_frames;
    size_t m_next = 0;
    int m_delivered = 0;
};

// A picture in any format Qt reads, as RGB; nullopt when it is no readable image.
[[nodiscard]] std::optional<WexoCommon::RgbImage> ReadImageFile(const std::string& path);
[[nodiscard]] std::optional<WexoCommon::RgbImage> ReadImageBytes(const uint8_t* data, size_t length);

}  // namespace Platform
