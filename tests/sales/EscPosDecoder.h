// Reads counter-printer bytes back as a printer would: printed lines with their style, and the commands
// (initialise, feed, cut, drawer pulse, status questions). Written from the command reference alone, with
// glibc's GBK converter, so that it shares nothing with the code that prints.
#pragma once

#include <string>
#include <vector>

namespace SalesTests {

struct EscPosItem {
    enum class Kind { Line, Initialise, ChineseMode, Feed, PartialCut, FullCut, DrawerPulse, StatusQuery, Unknown };
    Kind kind = Kind::Line;
    std::string text;  // Line: UTF-8; Unknown: the byte in hex
    bool bold = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    int value = 0;   // Feed: lines; StatusQuery: n; DrawerPulse: the pin (0 for pin 2, 1 for pin 5)
    int gbkBytes = 0;  // Line: its width in single-width characters
};

std::vector<EscPosItem> DecodeEscPos(const std::string& bytes);

// The printed lines only (texts), in order.
std::vector<std::string> PrintedLines(const std::vector<EscPosItem>& items);
// How many items of a kind.
int CountOf(const std::vector<EscPosItem>& items, EscPosItem::Kind kind);

}  // namespace SalesTests
