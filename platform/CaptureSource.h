// The camera of the photo dialog: a source of frames behind one interface, so that the dialog works the
// same with a V4L2 webcam and with the test source that plays image files.
//
// The default camera is the first video device, /dev/video0, unless the environment names another:
// VELMARINDO_CAMERA=/dev/videoN picks a device; VELMARINDO_CAMERA_FRAMES=a.png:b.jpg plays those image
// files instead (for demonstrations and screenshots).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/BmpFile.h"

namespace Platform {

class CaptureSource {
public:
    enum class OpenResult {
        Opened,
        NotConnected,    // no such device, or not a video capture device
        NotInitialised,  // the device offers no frame format or streaming that we can use
    };

    virtual ~CaptureSource() = default;
    // Connects to the device and starts delivering frames.
    [[nodiscard]] virtual OpenResult open() = 0;
    // The next frame, waiting up to `waitMs` for one; nullopt when none came (or the source is not open).
    [[nodiscard]] virtual std::optional<WexoCommon::RgbImage> grabFrame(int waitMs) = 0;
    // Stops and releases the device; open() may be called again.
    virtual void close() = 0;
};

// The camera the environment names (see above); not opened yet.
[[nodiscard]] std::unique_ptr<CaptureSource> MakeDefaultCaptureSource();

}  // namespace Platform
