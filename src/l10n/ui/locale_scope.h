#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tavik {

class LocaleController;

// Makes the one LocaleController reachable from every screen and relays its notifications to
// the translating components, which update themselves on changed(): a change of language or of
// the approved overrides re-translates every shown text without rebuilding pages.
//
// There is one scope per process; the root installs its controller once it has made it.
class LocaleScope : public QObject {
    Q_OBJECT
public:
    // The process-wide scope (never destroyed).
    static LocaleScope *instance();

    // Makes `controller` the controller of every screen (nullptr removes it) and announces it.
    static void install(LocaleController *controller);

    // The installed controller; throws std::logic_error when there is none.
    static LocaleController *of();
    // The installed controller or nullptr.
    static LocaleController *find();

    // The display locale of a place in the screen: the nearest locale set explicitly on the
    // widget or one of its ancestors (a part of the screen in another language), else the
    // installed controller's locale, else zh-CN (the source language).
    static QLocale localeAt(const QWidget *place);

Q_SIGNALS:
    // The display language or the overrides changed, or another controller was installed.
    void changed();

private:
    LocaleScope() = default;
    QPointer<LocaleController> m_controller;
    QMetaObject::Connection m_connection;
};

} // namespace tavik
