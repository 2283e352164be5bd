// Login devices: reading defaults, the detail lines, the "撤销中" state while one device is
// revoked, revocation then reload, and a refused revocation.
#include "features/auth/admin/admin_fixture.h"

#include "features/auth/login_devices_page.h"
#include "support/test_backend_accounts.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Every test runs against a fixture and test accounts built anew in init, signs in as dv96 and
// opens the page through openPage. Rows are found by object names that end in the device id, so
// deviceStatus_5 is the status label of device 5.
class TestLoginDevicesPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;
    // Built from the backend and auth of the fixture, so f has to exist first.
    std::unique_ptr<TestBackendAccounts> accounts;

    // Returns null when neither a device list nor a load error appears within the guard time, so
    // callers verify the pointer before using it. A failed load also counts as finished, which
    // lets reading() inspect the error through the same helper.
    LoginDevicesPage *openPage()
    {
        auto *page = f->open(new LoginDevicesPage(f->client.get()));
        return QTest::qWaitFor([page] { return page->devices().has_value() || page->loadError().has_value(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        accounts = std::make_unique<TestBackendAccounts>(f->backend, f->auth);
        // Id 96 is the key under which reading() later replaces the device list.
        f->account(96, QStringLiteral("dv96"), {});
        accounts->addSampleRegistrationsAndDevices();
        f->signInAs(QStringLiteral("dv96"));
    }
    void cleanup()
    {
        f.reset();
        accounts.reset();
    }

    void reading_data()
    {
        // The status column holds the platform and the trust wording as one string, joined the way
        // the label shows them.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("first");
        // An id alone is enough for a row; name, platform, trust status and times fall back to
        // their default wording.
        QTest::newRow("all absent") << QByteArray(R"({"id": 5})") << false << QStringLiteral("未知设备")
                                    << QStringLiteral("unknown · 待验证") << QStringLiteral("未记录");
        // A fractional id is cut, not rounded: 5.9 becomes 5, which is why the labels are still
        // found under the suffix _5.
        QTest::newRow("real id cut") << QByteArray(R"({"id": 5.9, "trustStatus": "REVOKED"})") << false << QStringLiteral("未知设备")
                                     << QStringLiteral("unknown · 已撤销") << QStringLiteral("未记录");
        // The number 42 is accepted as a name and shown as text, and the unknown status ODD reads
        // the same as an absent one.
        QTest::newRow("numbers as text") << QByteArray(R"({"id": 5, "deviceName": 42, "platform": "windows", "trustStatus": "ODD"})")
                                         << false << QStringLiteral("42") << QStringLiteral("windows · 待验证") << QStringLiteral("未记录");
        // Neither a string that is no date nor a bare number fails the load; both times read as
        // not recorded.
        QTest::newRow("unreadable time") << QByteArray(R"({"id": 5, "firstSeenAt": "yesterday", "lastSeenAt": 17})") << false
                                         << QStringLiteral("未知设备") << QStringLiteral("unknown · 待验证") << QStringLiteral("未记录");
        // The id has no default: without a numeric one the whole load fails. The three text
        // columns stay empty because reading() returns before comparing them.
        QTest::newRow("id missing") << QByteArray(R"({"deviceName": "x"})") << true << QString() << QString() << QString();
        QTest::newRow("id as text") << QByteArray(R"({"id": "5"})") << true << QString() << QString() << QString();
    }
    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, first);
        // Replaces the sample devices by the one under test. It has to happen before openPage,
        // which returns after the load has ended.
        accounts->devices[96] = Json::array({Json::parse(json.toStdString())});
        LoginDevicesPage *page = openPage();
        QVERIFY(page);
        if (fails) {
            QVERIFY(page->loadError().has_value());
            QVERIFY(f->find<QWidget>(QStringLiteral("devicesError")));
            return;
        }
        QVERIFY(page->devices() && page->devices()->size() == 1);
        QCOMPARE(page->devices()->first().id, qint64(5));
        QCOMPARE(f->labelText(QStringLiteral("deviceName_5")), name);
        QCOMPARE(f->labelText(QStringLiteral("deviceStatus_5")), status);
        QCOMPARE(f->labelText(QStringLiteral("deviceFirst_5")), first);
        // No row supplies a readable last time, an address or a location, so these defaults hold
        // for the whole table and need no column.
        QCOMPARE(f->labelText(QStringLiteral("deviceLast_5")), QStringLiteral("未记录"));
        QCOMPARE(f->labelText(QStringLiteral("deviceAddress_5")), QStringLiteral("未记录"));
        QCOMPARE(f->labelText(QStringLiteral("deviceLocation_5")), QStringLiteral("未识别"));
        // The accepted rows read as either pending or revoked, and neither state offers a revoke
        // button.
        QVERIFY(!f->button(QStringLiteral("deviceRevoke_5")));
    }

    void detailsAndTimeForm()
    {
        QVERIFY(openPage());
        // The expected text is converted to local time here too, so the comparison holds in
        // whatever time zone the test runs.
        const QDateTime first = QDateTime::fromString(QStringLiteral("2026-09-02T07:41:00Z"), Qt::ISODate);
        QCOMPARE(f->labelText(QStringLiteral("deviceFirst_1")), first.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // Single digits are padded: month 1 gives 01 and hour 7 gives 07.
        QCOMPARE(LoginDevicesPage::formatTime(QDateTime(QDate(2026, 1, 5), QTime(7, 3), Qt::LocalTime)), QStringLiteral("2026-01-05 07:03"));
        QCOMPARE(f->labelText(QStringLiteral("deviceAddress_1")), QStringLiteral("10.20.3.17"));
        QCOMPARE(f->labelText(QStringLiteral("deviceLocation_3")), QStringLiteral("未识别"));
        QVERIFY(f->button(QStringLiteral("deviceRevoke_1")));
        QVERIFY(f->button(QStringLiteral("deviceRevoke_2")));
        QVERIFY(!f->button(QStringLiteral("deviceRevoke_3")));
        QVERIFY(!f->button(QStringLiteral("deviceRevoke_4")));
    }

    void revokeThenReload()
    {
        LoginDevicesPage *page = openPage();
        QVERIFY(page);
        const QString path = QStringLiteral("/api/v1/auth/devices/1");
        // Holding the reply keeps the revocation under way, so the intermediate state can be
        // checked without racing the backend.
        f->backend.injectFault(path, TestFault::holdHead());
        f->click(QStringLiteral("deviceRevoke_1"));
        // The row button opens a confirmation dialog first; the revocation starts with the click
        // on revokeConfirm.
        QVERIFY(QTest::qWaitFor([this] { return f->find<QWidget>(QStringLiteral("revokeDialog")) != nullptr; }, ::tavik::testing::kHangGuardMs));
        f->click(QStringLiteral("revokeConfirm"));
        QTRY_COMPARE(page->revokingId(), std::optional<qint64>(1));
        QTRY_COMPARE(f->button(QStringLiteral("deviceRevoke_1"))->text(), QStringLiteral("撤销中"));
        // Just the row being revoked is locked; device 2 stays available.
        QVERIFY(!f->button(QStringLiteral("deviceRevoke_1"))->isEnabled());
        QVERIFY(f->button(QStringLiteral("deviceRevoke_2"))->isEnabled());
        // Counted while the DELETE is still unanswered, so the reload that follows the revocation
        // is not yet included.
        const int reads = f->backend.count("GET", QStringLiteral("/api/v1/auth/devices"));
        // The request must have reached the backend before the release, otherwise there is no
        // reply to let go.
        QTRY_COMPARE(f->backend.count("DELETE", path), 1);
        f->backend.releaseHeldReplies();
        QTRY_VERIFY(!page->revokingId().has_value());
        // Compared without waiting, so the page has to keep revokingId set until the reload is
        // done. Clearing it right after the DELETE would make this count and the status below too
        // early.
        QCOMPARE(f->backend.count("GET", QStringLiteral("/api/v1/auth/devices")), reads + 1);
        QCOMPARE(f->labelText(QStringLiteral("deviceStatus_1")), QStringLiteral("windows · 已撤销"));
        QVERIFY(!f->button(QStringLiteral("deviceRevoke_1")));
        QCOMPARE(f->snackText(), QString());
    }

    void refusedRevocation()
    {
        LoginDevicesPage *page = openPage();
        QVERIFY(page);
        // The backend's own message is expected in the snack bar word for word.
        f->backend.injectFault(QStringLiteral("/api/v1/auth/devices/2"), TestFault::status(403, Json{{"message", "不能撤销当前会话"}}));
        f->click(QStringLiteral("deviceRevoke_2"));
        QVERIFY(QTest::qWaitFor([this] { return f->find<QWidget>(QStringLiteral("revokeDialog")) != nullptr; }, ::tavik::testing::kHangGuardMs));
        f->click(QStringLiteral("revokeConfirm"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("不能撤销当前会话"));
        // By the time the snack appears the revoking state must be gone, since nothing waits here.
        QVERIFY(!page->revokingId().has_value());
        QVERIFY(f->button(QStringLiteral("deviceRevoke_2"))->isEnabled());
        QCOMPARE(f->labelText(QStringLiteral("deviceStatus_2")), QStringLiteral("windows · 已验证"));
    }
};

QTEST_MAIN(TestLoginDevicesPage)
#include "tst_login_devices_page.moc"
