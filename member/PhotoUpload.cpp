/*
 * Posts a member photo as multipart form data. splitUploadHost turns the host text into a host and
 * a port, and photoUploadPieces builds the form text before and after the file's bytes around the
 * fixed boundary. uploadPhoto hands these pieces, the file path and the content-type header to
 * Platform::PostFileBetweenTexts. It then turns the transfer's outcome and HTTP status into a
 * result for the cashier.
 */
#include "member/PhotoUpload.h"

#include <charconv>

#include "common/Gbk.h"
#include "platform/HttpUpload.h"

namespace Member {

UploadAddress splitUploadHost(const std::string& uploadHost) {
    UploadAddress address;
    const size_t colon = uploadHost.find(':');
    // substr up to npos takes the whole text, so "photos" with no colon is all host and keeps port
    // 80.
    address.host = uploadHost.substr(0, colon);
    if (colon == std::string::npos) return address;
    const std::string portText = uploadHost.substr(colon + 1);
    unsigned port = 0;
    // The port must use every character after the colon and lie in 1..65535: "photos:8080" gives
    // 8080, while "photos:80a" or "photos:0" keep 80.
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error == std::errc() && end == portText.data() + portText.size() && port >= 1 && port <= 65535)
        address.port = uint16_t(port);
    return address;
}

UploadPieces photoUploadPieces(const std::string& photoPath) {
    const std::string boundary = kUploadBoundary;
    // Texts travel in GBK; a path GBK cannot write goes as it is.
    std::string path;
    if (!WexoCommon::Utf8ToGbk(photoPath, path)) path = photoPath;
    UploadPieces pieces;
    // The head holds the picName field and opens the picture part, whose filename is the GBK path.
    // The tail ends that part, adds the submitted field and writes the closing boundary with its
    // trailing "--".
    pieces.head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"picName\"" + "\r\n\r\n" +
                  "img.jpg" + "\r\n" + "--" + boundary + "\r\n" +
                  "Content-Disposition: form-data; name=\"picture\"; filename=\"" + path + "\"" + "\r\n" +
                  "Content-Type: image/pjpeg" + "\r\n\r\n";
    pieces.tail = "\r\n--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"submitted\"" +
                  "\r\n\r\n" + "image" + "\r\n" + "--" + boundary + "--" + "\r\n";
    return pieces;
}

std::string photoUploadContentType() {
    return std::string("Content-Type: multipart/form-data; boundary=") + kUploadBoundary;
}

PhotoUploadResult uploadPhoto(const std::string& uploadHost, const std::string& uploadPath,
                              const std::string& photoPath, const std::function<void(int percent)>& progress) {
    const UploadAddress address = splitUploadHost(uploadHost);
    const UploadPieces pieces = photoUploadPieces(photoPath);
    Platform::HttpUploadRequest request;
    request.host = address.host;
    request.port = address.port;
    request.path = uploadPath;
    request.headers = {photoUploadContentType()};
    request.head = pieces.head;
    // The file is opened from the path as given; only the filename inside the form text is GBK.
    request.filePath = photoPath;
    request.tail = pieces.tail;
    if (progress)
        request.progress = [&progress](uint64_t sent, uint64_t total) { progress(int(sent * 100 / total)); };
    const Platform::HttpUploadResult reply = Platform::PostFileBetweenTexts(request);

    PhotoUploadResult result;
    using Outcome = Platform::HttpUploadResult::Outcome;
    if (reply.outcome == Outcome::FileNotOpened) {
        result.failure = "文件打开失败";
    } else if (reply.outcome == Outcome::Failed) {
        result.failure = reply.error;
    } else if (reply.status < 200 || reply.status > 299 || reply.body.empty()) {
        result.failure = "照片上传失败(HTTP " + std::to_string(reply.status) + ")";
    } else {
        result.uploaded = true;
        // The body is read as GBK and kept as UTF-8 for the photo name.
        result.photoName = WexoCommon::GbkToUtf8(reply.body);
    }
    return result;
}

}  // namespace Member
