/*
 * Keeps one exclusive flock on a per-user lock file for as long as the object lives. acquire opens
 * and checks the file and keeps the descriptor only when the lock is taken; the destructor closes
 * it, which releases the lock.
 */
#include "platform/SingleInstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

SingleInstanceLock::SingleInstanceLock(std::string path) : m_path(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

SingleInstanceLock::Result SingleInstanceLock::acquire() {
    // A second acquire on the same object succeeds without opening the file again.
    if (m_fd >= 0) return Result::Acquired;
    m_error.clear();
    int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = "cannot open " + m_path + ": " + std::strerror(errno);
        return Result::Error;
    }
    struct stat info {};
    // Refuses a lock file that is not a regular file owned by the effective user.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        m_error = m_path + " is not a regular file of this user";
        close(fd);
        return Result::Error;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved because close may overwrite it.
        int error = errno;
        close(fd);
        // Another instance holding the lock is an outcome, not an error, so m_error stays empty.
        if (error == EWOULDBLOCK) return Result::HeldElsewhere;
        m_error = "cannot lock " + m_path + ": " + std::strerror(error);
        return Result::Error;
    }
    m_fd = fd;
    return Result::Acquired;
}

std::string DefaultInstanceLockPath() {
    const char* explicitPath = std::getenv("VELMARINDO_INSTANCE_LOCK");
    if (explicitPath && *explicitPath) return explicitPath;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir && *runtimeDir) return std::string(runtimeDir) + "/velmarindo.lock";
    // The uid in the name keeps each user's lock apart in the shared /tmp.
    return "/tmp/velmarindo-" + std::to_string(geteuid()) + ".lock";
}

}  // namespace Platform
