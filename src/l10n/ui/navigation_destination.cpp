/*
 * A checkable tool button that swaps its icon with the checked state and shows its label
 * translated. The constructor, the signals and the change events go through updateIcon() and
 * retranslate(), which derive what is shown from the stored icons and source label.
 */
#include "l10n/ui/navigation_destination.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/translated_property.h"

#include <QEvent>

namespace tavik {

// A null `selectedIcon` falls back to `icon`, so checking the button doesn't blank it.
NavigationDestination::NavigationDestination(const QIcon &icon, const QIcon &selectedIcon, const QString &label,
                                             QWidget *parent)
    : QToolButton(parent), m_icon(icon), m_selectedIcon(selectedIcon.isNull() ? icon : selectedIcon), m_label(label)
{
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(this, &QToolButton::toggled, this, &NavigationDestination::updateIcon);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &NavigationDestination::retranslate);
    updateIcon();
    retranslate();
}

void NavigationDestination::setLabel(const QString &label)
{
    m_label = label;
    retranslate();
}

void NavigationDestination::retranslate()
{
    setText(TranslatedProperty::literalMnemonicText(TranslationRuntime::translate(m_label, LocaleScope::localeAt(this))));
}

void NavigationDestination::updateIcon()
{
    QToolButton::setIcon(isChecked() ? m_selectedIcon : m_icon);
}

void NavigationDestination::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // A new parent can bring another display locale, because localeAt() walks up the ancestors.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) retranslate();
}

} // namespace tavik
