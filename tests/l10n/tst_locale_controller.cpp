/*
 * Tests how the locale controller restores, changes and stores the display language and the
 * approved translation overrides. A scripted storage stands in for the keychain: tests seed its
 * memory, make reads or writes fail or wait, then run the controller's tasks to their end and
 * inspect controller, storage and the process-wide translation runtime. Because that runtime
 * outlives a controller, it is reset before each test. The controller restores on its own once
 * events are processed, so a test awaits ready() before it relies on restored values.
 */
#include "core/async/async.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;

namespace {

// Storage whose reads can be held back or fail, and whose writes can fail.
class ScriptedStorage final : public SecureStorage {
public:
    // The tests put and peek here directly. That goes round the failure and hold switches and
    // leaves writeCount alone, so seeding a value is not mistaken for a write by the controller.
    InMemorySecureStorage memory;
    QSet<QString> failingReads;
    bool failWrites = false;
    bool holdReads = false;
    int writeCount = 0;
    // Held reads wait for this object's signal. A signal is not remembered: a read that begins
    // waiting after the emission would stay suspended until the next one.
    detail::FlightNotifier gate;

    // The flag is cleared before the signal goes out. A coroutine resumed by the emission may go
    // straight on to its next read; with the flag still set, that read would wait for a signal
    // that has already passed.
    void releaseReads()
    {
        holdReads = false;
        Q_EMIT gate.finished();
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The value is taken when the read starts, as a slow keychain would.
        const std::optional<QString> value = memory.peek(key);
        if (holdReads) co_await qCoro(&gate, &detail::FlightNotifier::finished);
        // Checked after the wait, so a read can be held first and then fail. The exception travels
        // in the task and comes out where the task is awaited, not where read() is called.
        if (failingReads.contains(key)) throw SecureStorageError("read failed");
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Throws before the counter and the memory are touched. writeCount therefore counts
        // successful writes, and a failed write leaves the old value in place.
        if (failWrites) throw SecureStorageError("write failed");
        ++writeCount;
        memory.put(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await memory.remove(key);
    }
};

const QString kDevice = LocaleController::kDeviceLanguageKey;
QString overridesKey(const char *code)
{
    return LocaleController::kOverridesKeyPrefix + QLatin1String(code);
}

// True when the task fails with E; another failure is handed on.
template <typename E>
bool failsWith(QCoro::Task<> task)
{
    // The catch names E alone, so an exception of another type leaves this function and reaches
    // the test. A task that ends without an exception falls through to false.
    try {
        test::awaitTask(std::move(task));
    } catch (const E &) {
        return true;
    }
    return false;
}

using Entries = QList<std::pair<QString, QString>>;

// entries() yields a list, so the comparisons in the tests check the order of the overrides as
// well as their content.
Entries entriesOf(const TranslationOverrides &overrides)
{
    return overrides.entries();
}

} // namespace

class TestLocaleController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Without it, the active
    // locale and the overrides left by one test would still be in force in the next.
    void init() { TranslationRuntime::reset(); }

    // The stored column relies on the difference between a null and an empty QString. QString()
    // means no entry, and the system's language stays. "" is an entry with no usable code, so
    // fr_CA ends up as "en" and not as "fr". "de" likewise gives "en" on a Chinese system: a
    // stored value outranks the system even when it names no supported language.
    void restoresTheStoredLanguage_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored keeps the system's") << "fr_FR" << QString() << "fr";
        QTest::newRow("stored code") << "en_US" << "zh" << "zh";
        QTest::newRow("stored tag") << "en_US" << "zh-CN" << "zh";
        QTest::newRow("other language") << "zh_CN" << "de" << "en";
        QTest::newRow("empty text") << "fr_CA" << "" << "en";
    }
    void restoresTheStoredLanguage()
    {
        QFETCH(QString, system);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        auto storage = std::make_shared<ScriptedStorage>();
        if (!stored.isNull()) storage->memory.put(kDevice, stored);

        LocaleController controller(storage, system);
        // The spy is attached after construction and still sees the restore's signal, since the
        // restore does not run inside the constructor.
        QSignalSpy changed(&controller, &LocaleController::changed);
        const QString systemCode = TranslationCatalog::normalizeLanguageCode(system);
        QCOMPARE(controller.languageCode(), systemCode); // at once, before the restore
        QCOMPARE(TranslationCatalog::languageCodeOf(TranslationRuntime::activeLocale()), systemCode);

        test::awaitTask(controller.ready());
        QVERIFY(controller.isRestored());
        QCOMPARE(controller.languageCode(), expected);
        QCOMPARE(controller.locale(), TranslationCatalog::localeFor(expected));
        QCOMPARE(TranslationCatalog::languageCodeOf(TranslationRuntime::activeLocale()), expected);
        // Screens are told once per restore, even in the row where nothing was stored and the
        // language stays the same.
        QCOMPARE(changed.count(), 1);
        // Restoring does not write back: a stored "zh-CN" is read as "zh" but stays in storage as
        // it was.
        QCOMPARE(storage->writeCount, 0);
    }

    void restoresStoredOverrides()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        // Splits at "&" into three parts. "a%3Db=x%26y" decodes to a=b with the text x&y, "=skip"
        // has no source and "bare" has no "=", so one override remains.
        storage->memory.put(overridesKey("zh"), "a%3Db=x%26y&=skip&bare");
        // Both pairs decode to the source 首页, and the later one wins, giving "Begin". The plus in
        // "1+1" stays a plus; this form does not use it for a space.
        storage->memory.put(overridesKey("en"), "%E9%A6%96%E9%A1%B5=Start&%E9%A6%96%E9%A1%B5=Begin&q=1+1");
        storage->memory.put(overridesKey("fr"), "");
        // Set in the runtime before the controller exists, so the check below can tell "left
        // alone" from "cleared".
        TranslationRuntime::replaceOverrides("fr", {{"取消", "Abandonner"}});

        LocaleController controller(storage, "en");
        test::awaitTask(controller.ready());
        QCOMPARE(entriesOf(TranslationRuntime::overridesFor("zh")), (Entries{{"a=b", "x&y"}}));
        QCOMPARE(entriesOf(TranslationRuntime::overridesFor("en")), (Entries{{"首页", "Begin"}, {"q", "1+1"}}));
        // An empty stored text leaves the language's overrides as they are.
        QCOMPARE(entriesOf(TranslationRuntime::overridesFor("fr")), (Entries{{"取消", "Abandonner"}}));
        QCOMPARE(TranslationRuntime::translate("首页", controller.locale()), QStringLiteral("Begin"));
    }

    // A broken stored value is skipped; the rest is restored and screens are told.
    void restoreSkipsWhatCannotBeRead()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        storage->memory.put(kDevice, "fr");
        // The stored "fr" is there, but its read throws. The controller keeps the system's "zh"
        // and still goes on to the overrides.
        storage->failingReads.insert(kDevice);
        storage->memory.put(overridesKey("zh"), "a=%E4%B8"); // cut UTF-8 sequence
        storage->memory.put(overridesKey("en"), "a=%G1");     // not hex
        storage->memory.put(overridesKey("fr"), "%E9%A6%96%E9%A1%B5=D%C3%A9part");

        LocaleController controller(storage, "zh_CN");
        QSignalSpy changed(&controller, &LocaleController::changed);
        test::awaitTask(controller.ready());
        QCOMPARE(controller.languageCode(), QStringLiteral("zh"));
        QVERIFY(TranslationRuntime::overridesFor("zh").isEmpty());
        QVERIFY(TranslationRuntime::overridesFor("en").isEmpty());
        QCOMPARE(entriesOf(TranslationRuntime::overridesFor("fr")), (Entries{{"首页", "Départ"}}));
        QCOMPARE(changed.count(), 1);
    }

    void setLanguage()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        LocaleController controller(storage, "en_US");
        test::awaitTask(controller.ready());
        QSignalSpy changed(&controller, &LocaleController::changed);

        // The language already shown: nothing stored, nobody told.
        test::awaitTask(controller.setLanguage("en-GB"));
        QCOMPARE(storage->writeCount, 0);
        QCOMPARE(changed.count(), 0);

        // The text is trimmed, its case ignored and its region dropped, giving "fr". The task
        // starts running as soon as it is called and is awaited further down, which lets the next
        // lines look at the state before the caller has waited.
        QCoro::Task<> task = controller.setLanguage(" FR_be ");
        QCOMPARE(controller.languageCode(), QStringLiteral("fr")); // in force before the write ends
        QCOMPARE(TranslationCatalog::languageCodeOf(TranslationRuntime::activeLocale()), QStringLiteral("fr"));
        test::awaitTask(std::move(task));
        // Storage receives the normalised code, not the text the caller passed.
        QCOMPARE(storage->memory.peek(kDevice), std::optional<QString>("fr"));
        QCOMPARE(changed.count(), 1);

        test::awaitTask(controller.setLanguage("zh-CN"));
        QCOMPARE(storage->memory.peek(kDevice), std::optional<QString>("zh"));
        QCOMPARE(controller.locale(), TranslationCatalog::localeFor("zh"));
        QCOMPARE(changed.count(), 2);
    }

    void failingWritesReachTheCaller()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        LocaleController controller(storage, "en");
        test::awaitTask(controller.ready());
        QSignalSpy changed(&controller, &LocaleController::changed);
        storage->failWrites = true;

        // The choice takes effect first and is written second, so it stays in force for this
        // session although the write fails. The changed signal is not sent in that case: the count
        // at the end is 0 for both calls.
        QVERIFY(failsWith<SecureStorageError>(controller.setLanguage("fr")));
        QCOMPARE(controller.languageCode(), QStringLiteral("fr"));

        QVERIFY(failsWith<SecureStorageError>(controller.replaceApprovedOverrides("fr", {{"首页", "Départ"}})));
        QCOMPARE(TranslationRuntime::translate("首页", controller.locale()), QStringLiteral("Départ"));
        QCOMPARE(changed.count(), 0);
    }

    void approvedOverridesAreStoredAndSurviveARestart()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        {
            LocaleController controller(storage, "fr");
            test::awaitTask(controller.ready());
            QSignalSpy changed(&controller, &LocaleController::changed);
            test::awaitTask(controller.replaceApprovedOverrides("fr-FR", {{"a b", "x=y&z"}, {"首页", "Départ"}}));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(storage->memory.peek(overridesKey("fr")),
                     std::optional<QString>("a%20b=x%3Dy%26z&%E9%A6%96%E9%A1%B5=D%C3%A9part"));
            test::awaitTask(controller.replaceApprovedOverrides("en", {{"首页", "Start"}}));
            // Replacing with an empty list stores an empty text and does not remove the entry.
            // After a restart that text adds no overrides, which the last check of this test
            // confirms.
            test::awaitTask(controller.replaceApprovedOverrides("en", {}));
            QCOMPARE(storage->memory.peek(overridesKey("en")), std::optional<QString>(""));
            QVERIFY(TranslationRuntime::overridesFor("en").isEmpty());
        }
        // Forgets what the first controller put into the runtime. "Départ" can then come from
        // storage alone, which is the point of the restart.
        TranslationRuntime::reset();
        LocaleController restarted(storage, "fr");
        test::awaitTask(restarted.ready());
        QCOMPARE(TranslationRuntime::translate("首页", restarted.locale()), QStringLiteral("Départ"));
        QVERIFY(TranslationRuntime::overridesFor("en").isEmpty());
    }

    // A choice made while the restore is still reading is not undone by the older stored value.
    void choicesDuringTheRestoreWin()
    {
        auto storage = std::make_shared<ScriptedStorage>();
        storage->memory.put(kDevice, "zh");
        storage->memory.put(overridesKey("en"), "a=old");
        // Must be set before events are processed, because the restore begins there. The held read
        // has already taken its value, so what it returns after the release is older than the
        // choices made in between.
        storage->holdReads = true;

        LocaleController controller(storage, "en");
        QCoreApplication::processEvents(); // the restore starts and waits for its first read
        test::awaitTask(controller.setLanguage("fr"));
        test::awaitTask(controller.replaceApprovedOverrides("en", {{"a", "new"}}));
        storage->releaseReads();
        test::awaitTask(controller.ready());

        QCOMPARE(controller.languageCode(), QStringLiteral("fr"));
        QCOMPARE(entriesOf(TranslationRuntime::overridesFor("en")), (Entries{{"a", "new"}}));
    }

    void overrideTextForm_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << Entries{} << "";
        QTest::newRow("unreserved marks stay") << Entries{{"A-z_0.!~*'()", "ok"}} << "A-z_0.!~*'()=ok";
        // Shows that escaping keeps the separators apart from the data: "=" and "&" inside a
        // source or text become %3D and %26, so the bare ones can be split on. A space becomes %20
        // and a plus %2B.
        QTest::newRow("reserved marks") << Entries{{"a=b", "x&y"}, {"+ %", "/?#"}}
                                        << "a%3Db=x%26y&%2B%20%25=%2F%3F%23";
        QTest::newRow("non-ASCII") << Entries{{"首页", "Accueil é"}} << "%E9%A6%96%E9%A1%B5=Accueil%20%C3%A9";
        // One character stored as two UTF-16 units must come out as its four UTF-8 bytes, not as
        // two separately encoded halves.
        QTest::newRow("outside the BMP") << Entries{{"😀", "x"}} << "%F0%9F%98%80=x";
    }
    void overrideTextForm()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, text);
        TranslationOverrides overrides;
        for (const auto &[s, t] : entries) overrides.insert(s, t);
        // Each row is checked in both directions, encode and decode, so a change to one side alone
        // fails.
        QCOMPARE(LocaleController::encodeOverrides(overrides), text);
        QCOMPARE(entriesOf(LocaleController::decodeOverrides(text)), entries);
    }

    void approvedOverridesReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Entries>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("entries") << R"({"overrides":[{"sourceText":"首页","translatedText":"Start"},{"sourceText":"取消","translatedText":"Stop"}]})"
                                 << Entries{{"首页", "Start"}, {"取消", "Stop"}} << false;
        QTest::newRow("later replaces earlier") << R"({"overrides":[{"sourceText":"a","translatedText":"1"},{"sourceText":"a","translatedText":"2"}]})"
                                                << Entries{{"a", "2"}} << false;
        QTest::newRow("null or missing skipped") << R"({"overrides":[{"sourceText":"a","translatedText":null},{"translatedText":"x"},{"sourceText":"b","translatedText":"y"}]})"
                                                 << Entries{{"b", "y"}} << false;
        // Numbers are taken over in their written form: 3.0 gives "3.0" and not "3".
        QTest::newRow("text form of numbers") << R"({"overrides":[{"sourceText":12,"translatedText":3.0}]})"
                                              << Entries{{"12", "3.0"}} << false;
        QTest::newRow("absent list") << R"({"locale":"en"})" << Entries{} << false;
        QTest::newRow("null list") << R"({"overrides":null})" << Entries{} << false;
        // One element of the wrong type rejects the whole reply; the valid a/b pair before it is
        // not returned. The expected column is not looked at in rows that fail.
        QTest::newRow("element not an object") << R"({"overrides":[{"sourceText":"a","translatedText":"b"},"x"]})"
                                               << Entries{} << true;
        QTest::newRow("list not a list") << R"({"overrides":{}})" << Entries{} << true;
        QTest::newRow("reply not an object") << R"([])" << Entries{} << true;
    }
    void approvedOverridesReply()
    {
        QFETCH(QString, reply);
        QFETCH(Entries, expected);
        QFETCH(bool, fails);
        // Parsed outside the exception check. All rows are well-formed JSON, so the error expected
        // below comes from the shape of the reply and not from its syntax.
        const Json json = parseJson(reply.toUtf8());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(JsonParseError, LocaleController::parseApprovedOverrides(json));
        } else {
            QCOMPARE(entriesOf(LocaleController::parseApprovedOverrides(json)), expected);
        }
    }

    void overridesPath()
    {
        QCOMPARE(LocaleController::overridesPath("fr"), QStringLiteral("/api/v1/localization/overrides?locale=fr"));
        // The code is percent-encoded, so an "&" or "=" in it cannot start a second query
        // parameter.
        QCOMPARE(LocaleController::overridesPath("a&b=c"), QStringLiteral("/api/v1/localization/overrides?locale=a%26b%3Dc"));
    }
};

QTEST_GUILESS_MAIN(TestLocaleController)
#include "tst_locale_controller.moc"
