#pragma once

#include "l10n/ui/raw_text.h"

#include <QTextLayout>

class QFont;
class QLabel;

namespace tavik {

// Wrapped lines of a label that also break a word longer than their width (a pasted address, a
// name without blanks) instead of letting it run past the edge, and so never ask for that word's
// width as the label's least width. Breaking applies to a word-wrapped label whose text cannot be
// selected (selectable text is laid out as a plain label's). The labels that break call these
// from their overrides.
namespace breaking {
// Lays `text` out in `width` with the font, breaking at words and inside a word too long for a
// line; returns the height of the lines.
int layOut(QTextLayout &layout, const QString &text, const QFont &font, int width);
// A text laid out by layOut(), with the height of its lines.
struct Laid {
    QTextLayout layout;
    int height = 0;
};
// layOut()'s result for the text, font and width, kept once laid out; use it before laying out
// another text, which may drop it.
const Laid &laidOut(const QString &text, const QFont &font, int width);
bool applies(const QLabel *label);
int heightForWidth(const QLabel *label, int width);
QSize sizeHint(const QLabel *label, const QSize &plain);
QSize minimumSizeHint(const QLabel *label, const QSize &plain);
void paint(QLabel *label);
} // namespace breaking

// Business data on wrapped lines that break long words (see breaking).
class WrappingText : public RawText {
    Q_OBJECT
public:
    explicit WrappingText(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavik
