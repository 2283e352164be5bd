#include "widgets/elide_filter.h"

#include "l10n/ui/locale_scope.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace tavik {

ElideFilter::ElideFilter(QLabel *label, int maxLines) : QObject(label), m_maxLines(std::max(1, maxLines)) {}

void ElideFilter::install(QLabel *label, int maxLines)
{
    auto *filter = new ElideFilter(label, maxLines);
    if (filter->m_maxLines == 1) {
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->setMinimumWidth(0);
    } else {
        // Wrapped for its height; never more than the lines drawn.
        label->setWordWrap(true);
        filter->capHeight(label);
    }
    label->installEventFilter(filter);
    // A tool tip holding the whole text follows a change of language at once, not at the next paint
    // (the label's own translation is connected before this and has run).
    QObject::connect(LocaleScope::instance(), &LocaleScope::changed, filter, [filter, label] {
        if (filter->m_ownsTip) filter->followCut(label, filter->lines(label));
    });
}

void ElideFilter::installOnTag(QLabel *label)
{
    install(label, 1);
    label->setSizePolicy(QSizePolicy::Maximum, label->sizePolicy().verticalPolicy());
    // Room for an ellipsis and the tag's own padding.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QChar(0x2026)) * 2 + label->fontMetrics().height());
}

QStringList ElideFilter::shownLines(const QLabel *label)
{
    const auto *filter = label->findChild<ElideFilter *>(QString(), Qt::FindDirectChildrenOnly);
    return filter ? filter->lines(label) : QStringList{label->text()};
}

QStringList ElideFilter::lines(const QLabel *label) const
{
    const int width = std::max(0, label->contentsRect().width());
    const QFontMetrics metrics = label->fontMetrics();
    QString text = label->text();
    if (m_maxLines == 1) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    }
    // A line break in the text starts a new line.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == m_maxLines - 1) {
            // The last line takes the rest of the text, cut at the width.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

void ElideFilter::capHeight(QLabel *label) const
{
    if (m_maxLines == 1) return;
    const QMargins margins = label->contentsMargins();
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * m_maxLines + margins.top() + margins.bottom());
}

void ElideFilter::followCut(QLabel *label, const QStringList &shown)
{
    QString whole = label->text();
    whole.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QChar ellipsis(0x2026);
    const bool cut = !shown.isEmpty() && shown.last().endsWith(ellipsis) && !whole.endsWith(ellipsis);
    if (cut && (m_ownsTip || label->toolTip().isEmpty())) {
        if (label->toolTip() != label->text()) label->setToolTip(label->text());
        m_ownsTip = true;
    } else if (!cut && m_ownsTip) {
        label->setToolTip(QString());
        m_ownsTip = false;
    }
}

bool ElideFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The font may grow later (the desktop text floor): the cap follows it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish) capHeight(static_cast<QLabel *>(watched));
    if (event->type() != QEvent::Paint) return false;
    auto *label = static_cast<QLabel *>(watched);
    QPainter p(label);
    const QRect area = label->contentsRect();
    const QStringList shown = lines(label);
    followCut(label, shown);
    const int lineHeight = label->fontMetrics().lineSpacing();
    // Lines stacked from the top, or centred as a block when the label asks for it.
    int top = area.top();
    const int block = lineHeight * int(shown.size());
    if (label->alignment() & Qt::AlignVCenter) top += std::max(0, (area.height() - block) / 2);
    else if (label->alignment() & Qt::AlignBottom) top += std::max(0, area.height() - block);
    const int horizontal = int(label->alignment() & Qt::AlignHorizontal_Mask);
    for (const QString &line : shown) {
        const QRect row(area.left(), top, area.width(), lineHeight);
        label->style()->drawItemText(&p, row, horizontal | Qt::AlignVCenter, label->palette(), label->isEnabled(), line,
                                     label->foregroundRole());
        top += lineHeight;
    }
    return true;
}

} // namespace tavik
