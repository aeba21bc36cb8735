// Enter in the listed inputs of a dialog moves the focus to the next input instead of pressing the
// default button. Enter anywhere else (and in an input without a link) gets the dialog's usual handling.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>

namespace WexoWidgets {

class EnterChain : public QObject {
    Q_OBJECT
public:
    // Lives as long as `dialog` (its parent); the controls named by id are looked up in `dialog`.
    explicit EnterChain(QWidget& dialog);

    // Enter in `from` runs `action` (when given) and then moves the focus to `to`. When `to` cannot take
    // the focus (hidden or disabled), the focus follows `to`'s own link, and so on; when no linked input
    // can take it the Enter is swallowed. A later link from the same control replaces the earlier one.
    void link(QWidget* from, QWidget* to, std::function<void()> action = {});
    // The same by control ids; false (and nothing linked) when either id is not found.
    bool link(int fromId, int toId, std::function<void()> action = {});
    // Links each id to the next one: Enter in ids[i] focuses ids[i + 1]. The last id keeps the usual
    // handling. False when an id is not found (the ids found are linked).
    bool chain(std::initializer_list<int> ids);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Link {
        QPointer<QWidget> to;
        std::function<void()> action;
    };

    void follow(const Link& link);

    QWidget& m_dialog;
    std::map<const QObject*, Link> m_links;
};

}  // namespace WexoWidgets
