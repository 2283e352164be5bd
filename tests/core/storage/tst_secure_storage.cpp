#include "core/storage/secure_storage.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;
using tavik::test::awaitTask;

namespace {

// A keychain with a per-entry size limit that can be switched to failing. Its entries can be
// shared with a later instance, as the system keychain outlives a process.
class FakeKeychain final : public KeychainBackend {
public:
    std::shared_ptr<QHash<QString, QString>> store = std::make_shared<QHash<QString, QString>>();
    QHash<QString, QString> &entries = *store;
    bool failing = false;
    bool failingRemovals = false;
    int maxBytes = 2560;

    FakeKeychain() = default;
    explicit FakeKeychain(std::shared_ptr<QHash<QString, QString>> shared) : store(std::move(shared)) {}

    QCoro::Task<ReadResult> read(QString key) override
    {
        if (failing) co_return ReadResult{Outcome::Failed, {}};
        if (!entries.contains(key)) co_return ReadResult{Outcome::NotFound, {}};
        co_return ReadResult{Outcome::Ok, entries.value(key)};
    }
    QCoro::Task<Outcome> write(QString key, QString value) override
    {
        if (failing || value.toUtf8().size() > maxBytes) co_return Outcome::Failed;
        entries.insert(key, value);
        co_return Outcome::Ok;
    }
    QCoro::Task<Outcome> remove(QString key) override
    {
        if (failing || failingRemovals) co_return Outcome::Failed;
        co_return entries.remove(key) ? Outcome::Ok : Outcome::NotFound;
    }
};

} // namespace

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
        QVERIFY(!s.usingMemoryFallback());
        for (const QString &entry : std::as_const(raw->entries)) QVERIFY(entry.toUtf8().size() <= 2560);
        QCOMPARE(awaitTask(s.read("session")), std::optional<QString>(value));
        awaitTask(s.remove("session"));
        QVERIFY(raw->entries.isEmpty());
        QCOMPARE(awaitTask(s.read("session")), std::nullopt);
    }

    // Without a working keychain, secrets stay in memory for the process and are not lost.
    void failingKeychainFallsBackToMemory()
    {
        auto backend = std::make_unique<FakeKeychain>();
        backend->failing = true;
        KeychainSecureStorage s(std::move(backend));
        awaitTask(s.write("device", "abc"));
        QVERIFY(s.usingMemoryFallback());
        QCOMPARE(awaitTask(s.read("device")), std::optional<QString>("abc"));
        awaitTask(s.remove("device"));
        QCOMPARE(awaitTask(s.read("device")), std::nullopt);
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
        QVERIFY(s.usingMemoryFallback());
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

        auto second = std::make_unique<FakeKeychain>(entries);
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
