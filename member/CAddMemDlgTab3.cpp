/*
 * Builds the third registration page: phone, email, QQ, a province–city–county chain of drop-downs
 * and the detailed address. Each region box starts with a prompt whose value is 0 and is refilled
 * from the region table. Choosing a province refills the cities and empties the counties, and
 * choosing a city refills the counties. prepare must run first to load the provinces. readInto
 * takes the chosen region names, or an empty string for a prompt.
 */
#include "member/CAddMemDlgTab3.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "member/RegionTable.h"
#include "ui_CAddMemDlgTab3.h"
#include "widgets/DialogLook.h"

namespace Member {
namespace {

constexpr int kFontHeight = 25;
constexpr int kRegionFontHeight = 20;  // three drop-downs share one field's width

void refill(QComboBox& box, const char* prompt, const std::vector<RegionEntry>& entries) {
    // Blocks the box's signals so that clearing and refilling it emits no index changes.
    const QSignalBlocker quiet(box);
    box.clear();
    box.addItem(QString::fromUtf8(prompt), 0u);
    for (const RegionEntry& entry : entries) box.addItem(QString::fromUtf8(entry.name), entry.code);
    box.setCurrentIndex(0);
}

// The chosen region's name; empty for the prompt.
std::string chosenName(const QComboBox& box) {
    return box.currentData().toUInt() == 0 ? std::string() : box.currentText().toStdString();
}

}  // namespace

CAddMemDlgTab3::CAddMemDlgTab3(QWidget* parent) : QWidget(parent), m_form(std::make_unique<Ui::CAddMemDlgTab3>()) {
    m_form->setupUi(this);
    WexoWidgets::DialogLook look;
    look.labelFontHeight = kFontHeight;
    look.editFontHeight = kFontHeight;
    WexoWidgets::applyDialogLook(*this, look);
    m_form->addressField->setFont(WexoWidgets::songtiFont(kFontHeight));
    for (QComboBox* box : {m_form->provinceField, m_form->cityField, m_form->countyField})
        box->setFont(WexoWidgets::songtiFont(kRegionFontHeight));
    connect(m_form->provinceField, &QComboBox::activated, this, &CAddMemDlgTab3::onProvinceChosen);
    connect(m_form->cityField, &QComboBox::activated, this, &CAddMemDlgTab3::onCityChosen);
}

CAddMemDlgTab3::~CAddMemDlgTab3() = default;

QComboBox& CAddMemDlgTab3::provinceBox() const {
    return *m_form->provinceField;
}

QComboBox& CAddMemDlgTab3::cityBox() const {
    return *m_form->cityField;
}

QComboBox& CAddMemDlgTab3::countyBox() const {
    return *m_form->countyField;
}

void CAddMemDlgTab3::prepare() {
    refill(provinceBox(), kChooseProvince, provinces());
    refill(cityBox(), kChooseCity, {});
    refill(countyBox(), kChooseCounty, {});
}

void CAddMemDlgTab3::onProvinceChosen(int index) {
    // Sets the index explicitly so that calls from code, such as clear with 0, select the entry
    // the same way a user's choice does.
    provinceBox().setCurrentIndex(index);
    const uint32_t province = provinceBox().currentData().toUInt();
    // The prompt (value 0) leaves the city list with only its prompt.
    refill(cityBox(), kChooseCity, province == 0 ? std::vector<RegionEntry>{} : citiesOf(province));
    refill(countyBox(), kChooseCounty, {});
}

void CAddMemDlgTab3::onCityChosen(int index) {
    cityBox().setCurrentIndex(index);
    const uint32_t city = cityBox().currentData().toUInt();
    refill(countyBox(), kChooseCounty, city == 0 ? std::vector<RegionEntry>{} : countiesOf(city));
}

void CAddMemDlgTab3::readInto(RegistrationForm& form) const {
    form.homePhone = m_form->homePhoneField->text().trimmed().toStdString();
    form.email = m_form->emailField->text().trimmed().toStdString();
    form.qq = m_form->qqField->text().trimmed().toStdString();
    form.province = chosenName(provinceBox());
    form.city = chosenName(cityBox());
    form.county = chosenName(countyBox());
    form.addressDetail = m_form->addressField->toPlainText().trimmed().toStdString();
}

void CAddMemDlgTab3::clear() {
    // The salutation is cleared here even though readInto does not read it.
    for (QLineEdit* edit : {m_form->salutationField, m_form->homePhoneField, m_form->emailField, m_form->qqField})
        edit->clear();
    m_form->addressField->clear();
    // Returns the province box to its prompt and empties the city and county lists.
    onProvinceChosen(0);
}

}  // namespace Member
