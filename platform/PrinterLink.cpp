/*
 * Opens a link to a counter printer over a device file, a serial port or a TCP connection, and
 * sends an ESC/POS job through it. OpenPrinterLink chooses the opener from the address kind.
 * SendPrintJob opens the link and, on two-way links, can ask the three status questions before
 * writing. Any fault found stops the job before it is sent. Device files and sockets share one
 * descriptor-based link that waits with poll; serial ports go through SerialPort.
 */
#include "platform/PrinterLink.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/SerialPort.h"

namespace Platform {
namespace {

// The longest time a write may wait for the descriptor to accept more bytes.
constexpr int kWriteStallMs = 5000;

std::string systemError(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

// Waits for `events` on `fd`; false on a time-out or an error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd wait{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // POLLHUP or POLLERR also count as ready, so the following read or write meets the error at
    // once instead of waiting.
    return ready > 0 && (wait.revents & (events | POLLHUP | POLLERR));
}

// A descriptor the link owns: a device file or a connected socket.
class DescriptorLink final : public PrinterLink {
public:
    DescriptorLink(int fd, bool twoWay, bool socket) : m_fd(fd), m_twoWay(twoWay), m_socket(socket) {}
    // The link owns the descriptor and closes it when destroyed.
    ~DescriptorLink() override { ::close(m_fd); }

    bool twoWay() const override { return m_twoWay; }

    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            if (!waitFor(m_fd, POLLOUT, kWriteStallMs)) return false;
            // MSG_NOSIGNAL makes a closed peer return an error rather than raise SIGPIPE.
            const ssize_t n = m_socket ? ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                       : ::write(m_fd, bytes.data(), bytes.size());
            // Sockets are non-blocking, so EAGAIN after poll just means trying again.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            // Partial writes are allowed; the loop sends what is left.
            bytes.remove_prefix(size_t(n));
        }
        return true;
    }

    std::optional<uint8_t> readByte(int timeoutMs) override {
        if (!m_twoWay || !waitFor(m_fd, POLLIN, timeoutMs)) return std::nullopt;
        uint8_t byte = 0;
        if (::read(m_fd, &byte, 1) != 1) return std::nullopt;
        return byte;
    }

private:
    int m_fd;
    bool m_twoWay;
    bool m_socket;
};

class SerialLink final : public PrinterLink {
public:
    bool open(const std::string& device, int baud, std::string& error) {
        SerialLineSettings line;
        line.baud = baud;
        if (!m_port.open(device, line)) {
            error = m_port.errorText();
            return false;
        }
        return true;
    }
    bool twoWay() const override { return true; }
    bool write(std::string_view bytes) override {
        return m_port.write(bytes.data(), bytes.size()) == bytes.size();
    }
    std::optional<uint8_t> readByte(int timeoutMs) override {
        // The read time-out is set for each call, keeping the default per-byte write time-out.
        m_port.setTimeouts(SerialTimeouts{timeoutMs, SerialTimeouts{}.writePerByteMs});
        uint8_t byte = 0;
        if (m_port.read(&byte, 1) != 1) return std::nullopt;
        return byte;
    }

private:
    SerialPort m_port;
};

OpenedLink openDeviceFile(const std::string& path) {
    // O_APPEND makes writes to a plain file add to its end.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_APPEND);
    bool readable = fd >= 0;
    // A device that opens write-only still prints, but it cannot answer status queries.
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
    if (fd < 0) return {nullptr, systemError(path)};
    struct stat info {};
    // Only a character device answers; a plain file would read back its own contents.
    const bool twoWay = readable && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
    return {std::make_unique<DescriptorLink>(fd, twoWay, false), {}};
}

OpenedLink openSerialPort(const std::string& target, int baud) {
    std::string device = target;
    int com = 0;
    // "COM3" maps to the serial device for port 3 when one is known. Names such as "COMX" or
    // "COM3a" are used as given.
    if (target.size() > 3 && target.compare(0, 3, "COM") == 0) {
        const auto [end, error] = std::from_chars(target.data() + 3, target.data() + target.size(), com);
        if (error == std::errc() && end == target.data() + target.size())
            device = SerialDevicePath(com).value_or(target);
    }
    auto link = std::make_unique<SerialLink>();
    std::string error;
    if (!link->open(device, baud, error)) return {nullptr, error};
    return {std::move(link), {}};
}

// Connects within kConnectTimeoutMs to the first address of `target` that accepts.
OpenedLink connectNetwork(const std::string& target) {
    const auto hostPort = SplitHostPort(target);
    // Without a valid host:port, such as "printer" or "printer:0", the network link cannot be
    // opened.
    if (!hostPort) return {nullptr, target + ": 地址应为 主机:端口"};
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(hostPort->second);
    if (const int error = ::getaddrinfo(hostPort->first.c_str(), port.c_str(), &hints, &found); error != 0)
        return {nullptr, target + ": " + ::gai_strerror(error)};
    // Kept if no address yields a socket at all. Otherwise it is replaced by the last connect
    // error.
    std::string failure = target + ": " + std::strerror(EADDRNOTAVAIL);
    for (addrinfo* a = found; a; a = a->ai_next) {
        // A non-blocking connect lets the attempt be limited to kConnectTimeoutMs.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            socklen_t size = sizeof error;
            if (!waitFor(fd, POLLOUT, kConnectTimeoutMs))
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
        if (error == 0) {
            ::freeaddrinfo(found);
            return {std::make_unique<DescriptorLink>(fd, true, true), {}};
        }
        failure = target + ": " + std::strerror(error);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return {nullptr, failure};
}

// The fault the printer reports; nullopt when it does not answer as a printer does.
std::optional<EscPos::Fault> askStatus(PrinterLink& link) {
    uint8_t answers[3] = {};
    const uint8_t questions[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        // Each question is written and answered before the next, because the answers carry no tag.
        // Answers go into slots 0, 1 and 2 in question order, which is the order faultOf expects.
        if (!link.write(EscPos::statusQuery(questions[i]))) return std::nullopt;
        const std::optional<uint8_t> answer = link.readByte(kStatusTimeoutMs);
        // A missing or malformed byte means the status is unknown, not that there is a fault.
        if (!answer || !EscPos::isStatusByte(*answer)) return std::nullopt;
        answers[i] = *answer;
    }
    return EscPos::faultOf(answers[0], answers[1], answers[2]);
}

}  // namespace

std::optional<std::pair<std::string, int>> SplitHostPort(std::string_view target) {
    // The last colon splits the target, and brackets are stripped from the host. "[::1]:9100"
    // gives "::1" and 9100; "host:" and "host:70000" give nullopt.
    const size_t colon = target.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = target.substr(0, colon);
    const std::string_view portText = target.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (host.empty() || error != std::errc() || end != portText.data() + portText.size() || port < 1 ||
        port > 65535)
        return std::nullopt;
    return std::pair<std::string, int>(std::string(host), port);
}

OpenedLink OpenPrinterLink(const PrinterAddress& address) {
    switch (address.kind) {
        case PrinterKind::DeviceFile:
            return openDeviceFile(address.target);
        case PrinterKind::SerialPort:
            return openSerialPort(address.target, address.baud);
        case PrinterKind::Network:
            return connectNetwork(address.target);
        case PrinterKind::System:
            break;
    }
    // System printers are driven through PrintDevice, not this byte link.
    return {nullptr, "not a counter printer line"};
}

PrintOutcome SendPrintJob(const PrinterAddress& address, std::string_view job, bool checkStatus) {
    OpenedLink opened = OpenPrinterLink(address);
    if (!opened.link) return {PrintOutcome::Result::NoConnection, EscPos::Fault::None, opened.error};
    // One-way links cannot answer, and a status that cannot be read is not treated as a fault, so
    // printing goes ahead in both cases.
    if (checkStatus && opened.link->twoWay()) {
        const std::optional<EscPos::Fault> fault = askStatus(*opened.link);
        if (fault && *fault != EscPos::Fault::None) return {PrintOutcome::Result::Fault, *fault, {}};
    }
    if (!opened.link->write(job))
        return {PrintOutcome::Result::WriteFailed, EscPos::Fault::None, "写入中断或超时"};
    return {};
}

}  // namespace Platform
