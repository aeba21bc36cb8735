// The camera stand-ins: the test source that plays image files, the V4L2 source without a device, and the
// YUYV frames webcams deliver.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ImageFileCaptureSource.h"
#include "platform/V4l2CaptureSource.h"

using Platform::CaptureSource;

namespace {

// Fills an RGB888 image with one colour and saves it; QImage picks the file format from the name's
// suffix. A failed save fails the test but still returns the path.
std::string writeFrame(const QTemporaryDir& folder, const char* name, QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
}

TEST(ImageFileCaptureSource, PlaysItsReadableFilesInTurn) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string red = writeFrame(folder, "red.png", Qt::red, {4, 3});
    const std::string blue = writeFrame(folder, "blue.jpg", Qt::blue, {8, 6});
    // The middle entry names a file that does not exist. It is skipped, so the three grabs below
    // play red, blue and then red again.
    Platform::ImageFileCaptureSource camera({red, folder.filePath("missing.png").toStdString(), blue});
    EXPECT_FALSE(camera.grabFrame(0)) << "no frame before it is opened";
    ASSERT_EQ(camera.open(), CaptureSource::OpenResult::Opened);
    const std::optional<WexoCommon::RgbImage> first = camera.grabFrame(0);
    const std::optional<WexoCommon::RgbImage> second = camera.grabFrame(0);
    const std::optional<WexoCommon::RgbImage> third = camera.grabFrame(0);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->width, 4);
    // The PNG is lossless, so the red pixel's three bytes must match exactly.
    EXPECT_EQ(std::vector<uint8_t>(first->pixel(0, 0), first->pixel(0, 0) + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(second->width, 8);
    // The JPEG is lossy, so the blue channel is only checked to be above 240.
    EXPECT_GT(second->pixel(3, 3)[2], 240);
    EXPECT_EQ(third->rgb, first->rgb);
    EXPECT_EQ(camera.framesDelivered(), 3);

    // With no readable file at all, opening reports NotConnected.
    Platform::ImageFileCaptureSource none({folder.filePath("missing.png").toStdString()});
    EXPECT_EQ(none.open(), CaptureSource::OpenResult::NotConnected);
}

TEST(V4l2CaptureSource, WithoutAVideoDeviceItIsNotConnected) {
    // /dev/null exists but is not a video device, so it must fail the same way as a path that does
    // not exist.
    for (const char* device : {"/dev/no-such-video-device", "/dev/null"}) {
        Platform::V4l2CaptureSource camera(device);
        EXPECT_EQ(camera.open(), CaptureSource::OpenResult::NotConnected) << device;
        EXPECT_FALSE(camera.grabFrame(10)) << device;
    }
}

TEST(V4l2CaptureSource, YuyvFramesBecomeRgb) {
    // Two pixel pairs: black and white (no colour), then a pure red pair, with a padded line.
    const uint8_t frame[] = {16, 128, 235, 128, 81, 90, 81, 240, 0xEE, 0xEE};
    const WexoCommon::RgbImage image = Platform::YuyvToRgb(frame, 4, 1, sizeof frame);
    // Four pixels at three bytes each give 12 RGB bytes, so the padding is dropped.
    ASSERT_EQ(image.rgb.size(), 12u);
    const std::vector<uint8_t> rgb(image.rgb.begin(), image.rgb.end());
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    // The red pair is only checked within 2 of the target because of rounding in the conversion.
    EXPECT_NEAR(rgb[6], 255, 2);
    EXPECT_NEAR(rgb[7], 0, 2);
    EXPECT_NEAR(rgb[8], 0, 2);
}

TEST(DefaultCaptureSource, TheEnvironmentCanNameImageFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string frame = writeFrame(folder, "frame.png", Qt::green, {2, 2});
    // The variable holds a colon-separated list of image files; here the same frame is named
    // twice.
    ASSERT_EQ(setenv("VELMARINDO_CAMERA_FRAMES", (frame + ":" + frame).c_str(), 1), 0);
    std::unique_ptr<CaptureSource> camera = Platform::MakeDefaultCaptureSource();
    EXPECT_EQ(camera->open(), CaptureSource::OpenResult::Opened);
    // Unset before the device case so the second source is built from the device variable alone.
    unsetenv("VELMARINDO_CAMERA_FRAMES");
    ASSERT_EQ(setenv("VELMARINDO_CAMERA", "/dev/no-such-video-device", 1), 0);
    EXPECT_EQ(Platform::MakeDefaultCaptureSource()->open(), CaptureSource::OpenResult::NotConnected);
    unsetenv("VELMARINDO_CAMERA");
}

}  // namespace
