// The command language of counter receipt printers (thermal roll printers): the bytes of the commands this
// system sends, a builder for a print job, and the reading of the printer's status answers.
//
// A job starts with ESC @ (initialise) and FS & (double-byte characters, GBK). Text goes out as GBK bytes
// ended by LF; ESC E n turns bold on or off and GS ! n sets the character size (0x01: double height). ESC d n
// feeds n lines, GS V 1 makes a partial cut, ESC p 0 t1 t2 pulses the cash drawer on connector pin 2.
// DLE EOT n asks for one status byte: n = 1 the printer, 2 the cause of being offline, 4 the paper sensor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::EscPos {

inline constexpr char kEsc = 0x1B;
inline constexpr char kGs = 0x1D;
inline constexpr char kFs = 0x1C;
inline constexpr char kDle = 0x10;
inline constexpr char kEot = 0x04;

// Drawer pulse: 25 × 2 ms on, 250 × 2 ms off.
inline constexpr uint8_t kDrawerOnTime = 25;
inline constexpr uint8_t kDrawerOffTime = 250;

struct TextStyle {
    bool bold = false;
    bool doubleHeight = false;
    bool operator==(const TextStyle&) const = default;
};

// The bytes of one print job, in the order they are added. Text is UTF-8 and goes out as GBK; a character
// GBK cannot write goes out as '?'.
class JobBuilder {
public:
    // ESC @ then FS &.
    JobBuilder& initialise();
    // One line of text in `style` (the style commands are sent only when the style changes), then LF.
    JobBuilder& line(std::string_view text, TextStyle style = {});
    // ESC d n.
    JobBuilder& feed(int lines);
    // GS V 1.
    JobBuilder& partialCut();
    // ESC p 0 t1 t2.
    JobBuilder& drawerPulse();

    const std::string& bytes() const { return m_bytes; }
    void reserve(size_t size) { m_bytes.reserve(size); }

private:
    void setStyle(TextStyle style);

    std::string m_bytes;
    TextStyle m_style;
};

// DLE EOT n.
std::string statusQuery(uint8_t n);
// Whether `answer` has the fixed bits of a status byte (bits 1 and 4 set, bits 0 and 7 clear).
bool isStatusByte(uint8_t answer);

enum class Fault { None, Offline, CoverOpen, PaperOut };

// The fault the three status bytes (answers to DLE EOT 1, 2 and 4) report; a cover open or paper out is
// named before the plain offline state they cause.
Fault faultOf(uint8_t printer, uint8_t offlineCause, uint8_t paper);

}  // namespace Platform::EscPos
