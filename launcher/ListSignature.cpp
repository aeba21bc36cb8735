/*
 * Decides whether the downloaded server.xml may be used. The check applies only when the program
 * folder holds update.pub. It then reads the keys, the signature and the list in that order,
 * refusing at the first file that cannot be read. Finally it passes the three byte strings to
 * VerifyEd25519 and turns each result into a verdict with a reason for the log.
 */
#include "launcher/ListSignature.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/BmpFile.h"
#include "common/Ed25519.h"
#include "common/Paths.h"
#include "launcher/UpdateList.h"

namespace Launcher {

namespace {

// The bytes are copied unchanged into a string, zero bytes included; nullopt when ReadWholeFile
// gives nothing.
std::optional<std::string> readFile(const std::string& folder, const char* name) {
    const std::optional<std::vector<uint8_t>> bytes = WexoCommon::ReadWholeFile(WexoCommon::JoinPath(folder, name));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

ListVerdict refused(std::string reason) {
    return {ListTrust::Refused, std::move(reason)};
}

}  // namespace

bool HasPinnedKeys(const std::string& programFolder) {
    // The error_code overload reports a failing lookup instead of throwing.
    std::error_code error;
    // A dangling link or an unreadable entry still counts: it is pinned, and refuses every list.
    return std::filesystem::exists(std::filesystem::symlink_status(
        WexoCommon::JoinPath(programFolder, kPinnedKeysName), error));
}

ListVerdict CheckListSignature(const std::string& programFolder) {
    // With nothing pinned, no file is read and the verdict carries no reason.
    if (!HasPinnedKeys(programFolder)) return {ListTrust::NotPinned, {}};
    const std::optional<std::string> keys = readFile(programFolder, kPinnedKeysName);
    if (!keys) return refused(std::string(kPinnedKeysName) + " cannot be read");
    const std::optional<std::string> signature = readFile(programFolder, kListSignatureName);
    if (!signature) return refused(std::string("the update server sent no ") + kListSignatureName);
    const std::optional<std::string> list = readFile(programFolder, kServerListName);
    if (!list) return refused(std::string(kServerListName) + " cannot be read");
    switch (WexoCommon::VerifyEd25519(*keys, *list, *signature)) {
    case WexoCommon::Ed25519Check::Valid:
        return {ListTrust::Verified, {}};
    case WexoCommon::Ed25519Check::NoKeys:
        return refused(std::string(kPinnedKeysName) + " holds no usable Ed25519 public key");
    case WexoCommon::Ed25519Check::MalformedSignature:
        return refused(std::string(kListSignatureName) + " is not a 64-byte Ed25519 signature");
    case WexoCommon::Ed25519Check::WrongSignature:
        // Falls through to the refusal below, as does any result not listed in these cases.
        break;
    }
    return refused(std::string(kListSignatureName) + " is not a signature of this " + kServerListName +
                   " by a key of " + kPinnedKeysName);
}

}  // namespace Launcher
