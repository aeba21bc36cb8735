// What the launcher tests share: a temporary program folder and a folder the back office serves under
// /update/, update lists written as text, and file helpers.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "testkit/protocol/LiveBackOffice.h"

namespace LauncherTest {

namespace fs = std::filesystem;

// <item ver="VERSION">NAME</item>, with sha256="..." when given.
[[nodiscard]] std::string Entry(const std::string& name, const std::string& version, const std::string& sha256 = {});
// An update list: <update> with <ver value="SET"/>, <file> holding the entries and, when given,
// <server value="URL"/>.
[[nodiscard]] std::string ListXml(const std::string& setVersion, std::initializer_list<std::string> entries,
                                  const std::string& serverUrl = {});

void WriteFile(const fs::path& path, const std::string& bytes);
[[nodiscard]] std::string ReadFile(const fs::path& path);  // empty when missing

// Starts `program` in `folder` with the extra environment assignments ("NAME=value"), its standard output
// and error going to `output`. Returns the process id.
[[nodiscard]] pid_t StartProgram(const fs::path& program, const fs::path& folder, const std::vector<std::string>& env,
                                 const fs::path& output);
// Waits for the process; its exit status, or -1 when it did not exit by itself.
[[nodiscard]] int WaitForExit(pid_t pid);

// A program folder and a served folder under one temporary root, and the back office serving the latter
// (paced at `bytesPerSecond` when not 0). Everything is removed at the end.
class UpdateSite {
public:
    explicit UpdateSite(uint32_t bytesPerSecond = 0);
    ~UpdateSite();
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    [[nodiscard]] const fs::path& root() const { return m_root; }
    [[nodiscard]] const fs::path& program() const { return m_program; }
    [[nodiscard]] const fs::path& served() const { return m_served; }
    [[nodiscard]] E2E::ServerProcess& server() { return *m_server; }
    // The URL of the served server.xml.
    [[nodiscard]] std::string serverListUrl() const;

    void serve(const std::string& name, const std::string& bytes) { WriteFile(m_served / name, bytes); }
    void install(const std::string& name, const std::string& bytes) { WriteFile(m_program / name, bytes); }
    [[nodiscard]] std::string installed(const std::string& name) const { return ReadFile(m_program / name); }

private:
    fs::path m_root;
    fs::path m_program;
    fs::path m_served;
    std::unique_ptr<E2E::ServerProcess> m_server;
};

}  // namespace LauncherTest
