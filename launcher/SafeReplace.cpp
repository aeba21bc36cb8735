/*
 * Writes each new file under a hidden temporary name in the destination's own folder. It then
 * renames that file over the destination, so the swap stays inside one filesystem. writeReplacing
 * holds the shared sequence: prepare the folder and clear a leftover, let a writer fill the
 * temporary, then putInPlace it or delete it. The download, copy and tree-save writers differ only
 * in how they fill the temporary; FileSha256 hashes a file's bytes.
 */
#include "launcher/SafeReplace.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "common/WexoTree.h"

namespace Launcher {

namespace {

namespace fs = std::filesystem;

// Closes the descriptor on every return path; a negative value from a failed open is kept but
// never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

bool syncPath(const std::string& path, int flags) {
    // O_CLOEXEC keeps the descriptor out of any program this process later executes.
    FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

std::string folderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    // A bare name such as "update.xml" has an empty parent, so "." is used, which open and
    // create_directories accept.
    return folder.empty() ? "." : folder;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isSha256Text(const std::string& text) {
    // 64 hex digits are the 32 bytes of a SHA-256 digest, in either case.
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Syncs the complete temporary file, gives it the permission bits of the file it replaces and renames it
// over that file; the folder is synced so that the rename outlives a power cut.
bool putInPlace(const std::string& temporary, const std::string& destination) {
    // Synced before the rename, so the new name never points at data still only in the cache.
    if (!syncPath(temporary, O_RDONLY)) return false;
    struct stat installed {};
    // The mask 07777 carries the set-id and sticky bits as well; when the destination does not
    // exist yet, the temporary keeps its own mode.
    if (::stat(destination.c_str(), &installed) == 0 && ::chmod(temporary.c_str(), installed.st_mode & 07777) != 0)
        return false;
    if (::rename(temporary.c_str(), destination.c_str()) != 0) return false;
    (void)syncPath(folderOf(destination), O_RDONLY | O_DIRECTORY);
    return true;
}

// Makes the destination's folder (a name may lie in a subfolder of the program folder) and clears a
// leftover temporary file.
bool prepare(const std::string& temporary) {
    std::error_code error;
    // An existing folder is not an error here.
    fs::create_directories(folderOf(temporary), error);
    if (error) return false;
    // Removing a file that is not there leaves no error; a leftover has to go because copy_file
    // refuses an existing target.
    fs::remove(temporary, error);
    return !error;
}

// Has `write` fill the temporary file of `destination` and puts that in place when it succeeds; removes it
// otherwise.
template <typename Write>
bool writeReplacing(const std::string& destination, const Write& write) {
    const std::string temporary = TemporaryPathFor(destination);
    if (!prepare(temporary)) return false;
    // When the write fails or the file cannot be put in place, the destination has not been
    // touched.
    if (write(temporary) && putInPlace(temporary, destination)) return true;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}

}  // namespace

std::string TemporaryPathFor(const std::string& destination) {
    const fs::path path(destination);
    // Example: "/opt/app/lib/x.so" gives "/opt/app/lib/.x.so.download", and "update.xml" gives
    // ".update.xml.download".
    return (path.parent_path() / ("." + path.filename().string() + ".download")).string();
}

bool DownloadReplacing(const ReplacingDownload& download) {
    // A malformed hash refuses before any folder or temporary file is touched.
    if (!download.sha256.empty() && !isSha256Text(download.sha256)) return false;
    return writeReplacing(download.destination, [&](const std::string& temporary) {
        // The request receives a writable, null-terminated copy of the path, and its capacity
        // counts the terminator.
        std::vector<char> localPath(temporary.begin(), temporary.end());
        localPath.push_back('\0');
        WexoCommon::DownloadRequest request{};
        request.size = WexoCommon::kDownloadRequestSize;
        request.flags = WexoCommon::DL_TIMEOUT | WexoCommon::DL_DELETE_ON_ERROR;
        // The progress flag is set only when a callback is given.
        if (download.progress) request.flags |= WexoCommon::DL_PROGRESS;
        request.url = download.url.c_str();
        request.localPath = localPath.data();
        request.localPathCapacity = static_cast<uint32_t>(localPath.size());
        request.timeoutMs = download.timeoutMs;
        request.userData = download.userData;
        request.callback = download.progress;
        // The hash is checked on the temporary, before it can replace anything. FileSha256 returns
        // lower case, or empty on failure, and empty never equals a 64-digit hash.
        return WexoCommon::HttpDownload(&request) &&
               (download.sha256.empty() || FileSha256(temporary) == lowerCase(download.sha256));
    });
}

bool CopyReplacing(const std::string& source, const std::string& destination) {
    return writeReplacing(destination, [&](const std::string& temporary) {
        std::error_code error;
        fs::copy_file(source, temporary, error);
        return !error;
    });
}

bool SaveReplacing(const WexoCommon::WexoTree& tree, const std::string& destination) {
    return writeReplacing(destination, [&](const std::string& temporary) { return tree.SaveToFile(temporary); });
}

std::string FileSha256(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    // Read in 64 KiB pieces, so files of any size are hashed without being held in memory.
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) return {};
        // A read of 0 is end of file; a negative read gives the empty result.
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two digits, high half first: 0x3f gives "3f", so a SHA-256 yields 64
        // characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

}  // namespace Launcher
