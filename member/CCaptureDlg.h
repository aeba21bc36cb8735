// The camera dialog (dialog 186, "摄像头拍照"): the live picture of the camera in frame 1227 and "拍照",
// which grabs one frame, keeps it as a bitmap in the "temp" folder of the current directory, encodes it as
// a JPEG file (quality 50) beside it, deletes the bitmap and closes with OK; photoPath() names the JPEG.
// Without a camera the dialog says so and stays open without a picture.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/CaptureSource.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CCaptureDlg;
}

namespace Member {

class CCaptureDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 186;
    static constexpr int kVideoFrame = 1227;
    static constexpr int kPreviewPeriodMs = 30;
    static constexpr int kGrabWaitMs = 2000;
    static constexpr char kTempFolder[] = "temp";

    static constexpr char kNotConnected[] = "与视频捕捉卡连接失败!";
    static constexpr char kNotInitialised[] = "视频捕捉卡初始化失败!";
    static constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";
    static constexpr char kFolderFailed[] = "创建目录失败";
    static constexpr char kJpegFailed[] = "Can not create jpg file!";

    CCaptureDlg(WexoWidgets::MessageBoxService& messageBoxes, std::unique_ptr<Platform::CaptureSource> camera,
                QWidget* parent = nullptr);
    ~CCaptureDlg() override;

    // "拍照": the steps above; the dialog stays open when no frame can be had.
    void takePhoto();
    // The JPEG file of the photo taken, empty before one was taken.
    [[nodiscard]] const std::string& photoPath() const { return m_photoPath; }
    [[nodiscard]] bool cameraConnected() const { return m_connected; }
    // The frame shown last (null before the first).
    [[nodiscard]] const QImage& lastFrame() const { return m_lastFrame; }

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void connectCamera();
    void showNextFrame();
    void information(const char* text);

    std::unique_ptr<Ui::CCaptureDlg> m_form;
    WexoWidgets::MessageBoxService& m_messageBoxes;
    std::unique_ptr<Platform::CaptureSource> m_camera;
    QLabel* m_preview = nullptr;
    QTimer m_previewTimer;
    QImage m_lastFrame;
    bool m_connected = false;
    std::string m_photoPath;
};

}  // namespace Member
