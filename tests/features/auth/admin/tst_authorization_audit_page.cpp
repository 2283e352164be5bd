// The audit log: the request path of each filter, the entry cards (missing success, actor,
// unreadable time), and an answer for an older filter that is dropped.
#include "admin_fixture.h"

#include "features/auth/admin/authorization_audit_page.h"
#include "widgets/ops_card.h"
#include "widgets/pill_label.h"

#include <QComboBox>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Compares the audit page with log entries that each test puts into the backend itself, from the
// request path built for a module to the texts on a card. init() signs in an account that holds
// just the right to view the log. The page tests set the backend's entries first, since opening
// the page or choosing a filter starts the load, then wait on entries() and read the cards by
// object name. entries() is optional and can be without a value while a load is under way, so the
// waits allow for that.
class TestAuthorizationAuditPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;

    QList<OpsCard *> cards() const
    {
        QList<OpsCard *> out;
        for (OpsCard *c : f->window->findChildren<OpsCard *>(QStringLiteral("auditEntry"))) out.append(c);
        return out;
    }
    // Returns a marker for a label that does not exist, which keeps it apart from a label with
    // empty text. The success row uses it to demand that the failure line is missing altogether.
    static QString text(QWidget *root, const char *name)
    {
        auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        f->account(40, QStringLiteral("au40"), {QStringLiteral("system.audit.view")});
        f->signInAs(QStringLiteral("au40"));
    }
    void cleanup() { f.reset(); }

    void path_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("path");
        QTest::newRow("all modules") << QString() << "/api/v1/admin/authorization/audit-logs?limit=200";
        QTest::newRow("offline") << "OFFLINE" << "/api/v1/admin/authorization/audit-logs?limit=200&module=OFFLINE";
        // The ampersand and the equals sign must be escaped, or the value would end at A and B
        // would become a parameter of its own.
        QTest::newRow("encoded") << "A&B=C" << "/api/v1/admin/authorization/audit-logs?limit=200&module=A%26B%3DC";
    }
    void path()
    {
        QFETCH(QString, module);
        QFETCH(QString, path);
        // A data column cannot conveniently leave a value out, so a null string stands for "no
        // filter". The test is isNull() and not isEmpty(), which keeps an empty module name apart
        // from none.
        QCOMPARE(AuthorizationAuditPage::path(module.isNull() ? std::nullopt : std::optional<QString>(module)), path);
    }

    void filterChangesTheRequest()
    {
        f->admin.auditLogs = Json::parse(R"([{"success": true, "moduleCode": "OFFLINE"}, {"success": true, "moduleCode": "SYSTEM"}])");
        auto *page = f->open(new AuthorizationAuditPage(f->client.get()));
        QTRY_VERIFY(page->entries().has_value());
        auto *filter = f->find<QComboBox>(QStringLiteral("auditModuleFilter"));
        QCOMPARE(filter->count(), 8);
        QVERIFY(SettingsFixture::choose(filter, QStringLiteral("离线同步")));
        // While the new answer is awaited there may be no entries; -1 stands for that, so it
        // cannot be mistaken for an empty list.
        QTRY_COMPARE(page->entries() ? page->entries()->size() : -1, 1);
        QVERIFY(SettingsFixture::choose(filter, QStringLiteral("全部模块")));
        QTRY_COMPARE(page->entries() ? page->entries()->size() : -1, 2);
        const QList<TestRequest> gets = f->backend.requests("GET", TestBackendAdmin::base() + QStringLiteral("/audit-logs"));
        // One request for the opening and one for each of the two choices. The first choice adds
        // the module; going back to all modules must drop the parameter and not send it empty.
        QCOMPARE(gets.size(), 3);
        QCOMPARE(gets[1].queryValue(QStringLiteral("module")), QStringLiteral("OFFLINE"));
        QCOMPARE(gets[1].queryValue(QStringLiteral("limit")), QStringLiteral("200"));
        QVERIFY(!gets[2].query.contains(QLatin1String("module")));
        // Emptied only after the requests have been counted. The next choice then finds nothing,
        // whichever module it names.
        f->admin.auditLogs = Json::array();
        QVERIFY(SettingsFixture::choose(filter, QStringLiteral("仓库管理")));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("auditEmpty")));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("pill");
        const QString utc = QStringLiteral("2026-03-07T23:05:09Z");
        // The expected text is worked out in the machine's own time zone, so the row holds
        // anywhere: 23:05:09 UTC reads 23:05 there and 07:05 of the next day at UTC+8. Seconds are
        // cut off.
        const QString local = QDateTime::fromString(utc, Qt::ISODate).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QTest::newRow("success")
            << R"({"success": true, "actorName": "李娜", "actionCode": "EXPORT", "moduleCode": "WAREHOUSE", "objectType": "ORDER", "objectId": 12, "serverTime": "2026-03-07T23:05:09Z"})"
            << "李娜 · 导出" << "仓库管理 · ORDER #12" << local + QStringLiteral(" · 联网操作") << "<none>" << "成功";
        // One fallback for each gap: no actor becomes the system, an action or module without a
        // label shows its code, a missing object becomes dashes, and a time that cannot be parsed
        // becomes a dash. A missing success flag counts as a failure with the general failure
        // text.
        QTest::newRow("success missing, system actor")
            << R"({"actionCode": "SYNC", "moduleCode": "HSE", "offlineSource": true, "serverTime": "yesterday"})"
            << "系统 · SYNC" << "HSE · - #-" << "- · 离线同步来源" << "操作失败" << "失败";
        // Here the action and the module are missing entirely, so general words replace them
        // instead of codes. The object id is text, where the first row has a number; both must be
        // printed. A given reason takes the place of the general failure text.
        QTest::newRow("failure with reason, nothing else")
            << R"({"success": false, "failureReason": "权限版本已变化", "objectId": "WO-7"})"
            << "系统 · 操作" << "未分类 · - #WO-7" << "- · 联网操作" << "权限版本已变化" << "失败";
        QTest::newRow("success as text counts as failure")
            << R"({"success": "true", "actorName": "王强", "actionCode": "LOGIN", "moduleCode": "SYSTEM"})"
            << "王强 · 登录" << "系统管理 · - #-" << "- · 联网操作" << "操作失败" << "失败";
    }
    void entries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, object);
        QFETCH(QString, time);
        QFETCH(QString, failure);
        QFETCH(QString, pill);
        f->admin.auditLogs = Json::array({Json::parse(entry.toStdString()), 7});
        auto *page = f->open(new AuthorizationAuditPage(f->client.get()));
        QTRY_VERIFY(page->entries().has_value());
        const QList<OpsCard *> shown = cards();
        QCOMPARE(shown.size(), 1); // the element that is not an object is dropped
        QCOMPARE(text(shown[0], "auditTitle"), title);
        QCOMPARE(text(shown[0], "auditObject"), object);
        QCOMPARE(text(shown[0], "auditTime"), time);
        QCOMPARE(text(shown[0], "auditFailure"), failure);
        auto *pillLabel = shown[0]->findChild<PillLabel *>(QStringLiteral("auditPill"));
        QVERIFY(pillLabel);
        QCOMPARE(pillLabel->label(), pill);
        // Compares two truth values, so it checks both directions: a successful entry has a white
        // card, and a failed one must have some other colour.
        QCOMPARE(shown[0]->backgroundColour() == QColor(Qt::white), pill == QStringLiteral("成功"));
    }

    void answerOfAnOlderFilterIsDropped()
    {
        f->admin.auditLogs = Json::parse(R"([{"success": true, "moduleCode": "OFFLINE"}, {"success": true, "moduleCode": "SYSTEM"}])");
        // The delay is put on the newer request. The answer for all modules, with its two entries,
        // therefore comes in first, while the page is already waiting for the filtered one, and
        // has plenty of time to be shown by mistake.
        f->backend.injectFaultPrefix(TestBackendAdmin::base() + QStringLiteral("/audit-logs?limit=200&module=OFFLINE"),
                                     TestFault::delayHead(1000));
        auto *page = f->open(new AuthorizationAuditPage(f->client.get()));
        // The first load (all modules) is still under way when the filter changes.
        QVERIFY(SettingsFixture::choose(f->find<QComboBox>(QStringLiteral("auditModuleFilter")), QStringLiteral("离线同步")));
        // Noted on each pass of the wait, because a stale list would soon be replaced and could
        // not be seen at the end.
        bool staleShown = false;
        QVERIFY(QTest::qWaitFor([&] {
            if (page->entries() && page->entries()->size() == 2) staleShown = true;
            return page->entries().has_value() && page->entries()->size() == 1;
        }, ::tavik::testing::kHangGuardMs));
        QVERIFY(!staleShown);
        // Both requests did go out, so there really was an older answer to drop.
        QCOMPARE(f->backend.requests("GET", TestBackendAdmin::base() + QStringLiteral("/audit-logs")).size(), 2);
    }
};

QTEST_MAIN(TestAuthorizationAuditPage)
#include "tst_authorization_audit_page.moc"
