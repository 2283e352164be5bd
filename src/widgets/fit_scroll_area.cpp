#include "widgets/fit_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace tavik {

FitScrollArea::FitScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("fitScrollArea"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("#fitScrollArea, #fitScrollArea > QWidget { background: transparent; }"));
    // A field that takes the focus scrolls into view by the kit's rule (InputRules).
}

QSize FitScrollArea::sizeHint() const
{
    if (!widget()) return QScrollArea::sizeHint();
    const QMargins m = contentsMargins();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FitScrollArea::minimumSizeHint() const
{
    if (!widget()) return QScrollArea::minimumSizeHint();
    // As narrow as the widget can be, plus room for the bar; as low as a few lines.
    const int bar = verticalScrollBar()->sizeHint().width();
    const int least = std::max(widget()->minimumSizeHint().width(), widget()->minimumWidth());
    return {least + bar, std::min(widget()->minimumSizeHint().height(), 120)};
}

bool FitScrollArea::hasHeightForWidth() const
{
    return widget() && widget()->hasHeightForWidth();
}

int FitScrollArea::heightForWidth(int width) const
{
    if (!widget()) return -1;
    const int h = widget()->heightForWidth(width);
    return h > 0 ? std::max(h, widget()->minimumSizeHint().height()) : -1;
}

} // namespace tavik
