// The points controls that payment dialogs share: the rule list (three columns) with the application's
// points rules, the cashier's choice, and the two optional rows (the points option and the rule) that a
// dialog hides when the session does not use them, moving what lies below up.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include <map>
#include <vector>

#include "member/ConsumeRules.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

// The small font (bold 宋体, 15 units) for a payment form's points label (1129), rule label (1265), rule
// list (1264) and its OK and Cancel buttons; the rule list as a drop-down of three columns (150, 280 and
// 120 pixels).
void setUpPointsControls(QDialog& dialog, QComboBox& ruleBox);
// One row per rule: "%d个积分/%0.2f元" or "%d个积分", the rule's name, "按比例增加积分" or "固定增加积分";
// the first rule is selected when there is one.
void fillPointsRules(QComboBox& box, const std::vector<Protocol::PointsRule>& rules);
// The cashier's choice: "不增加积分" ticked, and the rule selected in `box` (null when none).
[[nodiscard]] PointsChoice pointsChoiceOf(bool noPointsTicked, const QComboBox& box,
                                          const std::vector<Protocol::PointsRule>& rules);

// The optional rows of a dialog's form. Construct once the form is loaded: it remembers every control's
// top and the form's height as designed.
class OptionalPointsRows {
public:
    static constexpr int kRowHeight = 45;

    OptionalPointsRows(QDialog& dialog, std::vector<QWidget*> optionRow, std::vector<QWidget*> ruleRow);
    // Shows or hides each row; every control below a hidden row moves up by one row and the dialog loses
    // the same height. Returns the total shortening.
    int layOut(bool showOption, bool showRules);

private:
    QDialog& m_dialog;
    std::vector<QWidget*> m_optionRow, m_ruleRow;
    std::map<QWidget*, int> m_tops;
    int m_fullHeight = 0;
};

}  // namespace Member
