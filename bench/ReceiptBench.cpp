// Time to render a 200-line sale receipt, both stubs, to a PDF file (target: under 300 ms), and to the
// ESC/POS bytes of a counter printer (target: under 5 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QGuiApplication>
#include <filesystem>
#include <memory>

#include "platform/PrintDevice.h"
#include "sales/SaleReceipt.h"

namespace {

// A printer that cannot be had, so that only the PDF copy is rendered.
class NoPrinter : public Platform::PrintDevice {
public:
    bool open(bool) override { return false; }
    void setPaperSize(int, int) override {}
    int verticalDpi() const override { return 0; }
    int createFont(const std::string&, int) override { return -1; }
    void selectFont(int) override {}
    bool startDocument(const std::string&) override { return false; }
    int printableWidth() const override { return 0; }
    int printableHeight() const override { return 0; }
    Platform::TextExtent measure(std::string_view) const override { return {}; }
    void drawText(int, int, std::string_view) override {}
    void drawDottedLine(int, int, int) override {}
    bool newPage() override { return false; }
    bool endDocument() override { return false; }
};

std::vector<Protocol::ProductRecord> saleLines(size_t count) {
    std::vector<Protocol::ProductRecord> lines(count);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].productName = "商品名称" + std::to_string(i) + " 500g 精选装";
        lines[i].saleQuantity = float(1 + i % 3);
        lines[i].retailPrice = 12.5f;
        lines[i].memberPrice = 11.0f;
    }
    return lines;
}

Protocol::SessionInfo benchSession() {
    Protocol::SessionInfo session;
    session.merchantName = "鸿运超市";
    session.shopName = "中山路店";
    session.contactPhone = "0591-87654321";
    session.receiptFooter = "谢谢惠顾，欢迎再次光临 Thank you for shopping with us, please come again";
    return session;
}

// A member sale of `lines`, which must outlive it.
Sales::SaleReceiptData memberSale(const std::vector<Protocol::ProductRecord>& lines) {
    Sales::SaleReceiptData data;
    data.lines = lines;
    data.memberSale = true;
    data.memberName = "张三";
    data.serialNumber = "XS0001";
    data.amountDue = 4400;
    return data;
}

void BM_SaleReceiptToPdf(benchmark::State& state) {
    const std::vector<Protocol::ProductRecord> lines = saleLines(size_t(state.range(0)));
    const Protocol::SessionInfo session = benchSession();
    const Sales::SaleReceiptData data = memberSale(lines);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("receipt-bench-" + std::to_string(::getpid()));
    Receipts::ReceiptOutput output;
    output.makePrinter = [] { return std::make_unique<NoPrinter>(); };
    output.pdfFolder = folder.string();
    for (auto _ : state) {
        const Receipts::ReceiptResult result = Sales::printSaleReceipt(session, "cashier", data, output);
        if (!result.pdfPath) state.SkipWithError("no PDF written");
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaleReceiptToPdf)->Arg(200)->Unit(benchmark::kMillisecond);

// The receipt's layout run for both stubs, then every line cut to 32 columns and encoded as GBK with the
// printer's commands: what a sale costs before the bytes go to the printer.
void BM_SaleReceiptToEscPos(benchmark::State& state) {
    const std::vector<Protocol::ProductRecord> lines = saleLines(size_t(state.range(0)));
    const Sales::SaleReceiptData data = memberSale(lines);
    const Receipts::ReceiptJob job = Sales::makeSaleReceiptJob(benchSession(), "cashier", data);
    size_t bytes = 0;
    for (auto _ : state) {
        const Receipts::ReceiptDocument document = Receipts::composeReceipt(job, "sale", nullptr);
        const std::string escPos = Receipts::escPosJob(document, 32, true);
        bytes = escPos.size();
        benchmark::DoNotOptimize(escPos.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SaleReceiptToEscPos)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
