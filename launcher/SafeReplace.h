// Replacing a file of the program folder without ever leaving it broken: the new bytes go to a temporary
// file beside it, which is synced and renamed over the file only when it is complete (and, when a SHA-256
// is given, matches it). A failure or an interruption at any point leaves the old file as it was. A
// replaced file keeps its permission bits.
#pragma once

#include <string>

#include "common/HttpDownload.h"

namespace WexoCommon {
class WexoTree;
}

namespace Launcher {

// The temporary file that stands in for `destination` until it is complete: ".<name>.download" in the
// same folder. A leftover of an interrupted run is overwritten by the next.
[[nodiscard]] std::string TemporaryPathFor(const std::string& destination);

struct ReplacingDownload {
    std::string url;
    std::string destination;
    std::string sha256;  // hexadecimal, either case; empty: not checked
    uint32_t timeoutMs = 300000;
    WexoCommon::DownloadCallback progress = nullptr;  // called as the downloader does; null: none
    void* userData = nullptr;
};

// Downloads into the temporary file and renames it over the destination. False when the download fails,
// the SHA-256 differs (or is not 64 hexadecimal digits) or the file cannot be put in place.
[[nodiscard]] bool DownloadReplacing(const ReplacingDownload& download);

// Copies `source` over `destination` the same way.
[[nodiscard]] bool CopyReplacing(const std::string& source, const std::string& destination);

// Saves `tree` as an XML file (WexoTree::SaveToFile, no key) over `destination` the same way.
[[nodiscard]] bool SaveReplacing(const WexoCommon::WexoTree& tree, const std::string& destination);

// The lower-case hexadecimal SHA-256 of a file's bytes; empty when it cannot be read.
[[nodiscard]] std::string FileSha256(const std::string& path);

}  // namespace Launcher
