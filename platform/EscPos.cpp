/*
 * Builds ESC/POS byte sequences for receipt jobs and reads the printer's status answers.
 * JobBuilder appends commands to one byte string in call order. It remembers the last text style
 * it sent, so bold and size commands go out only when a line's style differs from the one before.
 * statusQuery, isStatusByte and faultOf work together: send a query, check that each answer byte
 * is a status byte, then combine the three answers into one fault.
 */
#include "platform/EscPos.h"

#include <algorithm>

#include "common/Gbk.h"

namespace Platform::EscPos {

JobBuilder& JobBuilder::initialise() {
    m_bytes += {kEsc, '@', kFs, '&'};
    // ESC @ returns the printer to its default modes, so the remembered style is reset to match.
    m_style = {};
    return *this;
}

void JobBuilder::setStyle(TextStyle style) {
    // Each attribute is compared on its own, so turning only bold on sends ESC E 1 and no GS !
    // command.
    if (style.bold != m_style.bold) m_bytes += {kEsc, 'E', char(style.bold ? 1 : 0)};
    if (style.doubleHeight != m_style.doubleHeight) m_bytes += {kGs, '!', char(style.doubleHeight ? 1 : 0)};
    m_style = style;
}

JobBuilder& JobBuilder::line(std::string_view text, TextStyle style) {
    setStyle(style);
    std::string gbk;
    if (!WexoCommon::Utf8ToGbk(text, gbk)) gbk = WexoCommon::Utf8ToGbkLossy(text);
    // A control byte inside a text would be taken for a command.
    std::replace_if(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    m_bytes += gbk;
    m_bytes += '\n';
    return *this;
}

JobBuilder& JobBuilder::feed(int lines) {
    // n is one byte: feed(300) sends 255 and feed(-1) sends 0.
    m_bytes += {kEsc, 'd', char(std::clamp(lines, 0, 255))};
    return *this;
}

JobBuilder& JobBuilder::partialCut() {
    m_bytes += {kGs, 'V', 1};
    return *this;
}

JobBuilder& JobBuilder::drawerPulse() {
    m_bytes += {kEsc, 'p', 0, char(kDrawerOnTime), char(kDrawerOffTime)};
    return *this;
}

std::string statusQuery(uint8_t n) {
    return {kDle, kEot, char(n)};
}

bool isStatusByte(uint8_t answer) {
    // The mask keeps bits 0, 1, 4 and 7. For example 0x16 & 0x93 = 0x12, which is accepted.
    return (answer & 0x93) == 0x12;
}

Fault faultOf(uint8_t printer, uint8_t offlineCause, uint8_t paper) {
    if (offlineCause & 0x04) return Fault::CoverOpen;
    if ((paper & 0x60) || (offlineCause & 0x20)) return Fault::PaperOut;
    if ((printer & 0x08) || (offlineCause & 0x40)) return Fault::Offline;
    return Fault::None;
}

}  // namespace Platform::EscPos
