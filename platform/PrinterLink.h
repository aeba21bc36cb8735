// The line to a counter receipt printer: a device file (a USB printer such as /dev/usb/lp0), a serial port
// (termios, see platform/SerialPort.h) or a network printer's raw port (host:port, usually 9100); and one
// print job sent over it, with the printer's status asked first where the line carries answers back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/EscPos.h"

namespace Platform {

enum class PrinterKind { System = 0, DeviceFile = 1, SerialPort = 2, Network = 3 };

struct PrinterAddress {
    PrinterKind kind = PrinterKind::System;
    // DeviceFile: the device's path; SerialPort: a device path or "COMn"; Network: "host:port" or
    // "[v6 address]:port".
    std::string target;
    int baud = 9600;  // SerialPort only; 8 data bits, no parity, 1 stop bit
};

// "host:port" split; nullopt unless the host is not empty and the port is 1 to 65535.
std::optional<std::pair<std::string, int>> SplitHostPort(std::string_view target);

// An open line to the printer. Not thread-safe.
class PrinterLink {
public:
    virtual ~PrinterLink() = default;
    // Whether the printer's answers can be read on this line.
    [[nodiscard]] virtual bool twoWay() const = 0;
    // Writes every byte; false on an error or when the printer takes nothing for several seconds.
    [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
    // The next byte the printer sends, waiting at most `timeoutMs`.
    [[nodiscard]] virtual std::optional<uint8_t> readByte(int timeoutMs) = 0;
};

struct OpenedLink {
    std::unique_ptr<PrinterLink> link;  // null on failure
    std::string error;                  // why it failed, for the cashier
};

// Opens the line of a device file, serial port or network printer (a network printer gets
// kConnectTimeoutMs to accept). Fails for PrinterKind::System.
OpenedLink OpenPrinterLink(const PrinterAddress& address);

inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kStatusTimeoutMs = 1000;

struct PrintOutcome {
    enum class Result { Printed, Fault, NoConnection, WriteFailed };
    Result result = Result::Printed;
    EscPos::Fault fault = EscPos::Fault::None;  // Result::Fault
    std::string detail;                         // NoConnection, WriteFailed: why
    [[nodiscard]] bool printed() const { return result == Result::Printed; }
};

// Sends one job: opens the line; when `checkStatus` and the line is two-way, asks DLE EOT 1, 2 and 4 and
// stops on a reported fault without sending the job; then writes the job and closes the line. A printer
// that does not answer a question within kStatusTimeoutMs (or not as a printer does) is taken to be wired
// one way only, and the job is sent.
PrintOutcome SendPrintJob(const PrinterAddress& address, std::string_view job, bool checkStatus = true);

}  // namespace Platform
