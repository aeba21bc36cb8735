// Pictures as 24-bit device-independent bitmap files ("BM" files): the camera's frames go through one on
// their way to a JPEG file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace WexoCommon {

// A picture in memory: rows from the top, each pixel three bytes R, G, B.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes

    [[nodiscard]] bool valid() const {
        return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3;
    }
    [[nodiscard]] const uint8_t* pixel(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The largest width or height a bitmap may have.
inline constexpr int kMaxBitmapSide = 16384;

// The bytes of a 24-bit bottom-up bitmap file of `image`; empty when the image is not valid.
[[nodiscard]] std::vector<uint8_t> EncodeBmp(const RgbImage& image);
// An uncompressed 24-bit bitmap file (bottom-up or top-down); nullopt for anything else or a short file.
[[nodiscard]] std::optional<RgbImage> DecodeBmp(const std::vector<uint8_t>& bytes);

// The same on files; false or nullopt when the file cannot be written or read.
[[nodiscard]] bool WriteBmpFile(const std::string& path, const RgbImage& image);
[[nodiscard]] std::optional<RgbImage> ReadBmpFile(const std::string& path);

// A whole file's bytes; nullopt when it cannot be read.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
// Writes the bytes to a new or truncated file; a file that could not be written completely is removed.
[[nodiscard]] bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace WexoCommon
