// Scan-to-line latency of the sales window: from Enter in the code box to the new line in the list, against
// the reference back office holding a large catalogue, over loopback, offscreen. The sale is cleared every
// 50 scans, outside the timing, as a cashier's sales are.
//
// Usage: bench_scan [products=100000] [scans=1000]
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/Settings.h"
#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "sales/CVelmarindoDlg.h"
#include "tests/e2e/LiveBackOffice.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/WindowThreadRelay.h"

namespace {

constexpr int kLinesPerSale = 50;

// The barcodes the back office gives its generated products: "20", ten digits of the product's number
// and the EAN-13 check digit.
std::string generatedBarcode(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "20%010d", number);
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    return std::string(digits) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

class SockSink final : public Protocol::PacketSink {
public:
    explicit SockSink(WexoCommon::CWexoSock& sock) : m_sock(sock) {}
    bool Send(const uint8_t* data, size_t length) override { return m_sock.Send(data, length); }

private:
    WexoCommon::CWexoSock& m_sock;
};

class Silent final : public Protocol::SendFailureReporter {
public:
    void reportSendFailure(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

class LoginCatcher final : public Protocol::ReplyHandler {
public:
    void onReply(Protocol::Command, uint32_t, const uint8_t* body, size_t length) override {
        int count = 1;
        ok = Protocol::ParseMessage(body, length, &session, count) == Protocol::kCodecOk &&
             session.result == 0;
        answered = true;
    }
    Protocol::SessionInfo session;
    bool answered = false;
    bool ok = false;
};

// CPU time of the calling thread: the window thread's own work, whatever else the machine runs.
double windowThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double percentile(std::vector<double> sorted, double fraction) {
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1,
                           static_cast<size_t>(fraction * static_cast<double>(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int scans = argc > 2 ? std::atoi(argv[2]) : 1000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    E2E::ServerProcess server(":memory:", {"--large-products", std::to_string(products), "--quiet"});
    if (!server.running()) return 1;
    const std::filesystem::path folder = E2E::MakeProgramFolder(server.port());
    // The window reads pelgo.ini from the current folder: none here, so no scale labels and no display.
    std::filesystem::current_path(folder);

    Protocol::ReplyDispatcher dispatcher;
    WexoWidgets::WindowThreadRelay relay(
        [&](const uint8_t* data, size_t length) { dispatcher.dispatch(data, length); },
        [&] { dispatcher.connectionLost(); });
    WexoCommon::CWexoSock sock(folder.string());
    SockSink sink(sock);
    Protocol::PackProtocol codec;
    Silent reporter;
    Protocol::RequestSender sender(sink, codec, reporter);
    LoginCatcher login;
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, &login);
    if (!sock.Init("local", &relay, "TABLE_DATA_SERVER_IP", "TABLE_DATA_SERVER_PORT", 150) || !sock.Connect())
        return 1;
    Protocol::SessionInfo none;
    (void)sender.send<Protocol::Command::Login>(
        none, 0, {"cashier", WexoCommon::LoginPasswordDigest("cashier", "123456"), 2}, {"pack", "send"});
    if (!QTest::qWaitFor([&] { return login.answered; }, 10000) || !login.ok) return 1;

    WexoWidgets::MessageBoxRecorder boxes;
    WexoCommon::PelgoSettings terminal;
    Sales::CVelmarindoDlg window(
        Sales::SalesWindowServices{login.session, sender, dispatcher, boxes, terminal});
    window.show();

    std::mt19937 random(2026);
    std::uniform_int_distribution<int> pick(0, products - 1);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(scans));
    const double cpuBefore = windowThreadCpuMicros();
    for (int scan = 0; scan < scans; ++scan) {
        if (scan % kLinesPerSale == 0) window.clearSale();
        const int before = window.list().rowCount();
        window.codeBox().setText(QString::fromStdString(generatedBarcode(pick(random))));
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(&window.codeBox(), Qt::Key_Return);
        while (window.list().rowCount() == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
            if (timer.elapsed() > 10000) {
                std::fprintf(stderr, "scan %d: no line after 10 s\n", scan);
                return 1;
            }
        }
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    // Drawing the last line and what the scans left to draw belongs to the scans' cost.
    QTest::qWait(50);
    const double cpuPerScan = (windowThreadCpuMicros() - cpuBefore) / scans;
    std::printf(
        "scan to line, %d scans over %d products: p50 %.0f us, p99 %.0f us, max %.0f us; "
        "window thread CPU %.0f us per scan (painting included)\n",
        scans, products, percentile(micros, 0.50), percentile(micros, 0.99), percentile(micros, 1.0),
        cpuPerScan);
    if (!boxes.texts().isEmpty()) std::printf("unexpected message: %s\n", qPrintable(boxes.texts().front()));

    window.hide();
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, nullptr);
    sock.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
