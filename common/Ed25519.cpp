/*
 * Wraps OpenSSL's EVP interface for Ed25519: PEM text is read through memory BIOs into keys, and
 * any key that is not Ed25519 is thrown away. Signing and checking use the one-shot EVP_DigestSign
 * and EVP_DigestVerify with no digest given, since Ed25519 hashes the message itself. OpenSSL
 * objects live in unique_ptr with their free functions, and the error queue is cleared after each
 * key read and each check.
 */
#include "common/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace WexoCommon {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr std::string_view kBlockStart = "-----BEGIN ";
constexpr std::string_view kPublicKeyStart = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPublicKeyEnd = "-----END PUBLIC KEY-----";

// The BIO reads straight from the caller's text, so `text` must outlive the returned reader.
Bio readerOf(std::string_view text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
}

// Takes ownership of whatever OpenSSL returned, null included, and frees a key of any other type,
// so callers see only an Ed25519 key or null.
Key ed25519Only(EVP_PKEY* key) {
    Key owned(key, EVP_PKEY_free);
    if (owned && EVP_PKEY_get_id(owned.get()) != EVP_PKEY_ED25519) owned.reset();
    // A failed read leaves its reasons queued; nobody else is to find them.
    ERR_clear_error();
    return owned;
}

Key readPrivateKey(std::string_view pem) {
    Bio reader = readerOf(pem);
    if (!reader) return Key(nullptr, EVP_PKEY_free);
    // No pass phrase callback: an encrypted key is refused instead of prompting on the terminal.
    static char kNoPassphrase[] = "";
    return ed25519Only(PEM_read_bio_PrivateKey(reader.get(), nullptr, nullptr, kNoPassphrase));
}

// Every block of the text as an Ed25519 public key; empty when there is none or one is anything else.
std::vector<Key> readPublicKeys(std::string_view pem) {
    std::vector<Key> keys;
    // Each "-----BEGIN " starts a block that must be exactly a PUBLIC KEY block with an END line
    // after it; a private key, a certificate or an unterminated block empties the whole result.
    // Each block is cut out and parsed alone, so text between blocks is never read.
    for (size_t start = pem.find(kBlockStart); start != std::string_view::npos;
         start = pem.find(kBlockStart, start + 1)) {
        const size_t end = pem.find(kPublicKeyEnd, start);
        if (pem.substr(start, kPublicKeyStart.size()) != kPublicKeyStart || end == std::string_view::npos) return {};
        Bio reader = readerOf(pem.substr(start, end + kPublicKeyEnd.size() - start));
        Key key = ed25519Only(reader ? PEM_read_bio_PUBKEY(reader.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!key) return {};
        keys.push_back(std::move(key));
    }
    return keys;
}

// Serialises the key with the given PEM writer into a memory BIO and copies the text out; an empty
// string tells the caller that writing failed.
std::string pemOf(int (*write)(BIO*, EVP_PKEY*), EVP_PKEY* key) {
    Bio writer(BIO_new(BIO_s_mem()), BIO_free);
    if (!writer || write(writer.get(), key) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(writer.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

int writePrivateKey(BIO* bio, EVP_PKEY* key) {
    return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
}

int writePublicKey(BIO* bio, EVP_PKEY* key) {
    return PEM_write_bio_PUBKEY(bio, key);
}

bool verifiesWith(EVP_PKEY* key, std::string_view message, std::string_view signature) {
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Evaluation stops at the first failed step; any failure, a signature that does not match
    // included, gives false.
    const bool valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
                       EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size()) == 1;
    ERR_clear_error();
    return valid;
}

}  // namespace

std::optional<Ed25519KeyPair> MakeEd25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // keygen allocates the new key into `made`, which `key` then owns.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return std::nullopt;
    Key key(made, EVP_PKEY_free);
    Ed25519KeyPair pair{pemOf(writePrivateKey, key.get()), pemOf(writePublicKey, key.get())};
    // An empty PEM text means encoding failed, and the pair is dropped.
    if (pair.privateKeyPem.empty() || pair.publicKeyPem.empty()) return std::nullopt;
    return pair;
}

bool IsEd25519PrivateKey(std::string_view pem) {
    return readPrivateKey(pem) != nullptr;
}

std::optional<std::string> SignEd25519(std::string_view privateKeyPem, std::string_view message) {
    Key key = readPrivateKey(privateKeyPem);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    // Ed25519 signatures are always 64 bytes; the length check confirms that OpenSSL filled the
    // whole buffer.
    std::string signature(kEd25519SignatureSize, '\0');
    size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kEd25519SignatureSize)
        return std::nullopt;
    return signature;
}

Ed25519Check VerifyEd25519(std::string_view publicKeysPem, std::string_view message, std::string_view signature) {
    const std::vector<Key> keys = readPublicKeys(publicKeysPem);
    // Keys are checked before the signature, so unusable key text reports NoKeys even when the
    // signature length is also wrong.
    if (keys.empty()) return Ed25519Check::NoKeys;
    if (signature.size() != kEd25519SignatureSize) return Ed25519Check::MalformedSignature;
    // Keys are tried in file order and the first that verifies wins, so a signature by any one
    // listed key is accepted.
    for (const Key& key : keys)
        if (verifiesWith(key.get(), message, signature)) return Ed25519Check::Valid;
    return Ed25519Check::WrongSignature;
}

}  // namespace WexoCommon
