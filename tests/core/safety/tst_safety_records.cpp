/*
 * Checks how the blasting notice and security records are built from JSON replies. Each test
 * writes a reply by hand, passes it to a model's fromJson (or to readList for a bare array) and
 * compares the getters, so the lenient reading rules are seen at work inside nested records. The
 * replies mix good members with wrong types on purpose: a bad member must fall back on its own
 * without spoiling its neighbours. Further tests hold that unreadable times stay unknown, which
 * statuses count as finished, and that a wrongly shaped reply gives empty lists and no
 * capabilities.
 */
#include "core/json/json.h"
#include "core/safety/hse_records.h"
#include "core/safety/safety_reading.h"
#include "core/safety/security_records.h"

#include <QTest>

using namespace tavik;

namespace {

// Lets the tests write replies as raw string literals; the string_view takes its length from the
// terminating zero.
Json j(const char *text) { return parseJson(std::string_view(text)); }

} // namespace

class TestSafetyRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hseOverview()
    {
        // The null and the 3 ahead of the notice must be dropped, so the real notice ends up at
        // index 0.
        const auto overview = HseOverviewModel::fromJson(j(R"({
            "notices": [null, 3, {
                "id": "0x10", "siteName": "  North ", "noticeNo": "BN-1", "title": "Bench 4",
                "description": "   ", "plannedBlastAt": "2024-05-01T10:00:00Z",
                "warningStartAt": "2024-05-01T09:30:00+08:00", "status": "PUBLISHED",
                "publishedByName": " Li ", "recipientCount": "12", "acknowledgedCount": 3.7,
                "acknowledgedByMe": "true",
                "restrictedLocations": [{"locationName": "Pit 2", "includeDescendants": true}, "x"],
                "actions": [{"actionType": "PUBLISH", "actorName": "Li", "note": " ok ",
                             "clientActionAt": "bad"}]}],
            "capabilities": {"canCreate": true, "canLift": "true", "canCancel": 1},
            "activeRestrictionCount": "0x1F", "pendingConfirmationCount": "twelve"})"));

        // Counts accept hex text: 0x1F is 31.
        QCOMPARE(overview.activeRestrictionCount(), 31);
        // "twelve" cannot be read and gives 0, the same answer as a count of zero.
        QCOMPARE(overview.pendingConfirmationCount(), 0);
        QVERIFY(overview.capabilities().canCreate());
        // canLift is sent as the text "true" and canCancel as 1; neither is the JSON value true,
        // so both are refused, as is canAcknowledge, which is not sent at all.
        QVERIFY(!overview.capabilities().canLift());
        QVERIFY(!overview.capabilities().canCancel());
        QVERIFY(!overview.capabilities().canAcknowledge());

        QCOMPARE(overview.notices().size(), 1);
        const BlastNoticeModel &notice = overview.notices()[0];
        QCOMPARE(notice.id(), 16);
        // Plain text members keep their spaces, whereas optional ones such as publishedByName
        // below are trimmed.
        QCOMPARE(notice.siteName(), QStringLiteral("  North "));
        // The description holds only spaces, which trimming turns into no value.
        QVERIFY(!notice.description());
        QCOMPARE(notice.publishedByName(), std::optional<QString>("Li"));
        QVERIFY(!notice.localConfirmedByName());
        QCOMPARE(notice.recipientCount(), 12);
        // 3.7 is cut to 3, not rounded to 4.
        QCOMPARE(notice.acknowledgedCount(), 3);
        QVERIFY(!notice.acknowledgedByMe());

        // Times are shown in local time; the instant is kept.
        QVERIFY(notice.plannedBlastAt());
        QCOMPARE(notice.plannedBlastAt()->timeSpec(), Qt::LocalTime);
        // QDateTime compares instants, so a local time equals the UTC value here whatever zone the
        // test runs in; the time spec needs its own check above.
        QCOMPARE(*notice.plannedBlastAt(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        // 09:30 at +08:00 is 01:30 UTC.
        QCOMPARE(*notice.warningStartAt(), QDateTime(QDate(2024, 5, 1), QTime(1, 30), Qt::UTC));

        // The stray "x" next to the location is dropped by the nested list as well.
        QCOMPARE(notice.restrictedLocations().size(), 1);
        QCOMPARE(notice.restrictedLocations()[0].locationName(), QStringLiteral("Pit 2"));
        QVERIFY(notice.restrictedLocations()[0].includeDescendants());
        QCOMPARE(notice.actions().size(), 1);
        QCOMPARE(notice.actions()[0].note(), std::optional<QString>("ok"));
        // An unreadable time leaves the action in the list and only its own field unknown.
        QVERIFY(!notice.actions()[0].clientActionAt());
    }

    // A restriction must never appear to end, or a notice to happen, "now" because a time was
    // missing or unreadable: such times are unknown.
    void missingTimesAreUnknown_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("absent") << "-";
        QTest::newRow("null") << "null";
        QTest::newRow("malformed") << "\"tomorrow\"";
        QTest::newRow("empty") << "\"\"";
        // Covers a time sent with the wrong JSON type, not just as bad text.
        QTest::newRow("object") << "{}";
    }
    void missingTimesAreUnknown()
    {
        QFETCH(QString, value);
        // The same object later feeds both BlastNoticeModel and ActiveRestrictionModel, since both
        // read warningEndAt.
        Json notice = j(R"({"status":"PUBLISHED"})");
        Json alarm = j(R"({"status":"OPEN"})");
        Json scan = j("{}");
        Json responder = j("{}");
        Json checkpoint = j("{}");
        // For "-" the objects keep no time key at all; otherwise each record gets the same bad
        // value in its time members.
        if (value != "-") {
            const Json v = parseJson(value.toUtf8());
            for (const char *key : {"plannedBlastAt", "warningStartAt", "warningEndAt"}) notice[key] = v;
            alarm["occurredAt"] = v;
            scan["clientScannedAt"] = v;
            responder["acceptedAt"] = v;
            checkpoint["lastScannedAt"] = v;
        }
        const auto n = BlastNoticeModel::fromJson(notice);
        QVERIFY(!n.plannedBlastAt());
        QVERIFY(!n.warningStartAt());
        QVERIFY(!n.warningEndAt());
        QVERIFY(!ActiveRestrictionModel::fromJson(notice).warningEndAt());
        QVERIFY(!SecurityAlarmModel::fromJson(alarm).occurredAt());
        QVERIFY(!PatrolScanModel::fromJson(scan).clientScannedAt());
        QVERIFY(!AlarmResponderModel::fromJson(responder).acceptedAt());
        QVERIFY(!PatrolCheckpointModel::fromJson(checkpoint).lastScannedAt());
    }

    void finishedStatuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("finished");
        // LIFTED and CANCELLED finish a notice, RESOLVED and FALSE_REPORT an alarm. The rows that
        // swap the two sets make sure that neither record accepts the other's words.
        QTest::newRow("notice lifted") << "notice" << "LIFTED" << true;
        QTest::newRow("notice cancelled") << "notice" << "CANCELLED" << true;
        QTest::newRow("notice active") << "notice" << "ACTIVE" << false;
        // Statuses are compared with case, so "lifted" leaves the notice open.
        QTest::newRow("notice lower case") << "notice" << "lifted" << false;
        QTest::newRow("notice resolved is not a notice status") << "notice" << "RESOLVED" << false;
        QTest::newRow("notice missing") << "notice" << "" << false;
        QTest::newRow("alarm resolved") << "alarm" << "RESOLVED" << true;
        QTest::newRow("alarm false report") << "alarm" << "FALSE_REPORT" << true;
        QTest::newRow("alarm accepted") << "alarm" << "ACCEPTED" << false;
        QTest::newRow("alarm lifted is not an alarm status") << "alarm" << "LIFTED" << false;
    }
    void finishedStatuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(bool, finished);
        Json json = Json::object();
        // An empty status in the row stands for a missing key, not for an empty text.
        if (!status.isEmpty()) json["status"] = status.toStdString();
        QCOMPARE(kind == "notice" ? BlastNoticeModel::fromJson(json).finished()
                                  : SecurityAlarmModel::fromJson(json).finished(),
                 finished);
    }

    void securityOverview()
    {
        // The lists again hold elements that are not objects: an empty array among the alarms and
        // a 1 among the responders.
        const auto overview = SecurityOverviewModel::fromJson(j(R"({
            "alarms": [{"id": 7, "siteName": "South", "locationName": " ", "alarmNo": "SA-7",
                        "severity": "HIGH", "title": "Intrusion", "needsPolice": true,
                        "injuryReported": "yes", "raisedByName": "Wu", "raisedByPhone": 13800,
                        "occurredAt": "2024-05-01", "status": "OPEN", "locationId": "x",
                        "responders": [{"userName": "Guard", "roleName": "  ", "acceptedAt": "2024-05-01T08:00:00Z"}, 1],
                        "actions": [{"actionType": "RAISE"}]}, []],
            "checkpoints": [{"checkpointCode": "CP-1", "qrToken": "tok", "lastScannerName": ""}],
            "recentScans": [{"checkpointName": "Gate", "offlineSource": true, "resultStatus": "OK"}],
            "capabilities": {"canRaiseAlarm": true, "canScanPatrol": false},
            "activeAlarmCount": 1.9, "todayPatrolCount": "-0x2"})"));

        QCOMPARE(overview.activeAlarmCount(), 1);
        // Negative hex is read as it stands, -0x2 giving -2; counts are not clamped at 0.
        QCOMPARE(overview.todayPatrolCount(), -2);
        QVERIFY(overview.capabilities().canRaiseAlarm());
        QVERIFY(!overview.capabilities().canScanPatrol());
        QVERIFY(!overview.capabilities().canBroadcastCompany());

        QCOMPARE(overview.alarms().size(), 1);
        const SecurityAlarmModel &alarm = overview.alarms()[0];
        QCOMPARE(alarm.id(), 7);
        QVERIFY(!alarm.locationName());
        QVERIFY(alarm.needsPolice());
        // "yes" is text, so the flag stays false, while needsPolice is a real true.
        QVERIFY(!alarm.injuryReported());
        // A phone sent as a number is turned into its digits instead of being lost.
        QCOMPARE(alarm.raisedByPhone(), std::optional<QString>("13800"));
        // A date without a time means midnight in local time; this QDateTime constructor also uses
        // local time, so the check holds in any zone.
        QCOMPARE(*alarm.occurredAt(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        QCOMPARE(alarm.responders().size(), 1);
        QCOMPARE(alarm.responders()[0].userName(), QStringLiteral("Guard"));
        QVERIFY(!alarm.responders()[0].roleName());
        QCOMPARE(alarm.responders()[0].acceptedAt()->timeSpec(), Qt::LocalTime);
        QCOMPARE(alarm.actions().size(), 1);
        // The action sends no actorName. It is plain text and reads as empty, unlike optional
        // names, which have no value.
        QCOMPARE(alarm.actions()[0].actorName(), QString());

        QCOMPARE(overview.checkpoints().size(), 1);
        QCOMPARE(overview.checkpoints()[0].qrToken(), QStringLiteral("tok"));
        QVERIFY(!overview.checkpoints()[0].lastScannerName());
        QCOMPARE(overview.recentScans().size(), 1);
        QVERIFY(overview.recentScans()[0].offlineSource());
    }

    // Replies of the wrong shape read as empty records; capabilities then allow nothing.
    void wrongShapesReadAsEmpty()
    {
        // Three replies are not objects at all; the last is an object whose members have the wrong
        // types. Each goes through both overviews, and neither may throw.
        for (const char *reply : {"[]", "null", "\"x\"", "{\"notices\":{},\"alarms\":7,\"capabilities\":[]}"}) {
            const auto hse = HseOverviewModel::fromJson(j(reply));
            QVERIFY(hse.notices().isEmpty());
            QVERIFY(!hse.capabilities().canCreate() && !hse.capabilities().canPublish());
            const auto security = SecurityOverviewModel::fromJson(j(reply));
            QVERIFY(security.alarms().isEmpty());
            QVERIFY(!security.capabilities().canRaiseAlarm());
        }
    }

    void activeRestrictionsList()
    {
        // The reply is a bare array, so readList is called without a key; two of its four elements
        // are objects.
        const auto list = safetyread::readList<ActiveRestrictionModel>(j(R"([
            {"warningEndAt": "2024-05-01T12:00:00Z", "restrictedLocations": [{"locationName": "Pit 2"}]},
            "skip", null, {"id": 2}])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(*list[0].warningEndAt(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        QCOMPARE(list[0].restrictedLocations().size(), 1);
        // includeDescendants is not sent, so the restriction covers only the named location.
        QVERIFY(!list[0].restrictedLocations()[0].includeDescendants());
        // The second record has nothing but an id and is still kept, with its end unknown.
        QVERIFY(!list[1].warningEndAt());
    }
};

QTEST_GUILESS_MAIN(TestSafetyRecords)
#include "tst_safety_records.moc"
