// Scan-to-line latency of the sales window: from Enter in the code box to the new line in the list, against
// the reference back office holding a large catalogue, over loopback, offscreen. Two cases: sales of up to
// 50 lines (the sale is cleared every 50 scans, outside the timing, as a cashier's sales are), and a long
// sale where every scan finds 200 lines already on it.
//
// Usage: bench_scan [products=100000] [scans=1000]
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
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
#include "testkit/widgets/LiveWindowSession.h"
#include "widgets/MessageBoxRecorder.h"

namespace {

constexpr int kLinesPerSale = 50;
constexpr int kLongSaleLines = 200;
constexpr int kNoLineMilliseconds = 10000;
constexpr int kSettleMilliseconds = 100;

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

// Lets the window finish what the last change left to do (layout, painting), so that the timing starts with
// an idle window, as a cashier's next scan does.
void settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSettleMilliseconds);
}

// Enter on `code` until the new line is in the list; the time in microseconds, or a negative value when no
// line came.
double scanOneCode(Sales::CVelmarindoDlg& window, const std::string& code) {
    const int before = window.list().rowCount();
    window.codeBox().setText(QString::fromStdString(code));
    QTimer giveUp;  // its expiry also wakes the event loop
    giveUp.setSingleShot(true);
    giveUp.start(kNoLineMilliseconds);
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&window.codeBox(), Qt::Key_Return);
    // The window thread sleeps until something comes, as in the cashier's event loop (the overload of
    // processEvents with a time limit does not sleep: it would spin and take a core from the back office).
    while (window.list().rowCount() == before) {
        if (!giveUp.isActive()) {
            std::fprintf(stderr, "no line after %d ms for %s\n", kNoLineMilliseconds, code.c_str());
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0;
}

struct ScanFigures {
    std::vector<double> micros;
    double cpuMicrosPerScan = 0;
};

// `scans` timed scans; `prepare(scan)` runs before each, outside the timing and the CPU time.
template <typename NextCode, typename Prepare>
ScanFigures measureScans(Sales::CVelmarindoDlg& window, int scans, NextCode nextCode, Prepare prepare) {
    ScanFigures figures;
    figures.micros.reserve(static_cast<size_t>(scans));
    double cpuOutside = 0;
    const double cpuBefore = windowThreadCpuMicros();
    for (int scan = 0; scan < scans; ++scan) {
        const double cpuBeforePrepare = windowThreadCpuMicros();
        prepare(scan);
        cpuOutside += windowThreadCpuMicros() - cpuBeforePrepare;
        const double micros = scanOneCode(window, nextCode());
        if (micros < 0) std::exit(1);
        figures.micros.push_back(micros);
        settle();  // what the new line leaves to draw belongs to the scan's CPU time
    }
    figures.cpuMicrosPerScan = (windowThreadCpuMicros() - cpuBefore - cpuOutside) / scans;
    return figures;
}

void printFigures(const char* what, int scans, int products, const ScanFigures& figures) {
    std::printf("%s, %d scans over %d products: p50 %.0f us, p99 %.0f us, max %.0f us; "
                "window thread CPU %.0f us per scan (painting included)\n",
                what, scans, products, percentile(figures.micros, 0.50), percentile(figures.micros, 0.99),
                percentile(figures.micros, 1.0), figures.cpuMicrosPerScan);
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
    const auto nextCode = [&] { return generatedBarcode(pick(random)); };

    const ScanFigures growing = measureScans(window, scans, nextCode, [&](int scan) {
        if (scan % kLinesPerSale != 0) return;
        window.clearSale();
        settle();
    });
    printFigures("scan to line, 0 to 49 lines on the sale", scans, products, growing);

    // A long sale: the lines of 200 scans are put back before every timed scan, so each scan adds the 201st
    // line.
    window.clearSale();
    for (int line = 0; line < kLongSaleLines; ++line) {
        if (scanOneCode(window, nextCode()) < 0) return 1;
    }
    const std::vector<Protocol::ProductRecord> longSale = window.saleLines();
    const ScanFigures atLongSale = measureScans(window, scans, nextCode, [&](int) {
        window.clearSale();
        for (const Protocol::ProductRecord& line : longSale) window.appendQueryLine(line);
        settle();
    });
    printFigures("scan to line, 200 lines on the sale", scans, products, atLongSale);
    if (!boxes.texts().isEmpty()) std::printf("unexpected message: %s\n", qPrintable(boxes.texts().front()));

    window.hide();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
