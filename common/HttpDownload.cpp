/*
 * Performs one blocking HTTP/1.0 GET described by a DownloadRequest and writes the reply body into
 * a file. HttpDownload validates the request and runs a Download object, whose run method loops
 * over parsing the URL, connecting, sending and reading the header, following 302 redirects. It
 * then hands the reply to filePhase, which resolves the local path and streams the body to disk
 * through saveBody. One fixed buffer holds first the header and then each received chunk, and the
 * progress callback can cancel at each step.
 */
#include "common/HttpDownload.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace WexoCommon {
namespace {

// The whole reply header must fit in this buffer: receiveSome fails once it is full, so a longer
// header ends the download with a receive error.
constexpr size_t kBufferSize = 32768;
constexpr size_t kMaxUrlLength = 8191;
// The limit applies to each wait for data in receiveSome, not to the download as a whole.
constexpr uint32_t kDefaultTimeoutMs = 60000;
constexpr int kSocketBufferSize = 32768;

struct Url {
    std::string host;
    uint16_t port = 80;
    // Path and query, without any fragment.
    std::string pathAndQuery;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

template <typename T>
std::optional<T> parseDecimal(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Any byte up to and including the space, and DEL, would change the request line.
bool hasUnsafeByte(std::string_view text) {
    // CR and LF fall in this range, so a URL can never add header lines to the request.
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::optional<Url> parseUrl(std::string_view text) {
    constexpr std::string_view kScheme = "http://";
    if (text.size() > kMaxUrlLength || hasUnsafeByte(text)) return std::nullopt;
    if (text.size() < kScheme.size() || !equalsIgnoreCase(text.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    text.remove_prefix(kScheme.size());
    size_t authorityEnd = std::min(text.find_first_of("/?#"), text.size());
    std::string_view authority = text.substr(0, authorityEnd);
    std::string_view rest = text.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    if (rest.substr(0, rest.find('?')).size() <= 1) return std::nullopt;
    if (authority.find_first_of("@[]") != std::string_view::npos) return std::nullopt;

    Url url;
    size_t colon = authority.find(':');
    url.host = std::string(authority.substr(0, colon));
    if (url.host.empty()) return std::nullopt;
    if (colon != std::string_view::npos) {
        std::optional<uint16_t> port = parseDecimal<uint16_t>(authority.substr(colon + 1));
        if (!port || *port == 0) return std::nullopt;
        url.port = *port;
    }
    url.pathAndQuery = std::string(rest);
    return url;
}

struct ReplyHeader {
    // Bytes up to and including the blank line that ends the header.
    size_t length = 0;
    uint32_t status = 0;
    std::optional<uint32_t> contentLength;
    // The number after the slash of Content-Range.
    uint32_t rangeTotal = 0;
    std::optional<std::string> location;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A later field of the same name overwrites an earlier one; an unreadable Content-Length leaves no
// length at all, and a Content-Range total of "*" gives 0.
void readHeaderField(std::string_view name, std::string_view value, ReplyHeader& header) {
    if (equalsIgnoreCase(name, "Content-Length")) {
        header.contentLength = parseDecimal<uint32_t>(value);
    } else if (equalsIgnoreCase(name, "Content-Range")) {
        size_t slash = value.find('/');
        if (slash != std::string_view::npos)
            header.rangeTotal = parseDecimal<uint32_t>(value.substr(slash + 1)).value_or(0);
    } else if (equalsIgnoreCase(name, "Location")) {
        header.location = std::string(value);
    }
}

// Nothing until the blank line that ends the header has arrived.
std::optional<ReplyHeader> parseHeader(std::string_view received) {
    size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    ReplyHeader header;
    header.length = end + 4;
    std::string_view lines = received.substr(0, end + 2);

    // The status is the three characters after the first space: "HTTP/1.1 404 Not Found" gives
    // 404, anything unreadable gives 0.
    std::string_view statusLine = lines.substr(0, lines.find("\r\n"));
    size_t space = statusLine.find(' ');
    if (space != std::string_view::npos)
        header.status = parseDecimal<uint32_t>(statusLine.substr(space + 1, 3)).value_or(0);

    // `lines` keeps the CRLF of its last line, so every search for a line end in this loop
    // succeeds.
    for (size_t pos = statusLine.size() + 2; pos < lines.size();) {
        size_t lineEnd = lines.find("\r\n", pos);
        std::string_view line = lines.substr(pos, lineEnd - pos);
        pos = lineEnd + 2;
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            readHeaderField(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)), header);
    }
    return header;
}

// The text after the last "/" of the path and query.
std::string_view urlFileName(std::string_view pathAndQuery) {
    // With no '/' rfind gives npos, and npos + 1 is 0, so the whole text is returned;
    // "/pkg/app.bin?v=2" gives "app.bin?v=2", query included.
    return pathAndQuery.substr(pathAndQuery.rfind('/') + 1);
}

bool isValid(const DownloadRequest& request) {
    const uint32_t flags = request.flags;
    if (request.size != kDownloadRequestSize || request.reserved != 0) return false;
    if (!request.url || !request.localPath) return false;
    // The local path must be NUL-terminated within its capacity, since it is read as a C string
    // and may be rewritten in place.
    if (strnlen(request.localPath, request.localPathCapacity) == request.localPathCapacity) return false;
    if ((flags & DL_SAVE_ERROR_BODY) && !request.errorBodyPath) return false;
    if ((flags & DL_PROGRESS) && !request.callback) return false;
    // A range end of 0 means the range is open at the end, so only a non-zero end is checked
    // against the start.
    if ((flags & DL_RANGE) && (flags & DL_RANGE_END) && request.rangeEnd != 0 &&
        request.rangeEnd < request.rangeStart)
        return false;
    return true;
}

// The state of one call; the destructor closes the socket and the file, and deletes a failed
// destination file when asked to.
class Download {
public:
    explicit Download(DownloadRequest& request)
        : m_request(request),
          m_buffer(std::make_unique<char[]>(kBufferSize)),
          m_url(request.url),
          m_timeoutMs(request.flags & DL_TIMEOUT
                          ? static_cast<int>(std::min<uint32_t>(request.timeoutMs, INT_MAX))
                          : static_cast<int>(kDefaultTimeoutMs)) {
        m_progress.userData = request.userData;
    }
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // A DownloadError.
    uint32_t run();

private:
    enum class Received { Data, Closed, Failed };

    bool has(uint32_t flag) const { return (m_request.flags & flag) != 0; }
    // DL_NO_FILE turns off ranges, so no Range header is sent and a 200 reply is expected.
    bool ranged() const { return has(DL_RANGE) && !has(DL_NO_FILE); }
    // The callback returns non-zero to go on and zero to cancel; without DL_PROGRESS every step
    // goes on.
    bool report() { return !has(DL_PROGRESS) || m_request.callback(&m_progress) != 0; }
    uint32_t connectTo();
    uint32_t sendRequest();
    uint32_t receiveHeader(ReplyHeader& header);
    Received receiveSome();
    uint32_t filePhase(const ReplyHeader& header);
    uint32_t resolveLocalPath();
    uint32_t saveBody(const std::string& path, bool isDestination, uint32_t offset,
                      const ReplyHeader& header);
    void closeSocket();

    DownloadRequest& m_request;
    std::unique_ptr<char[]> m_buffer;
    size_t m_fill = 0;
    std::string m_url;
    Url m_parts;
    int m_timeoutMs;
    int m_socket = -1;
    int m_file = -1;
    std::string m_filePath;
    bool m_fileIsDestination = false;
    DownloadProgress m_progress{};
};

Download::~Download() {
    if (m_file >= 0) {
        ::close(m_file);
        // Only the destination is deleted, never a saved error body; HttpDownload stores the final
        // error in the request before this destructor runs.
        if (m_fileIsDestination && has(DL_DELETE_ON_ERROR) && m_request.error != kDownloadOk)
            ::unlink(m_filePath.c_str());
    }
    closeSocket();
}

void Download::closeSocket() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

uint32_t Download::run() {
    // The host and URL pointers handed to the callback point into m_parts and m_url, which are
    // reassigned on each redirect, so they are set afresh on every pass.
    for (int redirects = 0;; ++redirects) {
        std::optional<Url> url = parseUrl(m_url);
        if (!url) return kDownloadBadUrl;
        m_parts = std::move(*url);

        m_progress.phase = kDownloadPhaseConnect;
        m_progress.host = m_parts.host.c_str();
        m_progress.url = m_url.c_str();
        m_progress.port = m_parts.port;
        if (!report()) return kDownloadCancelled;

        if (uint32_t error = connectTo()) return error;
        if (uint32_t error = sendRequest()) return error;
        ReplyHeader header;
        if (uint32_t error = receiveHeader(header)) return error;
        m_request.status = header.status;
        // totalLength is the body length of a 200 reply, the full size from Content-Range for a
        // 206 reply, and 0 otherwise.
        m_request.totalLength = header.status == 200   ? header.contentLength.value_or(0)
                                : header.status == 206 ? header.rangeTotal
                                                       : 0;
        m_progress.contentLength = header.contentLength.value_or(0);

        // Only a 302 with a Location field is followed; the socket is closed first because every
        // request opens its own connection.
        if (header.status != 302 || !header.location) return filePhase(header);
        closeSocket();
        // Once kMaxDownloadRedirects redirects have been followed, another 302 ends the download
        // as an unexpected status; a relative Location fails parseUrl on the next pass as a bad
        // URL.
        if (redirects == kMaxDownloadRedirects) return kDownloadUnexpectedStatus;
        m_url = *header.location;
    }
}

uint32_t Download::connectTo() {
    // IPv4 only: the resolver is asked for AF_INET addresses, and only the first one found is
    // tried.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_socket < 0) return kDownloadSocketFailed;
    if (setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize, sizeof kSocketBufferSize) != 0 ||
        setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &kSocketBufferSize, sizeof kSocketBufferSize) != 0)
        return kDownloadSocketFailed;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_parts.host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return kDownloadConnectFailed;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(m_parts.port);
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return kDownloadConnectFailed;
    return kDownloadOk;
}

uint32_t Download::sendRequest() {
    // HTTP/1.0 with "Connection: close" makes the server end the reply by closing the connection;
    // the Host field always carries the port.
    std::string text = "GET " + m_parts.pathAndQuery + " HTTP/1.0\r\nHost: " + m_parts.host + ":" +
                       std::to_string(m_parts.port) +
                       "\r\nAccept: */*\r\nUser-Agent: GeneralDownloadApplication\r\nConnection: close\r\n";
    if (ranged()) {
        // "bytes=start-" asks for the rest of the file, "bytes=start-end" for a bounded part when
        // DL_RANGE_END gives a non-zero end.
        text += "Range: bytes=" + std::to_string(m_request.rangeStart) + "-";
        if (has(DL_RANGE_END) && m_request.rangeEnd != 0) text += std::to_string(m_request.rangeEnd);
        text += "\r\n";
    }
    text += "\r\n";
    for (size_t sent = 0; sent < text.size();) {
        // MSG_NOSIGNAL makes a peer that has closed produce an error here instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return kDownloadSendFailed;
        sent += static_cast<size_t>(n);
    }
    return kDownloadOk;
}

// Appends what arrives within the time-out to the buffer.
Download::Received Download::receiveSome() {
    // A full buffer counts as a failure, which caps the header at kBufferSize bytes.
    if (m_fill >= kBufferSize) return Received::Failed;
    pollfd wait{m_socket, POLLIN, 0};
    int ready;
    do ready = ::poll(&wait, 1, m_timeoutMs);
    while (ready < 0 && errno == EINTR);
    // Zero from poll means the time-out passed with no data; both that and a poll error count as
    // failure.
    if (ready <= 0) return Received::Failed;
    ssize_t n;
    do n = ::recv(m_socket, m_buffer.get() + m_fill, kBufferSize - m_fill, 0);
    while (n < 0 && errno == EINTR);
    if (n == 0) return Received::Closed;
    if (n < 0) return Received::Failed;
    m_fill += static_cast<size_t>(n);
    return Received::Data;
}

uint32_t Download::receiveHeader(ReplyHeader& header) {
    // Bytes that arrive after the blank line stay in the buffer; saveBody writes them first.
    m_fill = 0;
    for (;;) {
        // A connection closed before the header is complete is a receive failure.
        if (receiveSome() != Received::Data) return kDownloadReceiveFailed;
        std::optional<ReplyHeader> parsed = parseHeader(std::string_view(m_buffer.get(), m_fill));
        if (parsed) {
            header = std::move(*parsed);
            return kDownloadOk;
        }
    }
}

uint32_t Download::filePhase(const ReplyHeader& header) {
    // A ranged request must get 206 and a plain one 200; any other status, including a 200 to a
    // ranged request, is unexpected.
    const uint32_t expected = ranged() ? 206 : 200;
    if (header.status != expected) {
        if (!has(DL_SAVE_ERROR_BODY)) return kDownloadUnexpectedStatus;
        uint32_t error = saveBody(m_request.errorBodyPath, false, 0, header);
        // An error body is written from offset 0 into its own file, and the result stays an
        // unexpected status unless the callback cancels.
        return error == kDownloadCancelled ? kDownloadCancelled : kDownloadUnexpectedStatus;
    }
    // The path is resolved before the DL_NO_FILE check, so the caller gets the final path even
    // when no file is written.
    if (uint32_t error = resolveLocalPath()) return error;
    if (has(DL_NO_FILE)) return kDownloadOk;
    // Without a length the end of the body cannot be told from a connection lost early.
    if (!header.contentLength) return kDownloadReceiveFailed;
    return saveBody(m_request.localPath, true, ranged() ? m_request.rangeStart : 0, header);
}

uint32_t Download::resolveLocalPath() {
    std::string path = m_request.localPath;
    // A path ending in '/' or '\' names a folder: "/data/" with the URL path "/pkg/app.bin"
    // becomes "/data/app.bin", a trailing backslash being replaced by '/'.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.back() = '/';
        path += urlFileName(m_parts.pathAndQuery);
    }
    if (path.size() + 1 > m_request.localPathCapacity) {
        // The needed size, terminating NUL included, goes back to the caller, who can grow the
        // buffer and call again.
        m_request.localPathCapacity = static_cast<uint32_t>(path.size() + 1);
        return kDownloadPathTooSmall;
    }
    std::memcpy(m_request.localPath, path.c_str(), path.size() + 1);
    return kDownloadOk;
}

// Writes the body from `offset` on: Content-Length bytes, or everything up to the close of the connection
// when the reply has no length (error bodies only).
uint32_t Download::saveBody(const std::string& path, bool isDestination, uint32_t offset,
                            const ReplyHeader& header) {
    // Opened without O_TRUNC so that bytes before a range offset survive; the file is cut to
    // length after the body is written.
    m_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_file < 0) return kDownloadFileFailed;
    m_filePath = path;
    m_fileIsDestination = isDestination;
    if (::lseek(m_file, offset, SEEK_SET) < 0) return kDownloadFileFailed;

    m_progress.phase = kDownloadPhaseReceive;
    m_progress.status = header.status;
    m_progress.file = m_filePath.c_str();
    m_progress.totalLength = m_request.totalLength;
    m_progress.startOffset = offset;
    const auto started = std::chrono::steady_clock::now();

    // With no length the body runs until the connection closes; UINT64_MAX keeps `wanted -
    // received` from ever limiting a piece.
    const uint64_t wanted = header.contentLength.value_or(UINT64_MAX);
    uint64_t received = 0;
    // The first piece is whatever receiveHeader read past the header.
    const char* piece = m_buffer.get() + header.length;
    size_t pieceLength = m_fill - header.length;
    for (;;) {
        // Bytes beyond Content-Length are never written: with 100 bytes wanted and 150 in the
        // piece, only 100 go to the file.
        size_t take = static_cast<size_t>(std::min<uint64_t>(pieceLength, wanted - received));
        for (size_t written = 0; written < take;) {
            ssize_t n = ::write(m_file, piece + written, take - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return kDownloadFileFailed;
            written += static_cast<size_t>(n);
        }
        received += take;
        // Counts body bytes from the offset, not the file size: a range from 1000 with 500 bytes
        // received reports 500.
        m_request.bytesWritten = static_cast<uint32_t>(received);
        m_progress.received = m_request.bytesWritten;
        m_progress.elapsedMs = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
        if (!report()) return kDownloadCancelled;
        if (received >= wanted) break;

        m_fill = 0;
        Received result = receiveSome();
        // Only a reply without a length may end on a close; with a length, an early close is a
        // receive failure.
        if (result == Received::Closed && !header.contentLength) break;
        if (result != Received::Data) return kDownloadReceiveFailed;
        piece = m_buffer.get();
        pieceLength = m_fill;
    }
    // An older, longer file must not keep its tail behind the new data.
    bool boundedRange = isDestination && ranged() && has(DL_RANGE_END) && m_request.rangeEnd != 0;
    // The file ends at offset plus bytes received, e.g. 1000 + 500 = 1500; a bounded range leaves
    // whatever follows the range in place.
    if (!boundedRange && ::ftruncate(m_file, static_cast<off_t>(offset + received)) != 0)
        return kDownloadFileFailed;
    return kDownloadOk;
}

}  // namespace

bool HttpDownload(DownloadRequest* request) {
    if (!request) return false;
    // Set before validation so that a rejected request reports kDownloadBadRequest; a null request
    // has nowhere to report.
    request->error = kDownloadBadRequest;
    if (!isValid(*request)) return false;
    request->error = kDownloadOk;
    request->status = 0;
    request->totalLength = 0;
    request->bytesWritten = 0;
    {
        // The inner scope destroys the Download right after its result is stored, so its
        // destructor sees the final error when deciding whether to delete the destination.
        Download download(*request);
        request->error = download.run();
    }
    return request->error == kDownloadOk;
}

}  // namespace WexoCommon
