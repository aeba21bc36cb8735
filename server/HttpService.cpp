/*
 * Runs the back office's HTTP server on a thread of its own. Member photos are served from the
 * photo folder, and uploads are written into it under generated names. Update files are served,
 * optionally paced, along with a per-request signature of server.xml. In test mode, control routes
 * feed the shared FaultPlan and move the ServerClock. start() registers the routes, binds, and
 * waits until the listener runs; stop(), also called by the destructor, stops it and joins the
 * thread. The name checks at the top are applied to requested names before a file is served.
 */
#include "server/HttpService.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/Ed25519.h"

namespace Server {

namespace fs = std::filesystem;

// Only the leading bytes are compared; a string shorter than either signature gives empty.
std::string PictureExtension(const std::string& bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "png";
    return {};
}

// Rejects both separators, every byte below 0x20 and DEL, so "a/b" and "a\b" fail, while ".hidden"
// and "a..b" pass.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// Checks each '/'-separated segment: "a/b.txt" passes, while "", "a//b", "a/" and "a/../b" fail on
// an empty or ".." segment. For the last segment, substr clamps the npos-based length to the rest
// of the string.
bool IsPlainRelativePath(const std::string& path) {
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        if (!IsPlainFileName(path.substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

HttpService::HttpService(HttpOptions options, FaultPlan& faults)
    : m_options(std::move(options)), m_faults(faults), m_server(std::make_unique<httplib::Server>()) {}

HttpService::~HttpService() { stop(); }

bool HttpService::start() {
    // Routes are registered before binding, so they are all in place before the first request can
    // arrive.
    routes();
    // With port 0, the library picks a free port and returns it; otherwise success maps to the
    // requested port and failure to -1, so one check covers both cases.
    int port = m_options.port == 0 ? m_server->bind_to_any_port(m_options.host)
                                   : (m_server->bind_to_port(m_options.host, m_options.port) ? m_options.port : -1);
    if (port <= 0) {
        m_error = "cannot listen for HTTP on " + m_options.host + ":" + std::to_string(m_options.port);
        return false;
    }
    m_port = static_cast<uint16_t>(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the thread is listening would be lost and leave it serving for ever: wait until it is.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Only a started service has a joinable thread, so stop() before start(), or a second call, does
// nothing.
void HttpService::stop() {
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

namespace {

// The multipart framing around the picture is small; a body much larger than the picture limit is refused
// before it is read.
constexpr size_t kUploadFramingAllowance = 64 * 1024;

// Combines milliseconds since the epoch with a process-wide atomic counter, so two uploads in the
// same millisecond on different handler threads get names such as T_0.png and T_1.png.
std::string newPhotoName(const std::string& extension) {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return std::to_string(millis) + "_" + std::to_string(counter++) + "." + extension;
}

// Anything not ending in .png is sent as JPEG, matching the only two extensions that uploads are
// given.
std::string contentTypeOf(const std::string& name) {
    return name.ends_with(".png") ? "image/png" : "image/jpeg";
}

// The result is the stream state after the flush, so a failed open or a failed write returns
// false.
bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

void HttpService::routes() {
    // The pattern stops at '/', and a missing or unreadable file also gives 404.
    m_server->Get(R"(/tupian/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        fs::path path = fs::path(m_options.photoFolder) / name;
        std::ifstream in(path, std::ios::binary);
        if (!IsPlainFileName(name) || !in) {
            response.status = 404;
            return;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        response.set_content(bytes, contentTypeOf(name));
    });

    // The stored name is made here; the client's file name is never used.
    m_server->set_payload_max_length(m_options.maxUploadBytes + kUploadFramingAllowance);
    m_server->Post(m_options.uploadPath, [this](const httplib::Request& request, httplib::Response& response) {
        if (!request.has_file("picture") || request.get_file_value("picture").content.empty()) {
            response.status = 400;
            response.set_content("no picture", "text/plain");
            return;
        }
        const std::string& picture = request.get_file_value("picture").content;
        // The payload limit leaves room for framing, so a picture up to 64 KiB over the limit can
        // still arrive here; it is refused with 413.
        if (picture.size() > m_options.maxUploadBytes) {
            response.status = 413;
            response.set_content("picture too large", "text/plain");
            return;
        }
        const std::string extension = PictureExtension(picture);
        if (extension.empty()) {
            response.status = 415;
            response.set_content("not a JPEG or PNG picture", "text/plain");
            return;
        }
        std::string name = newPhotoName(extension);
        std::error_code error;
        // A creation failure is not reported here; it surfaces as the write failing with 500.
        fs::create_directories(m_options.photoFolder, error);
        if (!writeFile(fs::path(m_options.photoFolder) / name, picture)) {
            response.status = 500;
            return;
        }
        // The reply is the generated name, under which /tupian/<name> serves the picture back.
        response.set_content(name, "text/plain");
    });

    updateRoutes();
    if (m_options.siteRoutes) m_options.siteRoutes(*m_server);

    // Without testControl the /control/ routes are not registered at all.
    if (!m_options.testControl) return;
    m_server->Post("/control/fault", [this](const httplib::Request& request, httplib::Response& response) {
        std::optional<Fault> fault = ParseFault(request.get_param_value("fault"));
        std::string command = request.get_param_value("command");
        if (command.empty() || !fault) {
            response.status = 400;
            response.set_content(
                "expected command=NAME&fault=result=N,delay=MS,truncate=N,drop,drop-before-commit,drop-after-commit",
                "text/plain");
            return;
        }
        m_faults.add(command, *fault);
        response.set_content("ok", "text/plain");
    });
    m_server->Post("/control/clear", [this](const httplib::Request&, httplib::Response& response) {
        m_faults.clear();
        response.set_content("ok", "text/plain");
    });
    // Requires a ServerClock and a whole non-negative number: advance=30 moves the clock 30
    // seconds, while "-5", "3s" or an empty value give 400.
    m_server->Post("/control/clock", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string text = request.get_param_value("advance");
        int64_t seconds = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (!m_options.clock || error != std::errc() || end != text.data() + text.size() || seconds < 0) {
            response.status = 400;
            response.set_content("expected advance=SECONDS", "text/plain");
            return;
        }
        m_options.clock->advance(seconds);
        response.set_content("ok", "text/plain");
    });
}

// The launcher's files: /update/<path> is the file at <path> inside the update folder, paced when asked to.
void HttpService::updateRoutes() {
    if (m_options.updateFolder.empty()) return;
    m_server->Get(R"(/update/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        // With a key configured, server.xml.sig is not read from disk; it is signed afresh from
        // server.xml on each request.
        if (name == "server.xml.sig" && !m_options.updateKeyPem.empty()) return signUpdateList(response);
        const fs::path path = fs::path(m_options.updateFolder) / name;
        std::error_code error;
        std::ifstream in;
        // The stream is opened only for a plain relative path that names a regular file; a folder
        // or a rejected path leaves it closed and gives 404.
        if (IsPlainRelativePath(name) && fs::is_regular_file(path, error)) in.open(path, std::ios::binary);
        if (!in.is_open()) {
            response.status = 404;
            return;
        }
        // Shared ownership keeps the bytes alive for the content provider, which runs after this
        // handler has returned.
        auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                         std::istreambuf_iterator<char>());
        if (m_options.updateBytesPerSecond == 0) {
            response.set_content(*bytes, "application/octet-stream");
            return;
        }
        // A twentieth of a second's worth of bytes every twentieth of a second.
        const size_t piece = std::max<size_t>(1, m_options.updateBytesPerSecond / 20);
        response.set_content_provider(bytes->size(), "application/octet-stream",
                                      [bytes, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // Each call sends at most one piece, and the library
                                          // calls again at the next offset until the whole
                                          // declared size has gone out.
                                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                          return sink.write(bytes->data() + offset, std::min(piece, length));
                                      });
    });
}

void HttpService::signUpdateList(httplib::Response& response) const {
    // A missing server.xml leaves the stream closed and the text empty; the is_open check keeps
    // that empty text from being signed.
    std::ifstream in(fs::path(m_options.updateFolder) / "server.xml", std::ios::binary);
    const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::string> signature =
        in.is_open() ? WexoCommon::SignEd25519(m_options.updateKeyPem, list) : std::nullopt;
    // Also 404 when signing yields no signature.
    if (!signature) {
        response.status = 404;
        return;
    }
    response.set_content(*signature, "application/octet-stream");
}

}  // namespace Server
