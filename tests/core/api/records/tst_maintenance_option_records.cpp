/*
 * Checks reading of maintenance orders with their nested updates and comments, automation rules,
 * location and archive options, and users. Several tests start from a complete fixture, then drop,
 * null or replace keys and read it again, so one document serves both the full and the reduced
 * case. Two members are also exercised for behaviour beyond reading: withActive on a rule and
 * supports on a location option.
 */
#include "record_fixtures.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

class TestMaintenanceOptionRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orderReadsPostsAndComments()
    {
        const MaintenanceOrderSummary o = MaintenanceOrderSummary::fromJson(json(fixtures::kMaintenanceOrder));
        QCOMPARE(o.status, QStringLiteral("IN_PROGRESS"));
        QCOMPARE(o.equipmentId, 101);
        QCOMPARE(o.issueImageUrls, QStringList{QStringLiteral("/img/1.jpg")});
        QCOMPARE(o.updates.size(), 1);
        const MaintenanceUpdateSummary &u = o.updates[0];
        QCOMPARE(u.likeCount, 2);
        QVERIFY(u.likedByCurrentUser);
        QVERIFY(u.imageUrls.isEmpty());
        // The outer parentheses keep the commas inside the braces from being taken as extra macro
        // arguments.
        QCOMPARE(u.comments, (QList<MaintenanceCommentSummary>{{QStringLiteral("王五"), QStringLiteral("辛苦")}}));
        QCOMPARE(o.occurrenceLocationPath, QStringLiteral("/北矿区/破碎车间"));
    }

    void orderOptionalParts()
    {
        Json j = json(fixtures::kMaintenanceOrder);
        j.erase("issueImageUrls");
        j.erase("updates");
        j["equipmentId"] = nullptr;
        j["publisherName"] = nullptr;
        MaintenanceOrderSummary o = MaintenanceOrderSummary::fromJson(j);
        QVERIFY(o.issueImageUrls.isEmpty() && o.updates.isEmpty());
        QVERIFY(!o.equipmentId && !o.publisherName);
        // Elements that are not text are converted, so the number 7 becomes the text 7, and the
        // order of the list stays.
        j["issueImageUrls"] = json(R"([7, "/a.jpg"])");
        QCOMPARE(MaintenanceOrderSummary::fromJson(j).issueImageUrls, (QStringList{"7", "/a.jpg"}));
    }

    void commentWithoutAuthorName()
    {
        const MaintenanceCommentSummary c = MaintenanceCommentSummary::fromJson(
            json(R"({"id":1,"authorId":2,"content":"好","createdAt":"2024-05-01"})"));
        QVERIFY(!c.authorName);
        QCOMPARE(c.content, QStringLiteral("好"));
    }

    void ruleCopyChangesOnlyActive()
    {
        Json j = json(fixtures::kAutomationRule);
        const MaintenanceAutomationRuleSummary rule = MaintenanceAutomationRuleSummary::fromJson(j);
        QCOMPARE(rule.intervalDays, 30);
        QVERIFY(rule.active);
        const MaintenanceAutomationRuleSummary off = rule.withActive(false);
        QVERIFY(!off.active);
        // The switched-off copy differs from rule, yet switching it back on gives an equal record,
        // so withActive can have changed no other compared member.
        QVERIFY(off != rule);
        QCOMPARE(off.withActive(true), rule);
        j.erase("lastRunAt");
        QVERIFY(!MaintenanceAutomationRuleSummary::fromJson(j).lastRunAt);
    }

    void locationOptionDefaults()
    {
        const BusinessLocationOption l = BusinessLocationOption::fromJson(json(R"({"id":1,"siteId":2,"name":"采场"})"));
        // With no displayPath given, the name takes its place. The flags below have opposite
        // defaults: accessible is false and active is true when their keys are missing.
        QCOMPARE(l.displayPath, QStringLiteral("采场"));
        QVERIFY(!l.accessible);
        QVERIFY(l.active);
        QVERIFY(l.capabilities.isEmpty());
        QVERIFY(!l.supports(QStringLiteral("equipment")));
        const BusinessLocationOption full = BusinessLocationOption::fromJson(json(fixtures::kLocationOption));
        QCOMPARE(full.displayPath, QStringLiteral("北矿区 / 破碎车间"));
        QVERIFY(full.accessible);
    }

    void locationSupports_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("supported");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        // Only the JSON boolean true turns a capability on. Text, the number 1 and an object with
        // enabled inside count as off and raise no error.
        QTest::newRow("text true") << "\"true\"" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("object") << "{\"enabled\":true}" << false;
    }
    void locationSupports()
    {
        QFETCH(QString, value);
        QFETCH(bool, supported);
        Json j = json(fixtures::kLocationOption);
        // Only attendance is replaced, so the other capabilities keep their fixture values and
        // must answer the same in each row.
        j["capabilities"]["attendance"] = json(value.toUtf8().constData());
        const BusinessLocationOption l = BusinessLocationOption::fromJson(j);
        QCOMPARE(l.supports(QStringLiteral("attendance")), supported);
        QVERIFY(l.supports(QStringLiteral("equipment")));
        QVERIFY(!l.supports(QStringLiteral("mobileMachinery"))); // the text "true"
        QVERIFY(!l.supports(QStringLiteral("missing")));
        // Even where supports answers false, the raw JSON is kept unchanged: in the row with 1,
        // capabilities still holds the number 1.
        QVERIFY(l.capabilities.value(QStringLiteral("attendance")) == json(value.toUtf8().constData()));
    }

    void archiveOptions()
    {
        Json j = json(fixtures::kArchiveOptions);
        EquipmentArchiveOptions o = EquipmentArchiveOptions::fromJson(j);
        QCOMPARE(o.categories.size(), 1);
        QVERIFY(o.categories[0].userDefined);
        QCOMPARE(o.workshops.size(), 1);
        QVERIFY(!o.workshops[0].userDefined);
        QCOMPARE(o.locations.size(), 1);
        QVERIFY(!o.locations[0].userDefined); // never read for a usage location
        QCOMPARE(o.locations[0].workshopId, 6);
        QCOMPARE(o.locations[0].code, QStringLiteral("LINE-1"));
        // A location option derives from the master option, so the shared members can be read
        // through the base type.
        const EquipmentMasterOption &asMaster = o.locations[0];
        QCOMPARE(asMaster.name, QStringLiteral("一号线"));
        j["categories"] = Json::array();
        QVERIFY(EquipmentArchiveOptions::fromJson(j).categories.isEmpty());
        j["locations"][0]["userDefined"] = "yes"; // not read, so not validated
        QVERIFY(!EquipmentArchiveOptions::fromJson(j).locations[0].userDefined);
    }

    void userSummary()
    {
        UserSummary u = UserSummary::fromJson(json(fixtures::kUser));
        QCOMPARE(u.displayName, QStringLiteral("孙七"));
        QCOMPARE(u.siteId, 2);
        // With siteId left out the member must be empty. The assignment replaces u as a whole, so
        // the 2 read before cannot linger.
        u = UserSummary::fromJson(json(R"({"id":9,"displayName":"孙七","role":"X"})"));
        QVERIFY(!u.siteId);
    }
};

QTEST_GUILESS_MAIN(TestMaintenanceOptionRecords)
#include "tst_maintenance_option_records.moc"
