#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <bitset>
#include <functional>
#include <memory>

namespace tavik {

// The kit's one application-wide event filter. Rules that look at every widget of the
// application (a drop-down's translator, the input rules, the desktop typography) register a
// handler for the event types they need, Polish above all, instead of each filtering every event
// of the application. Handlers run like separate event filters would: the one added last runs
// first, and a handler returning true stops the event there.
class PolishHook : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    // Adds `handler` for events of `types`; it is removed with `owner` (or by remove()).
    // Needs the application object.
    static void add(QObject *owner, std::initializer_list<QEvent::Type> types, Handler handler);
    // Removes every handler of `owner`; safe while an event is being handed out.
    static void remove(const QObject *owner);
    // Handlers registered at present.
    static int handlerCount();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static PolishHook *hook();

    struct Entry {
        const QObject *owner = nullptr;
        std::bitset<QEvent::User> types;
        Handler handler;
        bool alive = true;
    };
    // Copied (shared) while an event is handed out, so handlers may add or remove others.
    QList<std::shared_ptr<Entry>> m_entries;
    std::bitset<QEvent::User> m_types;
};

} // namespace tavik
