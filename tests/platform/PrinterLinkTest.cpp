// The counter printer's line: status answers read as faults, printer addresses, and a device file that is
// a plain file (wired one way: no questions are asked, the job is appended).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "platform/EscPos.h"
#include "platform/PrinterLink.h"

using namespace Platform;
using EscPos::Fault;

// Each case gives the three status answers, read as printer, offline cause and paper, together
// with the fault they must name. Paper near its end is not a fault, a cover open is named before
// paper out, and an error stop counts as offline.
TEST(PrinterStatus, AnswersNameTheFaultThatStopsThePrinter) {
    struct Case {
        const char* what;
        uint8_t printer, offlineCause, paper;
        Fault fault;
    };
    const Case cases[] = {
        {"ready", 0x12, 0x12, 0x12, Fault::None},
        {"paper near its end still prints", 0x12, 0x12, 0x1E, Fault::None},
        {"paper out", 0x1A, 0x32, 0x72, Fault::PaperOut},
        {"paper sensor alone", 0x12, 0x12, 0x72, Fault::PaperOut},
        {"cover open, named before the paper", 0x1A, 0x36, 0x72, Fault::CoverOpen},
        {"offline without a named cause", 0x1A, 0x12, 0x12, Fault::Offline},
        {"an error stop", 0x12, 0x52, 0x12, Fault::Offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscPos::faultOf(c.printer, c.offlineCause, c.paper), c.fault);
    }
    // Status bytes must have bits 1 and 4 set and bits 0 and 7 clear: 0x12 and 0x7E pass, while
    // 0x00 and 0x93 fail.
    EXPECT_TRUE(EscPos::isStatusByte(0x12));
    EXPECT_TRUE(EscPos::isStatusByte(0x7E));
    EXPECT_FALSE(EscPos::isStatusByte(0x00)) << "fixed bits 1 and 4 missing";
    EXPECT_FALSE(EscPos::isStatusByte(0x93)) << "fixed bits 0 and 7 set";
    // The query is three bytes, and the last one is the status number that was asked for.
    EXPECT_EQ(EscPos::statusQuery(4), std::string("\x10\x04\x04", 3));
}

TEST(PrinterAddress, HostAndPortAreSplitAndChecked) {
    using Split = std::optional<std::pair<std::string, int>>;
    // Brackets around an IPv6 host are removed, and the port comes back as a number.
    EXPECT_EQ(SplitHostPort("192.168.1.50:9100"), Split({"192.168.1.50", 9100}));
    EXPECT_EQ(SplitHostPort("printer.local:9100"), Split({"printer.local", 9100}));
    EXPECT_EQ(SplitHostPort("[fe80::1]:9100"), Split({"fe80::1", 9100}));
    // An empty host, an empty or non-numeric port, ports 0 and 65536, and empty brackets all give
    // nullopt, so only ports 1 to 65535 are accepted.
    for (const char* bad : {"printer", ":9100", "printer:", "printer:0", "printer:65536", "printer:91x", "[]:9"})
        EXPECT_EQ(SplitHostPort(bad), std::nullopt) << bad;
}

TEST(PrinterLink, APlainFileGetsTheJobAppendedWithoutQuestions) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("spool").toStdString();
    // Seeds the file so the check below can tell that the job was appended rather than written
    // over the file.
    std::ofstream(path) << "earlier";
    const PrinterAddress address{PrinterKind::DeviceFile, path, 9600};
    EXPECT_TRUE(SendPrintJob(address, "\x1b@job").printed());
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    EXPECT_EQ(content.str(), "earlier\x1b@job") << "a plain file never answers, so nothing is asked";

    // A device file that does not exist is NoConnection, and its detail names the path.
    const PrintOutcome missing = SendPrintJob({PrinterKind::DeviceFile, path + "-missing", 9600}, "x");
    EXPECT_EQ(missing.result, PrintOutcome::Result::NoConnection);
    EXPECT_NE(missing.detail.find("-missing"), std::string::npos) << missing.detail;
    // A network address without a port also fails as NoConnection.
    EXPECT_EQ(SendPrintJob({PrinterKind::Network, "no-port", 9600}, "x").result,
              PrintOutcome::Result::NoConnection);
}
