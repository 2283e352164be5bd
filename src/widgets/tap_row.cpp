/*
 * Turns a plain frame into a tappable row. Left-button releases and the Enter and Space keys all
 * go through click(), which emits clicked() only while the row is enabled; a screen reader's press
 * takes the same path.
 */
#include "widgets/tap_row.h"

#include "widgets/tap_accessible.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tavik {

TapRow::TapRow(const QString &objectName, QWidget *parent) : QFrame(parent)
{
    TapAccessible::install();
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The selectors carry the object name, so frames inside the row, QLabel among them, do not
    // pick up its hover background. Renaming the row later would detach this style.
    setStyleSheet(QStringLiteral("QFrame#%1 { border: none; border-radius: 10px; background: transparent; } "
                                 "QFrame#%1:hover { background: #F2F7FB; } QFrame#%1:disabled { background: transparent; }")
                      .arg(objectName));
}

void TapRow::click()
{
    if (isEnabled()) Q_EMIT clicked();
}

void TapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the row's rectangle cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TapRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        click();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TapRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFrame::changeEvent(event);
}

} // namespace tavik
