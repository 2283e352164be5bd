#include "core/storage/secure_storage.h"
#include "support/await_task.h"
#include "support/fake_keychain.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;
using tavik::test::awaitTask;

using tavik::testing::FakeKeychain;
using Service = FakeKeychain::Service;

Q_DECLARE_METATYPE(tavik::testing::FakeKeychain::Service)

class TestSecureStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inMemoryRoundTrip()
    {
        InMemorySecureStorage s;
        QCOMPARE(awaitTask(s.read("k")), std::nullopt);
        awaitTask(s.write("k", "v"));
        QCOMPARE(awaitTask(s.read("k")), std::optional<QString>("v"));
        awaitTask(s.remove("k"));
        QCOMPARE(awaitTask(s.read("k")), std::nullopt);
    }

    // Values over one entry's limit are split so that no entry exceeds it, and read back whole.
    void largeValuesAreSplitUnderTheEntryLimit_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("small") << QString("short");
        QTest::newRow("ascii 10k") << QString(10000, QChar('a'));
        QTest::newRow("chinese 3k chars") << QString(3000, QChar(0x4E2D));
        QString mixed;
        for (int i = 0; i < 2000; ++i) mixed += QStringLiteral("x\U0001F600");
        QTest::newRow("surrogate pairs") << mixed;
    }
    void largeValuesAreSplitUnderTheEntryLimit()
    {
        QFETCH(QString, value);
        auto backend = std::make_unique<FakeKeychain>();
        FakeKeychain *raw = backend.get();
        KeychainSecureStorage s(std::move(backend));
        awaitTask(s.write("session", value));
        QVERIFY(!s.fellBackToMemory());
        for (const QString &entry : std::as_const(raw->entries)) QVERIFY(entry.toUtf8().size() <= 2560);
        QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(value));
        awaitTask(s.remove("session"));
        QVERIFY(raw->entries.isEmpty());
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
    }

    // Without a working keychain, secrets stay in memory for the process and are not lost; the
    // observer hears of it once. A keychain that does not answer is given up after the time
    // limit and not asked again, and its late answers change nothing.
    // A keychain that reports its writes as done but keeps nothing counts as failing.
    void failingOrSilentKeychainFallsBackToMemory_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("keepsNothing");
        QTest::newRow("failing") << false << false;
        QTest::newRow("never answering") << true << false;
        QTest::newRow("keeping nothing") << false << true;
    }
    void failingOrSilentKeychainFallsBackToMemory()
    {
        QFETCH(bool, silent);
        QFETCH(bool, keepsNothing);
        auto backend = std::make_unique<FakeKeychain>();
        FakeKeychain *raw = backend.get();
        raw->failing = !silent && !keepsNothing;
        raw->silent = silent;
        raw->keepsNothing = keepsNothing;
        QTemporaryDir dir;
        const QString pending = dir.filePath(QStringLiteral("removals.json"));
        KeychainSecureStorage s(std::move(backend), pending, std::chrono::milliseconds(50));
        int fallbacks = 0;
        s.setFallbackObserver([&fallbacks] { ++fallbacks; });
        awaitTask(s.write("device", "abc"));
        QVERIFY(s.fellBackToMemory());
        QCOMPARE(fallbacks, 1);
        const int calls = raw->calls;
        QCOMPARE(awaitTask(s.read("device")), std::optional<QString>("abc"));
        awaitTask(s.remove("device"));
        QCOMPARE(awaitTask(s.read("device")), std::nullopt);
        awaitTask(s.write("session", QString(5000, QChar('t'))));
        QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(QString(5000, QChar('t'))));
        QCOMPARE(fallbacks, 1);
        // The removal is left to the next process (one that claims its removals are done has
        // none left); a silent keychain is not asked again.
        QCOMPARE(s.pendingRemovals(), keepsNothing ? QStringList() : QStringList{"device"});
        if (silent) {
            QCOMPARE(raw->calls, calls);
            raw->answerLate();
            QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(QString(5000, QChar('t'))));
            QVERIFY(raw->entries.isEmpty());
        }
    }

    // Every keychain service ends every loop over chunks, whatever it answers for a missing
    // entry: a missing key reads as absent without giving up the keychain, and a value that
    // grows, shrinks and goes leaves nothing behind, in a few calls.
    void everyServiceEndsTheChunkLoops_data()
    {
        QTest::addColumn<Service>("service");
        QTest::newRow("secret service") << Service::SecretService;
        QTest::newRow("KDE wallet, another error") << Service::KdeWalletError;
        QTest::newRow("KDE wallet, empty value") << Service::KdeWalletEmpty;
    }
    void everyServiceEndsTheChunkLoops()
    {
        QFETCH(Service, service);
        auto backend = std::make_unique<FakeKeychain>(service);
        FakeKeychain *raw = backend.get();
        KeychainSecureStorage s(std::move(backend));
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
        for (const QString &value : {QString(7000, QChar('a')), QString("short"), QString(3000, QChar('b'))}) {
            awaitTask(s.write("session", value));
            QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(value));
        }
        QCOMPARE(raw->entries.size(), 3); // the head and two chunks
        awaitTask(s.remove("session"));
        awaitTask(s.remove("session"));
        QVERIFY(raw->entries.isEmpty());
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
        QVERIFY(!s.fellBackToMemory());
        QVERIFY2(raw->calls < 60, qPrintable(QString::number(raw->calls)));
    }

    // A keychain that answers every entry with a value, under a head whose chunk count cannot
    // be used: each loop over chunks ends at its bound, and what is written reads back.
    void chunkLoopsEndAtTheirBoundWhenEveryEntryAnswers()
    {
        auto backend = std::make_unique<FakeKeychain>(Service::KdeWalletEmpty);
        FakeKeychain *raw = backend.get();
        raw->valueOfEveryKey = QStringLiteral("x");
        raw->entries.insert("session", QStringLiteral("\x01tavik-chunks:99999"));
        KeychainSecureStorage s(std::move(backend));
        constexpr int bound = 3 * 1024 + 20; // a read and a removal per chunk, and a few more
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
        int calls = raw->calls;
        awaitTask(s.write("session", QString(5000, QChar('w'))));
        QVERIFY2(raw->calls - calls < bound, qPrintable(QString::number(raw->calls - calls)));
        QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(QString(5000, QChar('w'))));
        raw->entries.insert("session", QStringLiteral("\x01tavik-chunks:-1"));
        calls = raw->calls;
        awaitTask(s.remove("session"));
        QVERIFY2(raw->calls - calls < bound, qPrintable(QString::number(raw->calls - calls)));
        QVERIFY(!raw->entries.contains("session"));
        QVERIFY(!s.fellBackToMemory());
    }

    // A value split by the previous version (a head giving the chunk count, then the chunks)
    // reads back whole and is removed whole.
    void valueStoredByThePreviousVersionReads()
    {
        auto backend = std::make_unique<FakeKeychain>(Service::KdeWalletError);
        FakeKeychain *raw = backend.get();
        raw->entries.insert("tavik.auth.session.v1", QStringLiteral("\x01tavik-chunks:3"));
        raw->entries.insert("tavik.auth.session.v1#0", QStringLiteral("{\"user\":"));
        raw->entries.insert("tavik.auth.session.v1#1", QStringLiteral("{\"id\":2}"));
        raw->entries.insert("tavik.auth.session.v1#2", QStringLiteral("}"));
        KeychainSecureStorage s(std::move(backend));
        QCOMPARE(awaitTask(s.read("tavik.auth.session.v1")), std::optional<QString>("{\"user\":{\"id\":2}}"));
        awaitTask(s.remove("tavik.auth.session.v1"));
        QVERIFY(raw->entries.isEmpty());
    }

    // After one failed job the storage keeps this process's secrets in memory, but a removal
    // (signing out) still removes the value from the keychain.
    void removalReachesTheKeychainAfterAFailedJob()
    {
        auto backend = std::make_unique<FakeKeychain>();
        FakeKeychain *raw = backend.get();
        KeychainSecureStorage s(std::move(backend));
        awaitTask(s.write("session", "tokens"));
        raw->failing = true;
        awaitTask(s.write("device", "abc"));
        QVERIFY(s.fellBackToMemory());
        raw->failing = false;

        awaitTask(s.remove("session"));
        QVERIFY(!raw->entries.contains("session"));
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
    }

    // A removal the keychain refused is retried by the next process before it reads the key;
    // the value is never read back, whether or not the retry succeeds. A later write stores anew.
    void refusedRemovalIsFinishedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("keychainBack");
        QTest::newRow("keychain removes at the next start") << true;
        QTest::newRow("keychain still refuses removals") << false;
    }
    void refusedRemovalIsFinishedAtTheNextStart()
    {
        QFETCH(bool, keychainBack);
        QTemporaryDir dir;
        const QString pending = dir.filePath(QStringLiteral("removals.json"));
        auto first = std::make_unique<FakeKeychain>();
        FakeKeychain *firstRaw = first.get();
        const auto entries = first->store;
        {
            KeychainSecureStorage s(std::move(first), pending);
            awaitTask(s.write("session", QString(5000, QChar('t'))));
            firstRaw->failingRemovals = true;
            awaitTask(s.remove("session"));
            QCOMPARE(awaitTask(s.read("session")), std::nullopt);
            QCOMPARE(s.pendingRemovals(), QStringList{"session"});
        }
        QVERIFY(entries->contains("session")); // still in the keychain

        auto second = std::make_unique<FakeKeychain>(Service::SecretService, entries);
        second->failingRemovals = !keychainBack;
        KeychainSecureStorage next(std::move(second), pending);
        QCOMPARE(awaitTask(next.read("session")), std::nullopt);
        QCOMPARE(entries->isEmpty(), keychainBack);
        QCOMPARE(next.pendingRemovals().isEmpty(), keychainBack);

        awaitTask(next.write("session", "signed in again"));
        QCOMPARE(next.pendingRemovals(), QStringList());
        QCOMPARE(awaitTask(next.read("session")), std::optional<QString>("signed in again"));
    }

    // A split value that shrinks, or is removed, leaves none of its chunks behind.
    void shrinkingValueLeavesNoChunks()
    {
        auto backend = std::make_unique<FakeKeychain>();
        FakeKeychain *raw = backend.get();
        KeychainSecureStorage s(std::move(backend));
        awaitTask(s.write("session", QString(10000, QChar('a'))));
        QVERIFY(raw->entries.size() > 3);
        awaitTask(s.write("session", QString(3000, QChar('b'))));
        QCOMPARE(raw->entries.size(), 3); // the head and two chunks
        QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(QString(3000, QChar('b'))));
        awaitTask(s.write("session", "short"));
        QCOMPARE(raw->entries.keys(), QStringList{"session"});
        awaitTask(s.remove("session"));
        QVERIFY(raw->entries.isEmpty());
    }

    // The real keychain on this machine: either it works or the storage falls back; a value
    // written is readable either way.
    void systemKeychainWorksOrFallsBack()
    {
        KeychainSecureStorage s;
        const QString key = QStringLiteral("tavik.test.%1").arg(QCoreApplication::applicationPid());
        awaitTask(s.write(key, "secret"));
        QCOMPARE(awaitTask(s.read(key)), std::optional<QString>("secret"));
        awaitTask(s.remove(key));
        QCOMPARE(awaitTask(s.read(key)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"
