// One running cashier per user: an exclusive flock() on a lock file, held as long as the object lives.
#pragma once

#include <string>

namespace Platform {

class SingleInstanceLock {
public:
    enum class Result {
        Acquired,       // this object holds the lock now (or already held it)
        HeldElsewhere,  // another open of the file, in this or another process, holds it
        Error,          // the lock file cannot be opened or locked; `errorText()` says why
    };

    explicit SingleInstanceLock(std::string path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Creates the file when missing (mode 0600, never through a symbolic link) and takes the lock without
    // waiting. The lock ends with this object or with the process, however it ends.
    [[nodiscard]] Result acquire();
    bool held() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }
    const std::string& errorText() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
    int m_fd = -1;
};

// The lock file of the cashier: $VELMARINDO_INSTANCE_LOCK when set (tests and benchmarks run instances side
// by side), else "velmarindo.lock" in $XDG_RUNTIME_DIR, else "/tmp/velmarindo-<uid>.lock".
std::string DefaultInstanceLockPath();

}  // namespace Platform
