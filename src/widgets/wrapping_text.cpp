/*
 * Measures and paints label text that may break inside a word. The label overrides ask applies()
 * first, then either use the breaking functions or fall back to RawText as a whole, so size and
 * painting follow the same rules. Both heightForWidth() and paint() go through laidOut(), which
 * caches the result of layOut(), so a label painted at the width it was measured for reuses the
 * same lines.
 */
#include "widgets/wrapping_text.h"

#include <QCache>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace tavik {

namespace breaking {

namespace {

// The few characters of width the label may still ask for.
constexpr int kMinimumCharacters = 6;

// Margins on each side outside the text: the contents margins plus the label's own margin, which
// QLabel keeps separately.
QMargins frame(const QLabel *label)
{
    const int m = label->margin();
    return label->contentsMargins() + QMargins(m, m, m, m);
}

// Everything layOut() depends on must be part of this key; an input left out would return lines
// laid out for another case.
struct LaidKey {
    QString text;
    QString font;
    int width = 0;
    bool operator==(const LaidKey &other) const = default;
};

size_t qHash(const LaidKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width);
}

constexpr int kLaidTexts = 2000;

} // namespace

int layOut(QTextLayout &layout, const QString &text, const QFont &font, int width)
{
    QString shown = text;
    // QTextLayout does not start a new line at a newline character, but does at a line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label can make the width zero or negative; one pixel is the least
        // used.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        // Lines advance by the font's spacing, not by their own height, so a glyph from a taller
        // fallback font does not spread them. Three lines at 18 give 54.
        y += lineHeight;
    }
    layout.endLayout();
    return std::max(y, lineHeight);
}

const Laid &laidOut(const QString &text, const QFont &font, int width)
{
    // By text, font and width: a list repaints and re-measures the same texts at every reset and
    // scroll, and shaping a text is far dearer than finding it here.
    static QCache<LaidKey, Laid> cache(kLaidTexts);
    LaidKey key{text, font.key(), width};
    if (const Laid *hit = cache.object(key)) return *hit;
    auto *laid = new Laid;
    laid->height = layOut(laid->layout, text, font, width);
    // The cache takes ownership here. Each entry has the default cost of 1, so the limit counts
    // texts, and a later insert may delete the object behind an earlier reference.
    cache.insert(key, laid);
    return *laid;
}

bool applies(const QLabel *label)
{
    return label->wordWrap() && !(label->textInteractionFlags() & Qt::TextSelectableByMouse);
}

int heightForWidth(const QLabel *label, int width)
{
    const QMargins m = frame(label);
    // With a margin of 4 and no contents margins, a width of 200 lays the text out in 192 and adds
    // 8 to the height.
    return laidOut(label->text(), label->font(), width - m.left() - m.right()).height + m.top() + m.bottom();
}

QSize sizeHint(const QLabel *label, const QSize &plain)
{
    return QSize(plain.width(), heightForWidth(label, plain.width()));
}

QSize minimumSizeHint(const QLabel *label, const QSize &plain)
{
    const QMargins m = frame(label);
    // Six average characters and the margins: at 8 pixels each with margins of 4 that is 56,
    // unless the plain minimum is smaller.
    const int few = label->fontMetrics().averageCharWidth() * kMinimumCharacters + m.left() + m.right();
    return QSize(std::min(plain.width(), few), plain.height());
}

void paint(QLabel *label)
{
    QPainter p(label);
    const int m = label->margin();
    // contentsRect() already leaves out the contents margins, so only the label's margin is
    // removed; together they equal frame().
    const QRect area = label->contentsRect().marginsRemoved(QMargins(m, m, m, m));
    const Laid &laid = laidOut(label->text(), label->font(), area.width());
    const QTextLayout &layout = laid.layout;
    const int block = laid.height;
    int top = area.top();
    // A block taller than the area starts at its top and is clipped below, instead of losing its
    // first lines.
    if (label->alignment() & Qt::AlignVCenter) top += std::max(0, (area.height() - block) / 2);
    else if (label->alignment() & Qt::AlignBottom) top += std::max(0, area.height() - block);
    p.setPen(label->palette().color(label->foregroundRole()));
    p.setClipRect(area);
    // Resolves left and right for the layout direction: in a right-to-left label, left alignment
    // puts lines at the right edge unless it is absolute.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignHorizontal_Mask;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        qreal x = area.left();
        if (horizontal & Qt::AlignHCenter) x += (area.width() - line.naturalTextWidth()) / 2;
        else if (horizontal & Qt::AlignRight) x += area.width() - line.naturalTextWidth();
        line.draw(&p, QPointF(x, top));
    }
}

} // namespace breaking

WrappingText::WrappingText(const QString &text, QWidget *parent) : RawText(text, parent)
{
    // applies() requires word wrap; without it the label would measure and paint as a RawText.
    setWordWrap(true);
}

int WrappingText::heightForWidth(int width) const
{
    return breaking::applies(this) ? breaking::heightForWidth(this, width) : RawText::heightForWidth(width);
}

QSize WrappingText::sizeHint() const
{
    return breaking::applies(this) ? breaking::sizeHint(this, RawText::sizeHint()) : RawText::sizeHint();
}

QSize WrappingText::minimumSizeHint() const
{
    return breaking::applies(this) ? breaking::minimumSizeHint(this, RawText::minimumSizeHint())
                                   : RawText::minimumSizeHint();
}

void WrappingText::paintEvent(QPaintEvent *event)
{
    if (!breaking::applies(this)) {
        RawText::paintEvent(event);
        return;
    }
    {
        // This painter must end before breaking::paint() opens its own, as a widget takes only one
        // active painter at a time.
        QPainter frame(this);
        drawFrame(&frame);
    }
    breaking::paint(this);
}

} // namespace tavik
