#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace tavik::testing {

// Types `text` into `widget` key by key, as QTest::keyClicks does, also for characters outside
// Latin-1 (full-width digits, an Arabic decimal separator), which keyClicks cannot type.
inline void typeKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) QTest::keyClick(widget, c.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Empties a field as a user does: select everything, then Backspace.
inline void clearByKeys(QWidget *widget)
{
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Backspace);
}

} // namespace tavik::testing
