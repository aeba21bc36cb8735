// Trust in the fetched update list. An installation that pins update.pub (one or more Ed25519 public keys,
// PEM) in its program folder takes server.xml only with server.xml.sig from beside it on the update server:
// the 64-byte Ed25519 signature of server.xml's exact bytes by one of the pinned keys. Without update.pub the
// list is taken as it comes.
#pragma once

#include <string>

namespace Launcher {

inline constexpr char kPinnedKeysName[] = "update.pub";
inline constexpr char kListSignatureName[] = "server.xml.sig";

// What the launcher says when the list is refused: nothing is installed and the cashier starts as it is.
inline constexpr char kListRefused[] = "服务器server.xml签名校验失败，未安装任何更新";

enum class ListTrust {
    NotPinned,  // no update.pub: the list is not checked
    Verified,
    Refused,
};

struct ListVerdict {
    ListTrust trust = ListTrust::Refused;
    std::string reason;  // for the log: why the list was refused; empty otherwise
};

[[nodiscard]] bool HasPinnedKeys(const std::string& programFolder);

// Checks server.xml of the program folder against server.xml.sig there (not there: refused) with the keys of
// update.pub. An update.pub that cannot be read or holds anything but Ed25519 public keys refuses every list.
[[nodiscard]] ListVerdict CheckListSignature(const std::string& programFolder);

}  // namespace Launcher
