// The customer pole display on a serial port: the port object the sales window keeps, and the update that
// sends the running total to the display.
//
// Port number 0 is "COM1" and 1 is "COM2"; their devices are /dev/ttyS0 and /dev/ttyS1 unless the environment
// variables VELMARINDO_COM1 and VELMARINDO_COM2 name others (see platform/SerialPort.h); the settings dialog
// offers them as DisplayPorts() lists them. The line is 115200 baud, 8 data bits, no parity, 1 stop bit.
// The display shows the ASCII text it receives, nothing else is sent.
#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "common/Settings.h"
#include "platform/SerialPort.h"

namespace Sales {

inline constexpr char kDisplayOpenErrorText[] = "顾客屏幕串口打开错误!";
inline constexpr char kDisplayWriteErrorText[] = "顾客屏幕串口显示错误!";
inline constexpr char kEventObjectErrorText[] = "Can't create event object!";

// Where the display's messages go; the window layer shows each in a message box with an OK button. Called on
// the thread that updates the display, except the watcher's message, which comes from the watcher thread.
class DisplayMessageSink {
public:
    virtual ~DisplayMessageSink() = default;
    virtual void showMessage(const std::string& text) = 0;
};

// The serial port of the display. While the port is open, one watcher thread waits for port events (errors
// and hang-up) and for the stop event; it reads nothing. Open, Write, Read and Close are called from one
// thread at a time.
class CCMscom {
public:
    // `messages` receives the watcher's message; may be null.
    explicit CCMscom(DisplayMessageSink* messages = nullptr);
    ~CCMscom();
    CCMscom(const CCMscom&) = delete;
    CCMscom& operator=(const CCMscom&) = delete;

    // Opens port 0 ("COM1") or 1 ("COM2") exclusively with the display's line settings and starts the
    // watcher; closes a port that is still open first. False for any other number or when the device cannot
    // be opened or set up.
    [[nodiscard]] bool Open(int portNumber);
    // The number of bytes written before the write time-out (500 ms per byte); 0 on failure or when closed.
    [[nodiscard]] size_t Write(const void* data, size_t count);
    // The number of bytes read; each byte is waited for at most 500 ms.
    [[nodiscard]] size_t Read(void* buffer, size_t count);
    // Stops the watcher, waits for it to end, then closes the device; nothing when not open.
    void Close();

    bool isOpen() const { return m_open; }
    // The port name of the last Open ("COM1" or "COM2"), empty before the first.
    const std::string& portName() const { return m_portName; }

private:
    void watch();

    DisplayMessageSink* m_messages;
    Platform::SerialPort m_port;
    bool m_open = false;
    std::string m_portName;
    int m_stopEvent = -1;
    std::thread m_watcher;
};

// The display settings of pelgo.ini as the application object keeps them.
struct CustomerDisplaySettings {
    bool enabled = false;  // SYS_CHECK/SCREEN is 1
    int port = 0;          // CLIENT_SCREEN/COM
    bool operator==(const CustomerDisplaySettings&) const = default;

    static CustomerDisplaySettings fromPelgo(const WexoCommon::PelgoSettings& pelgo);
};

// The text the display shows for `total`: "%0.2f", at most 199 characters.
std::string CustomerDisplayText(double total);

// The display can be on port 0 ("COM1") or 1 ("COM2").
inline constexpr int kDisplayPortCount = 2;

// One port the settings dialog offers for the display.
struct DisplayPort {
    std::string name;    // "COM1" or "COM2"
    std::string device;  // the device CCMscom::Open opens for it
    bool operator==(const DisplayPort&) const = default;
};

// The ports the settings dialog lists, and the one rule that ties its saved value to the port the display
// opens: entry n of the list is port number n, so the index of the chosen entry (the saved value) opens
// the very device the entry names. COM1, then COM2, are listed while their device is available: named by
// VELMARINDO_COMn and present, or else a serial port of the machine in `sysClassTty` (see
// Platform::ListSerialPorts). The list stops at the first port that is not available, so that indexes
// and port numbers never part: a COM2 without a COM1 is reached by naming its device in VELMARINDO_COM1.
std::vector<DisplayPort> DisplayPorts(const std::string& sysClassTty = "/sys/class/tty");

enum class DisplayUpdate { Disabled, Shown, OpenFailed, WriteFailed };

// Shows `total` on the display, as every total recomputation of the sales window does: nothing at all when
// the display is disabled; otherwise one open-write-close cycle of `port`. A port that cannot be opened
// shows kDisplayOpenErrorText, a write of nothing kDisplayWriteErrorText, through `messages`.
DisplayUpdate UpdateCustomerDisplay(CCMscom& port, const CustomerDisplaySettings& settings, double total,
                                    DisplayMessageSink& messages);

}  // namespace Sales
