// A small blocking HTTP/1.0 client that downloads one plain http:// URL into one local file, with an
// optional progress callback, an optional byte range, 302 redirects and a receive time-out. Everything a
// call needs lives inside the call; independent calls may run in different threads.
#pragma once

#include <cstdint>

namespace WexoCommon {

enum DownloadFlags : uint32_t {
    // On an unexpected status, save the reply body to errorBodyPath.
    DL_SAVE_ERROR_BODY = 0x01,
    // Call the progress callback (which must then be set).
    DL_PROGRESS = 0x02,
    // Write no file for the expected status: headers only.
    DL_NO_FILE = 0x04,
    // Delete the destination file when the call fails after opening it.
    DL_DELETE_ON_ERROR = 0x08,
    // Ask for the bytes from rangeStart on ("Range: bytes=N-"); the expected status becomes 206. No effect
    // together with DL_NO_FILE.
    DL_RANGE = 0x10,
    // Also send rangeEnd (the last byte) when it is not 0; rangeEnd must then be >= rangeStart.
    DL_RANGE_END = 0x20,
    // Use timeoutMs instead of 60 seconds as the longest wait for each piece of the reply.
    DL_TIMEOUT = 0x40,
};

enum DownloadError : uint32_t {
    kDownloadOk = 0,
    kDownloadSocketFailed = 1,
    // Not a usable plain http:// URL (another scheme, the bare path "/", control characters or spaces, too
    // long, a bad port), or a redirect to such a URL.
    kDownloadBadUrl = 2,
    kDownloadConnectFailed = 3,
    kDownloadSendFailed = 4,
    kDownloadFileFailed = 5,
    // Receive failed, the connection closed early (also: a reply without Content-Length), or time-out.
    kDownloadReceiveFailed = 6,
    // A status other than the expected one, or more than kMaxDownloadRedirects redirects.
    kDownloadUnexpectedStatus = 7,
    // The local path buffer is too small; localPathCapacity holds the size needed.
    kDownloadPathTooSmall = 8,
    kDownloadCancelled = 9,
    kDownloadBadRequest = 10,
};

enum DownloadPhase : uint32_t {
    // About to connect: once per connection attempt, redirects included. host, url and port are set.
    kDownloadPhaseConnect = 1,
    // Receiving into the file: status, file, lengths, startOffset and elapsedMs are set.
    kDownloadPhaseReceive = 2,
};

inline constexpr int kMaxDownloadRedirects = 10;

struct DownloadProgress {
    uint32_t phase;
    uint32_t status;
    const char* host;
    const char* url;
    uint32_t port;
    const char* file;
    uint32_t totalLength;
    // Bytes written to the file so far by this call.
    uint32_t received;
    uint32_t contentLength;
    // File position of the first written byte.
    uint32_t startOffset;
    // Milliseconds since the file phase began.
    uint32_t elapsedMs;
    void* userData;
};

// Returns nonzero to continue, 0 to cancel the download.
using DownloadCallback = int (*)(const DownloadProgress* progress);

// Filled by the caller; the call updates status, totalLength, bytesWritten, error and possibly localPath
// and localPathCapacity in place.
struct DownloadRequest {
    // Must be kDownloadRequestSize.
    uint32_t size;
    uint32_t flags;
    const char* url;
    // A writable, NUL-terminated path. A path ending in "/" or "\" names a folder: the URL's file name
    // (the text after the last "/" of its path and query) is appended and the full path written back.
    char* localPath;
    // Size of the localPath buffer in bytes; set to the size needed when it is too small.
    uint32_t localPathCapacity;
    const char* errorBodyPath;
    uint32_t rangeStart;
    // Last byte to ask for; 0 = to the end.
    uint32_t rangeEnd;
    uint32_t timeoutMs;
    // HTTP status of the last reply.
    uint32_t status;
    // Size of the resource: Content-Length for 200, the number after the slash of Content-Range for 206.
    uint32_t totalLength;
    // Bytes written to the file by this call.
    uint32_t bytesWritten;
    // A DownloadError.
    uint32_t error;
    void* userData;
    // Must be 0.
    uint32_t reserved;
    DownloadCallback callback;
};

inline constexpr uint32_t kDownloadRequestSize = sizeof(DownloadRequest);

// Blocks until the download is done. True on success; on failure request->error says why (a null request
// simply fails). With DL_DELETE_ON_ERROR no partial destination file remains after a failure.
[[nodiscard]] bool HttpDownload(DownloadRequest* request);

}  // namespace WexoCommon
