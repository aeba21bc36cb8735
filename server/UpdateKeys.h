// The key that signs the update list the back office serves: a new key pair for `--make-update-key`, and the
// private key of `--update-key` read and checked at start.
#pragma once

#include <optional>
#include <string>

namespace Server {

inline constexpr char kUpdatePrivateKeyName[] = "update.key";
inline constexpr char kUpdatePublicKeyName[] = "update.pub";

// Writes a new Ed25519 key pair into `folder` (made when missing): update.key, the private key readable by
// its owner only, and update.pub, the public key an installation pins. An existing file is never
// overwritten. False with `error` set on failure.
[[nodiscard]] bool MakeUpdateKeyPair(const std::string& folder, std::string& error);

// The PEM text of the Ed25519 private key in `path`; nothing with `error` set when it cannot be read or is
// not an unencrypted Ed25519 private key.
[[nodiscard]] std::optional<std::string> ReadUpdateKey(const std::string& path, std::string& error);

}  // namespace Server
