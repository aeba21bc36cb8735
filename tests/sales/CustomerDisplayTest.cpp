/*
 * Drives the customer display through real pseudo terminals: VELMARINDO_COM1 and VELMARINDO_COM2
 * route COM ports to the terminal's slave, a CCMscom port opens it, and UpdateCustomerDisplay
 * writes the total while RecordingSink collects any message the cashier would see. The fixture
 * clears both variables around each test so routing never carries over between tests. Further
 * tests cover the display text, the settings taken from PelgoSettings, how COM numbers become
 * device paths, and how ports are listed from a sysfs-like tty class folder.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/SerialPort.h"
#include "sales/CCMscom.h"
#include "testkit/common/PseudoTerminal.h"

using namespace Sales;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using TestSupport::PseudoTerminal;

// Keeps every shown message so a test can assert the exact messages, or none; both members take
// the mutex, so an append and a copy never overlap.
class RecordingSink : public DisplayMessageSink {
public:
    void showMessage(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class CustomerDisplayTest : public ::testing::Test {
protected:
    // The variables are cleared so a COM number falls back to its default device unless the test
    // routes it.
    void SetUp() override {
        ASSERT_TRUE(m_terminal.ok());
        ::unsetenv("VELMARINDO_COM1");
        ::unsetenv("VELMARINDO_COM2");
    }
    void TearDown() override {
        ::unsetenv("VELMARINDO_COM1");
        ::unsetenv("VELMARINDO_COM2");
    }
    // Sets VELMARINDO_COM<n>, overwriting any earlier value, so COM n opens `device`.
    static void route(int comNumber, const std::string& device) {
        ::setenv(("VELMARINDO_COM" + std::to_string(comNumber)).c_str(), device.c_str(), 1);
    }

    PseudoTerminal m_terminal;
    RecordingSink m_sink;
};

// Settings are {enabled, port}; the tests route COM1 for port 0 and COM2 for port 1, so ports
// count from zero.
constexpr CustomerDisplaySettings kPort0{true, 0};
constexpr CustomerDisplaySettings kPort1{true, 1};

}  // namespace

TEST_F(CustomerDisplayTest, TotalArrivesAsItsTextAloneAt115200Baud8N1) {
    route(1, m_terminal.slave());
    CCMscom port(&m_sink);
    EXPECT_EQ(UpdateCustomerDisplay(port, kPort0, 12.5, m_sink), DisplayUpdate::Shown);
    // Only the total's text arrives, with no framing bytes or line end around it.
    EXPECT_EQ(m_terminal.received(), std::string("\x31\x32\x2E\x35\x30"));
    EXPECT_FALSE(port.isOpen()) << "the port is closed after each update";

    // The settings are read after the port has closed, so they show what the open left on the
    // line: 115200 baud, eight data bits, no parity, one stop bit, raw output.
    termios line{};
    ASSERT_EQ(::tcgetattr(m_terminal.master(), &line), 0);  // a master reports its slave's settings
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B115200));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u) << "bytes go out untranslated";

    // Each total is rounded to two decimals, e.g. 1234.567 gives 1234.57 and 0 gives 0.00; each
    // check expects received() to hold only the latest update.
    const std::pair<double, std::string> totals[] = {{0, "0.00"}, {1234.567, "1234.57"}, {3, "3.00"}};
    for (const auto& [total, text] : totals) {
        EXPECT_EQ(UpdateCustomerDisplay(port, kPort0, total, m_sink), DisplayUpdate::Shown);
        EXPECT_EQ(m_terminal.received(), text);
    }
    EXPECT_THAT(m_sink.messages(), IsEmpty());
}

// Port 1 must open COM2 even though COM1 is routed to a missing path; portName() reports the COM
// name, not the device path.
TEST_F(CustomerDisplayTest, PortOneIsCom2) {
    route(1, "/nonexistent/com1");
    route(2, m_terminal.slave());
    CCMscom port(&m_sink);
    EXPECT_EQ(UpdateCustomerDisplay(port, kPort1, 7.25, m_sink), DisplayUpdate::Shown);
    EXPECT_EQ(port.portName(), "COM2");
    EXPECT_EQ(m_terminal.received(), "7.25");
    EXPECT_THAT(m_sink.messages(), IsEmpty());
}

// With the display disabled every port number returns Disabled before any open, so portName()
// stays empty.
TEST_F(CustomerDisplayTest, DisabledDisplayTouchesNoPort) {
    route(1, m_terminal.slave());
    route(2, "/nonexistent/com2");
    CCMscom port(&m_sink);
    for (int portNumber : {0, 1, 2}) {
        EXPECT_EQ(UpdateCustomerDisplay(port, {false, portNumber}, 12.5, m_sink), DisplayUpdate::Disabled);
    }
    EXPECT_EQ(port.portName(), "") << "no open was tried";
    EXPECT_EQ(m_terminal.received(), "");
    EXPECT_THAT(m_sink.messages(), IsEmpty());
}

// Port 0 opens a file that is no terminal, port 1 a missing path, and -1 and 2 name no routed COM
// port; each must show the open message exactly once and leave the port closed.
TEST_F(CustomerDisplayTest, PortThatCannotBeOpenedShowsTheOpenMessage) {
    route(1, "/dev/null");  // exists, but is no terminal
    route(2, "/nonexistent/com2");
    for (int portNumber : {-1, 0, 1, 2}) {
        SCOPED_TRACE(portNumber);
        RecordingSink sink;
        CCMscom port(&sink);
        EXPECT_EQ(UpdateCustomerDisplay(port, {true, portNumber}, 12.5, sink), DisplayUpdate::OpenFailed);
        EXPECT_THAT(sink.messages(), ElementsAre("顾客屏幕串口打开错误!"));
        EXPECT_FALSE(port.isOpen());
    }
}

TEST_F(CustomerDisplayTest, WriteThatTimesOutShowsTheDisplayMessage) {
    route(1, m_terminal.slave());
    // Fill the line while the far end reads nothing, so the display's 500 ms per byte run out.
    const int filler = ::open(m_terminal.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(filler, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(filler, TCSANOW, &raw), 0);
    // The line buffers move bytes along in the background: full means nothing more went in after a pause.
    const std::string block(4096, 'x');
    // Each round writes until the non-blocking write refuses with EAGAIN; two rounds in a row that
    // get nothing in, 100 ms apart, count as full, and any byte written resets the count.
    for (int quietRounds = 0; quietRounds < 2;) {
        ssize_t roundBytes = 0;
        for (ssize_t n; (n = ::write(filler, block.data(), block.size())) > 0;) roundBytes += n;
        ASSERT_EQ(errno, EAGAIN);
        quietRounds = roundBytes == 0 ? quietRounds + 1 : 0;
        ::usleep(100 * 1000);
    }

    CCMscom port(&m_sink);
    // The open succeeds but the write to the full line times out, which must report WriteFailed,
    // show the display message once and close the port.
    EXPECT_EQ(UpdateCustomerDisplay(port, kPort0, 12.5, m_sink), DisplayUpdate::WriteFailed);
    EXPECT_THAT(m_sink.messages(), ElementsAre("顾客屏幕串口显示错误!"));
    EXPECT_FALSE(port.isOpen());
    ::close(filler);
}

TEST_F(CustomerDisplayTest, PortIsExclusiveUntilClosedAndReadsWhatArrives) {
    route(1, m_terminal.slave());
    CCMscom first(&m_sink);
    ASSERT_TRUE(first.Open(0));
    EXPECT_EQ(first.portName(), "COM1");
    {
        CCMscom second(&m_sink);
        EXPECT_FALSE(second.Open(0)) << "a second open of an open port fails";

        ASSERT_EQ(::write(m_terminal.master(), "ok", 2), 2);
        char answer[8] = {};
        // Read returns the two bytes available rather than waiting for eight; the zeroed buffer
        // keeps the text terminated for EXPECT_STREQ.
        EXPECT_EQ(first.Read(answer, sizeof answer), 2u);
        EXPECT_STREQ(answer, "ok");
        EXPECT_EQ(first.Write("1.00", 4), 4u);
        first.Close();
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(first.Write("2.00", 4), 0u) << "nothing is written to a closed port";

        ASSERT_TRUE(second.Open(0)) << "the port is free again once closed";
        ASSERT_TRUE(second.Open(0)) << "opening an open port reopens it";
        EXPECT_EQ(second.Write("3.00", 4), 4u);
    }
    // "2.00" is absent because it went to the closed port; the first and second ports' writes
    // arrive in order.
    EXPECT_EQ(m_terminal.received(), "1.003.00") << "destroying an open port closes it";
    EXPECT_TRUE(first.Open(0));
    EXPECT_THAT(m_sink.messages(), IsEmpty());
}

TEST(CustomerDisplayText, IsTheTotalWithTwoDecimalsCutTo199Characters) {
    EXPECT_EQ(CustomerDisplayText(12.5), "12.50");
    // 1e300 with two decimals needs 301 digits before the point and three after, so the text is
    // cut to 199 characters.
    EXPECT_EQ(CustomerDisplayText(1e300).size(), 199u);
}

TEST(CustomerDisplaySettings, OnlyScreenOneEnablesTheDisplay) {
    WexoCommon::PelgoSettings pelgo;
    pelgo.screen = 1;
    pelgo.com = 1;
    EXPECT_EQ(CustomerDisplaySettings::fromPelgo(pelgo), (CustomerDisplaySettings{true, 1}));
    pelgo.screen = 2;
    EXPECT_FALSE(CustomerDisplaySettings::fromPelgo(pelgo).enabled);
}

TEST(SerialDevicePath, ComNumbersMapToTtySUnlessTheEnvironmentNamesADevice) {
    ::unsetenv("VELMARINDO_COM2");
    // COM n maps to /dev/ttyS(n-1) unless its variable names a device; an empty variable counts as
    // unset, and COM 0 has no device.
    EXPECT_EQ(Platform::SerialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(Platform::SerialDevicePath(2), "/dev/ttyS1");
    ::setenv("VELMARINDO_COM2", "/dev/ttyUSB0", 1);
    EXPECT_EQ(Platform::SerialDevicePath(2), "/dev/ttyUSB0");
    ::setenv("VELMARINDO_COM2", "", 1);
    EXPECT_EQ(Platform::SerialDevicePath(2), "/dev/ttyS1") << "an empty variable names no device";
    ::unsetenv("VELMARINDO_COM2");
    EXPECT_EQ(Platform::SerialDevicePath(0), std::nullopt);
}

TEST(SerialPortList, ListsDeviceBackedPortsWithHardwareInNaturalOrder) {
    namespace fs = std::filesystem;
    // A folder per process id shaped like the tty class, removed first so leftovers from a run
    // with the same id add no entries.
    const fs::path root = fs::temp_directory_path() / ("tty-class-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // name, has a device link, UART type ("" for none)
    const std::tuple<const char*, bool, const char*> entries[] = {
        {"ttyS10", true, "4"}, {"ttyS2", true, "4"},  {"ttyS0", true, "4"},
        {"ttyS1", true, "0"},  {"ttyUSB0", true, ""}, {"ttyACM0", true, ""},
        {"tty1", false, ""},   {"ptmx", false, ""},   {"console", false, ""},
    };
    // A device link marks a hardware-backed port; a type of 0 drops the port, as ttyS1 shows,
    // while entries without a type file are kept.
    for (const auto& [name, hasDevice, type] : entries) {
        fs::create_directories(root / name);
        if (hasDevice) fs::create_directory_symlink(root, root / name / "device");
        if (*type) std::ofstream(root / name / "type") << type << "\n";
    }
    // Names compare naturally, e.g. ttyS2 before ttyS10; tty1, ptmx and console lack a device link
    // and are left out.
    EXPECT_THAT(Platform::ListSerialPorts(root.string()),
                ElementsAre("/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"));
    fs::remove_all(root);
    EXPECT_THAT(Platform::ListSerialPorts(root.string()), IsEmpty()) << "no tty class: no ports";
}

// Runs on the real /sys/class/tty: two calls must agree, each port needs a device entry, no
// virtual console may appear, and ttyS numbers must rise numerically.
TEST(SerialPortList, MachinePortsAreStableAndDeviceBacked) {
    const std::vector<std::string> ports = Platform::ListSerialPorts();
    EXPECT_EQ(Platform::ListSerialPorts(), ports);
    for (const std::string& port : ports) {
        SCOPED_TRACE(port);
        ASSERT_TRUE(port.starts_with("/dev/"));
        const std::filesystem::path entry = "/sys/class/tty/" + port.substr(5);
        EXPECT_TRUE(std::filesystem::exists(entry / "device"));
        // Index 8 is the first character after "/dev/tty", so a digit there marks a virtual
        // console name such as /dev/tty1.
        EXPECT_FALSE(port.size() > 8 && port.starts_with("/dev/tty") &&
                     std::isdigit(static_cast<unsigned char>(port[8])))
            << "virtual consoles are no serial ports";
    }
    std::vector<int> ttySNumbers;
    for (const std::string& port : ports) {
        if (port.starts_with("/dev/ttyS")) ttySNumbers.push_back(std::stoi(port.substr(9)));
    }
    EXPECT_TRUE(std::is_sorted(ttySNumbers.begin(), ttySNumbers.end())) << "numbers in numeric order";
}
