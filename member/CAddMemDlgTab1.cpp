/*
 * Builds the first registration page and fits it to the session, then fills its lists and reads it
 * back. The constructor records where each row's widgets and each card-kind radio sit in the
 * designed form. layOut later uses those positions to hide rows, close the gaps and pack the
 * allowed kind radios to the left. The fill methods keep at most kListRoom records of each list,
 * and readInto maps the selected indexes back to those records. Widgets hidden by layOut read as
 * empty, so layOut should run before readInto.
 */
#include "member/CAddMemDlgTab1.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "common/Clock.h"

#include "member/PackageOffers.h"
#include "ui_CAddMemDlgTab1.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"
#include "widgets/MultiColumnBox.h"

namespace Member {
namespace {

// Three entries, one per column of each row that fillAdvisers builds: number, name, mobile.
constexpr int kAdviserColumns[] = {40, 120, 180};
// Index 1 is the name column of the rows that fillAdvisers builds.
constexpr int kAdviserShownColumn = 1;

// The rows in their order on the page, each named by its first field.
enum RowIndex {
    kCardNumberRow,
    kCardNameRow,
    kMobileRow,
    kIcSerialRow,
    kQueryPasswordRow,
    kSwipePasswordRow,
    kCardKindRow,
    kValidityRow,
    kReferrerRow,
    kAdviserRow,
    kPackageRow,
    kDiscountRow,
    kFirstExtensionRow,
    // layOut indexes m_rows by these values, so the rows list in the constructor must follow this
    // order.
    kRowCount = kFirstExtensionRow + kExtensionFieldCount,
};

// Packs the date as the decimal digits YYYYMMDD: month 3, day 7 give the last four digits 0307.
uint32_t dateNumber(const QDate& date) {
    return uint32_t(date.year() * 10000 + date.month() * 100 + date.day());
}

}  // namespace

// The rows list must follow RowIndex, since layOut reads m_rows and its shown flags by the same
// index.
CAddMemDlgTab1::CAddMemDlgTab1(QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Ui::CAddMemDlgTab1>()) {
    m_form->setupUi(this);
    const auto& f = *m_form;
    const std::vector<std::vector<QWidget*>> rows = {
        {f.cardNumberLabel, f.cardNumberField},
        {f.cardNameLabel, f.cardNameField},
        {f.mobileLabel, f.mobileField},
        {f.icSerialLabel, f.icSerialField},
        {f.queryPasswordLabel, f.queryPasswordField},
        {f.swipePasswordLabel, f.swipePasswordField},
        {f.cardKindLabel, f.storedValueRadio, f.pointsCardRadio, f.punchCardRadio, f.periodCardRadio},
        {f.validityLabel, f.validFromField, f.validToLabel, f.validToField},
        {f.referrerLabel, f.referrerField},
        {f.adviserLabel, f.adviserField},
        {f.packageLabel, f.packageField},
        {f.discountLabel, f.discountField},
        {f.extension1Label, f.extension1Field},
        {f.extension2Label, f.extension2Field},
        {f.extension3Label, f.extension3Field},
        {f.extension4Label, f.extension4Field},
        {f.extension5Label, f.extension5Field},
    };
    for (const std::vector<QWidget*>& widgets : rows) {
        Row row{widgets, {}};
        // Each widget's top is recorded right after setupUi. layOut can then be called again and
        // again and still place widgets relative to the designed layout rather than to where they
        // were last moved.
        for (QWidget* widget : widgets) row.designedTops.push_back(widget->y());
        m_rows.push_back(row);
    }
    // These x positions are the slots layOut hands out, left to right, to the allowed kind radios.
    for (int id : kCardKindRadios) m_kindRadioLefts.push_back(WexoWidgets::findControl(*this, id)->x());

    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    look.radioFontHeight = kDateFontHeight;
    WexoWidgets::applyDialogLook(*this, look);
    for (int id : {kValidFromDate, kValidToDate})
        (void)WexoWidgets::setControlFont(*this, id, WexoWidgets::songtiFont(kDateFontHeight));
    WexoWidgets::setUpMultiColumnBox(*f.adviserField, {std::begin(kAdviserColumns), std::end(kAdviserColumns)},
                                     kAdviserShownColumn);
    setUpPackageBox(*f.packageField);
    // The pattern accepts only digits, and the empty string as well.
    f.swipePasswordField->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    const WexoCommon::CalendarTime today = WexoCommon::NowUtc8();
    // Both dates start at today's calendar date as WexoCommon::NowUtc8 gives it.
    for (QDateEdit* date : {f.validFromField, f.validToField}) date->setDate(QDate(today.year, today.month, today.day));
}

CAddMemDlgTab1::~CAddMemDlgTab1() = default;

QComboBox& CAddMemDlgTab1::adviserBox() const {
    return *m_form->adviserField;
}

QComboBox& CAddMemDlgTab1::packageBox() const {
    return *m_form->packageField;
}

QLabel* CAddMemDlgTab1::labelOf(int fieldId) const {
    const QWidget* field = WexoWidgets::findControl(*this, fieldId);
    // Checking field first keeps an unknown id, which gives null, from matching labels that have
    // no buddy.
    for (QLabel* label : findChildren<QLabel*>())
        if (field && label->buddy() == field) return label;
    return nullptr;
}

void CAddMemDlgTab1::setLabel(int fieldId, const char* text) {
    if (QLabel* label = labelOf(fieldId)) label->setText(QString::fromUtf8(text));
}

void CAddMemDlgTab1::layOut(const Protocol::SessionInfo& session) {
    const RegistrationLayout layout = registrationLayout(session);
    // The order follows RowIndex. The first fixed rows are always shown, and the loop below fills
    // the extension rows.
    bool shown[kRowCount] = {true, true, true, layout.icSerialShown, true, layout.swipePasswordShown,
                             layout.cardKindsShown, layout.validityShown, layout.referrerShown,
                             layout.advisersShown, layout.packagesShown, layout.discountShown};
    for (int field = 0; field < kExtensionFieldCount; ++field)
        shown[kFirstExtensionRow + field] = layout.extensionShown[size_t(field)];

    // Rows are stacked from the first row's designed top, and each hidden row gives its height
    // back. If only the IC serial row is hidden, the query password row moves to the first top + 3
    // × 45 = +135.
    int top = m_rows.front().designedTops.front();
    for (int index = 0; index < kRowCount; ++index) {
        const Row& row = m_rows[size_t(index)];
        for (size_t i = 0; i < row.widgets.size(); ++i) {
            row.widgets[i]->setVisible(shown[index]);
            // The widgets keep their offsets within the row, measured from the row's first widget,
            // and keep their x. Hidden rows move too, but do not advance top.
            row.widgets[i]->move(row.widgets[i]->x(), top + row.designedTops[i] - row.designedTops.front());
        }
        if (shown[index]) top += kRowHeight;
    }
    // Only the allowed kinds, side by side.
    size_t next = 0;
    // This loop runs after the row loop, so it overrides the visibility the row loop gave the
    // radios. It reads radio->y() after the row has moved. If only kinds 1 and 3 are allowed, kind
    // 1 takes the first recorded left and kind 3 the second.
    for (int kind = 0; kind < kCardKindCount; ++kind) {
        QWidget* radio = WexoWidgets::findControl(*this, kCardKindRadios[kind]);
        const bool allowed = layout.cardKindsShown && layout.cardKindAllowed[size_t(kind)];
        radio->setVisible(allowed);
        if (allowed) radio->move(m_kindRadioLefts[next++], radio->y());
    }

    // A required field gets a starred caption.
    setLabel(kMobileEdit, layout.mobileRequired ? "手机号码*:" : "手机号:");
    setLabel(kQueryPasswordEdit, layout.queryPasswordRequired ? "查询密码*:" : "查询密码:");
    setLabel(kSwipePasswordEdit, layout.swipePasswordRequired ? "刷卡密码*:" : "刷卡密码：");
    setLabel(kAdviserBox, layout.adviserRequired ? "业务顾问*:" : "业务顾问:");
    // Only shown extension fields get their caption from the layout.
    for (int field = 0; field < kExtensionFieldCount; ++field)
        if (layout.extensionShown[size_t(field)])
            setLabel(kExtensionEdits[field], layout.extensionLabels[size_t(field)].c_str());
}

void CAddMemDlgTab1::fillCardNames(const std::vector<Protocol::CardNameRecord>& names) {
    // With 250 records, only the first 200 are kept (kListRoom). The box indexes map one-to-one
    // onto m_cardNames.
    m_cardNames.assign(names.begin(), names.begin() + long(std::min<size_t>(names.size(), kListRoom)));
    QComboBox& box = *m_form->cardNameField;
    box.clear();
    for (const Protocol::CardNameRecord& name : m_cardNames) box.addItem(QString::fromStdString(name.cardName));
    // Index -1 leaves the box with no selection when there are no names.
    box.setCurrentIndex(m_cardNames.empty() ? -1 : 0);
}

void CAddMemDlgTab1::fillAdvisers(const std::vector<Protocol::SalesAdviser>& advisers) {
    m_advisers.assign(advisers.begin(), advisers.begin() + long(std::min<size_t>(advisers.size(), kListRoom)));
    std::vector<QStringList> rows;
    // The first column numbers the advisers from 1, and the row index equals the index in
    // m_advisers.
    for (size_t i = 0; i < m_advisers.size(); ++i)
        rows.push_back({QString::number(i + 1), QString::fromStdString(m_advisers[i].name),
                        QString::fromStdString(m_advisers[i].mobile)});
    WexoWidgets::setMultiColumnRows(adviserBox(), rows);
}

void CAddMemDlgTab1::fillPackages(const std::vector<Protocol::PackageOffer>& offers) {
    m_packages.assign(offers.begin(), offers.begin() + long(std::min<size_t>(offers.size(), kListRoom)));
    fillPackageBox(packageBox(), m_packages);
}

QString CAddMemDlgTab1::fieldText(int id) const {
    const auto* edit = WexoWidgets::findControl<QLineEdit>(*this, id);
    // The line edit is read only if it is visible relative to the page, so a row hidden by layOut
    // gives empty text even while the page itself is not shown. An unknown id also gives empty
    // text.
    return edit && edit->isVisibleTo(this) ? edit->text() : QString();
}

void CAddMemDlgTab1::readInto(RegistrationForm& form) const {
    const auto trimmed = [this](int id) { return fieldText(id).trimmed().toStdString(); };
    const auto& f = *m_form;
    form.cardNumber = trimmed(kCardNumberEdit);
    const int name = f.cardNameField->currentIndex();
    // With no names loaded the card name is left unset. With names loaded but none validly
    // selected it is the empty string.
    if (m_cardNames.empty())
        form.cardName.reset();
    else
        form.cardName = name >= 0 && name < int(m_cardNames.size()) ? m_cardNames[size_t(name)].cardName : "";
    form.mobile = trimmed(kMobileEdit);
    form.icSerial = trimmed(kIcSerialEdit);
    // Passwords are not trimmed, so leading and trailing spaces are kept.
    form.queryPassword = fieldText(kQueryPasswordEdit).toStdString();
    form.swipePassword = fieldText(kSwipePasswordEdit).toStdString();
    // The value stays -1 unless a visible radio is checked. If more than one is, the later kind
    // wins.
    form.cardKindRadio = -1;
    for (int kind = 0; kind < kCardKindCount; ++kind) {
        const auto* radio = WexoWidgets::findControl<QRadioButton>(*this, kCardKindRadios[kind]);
        if (radio->isVisibleTo(this) && radio->isChecked()) form.cardKindRadio = kind;
    }
    // Dates are read whether or not the validity row is shown.
    form.validFrom = dateNumber(f.validFromField->date());
    form.validTo = dateNumber(f.validToField->date());
    form.referrerPhone = trimmed(kReferrerEdit);
    const bool advisersShown = f.adviserField->isVisibleTo(this);
    // A hidden adviser row reports no advisers and no key, whatever was loaded.
    form.adviserCount = advisersShown ? int(m_advisers.size()) : 0;
    const int adviser = f.adviserField->currentIndex();
    form.adviserKey.reset();
    if (advisersShown && adviser >= 0 && adviser < int(m_advisers.size()))
        form.adviserKey = m_advisers[size_t(adviser)].adviserKey;
    const int package = f.packageField->currentIndex();
    // Cleared first so a hidden row or an out-of-range selection leaves no key from an earlier
    // read.
    form.packageKey.clear();
    if (f.packageField->isVisibleTo(this) && package >= 0 && package < int(m_packages.size()))
        form.packageKey = m_packages[size_t(package)].packageKey;
    form.discountText = trimmed(kDiscountEdit);
    for (int field = 0; field < kExtensionFieldCount; ++field)
        form.extensionFields[size_t(field)] = trimmed(kExtensionEdits[field]);
}

// The date fields and the card-kind radios keep their values.
void CAddMemDlgTab1::clear() {
    for (int id : {kCardNumberEdit, kMobileEdit, kIcSerialEdit, kQueryPasswordEdit, kSwipePasswordEdit,
                   kReferrerEdit, kDiscountEdit})
        WexoWidgets::findControl<QLineEdit>(*this, id)->clear();
    for (int id : kExtensionEdits) WexoWidgets::findControl<QLineEdit>(*this, id)->clear();
    for (QComboBox* box : {m_form->cardNameField, m_form->adviserField, m_form->packageField})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

}  // namespace Member
