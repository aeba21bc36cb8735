/*
 * Sets up and reads the points part of payment dialogs. setUpPointsControls styles the controls
 * and makes the rule box a three-column drop-down, and fillPointsRules adds one row per rule.
 * pointsChoiceOf maps the box's current index back into the same rules vector. OptionalPointsRows
 * records each direct child's designed top when built, so layOut can hide either row and shift
 * controls from those remembered places however often it is called.
 */
#include "member/PointsControls.h"

#include <cstdio>

#include "widgets/DialogLook.h"
#include "widgets/MultiColumnBox.h"

namespace Member {
namespace {

QString ruleAmountText(const Protocol::PointsRule& rule) {
    char text[96];
    // Only ruleKind 1 shows an amount per point; every other kind shows the points alone.
    if (rule.ruleKind == 1)
        std::snprintf(text, sizeof text, "%u个积分/%0.2f元", rule.rulePoints, double(rule.amountPerPoint));
    else
        std::snprintf(text, sizeof text, "%u个积分", rule.rulePoints);
    return QString::fromUtf8(text);
}

}  // namespace

void setUpPointsControls(QDialog& dialog, QComboBox& ruleBox) {
    constexpr int kSmallFontHeight = 15;
    for (int id : {1129, 1264, 1265, 1, 2})
        (void)WexoWidgets::setControlFont(dialog, id, WexoWidgets::songtiFont(kSmallFontHeight));
    WexoWidgets::setUpMultiColumnBox(ruleBox, {150, 280, 120});
}

void fillPointsRules(QComboBox& box, const std::vector<Protocol::PointsRule>& rules) {
    std::vector<QStringList> rows;
    for (const Protocol::PointsRule& rule : rules)
        rows.push_back({ruleAmountText(rule), QString::fromStdString(rule.ruleName),
                        QString::fromUtf8(rule.ruleKind == 1 ? "按比例增加积分" : "固定增加积分")});
    WexoWidgets::setMultiColumnRows(box, rows);
}

PointsChoice pointsChoiceOf(bool noPointsTicked, const QComboBox& box,
                            const std::vector<Protocol::PointsRule>& rules) {
    PointsChoice choice;
    choice.noPoints = noPointsTicked;
    const int rule = box.currentIndex();
    // Index -1 (nothing selected) or one past the rules leaves the rule unset. The pointer points
    // into `rules`, so that vector must outlive the choice and stay unchanged.
    if (rule >= 0 && rule < static_cast<int>(rules.size())) choice.rule = &rules[static_cast<size_t>(rule)];
    return choice;
}

OptionalPointsRows::OptionalPointsRows(QDialog& dialog, std::vector<QWidget*> optionRow,
                                       std::vector<QWidget*> ruleRow)
    : m_dialog(dialog),
      m_optionRow(std::move(optionRow)),
      m_ruleRow(std::move(ruleRow)),
      m_fullHeight(dialog.height()) {
    // Only direct, non-window children are recorded, so controls inside another widget move with
    // their parent.
    for (QWidget* control : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow()) m_tops[control] = control->y();
}

int OptionalPointsRows::layOut(bool showOption, bool showRules) {
    // Both rows must be non-empty and their first controls direct children of the dialog, or
    // front() or at() fails.
    const int optionTop = m_tops.at(m_optionRow.front());
    const int rulesTop = m_tops.at(m_ruleRow.front());
    // Tops come from the constructor, not from current positions, so a second layOut does not move
    // controls twice. With both rows hidden, a control below both rises 90 pixels, and one between
    // them rises 45.
    for (const auto& [control, top] : m_tops) {
        int up = 0;
        // The test is strictly greater, so controls level with the row's first control do not
        // move.
        if (!showOption && top > optionTop) up += kRowHeight;
        if (!showRules && top > rulesTop) up += kRowHeight;
        control->move(control->x(), top - up);
    }
    for (QWidget* control : m_optionRow) control->setVisible(showOption);
    for (QWidget* control : m_ruleRow) control->setVisible(showRules);
    const int shortening = (showOption ? 0 : kRowHeight) + (showRules ? 0 : kRowHeight);
    m_dialog.setFixedSize(m_dialog.width(), m_fullHeight - shortening);
    return shortening;
}

}  // namespace Member
