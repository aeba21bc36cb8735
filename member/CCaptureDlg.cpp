/*
 * Runs the camera dialog. When the program shows it, the capture source is opened. If that
 * succeeds, a 30 ms timer pulls frames and shows each one scaled to the preview's width, keeping
 * the latest in m_lastFrame. Taking a photo makes sure the temp folder exists, grabs a frame with
 * up to 2 s of waiting, writes it as a bitmap, encodes a JPEG from that file, removes the bitmap,
 * records the path and accepts. Every close passes through done, which stops the timer and closes
 * the camera; the destructor closes it again for a dialog destroyed without done.
 */
#include "member/CCaptureDlg.h"

#include <QPushButton>
#include <QShowEvent>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/JpegEncoder.h"
#include "common/Paths.h"
#include "ui_CCaptureDlg.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Member {
namespace {

constexpr int kButtonFontHeight = 20;

// "<folder>/<year><month><day><hour><minute><second>.<extension>" in local time, the numbers unpadded.
std::string timeStampedName(const std::string& folder, const char* extension) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%d%d%d%d%d%d.%s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, extension);
    return WexoCommon::JoinPath(folder, name);
}

QImage qimageOf(const WexoCommon::RgbImage& frame) {
    // The QImage only wraps the frame's bytes, 3 per pixel per row. copy() gives it its own
    // buffer, so it stays valid after the frame is gone.
    return QImage(frame.rgb.data(), frame.width, frame.height, frame.width * 3, QImage::Format_RGB888).copy();
}

}  // namespace

CCaptureDlg::CCaptureDlg(WexoWidgets::MessageBoxService& messageBoxes,
                         std::unique_ptr<Platform::CaptureSource> camera, QWidget* parent)
    : QDialog(parent),
      m_form(std::make_unique<Ui::CCaptureDlg>()),
      m_messageBoxes(messageBoxes),
      m_camera(std::move(camera)) {
    m_form->setupUi(this);
    WexoWidgets::paintClientArea(*this);
    for (QPushButton* button : {m_form->photoButton, m_form->cancelButton})
        button->setFont(WexoWidgets::songtiFont(kButtonFontHeight));
    // As wide as the frame and as high as it is wide; the frame clips it.
    QFrame& frame = *m_form->videoFrame;
    m_preview = new QLabel(&frame);
    m_preview->setGeometry(0, 0, frame.width(), frame.width());
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setWindowTitle(QStringLiteral("视频捕捉测试程序"));
    m_preview->setStyleSheet(QStringLiteral("background-color: black;"));
    m_previewTimer.setInterval(kPreviewPeriodMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &CCaptureDlg::showNextFrame);
    connect(m_form->photoButton, &QPushButton::clicked, this, &CCaptureDlg::takePhoto);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CCaptureDlg::reject);
}

CCaptureDlg::~CCaptureDlg() {
    if (m_camera) m_camera->close();
}

void CCaptureDlg::information(const char* text) {
    m_messageBoxes.information(this, QString::fromUtf8(text));
}

void CCaptureDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. The camera is therefore opened only when the program itself shows the dialog.
    if (!event->spontaneous()) connectCamera();
}

void CCaptureDlg::connectCamera() {
    // Cleared first so a failed open leaves the timer and takePhoto treating the camera as absent.
    // A missing source counts as NotConnected, and any result other than the two failures counts
    // as connected.
    m_connected = false;
    const auto result = m_camera ? m_camera->open() : Platform::CaptureSource::OpenResult::NotConnected;
    if (result == Platform::CaptureSource::OpenResult::NotConnected) return information(kNotConnected);
    if (result == Platform::CaptureSource::OpenResult::NotInitialised) return information(kNotInitialised);
    m_connected = true;
    // The first frame is shown at once instead of after the first 30 ms tick.
    showNextFrame();
    m_previewTimer.start();
}

void CCaptureDlg::showNextFrame() {
    if (!m_connected) return;
    const std::optional<WexoCommon::RgbImage> frame = m_camera->grabFrame(0);
    // With no frame, the preview keeps its previous picture; a wait of 0 makes the grab return at
    // once.
    if (!frame) return;
    m_lastFrame = qimageOf(*frame);
    m_preview->setPixmap(QPixmap::fromImage(
        m_lastFrame.scaledToWidth(m_preview->width(), Qt::SmoothTransformation)));
}

void CCaptureDlg::accept() {
    takePhoto();
}

void CCaptureDlg::takePhoto() {
    const std::optional<std::string> current = WexoCommon::CurrentDirectory();
    if (!current) return information(kNoWorkingFolder);
    const std::string folder = WexoCommon::JoinPath(*current, kTempFolder);
    std::error_code error;
    // The error-code overload reports failure instead of throwing. is_directory also catches an
    // existing plain file named "temp".
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) return information(kFolderFailed);

    const std::optional<WexoCommon::RgbImage> frame =
        m_connected ? m_camera->grabFrame(kGrabWaitMs) : std::nullopt;
    if (!frame) return information(kNotConnected);
    const std::string bitmap = timeStampedName(folder, "bmp");
    (void)WexoCommon::WriteBmpFile(bitmap, *frame);
    const std::string photo = timeStampedName(folder, "jpg");
    // A failed encoding only informs: the bitmap is still removed, photoPath still names the JPEG
    // path, and the dialog still closes with OK.
    if (WexoCommon::EncodeBmpFileAsJpeg(bitmap, photo, WexoCommon::kPhotoJpegQuality) !=
        WexoCommon::JpegFileResult::Written)
        information(kJpegFailed);
    std::filesystem::remove(bitmap, error);
    m_photoPath = photo;
    QDialog::accept();
}

void CCaptureDlg::done(int result) {
    // Reached from accept, reject and closing alike, so each way out releases the camera.
    m_previewTimer.stop();
    if (m_camera) m_camera->close();
    m_connected = false;
    QDialog::done(result);
}

}  // namespace Member
