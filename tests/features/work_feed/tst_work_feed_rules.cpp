// The work feed's decisions without a screen: filters and search, chip counts, labels, the
// social area's split, the image grid, the progress line, like arithmetic and image addresses.
#include "features/work_feed/work_feed_rules.h"

#include <QTest>

using namespace tavik;
using namespace tavik::workfeed;

namespace {

// Fills only what the caller passes, plus a reference number and a title derived from the id, so a
// search for "ref-2" can hit post 2 alone. Names, site, summary, key facts and progress steps keep
// their defaults until a test sets them.
WorkFeedItem post(const QString &type, qint64 id, const QStringList &categories, const QString &group,
                  const QString &businessType = {})
{
    WorkFeedItem p;
    p.sourceType = type;
    p.sourceId = id;
    p.categories = categories;
    p.statusGroup = group;
    p.businessType = businessType;
    p.referenceNo = QStringLiteral("REF-%1").arg(id);
    p.title = QStringLiteral("标题 %1").arg(id);
    return p;
}

// Five posts whose ids are their index plus one. The row expectations in filters_data and the
// numbers in chipCounts are worked out from these categories, groups and texts, so a change to a
// post here shifts them too.
QList<WorkFeedItem> sample()
{
    QList<WorkFeedItem> posts;
    posts << post("MAINTENANCE", 1, {"MAINTENANCE"}, "IN_PROGRESS");
    posts << post("PROCUREMENT", 2, {"PROCUREMENT"}, "COMPLETED");
    posts << post("PROCUREMENT", 3, {"PROCUREMENT", "LOGISTICS"}, "IN_PROGRESS");
    posts << post("WAREHOUSE", 4, {"WAREHOUSE"}, "CANCELLED", "OUTBOUND");
    posts << post("WAREHOUSE", 5, {"WAREHOUSE"}, "IN_PROGRESS", "TRANSFER");
    // Each searchable text sits on one post only, so the id a search returns also tells which
    // field matched.
    posts[0].subjectName = QStringLiteral("3 号球磨机");
    posts[0].subjectCode = QStringLiteral("EQ-BM-003");
    posts[1].actorName = QStringLiteral("采购员 Kofi");
    posts[2].keyFacts = {QStringLiteral("船名：Volta Star")};
    posts[3].siteName = QStringLiteral("北山矿区");
    posts[4].summary = QStringLiteral("液压油 46# 转库");
    return posts;
}

// Turns indexes into source ids so that a failure reads as a list of posts: indexes 0, 2, 4 of the
// sample give "1,3,5", and no indexes give an empty string. The order is kept, so the comparison
// also checks that posts stay in feed order.
QString ids(const QList<WorkFeedItem> &posts, const QList<int> &indexes)
{
    QStringList out;
    for (int i : indexes) out << QString::number(posts.at(i).sourceId);
    return out.join(QLatin1Char(','));
}

WorkFeedComment comment(qint64 id)
{
    WorkFeedComment c;
    c.id = id;
    c.authorName = QStringLiteral("A%1").arg(id);
    c.content = QStringLiteral("c%1").arg(id);
    return c;
}

} // namespace

// QTest runs a slot once for each row that the slot of the same name with _data adds, so the two
// names must stay paired, and each QFETCH must match a column in name and type.
class TestWorkFeedRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("warehouseType"); // empty: none
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all") << "ALL" << "ALL" << "" << "" << "1,2,3,4,5";
        QTest::newRow("maintenance") << "MAINTENANCE" << "ALL" << "" << "" << "1";
        // Post 3 carries both PROCUREMENT and LOGISTICS, so it must appear under either chip.
        QTest::newRow("procurement holds the logistics post") << "PROCUREMENT" << "ALL" << "" << "" << "2,3";
        QTest::newRow("logistics") << "LOGISTICS" << "ALL" << "" << "" << "3";
        QTest::newRow("warehouse") << "WAREHOUSE" << "ALL" << "" << "" << "4,5";
        QTest::newRow("warehouse type") << "WAREHOUSE" << "ALL" << "TRANSFER" << "" << "5";
        // The warehouse type narrows the list only under the WAREHOUSE category: with ALL, posts 1
        // to 4 stay although none of them is a transfer.
        QTest::newRow("type ignored outside warehouse") << "ALL" << "ALL" << "TRANSFER" << "" << "1,2,3,4,5";
        QTest::newRow("status group") << "ALL" << "IN_PROGRESS" << "" << "" << "1,3,5";
        QTest::newRow("cancelled") << "WAREHOUSE" << "CANCELLED" << "" << "" << "4";
        QTest::newRow("search subject code, any case, trimmed") << "ALL" << "ALL" << "" << "  eq-bm " << "1";
        QTest::newRow("search actor") << "ALL" << "ALL" << "" << "kofi" << "2";
        QTest::newRow("search key fact") << "ALL" << "ALL" << "" << "volta" << "3";
        QTest::newRow("search site") << "ALL" << "ALL" << "" << "北山" << "4";
        QTest::newRow("search summary") << "ALL" << "ALL" << "" << "46#" << "5";
        QTest::newRow("search reference") << "ALL" << "ALL" << "" << "ref-2" << "2";
        // The search runs across the end of the title "标题 1" and the start of the subject name "3
        // 号球磨机". It holds two blanks because an empty field between them still adds its separator,
        // and blanks inside the search are not collapsed.
        QTest::newRow("an absent field still takes its blank") << "ALL" << "ALL" << "" << "标题 1  3 号" << "1";
        QTest::newRow("search with filters") << "PROCUREMENT" << "COMPLETED" << "" << "ref" << "2";
        QTest::newRow("no match") << "ALL" << "ALL" << "" << "柴油" << "";
    }
    void filters()
    {
        QFETCH(QString, category);
        QFETCH(QString, group);
        QFETCH(QString, warehouseType);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        Filter f;
        f.category = category;
        f.statusGroup = group;
        // An empty column leaves the type at its default, so those rows test a filter without a
        // type and not one set to an empty string.
        if (!warehouseType.isEmpty()) f.warehouseType = warehouseType;
        f.search = search;
        const QList<WorkFeedItem> posts = sample();
        QCOMPARE(ids(posts, visibleIndexes(posts, f)), expected);
        // The overload that takes prepared search texts must choose the same posts as the one that
        // works from the posts alone.
        QCOMPARE(ids(posts, visibleIndexes(posts, searchTexts(posts), f)), expected);
        // Checks the single-post rule against the list for hits and misses alike, so the two
        // cannot drift apart unnoticed.
        for (int i = 0; i < posts.size(); ++i)
            QCOMPARE(passes(posts.at(i), f), visibleIndexes(posts, f).contains(i));
    }

    // The category counts add up to 6 for five posts because post 3 counts under two chips; ALL
    // counts posts, not categories.
    void chipCounts()
    {
        const QList<WorkFeedItem> posts = sample();
        QCOMPARE(categoryCount(posts, "ALL"), 5);
        QCOMPARE(categoryCount(posts, "MAINTENANCE"), 1);
        QCOMPARE(categoryCount(posts, "PROCUREMENT"), 2);
        QCOMPARE(categoryCount(posts, "WAREHOUSE"), 2);
        QCOMPARE(categoryCount(posts, "LOGISTICS"), 1);
        QCOMPARE(categoryCount({}, "ALL"), 0);
    }

    void labels()
    {
        // The logistics category turns the procurement label into the combined one; taking it away
        // below brings back the plain label.
        WorkFeedItem p = post("PROCUREMENT", 1, {"PROCUREMENT", "LOGISTICS"}, "COMPLETED");
        QCOMPARE(typeLabel(p), QStringLiteral("采购物流"));
        p.categories = {"PROCUREMENT"};
        QCOMPARE(typeLabel(p), QStringLiteral("采购"));
        QCOMPARE(typeLabel(post("MAINTENANCE", 1, {}, {})), QStringLiteral("维修"));
        QCOMPARE(typeLabel(post("WAREHOUSE", 1, {}, {}, "SUPPLIER_RETURN")), QStringLiteral("供应商退货"));
        // A known business type decides the label even when the source type is unknown. On the
        // next line an unknown business type is shown as its raw code instead of being replaced by
        // the warehouse label.
        QCOMPARE(typeLabel(post("ANYTHING", 1, {}, {}, "DIESEL_ISSUE")), QStringLiteral("柴油领用"));
        QCOMPARE(typeLabel(post("WAREHOUSE", 1, {}, {}, "NEW_KIND")), QStringLiteral("NEW_KIND"));
        // A missing role and an empty one both fall back to the general label, while an unknown
        // role code is shown as it is.
        QCOMPARE(roleLabel(std::nullopt), QStringLiteral("业务人员"));
        QCOMPARE(roleLabel(QString()), QStringLiteral("业务人员"));
        QCOMPARE(roleLabel(QStringLiteral("PURCHASER")), QStringLiteral("采购人员"));
        QCOMPARE(roleLabel(QStringLiteral("DRIVER")), QStringLiteral("DRIVER"));
        // The initial is the first character after trimming, so a name made of blanks counts as no
        // name and gets the same fallback.
        QCOMPARE(initial(std::nullopt), QStringLiteral("系"));
        QCOMPARE(initial(QStringLiteral("  ")), QStringLiteral("系"));
        QCOMPARE(initial(QStringLiteral(" 张伟")), QStringLiteral("张"));
        QCOMPARE(sourceColour("MAINTENANCE"), QColor(0xE9, 0x9A, 0x2E));
        // An unknown source type still gets a colour, as does the empty status group two lines
        // down.
        QCOMPARE(sourceColour("OTHER"), QColor(0x2D, 0x7F, 0xF0));
        QCOMPARE(statusColour("CANCELLED"), QColor(0x61, 0x61, 0x61));
        QCOMPARE(statusColour(""), QColor(0xE9, 0x9A, 0x2E));
        QCOMPARE(warehouseTypes().size(), 10); // "ALL" and nine types
    }

    // At most the last five comments are shown and the rest are counted as hidden: seven comments
    // give 7 - 5 = 2 hidden and leave 3 to 7 in view.
    void socialArea_data()
    {
        QTest::addColumn<int>("comments");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << 0 << "";
        QTest::newRow("five") << 5 << 0 << "1,2,3,4,5";
        QTest::newRow("six") << 6 << 1 << "2,3,4,5,6";
        QTest::newRow("seven") << 7 << 2 << "3,4,5,6,7";
    }
    void socialArea()
    {
        QFETCH(int, comments);
        QFETCH(int, hidden);
        QFETCH(QString, shown);
        WorkFeedSocial s;
        // Ids follow the order of appending, so the expected text shows which end of the list was
        // cut.
        for (int i = 1; i <= comments; ++i) s.comments.append(comment(i));
        QCOMPARE(hiddenCommentCount(s), hidden);
        QStringList got;
        for (const WorkFeedComment &c : shownComments(s)) got << QString::number(c.id);
        QCOMPARE(got.join(QLatin1Char(',')), shown);
    }

    void imageGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        QTest::addColumn<int>("overflow");
        QTest::newRow("none") << 0 << 600 << false << 0 << 0 << 0.0 << 0;
        QTest::newRow("one") << 1 << 600 << true << 1 << 1 << 280.0 << 0;
        // Tiles share a width of 430 with gaps of 5 between columns: two columns give (430 - 5) /
        // 2 = 212.5, three give (430 - 10) / 3 = 140.
        QTest::newRow("two") << 2 << 600 << false << 2 << 2 << (430.0 - 5) / 2 << 0;
        QTest::newRow("three") << 3 << 600 << false << 3 << 3 << 140.0 << 0;
        QTest::newRow("nine") << 9 << 600 << false << 9 << 3 << 140.0 << 0;
        // The grid stops at nine tiles, and the remaining 12 - 9 = 3 images are reported as
        // overflow.
        QTest::newRow("twelve") << 12 << 600 << false << 9 << 3 << 140.0 << 3;
        // Room below 430 becomes the width itself: (310 - 10) / 3 = 100. Four images already use
        // three columns.
        QTest::newRow("narrow room") << 4 << 310 << false << 4 << 3 << 100.0 << 0;
    }
    void imageGrid()
    {
        QFETCH(int, count);
        QFETCH(int, room);
        QFETCH(bool, single);
        QFETCH(int, shown);
        QFETCH(int, columns);
        QFETCH(double, tile);
        QFETCH(int, overflow);
        const ImageLayout l = imageLayout(count, room);
        QCOMPARE(l.single, single);
        QCOMPARE(l.shown, shown);
        QCOMPARE(l.columns, columns);
        // QCOMPARE compares doubles with a relative tolerance, so the row with no images passes
        // only if the tile is exactly 0.
        QCOMPARE(l.tile, tile);
        QCOMPARE(l.overflow, overflow);
    }

    // The index is clamped to the four steps set in progressLine, and the fraction is the step's
    // position over their number: index 2 gives 3/4 = 0.75, index 9 becomes 3 and gives 4/4.
    void progressLine_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("text"); // "-" for no line
        QTest::addColumn<double>("fraction");
        QTest::newRow("first") << qint64(0) << "IN_PROGRESS" << "发布 · 1/4" << 0.25;
        QTest::newRow("minus one is the first") << qint64(-1) << "IN_PROGRESS" << "发布 · 1/4" << 0.25;
        QTest::newRow("beyond the end is the last, bar full") << qint64(9) << "COMPLETED" << "完成 · 4/4" << 1.0;
        QTest::newRow("middle") << qint64(2) << "IN_PROGRESS" << "维修 · 3/4" << 0.75;
        QTest::newRow("cancelled has none") << qint64(1) << "CANCELLED" << "-" << 0.0;
    }
    void progressLine()
    {
        QFETCH(qint64, index);
        QFETCH(QString, group);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        WorkFeedItem p = post("MAINTENANCE", 1, {}, group);
        p.progressSteps = {"发布", "接单", "维修", "完成"};
        p.currentProgressIndex = index;
        const std::optional<Progress> got = progress(p);
        // A cancelled post has no line even though its steps and index are valid; the row's
        // fraction is not used.
        if (text == QLatin1String("-")) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(got->text, text);
        QCOMPARE(got->fraction, fraction);
        // Without steps there is no line either, whatever the index and group say.
        p.progressSteps.clear();
        QVERIFY(!progress(p));
    }

    void likeArithmetic_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("newCount");
        QTest::addColumn<QStringList>("newNames");
        const QStringList none;
        QTest::newRow("like") << qint64(2) << false << QStringList{"甲"} << qint64(3) << QStringList{"甲", "我"};
        // Unliking removes one occurrence of the name, the first, so a second person with the same
        // name stays listed.
        QTest::newRow("unlike") << qint64(3) << true << QStringList{"我", "甲", "我"} << qint64(2) << QStringList{"甲", "我"};
        QTest::newRow("unlike at zero stays zero") << qint64(0) << true << QStringList{"我"} << qint64(0) << none;
        QTest::newRow("like at the top stays there") << qint64(999999) << false << none << qint64(999999) << QStringList{"我"};
        // The count and the names move separately: the count goes from 1 to 2 while a name already
        // in the list is not added again.
        QTest::newRow("name listed once") << qint64(1) << false << QStringList{"我"} << qint64(2) << QStringList{"我"};
    }
    void likeArithmetic()
    {
        QFETCH(qint64, count);
        QFETCH(bool, liked);
        QFETCH(QStringList, names);
        QFETCH(qint64, newCount);
        QFETCH(QStringList, newNames);
        WorkFeedSocial s;
        s.likeCount = count;
        s.likedByCurrentUser = liked;
        s.likedByNames = names;
        // One comment is present so that a toggle which dropped the rest of the social data would
        // fail the last comparison.
        s.comments = {comment(1)};
        // The direction comes from likedByCurrentUser, not from whether the name is in the list.
        const WorkFeedSocial next = toggledLike(s, QStringLiteral("我"));
        QCOMPARE(next.likedByCurrentUser, !liked);
        QCOMPARE(next.likeCount, newCount);
        QCOMPARE(next.likedByNames, newNames);
        QCOMPARE(next.comments, s.comments);
    }

    void imageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // "-" for none
        const QString origin = QStringLiteral("https://ops.example.com:8443");
        QTest::newRow("absolute https") << "https://cdn.example.org/a.jpg" << "https://cdn.example.org/a.jpg";
        // An absolute http address is kept as it is, not raised to the https of the origin.
        QTest::newRow("absolute http") << "http://ops.example.com:8443/x.png" << "http://ops.example.com:8443/x.png";
        QTest::newRow("rooted path") << "/uploads/a.jpg" << origin + "/uploads/a.jpg";
        QTest::newRow("bare path is not a host") << "uploads/a.jpg" << origin + "/uploads/a.jpg";
        QTest::newRow("path with query") << "files/a.jpg?v=2" << origin + "/files/a.jpg?v=2";
        // The leading slashes shrink to one, so what would have been a host becomes the first path
        // segment under the origin.
        QTest::newRow("scheme-relative stays on the origin") << "//evil.example.net/a.jpg" << origin + "/evil.example.net/a.jpg";
        QTest::newRow("file scheme") << "file:///etc/passwd" << "-";
        QTest::newRow("ftp scheme") << "ftp://files.example.com/a.jpg" << "-";
        QTest::newRow("data scheme") << "data:image/png;base64,AAAA" << "-";
        QTest::newRow("blank") << "  " << "-";
    }
    void imageAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const std::optional<QUrl> got = imageAddress(address, QStringLiteral("https://ops.example.com:8443"));
        if (expected == QLatin1String("-")) {
            // The conditional keeps the message from reading an empty optional.
            QVERIFY2(!got, qPrintable(got ? got->toString() : QString()));
            return;
        }
        QVERIFY(got);
        QCOMPARE(got->toString(QUrl::FullyEncoded), expected);
    }

    // A slash or question mark in the source type must not split the path or start a query, so
    // they become %2F and %3F. Dots are not changed by percent-encoding, so a ".." segment is
    // refused with an exception instead.
    void writePathsEncodeTheirSegments()
    {
        WorkFeedItem p = post("WARE/HOUSE?x", 7, {}, {});
        QCOMPARE(postPath(p, "like"), QStringLiteral("/api/v1/work-feed/WARE%2FHOUSE%3Fx/7/like"));
        p.sourceType = QStringLiteral("..");
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, postPath(p, "like"));
    }
};

// The guiless main creates no GUI application, which is enough because the rules need only values
// such as QColor and QUrl and no widgets.
QTEST_GUILESS_MAIN(TestWorkFeedRules)
#include "tst_work_feed_rules.moc"
