/*
 * Gives a set of labels one shared fixed width, that of the widest among them. add() puts a label
 * under watch, and font, polish and language changes lead back to fit(), which measures the whole
 * set again. Labels are held weakly, so deleted ones are passed over.
 */
#include "widgets/caption_column.h"

#include "l10n/ui/locale_scope.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace tavik {

CaptionColumn::CaptionColumn(QWidget *owner) : QObject(owner)
{
    // Queued: the captions have their new texts by then.
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &CaptionColumn::fit, Qt::QueuedConnection);
}

CaptionColumn *CaptionColumn::of(QWidget *owner)
{
    auto *column = owner->findChild<CaptionColumn *>(QString(), Qt::FindDirectChildrenOnly);
    return column ? column : new CaptionColumn(owner);
}

void CaptionColumn::add(QLabel *caption)
{
    caption->setWordWrap(false);
    caption->installEventFilter(this);
    m_captions.append(caption);
    fit();
}

bool CaptionColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Style sheets give the font when a caption is polished.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish) fit();
    return QObject::eventFilter(watched, event);
}

void CaptionColumn::fit()
{
    int widest = 0;
    for (const QLabel *caption : std::as_const(m_captions)) {
        if (!caption) continue;
        const QMargins m = caption->contentsMargins();
        // A text 60 wide with contents margins of 2 left and right and a margin of 3 needs 60 + 2
        // + 2 + 6 + 1 = 71.
        widest = std::max(widest, caption->fontMetrics().horizontalAdvance(caption->text()) + m.left() +
                                      m.right() + 2 * caption->margin() + 1);
    }
    // A caption already at this width is left alone, so a repeated pass sets nothing.
    for (QLabel *caption : std::as_const(m_captions))
        if (caption && (caption->minimumWidth() != widest || caption->maximumWidth() != widest))
            caption->setFixedWidth(widest);
}

} // namespace tavik
