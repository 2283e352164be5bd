#pragma once

// Tab order against the reading order: Tab from the first control under a root walks its
// controls top to bottom (start to end within a row), by window geometry; Shift+Tab walks the
// same way back.

#include <QApplication>
#include <QHash>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace tavik::testing {

inline QString readingOrderName(const QWidget *w)
{
    if (!w) return QStringLiteral("nothing");
    return QStringLiteral("%1 (%2)").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                   : w->objectName())
        .arg(w->accessibleName());
}

// Empty when the order holds, else the fault. The geometry is read before the walk: a focus
// scrolled into view moves the controls.
inline QString readingOrderFault(QWidget *root)
{
    QHash<const QWidget *, QRect> at;
    QList<QWidget *> controls;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisible() || !w->isEnabled()) continue;
        controls << w;
        at.insert(w, QRect(w->mapTo(w->window(), QPoint()), w->size()));
    }
    if (controls.size() < 2) return QStringLiteral("fewer than two controls");
    // The first control in reading order: the top row, its start.
    QWidget *first = *std::min_element(controls.cbegin(), controls.cend(), [&at](QWidget *a, QWidget *b) {
        const QRect ra = at.value(a), rb = at.value(b);
        if (ra.bottom() < rb.top() || rb.bottom() < ra.top()) return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    first->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != first) return QStringLiteral("the first control takes no focus: ") + readingOrderName(first);
    QList<QWidget *> walk{first};
    for (int i = 0; i < controls.size() + 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || !root->isAncestorOf(now) || walk.contains(now)) break;
        walk << now;
    }
    QStringList faults;
    for (qsizetype i = 1; i < walk.size(); ++i) {
        const QRect a = at.value(walk.at(i - 1)), b = at.value(walk.at(i));
        if (!at.contains(walk.at(i))) continue; // shown by the walk itself
        const bool sameRow = !(a.bottom() < b.top() || b.bottom() < a.top());
        if ((!sameRow && b.top() < a.top()) || (sameRow && b.left() < a.left()))
            faults << QStringLiteral("%1 after %2").arg(readingOrderName(walk.at(i)), readingOrderName(walk.at(i - 1)));
    }
    if (walk.size() < 2) faults << QStringLiteral("Tab leaves at once from ") + readingOrderName(first);
    // The same way back.
    for (qsizetype i = walk.size() - 1; i > 0; --i) {
        if (QApplication::focusWidget() != walk.at(i)) walk.at(i)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(walk.at(i), Qt::Key_Backtab);
        if (QApplication::focusWidget() != walk.at(i - 1)) {
            faults << QStringLiteral("Shift+Tab from %1 goes to %2, not %3")
                          .arg(readingOrderName(walk.at(i)), readingOrderName(QApplication::focusWidget()),
                               readingOrderName(walk.at(i - 1)));
            break;
        }
    }
    return faults.join(QStringLiteral("; "));
}

} // namespace tavik::testing
