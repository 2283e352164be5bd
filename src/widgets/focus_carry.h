#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tavik {

// Carries the keyboard focus over a rebuild: when the focus lies in content about to be replaced,
// it goes to the same control of the new content (the control of the same class and name, the
// same one of several), so that a choice made from the keys (an area chip, a segment chosen with
// the arrows) keeps the user's place instead of dropping the focus on the page.
class FocusCarry {
public:
    // Notes the focus when it lies in `from`; call before `from` is hidden or taken away.
    explicit FocusCarry(const QWidget *from);
    // Gives the focus to the counterpart in `to`, when the focus was noted and `to` has one.
    void restore(QWidget *to) const;

private:
    QString m_class;
    QString m_name;
    int m_ordinal = -1;
};

} // namespace tavik
