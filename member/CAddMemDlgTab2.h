// Page 2 of member registration, "基本信息" (dialog 180): full name, identity number (which fills in the
// gender and the birth date when it is valid), gender, birth date, remarks and the photo. "拍照" opens the
// camera dialog; the photo it takes is uploaded to the photo service, whose answer is the photo name
// OPEN_CARD carries, and drawn in the photo area (the silhouette of the chosen gender while there is none).
#pragma once

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "member/PhotoUpload.h"
#include "member/RegistrationRules.h"
#include "platform/CaptureSource.h"
#include "widgets/MessageBoxService.h"

namespace Ui {
class CAddMemDlgTab2;
}

namespace Member {

// What the photo needs from outside the page; each must outlive it.
struct PhotoServices {
    WexoWidgets::MessageBoxService& messageBoxes;
    std::function<std::string()> uploadHost;
    std::function<std::string()> uploadUrl;
    std::function<std::unique_ptr<Platform::CaptureSource>()> openCamera = &Platform::MakeDefaultCaptureSource;
    std::function<PhotoUploadResult(const std::string& host, const std::string& path, const std::string& photo,
                                    const std::function<void(int)>& progress)>
        upload = &uploadPhoto;
};

class CAddMemDlgTab2 final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 180;
    static constexpr int kFullNameEdit = 1194;
    static constexpr int kIdentityEdit = 1195;
    static constexpr int kFemaleRadio = 1178;
    static constexpr int kMaleRadio = 1177;
    static constexpr int kBirthYearBox = 1149;
    static constexpr int kBirthMonthBox = 1150;
    static constexpr int kBirthDayBox = 1151;
    static constexpr int kRemarksEdit = 1196;
    static constexpr int kPhotoFrame = 1225;
    static constexpr int kPhotoButton = 1158;
    static constexpr int kUploadProgress = 1226;
    static constexpr int kBirthYearsShown = 70;

    explicit CAddMemDlgTab2(PhotoServices services, QWidget* parent = nullptr);
    ~CAddMemDlgTab2() override;

    // Replaces the camera and the upload (tests).
    void setPhotoTransport(decltype(PhotoServices::openCamera) openCamera, decltype(PhotoServices::upload) upload);

    // Stars the required labels and fills the birth lists ("请选择", then the years from 70 years ago to
    // last year, the months, the days).
    void prepare(const Protocol::SessionInfo& session);
    // Leaving the identity field: a valid number sets the gender and the birth date (a year the list does
    // not offer leaves "请选择").
    void onIdentityLeft();
    void readInto(RegistrationForm& form) const;
    // After a registration: empties the texts, clears the gender, returns the birth lists to "请选择",
    // drops the photo and hides the progress bar.
    void clear();

    // "拍照": the camera dialog, then (queued, as the dialog has closed) the upload of its photo.
    void takePhoto();
    // Uploads the JPEG file; on success keeps the answer as the photo name and shows the picture. A failure
    // is shown and leaves the earlier photo as it was.
    bool uploadPhotoFile(const std::string& photoPath);

    [[nodiscard]] const std::string& photoName() const { return m_photoName; }
    [[nodiscard]] const QImage& photo() const { return m_photo; }
    // The picture the photo area shows now: the photo, else the silhouette of the checked gender.
    [[nodiscard]] const QImage& shownPicture() const;
    // Where a picture is drawn in the frame: at its top-left corner, as wide as the frame unless that would
    // make it higher than the frame, then as high as the frame; the aspect ratio kept.
    [[nodiscard]] static QRect pictureRect(const QSize& picture, const QRect& frame);
    [[nodiscard]] QComboBox& birthYearBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPhoto(QWidget& frame);
    void setLabel(int fieldId, const char* text);
    // Selects the entry with this value, or "请选择" when there is none.
    static void selectByValue(QComboBox& box, int value);

    std::unique_ptr<Ui::CAddMemDlgTab2> m_form;
    PhotoServices m_services;
    QImage m_maleSilhouette;
    QImage m_femaleSilhouette;
    QImage m_photo;
    std::string m_photoName;
};

}  // namespace Member
