/*
 * Keeps a widget's tool tip equal to the translation of a stored source message: a new message, a
 * LocaleScope change and the widget's own locale or parent changes all end in retranslate().
 */
#include "l10n/ui/tooltip.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QEvent>
#include <QWidget>

namespace tavik {

Tooltip::Tooltip(QWidget *target) : QObject(target)
{
    setObjectName(QStringLiteral("tavikTooltip"));
    target->installEventFilter(this);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &Tooltip::retranslate);
}

Tooltip *Tooltip::set(QWidget *target, const QString &message)
{
    Tooltip *tip = of(target);
    if (!tip) tip = new Tooltip(target);
    tip->setMessage(message);
    return tip;
}

Tooltip *Tooltip::of(const QWidget *target)
{
    // Only direct children are searched, so the helper of a nested widget is never taken for this
    // one's.
    return target ? target->findChild<Tooltip *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget *Tooltip::target() const
{
    return static_cast<QWidget *>(parent());
}

void Tooltip::setMessage(const QString &message)
{
    m_message = message;
    retranslate();
}

void Tooltip::retranslate()
{
    QWidget *w = target();
    w->setToolTip(m_message.isEmpty() ? QString()
                                      : TranslationRuntime::translate(m_message, LocaleScope::localeAt(w)));
}

bool Tooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange))
        retranslate();
    // The event is only watched: the base class returns false, so the widget still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
