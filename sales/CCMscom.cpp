/*
 * Drives the serial port of a customer display. Open maps port number 0 or 1 to "COM1" or "COM2",
 * opens that device with fixed line settings and time-outs, then starts a watcher thread that
 * blocks in poll on an eventfd and the port handle. Close signals the eventfd, joins the watcher,
 * empties the eventfd's counter and closes the device; the destructor runs Close and then closes
 * the eventfd. DisplayPorts builds the port list for the settings dialog, and
 * UpdateCustomerDisplay runs one open-write-close cycle for each total, reporting failures through
 * the message sink.
 */
#include "sales/CCMscom.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Sales {

namespace {

constexpr Platform::SerialLineSettings kDisplayLine{115200, 'N', 8, 1};
constexpr Platform::SerialTimeouts kDisplayTimeouts{500, 500};

}  // namespace

CCMscom::CCMscom(DisplayMessageSink* messages)
    : m_messages(messages), m_stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CCMscom::~CCMscom() {
    Close();
    if (m_stopEvent >= 0) ::close(m_stopEvent);
}

bool CCMscom::Open(int portNumber) {
    // A port still open is shut and its watcher joined before m_watcher is assigned again;
    // assigning to a joinable std::thread would call std::terminate.
    Close();
    if (portNumber != 0 && portNumber != 1) return false;
    // The name is set before the device is tried, so a failed Open(1) still leaves "COM2" in
    // portName().
    m_portName = "COM" + std::to_string(portNumber + 1);
    const std::optional<std::string> device = Platform::SerialDevicePath(portNumber + 1);
    if (!device || !m_port.open(*device, kDisplayLine)) return false;
    m_port.setTimeouts(kDisplayTimeouts);

    m_open = true;
    try {
        m_watcher = std::thread(&CCMscom::watch, this);
    } catch (const std::system_error&) {
        // std::thread throws std::system_error when no thread can start; the port is closed so a
        // failed Open leaves nothing open.
        m_open = false;
        m_port.close();
        return false;
    }
    return true;
}

size_t CCMscom::Write(const void* data, size_t count) {
    // When closed this returns 0 without touching the port, which UpdateCustomerDisplay reports as
    // a write failure.
    return m_open ? m_port.write(data, count) : 0;
}

size_t CCMscom::Read(void* buffer, size_t count) {
    return m_open ? m_port.read(buffer, count) : 0;
}

void CCMscom::Close() {
    if (!m_open) return;
    // Cleared first, so a second Close, such as the destructor's after an explicit Close, returns
    // at once.
    m_open = false;
    if (m_stopEvent >= 0) {
        const uint64_t one = 1;
        // Adding 1 to the eventfd counter makes it readable, which wakes the watcher's poll with
        // POLLIN on entry 0.
        [[maybe_unused]] ssize_t n = ::write(m_stopEvent, &one, sizeof one);
    }
    // The watcher is joined before the device closes, so it never polls a closed handle.
    m_watcher.join();
    if (m_stopEvent >= 0) {
        uint64_t count = 0;
        // Reading resets the counter to zero; otherwise the watcher of the next Open would see
        // POLLIN at once and end.
        [[maybe_unused]] ssize_t n = ::read(m_stopEvent, &count, sizeof count);
    }
    m_port.close();
}

void CCMscom::watch() {
    if (m_stopEvent < 0) {
        if (m_messages) m_messages->showMessage(kEventObjectErrorText);
        return;
    }
    // Events 0 on the port: poll reports only its errors and hang-up, which need no answer; after one of
    // those the port is no longer watched, so the loop never spins.
    pollfd waits[2] = {{m_stopEvent, POLLIN, 0}, {m_port.handle(), 0, 0}};
    for (;;) {
        const int ready = ::poll(waits, 2, -1);
        // A signal interruption (EINTR) just polls again; any other poll error ends the watcher.
        if (ready < 0 && errno != EINTR) return;
        if (waits[0].revents & POLLIN) return;
        if (waits[1].revents) waits[1].fd = -1;
    }
}

CustomerDisplaySettings CustomerDisplaySettings::fromPelgo(const WexoCommon::PelgoSettings& pelgo) {
    return {pelgo.screen == 1, pelgo.com};
}

std::vector<DisplayPort> DisplayPorts(const std::string& sysClassTty) {
    const std::vector<std::string> machinePorts = Platform::ListSerialPorts(sysClassTty);
    std::vector<DisplayPort> ports;
    for (int portNumber = 0; portNumber < kDisplayPortCount; ++portNumber) {
        const int comNumber = portNumber + 1;
        const std::string variable = "VELMARINDO_COM" + std::to_string(comNumber);
        const char* named = std::getenv(variable.c_str());
        const std::optional<std::string> device = Platform::SerialDevicePath(comNumber);
        std::error_code error;
        const bool listed =
            std::find(machinePorts.begin(), machinePorts.end(), *device) != machinePorts.end();
        // A non-empty variable means the named device must exist (the error_code form of exists
        // does not throw, and an error counts as absent). Otherwise the device must appear in the
        // machine's list. Example: VELMARINDO_COM1 unset and /dev/ttyS0 listed gives COM1.
        const bool available = named && *named ? std::filesystem::exists(*device, error) : listed;
        if (!available) break;
        ports.push_back({"COM" + std::to_string(comNumber), *device});
    }
    return ports;
}

std::string CustomerDisplayText(double total) {
    char text[200];
    std::snprintf(text, sizeof text, "%0.2f", total);
    return text;
}

DisplayUpdate UpdateCustomerDisplay(CCMscom& port, const CustomerDisplaySettings& settings, double total,
                                    DisplayMessageSink& messages) {
    // A disabled display returns before the port is touched, so no message is shown.
    if (!settings.enabled) return DisplayUpdate::Disabled;
    if (!port.Open(settings.port)) {
        messages.showMessage(kDisplayOpenErrorText);
        return DisplayUpdate::OpenFailed;
    }
    const std::string text = CustomerDisplayText(total);
    DisplayUpdate result = DisplayUpdate::Shown;
    if (port.Write(text.data(), text.size()) == 0) {
        messages.showMessage(kDisplayWriteErrorText);
        result = DisplayUpdate::WriteFailed;
    }
    // The port is closed whether or not the write succeeded, so each update starts and stops its
    // own watcher.
    port.Close();
    return result;
}

}  // namespace Sales
