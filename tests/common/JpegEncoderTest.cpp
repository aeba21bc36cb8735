// The baseline JPEG encoder, checked with a real decoder (libjpeg): the decoded pixels against the source
// within a small error, and the file's markers and tables against the standard's example tables as the
// decoder's own library knows them. Also the 24-bit bitmap files the camera's frames pass through.
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <setjmp.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/BmpFile.h"
#include "common/JpegEncoder.h"

using WexoCommon::RgbImage;

namespace {

namespace fs = std::filesystem;

// Pixels are stored row by row, three bytes each, at (y * width + x) * 3; colourAt returns ints
// that are narrowed to uint8_t, so callers keep them within 0..255.
RgbImage makeImage(int width, int height, auto&& colourAt) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<int, 3> c = colourAt(x, y);
            for (int i = 0; i < 3; ++i) image.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(i)] = uint8_t(c[size_t(i)]);
        }
    return image;
}

// A known picture: smooth colour gradients, with two solid discs when asked, 203×157 so that the last units
// run past both edges.
RgbImage testPicture(bool discs = true) {
    // x * 255 / 202 spans 0..255 exactly across the 203 columns, as y * 255 / 156 does down the
    // 157 rows, and the blue wave stays within 28..228, so no channel clips.
    return makeImage(203, 157, [discs](int x, int y) -> std::array<int, 3> {
        const auto inDisc = [&](int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
        if (discs && inDisc(60, 50, 30)) return {220, 40, 40};
        if (discs && inDisc(150, 110, 35)) return {30, 60, 200};
        return {x * 255 / 202, y * 255 / 156, 128 + int(100 * std::sin(x / 20.0) * std::cos(y / 25.0))};
    });
}

// The libjpeg error manager must be the first member: libjpeg only hands back a pointer to it, and
// onError casts that pointer to the whole struct to reach the jump buffer.
struct ErrorHandler {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void onError(j_common_ptr info) {
    // Replaces libjpeg's default error_exit, which ends the process, with a jump back into decode
    // so that a bad file becomes a failed test.
    longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

// What the decoder reads from a JPEG file.
struct Decoded {
    RgbImage image;
    bool jfif = false;
    int jfifMajor = 0, jfifMinor = 0;
    bool progressive = false, arithmetic = false;
    int components = 0;
    int sampling[3][2] = {};
    int quantTableOf[3] = {};
    int dcTableOf[3] = {}, acTableOf[3] = {};
    std::vector<uint16_t> quant[2];
    std::vector<uint8_t> huffmanBits[4], huffmanValues[4];  // DC0, AC0, DC1, AC1
};

// Slot 0 of libjpeg's bits array is unused; slots 1..16 count the codes of each length, and their
// sum is the number of symbol values kept. The ASSERT only returns from this function, so the
// caller carries on.
void keepHuffman(const JHUFF_TBL* table, std::vector<uint8_t>& bits, std::vector<uint8_t>& values) {
    ASSERT_NE(table, nullptr);
    bits.assign(table->bits + 1, table->bits + 17);
    int count = 0;
    for (uint8_t n : bits) count += n;
    values.assign(table->huffval, table->huffval + count);
}

std::optional<Decoded> decode(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct info{};
    ErrorHandler error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onError;
    // setjmp returns 0 on the direct call and 1 when onError jumps back from any libjpeg call
    // below, which frees the decompressor and reports no result.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    Decoded out;
    out.jfif = info.saw_JFIF_marker;
    out.jfifMajor = info.JFIF_major_version;
    out.jfifMinor = info.JFIF_minor_version;
    out.progressive = info.progressive_mode;
    out.arithmetic = info.arith_code;
    out.components = info.num_components;
    // Capped at 3 to fit the fixed arrays even if a file declares more components.
    for (int c = 0; c < std::min(info.num_components, 3); ++c) {
        out.sampling[c][0] = info.comp_info[c].h_samp_factor;
        out.sampling[c][1] = info.comp_info[c].v_samp_factor;
        out.quantTableOf[c] = info.comp_info[c].quant_tbl_no;
    }
    // Only table slots 0 and 1 are read; an empty slot leaves its vector empty, which then fails
    // the comparisons.
    for (int t = 0; t < 2; ++t)
        if (info.quant_tbl_ptrs[t]) out.quant[t].assign(info.quant_tbl_ptrs[t]->quantval, info.quant_tbl_ptrs[t]->quantval + 64);
    for (int t = 0; t < 2; ++t) {
        keepHuffman(info.dc_huff_tbl_ptrs[t], out.huffmanBits[2 * t], out.huffmanValues[2 * t]);
        keepHuffman(info.ac_huff_tbl_ptrs[t], out.huffmanBits[2 * t + 1], out.huffmanValues[2 * t + 1]);
    }
    // Asks libjpeg to convert the decoded colour to RGB so the pixels compare directly with the
    // source.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    for (int c = 0; c < std::min(info.comps_in_scan, 3); ++c) {
        out.dcTableOf[c] = info.cur_comp_info[c]->dc_tbl_no;
        out.acTableOf[c] = info.cur_comp_info[c]->ac_tbl_no;
    }
    out.image.width = int(info.output_width);
    out.image.height = int(info.output_height);
    out.image.rgb.resize(size_t(out.image.width) * size_t(out.image.height) * 3);
    // Each scanline is written straight into its row of the output image, at scanline * width * 3.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.image.rgb[size_t(info.output_scanline) * size_t(out.image.width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// The decoder library's own tables: the example tables scaled to `quality` and the example Huffman tables.
struct ReferenceTables {
    std::vector<uint16_t> quant[2];
    std::vector<uint8_t> huffmanBits[4], huffmanValues[4];
};

// A compressor is set up only to read libjpeg's default tables; force_baseline TRUE limits the
// scaled quantisation values to 1..255, as a baseline file requires.
ReferenceTables referenceTables(int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    ReferenceTables reference;
    for (int t = 0; t < 2; ++t) {
        reference.quant[t].assign(info.quant_tbl_ptrs[t]->quantval, info.quant_tbl_ptrs[t]->quantval + 64);
        keepHuffman(info.dc_huff_tbl_ptrs[t], reference.huffmanBits[2 * t], reference.huffmanValues[2 * t]);
        keepHuffman(info.ac_huff_tbl_ptrs[t], reference.huffmanBits[2 * t + 1], reference.huffmanValues[2 * t + 1]);
    }
    jpeg_destroy_compress(&info);
    return reference;
}

double psnr(const RgbImage& a, const RgbImage& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        squares += d * d;
    }
    // PSNR in decibels over every byte: 10 * log10(255² / mean squared error). A mean squared
    // error of 10 gives 10 * log10(6502.5) ≈ 38.1, so the 38 threshold below allows a mean squared
    // error of about 10.3. Both images must be the same size, and identical images give infinity.
    return 10 * std::log10(255.0 * 255.0 / (squares / double(a.rgb.size())));
}

// The marker codes of the file's segments, in order, up to the start of the scan, then the last marker.
std::vector<uint8_t> segmentMarkers(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> markers;
    size_t at = 0;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t code = jpeg[at + 1];
        markers.push_back(code);
        // SOI has no length field, so the walk steps over its two bytes alone.
        if (code == 0xD8) {
            at += 2;
            continue;
        }
        // The scan's compressed data follows SOS and is not split into segments, so the walk stops
        // there.
        if (code == 0xDA) break;
        // The big-endian length counts itself but not the two marker bytes: a JFIF APP0 with
        // length 16 advances 18 bytes.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    // The final two bytes are read on their own, so the list ends with the closing marker when the
    // file ends in 0xFF xx.
    if (jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xFF) markers.push_back(jpeg.back());
    return markers;
}

}  // namespace

TEST(JpegEncoder, AKnownPictureDecodesToWithinASmallError) {
    // Smooth colours come back closely, and closer the higher the quality: the quality reaches the tables.
    const RgbImage smooth = testPicture(false);
    const auto quality = [&](int q) {
        const std::optional<Decoded> decoded = decode(WexoCommon::EncodeJpeg(smooth, q));
        // A failed decode counts as 0 dB, so every comparison below fails instead of touching an
        // empty result.
        return decoded ? psnr(smooth, decoded->image) : 0.0;
    };
    const double at50 = quality(WexoCommon::kPhotoJpegQuality);
    EXPECT_GT(at50, 38.0);
    // Higher quality must gain more than 3 dB and lower quality must lose more than 3 dB, which
    // shows the quality setting reaches the tables.
    EXPECT_GT(quality(90), at50 + 3);
    EXPECT_LT(quality(10), at50 - 3);

    // Sharp saturated edges lose some colour to the halved chrominance, but the discs come back nearly
    // exact inside.
    const RgbImage source = testPicture();
    const std::optional<Decoded> decoded = decode(WexoCommon::EncodeJpeg(source, WexoCommon::kPhotoJpegQuality));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.width, 203);
    ASSERT_EQ(decoded->image.height, 157);
    EXPECT_GT(psnr(source, decoded->image), 27.0);
    // These are the disc centres from testPicture, away from the edges, checked against the disc
    // colours to within 6 per channel.
    for (auto [x, y, r, g, b] : {std::array{60, 50, 220, 40, 40}, std::array{150, 110, 30, 60, 200}}) {
        const uint8_t* p = decoded->image.pixel(x, y);
        EXPECT_NEAR(p[0], r, 6) << x << "," << y;
        EXPECT_NEAR(p[1], g, 6) << x << "," << y;
        EXPECT_NEAR(p[2], b, 6) << x << "," << y;
    }
}

TEST(JpegEncoder, UnitsPastTheEdgesRepeatTheLastPixels) {
    // A flat colour on a picture whose units run past both edges: with the edges repeated every unit is
    // flat and comes back exactly; filling with anything else would ring into the visible pixels.
    for (auto [width, height] : {std::array{17, 9}, std::array{1, 1}, std::array{33, 47}}) {
        const RgbImage flat = makeImage(width, height, [](int, int) { return std::array{200, 80, 40}; });
        const std::optional<Decoded> decoded = decode(WexoCommon::EncodeJpeg(flat, 50));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->image.width, width);
        ASSERT_EQ(decoded->image.height, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = decoded->image.pixel(x, y);
                ASSERT_NEAR(p[0], 200, 3) << width << "x" << height << " at " << x << "," << y;
                ASSERT_NEAR(p[1], 80, 3) << width << "x" << height << " at " << x << "," << y;
                ASSERT_NEAR(p[2], 40, 3) << width << "x" << height << " at " << x << "," << y;
            }
    }
}

// Marker codes: D8 SOI, E0 APP0, DB DQT, C0 SOF0, C4 DHT, DA SOS, D9 EOI.
TEST(JpegEncoder, MarkersSamplingAndTablesAreThoseOfABaselineJfifFile) {
    const std::vector<uint8_t> jpeg = WexoCommon::EncodeJpeg(testPicture(), 50);
    // SOI, APP0, DQT, SOF0 (baseline), four DHT, SOS ... EOI.
    EXPECT_EQ(segmentMarkers(jpeg),
              (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    const std::optional<Decoded> decoded = decode(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->jfif);
    EXPECT_EQ(decoded->jfifMajor, 1);
    EXPECT_EQ(decoded->jfifMinor, 1);
    EXPECT_FALSE(decoded->progressive);
    EXPECT_FALSE(decoded->arithmetic);
    ASSERT_EQ(decoded->components, 3);
    // Luminance sampled 2×2 and both chrominance components 1×1, so each unit covers 16×16 pixels
    // with chrominance halved both ways; component 0 uses table 0 and the chrominance components
    // share table 1.
    const int expectedSampling[3][2] = {{2, 2}, {1, 1}, {1, 1}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(decoded->sampling[c][0], expectedSampling[c][0]) << c;
        EXPECT_EQ(decoded->sampling[c][1], expectedSampling[c][1]) << c;
        EXPECT_EQ(decoded->quantTableOf[c], c == 0 ? 0 : 1) << c;
        EXPECT_EQ(decoded->dcTableOf[c], c == 0 ? 0 : 1) << c;
        EXPECT_EQ(decoded->acTableOf[c], c == 0 ? 0 : 1) << c;
    }
    // Quality 50 leaves the example tables as they are.
    const ReferenceTables reference = referenceTables(50);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(decoded->quant[t], reference.quant[t]) << "quantisation table " << t;
        const WexoCommon::QuantTable& standard =
            t == 0 ? WexoCommon::StandardLuminanceTable() : WexoCommon::StandardChrominanceTable();
        // The same tables are also compared with the encoder's own standard tables, so the two
        // sources must agree.
        EXPECT_EQ(decoded->quant[t], std::vector<uint16_t>(standard.begin(), standard.end()));
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(decoded->huffmanBits[t], reference.huffmanBits[t]) << "Huffman table " << t;
        EXPECT_EQ(decoded->huffmanValues[t], reference.huffmanValues[t]) << "Huffman table " << t;
    }
}

TEST(JpegEncoder, QualityScalesTheTablesByTheUsualRule) {
    // The usual rule: scale = 5000 / quality below 50, else 200 - 2 * quality, and each entry
    // becomes (base * scale + 50) / 100, kept within 1..255. The luminance entry 16 gives 80 at
    // quality 10 (scale 500), 8 at 75 (scale 50), 1 at 100 (scale 0), and 255 at 1, where 800 is
    // capped.
    for (int quality : {1, 10, 25, 49, 50, 75, 95, 100}) {
        const ReferenceTables reference = referenceTables(quality);
        for (int t = 0; t < 2; ++t) {
            const WexoCommon::QuantTable scaled = WexoCommon::ScaledQuantTable(
                t == 0 ? WexoCommon::StandardLuminanceTable() : WexoCommon::StandardChrominanceTable(), quality);
            EXPECT_EQ(std::vector<uint16_t>(scaled.begin(), scaled.end()), reference.quant[t])
                << "quality " << quality << " table " << t;
        }
    }
}

TEST(JpegEncoder, NothingForAnEmptyPicture) {
    EXPECT_TRUE(WexoCommon::EncodeJpeg(RgbImage{}, 50).empty());
    RgbImage short_ = makeImage(4, 4, [](int, int) { return std::array{0, 0, 0}; });
    // One byte short of width * height * 3 must also give no output, the same as an empty picture.
    short_.rgb.pop_back();
    EXPECT_TRUE(WexoCommon::EncodeJpeg(short_, 50).empty());
}

TEST(BmpFile, RoundTripsBottomUpWithRowPaddingAndReadsTopDown) {
    const RgbImage source = makeImage(5, 3, [](int x, int y) { return std::array{x * 50, y * 100, 7}; });
    std::vector<uint8_t> bytes = WexoCommon::EncodeBmp(source);
    // A 54-byte header (14-byte file header plus 40-byte info header), then 5 pixels × 3 = 15
    // bytes per row, rounded up to a multiple of 4.
    ASSERT_EQ(bytes.size(), 54u + 16u * 3u);  // rows of 15 bytes padded to 16
    // The bottom row comes first in the file, blue first in each pixel.
    EXPECT_EQ(bytes[54], 7);
    // Byte 54 starts the bottom row (y = 2) at x = 0, whose colour is (0, 200, 7), stored as blue,
    // green, red: 7, 200, 0.
    EXPECT_EQ(bytes[55], 200);
    EXPECT_EQ(bytes[56], 0);
    std::optional<RgbImage> back = WexoCommon::DecodeBmp(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, source.rgb);

    // The same rows stored top-down (negative height) read the same.
    std::vector<uint8_t> topDown(bytes.begin(), bytes.begin() + 54);
    const int32_t negative = -3;
    // Offset 22 is the info header's height field (14 + 8); the bytes are copied from the host's
    // int32_t, so they are little-endian only on a little-endian host.
    std::memcpy(&topDown[22], &negative, 4);
    // The rows are appended in reverse, so the top row comes first, as a negative height declares.
    for (int row = 2; row >= 0; --row)
        topDown.insert(topDown.end(), bytes.begin() + 54 + row * 16, bytes.begin() + 54 + (row + 1) * 16);
    back = WexoCommon::DecodeBmp(topDown);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, source.rgb);
}

TEST(BmpFile, RefusesWhatIsNotAWhole24BitBitmap) {
    const std::vector<uint8_t> good = WexoCommon::EncodeBmp(makeImage(4, 4, [](int, int) { return std::array{1, 2, 3}; }));
    // Changes one byte of a valid 4×4 bitmap: offset 0 is the 'B' of the signature, 10 the pixel
    // data offset, 18 the low byte of the width, 28 the bits per pixel and 30 the compression.
    const auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not BM", changed(0, 'X')},
        {"32 bits per pixel", changed(28, 32)},
        {"compressed", changed(30, 1)},
        {"zero width", changed(18, 0)},
        {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"pixels past the end", changed(10, 200)},
    };
    for (const Case& c : cases) EXPECT_FALSE(WexoCommon::DecodeBmp(c.bytes)) << c.what;
}

TEST(BmpFile, EncodingABitmapFileTellsWhatFailed) {
    // The folder is named by process id so that concurrent runs do not collide; it is removed at
    // the end.
    const fs::path folder = fs::temp_directory_path() / ("jpeg-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string bmp = (folder / "frame.bmp").string();
    const std::string jpg = (folder / "photo.jpg").string();
    ASSERT_TRUE(WexoCommon::WriteBmpFile(bmp, testPicture()));
    EXPECT_EQ(WexoCommon::EncodeBmpFileAsJpeg(bmp, jpg, 50), WexoCommon::JpegFileResult::Written);
    const std::optional<std::vector<uint8_t>> written = WexoCommon::ReadWholeFile(jpg);
    ASSERT_TRUE(written);
    // The JPEG written from the bitmap file equals one encoded straight from the picture, so the
    // bitmap round trip loses nothing.
    EXPECT_EQ(*written, WexoCommon::EncodeJpeg(testPicture(), 50));
    EXPECT_EQ(WexoCommon::EncodeBmpFileAsJpeg((folder / "missing.bmp").string(), jpg, 50),
              WexoCommon::JpegFileResult::BitmapUnreadable);
    // The bitmap reads, but the output path's folder does not exist, which is reported separately
    // from an unreadable bitmap.
    EXPECT_EQ(WexoCommon::EncodeBmpFileAsJpeg(bmp, (folder / "no-such-folder" / "photo.jpg").string(), 50),
              WexoCommon::JpegFileResult::CannotCreateFile);
    fs::remove_all(folder);
}
