// Loading (and saving) a 10 MB document shaped like the network list: one root, many entries with a
// Chinese name, a Chinese label, the four server attributes and an order index. The file is generated
// once into a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/WexoTree.h"

using WexoCommon::WexoTree;
namespace fs = std::filesystem;

namespace {

// 10u << 20 is 10,485,760 bytes. Generation stops once the serialised text reaches at least this
// size.
constexpr size_t kTargetBytes = 10u << 20;

WexoTree makeNetworkList() {
    WexoTree root("网络列表");
    std::string xml;
    // The condition tests `xml`, which is refreshed only when i is 0, 4096, 8192 and so on. The
    // tree can therefore grow by up to 4095 entries past the target before the loop notices.
    // Serialising after every entry would mean re-serialising an ever larger tree each time.
    for (int i = 0; xml.size() < kTargetBytes; ++i) {
        WexoTree entry;
        entry.GetText() = "电信线路 " + std::to_string(i) + " <主> & \"备\"";
        entry.SetAttr("TABLE_DATA_SERVER_IP", "10.0." + std::to_string(i % 256) + ".8");
        entry.SetAttr("TABLE_DATA_SERVER_PORT", 9000 + i % 1000);
        entry.SetAttr("UPLOAD_HOST", "img" + std::to_string(i % 10) + ".example.cn");
        entry.SetAttr("UPLOAD_URL", "/upload/photo.jsp?shop=" + std::to_string(i));
        // Names cycle through 5000 values, so from i = 5000 on, several children of the root share
        // a name. The running index i is passed as the third argument.
        root.AddChild("网点" + std::to_string(i % 5000), entry, i);
        if (i % 4096 == 0) {
            xml.clear();
            (void)root.ToXML(xml);
        }
    }
    return root;
}

// The fixture is built once, on the first call to fixture() from either benchmark, and both
// benchmarks share it. The destructor removes the folder at program exit. If the generated file
// cannot be saved, the whole run aborts.
struct Fixture {
    fs::path dir;
    std::string file;
    size_t bytes = 0;
    Fixture() {
        dir = fs::temp_directory_path() / ("wexo_xml_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        file = (dir / "isp.xml").string();
        if (!makeNetworkList().SaveToFile(file)) std::abort();
        // The size on disk, not the in-memory text, is what both benchmarks report throughput
        // against.
        bytes = fs::file_size(file);
    }
    ~Fixture() { fs::remove_all(dir); }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_LoadIsp10MB(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        WexoTree tree;
        if (!tree.LoadFromFile(f.file)) state.SkipWithError("load failed");
        // Passing FindChild()'s result to DoNotOptimize keeps the loaded tree in use, so the load
        // is not dropped.
        benchmark::DoNotOptimize(tree.FindChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
}
BENCHMARK(BM_LoadIsp10MB)->Unit(benchmark::kMillisecond);

void BM_SaveIsp10MB(benchmark::State& state) {
    const Fixture& f = fixture();
    WexoTree tree;
    // The load happens outside the timed loop, so only saving is measured. Each iteration
    // overwrites the same out.xml.
    if (!tree.LoadFromFile(f.file)) state.SkipWithError("load failed");
    const std::string out = (f.dir / "out.xml").string();
    for (auto _ : state) {
        if (!tree.SaveToFile(out)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_SaveIsp10MB)->Unit(benchmark::kMillisecond);

}  // namespace
