/*
 * Converts between in-memory RGB pictures and uncompressed 24-bit bitmap files, and reads or
 * writes whole files. EncodeBmp always writes the 14-byte file header, a 40-byte info header and
 * bottom-up rows in blue-green-red order. DecodeBmp accepts either row order and any info header
 * of at least 40 bytes, and finds the pixels through the offset in the file header. The file
 * functions chain ReadWholeFile or WriteWholeFile with the codec.
 */
#include "common/BmpFile.h"

#include <cstdio>
#include <cstring>

namespace WexoCommon {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

// Each row is padded to a multiple of four bytes: a width of 5 gives 15 pixel bytes, which round
// up to 16.
size_t rowStride(int width) {
    return (size_t(width) * 3 + 3) & ~size_t(3);
}

// Little-endian, least significant byte first, as every bitmap header field is stored; `at +
// bytes` must lie inside `out`.
void putLe(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t getLe(const std::vector<uint8_t>& in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(in[at + size_t(i)]) << (8 * i);
    return value;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const RgbImage& image) {
    if (!image.valid() || image.width > kMaxBitmapSide || image.height > kMaxBitmapSide) return {};
    const size_t stride = rowStride(image.width);
    const size_t pixelBytes = stride * size_t(image.height);
    // Zero-filled, so row padding and every header field not set below, including compression 0
    // (uncompressed) and the resolution fields, stay zero.
    std::vector<uint8_t> out(kHeadersSize + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, uint32_t(out.size()), 4);
    putLe(out, 10, uint32_t(kHeadersSize), 4);
    putLe(out, 14, uint32_t(kInfoHeaderSize), 4);
    putLe(out, 18, uint32_t(image.width), 4);
    putLe(out, 22, uint32_t(image.height), 4);  // positive: bottom-up
    putLe(out, 26, 1, 2);                       // planes
    putLe(out, 28, 24, 2);                      // bits per pixel
    putLe(out, 34, uint32_t(pixelBytes), 4);
    for (int y = 0; y < image.height; ++y) {
        // Picture row 0 goes to the last file row, as a positive height requires: with height 3, y
        // = 0 lands in file row 2.
        uint8_t* row = &out[kHeadersSize + size_t(image.height - 1 - y) * stride];
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* rgb = image.pixel(x, y);
            // Bitmap pixels store blue first, so the R and B bytes swap places.
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return out;
}

std::optional<RgbImage> DecodeBmp(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kHeadersSize || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const uint32_t pixelsAt = getLe(bytes, 10, 4);
    const uint32_t infoSize = getLe(bytes, 14, 4);
    const auto width = int32_t(getLe(bytes, 18, 4));
    const auto signedHeight = int32_t(getLe(bytes, 22, 4));
    const uint32_t bitsPerPixel = getLe(bytes, 28, 2);
    const uint32_t compression = getLe(bytes, 30, 4);
    // A larger info header is accepted, since only the fields read here matter and the pixels are
    // located through the offset at byte 10.
    if (infoSize < kInfoHeaderSize || bitsPerPixel != 24 || compression != 0) return std::nullopt;
    // Negating this value would overflow, so it is refused before the sign is taken.
    if (signedHeight == INT32_MIN) return std::nullopt;
    const bool bottomUp = signedHeight > 0;
    const int height = bottomUp ? signedHeight : -signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return std::nullopt;
    const size_t stride = rowStride(width);
    // Dividing the remaining bytes by the stride, instead of multiplying the stride by the height,
    // keeps this test from overflowing; bytes after the last row are allowed.
    if (pixelsAt < kHeadersSize || pixelsAt > bytes.size() || (bytes.size() - pixelsAt) / stride < size_t(height))
        return std::nullopt;

    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file the last file row is picture row 0; a negative height means the rows
        // already run from the top.
        const size_t fileRow = bottomUp ? size_t(height - 1 - y) : size_t(y);
        const uint8_t* row = &bytes[pixelsAt + fileRow * stride];
        uint8_t* out = &image.rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return image;
}

bool WriteBmpFile(const std::string& path, const RgbImage& image) {
    const std::vector<uint8_t> bytes = EncodeBmp(image);
    // An invalid image encodes to no bytes and so gives false without creating or touching the
    // file.
    return !bytes.empty() && WriteWholeFile(path, bytes);
}

std::optional<RgbImage> ReadBmpFile(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    return DecodeBmp(*bytes);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    // A 64 KiB stack buffer; the vector grows chunk by chunk until fread returns zero.
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns zero both at end of file and on failure; ferror tells them apart, so a
    // half-read file is not returned as complete.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can fail while flushing buffered data, so its result counts as much as fwrite's.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace WexoCommon
