// A pseudo terminal standing in for a serial port: the code under test opens `slave()`, the test reads what
// it wrote from the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace TestSupport {

class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = ::ptsname(m_master);
    }
    ~PseudoTerminal() {
        if (m_master >= 0) ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    [[nodiscard]] bool ok() const { return !m_slave.empty(); }
    [[nodiscard]] int master() const { return m_master; }
    [[nodiscard]] const std::string& slave() const { return m_slave; }

    // Everything the slave side wrote, read until every opener of the slave has closed it (the master then
    // reads EIO) or until nothing comes for half a second.
    [[nodiscard]] std::string received() const {
        std::string bytes;
        for (;;) {
            pollfd wait{m_master, POLLIN, 0};
            if (::poll(&wait, 1, 500) <= 0) return bytes;
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int m_master = -1;
    std::string m_slave;
};

}  // namespace TestSupport
