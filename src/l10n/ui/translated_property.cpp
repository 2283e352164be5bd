/*
 * Ties one named property of a QObject to a source text and writes the translation into it. bind()
 * reuses or creates the binding, and setSource() stores the text and calls retranslate(), the one
 * place that writes the property. LocaleScope changes and the target's own locale or parent
 * changes lead to the same call.
 */
#include "l10n/ui/translated_property.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QWidget>

namespace tavik {

namespace {

// The widget whose place in the screen decides the locale: the target, or an action's parent.
const QWidget *placeOf(const QObject *target)
{
    if (auto *widget = qobject_cast<const QWidget *>(target)) return widget;
    // An action is no widget, so the nearest widget among its ancestors decides; with none, the
    // result is null.
    for (const QObject *o = target ? target->parent() : nullptr; o; o = o->parent()) {
        if (auto *widget = qobject_cast<const QWidget *>(o)) return widget;
    }
    return nullptr;
}

// Buttons and actions read a single "&" in their text as a shortcut marker and hide it.
bool readsMnemonics(const QObject *target, const QByteArray &property)
{
    // Other properties, such as a button's tool tip, are written without doubling.
    return property == "text" && (qobject_cast<const QAbstractButton *>(target) || qobject_cast<const QAction *>(target));
}

} // namespace

QString TranslatedProperty::literalMnemonicText(const QString &text)
{
    QString out = text;
    // "A&B" becomes "A&&B", which a button draws as "A&B".
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

TranslatedProperty::TranslatedProperty(QObject *target, QByteArray property)
    : QObject(target), m_property(std::move(property))
{
    setObjectName(QStringLiteral("tavikTranslatedProperty"));
    target->installEventFilter(this);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &TranslatedProperty::retranslate);
}

TranslatedProperty *TranslatedProperty::bind(QObject *target, const char *property, const QString &source)
{
    TranslatedProperty *binding = find(target, property);
    if (!binding) binding = new TranslatedProperty(target, QByteArray(property));
    binding->setSource(source);
    return binding;
}

TranslatedProperty *TranslatedProperty::find(const QObject *target, const char *property)
{
    if (!target) return nullptr;
    const auto bindings = target->findChildren<TranslatedProperty *>(QString(), Qt::FindDirectChildrenOnly);
    for (TranslatedProperty *binding : bindings) {
        // A target can carry several bindings, one for each property, so the name has to match
        // too.
        if (binding->m_property == property) return binding;
    }
    return nullptr;
}

void TranslatedProperty::setSource(const QString &source)
{
    m_source = source;
    retranslate();
}

void TranslatedProperty::retranslate()
{
    QObject *target = parent();
    // An empty source skips the translation and clears the property.
    QString shown = m_source.isEmpty() ? m_source : TranslationRuntime::translate(m_source, LocaleScope::localeAt(placeOf(target)));
    // The doubling comes after the translation, so the lookup gets the source unchanged and an "&"
    // that the translation brings in is covered as well.
    if (readsMnemonics(target, m_property)) shown = literalMnemonicText(shown);
    target->setProperty(m_property.constData(), shown);
}

bool TranslatedProperty::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange))
        retranslate();
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
