/*
 * Makes and reads the Ed25519 key that signs the update list. MakeUpdateKeyPair writes the two PEM
 * files side by side and takes the private one out again when the public one cannot be written, so
 * a run leaves both new files or neither. ReadUpdateKey loads the private file whole and accepts
 * it only when it parses as an unencrypted Ed25519 private key.
 */
#include "server/UpdateKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/Ed25519.h"

namespace Server {

namespace {

namespace fs = std::filesystem;

// Creates `path` with `mode` (never over an existing file) and writes `text` into it.
bool writeNewFile(const fs::path& path, const std::string& text, mode_t mode, std::string& error) {
    // O_EXCL makes creation fail when the path already exists, even if it appeared after the
    // caller's exists check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // The mode is applied as asked, whatever the umask.
    bool written = ::fchmod(fd, mode) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // The descriptor is closed whatever happened before, and a failing close also counts as a
    // failed write.
    written = ::close(fd) == 0 && written;
    if (!written) {
        error = "cannot write " + path.string();
        std::error_code ignored;
        // A partly written file is removed, so a later run does not find it and refuse to make the
        // pair.
        fs::remove(path, ignored);
    }
    return written;
}

}  // namespace

bool MakeUpdateKeyPair(const std::string& folder, std::string& error) {
    std::error_code made;
    // An existing folder is no error; only a failure to make it sets `made`.
    fs::create_directories(folder, made);
    if (made) {
        error = "cannot make the folder " + folder + ": " + made.message();
        return false;
    }
    const fs::path privatePath = fs::path(folder) / kUpdatePrivateKeyName;
    const fs::path publicPath = fs::path(folder) / kUpdatePublicKeyName;
    std::error_code ignored;
    if (fs::exists(privatePath, ignored) || fs::exists(publicPath, ignored)) {
        error = "a key pair is already in " + folder + "; it is not overwritten";
        return false;
    }
    const std::optional<WexoCommon::Ed25519KeyPair> pair = WexoCommon::MakeEd25519KeyPair();
    if (!pair) {
        error = "cannot make an Ed25519 key pair";
        return false;
    }
    if (!writeNewFile(privatePath, pair->privateKeyPem, 0600, error)) return false;
    if (writeNewFile(publicPath, pair->publicKeyPem, 0644, error)) return true;
    // The private key is already on disk, so it is removed to leave no half pair behind.
    fs::remove(privatePath, ignored);
    return false;
}

std::optional<std::string> ReadUpdateKey(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the update key " + path;
        return std::nullopt;
    }
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!WexoCommon::IsEd25519PrivateKey(pem)) {
        error = path + " is not an unencrypted Ed25519 private key";
        return std::nullopt;
    }
    return pem;
}

}  // namespace Server
