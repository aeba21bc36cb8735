/*
 * Builds the second registration page: personal details, gender, birth date, remarks and the
 * member photo. prepare stars the required labels and fills the birth lists, each led by a prompt
 * whose value is 0. Event filters connect the parts. Leaving the identity field parses it to set
 * the gender and birth date, and painting the frame draws the photo or a gender silhouette. The
 * photo path runs from takePhoto through the camera dialog to a queued uploadPhotoFile, which
 * stores the photo name that readInto copies into the form.
 */
#include "member/CAddMemDlgTab2.h"

#include <QButtonGroup>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "common/Clock.h"
#include "member/CCaptureDlg.h"
#include "ui_CAddMemDlgTab2.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

namespace Member {
namespace {

constexpr int kFontHeight = 25;
constexpr int kRadioFontHeight = 20;
constexpr char kChoose[] = "请选择";

// An exclusive group would not let the checked radio be unchecked. The group is made non-exclusive
// for the call, then its earlier setting is restored.
void uncheck(QRadioButton& radio) {
    QButtonGroup* group = radio.group();
    const bool exclusive = group && group->exclusive();
    if (group) group->setExclusive(false);
    radio.setChecked(false);
    if (group) group->setExclusive(exclusive);
}

// The prompt carries value 0, so readInto's currentData().toUInt() yields 0 when nothing is
// chosen.
void fillNumbers(QComboBox& box, int first, int last, const char* unit) {
    box.clear();
    box.addItem(QString::fromUtf8(kChoose), 0);
    for (int value = first; value <= last; ++value) box.addItem(QString::number(value) + QString::fromUtf8(unit), value);
    box.setCurrentIndex(0);
}

}  // namespace

CAddMemDlgTab2::CAddMemDlgTab2(PhotoServices services, QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Ui::CAddMemDlgTab2>()), m_services(std::move(services)) {
    m_form->setupUi(this);
    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    look.radioFontHeight = kRadioFontHeight;
    look.unstyledIds = {kPhotoFrame};
    WexoWidgets::applyDialogLook(*this, look);
    m_form->remarksField->setFont(WexoWidgets::songtiFont(kFontHeight));
    m_form->photoButton->setFont(WexoWidgets::songtiFont(kRadioFontHeight));
    m_form->uploadProgress->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: rgb(255,127,0); border: 1px solid rgb(220,220,220); text-align: center; }"
        " QProgressBar::chunk { background-color: rgb(0,100,0); }"));
    m_form->uploadProgress->setRange(0, 100);
    m_form->uploadProgress->hide();
    m_maleSilhouette = QImage(QStringLiteral(":/member/male-silhouette.jpg"));
    m_femaleSilhouette = QImage(QStringLiteral(":/member/female-silhouette.jpg"));
    m_form->photoFrame->installEventFilter(this);
    m_form->identityField->installEventFilter(this);
    for (QRadioButton* radio : {m_form->femaleRadio, m_form->maleRadio})
        connect(radio, &QRadioButton::clicked, m_form->photoFrame, qOverload<>(&QWidget::update));
    connect(m_form->photoButton, &QPushButton::clicked, this, &CAddMemDlgTab2::takePhoto);
}

CAddMemDlgTab2::~CAddMemDlgTab2() = default;

void CAddMemDlgTab2::setPhotoTransport(decltype(PhotoServices::openCamera) openCamera,
                                       decltype(PhotoServices::upload) upload) {
    // The message boxes and the host and URL providers are kept.
    m_services.openCamera = std::move(openCamera);
    m_services.upload = std::move(upload);
}

QComboBox& CAddMemDlgTab2::birthYearBox() const {
    return *m_form->birthYearField;
}

void CAddMemDlgTab2::setLabel(int fieldId, const char* text) {
    // An id with no control gives null, and then every label without a buddy would be renamed.
    const QWidget* field = WexoWidgets::findControl(*this, fieldId);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == field) label->setText(QString::fromUtf8(text));
}

void CAddMemDlgTab2::prepare(const Protocol::SessionInfo& session) {
    const RegistrationLayout layout = registrationLayout(session);
    setLabel(kFullNameEdit, layout.fullNameRequired ? "真实姓名*:" : "真实姓名:");
    setLabel(kIdentityEdit, layout.identityRequired ? "身份证号*:" : "身份证号:");
    const int year = WexoCommon::NowUtc8().year;
    // With current year Y, the list offers Y-70 to Y-1, after the prompt.
    fillNumbers(*m_form->birthYearField, year - kBirthYearsShown, year - 1, "年");
    fillNumbers(*m_form->birthMonthField, 1, 12, "月");
    fillNumbers(*m_form->birthDayField, 1, 31, "日");
}

void CAddMemDlgTab2::selectByValue(QComboBox& box, int value) {
    box.setCurrentIndex(std::max(box.findData(value), 0));
}

void CAddMemDlgTab2::onIdentityLeft() {
    const std::optional<IdentityDetails> details = identityDetails(m_form->identityField->text().trimmed().toStdString());
    // An invalid number changes nothing.
    if (!details) return;
    (details->gender == 1 ? m_form->maleRadio : m_form->femaleRadio)->setChecked(true);
    selectByValue(*m_form->birthYearField, details->year);
    selectByValue(*m_form->birthMonthField, details->month);
    selectByValue(*m_form->birthDayField, details->day);
    // Repaints because the silhouette may have changed with the gender.
    m_form->photoFrame->update();
}

void CAddMemDlgTab2::readInto(RegistrationForm& form) const {
    form.fullName = m_form->fullNameField->text().trimmed().toStdString();
    form.identityNumber = m_form->identityField->text().trimmed().toStdString();
    // 0 is female, 1 is male, and -1 means neither is checked.
    form.gender = m_form->femaleRadio->isChecked() ? 0 : m_form->maleRadio->isChecked() ? 1 : -1;
    // The birth fields read 0 while their list shows the prompt.
    form.birthYear = m_form->birthYearField->currentData().toUInt();
    form.birthMonth = m_form->birthMonthField->currentData().toUInt();
    form.birthDay = m_form->birthDayField->currentData().toUInt();
    form.remarks = m_form->remarksField->toPlainText().trimmed().toStdString();
    form.photoName = m_photoName;
}

void CAddMemDlgTab2::clear() {
    m_form->fullNameField->clear();
    m_form->identityField->clear();
    m_form->remarksField->clear();
    uncheck(*m_form->femaleRadio);
    uncheck(*m_form->maleRadio);
    for (QComboBox* box : {m_form->birthYearField, m_form->birthMonthField, m_form->birthDayField})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    // With m_photo null, shownPicture falls back to the silhouette.
    m_photo = QImage();
    m_photoName.clear();
    m_form->uploadProgress->setValue(0);
    m_form->uploadProgress->hide();
    m_form->photoFrame->update();
}

void CAddMemDlgTab2::takePhoto() {
    // With no camera factory set, the dialog is given a null capture source.
    CCaptureDlg camera(m_services.messageBoxes, m_services.openCamera ? m_services.openCamera() : nullptr, this);
    if (camera.exec() != QDialog::Accepted) return;
    const std::string path = camera.photoPath();
    // The path is captured by value because camera is destroyed when this method returns.
    QMetaObject::invokeMethod(this, [this, path] { (void)uploadPhotoFile(path); }, Qt::QueuedConnection);
}

bool CAddMemDlgTab2::uploadPhotoFile(const std::string& photoPath) {
    QProgressBar& bar = *m_form->uploadProgress;
    bar.setValue(0);
    bar.show();
    const auto progress = [&bar](int percent) {
        bar.setValue(percent);
        // repaint paints the bar at once instead of waiting for the event loop.
        bar.repaint();
    };
    // A missing host or URL provider gives an empty string.
    const std::string host = m_services.uploadHost ? m_services.uploadHost() : std::string();
    const std::string path = m_services.uploadUrl ? m_services.uploadUrl() : std::string();
    const PhotoUploadResult result = m_services.upload(host, path, photoPath, progress);
    if (!result.uploaded) {
        bar.hide();
        m_services.messageBoxes.information(this, QString::fromStdString(result.failure));
        return false;
    }
    m_photoName = result.photoName;
    QFile file(QString::fromStdString(photoPath));
    // If the file cannot be read, m_photo is null and the silhouette shows, while the uploaded
    // name is still kept.
    m_photo = file.open(QIODevice::ReadOnly) ? QImage::fromData(file.readAll()) : QImage();
    bar.setValue(100);
    m_form->photoFrame->update();
    return true;
}

const QImage& CAddMemDlgTab2::shownPicture() const {
    if (!m_photo.isNull()) return m_photo;
    return m_form->maleRadio->isChecked() ? m_maleSilhouette : m_femaleSilhouette;
}

QRect CAddMemDlgTab2::pictureRect(const QSize& picture, const QRect& frame) {
    if (picture.isEmpty()) return {frame.topLeft(), QSize()};
    // The 64-bit product avoids int overflow. For a 400×300 picture in a 200×200 frame,
    // 300·200/400 = 150 < 200, giving 200×150. For 300×400, the height would be 266, so the width
    // becomes 300·200/400 = 150, giving 150×200.
    const int heightForWidth = int(qint64(picture.height()) * frame.width() / picture.width());
    if (heightForWidth < frame.height()) return {frame.topLeft(), QSize(frame.width(), heightForWidth)};
    const int widthForHeight = int(qint64(picture.width()) * frame.height() / picture.height());
    return {frame.topLeft(), QSize(widthForHeight, frame.height())};
}

void CAddMemDlgTab2::paintPhoto(QWidget& frame) {
    // The frame's own text is cleared so it does not draw over the picture. The check avoids
    // calling setText on every paint.
    if (!m_form->photoFrame->text().isEmpty()) m_form->photoFrame->setText(QString());
    const QImage& picture = shownPicture();
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(picture.size(), frame.rect()), picture);
}

bool CAddMemDlgTab2::eventFilter(QObject* watched, QEvent* event) {
    // The picture goes under what the frame itself draws (its box).
    if (watched == m_form->photoFrame && event->type() == QEvent::Paint) paintPhoto(*m_form->photoFrame);
    if (watched == m_form->identityField && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup is not treated as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) onIdentityLeft();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace Member
