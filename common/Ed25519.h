// Ed25519 signatures over whole messages, with keys as PEM text: "PRIVATE KEY" (PKCS #8) for signing,
// "PUBLIC KEY" (SubjectPublicKeyInfo) for checking. A signature is its 64 raw bytes, as OpenSSL's
// `pkeyutl -rawin` reads and writes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace WexoCommon {

inline constexpr size_t kEd25519SignatureSize = 64;

struct Ed25519KeyPair {
    std::string privateKeyPem;
    std::string publicKeyPem;
};

// A new key pair; nothing when the random generator or the encoder fails.
[[nodiscard]] std::optional<Ed25519KeyPair> MakeEd25519KeyPair();

// True when `pem` is an unencrypted Ed25519 private key.
[[nodiscard]] bool IsEd25519PrivateKey(std::string_view pem);

// The signature of `message`; nothing when `privateKeyPem` is not an Ed25519 private key.
[[nodiscard]] std::optional<std::string> SignEd25519(std::string_view privateKeyPem, std::string_view message);

enum class Ed25519Check {
    Valid,               // made by one of the keys over exactly these bytes
    WrongSignature,      // 64 bytes, but by none of the keys or over other bytes
    MalformedSignature,  // not 64 bytes
    NoKeys,              // the key text holds no public key, or a block that is not an Ed25519 public key
};

// Checks `signature` against every "PUBLIC KEY" block of `publicKeysPem` (one or more; text outside the
// blocks is ignored, so a key file may carry comments). Any unreadable block or a key of another kind
// makes the whole text unusable.
[[nodiscard]] Ed25519Check VerifyEd25519(std::string_view publicKeysPem, std::string_view message,
                                         std::string_view signature);

}  // namespace WexoCommon
