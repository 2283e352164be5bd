#include "l10n/ui/locale_scope.h"

#include "l10n/locale_controller.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/polish_hook.h"
#include "l10n/translation_catalog.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QWidget>

#include <stdexcept>

namespace tavik {

namespace {

// A calendar names its months and week days in the display locale of its place, not the
// toolkit's default, and follows a change of language.
void followLocale(QCalendarWidget *calendar)
{
    static const char *const kFollowing = "tavikCalendarFollowsLocale";
    const auto apply = [calendar] {
        const QLocale locale = LocaleScope::localeAt(calendar->parentWidget());
        if (calendar->locale() != locale) calendar->setLocale(locale);
    };
    apply();
    if (calendar->property(kFollowing).toBool()) return;
    calendar->setProperty(kFollowing, true);
    QObject::connect(LocaleScope::instance(), &LocaleScope::changed, calendar, apply);
}

void installCalendarLocale()
{
    static QPointer<QObject> owner;
    if (owner || !qApp) return;
    owner = new QObject(qApp);
    PolishHook::add(owner, {QEvent::Polish}, [](QObject *watched, QEvent *) {
        if (auto *calendar = qobject_cast<QCalendarWidget *>(watched)) followLocale(calendar);
        return false;
    });
}

} // namespace

LocaleScope *LocaleScope::instance()
{
    // Left alive until the process ends: components may disconnect from it during shutdown.
    static LocaleScope *scope = new LocaleScope();
    // Drop-down entries and calendars follow the language like the components do.
    ComboItems::install();
    installCalendarLocale();
    return scope;
}

void LocaleScope::install(LocaleController *controller)
{
    LocaleScope *scope = instance();
    QObject::disconnect(scope->m_connection);
    scope->m_controller = controller;
    if (controller)
        scope->m_connection = connect(controller, &LocaleController::changed, scope, &LocaleScope::changed);
    Q_EMIT scope->changed();
}

LocaleController *LocaleScope::of()
{
    LocaleController *controller = find();
    if (!controller) throw std::logic_error("no LocaleController is installed");
    return controller;
}

LocaleController *LocaleScope::find()
{
    return instance()->m_controller.data();
}

QLocale LocaleScope::localeAt(const QWidget *place)
{
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetLocale)) return w->locale();
    }
    if (const LocaleController *controller = find()) return controller->locale();
    return TranslationCatalog::localeFor(QStringLiteral("zh"));
}

} // namespace tavik
