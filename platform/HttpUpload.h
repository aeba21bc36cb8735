// An HTTP POST whose body is a text, the bytes of a file and another text, sent with its length declared
// up front (libcurl; the system's proxy settings from the environment apply). The reply body is read to
// its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct HttpUploadRequest {
    std::string host;
    uint16_t port = 80;
    std::string path;                  // the object path, beginning with "/"
    std::vector<std::string> headers;  // "Name: value", without line ends
    std::string head;                  // body piece 1
    std::string filePath;              // body piece 2: the file's bytes
    std::string tail;                  // body piece 3
    size_t chunkBytes = 4194304;       // the file is read and written in chunks of at most this size
    long timeoutSeconds = 60;          // the longest time without progress
    // Called as the body goes out: bytes sent so far and the declared length.
    std::function<void(uint64_t sent, uint64_t total)> progress;
};

struct HttpUploadResult {
    enum class Outcome {
        Answered,       // a reply came; see status and body
        FileNotOpened,  // the file could not be opened; nothing was sent
        Failed,         // no reply: see error
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    std::string body;
    std::string error;  // the transfer's error text, at most 260 characters
};

[[nodiscard]] HttpUploadResult PostFileBetweenTexts(const HttpUploadRequest& request);

}  // namespace Platform
