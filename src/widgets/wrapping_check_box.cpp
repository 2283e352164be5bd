/*
 * Lets a check box label run over several lines while the style still draws the box. Measuring and
 * painting both take the text's room from textRect() and its lines from breaking::laidOut(), so
 * the height asked for matches what is drawn. firstLineTop() ties the two together, keeping the
 * first line level with the box.
 */
#include "widgets/wrapping_check_box.h"

#include "widgets/wrapping_text.h"

#include <QPainter>
#include <QStyleOption>
#include <QStylePainter>
#include <QTextLayout>

#include <algorithm>

namespace tavik {

namespace {
// The few characters of width the text may still ask for.
constexpr int kMinimumCharacters = 6;
} // namespace

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    // As high as its lines need in the width it gets.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrappingCheckBox::textRect(int width) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, height());
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

int WrappingCheckBox::firstLineTop() const
{
    // Centres one line in the plain hint: a hint of 24 and a line spacing of 16 give a top of 4.
    return std::max(0, (QCheckBox::sizeHint().height() - fontMetrics().lineSpacing()) / 2);
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const int lines = breaking::laidOut(text(), font(), textRect(width).width()).height;
    // The same gap is kept above and below: three lines of 16 with a top of 4 need 56.
    return std::max(QCheckBox::sizeHint().height(), lines + 2 * firstLineTop());
}

QSize WrappingCheckBox::sizeHint() const
{
    const QSize plain = QCheckBox::sizeHint();
    return QSize(plain.width(), heightForWidth(plain.width()));
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    const QSize plain = QCheckBox::minimumSizeHint();
    // What remains of the plain width without the text is the box and its spacing. The minimum
    // adds room for six average characters, but never exceeds the plain minimum.
    const int box = plain.width() - fontMetrics().horizontalAdvance(text());
    return QSize(std::min(plain.width(), box + fontMetrics().averageCharWidth() * kMinimumCharacters),
                 plain.height());
}

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    // The whole widget toggles, including the wrapped lines below the first.
    return rect().contains(pos);
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box (and the focus frame) without the text, which is drawn wrapped beside it.
    option.text.clear();
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // Limiting the rectangle to the one-line height keeps the box beside the first line; with the
    // full height the style would centre it against all lines.
    option.rect = QRect(rect().left(), rect().top(), indicator.right() + 1,
                        std::min(height(), QCheckBox::sizeHint().height()));
    p.drawControl(QStyle::CE_CheckBox, option);
    const QRect room = textRect(width());
    const QTextLayout &layout = breaking::laidOut(text(), font(), room.width()).layout;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(&p, QPointF(room.left(), firstLineTop()));
}

} // namespace tavik
