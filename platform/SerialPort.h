// Serial ports on termios.
//
// Port names: "COMn" (n >= 1) is the device /dev/ttyS<n-1>, unless the environment variable VELMARINDO_COMn
// names another device, for instance VELMARINDO_COM1=/dev/ttyUSB0 for a USB adapter or a pseudo terminal
// in tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The device of "COMn": $VELMARINDO_COMn when set and not empty, else /dev/ttyS<n-1>; nullopt for n < 1.
std::optional<std::string> SerialDevicePath(int comNumber);

// The serial ports of the machine, as "/dev/<name>", from the entries of `sysClassTty` (normally
// /sys/class/tty). An entry is a serial port when it is backed by a device (it has a "device" link, which
// virtual consoles and pseudo terminals lack) and, when it reports a UART type (file "type"), that type is
// not 0, the placeholder of a port without hardware. Ordered by name with digit runs compared as numbers
// (ttyS2 before ttyS10), so the order is the same on every call.
std::vector<std::string> ListSerialPorts(const std::string& sysClassTty = "/sys/class/tty");

struct SerialLineSettings {
    int baud = 115200;
    char parity = 'N';  // 'N', 'E' or 'O'
    int dataBits = 8;   // 5 to 8
    int stopBits = 1;   // 1 or 2
};

struct SerialTimeouts {
    int readIntervalMs = 500;  // a read returns once no byte has come for this long
    int writePerByteMs = 500;  // a write of n bytes gives up after n times this
};

// One open terminal device. Not thread-safe: one thread uses it at a time, except that another thread may
// wait on `handle()` for events while it is open.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing terminal device for reading and writing, exclusively (no other open of this
    // device by a program that honours the exclusive mode or the device's flock), as a raw line with
    // `line` applied to its current settings. On failure nothing stays open and errorText() says why.
    [[nodiscard]] bool open(const std::string& devicePath, const SerialLineSettings& line);
    void setTimeouts(const SerialTimeouts& timeouts) { m_timeouts = timeouts; }

    // Writes `count` bytes; returns the number written before the write time-out, 0 on an error.
    [[nodiscard]] size_t write(const void* data, size_t count);
    // Reads up to `count` bytes: waits at most one read interval for each byte; returns the number read.
    [[nodiscard]] size_t read(void* buffer, size_t count);
    // Closes the device, ending the exclusive mode; nothing when not open.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    const std::string& errorText() const { return m_error; }

private:
    bool fail(const std::string& step);

    int m_fd = -1;
    SerialTimeouts m_timeouts;
    std::string m_error;
};

}  // namespace Platform
