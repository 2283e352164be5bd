/*
 * Hands application events to registered handlers through one event filter on the application
 * object. add() and remove() keep m_types as the union of the types the entries ask for, so
 * eventFilter() can turn away other events with one bit test before it copies the list.
 */
#include "l10n/ui/polish_hook.h"

#include <QCoreApplication>

namespace tavik {

namespace {

// Becomes null when the application object deletes the hook, so a later application object gets a
// new one.
QPointer<PolishHook> installed;

} // namespace

PolishHook *PolishHook::hook()
{
    if (!installed && QCoreApplication::instance()) {
        installed = new PolishHook(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
    return installed;
}

void PolishHook::add(QObject *owner, std::initializer_list<QEvent::Type> types, Handler handler)
{
    PolishHook *h = hook();
    if (!h || !owner || !handler) return;
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    for (QEvent::Type type : types) {
        // User types have no bit in the set, and set() would throw for them.
        if (type > QEvent::None && type < QEvent::User) entry->types.set(type);
    }
    entry->handler = std::move(handler);
    // Like installEventFilter: the latest runs first.
    h->m_entries.prepend(entry);
    h->m_types |= entry->types;
    QObject::connect(owner, &QObject::destroyed, h, [owner] { remove(owner); });
}

void PolishHook::remove(const QObject *owner)
{
    PolishHook *h = installed;
    if (!h || !owner) return;
    std::bitset<QEvent::User> types;
    for (qsizetype i = h->m_entries.size() - 1; i >= 0; --i) {
        const std::shared_ptr<Entry> &entry = h->m_entries.at(i);
        if (entry->owner == owner) {
            // An event being handed out may still hold this entry in its copy of the list; the
            // flag keeps the handler from being called there.
            entry->alive = false;
            h->m_entries.removeAt(i);
        } else {
            types |= entry->types;
        }
    }
    h->m_types = types;
}

int PolishHook::handlerCount()
{
    return installed ? int(installed->m_entries.size()) : 0;
}

bool PolishHook::eventFilter(QObject *watched, QEvent *event)
{
    const int type = event->type();
    if (type <= QEvent::None || type >= QEvent::User || !m_types.test(type)) return false;
    const QList<std::shared_ptr<Entry>> entries = m_entries;
    for (const std::shared_ptr<Entry> &entry : entries) {
        if (entry->alive && entry->types.test(type) && entry->handler(watched, event)) return true;
    }
    return false;
}

} // namespace tavik
