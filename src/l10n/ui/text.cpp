/*
 * Shows either a plain source text or a span tree, translated for the label's place. setText() and
 * setSpan() store one form and clear the other, then retranslate() rebuilds the shown text from
 * what is stored, as it also does on a language, locale or parent change. A span tree is first
 * translated into a second tree, which is then turned into rich text.
 */
#include "l10n/ui/text.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QEvent>

namespace tavik {

Text::Text(QWidget *parent) : QLabel(parent)
{
    subscribe();
}

Text::Text(const QString &source, QWidget *parent) : QLabel(parent)
{
    subscribe();
    setText(source);
}

Text::Text(const TextSpan &span, QWidget *parent) : QLabel(parent)
{
    subscribe();
    setSpan(span);
}

void Text::subscribe()
{
    setTextFormat(Qt::PlainText);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &Text::retranslate);
}

QLocale Text::displayLocale() const
{
    return LocaleScope::localeAt(this);
}

int Text::heightForWidth(int width) const
{
    return m_heights.heightForWidth(*this, width);
}

void Text::setText(const QString &source)
{
    m_source = source;
    // retranslate() picks the form by m_span, so a span left in place would hide the new text.
    m_span.reset();
    retranslate();
}

void Text::setSpan(const TextSpan &span)
{
    m_source.clear();
    m_span = span;
    retranslate();
}

void Text::retranslate()
{
    const QLocale locale = displayLocale();
    if (m_span) {
        setTextFormat(Qt::RichText);
        // The qualified call sets only the shown text; Text::setText() would store the translation
        // as the source and call back here.
        QLabel::setText(spanHtml(translateSpan(*m_span, locale)));
    } else {
        setTextFormat(Qt::PlainText);
        QLabel::setText(TranslationRuntime::translate(m_source, locale));
    }
}

void Text::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) retranslate();
}

TextSpan Text::translateSpan(const TextSpan &span, const QLocale &locale)
{
    TextSpan out;
    out.text = span.text.isNull() ? QString() : TranslationRuntime::translate(span.text, locale);
    out.style = span.style;
    out.children.reserve(span.children.size());
    for (const TextSpan &child : span.children) out.children.append(translateSpan(child, locale));
    return out;
}

QString Text::spanHtml(const TextSpan &span)
{
    QString html = span.style.isEmpty() ? QStringLiteral("<span>")
                                        : QStringLiteral("<span style=\"%1\">").arg(span.style.toHtmlEscaped());
    // Escaping has to come first: done afterwards, it would also escape the break tags put in for
    // newlines, and they would show as text.
    html += span.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>"));
    // Children are nested inside the parent's element, so they inherit its style.
    for (const TextSpan &child : span.children) html += spanHtml(child);
    html += QStringLiteral("</span>");
    return html;
}

} // namespace tavik
