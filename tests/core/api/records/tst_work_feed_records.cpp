/*
 * Checks the reading, writing and copying of work feed posts with their nested social block and
 * comments. JSON goes in through fromJson, which fills defaults and converts loosely typed values,
 * and comes out through toJson, whose result must read back as an equal record. Many tests start
 * from the minimal post below and merge a few members over it, so one row shows the effect of one
 * change. The failure rows mark where the leniency ends and a JsonParseError names the offending
 * key.
 */
#include "record_fixtures.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

namespace {

// Leaves out the members that have defaults, so the tests can see them. Two values are chosen with
// care: itemCount is a real that must become the integer 2, and occurredAt has no offset, so it is
// read as local time and its instant depends on the time zone of the machine.
const char *kMinimalPost = R"({"sourceType":"PROCUREMENT","sourceId":801,"referenceNo":"PR-801",
  "businessType":"PURCHASE","title":"采购衬板","status":"IN_PROGRESS","occurredAt":"2024-05-01T08:30:00",
  "itemCount":2.0})";

// Returns the keys in the iteration order of the object, which lets a test compare the order in
// which toJson wrote them and not only their presence.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}

} // namespace

class TestWorkFeedRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAFullPost()
    {
        const WorkFeedItem p = WorkFeedItem::fromJson(json(fixtures::kWorkFeedItem));
        QCOMPARE(p.sourceId, 301);
        QCOMPARE(p.statusLabel, QStringLiteral("维修中"));
        QCOMPARE(p.statusGroup, QStringLiteral("IN_PROGRESS"));
        QCOMPARE(p.occurredAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));
        // QDateTime holds only milliseconds, so the rest is kept beside it: 123 ms in occurredAt
        // and 456 µs here together give the 123456 checked on the next line.
        QCOMPARE(p.occurredAtExtraMicros, 456);
        QCOMPARE(p.occurredAtMicros() % 1'000'000, 123456);
        QCOMPARE(p.progressSteps.size(), 4);
        QCOMPARE(p.currentProgressIndex, 2);
        QCOMPARE(p.social.likeCount, 2);
        QVERIFY(p.social.likedByCurrentUser);
        QCOMPARE(p.social.likedByNames, (QStringList{"王五", "赵六"}));
        QCOMPARE(p.social.comments.size(), 1);
        QCOMPARE(p.social.comments[0].authorName, QStringLiteral("王五"));
    }

    void defaultsOfAMinimalPost()
    {
        const WorkFeedItem p = WorkFeedItem::fromJson(json(kMinimalPost));
        // Here the single category equals the sourceType of the post, and the label below equals
        // its raw status.
        QCOMPARE(p.categories, QStringList{QStringLiteral("PROCUREMENT")});
        QCOMPARE(p.statusLabel, QStringLiteral("IN_PROGRESS"));
        QCOMPARE(p.statusGroup, QStringLiteral("COMPLETED")); // also for a record still under way
        QCOMPARE(p.itemCount, 2);
        QVERIFY(!p.siteId && !p.summary && !p.subjectId && !p.latestUpdate);
        QVERIFY(p.imageUrls.isEmpty() && p.keyFacts.isEmpty() && p.progressSteps.isEmpty());
        QCOMPARE(p.currentProgressIndex, 0);
        QCOMPARE(p.social, WorkFeedSocial{});
    }

    void statusWording_data()
    {
        QTest::addColumn<QString>("extra"); // JSON members merged into the minimal post
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("group");
        QTest::newRow("cancelled without group") << R"({"status":"CANCELLED"})" << "CANCELLED" << "CANCELLED";
        // A null group counts as absent and gets the default. A number used as a label becomes its
        // JSON text, so 3 reads "3" and 2.0 in the next row keeps its decimal as "2.0".
        QTest::newRow("label as number") << R"({"statusLabel":3,"statusGroup":null})" << "3" << "COMPLETED";
        QTest::newRow("label as real and boolean group") << R"({"statusLabel":2.0,"statusGroup":true})" << "2.0"
                                                         << "true";
        QTest::newRow("given") << R"({"status":"CANCELLED","statusLabel":"已撤回","statusGroup":"IN_PROGRESS"})"
                               << "已撤回" << "IN_PROGRESS";
    }
    void statusWording()
    {
        QFETCH(QString, extra);
        QFETCH(QString, label);
        QFETCH(QString, group);
        Json j = json(kMinimalPost);
        // update replaces whole top-level members and does not merge nested objects; keys missing
        // from the extra text keep their minimal value.
        j.update(json(extra.toUtf8().constData()));
        const WorkFeedItem p = WorkFeedItem::fromJson(j);
        QCOMPARE(p.statusLabel, label);
        QCOMPARE(p.statusGroup, group);
    }

    // Only the JSON literal true counts as liked. Values that are merely truthy, such as 1, the
    // text "true" or a list holding true, read as false and raise no error.
    void likedByCurrentUserIsTheTrueTest_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("liked");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text true") << "\"true\"" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("list") << "[true]" << false;
    }
    void likedByCurrentUserIsTheTrueTest()
    {
        QFETCH(QString, value);
        QFETCH(bool, liked);
        Json social = Json::object();
        social["likedByCurrentUser"] = json(value.toUtf8().constData());
        QCOMPARE(WorkFeedSocial::fromJson(social).likedByCurrentUser, liked);
    }

    void commentsSkipNonObjects()
    {
        // The like count is cut, not rounded, so 1.9 gives 1, and the number among the names
        // becomes the text "2". Of the four comment entries the string, the number and the null
        // are dropped. The one left has nothing but createdAt, so its other fields show their
        // defaults.
        const WorkFeedSocial s = WorkFeedSocial::fromJson(
            json(R"({"likeCount":1.9,"likedByNames":["a",2],
                     "comments":[{"createdAt":"2024-05-01T00:00:00Z"},"x",3,null]})"));
        QCOMPARE(s.likeCount, 1);
        QCOMPARE(s.likedByNames, (QStringList{"a", "2"}));
        QCOMPARE(s.comments.size(), 1);
        const WorkFeedComment &c = s.comments[0];
        QCOMPARE(c.id, 0);
        QCOMPARE(c.authorId, 0);
        QCOMPARE(c.authorName, QStringLiteral("用户"));
        QCOMPARE(c.content, QString());
    }

    // Lenient, but not everywhere: these fail the post, and with it the feed.
    void failures_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("key");
        // createdAt has no default, unlike the other comment fields, so a single comment without
        // it makes the whole post fail.
        QTest::newRow("comment without createdAt") << R"({"social":{"comments":[{"content":"x"}]}})" << "createdAt";
        QTest::newRow("siteId as text") << R"({"siteId":"2"})" << "siteId";
        QTest::newRow("siteName as number") << R"({"siteName":2})" << "siteName";
        QTest::newRow("categories as object") << R"({"categories":{}})" << "categories";
        QTest::newRow("comments as object") << R"({"social":{"comments":{}}})" << "comments";
        QTest::newRow("social as list") << R"({"social":[]})" << "social";
        QTest::newRow("sourceId as text") << R"({"sourceId":"801"})" << "sourceId";
        // The merge writes null over the title instead of removing it; for a required field the
        // two are treated alike.
        QTest::newRow("title missing") << R"({"title":null})" << "title";
        QTest::newRow("occurredAt malformed") << R"({"occurredAt":"2024-05-01T"})" << "occurredAt";
        QTest::newRow("likeCount as text") << R"({"social":{"likeCount":"1"}})" << "likeCount";
    }
    void failures()
    {
        QFETCH(QString, extra);
        QFETCH(QString, key);
        Json j = json(kMinimalPost);
        j.update(json(extra.toUtf8().constData()));
        try {
            // If this returns normally, QFAIL records the failure and leaves the test. Otherwise
            // the exception must carry the innermost key alone, for example "likeCount" without
            // the "social" around it.
            WorkFeedItem::fromJson(j);
            QFAIL("no error");
        } catch (const JsonParseError &e) {
            QCOMPARE(e.key(), key);
        }
    }

    void writesTheKeysInOrder()
    {
        const Json out = WorkFeedItem::fromJson(json(kMinimalPost)).toJson();
        // The full key list is expected even from a minimal post: optionals without a value are
        // written as null, not left out. A new field in toJson needs its place in this list.
        QCOMPARE(keysOf(out),
                 QStringList({"sourceType", "sourceId", "categories", "siteId", "siteName", "referenceNo",
                              "businessType", "title", "summary", "status", "statusLabel", "statusGroup",
                              "urgencyLabel", "actorName", "actorRole", "occurredAt", "itemCount", "imageUrls",
                              "subjectId", "subjectName", "subjectCode", "keyFacts", "progressSteps",
                              "currentProgressIndex", "latestUpdate", "social"}));
        QCOMPARE(keysOf(out["social"]), QStringList({"likeCount", "likedByCurrentUser", "likedByNames", "comments"}));
        QVERIFY(out["siteId"].is_null() && out["summary"].is_null());
        QVERIFY(out["itemCount"].is_number_integer());
        QVERIFY(out["categories"] == json(R"(["PROCUREMENT"])"));
        QVERIFY(out["statusGroup"] == "COMPLETED");
        // The expected text is derived from the same local time, so the test holds in any time
        // zone. On a machine at UTC+8, 08:30 becomes 00:30:00.000Z of the same day.
        const QDateTime local(QDate(2024, 5, 1), QTime(8, 30));
        QCOMPARE(QString::fromStdString(out["occurredAt"].get<std::string>()),
                 local.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")));

        const Json full = WorkFeedItem::fromJson(json(fixtures::kWorkFeedItem)).toJson();
        // Six fraction digits are written when there are microseconds below the millisecond; the
        // comment time further down has none and gets three.
        QVERIFY(full["occurredAt"] == "2024-05-01T10:00:00.123456Z");
        const Json comment = full["social"]["comments"][0];
        QCOMPARE(keysOf(comment), QStringList({"id", "authorId", "authorName", "content", "createdAt"}));
        QVERIFY(comment["createdAt"] == "2024-05-01T10:05:00.000Z");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("post");
        QTest::newRow("full") << QString::fromUtf8(fixtures::kWorkFeedItem);
        QTest::newRow("minimal, local time") << QString::fromUtf8(kMinimalPost);
        // Nulls stand where keys could be absent, and the time uses a space instead of T, a
        // one-digit fraction and an offset.
        QTest::newRow("nulls") << R"({"sourceType":"WAREHOUSE","sourceId":5,"categories":null,"siteId":null,
            "summary":null,"subjectId":null,"referenceNo":"WO-5","businessType":"OUTBOUND","title":"出库",
            "status":"CANCELLED","occurredAt":"2024-05-01 08:30:00.5+08:00","itemCount":1,"social":null})";
        // The first read converts these values, for instance booleans to text, and drops the 7
        // among the comments. Reading the written form must then change nothing more.
        QTest::newRow("converted values") << R"({"sourceType":"MAINTENANCE","sourceId":7.9,"categories":[1,true],
            "referenceNo":"MO-7","businessType":"REPAIR","title":"t","status":"OPEN","statusLabel":4.5,
            "occurredAt":"2024-05-01","itemCount":-3,"keyFacts":[2.0],"currentProgressIndex":1.5,
            "social":{"likeCount":3,"likedByCurrentUser":"true","comments":[{"id":-1714552200123456,"authorName":9,
            "content":false,"createdAt":"2024-05-01T08:30:00.123456+08:00"},7]}})";
        // Both times leave the four-digit years once in UTC: the offset moves the first back to
        // 16:00 on the day before year 1 begins, and the second lies in year 10000 with one
        // microsecond that must not be lost.
        QTest::newRow("years outside 1..9999") << R"({"sourceType":"A","sourceId":1,"referenceNo":"r",
            "businessType":"b","title":"t","status":"s","itemCount":1,"occurredAt":"0001-01-01T00:00:00+08:00",
            "social":{"comments":[{"createdAt":"+010000-01-01T00:00:00.000001Z"}]}})";
    }
    void roundTrip()
    {
        QFETCH(QString, post);
        const WorkFeedItem first = WorkFeedItem::fromJson(json(post.toUtf8().constData()));
        const Json written = first.toJson();
        const WorkFeedItem second = WorkFeedItem::fromJson(written);
        QCOMPARE(second, first);
        QCOMPARE(second.occurredAtMicros(), first.occurredAtMicros());
        // QDateTime compares instants and ignores the time spec, so the equality above would not
        // notice a time that came back as local.
        QCOMPARE(second.occurredAt.timeSpec(), Qt::UTC);
        // Written again, the text is the same: nothing was defaulted a second time.
        QCOMPARE(dumpJson(second.toJson()), dumpJson(written));
        // And through the text that the cache stores.
        QCOMPARE(WorkFeedItem::fromJson(parseJson(dumpJson(written))), first);
    }

    void copyWithChangesOnlyTheSocialBlock()
    {
        const WorkFeedItem post = WorkFeedItem::fromJson(json(fixtures::kWorkFeedItem));
        WorkFeedComment mine;
        // The id is the negated creation time in microseconds. It is far outside the 32-bit range,
        // so the round trip at the end also shows that ids keep their 64 bits.
        mine.id = -1'714'552'200'123'456;
        mine.authorId = 7;
        mine.authorName = QStringLiteral("王五");
        mine.content = QStringLiteral("已确认");
        // This is 2024-05-01T08:30:00.123456Z; the last three digits are finer than QDateTime can
        // hold and must still come back from createdAtMicros.
        mine.setCreatedAtMicros(1'714'552'200'123'456);
        WorkFeedSocial social = post.social;
        social.comments.append(mine);
        social.likeCount += 1;
        const WorkFeedItem copy = post.copyWith(social);
        QCOMPARE(copy.social, social);
        QCOMPARE(copy.social.comments.last().createdAtMicros(), 1'714'552'200'123'456);
        // Replacing social by hand in a second copy gives the expected record, so one comparison
        // covers the fields that copyWith must leave alone.
        WorkFeedItem expected = post;
        expected.social = social;
        QCOMPARE(copy, expected);
        QCOMPARE(copy.categories, post.categories);
        QCOMPARE(copy.imageUrls, post.imageUrls);
        QCOMPARE(copy.progressSteps, post.progressSteps);
        QCOMPARE(WorkFeedItem::fromJson(copy.toJson()), copy);
    }
};

QTEST_GUILESS_MAIN(TestWorkFeedRecords)
#include "tst_work_feed_records.moc"
