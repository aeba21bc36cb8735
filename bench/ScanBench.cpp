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

#include "common/Settings.h"
#include "sales/CVelmarindoDlg.h"
#include "tests/e2e/LiveWindowSession.h"
#include "widgets/MessageBoxRecorder.h"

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

    // The window reads pelgo.ini from the current folder: none here, so no scale labels and no display.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-scan";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    WexoWidgets::MessageBoxRecorder boxes;
    E2E::LiveWindowSession live(boxes, {"--large-products", std::to_string(products), "--quiet"});
    if (!live.loggedIn()) return 1;
    WexoCommon::PelgoSettings terminal;
    Sales::CVelmarindoDlg window(
        Sales::SalesWindowServices{live.session, *live.sender, live.dispatcher, boxes, terminal});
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
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
