/*
 * Sends one HTTP POST through libcurl whose body is a head text, a file and a tail text, streamed
 * without loading the file whole. PostFileBetweenTexts first opens and sizes the file, then checks
 * the host and path. It then sets up a curl handle whose read callback is a BodyReader walking the
 * three pieces in order. The reply body is collected into the result, and progress goes to the
 * request's callback. After the transfer, a file read error takes precedence over curl's own
 * error, and a completed exchange is reported as Answered with the HTTP status.
 */
#include "platform/HttpUpload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace Platform {
namespace {

// Error texts are cut to this many characters, matching the limit the result type promises.
constexpr size_t kMaxErrorText = 260;

void initialiseCurlOnce() {
    static std::once_flag once;
    // curl_global_init must run once per process before easy handles are used; call_once lets
    // concurrent first uploads share one initialisation.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Feeds the three pieces to the transfer in order; the file is read a chunk at a time.
class BodyReader {
public:
    BodyReader(const HttpUploadRequest& request, std::FILE* file)
        : m_request(request), m_file(file), m_chunk(std::max<size_t>(request.chunkBytes, 1)) {}

    // The libcurl read callback. Returning fewer bytes than asked, down to 0, ends the body once
    // all pieces are sent.
    static size_t read(char* out, size_t size, size_t count, void* self) {
        return static_cast<BodyReader*>(self)->fill(out, size * count);
    }

    [[nodiscard]] bool fileFailed() const { return m_fileFailed; }

private:
    // Copies from the current pending range and refills only when it is drained, because the chunk
    // buffer is reused. For example, with 16 KiB of room and a 100-byte head, 100 head bytes are
    // copied, then the rest comes from the first file chunk.
    size_t fill(char* out, size_t room) {
        size_t written = 0;
        while (written < room) {
            if (m_pending == m_pendingEnd && !refill()) break;
            const size_t n = std::min(room - written, size_t(m_pendingEnd - m_pending));
            std::memcpy(out + written, m_pending, n);
            m_pending += n;
            written += n;
        }
        return written;
    }

    // The next bytes to send: the rest of the head, the next chunk of the file, then the tail.
    bool refill() {
        switch (m_stage) {
            case Stage::Head:
                m_stage = Stage::File;
                // An empty head makes point return false, so the recursion moves straight on to
                // the file.
                return point(m_request.head.data(), m_request.head.size()) || refill();
            case Stage::File: {
                const size_t got = std::fread(m_chunk.data(), 1, m_chunk.size(), m_file);
                if (got > 0) return point(m_chunk.data(), got);
                // fread returns 0 at end of file or on an error; ferror tells them apart, and the
                // flag is checked after the transfer.
                m_fileFailed = std::ferror(m_file) != 0;
                m_stage = Stage::Tail;
                return refill();
            }
            case Stage::Tail:
                m_stage = Stage::Done;
                return point(m_request.tail.data(), m_request.tail.size());
            case Stage::Done:
                return false;
        }
        return false;
    }

    bool point(const char* data, size_t length) {
        m_pending = data;
        m_pendingEnd = data + length;
        return length > 0;
    }

    enum class Stage { Head, File, Tail, Done };
    const HttpUploadRequest& m_request;
    std::FILE* m_file;
    std::vector<char> m_chunk;
    Stage m_stage = Stage::Head;
    const char* m_pending = nullptr;
    const char* m_pendingEnd = nullptr;
    bool m_fileFailed = false;
};

// Appends the reply; returning the full count tells libcurl that every byte was taken.
size_t keepReply(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

int reportProgress(void* request, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
    const auto& progress = static_cast<const HttpUploadRequest*>(request)->progress;
    // libcurl reports uploadTotal as 0 until it knows the length, so those calls are skipped.
    // Returning 0 lets the transfer go on.
    if (progress && uploadTotal > 0) progress(uint64_t(uploaded), uint64_t(uploadTotal));
    return 0;
}

// A host that can stand in a URL as it is: letters, digits, dots, hyphens (or an IPv4 address).
bool plainHost(const std::string& host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

bool plainPath(const std::string& path) {
    // '#' would start a fragment that is never sent. "/upload?id=1" passes, "/a b" fails on the
    // space.
    return !path.empty() && path[0] == '/' && std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '#';
    });
}

HttpUploadResult failed(std::string error) {
    HttpUploadResult result;
    result.outcome = HttpUploadResult::Outcome::Failed;
    result.error = error.substr(0, kMaxErrorText);
    return result;
}

}  // namespace

HttpUploadResult PostFileBetweenTexts(const HttpUploadRequest& request) {
    // The size comes from fstat on the same open descriptor that the reader reads. S_ISREG rejects
    // directories and pipes, which have no fixed length to declare.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(request.filePath.c_str(), "rb"), &std::fclose);
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
        HttpUploadResult result;
        result.outcome = HttpUploadResult::Outcome::FileNotOpened;
        return result;
    }
    if (!plainHost(request.host)) return failed("bad upload host: " + request.host);
    if (!plainPath(request.path)) return failed("bad upload path: " + request.path);

    initialiseCurlOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return failed("cannot start an HTTP transfer");
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    // An empty "Expect:" removes the Expect header that libcurl would otherwise add to the POST.
    headers = curl_slist_append(headers, "Expect:");  // send the body at once, without waiting for 100
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, &curl_slist_free_all);

    const std::string url = "http://" + request.host + ":" + std::to_string(request.port) + request.path;
    // The declared Content-Length. For example, a head of 200, a file of 1,000,000 and a tail of
    // 40 give 1,000,240.
    const auto total = curl_off_t(request.head.size() + size_t(info.st_size) + request.tail.size());
    BodyReader reader(request, file.get());
    HttpUploadResult result;
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Only plain HTTP may be used by this handle.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, total);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &BodyReader::read);
    curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &keepReply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    // Together with the next option, this aborts when fewer than 1 byte per second moves for
    // timeoutSeconds. There is no overall limit, so a large file may take as long as it keeps
    // moving.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.timeoutSeconds);
    // Keeps libcurl from using signals for its time-outs, which matters when uploads run on worker
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(handle);
    // A read error cuts the body short, so it is reported in place of curl's less specific error.
    if (reader.fileFailed()) return failed("cannot read " + request.filePath);
    if (code != CURLE_OK) return failed(error[0] ? error : curl_easy_strerror(code));
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.outcome = HttpUploadResult::Outcome::Answered;
    return result;
}

}  // namespace Platform
