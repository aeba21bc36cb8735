/*
 * Reads the installed and offered lists in their shared format and pairs the offered entries with
 * installed ones by name. From the program folder's contents it decides which files need an
 * update. RecordInstalledList rebuilds update.xml from server.xml after an update and writes it
 * through SaveReplacing or CopyReplacing. ReadServerUrl takes the update server's address from
 * update.xml, and IsSafeFileName limits the names that are looked up in the folder.
 */
#include "launcher/UpdateList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/Paths.h"
#include "common/WexoTree.h"
#include "launcher/SafeReplace.h"

namespace Launcher {

namespace {

using WexoCommon::WexoTree;

struct ListedFile {
    std::string name;
    std::string version;
    std::string sha256;
};

struct ListFile {
    std::string setVersion;
    std::vector<ListedFile> files;
};

std::optional<ListFile> readListFile(const std::string& path) {
    WexoTree tree;
    if (!tree.LoadFromFile(path)) return std::nullopt;
    const WexoTree* ver = tree.FindChild("ver");
    const WexoTree* file = tree.FindChild("file");
    if (!ver || !file) return std::nullopt;
    ListFile list;
    (void)ver->GetAttr(list.setVersion, "value");  // a missing value leaves the set version empty
    std::vector<const WexoTree*> children;
    file->GetChildren(children);
    for (const WexoTree* child : children) {
        ListedFile listed{child->GetText(), {}, {}};
        // One entry without `ver` rejects the whole list.
        if (!child->GetAttr(listed.version, "ver")) return std::nullopt;
        (void)child->GetAttr(listed.sha256, "sha256");
        list.files.push_back(std::move(listed));
    }
    return list;
}

// Names that IsSafeFileName refuses are never looked up and count as absent; a lookup error also
// counts as absent.
bool existsInFolder(const std::string& folder, const std::string& name) {
    if (!IsSafeFileName(name)) return false;
    std::error_code error;
    return std::filesystem::exists(WexoCommon::JoinPath(folder, name), error);
}

}  // namespace

bool UpdateList::anyNeedsUpdate() const {
    // False for an empty list.
    return std::any_of(entries.begin(), entries.end(), [](const UpdateEntry& entry) { return entry.needsUpdate; });
}

std::optional<UpdateList> CheckUpdates(const std::string& programFolder) {
    const std::optional<ListFile> offered = readListFile(WexoCommon::JoinPath(programFolder, kServerListName));
    if (!offered) return std::nullopt;
    const std::optional<ListFile> installed = readListFile(WexoCommon::JoinPath(programFolder, kLocalListName));
    if (!installed) return std::nullopt;

    UpdateList list{offered->setVersion, installed->setVersion, {}};
    for (const ListedFile& file : offered->files) {
        UpdateEntry entry{file.name, kNoLocalVersion, file.version, file.sha256};
        const auto local = std::find_if(installed->files.begin(), installed->files.end(),
                                        [&](const ListedFile& candidate) { return candidate.name == file.name; });
        if (local != installed->files.end()) entry.localVersion = local->version;
        // Example: set versions "5" and "4" make every entry need an update, even one whose file
        // versions match.
        entry.needsUpdate = entry.localVersion != entry.serverVersion || list.localSetVersion != list.serverSetVersion;
        entry.present = existsInFolder(programFolder, entry.name);
        if (!entry.present) entry.needsUpdate = true;
        list.entries.push_back(std::move(entry));
    }
    return list;
}

bool RecordInstalledList(const std::string& programFolder, const UpdateList& list) {
    const std::string offered = WexoCommon::JoinPath(programFolder, kServerListName);
    const std::string installed = WexoCommon::JoinPath(programFolder, kLocalListName);
    // With nothing left to install, update.xml becomes server.xml byte for byte.
    if (!list.anyNeedsUpdate()) return CopyReplacing(offered, installed);

    WexoTree tree;
    if (!tree.LoadFromFile(offered)) return false;
    WexoTree* ver = tree.FindChild("ver");
    WexoTree* file = tree.FindChild("file");
    if (!ver || !file) return false;
    if (list.localSetVersion != list.serverSetVersion) ver->SetAttr("value", list.localSetVersion);
    // The entries are server.xml's children of <file> in listing order; they are put back in that order.
    std::vector<WexoTree*> children;
    file->GetChildren(children);
    // Children are paired with entries by position; a server.xml that changed its entry count
    // since CheckUpdates is not recorded.
    if (children.size() != list.entries.size()) return false;
    // Children are copied out, name and subtree, before RemoveChildren, which removes the nodes
    // the pointers refer to.
    std::vector<std::pair<std::string, WexoTree>> kept;
    for (size_t i = 0; i < children.size(); ++i) {
        const UpdateEntry& entry = list.entries[i];
        // Example: a updated, b failed with local "1", c failed with "--". The result keeps a as
        // served, gives b ver="1" and leaves out c.
        if (entry.needsUpdate && entry.localVersion == kNoLocalVersion) continue;
        kept.emplace_back(children[i]->GetName(), *children[i]);
        if (entry.needsUpdate) kept.back().second.SetAttr("ver", entry.localVersion);
    }
    file->RemoveChildren();
    for (auto& [name, child] : kept) file->AddChild(name, std::move(child));
    return SaveReplacing(tree, installed);
}

ServerUrlLookup ReadServerUrl(const std::string& programFolder) {
    WexoTree tree;
    if (!tree.LoadFromFile(WexoCommon::JoinPath(programFolder, kLocalListName))) return {};
    // From here on the file counts as readable even when no URL is found.
    ServerUrlLookup lookup{true, std::nullopt};
    const WexoTree* server = tree.FindChild("server");
    std::string value;
    if (!server || !server->GetAttr(value, "value")) return lookup;
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return lookup;
    // Cannot underflow: a non-blank character was found, so find_last_not_of finds one too.
    // Example: " \tabc\r\n" gives "abc".
    lookup.url = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    return lookup;
}

bool IsSafeFileName(std::string_view name) {
    // Any ".." refuses, even inside a name such as "a..b"; "sub/x.so" passes and "/etc/x" does
    // not.
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace Launcher
