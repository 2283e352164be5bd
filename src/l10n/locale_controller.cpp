/*
 * Keeps the display language and the per-language overrides in step between memory, secure storage
 * and TranslationRuntime. Construction puts a starting locale in force and queues restore(), which
 * reads the language first and the three override texts after it. Calls to setLanguage() and
 * replaceApprovedOverrides() may arrive between those reads: they take effect in the runtime at
 * once, bump a generation counter that makes a pending read's result stale, and then write to
 * storage. Override texts pass through encodeOverrides() and decodeOverrides() on their way out
 * and in.
 */
#include "l10n/locale_controller.h"

#include "core/async/async.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"

#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include <stdexcept>

namespace tavik {

namespace {

const QString kLanguageCodes[3] = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")};

// Position of a code in kLanguageCodes and m_overridesGeneration. Whatever is neither zh nor fr
// lands on 1, the slot of en, so the index stays within both arrays.
int codeIndex(const QString &code)
{
    if (code == u"zh") return 0;
    return code == u"fr" ? 2 : 1;
}

// URI-component encoding: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded.
QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Strict percent-decoding as UTF-8: a lone "%", bad hex digits or invalid UTF-8 fail; "+" stays "+".
QString decodeComponent(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%') continue;
        bytes.append(text.mid(runStart, i - runStart).toUtf8());
        // Both digits must exist: in "%4" i is 0 and the size 2, so 0 + 2 >= 2 throws, while "%41"
        // has size 3 and goes on.
        if (i + 2 >= text.size()) throw std::invalid_argument("truncated percent escape");
        const int high = hexValue(text.at(i + 1));
        const int low = hexValue(text.at(i + 2));
        if (high < 0 || low < 0) throw std::invalid_argument("malformed percent escape");
        // One escape is one byte, not one character: "%C3%A9" adds 195 and 169, which only
        // together decode to "é".
        bytes.append(char(high * 16 + low));
        i += 2;
        runStart = i + 1;
    }
    bytes.append(text.mid(runStart).toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString runs the decoder, so hasError() means something only after it.
    // Stateless makes a sequence cut off at the end an error instead of waiting for more bytes.
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) throw std::invalid_argument("percent escape is not UTF-8");
    return out;
}

} // namespace

LocaleController::LocaleController(std::shared_ptr<SecureStorage> storage, QObject *parent)
    : LocaleController(std::move(storage), QLocale::system().name(), parent)
{
}

LocaleController::LocaleController(std::shared_ptr<SecureStorage> storage, const QString &systemLanguage, QObject *parent)
    : QObject(parent),
      m_storage(std::move(storage)),
      m_locale(TranslationCatalog::localeFor(systemLanguage)),
      m_restoreNotifier(std::make_unique<detail::FlightNotifier>())
{
    TranslationRuntime::setActiveLocale(m_locale);
    // Started from the event loop, so that whoever made the controller is listening when the
    // restore announces its result, even with a storage that answers at once.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(restore()); }, Qt::QueuedConnection);
}

LocaleController::~LocaleController()
{
    // Wakes those still waiting in ready(), which could otherwise stay suspended once the
    // controller is gone.
    if (!m_restored) Q_EMIT m_restoreNotifier->finished();
}

QString LocaleController::languageCode() const
{
    return TranslationCatalog::languageCodeOf(m_locale);
}

QCoro::Task<> LocaleController::ready()
{
    if (m_restored) co_return;
    co_await qCoro(m_restoreNotifier.get(), &detail::FlightNotifier::finished);
}

QCoro::Task<> LocaleController::restore()
{
    // The controller may be destroyed during an await, so self is tested before a member is
    // touched again; the local shared_ptr keeps the storage alive while a read is pending.
    QPointer<LocaleController> self(this);
    const std::shared_ptr<SecureStorage> storage = m_storage;

    // A failing read or an undecodable stored text skips that value only; the restore always
    // ends with one notification so that screens show the language now in force.
    const quint64 languageGeneration = m_languageGeneration;
    std::optional<QString> stored;
    try {
        stored = co_await storage->read(kDeviceLanguageKey);
    } catch (const std::exception &) {
    }
    if (!self) co_return;
    // If setLanguage() changed the language during the read, the counters differ and m_locale
    // already holds the newer choice, which the next line puts in force again.
    if (stored && m_languageGeneration == languageGeneration) m_locale = TranslationCatalog::localeFor(*stored);
    TranslationRuntime::setActiveLocale(m_locale);

    for (const QString &code : kLanguageCodes) {
        // Taken anew before each language's read, so a replacement arriving meanwhile discards the
        // stored text of that language only.
        const quint64 generation = m_overridesGeneration[codeIndex(code)];
        std::optional<TranslationOverrides> overrides;
        try {
            const std::optional<QString> text = co_await storage->read(kOverridesKeyPrefix + code);
            if (text && !text->isEmpty()) overrides = decodeOverrides(*text);
        } catch (const std::exception &) {
        }
        if (!self) co_return;
        if (overrides && m_overridesGeneration[codeIndex(code)] == generation)
            TranslationRuntime::replaceOverrides(code, *overrides);
    }

    // Set before the signals, so that a slot calling ready() or isRestored() finds the restore
    // finished.
    m_restored = true;
    Q_EMIT m_restoreNotifier->finished();
    Q_EMIT changed();
}

QCoro::Task<> LocaleController::setLanguage(QString language)
{
    const QLocale next = TranslationCatalog::localeFor(language);
    if (next == m_locale) co_return;
    m_locale = next;
    ++m_languageGeneration;
    TranslationRuntime::setActiveLocale(next);

    QPointer<LocaleController> self(this);
    const std::shared_ptr<SecureStorage> storage = m_storage;
    co_await storage->write(kDeviceLanguageKey, TranslationCatalog::languageCodeOf(next));
    if (self) Q_EMIT changed();
}

QCoro::Task<> LocaleController::replaceApprovedOverrides(QString language, TranslationOverrides overrides)
{
    const QString code = TranslationCatalog::normalizeLanguageCode(language);
    TranslationRuntime::replaceOverrides(code, overrides);
    ++m_overridesGeneration[codeIndex(code)];

    QPointer<LocaleController> self(this);
    const std::shared_ptr<SecureStorage> storage = m_storage;
    co_await storage->write(kOverridesKeyPrefix + code, encodeOverrides(overrides));
    if (self) Q_EMIT changed();
}

QString LocaleController::overridesPath(const QString &language)
{
    return QStringLiteral("/api/v1/localization/overrides?locale=") + encodeComponent(language);
}

TranslationOverrides LocaleController::parseApprovedOverrides(const Json &reply)
{
    namespace jr = jsonread;
    if (!reply.is_object()) jr::failType("overrides", "object");
    TranslationOverrides out;
    const Json *list = jr::member(reply, "overrides");
    if (!list) return out;
    for (const Json &item : jr::list(*list, "overrides")) {
        if (!item.is_object()) jr::failType("overrides", "list of objects");
        const Json *source = jr::member(item, "sourceText");
        const Json *translation = jr::member(item, "translatedText");
        if (!source || !translation) continue;
        out.insert(jsonTextForm(*source), jsonTextForm(*translation));
    }
    return out;
}

QString LocaleController::encodeOverrides(const TranslationOverrides &overrides)
{
    QStringList parts;
    parts.reserve(overrides.size());
    // "a=b" with "c&d" becomes "a%3Db=c%26d": separators inside the texts are escaped, so
    // decodeOverrides() can split on "&" and "=" before it decodes.
    for (const auto &[source, translation] : overrides.entries())
        parts.append(encodeComponent(source) + u'=' + encodeComponent(translation));
    return parts.join(u'&');
}

TranslationOverrides LocaleController::decodeOverrides(const QString &text)
{
    TranslationOverrides out;
    for (QStringView part : QStringView(text).split(u'&')) {
        const qsizetype eq = part.indexOf(u'=');
        // Skips a part without "=" or with an empty source. An empty text splits into one empty
        // part and therefore gives no overrides.
        if (eq <= 0) continue;
        out.insert(decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1)));
    }
    return out;
}

} // namespace tavik
