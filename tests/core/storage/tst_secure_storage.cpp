#include "core/storage/secure_storage.h"
#include "support/await_task.h"

#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tavik;
using tavik::test::awaitTask;

namespace {

// A keychain with a per-entry size limit that can be switched to failing.
class FakeKeychain final : public KeychainBackend {
public:
    QHash<QString, QString> entries;
    bool failing = false;
    int maxBytes = 2560;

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
        if (failing) co_return Outcome::Failed;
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
