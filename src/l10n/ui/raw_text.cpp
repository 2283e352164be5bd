#include "l10n/ui/raw_text.h"

#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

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
    if (!TemplateText::holdsTemplate(text)) return;
    m_template = text;
    m_shown = QLabel::text();
    connect(LocaleScope::instance(), &LocaleScope::changed, this, [this] {
        if (m_template.isEmpty()) return;
        if (QLabel::text() != m_shown) {
            m_template.clear(); // the page has set data of its own since
            return;
        }
        m_shown = TranslationRuntime::dataText(m_template, LocaleScope::localeAt(this));
        setText(m_shown);
    });
}

int RawText::heightForWidth(int width) const
{
    return m_heights.heightForWidth(*this, width);
}

} // namespace tavik
