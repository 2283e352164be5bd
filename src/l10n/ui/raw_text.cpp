#include "l10n/ui/raw_text.h"

namespace tavik {

RawText::RawText(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

RawText::RawText(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

int RawText::heightForWidth(int width) const
{
    return m_heights.heightForWidth(*this, width);
}

} // namespace tavik
