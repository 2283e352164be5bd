#include "widgets/elide_filter.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace tavik {

void ElideFilter::install(QLabel *label)
{
    label->setWordWrap(false);
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    label->setMinimumWidth(0);
    label->installEventFilter(new ElideFilter(label));
}

bool ElideFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint) return false;
    auto *label = static_cast<QLabel *>(watched);
    QPainter p(label);
    const QRect area = label->contentsRect();
    QString line = label->text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = label->fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    label->style()->drawItemText(&p, area, int(label->alignment()), label->palette(), label->isEnabled(), shown,
                                 label->foregroundRole());
    return true;
}

} // namespace tavik
