// Page 3 of member registration, "补充信息" (dialog 181): salutation, home phone, e-mail, QQ and the
// address: province, city and county drop-downs from the region table, and the address detail.
#pragma once

#include <QComboBox>
#include <QWidget>

#include <memory>

#include "member/RegistrationRules.h"

namespace Ui {
class CAddMemDlgTab3;
}

namespace Member {

class CAddMemDlgTab3 final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 181;
    static constexpr int kSalutationEdit = 1185;
    static constexpr int kHomePhoneEdit = 1186;
    static constexpr int kEmailEdit = 1187;
    static constexpr int kQqEdit = 1162;
    static constexpr int kProvinceBox = 1163;
    static constexpr int kCityBox = 1164;
    static constexpr int kCountyBox = 1165;
    static constexpr int kAddressEdit = 1166;

    static constexpr char kChooseProvince[] = "请选择省份";
    static constexpr char kChooseCity[] = "请选择城市";
    static constexpr char kChooseCounty[] = "请选择区县";

    explicit CAddMemDlgTab3(QWidget* parent = nullptr);
    ~CAddMemDlgTab3() override;

    // The province list (the prompt, then every province in table order) and the prompts of the others.
    void prepare();
    // Choosing a province refills the cities and resets the counties; choosing a city refills the
    // counties. The prompt entry leaves the lists below with their prompt only.
    void onProvinceChosen(int index);
    void onCityChosen(int index);

    // The region names are empty while a prompt is chosen.
    void readInto(RegistrationForm& form) const;
    // After a registration: empties the texts and returns the region lists to their first entry.
    void clear();

    [[nodiscard]] QComboBox& provinceBox() const;
    [[nodiscard]] QComboBox& cityBox() const;
    [[nodiscard]] QComboBox& countyBox() const;

private:
    std::unique_ptr<Ui::CAddMemDlgTab3> m_form;
};

}  // namespace Member
