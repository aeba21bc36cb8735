// WexoEncrypt: the foundation library's symmetric cipher for whole files.
//
// A buffer is enciphered in place: its 32-bit words are permuted block by block (n words per block, the
// last partial block with a permutation of its own size, the last 0-3 bytes left in place), then every
// byte is XOR-ed with a byte of the key's first hash. Decrypt undoes both steps. Words are moved as raw
// 4-byte units, so the result does not depend on the machine's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace WexoCommon {

class WexoEncrypt {
public:
    static constexpr int32_t kDefaultBlockWords = 4096;
    static constexpr int32_t kMaxBlockWords = 0x100000;

    // `key` is taken as bytes; an empty key selects the default key (the environment setting
    // WEXO_CIPHER_DEFAULT_KEY, else the shipped one). A block size below 1 or
    // above kMaxBlockWords words is replaced by kDefaultBlockWords.
    WexoEncrypt(std::string_view key, int32_t blockWords);

    void Encrypt(void* buffer, size_t length) const;
    void Decrypt(void* buffer, size_t length) const;

    int32_t blockWords() const { return m_blockWords; }
    uint32_t hashA() const { return m_hashA; }
    uint32_t hashB() const { return m_hashB; }

    // The key hashes: A (also the XOR key; key bytes unsigned) and B (key bytes signed).
    static uint32_t HashA(std::string_view key);
    static uint32_t HashB(std::string_view key);

    // Fill index[0..count) with the block permutation: word i of the enciphered block is word index[i]
    // of the plain block. Both produce the same permutation; the fast one is O(count log count), the
    // slow one probes slot by slot and serves as the reference.
    static void GenerateBlockIndex_fast(int32_t* index, int32_t count, uint32_t hashA, uint32_t hashB);
    static void GenerateBlockIndex_slow(int32_t* index, int32_t count, uint32_t hashA, uint32_t hashB);

private:
    template <bool Forward>
    void permute(unsigned char* buffer, size_t length) const;
    void xorPass(unsigned char* buffer, size_t length) const;

    std::string m_key;
    uint32_t m_hashA = 0;
    uint32_t m_hashB = 0;
    int32_t m_blockWords = kDefaultBlockWords;
    std::vector<int32_t> m_blockIndex;
};

}  // namespace WexoCommon
