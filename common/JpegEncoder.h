// Our baseline JPEG encoder: a JFIF file with three components, luminance sampled 2×2 and both chrominance
// components 1×1 (4:2:0), the example quantisation tables of the JPEG standard scaled to a quality, its
// example Huffman tables, and one sequential scan. The camera's photos are encoded with it at quality 50.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/BmpFile.h"

namespace WexoCommon {

inline constexpr int kPhotoJpegQuality = 50;

// A quantisation table in natural (row by row) order.
using QuantTable = std::array<uint8_t, 64>;

// The example tables of the standard, in natural order.
[[nodiscard]] const QuantTable& StandardLuminanceTable();
[[nodiscard]] const QuantTable& StandardChrominanceTable();

// `base` scaled to `quality` (1..100; outside it is clamped): the factor is 5000 / quality below 50, else
// 200 - 2 * quality, and each entry becomes (entry * factor + 50) / 100, kept within 1..255.
[[nodiscard]] QuantTable ScaledQuantTable(const QuantTable& base, int quality);

// The JPEG file of `image`; empty when the image is not valid.
[[nodiscard]] std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);

enum class JpegFileResult { Written, BitmapUnreadable, CannotCreateFile };

// Reads the 24-bit bitmap file `bmpPath` and writes its JPEG to `jpgPath` (no partial file is left behind).
[[nodiscard]] JpegFileResult EncodeBmpFileAsJpeg(const std::string& bmpPath, const std::string& jpgPath,
                                                 int quality);

}  // namespace WexoCommon
