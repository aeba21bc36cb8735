#include "tests/launcher/LauncherTestKit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace LauncherTest {

std::string Entry(const std::string& name, const std::string& version, const std::string& sha256) {
    const std::string digest = sha256.empty() ? std::string() : " sha256=\"" + sha256 + "\"";
    return "<item ver=\"" + version + "\"" + digest + ">" + name + "</item>";
}

std::string ListXml(const std::string& setVersion, std::initializer_list<std::string> entries,
                    const std::string& serverUrl) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<update>\n<ver value=\"" + setVersion + "\"/>\n<file>\n";
    for (const std::string& entry : entries) xml += entry + "\n";
    xml += "</file>\n";
    if (!serverUrl.empty()) xml += "<server value=\"" + serverUrl + "\"/>\n";
    return xml + "</update>\n";
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

pid_t StartProgram(const fs::path& program, const fs::path& folder, const std::vector<std::string>& env,
                   const fs::path& output) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

UpdateSite::UpdateSite(uint32_t bytesPerSecond) {
    static int counter = 0;
    m_root = fs::temp_directory_path() / ("update-site-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    m_program = m_root / "program";
    m_served = m_root / "served";
    fs::create_directories(m_program);
    fs::create_directories(m_served);
    std::vector<std::string> arguments{"--updates", m_served.string()};
    if (bytesPerSecond != 0) arguments.insert(arguments.end(), {"--update-rate", std::to_string(bytesPerSecond)});
    m_server = std::make_unique<E2E::ServerProcess>(":memory:", arguments);
}

UpdateSite::~UpdateSite() {
    m_server.reset();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::string UpdateSite::serverListUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_server->httpPort()) + "/update/server.xml";
}

}  // namespace LauncherTest
