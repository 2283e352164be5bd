// Secure storage on the desktop's secret service when the service answers after the time limit.
// A stand-in secret service on a private session bus (a dbus-daemon the test starts) holds its
// answers until the test lets them go: the keychain library (through libsecret) is the real one.
// A job given up at its time limit is deleted only once it reports back, its late answer changes
// nothing, and the window's session falls back to memory with its notice.
#include "app/tavik_ops_app.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>

#include <sys/prctl.h>
#endif

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("tavik_ops_test");

// A secret as the secret service passes it: (session, parameters, value, content type).
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(SecretValue)

namespace {

// Runs what the event loop has been left (posted events, deferred deletions included), as a
// return to the loop would.
void runLeftBehind()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using Attributes = QMap<QString, QString>;
using SecretMap = QMap<QDBusObjectPath, SecretValue>;

// The calls of the secret service that libsecret makes to look up, store and clear a password
// with the plain session algorithm, on items kept in memory. While `holding`, every call is kept
// unanswered until answerHeld().
class SecretServiceStandIn : public QDBusVirtualObject {
public:
    bool start()
    {
        qDBusRegisterMetaType<SecretValue>();
        qDBusRegisterMetaType<SecretMap>();
        qDBusRegisterMetaType<Attributes>();
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secretServiceStandIn"));
        return m_connection.isConnected() &&
               m_connection.registerVirtualObject(kRoot, this, QDBusConnection::SubPath) &&
               m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    void setHolding(bool holding) { m_holding = holding; }
    int held() const { return int(m_held.size()); }
    void answerHeld()
    {
        m_holding = false;
        for (const QDBusMessage &call : std::exchange(m_held, {})) m_connection.send(answer(call));
    }

    // The value of the item stored for the key under the test's service name.
    QByteArray storedValue(const QString &key) const
    {
        for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
            if (it->attributes.value(QStringLiteral("user")) == key) return it->secret;
        return {};
    }
    void store(const QString &key, const QByteArray &value)
    {
        m_items.insert(kRoot + QStringLiteral("/collection/login/") + QString::number(++m_lastItem),
                       Item{{{QStringLiteral("user"), key},
                             {QStringLiteral("server"), kService},
                             {QStringLiteral("type"), QStringLiteral("plaintext")}},
                            value});
    }
    void clear() { m_items.clear(); }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            // No property is needed to look up, store or clear a password.
            connection.send(message.member() == QLatin1String("GetAll")
                                ? message.createReply(QVariant::fromValue(QVariantMap()))
                                : message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                           message.member()));
            return true;
        }
        if (m_holding) m_held.append(message);
        else connection.send(answer(message));
        return true;
    }

private:
    struct Item {
        Attributes attributes;
        QByteArray secret;
    };

    QDBusMessage answer(const QDBusMessage &call)
    {
        const QString member = call.member();
        const QVariantList args = call.arguments();
        const QDBusObjectPath session(kRoot + QStringLiteral("/session/1"));
        const QDBusObjectPath noPrompt(QStringLiteral("/"));
        if (member == QLatin1String("OpenSession")) {
            if (args.value(0).toString() != QLatin1String("plain"))
                return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                             QStringLiteral("plain sessions only"));
            return call.createReply(QVariantList{QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(session)});
        }
        if (member == QLatin1String("SearchItems")) {
            const auto wanted = qdbus_cast<Attributes>(args.value(0));
            QList<QDBusObjectPath> found;
            for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
                if (matches(it->attributes, wanted)) found.append(QDBusObjectPath(it.key()));
            return call.createReply(QVariantList{QVariant::fromValue(found), QVariant::fromValue(QList<QDBusObjectPath>())});
        }
        if (member == QLatin1String("GetSecrets")) {
            SecretMap secrets;
            for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(args.value(0)))
                if (m_items.contains(path.path()))
                    secrets.insert(path, SecretValue{session, {}, m_items.value(path.path()).secret,
                                                     QStringLiteral("text/plain")});
            return call.createReply(QVariant::fromValue(secrets));
        }
        if (member == QLatin1String("CreateItem")) {
            const auto properties = qdbus_cast<QVariantMap>(args.value(0));
            const auto attributes =
                qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            const auto secret = qdbus_cast<SecretValue>(args.value(1));
            for (auto it = m_items.begin(); it != m_items.end();) {
                if (matches(it->attributes, attributes)) it = m_items.erase(it);
                else ++it;
            }
            const QString path = kRoot + QStringLiteral("/collection/login/") + QString::number(++m_lastItem);
            m_items.insert(path, Item{attributes, secret.value});
            return call.createReply(QVariantList{QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(noPrompt)});
        }
        if (member == QLatin1String("ReadAlias"))
            return call.createReply(QVariant::fromValue(QDBusObjectPath(kRoot + QStringLiteral("/collection/login"))));
        if (member == QLatin1String("Delete")) {
            m_items.remove(call.path());
            return call.createReply(QVariant::fromValue(noPrompt));
        }
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

    // Every attribute asked for, apart from libsecret's own ("xdg:schema").
    static bool matches(const Attributes &item, const Attributes &wanted)
    {
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            if (!it.key().startsWith(QLatin1String("xdg:")) && item.value(it.key()) != it.value()) return false;
        return true;
    }

    QDBusConnection m_connection{QString()};
    bool m_holding = false;
    QList<QDBusMessage> m_held;
    QMap<QString, Item> m_items;
    int m_lastItem = 0;
};

QProcess *busDaemon = nullptr;

// Starts a session bus of the test's own and points the process at it; false where there is no
// bus daemon. The keychain library is made to choose the secret service (through libsecret), as
// it does outside a KDE desktop.
bool startPrivateBus()
{
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION"})
        qunsetenv(name);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) return false;
    busDaemon = new QProcess;
#ifdef Q_OS_LINUX
    // The bus ends with the test, also when the test crashes (the fault it looks for).
    busDaemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    busDaemon->start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray address;
    while (!address.contains('\n') && busDaemon->waitForReadyRead(30'000)) address += busDaemon->readAllStandardOutput();
    if (!address.contains('\n')) return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
    return true;
}

} // namespace

class TestSecretServiceLateAnswer : public QObject {
    Q_OBJECT

private:
    SecretServiceStandIn standIn;

private slots:
    void initTestCase()
    {
        if (!busDaemon) QSKIP("no session bus (dbus-daemon is not installed)");
        if (!QLibrary(QStringLiteral("secret-1"), 0).load())
            QSKIP("libsecret is not installed: the keychain library has no secret service to talk to");
        QVERIFY(standIn.start());
    }

    void init()
    {
        standIn.setHolding(false);
        standIn.clear();
    }

    // The stand-in answers at once: the keychain library reaches it and a value makes the round.
    void serviceAnsweringInTimeKeepsValues()
    {
        QtKeychainBackend backend(kService);
        QCOMPARE(awaitTask(backend.write(QStringLiteral("k"), QStringLiteral("value"))), KeychainBackend::Outcome::Ok);
        QCOMPARE(standIn.storedValue(QStringLiteral("k")), QByteArray("value"));
        const KeychainBackend::ReadResult read = awaitTask(backend.read(QStringLiteral("k")));
        QCOMPARE(read.outcome, KeychainBackend::Outcome::Ok);
        QCOMPARE(read.value, QStringLiteral("value"));
        QCOMPARE(awaitTask(backend.remove(QStringLiteral("k"))), KeychainBackend::Outcome::Ok);
        QCOMPARE(awaitTask(backend.read(QStringLiteral("k"))).outcome, KeychainBackend::Outcome::NotFound);
    }

    // Each kind of job, given up at its time limit while the service holds its request: the call
    // fails, the job lives on until the service answers and then is deleted, and the backend
    // (and the keychain library's queue of jobs) serves the next call as before.
    void jobGivenUpIsDeletedOnlyOnceItReportsBack_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("read") << QStringLiteral("read");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("remove") << QStringLiteral("remove");
    }
    void jobGivenUpIsDeletedOnlyOnceItReportsBack()
    {
        QFETCH(QString, call);
        standIn.store(QStringLiteral("k"), "before");
        auto backend = std::make_unique<QtKeychainBackend>(kService, std::chrono::milliseconds(100));
        standIn.setHolding(true);
        bool failed = false;
        if (call == QLatin1String("read"))
            failed = awaitTask(backend->read(QStringLiteral("k"))).outcome == KeychainBackend::Outcome::Failed;
        else if (call == QLatin1String("write"))
            failed = awaitTask(backend->write(QStringLiteral("k"), QStringLiteral("late"))) == KeychainBackend::Outcome::Failed;
        else
            failed = awaitTask(backend->remove(QStringLiteral("k"))) == KeychainBackend::Outcome::Failed;
        QVERIFY(failed);
        QCOMPARE(QtKeychainBackend::jobsGivenUp(), 1);
        // The service has the job's request and holds it past the limit.
        QTRY_VERIFY(standIn.held() > 0);
        // The job lives on after the wait has ended and the loop has run what it left behind (a
        // deletion posted with the failure included): it is still there to take the answer.
        runLeftBehind();
        QCOMPARE(QtKeychainBackend::jobsGivenUp(), 1);

        // The answer comes after whoever asked has gone: the job takes it and is deleted then.
        standIn.answerHeld();
        QTRY_COMPARE(QtKeychainBackend::jobsGivenUp(), 0);

        if (call == QLatin1String("write")) QCOMPARE(standIn.storedValue(QStringLiteral("k")), QByteArray("late"));
        if (call == QLatin1String("remove")) QVERIFY(standIn.storedValue(QStringLiteral("k")).isEmpty());
        const KeychainBackend::ReadResult next = awaitTask(backend->read(QStringLiteral("k")));
        QCOMPARE(next.outcome, call == QLatin1String("remove") ? KeychainBackend::Outcome::NotFound
                                                               : KeychainBackend::Outcome::Ok);
    }

    // A job given up outlives its backend and the storage: its late answer finds nothing freed.
    void jobGivenUpOutlivesTheStorage()
    {
        standIn.store(QStringLiteral("session"), "stored");
        standIn.setHolding(true);
        {
            KeychainSecureStorage storage(std::make_unique<QtKeychainBackend>(kService, std::chrono::milliseconds(50)),
                                          QString(), std::chrono::milliseconds(20));
            QCOMPARE(awaitTask(storage.read(QStringLiteral("session"))), std::nullopt);
            QVERIFY(storage.fellBackToMemory());
            QTRY_COMPARE(QtKeychainBackend::jobsGivenUp(), 1);
        }
        QTRY_VERIFY(standIn.held() > 0);
        runLeftBehind();
        QCOMPARE(QtKeychainBackend::jobsGivenUp(), 1);
        standIn.answerHeld();
        QTRY_COMPARE(QtKeychainBackend::jobsGivenUp(), 0);
        QtKeychainBackend next(kService);
        const KeychainBackend::ReadResult read = awaitTask(next.read(QStringLiteral("session")));
        QCOMPARE(read.outcome, KeychainBackend::Outcome::Ok);
        QCOMPARE(read.value, QStringLiteral("stored"));
    }

    // At start-up the service holds the reading of the stored session: the window shows the login
    // page with the notice that the sign-in lasts for this run only. The service's answer, long
    // after, reaches jobs that are still there, and restores nothing.
    void windowFallsBackWithItsNoticeAndIgnoresTheLateAnswer()
    {
        TestBackend backend;
        QVERIFY(backend.start());
        TestBackendAuth auth(backend);
        QTemporaryDir dir;
        auto storage = std::make_shared<KeychainSecureStorage>(
            std::make_unique<QtKeychainBackend>(kService, std::chrono::milliseconds(200)), QString(),
            std::chrono::milliseconds(50));
        standIn.setHolding(true);

        TavikOpsAppOptions options;
        options.secureStorage = storage;
        options.systemLanguage = QStringLiteral("zh-CN");
        options.api.backendOrigin = backend.origin();
        options.api.applicationSupportDirectory = [path = dir.path()] { return path; };
        options.api.tickIntervalMs = 3'600'000;
        options.api.automaticPreload = false;
        TavikOpsApp app(std::move(options));
        app.resize(1000, 720);
        app.show();
        QTRY_COMPARE(app.screen(), TavikOpsApp::Screen::Login);
        QTRY_VERIFY(SnackBar::current(&app));
        QCOMPARE(SnackBar::current(&app)->message(), TavikOpsApp::kKeychainNotice);
        QVERIFY(storage->fellBackToMemory());
        QTRY_VERIFY(QtKeychainBackend::jobsGivenUp() > 0 && standIn.held() > 0);

        standIn.store(QStringLiteral("session"), "{\"late\":true}");
        standIn.answerHeld();
        QTRY_COMPARE(QtKeychainBackend::jobsGivenUp(), 0);
        QCOMPARE(app.screen(), TavikOpsApp::Screen::Login);
        QVERIFY(!app.session()->isSignedIn());
        QVERIFY(storage->fellBackToMemory());
    }
};

int main(int argc, char **argv)
{
    const bool bus = startPrivateBus();
    int result = 0;
    {
        QApplication app(argc, argv);
        if (!bus) qWarning("dbus-daemon could not be started: the cases are skipped");
        TestSecretServiceLateAnswer test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (busDaemon) {
        busDaemon->kill();
        busDaemon->waitForFinished();
        delete busDaemon;
    }
    return result;
}

#include "tst_secret_service_late_answer.moc"
