#pragma once

#include "l10n/ui/raw_text.h"

class QTextLayout;

namespace tavik {

// Business data on wrapped lines that also breaks a word longer than its width (a pasted
// address, a name without blanks) instead of letting it run past its edge, and so never asks
// for that word's width as its minimum. Selectable text is laid out as a plain label's.
class WrappingText : public RawText {
    Q_OBJECT
public:
    explicit WrappingText(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Breaking anywhere applies now (wrapped, not selectable text).
    bool breaking() const;
    // Lays the text out in a width; returns the height of the lines.
    int layOut(QTextLayout &layout, int width) const;
    QMargins frame() const;
};

} // namespace tavik
