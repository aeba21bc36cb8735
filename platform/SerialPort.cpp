/*
 * Drives terminal devices as raw serial lines through termios and poll, and finds serial ports by
 * scanning sysfs entries. open locks the device, builds its termios settings with
 * ApplyLineSettings and applies them. Any failed step goes through fail, which records the reason
 * and closes the descriptor, so a SerialPort is either open and configured or closed. write and
 * read loop over the non-blocking descriptor and use poll to wait, within the limits in
 * m_timeouts.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// Digit runs compare as numbers, everything else byte by byte.
bool NaturalLess(const std::string& a, const std::string& b) {
    // i and j advance separately, because leading zeros make digit runs of different lengths
    // compare equal.
    size_t i = 0;
    size_t j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t iEnd = i;
            size_t jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            while (i + 1 < iEnd && a[i] == '0') ++i;
            while (j + 1 < jEnd && b[j] == '0') ++j;
            // Leading zeros were skipped but the last digit is kept, so "000" becomes "0"; a
            // shorter run is the smaller number, for example "2" before "10" in ttyS2 and ttyS10.
            std::string_view x(a.data() + i, iEnd - i);
            std::string_view y(b.data() + j, jEnd - j);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // The string with less left is smaller; the final a < b settles names that differ only in
    // leading zeros ("ttyS07" before "ttyS7"), so the order stays strict for std::sort.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

bool IsSerialPortEntry(const std::filesystem::path& entry) {
    std::error_code error;
    // Entries without a device link, such as virtual consoles, are not hardware ports.
    if (!std::filesystem::exists(entry / "device", error)) return false;
    std::ifstream typeFile(entry / "type");
    // A missing type file counts as a port, while an unreadable value counts as none.
    if (!typeFile) return true;
    int type = 0;
    return static_cast<bool>(typeFile >> type) && type != 0;
}

// Any other rate makes ApplyLineSettings fail, so open fails with EINVAL.
std::optional<speed_t> BaudConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return std::nullopt;
    }
}

std::optional<tcflag_t> DataBitsFlag(int bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

// The line settings on top of `t`, as a raw line without flow control; false for values a line cannot have.
bool ApplyLineSettings(termios& t, const SerialLineSettings& line) {
    const std::optional<speed_t> speed = BaudConstant(line.baud);
    const std::optional<tcflag_t> size = DataBitsFlag(line.dataBits);
    const bool parityKnown = line.parity == 'N' || line.parity == 'E' || line.parity == 'O';
    if (!speed || !size || !parityKnown || (line.stopBits != 1 && line.stopBits != 2)) return false;
    // cfmakeraw turns off canonical input, echo and output processing before the flags below are
    // set.
    cfmakeraw(&t);
    if (cfsetispeed(&t, *speed) != 0 || cfsetospeed(&t, *speed) != 0) return false;
    // Clears size, parity, stop-bit and RTS/CTS bits so only the requested ones remain; CLOCAL
    // ignores modem lines and CREAD enables the receiver.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | *size | CLOCAL | CREAD;
    if (line.parity != 'N') t.c_cflag |= PARENB | (line.parity == 'O' ? PARODD : 0);
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A read returns at once with what is buffered; read() does its waiting in poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, so poll returns at once, and the cap keeps the value within int.
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

std::optional<std::string> SerialDevicePath(int comNumber) {
    if (comNumber < 1) return std::nullopt;
    const std::string variable = "VELMARINDO_COM" + std::to_string(comNumber);
    // An empty variable counts as unset.
    if (const char* device = std::getenv(variable.c_str()); device && *device) return device;
    // For example, COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

std::vector<std::string> ListSerialPorts(const std::string& sysClassTty) {
    std::vector<std::string> names;
    std::error_code error;
    // When the directory cannot be read, error is set and the loop does not run, giving an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(sysClassTty, error)) {
        if (IsSerialPortEntry(entry.path())) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    // The prefix is added after sorting, so only the bare names are compared.
    for (std::string& name : names) name = "/dev/" + name;
    return names;
}

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open(const std::string& devicePath, const SerialLineSettings& line) {
    close();
    m_error.clear();
    // O_NONBLOCK keeps open and every later read and write from blocking; O_NOCTTY keeps the port
    // from becoming the controlling terminal.
    m_fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return fail("open " + devicePath);
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return fail("lock " + devicePath);
    if (::ioctl(m_fd, TIOCEXCL) != 0) return fail("exclusive mode of " + devicePath);
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0) return fail("read the line settings of " + devicePath);
    if (!ApplyLineSettings(settings, line)) {
        // ApplyLineSettings does not set errno, so fail would otherwise report a stale error.
        errno = EINVAL;
        return fail("line settings for " + devicePath);
    }
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0) return fail("write the line settings of " + devicePath);
    return true;
}

size_t SerialPort::write(const void* data, size_t count) {
    if (m_fd < 0) return 0;
    // The deadline covers the whole write: 100 bytes at 500 ms per byte allow 50 seconds in all.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.writePerByteMs) * count;
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(m_fd, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the output buffer is full, so the loop waits in poll for room.
        if (n < 0 && errno != EAGAIN) return 0;
        pollfd wait{m_fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, RemainingMs(deadline));
        // On time-out the count written so far is returned, which may be less than count.
        if (ready == 0) break;
        if (ready < 0 && errno != EINTR) return 0;
        if (ready > 0 && (wait.revents & (POLLERR | POLLNVAL))) return 0;
    }
    return written;
}

size_t SerialPort::read(void* buffer, size_t count) {
    if (m_fd < 0) return 0;
    char* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < count) {
        pollfd wait{m_fd, POLLIN, 0};
        // The interval restarts before each chunk, so a steady flow of bytes can make a read last
        // longer than one interval.
        const int ready = ::poll(&wait, 1, m_timeouts.readIntervalMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(m_fd, bytes + got, count - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void SerialPort::close() {
    if (m_fd < 0) return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::fail(const std::string& step) {
    // errno is read before close, so closing cannot change the reported reason.
    m_error = "cannot " + step + ": " + std::strerror(errno);
    close();
    return false;
}

}  // namespace Platform
