#include "common/WexoEncrypt.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace WexoCommon {
namespace {

// The key used for an empty key: the setting WEXO_CIPHER_DEFAULT_KEY (environment) when it is set and not
// empty, else the shipped value.
constexpr std::string_view kShippedDefaultKey = "Wexo#Common$Cipher%Key&2009!Qz";
static_assert(kShippedDefaultKey.size() == 30);

std::string_view defaultKey() {
    const char* configured = std::getenv("WEXO_CIPHER_DEFAULT_KEY");
    return configured && *configured ? std::string_view(configured) : kShippedDefaultKey;
}

// The library's diagnostics go to a sink that discards them; callers act on return values only.
[[gnu::format(printf, 2, 3)]] void traceSink(int /*level*/, const char* /*format*/, ...) {}

// Measures a generator's run and reports it to the trace sink.
class GeneratorTimer {
public:
    GeneratorTimer(bool fast, int32_t count)
        : m_fast(fast), m_count(count), m_start(std::chrono::steady_clock::now()) {}
    ~GeneratorTimer() {
        auto elapsed = std::chrono::steady_clock::now() - m_start;
        int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        traceSink(0, "__FILE__='%s',__LINE__=%d", "Common/WexoEncrypt", __LINE__);
        if (m_fast)
            traceSink(1, "GenerateBlockIndex_fast used %d ms{intSize=%d}", ms, m_count);
        else
            traceSink(1, "GenerateBlockIndex_slow used %d ms{intSize=%d}", ms, m_count);
    }

private:
    bool m_fast;
    int32_t m_count;
    std::chrono::steady_clock::time_point m_start;
};

// The first slot of step i: (prev + hashB - i) mod count in unsigned 32-bit arithmetic.
uint32_t startSlot(uint32_t prev, uint32_t hashB, int32_t i, int32_t count) {
    return (prev + hashB - static_cast<uint32_t>(i)) % static_cast<uint32_t>(count);
}

}  // namespace

WexoEncrypt::WexoEncrypt(std::string_view key, int32_t blockWords)
    : m_key(key.empty() ? defaultKey() : key),
      m_hashA(HashA(m_key)),
      m_hashB(HashB(m_key)),
      // A block of 0 words would never advance through the buffer, so it is refused like the others.
      m_blockWords(blockWords < 1 || blockWords > kMaxBlockWords ? kDefaultBlockWords : blockWords),
      m_blockIndex(static_cast<size_t>(m_blockWords)) {
    GenerateBlockIndex_fast(m_blockIndex.data(), m_blockWords, m_hashA, m_hashB);
}

uint32_t WexoEncrypt::HashA(std::string_view key) {
    unsigned char acc[4] = {0, 0, 0, 0};
    const size_t length = key.size();
    for (size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(key[i]);
        acc[i % 4] ^= static_cast<unsigned char>(byte ^ (length - 1 - i));
    }
    return uint32_t(acc[0]) << 24 | uint32_t(acc[1]) << 16 | uint32_t(acc[2]) << 8 | uint32_t(acc[3]);
}

uint32_t WexoEncrypt::HashB(std::string_view key) {
    uint32_t h = 0;
    for (char c : key) h = h * 5 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// Each step takes the smallest free slot at or after the start slot, wrapping to the smallest free slot.
// `nextFree[s]` leads (through path halving) to the smallest free slot >= s; `count` means none.
void WexoEncrypt::GenerateBlockIndex_fast(int32_t* index, int32_t count, uint32_t hashA, uint32_t hashB) {
    if (count <= 0) return;
    GeneratorTimer timer(true, count);
    std::vector<int32_t> nextFree(static_cast<size_t>(count) + 1);
    for (int32_t s = 0; s <= count; ++s) nextFree[s] = s;
    auto find = [&nextFree](int32_t s) {
        while (nextFree[s] != s) {
            nextFree[s] = nextFree[nextFree[s]];
            s = nextFree[s];
        }
        return s;
    };
    uint32_t prev = hashA;
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = find(static_cast<int32_t>(startSlot(prev, hashB, i, count)));
        if (slot == count) slot = find(0);
        index[slot] = i;
        nextFree[slot] = slot + 1;
        prev = static_cast<uint32_t>(slot);
    }
}

void WexoEncrypt::GenerateBlockIndex_slow(int32_t* index, int32_t count, uint32_t hashA, uint32_t hashB) {
    if (count <= 0) return;
    GeneratorTimer timer(false, count);
    for (int32_t s = 0; s < count; ++s) index[s] = -1;
    uint32_t prev = hashA;
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = static_cast<int32_t>(startSlot(prev, hashB, i, count));
        while (index[slot] != -1) slot = (slot + 1) % count;
        index[slot] = i;
        prev = static_cast<uint32_t>(slot);
    }
}

void WexoEncrypt::Encrypt(void* buffer, size_t length) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    permute<true>(bytes, length);
    xorPass(bytes, length);
}

void WexoEncrypt::Decrypt(void* buffer, size_t length) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    xorPass(bytes, length);
    permute<false>(bytes, length);
}

// Forward: word i of a block becomes its word index[i]; backward puts it back. Full blocks while more
// than one block's bytes remain, then the rest as a tail of whole words with a permutation of its size.
template <bool Forward>
void WexoEncrypt::permute(unsigned char* buffer, size_t length) const {
    const size_t blockBytes = 4 * static_cast<size_t>(m_blockWords);
    std::vector<uint32_t> work(static_cast<size_t>(m_blockWords));
    auto apply = [&work](unsigned char* block, const int32_t* index, size_t words) {
        for (size_t i = 0; i < words; ++i) {
            if constexpr (Forward)
                std::memcpy(&work[i], block + 4 * static_cast<size_t>(index[i]), 4);
            else
                std::memcpy(&work[static_cast<size_t>(index[i])], block + 4 * i, 4);
        }
        std::memcpy(block, work.data(), 4 * words);
    };
    size_t done = 0;
    for (; length - done > blockBytes; done += blockBytes)
        apply(buffer + done, m_blockIndex.data(), m_blockWords);

    const size_t tailWords = (length - done) / 4;
    if (tailWords == 0) return;
    if (tailWords == static_cast<size_t>(m_blockWords)) {  // same size, same permutation
        apply(buffer + done, m_blockIndex.data(), tailWords);
        return;
    }
    std::vector<int32_t> tailIndex(tailWords);
    GenerateBlockIndex_fast(tailIndex.data(), static_cast<int32_t>(tailWords), m_hashA, m_hashB);
    apply(buffer + done, tailIndex.data(), tailWords);
}

// Byte k is XOR-ed with byte k mod 4 of hash A taken big-endian.
void WexoEncrypt::xorPass(unsigned char* buffer, size_t length) const {
    const unsigned char key[4] = {
        static_cast<unsigned char>(m_hashA >> 24), static_cast<unsigned char>(m_hashA >> 16),
        static_cast<unsigned char>(m_hashA >> 8), static_cast<unsigned char>(m_hashA)};
    unsigned char pattern[8];
    for (int i = 0; i < 8; ++i) pattern[i] = key[i % 4];
    uint64_t wide;
    std::memcpy(&wide, pattern, 8);
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, buffer + k, 8);
        chunk ^= wide;
        std::memcpy(buffer + k, &chunk, 8);
    }
    for (; k < length; ++k) buffer[k] ^= key[k % 4];
}

}  // namespace WexoCommon
