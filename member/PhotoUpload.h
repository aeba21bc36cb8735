// The upload of a member photo to the photo service: a multipart POST of the JPEG file to the upload path
// on the upload host, whose reply body is the name the service gives the photo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Member {

inline constexpr char kUploadBoundary[] = "---------------------------7b4a6d158c9";

struct UploadAddress {
    std::string host;
    uint16_t port = 80;
};

// The host text split at its first ":": the host before it and the port after it; 80 without a ":" (or
// with a port that is not a number from 1 to 65535).
[[nodiscard]] UploadAddress splitUploadHost(const std::string& uploadHost);

// The three body pieces around the file's bytes; `photoPath` is the file's full local path.
struct UploadPieces {
    std::string head;
    std::string tail;
};
[[nodiscard]] UploadPieces photoUploadPieces(const std::string& photoPath);
// "Content-Type: multipart/form-data; boundary=..."
[[nodiscard]] std::string photoUploadContentType();

struct PhotoUploadResult {
    bool uploaded = false;
    std::string photoName;  // the reply body, when uploaded
    std::string failure;    // the message for the cashier, when not
};

// Posts `photoPath` to `uploadPath` on `uploadHost`. Failures: "文件打开失败" when the file cannot be
// opened, the transfer's error text when no reply came, and "照片上传失败(HTTP n)" when the service refused
// the photo or answered without a name. `progress` gets 0..100.
[[nodiscard]] PhotoUploadResult uploadPhoto(const std::string& uploadHost, const std::string& uploadPath,
                                            const std::string& photoPath,
                                            const std::function<void(int percent)>& progress = {});

}  // namespace Member
