// The test programs talk only to servers they start on this machine: a request to any other host
// stops the program, saying where, whatever the environment names.
#include "support/loopback_only.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTest>

using namespace tavik::testing;

class TestLoopbackOnly : public QObject {
    Q_OBJECT

private slots:
    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("127.0.0.2") << QStringLiteral("127.0.0.2") << true;
        QTest::newRow("::1") << QStringLiteral("::1") << true;
        QTest::newRow("localhost") << QStringLiteral("LocalHost") << true;
        QTest::newRow("name") << QStringLiteral("ops.example.com") << false;
        QTest::newRow("private address") << QStringLiteral("10.0.0.1") << false;
        QTest::newRow("any") << QStringLiteral("0.0.0.0") << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(LoopbackOnly::isLoopbackHost(host), loopback);
    }

    // Installed at start: a loopback request goes without a proxy (http_proxy is not followed).
    void installedAtStart()
    {
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1:9/x"))));
        QCOMPARE(proxies.size(), 1);
        QCOMPARE(proxies.first().type(), QNetworkProxy::NoProxy);
    }

    // A request to another host stops the program with a message naming it.
    void otherHostStopsTheProgram()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reach-outside")});
        QVERIFY(child.waitForFinished(120'000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QByteArray said = child.readAllStandardError();
        QVERIFY2(said.contains("a test reached for ops.example.invalid"), said.constData());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--reach-outside") {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://ops.example.invalid/api/v1/x"))));
        QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
        return app.exec() == 0 ? 3 : 4; // not reached when the guard stops the program
    }
    TestLoopbackOnly test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loopback_only.moc"
