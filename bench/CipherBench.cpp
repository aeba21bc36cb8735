// Throughput of the whole-file cipher on a 64 MiB buffer with 1024-word blocks, and the cost of building
// a block permutation with each generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/WexoEncrypt.h"

using WexoCommon::WexoEncrypt;

namespace {

// 64 MiB, that is 67,108,864 bytes.
constexpr size_t kBufferBytes = size_t{64} << 20;

std::vector<unsigned char> randomBuffer(size_t length) {
    std::vector<unsigned char> bytes(length);
    // Fixed seed 1, so every run works on the same bytes.
    std::mt19937 rng(1);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

void BM_Encrypt64MiB(benchmark::State& state) {
    std::vector<unsigned char> buffer = randomBuffer(kBufferBytes);
    // The cipher is built outside the timed loop, so only Encrypt is measured.
    const WexoEncrypt cipher("收银密钥", 1024);
    for (auto _ : state) {
        // Works in place; each iteration encrypts the output of the one before, which does not
        // change the amount of work.
        cipher.Encrypt(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    // Bytes processed let the library report throughput per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}
BENCHMARK(BM_Encrypt64MiB)->Unit(benchmark::kMillisecond);

void BM_Decrypt64MiB(benchmark::State& state) {
    std::vector<unsigned char> buffer = randomBuffer(kBufferBytes);
    const WexoEncrypt cipher("收银密钥", 1024);
    for (auto _ : state) {
        cipher.Decrypt(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}
BENCHMARK(BM_Decrypt64MiB)->Unit(benchmark::kMillisecond);

void BM_BlockIndexFast(benchmark::State& state) {
    std::vector<int32_t> index(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Both generators get the same two constants, so their timings compare like for like.
        WexoEncrypt::GenerateBlockIndex_fast(index.data(), static_cast<int32_t>(index.size()), 0x705C4D50,
                                             0xDF40572B);
        benchmark::DoNotOptimize(index.data());
    }
}
BENCHMARK(BM_BlockIndexFast)->Arg(1024)->Arg(4096)->Arg(0x100000)->Unit(benchmark::kMicrosecond);

void BM_BlockIndexSlow(benchmark::State& state) {
    std::vector<int32_t> index(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        WexoEncrypt::GenerateBlockIndex_slow(index.data(), static_cast<int32_t>(index.size()), 0x705C4D50,
                                             0xDF40572B);
        benchmark::DoNotOptimize(index.data());
    }
}
// The slow generator is measured only up to 32,768 entries; the fast one goes up to 0x100000
// (1,048,576).
BENCHMARK(BM_BlockIndexSlow)->Arg(1024)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

}  // namespace
