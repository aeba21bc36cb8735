/*
 * Appends records to line files so that each line is on disk before success is reported, and reads
 * them back. AppendLineDurably opens the file in append mode and checks with endsWithNewline
 * whether a torn last line needs closing off. It writes through writeAll, then syncs the file and,
 * for a file it has just created, also the folder with syncFolder so the new name survives a
 * crash. ReadLines reads line by line until the first failed read.
 */
#include "common/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "common/Paths.h"

namespace WexoCommon {
namespace {

// A single write may take fewer bytes than asked, so this loops until everything is written. An
// interrupted write is retried, and a zero or failed write gives false.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Syncing the directory makes the new file's entry durable, not just its contents.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Whether the file's last byte is a newline (true for an empty file).
bool endsWithNewline(int fd) {
    struct stat info {};
    // A failed fstat counts like an empty file, so no separating newline is added.
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
    char last = 0;
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n';
}

}  // namespace

bool AppendLineDurably(const std::string& folder, const std::string& fileName, const std::string& line) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = JoinPath(folder, fileName);
    // This check must come before the open, because O_CREAT makes the file exist afterwards. An
    // error here leaves existed false, so the folder gets synced.
    const bool existed = std::filesystem::exists(path, error);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Example: a file holding "A\nB" after a crash gets "\n" first, so appending "C" gives
    // "A\nB\nC\n" instead of "A\nBC\n".
    std::string bytes = endsWithNewline(fd) ? std::string() : std::string("\n");
    bytes += line + "\n";
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close is evaluated before the earlier result, so the descriptor is closed even when the
    // write or fsync failed.
    written = ::close(fd) == 0 && written;
    if (written && !existed) written = syncFolder(folder);
    return written;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    // A final line without a newline is still returned, and a CR before a newline stays in the
    // line.
    for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
    return lines;
}

}  // namespace WexoCommon
