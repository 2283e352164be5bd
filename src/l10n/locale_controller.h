#pragma once

#include "core/json/json.h"
#include "core/storage/secure_storage.h"
#include "l10n/translation_overrides.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavik {

namespace detail {
class FlightNotifier;
}

// The display language of this device and the approved translation overrides, kept in secure
// storage and handed to the TranslationRuntime. Emits changed() after the restore, after a
// change of language has been stored and after new overrides have been stored.
//
// The backend synchronisation belongs to the owner: it sends languageCode() to the backend,
// reads overridesPath(code), turns the reply into overrides with parseApprovedOverrides() and
// hands them to replaceApprovedOverrides().
class LocaleController : public QObject {
    Q_OBJECT
public:
    static inline const QString kDeviceLanguageKey = QStringLiteral("orvanta.locale.device.v1");
    static inline const QString kOverridesKeyPrefix = QStringLiteral("orvanta.locale.overrides.v1.");

    // Starts in the operating system's language and restores the stored one.
    explicit LocaleController(std::shared_ptr<SecureStorage> storage, QObject *parent = nullptr);
    // Starts in `systemLanguage` (a locale tag) instead of the operating system's language.
    LocaleController(std::shared_ptr<SecureStorage> storage, const QString &systemLanguage, QObject *parent = nullptr);
    ~LocaleController() override;

    QLocale locale() const { return m_locale; }
    // "zh", "en" or "fr".
    QString languageCode() const;

    // Completes when the restore has ended, whatever its outcome.
    QCoro::Task<> ready();
    bool isRestored() const { return m_restored; }

    // Changes, stores and announces the display language. Choosing the current one does nothing.
    // A failing write reaches the caller; the language is then in force without a notification.
    QCoro::Task<> setLanguage(QString language);
    // Puts the overrides of a language in force, stores them and announces them.
    QCoro::Task<> replaceApprovedOverrides(QString language, TranslationOverrides overrides);

    // The backend path of the approved overrides of a language.
    static QString overridesPath(const QString &language);
    // The overrides of a backend reply: an object whose "overrides" list (absent or null: empty)
    // holds objects with "sourceText" and "translatedText"; entries missing either are skipped.
    // Anything else malformed raises JsonParseError.
    static TranslationOverrides parseApprovedOverrides(const Json &reply);

    // The stored text form: percent-encoded "source=translation" entries joined by "&".
    static QString encodeOverrides(const TranslationOverrides &overrides);
    // Reads the stored text form; malformed percent-encoding raises std::invalid_argument.
    static TranslationOverrides decodeOverrides(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> restore();

    std::shared_ptr<SecureStorage> m_storage;
    QLocale m_locale;
    bool m_restored = false;
    std::unique_ptr<detail::FlightNotifier> m_restoreNotifier;
    // Bumped by every change made while the restore may still be reading, so that the restore
    // never replaces a newer choice with an older stored value.
    quint64 m_languageGeneration = 0;
    quint64 m_overridesGeneration[3] = {0, 0, 0};
};

} // namespace tavik
