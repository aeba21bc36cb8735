/*
 * Reads the program's settings from three sources. Pelgo values come through IniProfile from the
 * INI file in the current directory. Proxy values come from the CONNECT section of an INI file.
 * Server lists come from a tree file through WexoTree. Missing INI keys fall back to the defaults
 * given to IniProfile, while the tree readers return nullopt when the file does not load.
 */
#include "common/Settings.h"

#include "common/IniProfile.h"
#include "common/Paths.h"
#include "common/WexoTree.h"

namespace WexoCommon {
namespace {

constexpr char kConnect[] = "CONNECT";
constexpr size_t kProxyTextBufferSize = 256;  // at most 255 characters are read

// Turns GetAttr's bool into an optional, so an absent attribute can be told apart from a zero or
// empty value.
template <class T>
std::optional<T> optionalAttr(const WexoTree& node, const char* name) {
    T value{};
    if (!node.GetAttr(value, name)) return std::nullopt;
    return value;
}

// Any other number, 0 included, gives Direct, so an unknown type connects without a proxy even
// when PROXY is 1.
ProxyKind proxyKindFromSocketType(int socketType) {
    switch (socketType) {
        case 3:
            return ProxyKind::HttpTunnel;
        case 4:
            return ProxyKind::Socks4;
        case 5:
            return ProxyKind::Socks5;
        default:
            return ProxyKind::Direct;
    }
}

}  // namespace

std::optional<std::string> PelgoIniPath() {
    // The path follows the current directory, not the executable's folder.
    std::optional<std::string> folder = CurrentDirectory();
    if (!folder) return std::nullopt;
    return JoinPath(*folder, kPelgoIniName);
}

PelgoSettings ReadPelgoSettings(const std::string& path) {
    using namespace PelgoKey;
    PelgoSettings s;
    s.print = IniProfile::GetInt(kSysCheck, kPrint, 0, path);
    s.balance = IniProfile::GetInt(kSysCheck, kBalance, 0, path);
    s.screen = IniProfile::GetInt(kSysCheck, kScreen, 0, path);
    s.codeType = IniProfile::GetInt(kBalanceType, kCodeType, 0, path);
    s.codeFlag = IniProfile::GetString(kBalanceType, kCodeFlag, "", kCodeFlagBufferSize, path);
    s.codeStorage = IniProfile::GetInt(kBalanceType, kCodeStorage, 0, path);
    s.codeWeight = IniProfile::GetInt(kBalanceType, kCodeWeight, 0, path);
    s.codeMoney = IniProfile::GetInt(kBalanceType, kCodeMoney, 0, path);
    s.com = IniProfile::GetInt(kClientScreen, kCom, 0, path);
    s.receiptPdfDir = IniProfile::GetString(kSysCheck, kReceiptPdfDir, "", kReceiptPdfDirBufferSize, path);
    s.printerKind = IniProfile::GetInt(kReceiptPrinter, kPrinterKind, 0, path);
    s.printerTarget = IniProfile::GetString(kReceiptPrinter, kPrinterTarget, "", kReceiptPdfDirBufferSize, path);
    s.paperWidth = IniProfile::GetInt(kReceiptPrinter, kPaperWidth, kDefaultPaperWidth, path);
    s.printerBaud = IniProfile::GetInt(kReceiptPrinter, kPrinterBaud, kDefaultPrinterBaud, path);
    s.cashDrawer = IniProfile::GetInt(kReceiptPrinter, kCashDrawer, 0, path);
    return s;
}

void ReadProxySettings(const std::string& path, ProxySettings& settings) {
    // Only a PROXY value of exactly 1 turns the proxy on. Otherwise host, port and credentials
    // keep whatever the caller's settings held.
    if (IniProfile::GetInt(kConnect, "PROXY", 0, path) != 1) {
        settings.kind = ProxyKind::Direct;
        return;
    }
    // A missing SOCKETTYPE defaults to 4, which is SOCKS4. A missing port defaults to 1080, and a
    // missing ANONYMOUS to 1.
    settings.kind = proxyKindFromSocketType(IniProfile::GetInt(kConnect, "SOCKETTYPE", 4, path));
    settings.host = IniProfile::GetString(kConnect, "PROXYIP", "", kProxyTextBufferSize, path);
    settings.port = IniProfile::GetInt(kConnect, "PROXYPORT", 1080, path);
    settings.anonymous = IniProfile::GetInt(kConnect, "ANONYMOUS", 1, path) == 1;
    // With an anonymous proxy the user name and password are not read and keep their earlier
    // values.
    if (!settings.anonymous) {
        settings.userName = IniProfile::GetString(kConnect, "PROXYUSERNAME", "", kProxyTextBufferSize, path);
        settings.password = IniProfile::GetString(kConnect, "PROXYPASSWD", "", kProxyTextBufferSize, path);
    }
}

std::optional<std::vector<IspEntry>> ReadIspList(const std::string& path) {
    WexoTree root;
    if (!root.LoadFromFile(path)) return std::nullopt;
    std::vector<const WexoTree*> children;
    // Each direct child of the root becomes one entry: its name, its text and four optional
    // attributes.
    root.GetChildren(children);
    std::vector<IspEntry> entries;
    for (const WexoTree* child : children) {
        entries.push_back(IspEntry{
            child->GetName(), child->GetText(), optionalAttr<std::string>(*child, kServerHostAttr),
            optionalAttr<int>(*child, kServerPortAttr), optionalAttr<std::string>(*child, kUploadHostAttr),
            optionalAttr<std::string>(*child, kUploadUrlAttr)});
    }
    return entries;
}

std::optional<ServerAddress> ReadServerAddress(const std::string& path, const std::string& entryPath,
                                               const std::string& hostAttr, const std::string& portAttr) {
    WexoTree root;
    if (!root.LoadFromFile(path)) return std::nullopt;
    const WexoTree* entry = nullptr;
    // entryPath is a comma-separated path for FindSubTree, and a null result counts as not found.
    if (!root.FindSubTree(entry, entryPath.c_str(), ",") || entry == nullptr) return std::nullopt;
    ServerAddress server;
    // Both attributes are required, and if either one is missing no address is returned.
    if (!entry->GetAttr(server.host, hostAttr) || !entry->GetAttr(server.port, portAttr)) return std::nullopt;
    return server;
}

}  // namespace WexoCommon
