/*
 * Captures camera frames through V4L2 memory-mapped streaming and converts them to RGB. open
 * checks the device's capabilities, chooseFormat settles a pixel format near 640x480, and
 * startStreaming maps and queues the buffers and starts the stream. grabFrame then takes one
 * filled buffer, converts it and queues it again. close undoes each step, and every failing path
 * of open calls it, so the object is either streaming or fully closed.
 */
#include "platform/V4l2CaptureSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ImageFileCaptureSource.h"

namespace Platform {
namespace {

constexpr int kWantedWidth = 640;
constexpr int kWantedHeight = 480;
// The driver may grant a different count; startStreaming uses the count it returns.
constexpr unsigned kBufferCount = 4;
// The formats we convert, in order of preference.
constexpr uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_MJPEG,
                                 V4L2_PIX_FMT_JPEG};

// Retries calls interrupted by a signal.
int xioctl(int fd, unsigned long request, void* argument) {
    int result = 0;
    do result = ::ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

}  // namespace

WexoCommon::RgbImage YuyvToRgb(const uint8_t* data, int width, int height, uint32_t bytesPerLine) {
    WexoCommon::RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so a row starts every bytesPerLine bytes, not every width * 2.
        const uint8_t* row = data + size_t(y) * bytesPerLine;
        uint8_t* out = &image.rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            // Each 4-byte group holds Y0 U Y1 V for two pixels, which share U and V; for example,
            // pixel x = 3 reads group bytes 4 to 7 and takes Y from byte 6.
            const uint8_t* pair = row + (x / 2) * 4;
            const int luma = pair[(x % 2) * 2] - 16;
            const int u = pair[1] - 128;
            const int v = pair[3] - 128;
            // ITU-R BT.601, studio range, in 8-bit fixed point.
            out[3 * x] = clampByte((298 * luma + 409 * v + 128) >> 8);
            out[3 * x + 1] = clampByte((298 * luma - 100 * u - 208 * v + 128) >> 8);
            out[3 * x + 2] = clampByte((298 * luma + 516 * u + 128) >> 8);
        }
    }
    return image;
}

std::unique_ptr<CaptureSource> MakeDefaultCaptureSource() {
    if (const char* frames = std::getenv("VELMARINDO_CAMERA_FRAMES"); frames && *frames) {
        std::vector<std::string> files;
        std::string list = frames;
        // Splits on colons, skipping empty parts; a missing colon is clamped to the end so the
        // last part is kept, for example "a.png::b.png" gives two files.
        for (size_t start = 0; start <= list.size();) {
            const size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start) files.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
        return std::make_unique<ImageFileCaptureSource>(std::move(files));
    }
    const char* device = std::getenv("VELMARINDO_CAMERA");
    return std::make_unique<V4l2CaptureSource>(device && *device ? device : "/dev/video0");
}

V4l2CaptureSource::V4l2CaptureSource(std::string devicePath) : m_devicePath(std::move(devicePath)) {}

V4l2CaptureSource::~V4l2CaptureSource() {
    close();
}

CaptureSource::OpenResult V4l2CaptureSource::open() {
    close();
    m_fd = ::open(m_devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return OpenResult::NotConnected;
    v4l2_capability capability{};
    if (xioctl(m_fd, VIDIOC_QUERYCAP, &capability) != 0) {
        close();
        return OpenResult::NotConnected;
    }
    // When device_caps is valid it describes this device node rather than the whole device.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                           : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) {
        close();
        return OpenResult::NotConnected;
    }
    // A capture device that cannot stream or be configured reports NotInitialised, unlike a device
    // that is missing or is not a capture device.
    if (!(caps & V4L2_CAP_STREAMING) || !chooseFormat() || !startStreaming()) {
        close();
        return OpenResult::NotInitialised;
    }
    return OpenResult::Opened;
}

bool V4l2CaptureSource::chooseFormat() {
    std::vector<uint32_t> offered;
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The loop ends when the driver returns an error for the first index past its last format.
    while (xioctl(m_fd, VIDIOC_ENUM_FMT, &description) == 0) {
        offered.push_back(description.pixelformat);
        ++description.index;
    }
    for (uint32_t wanted : kFormats) {
        if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) continue;
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = kWantedWidth;
        format.fmt.pix.height = kWantedHeight;
        format.fmt.pix.pixelformat = wanted;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // The driver may substitute another format; if so, the next preference is tried. It may
        // also adjust the width and height, so the values it returns are used.
        if (xioctl(m_fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != wanted) continue;
        m_pixelFormat = wanted;
        m_width = int(format.fmt.pix.width);
        m_height = int(format.fmt.pix.height);
        const uint32_t bytesPerPixel = wanted == V4L2_PIX_FMT_YUYV ? 2 : 3;
        // Row size is at least width times bytes per pixel, even if the driver reports less;
        // compressed formats never use it.
        m_bytesPerLine = std::max(format.fmt.pix.bytesperline, uint32_t(m_width) * bytesPerPixel);
        return m_width > 0 && m_height > 0 && m_width <= WexoCommon::kMaxBitmapSide &&
               m_height <= WexoCommon::kMaxBitmapSide;
    }
    return false;
}

bool V4l2CaptureSource::startStreaming() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver writes back the count it granted; zero buffers cannot stream.
    if (xioctl(m_fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return false;
    for (unsigned index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (xioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0) return false;
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
        if (start == MAP_FAILED) return false;
        // The mapping is recorded before queueing, so close unmaps it even if QBUF fails.
        m_buffers.push_back({start, buffer.length});
        if (xioctl(m_fd, VIDIOC_QBUF, &buffer) != 0) return false;
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(m_fd, VIDIOC_STREAMON, &type) != 0) return false;
    m_streaming = true;
    return true;
}

std::optional<WexoCommon::RgbImage> V4l2CaptureSource::grabFrame(int waitMs) {
    if (!m_streaming) return std::nullopt;
    pollfd ready{m_fd, POLLIN, 0};
    // A negative wait becomes 0, which polls without waiting.
    if (::poll(&ready, 1, std::max(waitMs, 0)) <= 0) return std::nullopt;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // The index check protects the lookup in m_buffers.
    if (xioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0 || buffer.index >= m_buffers.size()) return std::nullopt;
    const Buffer& mapped = m_buffers[buffer.index];
    // bytesused is capped at the mapping's length; the buffer goes back to the driver after
    // conversion whatever the result, so the driver keeps all of them to fill.
    std::optional<WexoCommon::RgbImage> frame =
        convert(static_cast<const uint8_t*>(mapped.start), std::min<size_t>(buffer.bytesused, mapped.length));
    (void)xioctl(m_fd, VIDIOC_QBUF, &buffer);
    return frame;
}

std::optional<WexoCommon::RgbImage> V4l2CaptureSource::convert(const uint8_t* data, size_t length) const {
    // JPEG frames are decoded whole, so the row-size check below does not apply.
    if (m_pixelFormat == V4L2_PIX_FMT_MJPEG || m_pixelFormat == V4L2_PIX_FMT_JPEG) return ReadImageBytes(data, length);
    // A short frame is rejected; for example, 640x480 YUYV with 1280 bytes per line needs 614400
    // bytes.
    if (length < size_t(m_bytesPerLine) * size_t(m_height)) return std::nullopt;
    if (m_pixelFormat == V4L2_PIX_FMT_YUYV) return YuyvToRgb(data, m_width, m_height, m_bytesPerLine);
    WexoCommon::RgbImage image;
    image.width = m_width;
    image.height = m_height;
    image.rgb.resize(size_t(m_width) * size_t(m_height) * 3);
    // BGR24 only swaps the first and third bytes of each pixel.
    const bool bgr = m_pixelFormat == V4L2_PIX_FMT_BGR24;
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* row = data + size_t(y) * m_bytesPerLine;
        uint8_t* out = &image.rgb[size_t(y) * size_t(m_width) * 3];
        for (int x = 0; x < m_width; ++x) {
            out[3 * x] = row[3 * x + (bgr ? 2 : 0)];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x + (bgr ? 0 : 2)];
        }
    }
    return image;
}

void V4l2CaptureSource::close() {
    if (m_fd >= 0 && m_streaming) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        (void)xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    m_streaming = false;
    // Buffers are unmapped only after the stream has stopped.
    for (const Buffer& buffer : m_buffers) ::munmap(buffer.start, buffer.length);
    m_buffers.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace Platform
