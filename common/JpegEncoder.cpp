/*
 * Produces a baseline JPEG from an RGB image in one pass: writeHeaders emits the markers and
 * tables, then each 16×16 unit is converted to YCbCr with chroma averaged over 2×2 pixels. Each
 * 8×8 block is then transformed, quantised and Huffman-coded into one shared bit stream. The
 * Encoder keeps one DC prediction per component that carries from block to block across the whole
 * image, so units must be coded in the order run uses, left to right and top to bottom. The
 * Huffman codes are built from the same specs written into the headers, which keeps coder and
 * decoder in agreement.
 */
#include "common/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WexoCommon {
namespace {

// The natural index of each position of the zig-zag sequence.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr QuantTable kLuminanceTable = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

constexpr QuantTable kChrominanceTable = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Huffman table as the file carries it: the number of codes of each length 1..16, then the values.
struct HuffmanSpec {
    uint8_t bits[16];
    std::vector<uint8_t> values;
};

const HuffmanSpec kDcLuminance{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kDcChrominance{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kAcLuminance{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanSpec kAcChrominance{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// The code and its length for every value of a table (canonical codes, as the decoder rebuilds them).
struct HuffmanCodes {
    uint16_t code[256] = {};
    uint8_t length[256] = {};
};

// Canonical assignment: codes of one length are consecutive, and after each length the counter
// doubles. For counts {0, 2, 1, …} with values a, b, c, length 1 gives nothing, a and b get 00 and
// 01, the counter 2 doubles to 4, and c gets 100. Values not listed keep length 0.
HuffmanCodes buildCodes(const HuffmanSpec& spec) {
    HuffmanCodes codes;
    uint16_t code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec.bits[length - 1]; ++i, ++next) {
            codes.code[spec.values[next]] = code++;
            codes.length[spec.values[next]] = uint8_t(length);
        }
        code = uint16_t(code << 1);
    }
    return codes;
}

// Bits into bytes, most significant first, with a zero byte stuffed after every 0xFF.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void put(uint32_t bits, int count) {
        // Only the low m_count bits of m_buffer matter, so higher bits shifted out of the 32-bit
        // word do no harm. m_count is below 8 before each call, and counts stay at 16 or less.
        m_buffer = (m_buffer << count) | (bits & ((1u << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            const auto byte = uint8_t(m_buffer >> (m_count - 8));
            m_out.push_back(byte);
            // A 0xFF data byte would read as a marker, so a zero follows it.
            if (byte == 0xFF) m_out.push_back(0);
            m_count -= 8;
        }
    }
    // Pads the last byte with one-bits.
    void flush() {
        // The mask in put keeps only the needed ones: with 3 bits pending, 5 one-bits complete the
        // byte.
        if (m_count > 0) put(0x7F, 8 - m_count);
    }

private:
    std::vector<uint8_t>& m_out;
    uint32_t m_buffer = 0;
    int m_count = 0;
};

// The number of bits of |value| (its category), 0 for 0.
int category(int value) {
    // For example, -5 has magnitude 101 and category 3.
    unsigned magnitude = unsigned(value < 0 ? -value : value);
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// cos((2x + 1) u π / 16) scaled by C(u) / 2, so that a row transform is one sum.
struct DctTable {
    double factor[8][8];
    // With C(u)/2 in each factor, a row pass followed by a column pass gives the full
    // two-dimensional scale of C(u)C(v)/4.
    DctTable() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                factor[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
    }
};

const DctTable& dctTable() {
    // Built once on first use; the initialisation of a function-local static is thread-safe.
    static const DctTable table;
    return table;
}

// One 8×8 block of samples (0..255) to quantised coefficients in zig-zag order.
void transformBlock(const uint8_t samples[64], const QuantTable& quant, int out[64]) {
    const DctTable& dct = dctTable();
    double rows[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            // Subtracting 128 centres the samples on zero before the transform.
            for (int x = 0; x < 8; ++x) sum += dct.factor[u][x] * (samples[y * 8 + x] - 128);
            rows[y * 8 + u] = sum;
        }
    for (int k = 0; k < 64; ++k) {
        const int natural = kZigZag[k];
        // The output index k is zig-zag, but quant and the factor rows are indexed by the natural
        // position v*8+u.
        const int v = natural / 8, u = natural % 8;
        double sum = 0;
        for (int y = 0; y < 8; ++y) sum += dct.factor[v][y] * rows[y * 8 + u];
        const int value = int(std::lround(sum / quant[size_t(natural)]));
        // The clamp bounds the category of any AC value at 10.
        out[k] = std::clamp(value, -1023, 1023);
    }
}

class Encoder {
public:
    // m_bits is bound to out and writes after the headers; m_out is declared before m_bits, so
    // both refer to the same vector in that order.
    Encoder(const RgbImage& image, int quality, std::vector<uint8_t>& out)
        : m_image(image),
          m_luminance(ScaledQuantTable(kLuminanceTable, quality)),
          m_chrominance(ScaledQuantTable(kChrominanceTable, quality)),
          m_out(out),
          m_bits(out) {}

    void run() {
        writeHeaders();
        for (int top = 0; top < m_image.height; top += 16)
            for (int left = 0; left < m_image.width; left += 16) encodeUnit(left, top);
        // Pending bits must be padded out before the end marker, or the marker would be
        // misaligned.
        m_bits.flush();
        marker(0xD9);
    }

private:
    void marker(uint8_t code) {
        m_out.push_back(0xFF);
        m_out.push_back(code);
    }
    void word(unsigned value) {
        m_out.push_back(uint8_t(value >> 8));
        m_out.push_back(uint8_t(value));
    }
    void bytes(std::initializer_list<uint8_t> values) { m_out.insert(m_out.end(), values); }

    void writeHeaders() {
        marker(0xD8);
        marker(0xE0);  // JFIF 1.01, no density unit, aspect 1:1, no thumbnail
        word(16);
        // 14 bytes after the 2-byte length give the declared 16.
        bytes({'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        marker(0xDB);
        // Each table is one precision/id byte plus 64 entries.
        word(2 + 2 * 65);
        for (int table = 0; table < 2; ++table) {
            m_out.push_back(uint8_t(table));  // 8-bit entries
            const QuantTable& quant = table == 0 ? m_luminance : m_chrominance;
            // Entries go out in zig-zag order, the order the file format expects and the order
            // transformBlock's output uses.
            for (uint8_t natural : kZigZag) m_out.push_back(quant[natural]);
        }
        marker(0xC0);
        // Precision, height, width and component count take 6 bytes, and three components take 3
        // bytes each. Height comes before width.
        word(8 + 3 * 3);
        m_out.push_back(8);
        word(unsigned(m_image.height));
        word(unsigned(m_image.width));
        // The component layout declared here must match the block order of encodeUnit: four
        // luminance blocks, then one Cb and one Cr block.
        bytes({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
        writeHuffmanTable(0x00, kDcLuminance);
        writeHuffmanTable(0x10, kAcLuminance);
        writeHuffmanTable(0x01, kDcChrominance);
        writeHuffmanTable(0x11, kAcChrominance);
        marker(0xDA);
        word(6 + 2 * 3);
        // Names the three components with their table ids and ends with the parameters for a
        // single baseline scan over coefficients 0 to 63.
        bytes({3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    }

    void writeHuffmanTable(uint8_t classAndId, const HuffmanSpec& spec) {
        marker(0xC4);
        // Two length bytes, the class/id byte, 16 counts and the values.
        word(unsigned(2 + 1 + 16 + spec.values.size()));
        m_out.push_back(classAndId);
        m_out.insert(m_out.end(), std::begin(spec.bits), std::end(spec.bits));
        m_out.insert(m_out.end(), spec.values.begin(), spec.values.end());
    }

    // The YCbCr of the pixel at (x, y), with the edges repeated past the right and bottom.
    void colour(int x, int y, int& luma, int& cb, int& cr) const {
        // Clamping repeats the last column and row, so units that extend past the image edge are
        // filled.
        const uint8_t* p = m_image.pixel(std::min(x, m_image.width - 1), std::min(y, m_image.height - 1));
        const int r = p[0], g = p[1], b = p[2];
        // Fixed point with 16 fraction bits; the luminance weights sum to 65536, so white gives
        // 255, and adding 32768 rounds.
        luma = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
        // The Cb and Cr weights each sum to zero, so any grey gives (128 << 16 + 32767) >> 16 =
        // 128. The results always stay within 0..255, so the shifts never see a negative sum.
        cb = (-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32767) >> 16;
        cr = (32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32767) >> 16;
    }

    // One 16×16 unit: four luminance blocks, then one block of each chrominance component.
    void encodeUnit(int left, int top) {
        uint8_t luma[4][64];
        int cbSum[64] = {}, crSum[64] = {};
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < 16; ++dx) {
                int y = 0, cb = 0, cr = 0;
                colour(left + dx, top + dy, y, cb, cr);
                // Block index (dy / 8) * 2 + dx / 8 orders the four luminance blocks top-left,
                // top-right, bottom-left, bottom-right.
                luma[(dy / 8) * 2 + dx / 8][(dy % 8) * 8 + dx % 8] = uint8_t(y);
                cbSum[(dy / 2) * 8 + dx / 2] += cb;
                crSum[(dy / 2) * 8 + dx / 2] += cr;
            }
        uint8_t cbBlock[64], crBlock[64];
        for (int i = 0; i < 64; ++i) {
            // Averages four samples with rounding: 100 + 101 + 101 + 102 = 404, and (404 + 2) >> 2
            // = 101.
            cbBlock[i] = uint8_t((cbSum[i] + 2) >> 2);
            crBlock[i] = uint8_t((crSum[i] + 2) >> 2);
        }
        for (const uint8_t* block : luma) encodeBlock(block, m_luminance, m_previousDc[0], m_dcLuma, m_acLuma);
        encodeBlock(cbBlock, m_chrominance, m_previousDc[1], m_dcChroma, m_acChroma);
        encodeBlock(crBlock, m_chrominance, m_previousDc[2], m_dcChroma, m_acChroma);
    }

    void putValue(const HuffmanCodes& codes, int symbol, int value, int size) {
        m_bits.put(codes.code[symbol], codes.length[symbol]);
        // Negative values are written as value - 1 in size bits: -3 with size 2 becomes -4, whose
        // low bits are 00, while 3 is 11.
        if (size > 0) m_bits.put(uint32_t(value < 0 ? value - 1 : value), size);
    }

    void encodeBlock(const uint8_t samples[64], const QuantTable& quant, int& previousDc,
                     const HuffmanCodes& dcCodes, const HuffmanCodes& acCodes) {
        int coefficients[64];
        transformBlock(samples, quant, coefficients);
        // previousDc advances by the clamped difference, so it tracks what a decoder reconstructs
        // even when a jump is clamped.
        const int difference = std::clamp(coefficients[0] - previousDc, -2047, 2047);
        previousDc += difference;
        putValue(dcCodes, category(difference), difference, category(difference));
        int run = 0;
        for (int k = 1; k < 64; ++k) {
            const int value = coefficients[k];
            if (value == 0) {
                ++run;
                continue;
            }
            // Runs of 16 or more zeros before a nonzero value are sent as 0xF0 symbols, leaving a
            // run of at most 15 for the combined symbol.
            for (; run >= 16; run -= 16) putValue(acCodes, 0xF0, 0, 0);
            const int size = category(value);
            putValue(acCodes, (run << 4) | size, value, size);
            run = 0;
        }
        // The end-of-block symbol is sent only when zeros remain; a block whose last coefficient
        // is nonzero needs none.
        if (run > 0) putValue(acCodes, 0x00, 0, 0);
    }

    const RgbImage& m_image;
    const QuantTable m_luminance;
    const QuantTable m_chrominance;
    std::vector<uint8_t>& m_out;
    BitWriter m_bits;
    // All three predictions start at zero and are never reset, since the stream has no restart
    // markers.
    int m_previousDc[3] = {};
    const HuffmanCodes m_dcLuma = buildCodes(kDcLuminance);
    const HuffmanCodes m_acLuma = buildCodes(kAcLuminance);
    const HuffmanCodes m_dcChroma = buildCodes(kDcChrominance);
    const HuffmanCodes m_acChroma = buildCodes(kAcChrominance);
};

}  // namespace

const QuantTable& StandardLuminanceTable() {
    return kLuminanceTable;
}

const QuantTable& StandardChrominanceTable() {
    return kChrominanceTable;
}

QuantTable ScaledQuantTable(const QuantTable& base, int quality) {
    quality = std::clamp(quality, 1, 100);
    // Quality 75 gives factor 50, turning 16 into (800 + 50) / 100 = 8. Quality 50 keeps the
    // tables, 100 makes every entry 1, and 1 clamps most entries to 255.
    const int factor = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    QuantTable scaled{};
    for (size_t i = 0; i < 64; ++i) scaled[i] = uint8_t(std::clamp((base[i] * factor + 50) / 100, 1, 255));
    return scaled;
}

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
    // The frame header stores both sizes in 16 bits, so larger images, like invalid ones, give an
    // empty result.
    if (!image.valid() || image.width > 65535 || image.height > 65535) return {};
    std::vector<uint8_t> out;
    out.reserve(size_t(image.width) * size_t(image.height) / 4 + 1024);
    Encoder(image, quality, out).run();
    return out;
}

JpegFileResult EncodeBmpFileAsJpeg(const std::string& bmpPath, const std::string& jpgPath, int quality) {
    const std::optional<RgbImage> image = ReadBmpFile(bmpPath);
    if (!image) return JpegFileResult::BitmapUnreadable;
    if (!WriteWholeFile(jpgPath, EncodeJpeg(*image, quality))) return JpegFileResult::CannotCreateFile;
    return JpegFileResult::Written;
}

}  // namespace WexoCommon
