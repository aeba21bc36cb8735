// Page 1 of member registration, "卡密信息" (dialog 178): card number, card name, mobile, IC card serial,
// passwords, card kind, validity, referrer, sales adviser, package, discount and the extension fields.
// The merchant's bits remove rows (the rows below move up, one row every 45 pixels), star the labels of
// required fields and caption the extension fields.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <vector>

#include "member/RegistrationRules.h"
#include "protocol/messages/MemberPrepaidMessages.h"
#include "protocol/messages/SalesMessages.h"
#include "protocol/messages/ServiceMessages.h"

namespace Ui {
class CAddMemDlgTab1;
}

namespace Member {

class CAddMemDlgTab1 final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 178;
    static constexpr int kCardNumberEdit = 1213;
    static constexpr int kCardNameBox = 1221;
    static constexpr int kMobileEdit = 1214;
    static constexpr int kIcSerialEdit = 1167;
    static constexpr int kQueryPasswordEdit = 1142;
    static constexpr int kSwipePasswordEdit = 1143;
    static constexpr int kCardKindRadios[kCardKindCount] = {1215, 1216, 1217, 1218};
    static constexpr int kValidFromDate = 1154;
    static constexpr int kValidToDate = 1155;
    static constexpr int kReferrerEdit = 1170;
    static constexpr int kAdviserBox = 1220;
    static constexpr int kPackageBox = 1169;
    static constexpr int kDiscountEdit = 1259;
    static constexpr int kExtensionEdits[kExtensionFieldCount] = {1147, 1152, 1156, 1160, 1161};
    static constexpr int kRowHeight = 45;
    static constexpr int kFontHeight = 25;
    static constexpr int kDateFontHeight = 20;
    static constexpr int kListRoom = 200;  // card names, advisers and packages kept

    explicit CAddMemDlgTab1(QWidget* parent = nullptr);
    ~CAddMemDlgTab1() override;

    // Lays the page out for the session: rows, starred labels, extension captions, kind radios.
    void layOut(const Protocol::SessionInfo& session);
    // The lists of the three requests; each keeps at most kListRoom records and selects its first.
    void fillCardNames(const std::vector<Protocol::CardNameRecord>& names);
    void fillAdvisers(const std::vector<Protocol::SalesAdviser>& advisers);
    void fillPackages(const std::vector<Protocol::PackageOffer>& offers);

    // The page's fields as OK reads them; fields of removed rows read empty.
    void readInto(RegistrationForm& form) const;
    // After a registration: empties the texts and selects the first entry of each list.
    void clear();

    // The label of a field (its buddy), or null.
    [[nodiscard]] QLabel* labelOf(int fieldId) const;
    [[nodiscard]] QComboBox& adviserBox() const;
    [[nodiscard]] QComboBox& packageBox() const;

private:
    struct Row {
        std::vector<QWidget*> widgets;
        std::vector<int> designedTops;
    };
    void setLabel(int fieldId, const char* text);
    [[nodiscard]] QString fieldText(int id) const;

    std::unique_ptr<Ui::CAddMemDlgTab1> m_form;
    std::vector<Row> m_rows;
    std::vector<int> m_kindRadioLefts;
    std::vector<Protocol::CardNameRecord> m_cardNames;
    std::vector<Protocol::SalesAdviser> m_advisers;
    std::vector<Protocol::PackageOffer> m_packages;
};

}  // namespace Member
