/*
 * Turns a printer byte stream back into items: line text gathers as GBK bytes and becomes one Line
 * item, converted to UTF-8, at each line feed, before a feed command and at the end. Bold, double
 * height and double width are state set by style commands and copied into each line as it is
 * flushed. Recognised commands become their own items and skip their parameter bytes; any other
 * control byte becomes an Unknown item with its hex value.
 */
#include "EscPosDecoder.h"

#include <iconv.h>

#include <cstdio>

namespace SalesTests {
namespace {

// Four output bytes per input byte is more than UTF-8 needs; input that is not valid GBK, or ends
// inside a character, yields the marker text instead of a partial line.
std::string gbkToUtf8(const std::string& gbk) {
    iconv_t converter = ::iconv_open("UTF-8", "GBK");
    if (converter == iconv_t(-1)) return "<no converter>";
    std::string in = gbk;
    std::string out(gbk.size() * 4 + 4, '\0');
    char* source = in.data();
    size_t sourceLeft = in.size();
    char* target = out.data();
    size_t targetLeft = out.size();
    const size_t done = ::iconv(converter, &source, &sourceLeft, &target, &targetLeft);
    ::iconv_close(converter);
    if (done == size_t(-1)) return "<not GBK>";
    out.resize(out.size() - targetLeft);
    return out;
}

// Two upper-case hex digits, e.g. 0x1B gives "1B".
std::string hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

std::vector<EscPosItem> DecodeEscPos(const std::string& bytes) {
    using Kind = EscPosItem::Kind;
    std::vector<EscPosItem> items;
    bool bold = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    std::string pending;  // GBK bytes of the line being printed
    // Reads past the end as 0, so a command cut short reads its missing parameters as zero, e.g. a
    // trailing ESC ! turns every style off.
    const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; };
    const auto command = [&](Kind kind, int value = 0) {
        EscPosItem item;
        item.kind = kind;
        item.value = value;
        items.push_back(item);
    };
    const auto flushLine = [&] {
        EscPosItem line;
        line.text = gbkToUtf8(pending);
        // The byte count, so a double-byte character counts as two single-width columns.
        line.gbkBytes = int(pending.size());
        line.bold = bold;
        line.doubleHeight = doubleHeight;
        line.doubleWidth = doubleWidth;
        items.push_back(line);
        pending.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = at(i);
        // A line feed flushes even an empty line, so blank lines appear as Line items with empty
        // text.
        if (c == 0x0A) {
            flushLine();
        } else if (c == 0x1B && at(i + 1) == '@') {
            bold = doubleHeight = doubleWidth = false;
            command(Kind::Initialise);
            i += 1;
        } else if (c == 0x1B && at(i + 1) == 'E') {
            bold = at(i + 2) & 1;
            i += 2;
        } else if (c == 0x1B && at(i + 1) == '!') {
            bold = at(i + 2) & 0x08;
            doubleHeight = at(i + 2) & 0x10;
            doubleWidth = at(i + 2) & 0x20;
            i += 2;
        } else if (c == 0x1D && at(i + 1) == '!') {
            doubleHeight = (at(i + 2) & 0x0F) >= 1;
            doubleWidth = (at(i + 2) & 0xF0) >= 0x10;
            i += 2;
        } else if (c == 0x1B && at(i + 1) == 'd') {
            if (!pending.empty()) flushLine();
            command(Kind::Feed, at(i + 2));
            i += 2;
        } else if (c == 0x1D && at(i + 1) == 'V') {
            const unsigned char m = at(i + 2);
            const bool withFeed = m == 65 || m == 66;
            const bool partial = m == 1 || m == 49 || m == 66;
            command(partial ? Kind::PartialCut : Kind::FullCut);
            i += withFeed ? 3 : 2;
        } else if (c == 0x1B && at(i + 1) == 'p') {
            command(Kind::DrawerPulse, at(i + 2) & 1);
            i += 4;
        } else if (c == 0x1C && at(i + 1) == '&') {
            command(Kind::ChineseMode);
            i += 1;
        } else if (c == 0x10 && at(i + 1) == 0x04) {
            command(Kind::StatusQuery, at(i + 2));
            i += 2;
        } else if (c < 0x20) {
            EscPosItem unknown;
            unknown.kind = Kind::Unknown;
            unknown.text = hex(c);
            items.push_back(unknown);
        } else {
            pending += char(c);
            // The trail byte of a double-byte character may look like anything from 0x40 up.
            if (c >= 0x81 && c <= 0xFE && i + 1 < bytes.size()) pending += bytes[++i];
        }
    }
    if (!pending.empty()) flushLine();
    return items;
}

// Drops commands and Unknown items, keeping blank lines as empty strings.
std::vector<std::string> PrintedLines(const std::vector<EscPosItem>& items) {
    std::vector<std::string> lines;
    for (const EscPosItem& item : items) {
        if (item.kind == EscPosItem::Kind::Line) lines.push_back(item.text);
    }
    return lines;
}

int CountOf(const std::vector<EscPosItem>& items, EscPosItem::Kind kind) {
    int count = 0;
    for (const EscPosItem& item : items) count += item.kind == kind ? 1 : 0;
    return count;
}

}  // namespace SalesTests
