// The back office's HTTP side: member photos under /tupian/, the photo upload, the launcher's update files
// under /update/, and (when enabled for tests) the fault-injection and clock control under /control/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/Faults.h"
#include "server/security/ServerClock.h"

namespace httplib {
class Server;
struct Response;
}

namespace Server {

struct HttpOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;             // 0 picks a free port
    std::string photoFolder;       // served as /tupian/<name>, uploads are stored here
    std::string uploadPath = "/upload";
    std::string updateFolder;      // served as /update/...; empty: not served
    bool testControl = false;      // POST /control/fault and /control/clear
    uint32_t updateBytesPerSecond = 0;  // the pace of each /update/ reply; 0: as fast as the connection takes
    // PEM Ed25519 private key: /update/server.xml.sig is then its signature of the served server.xml's bytes,
    // made at each request. Empty: server.xml.sig is served as a file like any other.
    std::string updateKeyPem = {};
    size_t maxUploadBytes = 4 * 1024 * 1024;  // an upload must be a JPEG or PNG picture of at most this size
    ServerClock* clock = nullptr;  // with testControl: moved on by POST /control/clock?advance=SECONDS
    std::function<void(httplib::Server&)> siteRoutes{};  // adds the web back office's routes; empty: none
};

class HttpService {
public:
    HttpService(HttpOptions options, FaultPlan& faults);
    ~HttpService();

    // Binds and starts serving on a thread of its own. False with error() set on failure.
    [[nodiscard]] bool start();
    void stop();
    uint16_t port() const { return m_port; }
    const std::string& error() const { return m_error; }

private:
    void routes();
    void updateRoutes();
    // Answers /update/server.xml.sig with the signature of the update folder's server.xml.
    void signUpdateList(httplib::Response& response) const;

    HttpOptions m_options;
    FaultPlan& m_faults;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::string m_error;
};

// The file extension of an uploaded picture by its first bytes: "jpg" or "png"; empty when it is neither.
std::string PictureExtension(const std::string& bytes);

// True when `name` can name a file directly inside a folder: not empty, not "." or "..", no path separator,
// no control character.
bool IsPlainFileName(const std::string& name);

// True when `path` names a file inside a folder: plain file names joined by "/".
bool IsPlainRelativePath(const std::string& path);

}  // namespace Server
