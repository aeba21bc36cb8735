/*
 * Tests the block-permutation cipher: round trips over many lengths and block sizes, agreement
 * with a step-by-step reference model, agreement of the fast and slow index generators, the two
 * key hashes, how block sizes are clamped, the default key used for an empty key, and a
 * known-answer vector read from a data file. referenceEncrypt is the model that encrypted buffers
 * are compared against. It shuffles whole 4-byte words inside each block using the generated
 * index, then XORs every byte with one byte of HashA. The helpers build repeatable pseudo-random
 * buffers, turn hex text into bytes and find fixture files.
 */
#include "common/WexoEncrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

using namespace WexoCommon;

namespace {

using Bytes = std::vector<unsigned char>;

// mt19937 is deterministic, so the same length and seed always give the same bytes. Each byte
// keeps the low 8 bits of one draw.
Bytes patternBytes(size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

// The cipher written out step by step with the slow generator: full blocks while more than one block's
// bytes remain, the rest as a tail of whole words, then the XOR pass.
Bytes referenceEncrypt(std::string_view key, int32_t blockWords, Bytes bytes) {
    // Both hashes seed the index generator. Only a supplies the XOR bytes.
    const uint32_t a = WexoEncrypt::HashA(key), b = WexoEncrypt::HashB(key);
    // Copies the words named by the index into a scratch buffer, then writes them back. Word i at
    // that offset therefore becomes the old word index[i].
    auto permute = [&](size_t offset, int32_t words) {
        std::vector<int32_t> index(static_cast<size_t>(words));
        WexoEncrypt::GenerateBlockIndex_slow(index.data(), words, a, b);
        Bytes work(4 * static_cast<size_t>(words));
        for (int32_t i = 0; i < words; ++i) std::memcpy(&work[4 * i], &bytes[offset + 4 * index[i]], 4);
        std::memcpy(&bytes[offset], work.data(), work.size());
    };
    const size_t blockBytes = 4 * static_cast<size_t>(blockWords);
    size_t done = 0;
    // The strict > leaves a buffer that ends on a block boundary with its last block for the tail
    // step. For example, with 16 words (64 bytes) and 128 bytes, the loop runs once and the second
    // block is permuted as a 16-word tail.
    for (; bytes.size() - done > blockBytes; done += blockBytes) permute(done, blockWords);
    // Any 1 to 3 bytes past the last whole word are only XORed. For example, 69 bytes with 16-word
    // blocks give one full block, a 1-word tail, and one byte that is only XORed.
    if ((bytes.size() - done) / 4 > 0) permute(done, static_cast<int32_t>((bytes.size() - done) / 4));
    // Byte k uses byte k%4 of a, most significant first: k%4 == 0 takes bits 24..31 and k%4 == 3
    // takes bits 0..7.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] ^= static_cast<unsigned char>(a >> (24 - 8 * (k % 4)));
    return bytes;
}

// Reads two hex digits per byte and drops an odd trailing digit. std::stoi throws if a pair holds
// no hex digit.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string dataFile(const std::string& relative) {
    // The fixtures live in tests/data; accept the macro naming either that folder or a layer's folder.
    namespace fs = std::filesystem;
    const fs::path dir(WEXO_TEST_DATA_DIR);
    // Tries the path under the macro's folder first, then the same path under data two levels up.
    // If neither exists, it returns the first path so that the failed open names it.
    for (const fs::path& candidate : {dir / relative, (dir / "../../data" / relative).lexically_normal()}) {
        if (fs::exists(candidate)) return candidate.string();
    }
    return (dir / relative).string();
}

}  // namespace

TEST(WexoEncrypt, DecryptRestoresEveryLengthAndBlockSize) {
    std::mt19937 rng(11);
    // Block sizes cover a single word, small odd sizes and a large size, so the tail step meets
    // every remainder.
    for (int32_t blockWords : {1, 2, 3, 16, 1024}) {
        const size_t n4 = 4 * static_cast<size_t>(blockWords);
        // Fixed lengths hit empty and sub-word buffers, exactly one block, one block plus a tail,
        // and several blocks plus tails. Twenty random lengths up to five blocks plus 16 bytes are
        // added.
        std::vector<size_t> lengths = {0, 1, 2, 3, n4, n4 + 5, 2 * n4, 3 * n4 + 5, 7 * n4 + 3};
        for (int i = 0; i < 20; ++i) lengths.push_back(rng() % (5 * n4 + 17));
        for (size_t length : lengths) {
            const Bytes plain = patternBytes(length, static_cast<unsigned>(length));
            Bytes buffer = plain;
            WexoEncrypt cipher("收银密钥", blockWords);
            cipher.Encrypt(buffer.data(), buffer.size());
            if (length >= 8) {
                EXPECT_NE(buffer, plain) << blockWords << "/" << length;
            }
            // Decrypt on the same object undoes Encrypt in place, for every length including 0 to
            // 3 bytes.
            cipher.Decrypt(buffer.data(), buffer.size());
            ASSERT_EQ(buffer, plain) << blockWords << "/" << length;
        }
    }
}

TEST(WexoEncrypt, AnotherKeyDoesNotDecipher) {
    const Bytes plain = patternBytes(5000, 3);
    Bytes buffer = plain;
    WexoEncrypt("right key", 1024).Encrypt(buffer.data(), buffer.size());
    WexoEncrypt("wrong key", 1024).Decrypt(buffer.data(), buffer.size());
    EXPECT_NE(buffer, plain);
}

TEST(WexoEncrypt, MatchesTheStepByStepReference) {
    // The keys are one ASCII byte, a multibyte UTF-8 key, a long key with bytes above 0x7F, and a
    // key made only of high bytes.
    const std::string keys[] = {"k", "收银密钥", "a much longer key with many bytes \xFF\x80\x7F",
                                "\xC9\xCC\xBB\xA7"};
    for (const std::string& key : keys) {
        for (int32_t blockWords : {1, 5, 16, 64}) {
            const size_t n4 = 4 * static_cast<size_t>(blockWords);
            // The lengths sit around the edges: under one word, exactly one word, one byte short
            // of a block, exactly one block, and four blocks with and without a tail.
            for (size_t length : {size_t{0}, size_t{3}, size_t{4}, n4 - 1, n4, n4 + 5, 4 * n4, 4 * n4 + 7}) {
                const Bytes plain = patternBytes(length, 9);
                Bytes buffer = plain;
                WexoEncrypt(key, blockWords).Encrypt(buffer.data(), buffer.size());
                ASSERT_EQ(buffer, referenceEncrypt(key, blockWords, plain))
                    << key << " " << blockWords << "/" << length;
            }
        }
    }
}

// Under four bytes there is no whole word to move, so byte k is just the input XOR byte k of
// HashA, taken from the top.
TEST(WexoEncrypt, ShortBuffersAreOnlyXored) {
    const uint32_t a = WexoEncrypt::HashA("key");
    for (size_t length = 0; length <= 3; ++length) {
        const Bytes plain = {0x11, 0x22, 0x33};
        Bytes buffer(plain.begin(), plain.begin() + static_cast<long>(length));
        WexoEncrypt("key", 16).Encrypt(buffer.data(), buffer.size());
        for (size_t k = 0; k < length; ++k)
            EXPECT_EQ(buffer[k], plain[k] ^ static_cast<unsigned char>(a >> (24 - 8 * k)));
    }
}

TEST(WexoEncrypt, FastAndSlowGeneratorsAgree) {
    std::mt19937 rng(5);
    // Edge pairs (all zeros, all ones, and a lone top bit in b) plus twelve random pairs.
    std::vector<std::pair<uint32_t, uint32_t>> hashes = {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0x80000000}};
    for (int i = 0; i < 12; ++i) hashes.emplace_back(rng(), rng());
    std::vector<int32_t> sizes;
    // Every size from 1 to 200 is checked, plus sizes next to 1024 and the 4096 cap.
    for (int32_t m = 1; m <= 200; ++m) sizes.push_back(m);
    for (int32_t m : {1023, 1024, 1025, 4096}) sizes.push_back(m);
    for (auto [a, b] : hashes) {
        for (int32_t m : sizes) {
            std::vector<int32_t> fast(static_cast<size_t>(m)), slow(static_cast<size_t>(m));
            WexoEncrypt::GenerateBlockIndex_fast(fast.data(), m, a, b);
            WexoEncrypt::GenerateBlockIndex_slow(slow.data(), m, a, b);
            ASSERT_EQ(fast, slow) << m << " " << a << " " << b;
        }
    }
    // One block of the largest size the slow reference checks in reasonable time.
    std::vector<int32_t> fast(30011), slow(30011);
    WexoEncrypt::GenerateBlockIndex_fast(fast.data(), 30011, 0xDEADBEEF, 0x01234567);
    WexoEncrypt::GenerateBlockIndex_slow(slow.data(), 30011, 0xDEADBEEF, 0x01234567);
    EXPECT_EQ(fast, slow);
    // And the result is a permutation.
    std::vector<int32_t> index(4096);
    WexoEncrypt::GenerateBlockIndex_fast(index.data(), 4096, 0x12345678, 0x9ABCDEF0);
    // After sorting, each i must equal 0..4095, which shows every index appears exactly once.
    std::sort(index.begin(), index.end());
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(index[i], i);
}

TEST(WexoEncrypt, KeyBytesAboveAsciiAreUnsignedInHashAAndSignedInHashB) {
    struct Case {
        std::string key;
        uint32_t a, b;
    } cases[] = {
        // "\xC9\xCC": A = (0xC9^1, 0xCC^0, 0, 0); B = -55 * 5 - 52 = -327.
        {"\xC9\xCC", 0xC8CC0000, 0xFFFFFEB9},
        // "abcd": A = (a^3, b^2, c^1, d^0); B = ((97 * 5 + 98) * 5 + 99) * 5 + 100.
        {"abcd", 0x62606264, 0x00003B42},
        // Five bytes: the fifth folds into the first accumulator again (0xFF^4 ^ 0xFE^0 = 0x05);
        // B = (((-1 * 5 + 1) * 5 - 128) * 5 + 127) * 5 - 2 = -3067.
        {"\xFF\x01\x80\x7F\xFE", 0x0502827E, 0xFFFFF405},
    };
    // The expected values encode both hashes. HashA XORs each unsigned byte with the number of
    // bytes after it into byte i%4 of the word, most significant first. HashB is a base-5 Horner
    // sum of the signed bytes kept modulo 2^32, so -327 reads as 0xFFFFFEB9.
    for (const Case& c : cases) {
        EXPECT_EQ(WexoEncrypt::HashA(c.key), c.a) << c.key;
        EXPECT_EQ(WexoEncrypt::HashB(c.key), c.b) << c.key;
    }
}

TEST(WexoEncrypt, OutOfRangeBlockSizesBecome4096Words) {
    // Three full 4096-word blocks plus 9 bytes, so a wrong block size would show in both the full
    // blocks and the tail.
    const Bytes plain = patternBytes(3 * 4 * 4096 + 9, 1);
    Bytes expected = plain;
    WexoEncrypt("key", 4096).Encrypt(expected.data(), expected.size());
    // Negative, zero and 2,000,000 words all become 4096 and encrypt exactly as 4096 does.
    // 0x100000 is kept, so the upper bound lies between these two values.
    for (int32_t blockWords : {-1, 0, 2000000}) {
        WexoEncrypt cipher("key", blockWords);
        EXPECT_EQ(cipher.blockWords(), 4096) << blockWords;
        Bytes buffer = plain;
        cipher.Encrypt(buffer.data(), buffer.size());
        EXPECT_EQ(buffer, expected) << blockWords;
    }
    EXPECT_EQ(WexoEncrypt("key", 0x100000).blockWords(), 0x100000);
}

TEST(WexoEncrypt, EmptyKeySelectsTheDefaultKeySetting) {
    // With an empty key the hashes come from a built-in default key, and the cipher still changes
    // the data and round-trips.
    WexoEncrypt cipher("", 16);
    EXPECT_EQ(cipher.hashA(), WexoEncrypt::HashA("Wexo#Common$Cipher%Key&2009!Qz"));
    EXPECT_EQ(cipher.hashB(), WexoEncrypt::HashB("Wexo#Common$Cipher%Key&2009!Qz"));
    Bytes buffer = patternBytes(100, 2), plain = buffer;
    cipher.Encrypt(buffer.data(), buffer.size());
    EXPECT_NE(buffer, plain);
    cipher.Decrypt(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, plain);

    // When the variable is set at construction time, it replaces the built-in default.
    setenv("WEXO_CIPHER_DEFAULT_KEY", "site-key", 1);
    WexoEncrypt configured("", 16);
    // The variable is unset right after construction, so the checks below show the hashes were
    // fixed when the object was built.
    unsetenv("WEXO_CIPHER_DEFAULT_KEY");
    EXPECT_EQ(configured.hashA(), WexoEncrypt::HashA("site-key"));
    EXPECT_EQ(configured.hashB(), WexoEncrypt::HashB("site-key"));
}

// The vector in kat_16words.txt was made once with a throwaway program that built each permutation with
// GenerateBlockIndex_slow and applied the block, tail and XOR steps one by one (as referenceEncrypt
// does), and was checked against an independent script written from the format description.
TEST(WexoEncrypt, KnownAnswerVector) {
    std::ifstream in(dataFile("cipher/kat_16words.txt"));
    ASSERT_TRUE(in) << dataFile("cipher/kat_16words.txt");
    std::map<std::string, std::string> fields;
    // Reads name=value lines. Blank lines, lines starting with '#' and lines without '=' are
    // skipped, and a repeated name keeps its last value.
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (!line.empty() && line[0] != '#' && eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const Bytes keyBytes = fromHex(fields["key_hex"]);
    // The key is built from raw bytes, so it need not be valid text.
    const std::string key(keyBytes.begin(), keyBytes.end());
    const int32_t blockWords = std::stoi(fields["block_words"]);
    const Bytes plain = fromHex(fields["plain_hex"]);
    const Bytes expected = fromHex(fields["cipher_hex"]);
    // With 16-word blocks, as the file name suggests, 151 bytes make two full 64-byte blocks, a
    // 5-word tail and 3 bytes that are only XORed.
    ASSERT_EQ(plain.size(), 151u);
    ASSERT_EQ(expected.size(), plain.size());

    Bytes buffer = plain;
    WexoEncrypt cipher(key, blockWords);
    cipher.Encrypt(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, expected);
    cipher.Decrypt(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, plain);
}
