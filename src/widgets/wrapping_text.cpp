#include "widgets/wrapping_text.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace tavik {

namespace {
// The few characters of width the label may still ask for.
constexpr int kMinimumCharacters = 6;
} // namespace

WrappingText::WrappingText(const QString &text, QWidget *parent) : RawText(text, parent)
{
    setWordWrap(true);
}

bool WrappingText::breaking() const
{
    return wordWrap() && !(textInteractionFlags() & Qt::TextSelectableByMouse);
}

QMargins WrappingText::frame() const
{
    const int m = margin();
    return contentsMargins() + QMargins(m, m, m, m);
}

int WrappingText::layOut(QTextLayout &layout, int width) const
{
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
    return std::max(y, lineHeight);
}

int WrappingText::heightForWidth(int width) const
{
    if (!breaking()) return RawText::heightForWidth(width);
    const QMargins m = frame();
    QTextLayout layout;
    return layOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize WrappingText::sizeHint() const
{
    const QSize hint = RawText::sizeHint();
    if (!breaking()) return hint;
    return QSize(hint.width(), heightForWidth(hint.width()));
}

QSize WrappingText::minimumSizeHint() const
{
    const QSize hint = RawText::minimumSizeHint();
    if (!breaking()) return hint;
    const QMargins m = frame();
    const int few = fontMetrics().averageCharWidth() * kMinimumCharacters + m.left() + m.right();
    return QSize(std::min(hint.width(), few), hint.height());
}

void WrappingText::paintEvent(QPaintEvent *event)
{
    if (!breaking()) {
        RawText::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const int m = margin();
    const QRect area = contentsRect().marginsRemoved(QMargins(m, m, m, m));
    QTextLayout layout;
    const int block = layOut(layout, area.width());
    int top = area.top();
    if (alignment() & Qt::AlignVCenter) top += std::max(0, (area.height() - block) / 2);
    else if (alignment() & Qt::AlignBottom) top += std::max(0, area.height() - block);
    p.setPen(palette().color(foregroundRole()));
    p.setClipRect(area);
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal x = area.left();
        if (horizontal & Qt::AlignHCenter) x += (area.width() - line.naturalTextWidth()) / 2;
        else if (horizontal & Qt::AlignRight) x += area.width() - line.naturalTextWidth();
        line.draw(&p, QPointF(x, top));
    }
}

} // namespace tavik
