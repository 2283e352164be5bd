#include "l10n/ui/raw_text.h"

#include "l10n/translation_runtime.h"

namespace tavik {

RawText::RawText(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

RawText::RawText(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // A filled template is an interface text around data: shown in the language, never with its marks.
    setText(TranslationRuntime::dataText(text, TranslationRuntime::activeLocale()));
}

int RawText::heightForWidth(int width) const
{
    return m_heights.heightForWidth(*this, width);
}

} // namespace tavik
