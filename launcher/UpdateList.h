// The update lists: update.xml (what is installed) and server.xml (what the update server offers), one
// format for both. Under the root: the first <ver value="..."/> is the version of the file set, every
// child of the first <file> is one file (its text the name relative to the program folder, attribute
// `ver` its version, optional attribute `sha256` the hexadecimal SHA-256 of its bytes), and in update.xml
// <server value="..."/> is the full URL of server.xml. Versions are compared as plain strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Launcher {

inline constexpr char kLocalListName[] = "update.xml";
inline constexpr char kServerListName[] = "server.xml";
// What a file entry without a same-named entry in update.xml shows as its local version.
inline constexpr char kNoLocalVersion[] = "--";

struct UpdateEntry {
    std::string name;
    std::string localVersion = kNoLocalVersion;
    std::string serverVersion;
    std::string sha256;  // as server.xml gives it; empty when it gives none
    bool present = false;
    bool needsUpdate = false;
};

struct UpdateList {
    std::string serverSetVersion;
    std::string localSetVersion;
    std::vector<UpdateEntry> entries;  // in server.xml's order

    [[nodiscard]] bool anyNeedsUpdate() const;
};

// Reads server.xml and update.xml from the program folder and compares them: an entry needs an update
// when its version differs from the installed one, when the set versions differ, or when the file is not
// in the folder. Nothing when either file cannot be read, lacks <ver> or <file>, or has an entry without
// `ver`. A name that IsSafeFileName refuses counts as not present (its download will fail).
[[nodiscard]] std::optional<UpdateList> CheckUpdates(const std::string& programFolder);

// Records what an update installed as update.xml, replacing it safely. When no entry of `list` needs an
// update any more, update.xml becomes a copy of server.xml. Otherwise it is server.xml with every entry that
// still needs one put back as update.xml had it: its installed version, or left out when update.xml did not
// list it; and when the set versions differ it keeps the installed set version (the new set is not complete).
// So the next start offers again every file that was not installed. False when nothing could be written.
[[nodiscard]] bool RecordInstalledList(const std::string& programFolder, const UpdateList& list);

// What update.xml says of the update server: whether the file could be read at all, and the `value` of its
// first <server>, trimmed of spaces, tabs and line breaks (nothing when there is no <server>, no value or an
// empty one).
struct ServerUrlLookup {
    bool readable = false;
    std::optional<std::string> url;
};
[[nodiscard]] ServerUrlLookup ReadServerUrl(const std::string& programFolder);

// True when `name` can be written inside the program folder: not empty, not absolute, without "..",
// a backslash or a control character.
[[nodiscard]] bool IsSafeFileName(std::string_view name);

}  // namespace Launcher
