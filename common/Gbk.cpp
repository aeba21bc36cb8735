/*
 * Converts between GBK and UTF-8 through two lookup tables built from glibc's iconv on first use.
 * Decoding maps each valid lead/trail pair through the table and turns any other non-ASCII byte
 * into a private-use code point. Encoding walks the UTF-8 one code point at a time, looks up
 * two-byte codes and turns those private-use code points back into their bytes. The length and cut
 * helpers use the same per-character widths as the lossy encoder.
 */
#include "common/Gbk.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <vector>

namespace WexoCommon {
namespace {

// The raw code point for byte 0x80 is U+10FE80, which appendUtf8 writes as the four bytes F4 8F BA
// 80.
constexpr char32_t kRawByteBase = 0x10FE00;  // U+10FE00..U+10FEFF carry undecodable bytes
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Tables built once from glibc's GBK converter, keeping only the pairs that round-trip exactly.
struct GbkTables {
    // 126 lead bytes 0x81..0xFE by 192 trail slots 0x40..0xFF; slots never filled, such as trails
    // 0x7F and 0xFF, stay kInvalid.
    std::vector<char32_t> decode;         // index (lead-0x81)*192 + (trail-0x40) -> code point or kInvalid
    // Only BMP code points are indexed; since ASCII is never stored here, 0 can mean "no mapping".
    std::vector<uint16_t> encodeBmp;      // code point -> GBK bytes (lead<<8|trail), 0 = none
    GbkTables() : decode(126 * 192, kInvalid), encodeBmp(0x10000, 0) {
        iconv_t toU = iconv_open("UTF-32BE", "GBK");
        iconv_t fromU = iconv_open("GBK", "UTF-32BE");
        // If either converter cannot be opened the tables stay empty: every non-ASCII byte then
        // decodes as a raw code point, and only ASCII and raw code points can be encoded.
        if (toU == reinterpret_cast<iconv_t>(-1) || fromU == reinterpret_cast<iconv_t>(-1)) return;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                char32_t cp = convertPair(toU, lead, trail);
                // A code point already claimed by an earlier pair is skipped, so the first pair in
                // byte order is the one it encodes to and both tables stay one-to-one.
                if (cp == kInvalid || cp < 0x80 || cp > 0xFFFF || encodeBmp[cp] != 0) continue;
                if (!encodesBack(fromU, cp, lead, trail)) continue;
                decode[(lead - 0x81) * 192 + (trail - 0x40)] = cp;
                encodeBmp[cp] = static_cast<uint16_t>(lead << 8 | trail);
            }
        }
        iconv_close(toU);
        iconv_close(fromU);
    }

    static char32_t convertPair(iconv_t cd, unsigned lead, unsigned trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8];
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        // Resets the converter's shift state so that one pair's failure cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly 4 output bytes used means the pair produced a single UTF-32 code point.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
            outLeft != 4)
            return kInvalid;
        return char32_t(out[0]) << 24 | char32_t(out[1]) << 16 | char32_t(out[2]) << 8 | out[3];
    }

    static bool encodesBack(iconv_t cd, char32_t cp, unsigned lead, unsigned trail) {
        char in[4] = {0, 0, static_cast<char>(cp >> 8), static_cast<char>(cp & 0xFF)};
        char out[8];
        char* inp = in;
        char* outp = out;
        size_t inLeft = 4, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // 6 of the 8 output bytes left means the code point encoded to exactly two bytes.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 6)
            return false;
        return static_cast<unsigned char>(out[0]) == lead && static_cast<unsigned char>(out[1]) == trail;
    }
};

// A function-local static: built on the first call, with C++ guaranteeing a single initialisation
// across threads, and reused afterwards.
const GbkTables& tables() {
    static const GbkTables t;
    return t;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one code point at `pos`, advancing it; kInvalid on malformed UTF-8 (pos advances by one).
char32_t nextUtf8(std::string_view s, size_t& pos) {
    unsigned char b = static_cast<unsigned char>(s[pos]);
    size_t extra;
    char32_t cp;
    if (b < 0x80) {
        ++pos;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07;
    } else {
        ++pos;
        return kInvalid;
    }
    // The lead needs `extra` continuation bytes after it; a sequence running past the end is
    // malformed.
    if (pos + extra >= s.size()) {
        ++pos;
        return kInvalid;
    }
    for (size_t i = 1; i <= extra; ++i) {
        unsigned char c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

// GBK bytes of one code point: 1 or 2 bytes written into `out`; 0 when unwritable.
int encodeOne(char32_t cp, char out[2]) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    // Private-use code points made by GbkToUtf8 turn back into their original single byte, which
    // keeps the round trip lossless.
    if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
        out[0] = static_cast<char>(cp - kRawByteBase);
        return 1;
    }
    if (cp > 0xFFFF) return 0;
    uint16_t code = tables().encodeBmp[cp];
    if (code == 0) return 0;
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    const GbkTables& t = tables();
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    for (size_t i = 0; i < gbk.size();) {
        unsigned char lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A lead byte at the very end of the input has no trail and falls through to the raw path.
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size()) {
            unsigned char trail = static_cast<unsigned char>(gbk[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE) {
                char32_t cp = t.decode[(lead - 0x81) * 192 + (trail - 0x40)];
                if (cp != kInvalid) {
                    appendUtf8(out, cp);
                    i += 2;
                    continue;
                }
            }
        }
        // Any byte not used up as a valid pair, such as 0x80 or a lead followed by 0x7F, is kept
        // as one raw code point, and the next byte is then decoded on its own.
        appendUtf8(out, kRawByteBase + lead);
        ++i;
    }
    return out;
}

bool Utf8ToGbk(std::string_view utf8, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    char bytes[2];
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextUtf8(utf8, pos);
        // Stops at the first malformed sequence or unwritable character; `out` then holds what was
        // converted before it.
        if (cp == kInvalid) return false;
        int n = encodeOne(cp, bytes);
        if (n == 0) return false;
        out.append(bytes, static_cast<size_t>(n));
    }
    return true;
}

std::string Utf8ToGbkLossy(std::string_view utf8) {
    std::string out;
    char bytes[2];
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextUtf8(utf8, pos);
        // A malformed sequence advances only one byte, so each bad byte yields its own '?'.
        int n = cp == kInvalid ? 0 : encodeOne(cp, bytes);
        if (n == 0) {
            out += '?';
        } else {
            out.append(bytes, static_cast<size_t>(n));
        }
    }
    return out;
}

size_t GbkLength(std::string_view utf8) {
    size_t length = 0;
    char bytes[2];
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextUtf8(utf8, pos);
        // Widths match Utf8ToGbkLossy: one byte for each '?' and for each malformed byte.
        int n = cp == kInvalid ? 1 : encodeOne(cp, bytes);
        length += n == 0 ? 1 : static_cast<size_t>(n);
    }
    return length;
}

std::string GbkCut(std::string_view utf8, size_t maxBytes) {
    size_t length = 0;
    char bytes[2];
    for (size_t pos = 0; pos < utf8.size();) {
        size_t start = pos;
        char32_t cp = nextUtf8(utf8, pos);
        int n = cp == kInvalid ? 1 : encodeOne(cp, bytes);
        size_t width = n == 0 ? 1 : static_cast<size_t>(n);
        // Returns the text before the first character that would overflow: "a中" with maxBytes 2
        // gives "a", because 中 needs two more bytes. The prefix is copied byte for byte, malformed
        // bytes included.
        if (length + width > maxBytes) return std::string(utf8.substr(0, start));
        length += width;
    }
    return std::string(utf8);
}

}  // namespace WexoCommon
