// The work feed page against the test backend: loading, chips and filters, cards with images,
// comments and progress, the gallery and the comment sheet, likes and comments sent, queued
// offline and answered late, opening records, and which image requests carry the token.
#include "features/equipment/equipment_detail_page.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/work_feed/work_feed_gallery.h"
#include "widgets/lazy_card_list_view.h"
#include "features/work_feed/work_feed_page.h"
#include "features/work_feed/work_feed_post_card.h"
#include "features/work_feed/work_feed_rules.h"
#include "work_feed_fixture.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "core/storage/secure_storage.h"
#include "support/widget_fixture_helpers.h"
#include "widgets/network_image_view.h"
#include "widgets/ops_search_box.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::feedtest;

namespace {

// Drives a real feed page inside a navigator against a test backend, then checks both what the
// page shows and which requests reached the backend. The fixture opens the page and returns once a
// first load has ended; tests then look posts up by source type and id and reach their cards
// through the page. Accounts, posts and load faults therefore have to be in place before the page
// is opened. Each test builds its own fixture, so backend state, queued rows and faults start
// afresh. Looked-up posts are copies, so a test fetches them again after each action whose effect
// it wants to see.
struct Feed : FeedFixture {
    WorkFeedPage *open()
    {
        // The member is a QPointer, so it turns null if the navigator deletes the page; the wait
        // below checks it before each use.
        page = new WorkFeedPage(client.get(), session.get());
        navigator.setFirstPage(page);
        navigator.show();
        const int before = 0;
        // A load answered with an error counts too, which is what lets
        // failedFirstLoadShowsTheError come through here. qFatal ends the whole run, because
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
        if (!QTest::qWaitFor([this] { return page && page->loadCount() > before; }, Wait)) qFatal("the feed did not load");
        return page;
    }
    // Closes the page and opens a new one.
    WorkFeedPage *reopen()
    {
        // The placeholder pushes the old page out before the next one is built, so the new page
        // has to get its posts from the backend or the cache and not from the old page's memory.
        navigator.setFirstPage(new QWidget);
        QCoreApplication::processEvents();
        return open();
    }
    // Searches all loaded posts, not just those the filter lets through. The result is a copy: a
    // like or comment made later does not show in it, and the caller has to ask again.
    std::optional<WorkFeedItem> post(const QString &type, qint64 id) const
    {
        for (const WorkFeedItem &p : page->posts())
            if (p.sourceType == type && p.sourceId == id) return p;
        return std::nullopt;
    }
    // The last post of the list with `count` images.
    std::optional<WorkFeedItem> postWithImages(qsizetype count) const
    {
        std::optional<WorkFeedItem> found;
        for (const WorkFeedItem &p : page->posts())
            if (p.imageUrls.size() == count) found = p;
        return found;
    }
    // Cards are rebuilt when their post changes, so a pointer from here is good only until the
    // next like or comment; tests call this again afterwards. They also check for null before
    // using it.
    QWidget *card(const QString &type, qint64 id) { return page->showPost(type, id); }
    QString countOf(const QString &category) const
    {
        auto *chip = find<Chip>(QStringLiteral("categoryChip_") + category);
        // A missing chip or label yields a text, so the comparison in the test fails with a
        // readable value instead of a crash on a null pointer.
        if (!chip) return QStringLiteral("<missing>");
        auto *count = chip->findChild<QLabel *>(QStringLiteral("categoryCount"));
        return count ? count->text() : QStringLiteral("<missing>");
    }
    QStringList visibleIds() const
    {
        QStringList out;
        for (const WorkFeedItem &p : page->visibleItems()) out << QString::number(p.sourceId);
        return out;
    }
    // Types a comment into the open dialog and sends it.
    bool sendComment(const QString &text)
    {
        // comment() runs detached, so the dialog may not be there yet when this is called; the
        // field is polled for.
        if (!QTest::qWaitFor([this] { return find<QPlainTextEdit>(QStringLiteral("commentField")) != nullptr; }, Wait)) return false;
        find<QPlainTextEdit>(QStringLiteral("commentField"))->setPlainText(text);
        auto *send = find<QPushButton>(QStringLiteral("commentSend"));
        if (!send) return false;
        // True means only that the button was clicked. The request, its answer and even the
        // acceptance of the text are for the caller to check, as blankCommentIsNotSent does.
        send->click();
        return true;
    }
    // The same path serves to count requests and to inject faults, so both always name the same
    // endpoint.
    QString likePath(qint64 id, const QString &type = QStringLiteral("MAINTENANCE")) const
    {
        return QStringLiteral("/api/v1/work-feed/%1/%2/like").arg(type).arg(id);
    }

    QPointer<WorkFeedPage> page;
};

// The post most tests work on. Its comment count is fixed at seven, while its like count is read
// from the page at run time and never written out.
const qint64 Seven = TestBackendWorkFeed::SevenCommentsMaintenanceId;

// The object name of that post's card, used to count how many cards for one post hang in the
// list's viewport.
QString WorkFeedPostCardName()
{
    return QStringLiteral("postCard_MAINTENANCE_%1").arg(Seven);
}

} // namespace

// QVERIFY and QCOMPARE leave the slot on failure, so the null check before a dereference turns a
// missing widget into a failed test rather than a crash. Keep that order when adding steps.
class TestWorkFeedPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One page is carried through a chain of filter changes. Category, status and search text
    // combine, so each step starts from whatever the one before left selected.
    void loadsChipsAndFilters()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        QCOMPARE(page->posts().size(), 40);
        QVERIFY(!page->error());
        QCOMPARE(f.countOf("ALL"), QStringLiteral("  40"));
        QCOMPARE(f.countOf("MAINTENANCE"), QStringLiteral("  10"));
        QCOMPARE(f.countOf("PROCUREMENT"), QStringLiteral("  20"));
        QCOMPARE(f.countOf("WAREHOUSE"), QStringLiteral("  10"));
        // The four categories add up to 10 + 20 + 10 + 10 = 50 while the page holds 40 posts. They
        // overlap, so their sum must not be expected to match the total.
        QCOMPARE(f.countOf("LOGISTICS"), QStringLiteral("  10"));
        QCOMPARE(page->visibleItems().size(), 40);
        // Only the rows in view have cards.
        QTRY_VERIFY_WITH_TIMEOUT(page->listView()->builtCount() > 0, Wait);
        QVERIFY(page->listView()->builtCount() < 40);
        // A new filter that keeps a post in view keeps its card; the others are let go.
        QPointer<QWidget> firstCard = page->listView()->card(0);
        // Held in a QPointer, so that a deleted card becomes null instead of a dangling address.
        QVERIFY(firstCard);
        f.find<Chip>(QStringLiteral("statusChip_ALL"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->listView()->card(0), Wait);
        // Compares identity, not content. Had the card been deleted and built anew, the QPointer
        // would be null and this would fail even if the new card landed at the same address.
        QCOMPARE(page->listView()->card(0), firstCard.data());
        // Cards are direct children of the viewport, so counting those finds any that were dropped
        // from the list but not deleted. Polled, because the deletion may come after the filter
        // change.
        QTRY_COMPARE_WITH_TIMEOUT(int(page->listView()->viewport()->findChildren<detail::WorkFeedPostCard *>(Qt::FindDirectChildrenOnly).size()),
                                  page->listView()->builtCount(), Wait);

        auto *warehouseChip = f.find<QPushButton>(QStringLiteral("warehouseTypeChip"));
        QVERIFY(warehouseChip);
        // The type chip belongs to the warehouse category alone and stays hidden until that
        // category is chosen.
        QVERIFY(!warehouseChip->isVisible());
        f.find<Chip>(QStringLiteral("categoryChip_WAREHOUSE"))->click();
        QVERIFY(warehouseChip->isVisible());
        QCOMPARE(page->visibleItems().size(), 10);
        warehouseChip->click();
        auto *menu = f.find<QMenu>(QStringLiteral("warehouseTypeMenu"));
        QVERIFY(menu);
        QAction *transfer = menu->findChild<QAction *>(QStringLiteral("warehouseType_TRANSFER"));
        QVERIFY(transfer);
        transfer->trigger();
        // The filter holds the code "TRANSFER", while the chip shows its translated label; the two
        // are checked apart.
        QCOMPARE(page->filter().warehouseType, std::optional<QString>(QStringLiteral("TRANSFER")));
        QCOMPARE(warehouseChip->text(), QStringLiteral("转库"));
        for (const WorkFeedItem &p : page->visibleItems()) QCOMPARE(p.businessType, QStringLiteral("TRANSFER"));
        // Another category clears the type; back at "仓库单" every type shows again.
        f.find<Chip>(QStringLiteral("categoryChip_MAINTENANCE"))->click();
        // The type has to go together with its chip: left in place, it would go on narrowing the
        // list with no visible control to undo it.
        QVERIFY(!page->filter().warehouseType);
        QVERIFY(!warehouseChip->isVisible());
        f.find<Chip>(QStringLiteral("categoryChip_WAREHOUSE"))->click();
        // Ten again, the same number as before a type was picked, which shows that the type did
        // not come back with the category.
        QCOMPARE(page->visibleItems().size(), 10);
        // Clicking the selected chip keeps it selected.
        f.find<Chip>(QStringLiteral("categoryChip_WAREHOUSE"))->click();
        QVERIFY(f.find<Chip>(QStringLiteral("categoryChip_WAREHOUSE"))->isChecked());

        // Back to all categories first, as a status filter would otherwise be combined with the
        // warehouse one.
        f.find<Chip>(QStringLiteral("categoryChip_ALL"))->click();
        f.find<Chip>(QStringLiteral("statusChip_CANCELLED"))->click();
        // The loop below passes on an empty list, so the list has to be shown to hold something
        // first.
        QVERIFY(!page->visibleItems().isEmpty());
        for (const WorkFeedItem &p : page->visibleItems()) QCOMPARE(p.statusGroup, QStringLiteral("CANCELLED"));
        f.find<Chip>(QStringLiteral("statusChip_ALL"))->click();

        // The search filters at every keystroke; counts stay.
        QLineEdit *search = f.find<OpsSearchBox>(QStringLiteral("workFeedSearch"))->lineEdit();
        // Typed in lower case and only in part, yet it has to find the code EQ-BM-003: the search
        // ignores case and matches fragments.
        QTest::keyClicks(search, QStringLiteral("eq-bm"));
        QVERIFY(!page->visibleItems().isEmpty());
        for (const WorkFeedItem &p : page->visibleItems()) QCOMPARE(p.subjectCode, std::optional<QString>(QStringLiteral("EQ-BM-003")));
        QCOMPARE(f.countOf("ALL"), QStringLiteral("  40"));
        search->clear();
        QTest::keyClicks(search, QStringLiteral("zzqq-none"));
        // The list is already empty when the last key click returns, while the label below is
        // polled until it shows.
        QVERIFY(page->visibleItems().isEmpty());
        QTRY_VERIFY(f.find<QLabel>(QStringLiteral("workFeedEmpty"))->isVisible());
    }

    // Each image of a post, in its tile and in the gallery, is named for screen readers by its
    // place among the post's images in the display language; a tile is a button, the gallery's
    // arrows and its close button are named too.
    void imageNamesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("fifth");
        QTest::addColumn<QString>("sixth");
        QTest::addColumn<QString>("next");
        QTest::newRow("zh") << "zh" << "照片 5/12" << "照片 6/12" << "下一张";
        QTest::newRow("en") << "en" << "Photo 5 of 12" << "Photo 6 of 12" << "Next";
        QTest::newRow("fr") << "fr" << "Photo 5 sur 12" << "Photo 6 sur 12" << "Suivante";
    }
    // The page opens in Chinese and switches language afterwards, so the rows test that an already
    // built card takes on new names, not merely that a new card is built with the right ones.
    void imageNamesFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, fifth);
        QFETCH(QString, sixth);
        QFETCH(QString, next);
        // The active locale is static state that outlives the fixture, so it is kept here and put
        // back at the end.
        const QLocale before = TranslationRuntime::activeLocale();
        // Every row starts from Chinese, whatever language it tests. For the "zh" row the switch
        // below therefore changes nothing.
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        {
            // The inner scope destroys the page and its widgets before the locale they use is
            // taken away.
            Feed f;
            f.signInFeed();
            f.open();
            const std::optional<WorkFeedItem> twelve = f.postWithImages(12);
            QVERIFY(twelve);
            QWidget *card = f.card(twelve->sourceType, twelve->sourceId);
            QVERIFY(card);
            // Awaited, so the change is complete before the names are read. The card pointer from
            // before the switch is used on, so the card must be renamed in place and not replaced.
            test::awaitTask(locale->setLanguage(language));
            // Tiles are numbered from zero: imageTile_4 is the fifth picture, hence "5/12".
            auto *tile = card->findChild<NetworkImageView *>(QStringLiteral("imageTile_4"));
            QVERIFY(tile);
            QCOMPARE(tile->accessibleName(), fifth);
            // Asks the accessibility interface as a screen reader would. The widget's accessible
            // name alone would not show that the tile is announced as a button.
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(tile);
            QVERIFY(reader);
            QCOMPARE(reader->role(), QAccessible::Button);
            QCOMPARE(reader->text(QAccessible::Name), fifth);
            // Opens the gallery from the keyboard, as the button role promises. The gallery is
            // looked up right after, without waiting.
            QTest::keyClick(tile, Qt::Key_Return);
            auto *gallery = f.find<detail::WorkFeedGallery>(QStringLiteral("workFeedGallery"));
            QVERIFY(gallery);
            QVERIFY(gallery->currentView());
            QCOMPARE(gallery->currentView()->accessibleName(), fifth);
            QTest::keyClick(gallery, Qt::Key_Right);
            // One step right moves from the fifth picture to the sixth, and the name has to move
            // with it.
            QCOMPARE(gallery->currentView()->accessibleName(), sixth);
            QStringList tips;
            for (QToolButton *b : gallery->findChildren<QToolButton *>()) tips << b->toolTip();
            QVERIFY2(tips.contains(next), qPrintable(tips.join(u'|')));
            // An empty entry would be a button without a name, so each tool button in the gallery
            // needs a tip, not only the "next" arrow.
            QVERIFY(!tips.contains(QString()));
        }
        // Removes the installed locale before the earlier one is made active again. Other tests
        // compare Chinese texts and would be upset by a language left over from here.
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    // Apart from the seven-comment post, the posts are picked by what they contain, such as their
    // number of images or status, so the sample data may be reordered without breaking this.
    void cardsShowCommentsProgressAndImages()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();

        // Seven comments: two left out, the last five shown, all seven in the sheet.
        QWidget *card = f.card("MAINTENANCE", Seven);
        QVERIFY(card);
        auto *more = card->findChild<QPushButton *>(QStringLiteral("moreCommentsLink"));
        QVERIFY(more);
        // Seven comments less the five shown leaves 2. The number is read from a property, so the
        // check does not depend on the wording of the link.
        QCOMPARE(more->property("hiddenCount").toInt(), 2);
        const QList<QLabel *> contents = card->findChildren<QLabel *>(QStringLiteral("commentContent"));
        QCOMPARE(contents.size(), 5);
        // The five shown are the newest: with seven in order, the first label holds the third
        // comment and the last label the seventh.
        QCOMPARE(contents.first()->text(), QStringLiteral("备件库里还有两套轴承。"));
        QCOMPARE(contents.last()->text(), QStringLiteral("停机时长已记入报表。"));
        more->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("allCommentsSheet")), Wait);
        QWidget *sheet = f.find(QStringLiteral("allCommentsSheet"));
        // The sheet's labels have an object name of their own, so the five on the card cannot be
        // mistaken for them.
        QCOMPARE(sheet->findChildren<QLabel *>(QStringLiteral("sheetCommentContent")).size(), 7);
        auto *title = sheet->findChild<QWidget *>(QStringLiteral("allCommentsTitle"));
        QVERIFY(title);
        QVERIFY(title->findChildren<QLabel *>().first()->text().startsWith(QStringLiteral("MO-202612-")));
        f.find<QAbstractButton>(QStringLiteral("allCommentsClose"))->click();
        // The sheet may take a while to go after the click, so its absence is polled for before
        // the next part starts.
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("allCommentsSheet")), Wait);

        // Twelve images: nine tiles, the ninth veiled with "+3"; the gallery has all twelve.
        const std::optional<WorkFeedItem> twelve = f.postWithImages(12);
        QVERIFY(twelve);
        card = f.card(twelve->sourceType, twelve->sourceId);
        QVERIFY(card);
        QWidget *grid = card->findChild<QWidget *>(QStringLiteral("imageGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->property("columns").toInt(), 3);
        QCOMPARE(grid->findChildren<NetworkImageView *>().size(), 9);
        QWidget *veil = card->findChild<QWidget *>(QStringLiteral("imageOverflow"));
        QVERIFY(veil);
        // 12 images less 9 tiles gives 3. The veiled ninth picture has a tile and is not counted
        // among the three.
        QCOMPARE(veil->accessibleName(), QStringLiteral("+3"));
        // Numbered from zero, the ninth tile is imageTile_8.
        QCOMPARE(veil->parentWidget()->objectName(), QStringLiteral("imageTile_8"));
        auto *tile = card->findChild<NetworkImageView *>(QStringLiteral("imageTile_4"));
        QVERIFY(tile);
        QTRY_COMPARE_WITH_TIMEOUT(tile->state(), NetworkImageView::State::Loaded, Wait);
        // Emits the signal directly, which tests only the link from tile to gallery. Real mouse
        // events are tested in imageTapOnACardHalfBelowTheList.
        Q_EMIT tile->clicked();
        auto *gallery = f.find<detail::WorkFeedGallery>(QStringLiteral("workFeedGallery"));
        QVERIFY(gallery);
        QCOMPARE(gallery->count(), 12);
        QCOMPARE(gallery->currentIndex(), 4);
        QTest::keyClick(gallery, Qt::Key_Right);
        QCOMPARE(gallery->currentIndex(), 5);
        // An index past the end is clamped to the last picture: 99 becomes 11 for twelve images.
        gallery->setCurrentIndex(99);
        QCOMPARE(gallery->currentIndex(), 11);
        QVERIFY(gallery->currentView());
        QTRY_COMPARE_WITH_TIMEOUT(gallery->currentView()->state(), NetworkImageView::State::Loaded, Wait);
        QTest::keyClick(gallery, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("workFeedGallery")), Wait);

        // Two images: two columns.
        const std::optional<WorkFeedItem> two = f.postWithImages(2);
        QVERIFY(two);
        card = f.card(two->sourceType, two->sourceId);
        QVERIFY(card);
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("imageGrid"))->property("columns").toInt(), 2);

        // A completed post shows its last step with a full bar; a cancelled one no progress.
        for (const WorkFeedItem &p : page->posts()) {
            // Posts without steps are passed over, since the bar is expected only where there is
            // progress to show.
            if (p.statusGroup == QLatin1String("COMPLETED") && !p.progressSteps.isEmpty()) {
                card = f.card(p.sourceType, p.sourceId);
                QVERIFY(card);
                auto *bar = card->findChild<QProgressBar *>(QStringLiteral("progressBar"));
                QVERIFY(bar);
                QCOMPARE(bar->value(), bar->maximum());
                break;
            }
        }
        for (const WorkFeedItem &p : page->posts()) {
            if (p.statusGroup == QLatin1String("CANCELLED")) {
                card = f.card(p.sourceType, p.sourceId);
                QVERIFY(card);
                // Looked up by name within this one card, so bars on neighbouring cards do not
                // matter.
                QVERIFY(!card->findChild<QProgressBar *>(QStringLiteral("progressBar")));
                break;
            }
        }
    }

    // One post gets five kinds of image address, and a second backend stands in for a foreign
    // server. Each tile's final state is compared together with the requests that each server saw.
    void imageRequestsCarryTheTokenOnlyToTheBackend()
    {
        Feed f;
        TestBackend other;
        QVERIFY(other.start());
        // Answers any GET with a picture, so a request for an unexpected path would succeed and be
        // journalled here, where the count at the end catches it.
        other.routePrefix("GET", QStringLiteral("/"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", TestBackendWorkFeed::samplePng(40, 30, 0x336699));
        });
        Json posts = TestBackendWorkFeed::samplePosts();
        Json &first = posts[0];
        // In order: a path without a leading slash, a rooted path, an address on the other server,
        // an address with a scheme that is not loaded, and a full address on the backend itself.
        // The first must become "/uploads/work-feed/bare.png" on the backend.
        first["imageUrls"] = Json::array({"uploads/work-feed/bare.png", "/uploads/work-feed/rooted.png",
                                          (other.origin() + QStringLiteral("/elsewhere.png")).toStdString(),
                                          (QStringLiteral("ftp://127.0.0.1:%1/ftp.png").arg(other.port())).toStdString(),
                                          (f.backend.origin() + QStringLiteral("/uploads/work-feed/absolute.png")).toStdString()});
        f.feed.setPosts(posts);
        f.signInFeed();
        WorkFeedPage *page = f.open();
        const qint64 id = first["sourceId"].get<qint64>();
        QWidget *card = f.card("MAINTENANCE", id);
        QVERIFY(card);

        // What one tile should come to. A null path means that no request is expected, so only the
        // tile's state is checked.
        struct Row {
            const char *tile;
            const char *path;
            bool onBackend;
            NetworkImageView::State state;
        };
        const Row rows[] = {
            {"imageTile_0", "/uploads/work-feed/bare.png", true, NetworkImageView::State::Loaded},
            {"imageTile_1", "/uploads/work-feed/rooted.png", true, NetworkImageView::State::Loaded},
            {"imageTile_2", "/elsewhere.png", false, NetworkImageView::State::Loaded},
            {"imageTile_3", nullptr, false, NetworkImageView::State::Broken},
            {"imageTile_4", "/uploads/work-feed/absolute.png", true, NetworkImageView::State::Loaded},
        };
        // Read after the page has loaded, so it is the token the session holds by then; the header
        // must match it exactly, not merely be present.
        const QByteArray bearer = "Bearer " + f.auth.latestAccessToken(TestBackendWorkFeed::FeedUserId).toUtf8();
        for (const Row &row : rows) {
            auto *tile = card->findChild<NetworkImageView *>(QString::fromLatin1(row.tile));
            QVERIFY2(tile, row.tile);
            QTRY_COMPARE_WITH_TIMEOUT(tile->state(), row.state, Wait);
            if (!row.path) continue;
            const QList<TestRequest> got = (row.onBackend ? f.backend : other).requests("GET", QString::fromLatin1(row.path));
            // Exactly one request per picture: a retry, or a first try without the token, would
            // show up as a second one.
            QVERIFY2(got.size() == 1, row.path);
            if (row.onBackend)
                QCOMPARE(got.first().header("Authorization"), bearer);
            else
                QVERIFY2(!got.first().hasHeader("Authorization") && !got.first().hasHeader("Cookie"), row.path);
        }
        // Nothing reached the second origin but the one picture, and no request named a host
        // made of the bare path.
        QCOMPARE(other.journal().size(), 1);
        for (const TestRequest &r : other.journal()) QVERIFY(!r.hasHeader("Authorization"));
        // A picture that cannot be shown is the tile's matter and must not become an error of the
        // page.
        QVERIFY(page->error() == std::nullopt);
    }

    // Follows one post through a like, a comment and an unlike. Each time the page shows its own
    // guess first and then replaces it with the backend's answer.
    void likeAndCommentAnsweredByTheBackend()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        // Meanwhile the backend took likes of others: its answer is the truth, not the local count.
        const qint64 before = p->social.likeCount;
        Json posts = TestBackendWorkFeed::samplePosts();
        for (Json &post : posts)
            if (post["sourceId"] == Seven) post["social"]["likeCount"] = before + 40;
        f.feed.setPosts(posts);
        // The task starts running at once and is deliberately not awaited yet: the check for n + 1
        // has to happen before the event loop can deliver the answer.
        QCoro::Task<> liking = page->toggleLike(*p);
        p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        QCOMPARE(p->social.likeCount, before + 1); // shown at once
        test::awaitTask(std::move(liking));
        p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        QVERIFY(p->social.likedByCurrentUser);
        QCOMPARE(p->social.likeCount, before + 41);
        QVERIFY(p->social.likedByNames.contains(QStringLiteral("调度员 刘洋")));
        const QList<TestRequest> likes = f.backend.requests("POST", f.likePath(Seven));
        QCOMPARE(likes.size(), 1);
        // The body names the state wanted, not a switch to flip, so its meaning does not depend on
        // what the backend held before.
        QCOMPARE(QString::fromStdString(likes.first().json().dump()), QStringLiteral("{\"liked\":true}"));
        QWidget *card = f.card("MAINTENANCE", Seven);
        QVERIFY(card);
        auto *likeButton = card->findChild<QPushButton *>(QStringLiteral("likeButton"));
        QVERIFY(likeButton);
        QCOMPARE(likeButton->text(), QString::number(before + 41));
        QCOMPARE(likeButton->property("liked").toBool(), true);

        // A comment: shown at once with a negative id, then the backend's list takes its place.
        f.clock->advanceMillis(1);
        // Detached because comment() does not finish until its dialog is answered; awaiting it
        // here would wait for text that is typed only on the next line.
        startDetached(page->comment(*p));
        QVERIFY(f.sendComment(QStringLiteral("  下午三点复查  ")));
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.count("POST", QStringLiteral("/api/v1/work-feed/MAINTENANCE/%1/comments").arg(Seven)), 1, Wait);
        const Json body = f.backend.requests("POST", QStringLiteral("/api/v1/work-feed/MAINTENANCE/%1/comments").arg(Seven)).first().json();
        // The blanks typed around the text are trimmed before it is sent.
        QCOMPARE(QString::fromStdString(body["content"].get<std::string>()), QStringLiteral("下午三点复查"));
        // Only the prefix with the user id is fixed; the rest of the request id differs from one
        // comment to the next and is left unchecked.
        QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>())
                    .startsWith(QStringLiteral("wf-%1-").arg(TestBackendWorkFeed::FeedUserId)));
        // The size alone proves nothing, since the local copy already makes it eight. Only a
        // positive id shows that the backend's list has taken its place.
        QTRY_VERIFY_WITH_TIMEOUT(f.post("MAINTENANCE", Seven) && f.post("MAINTENANCE", Seven)->social.comments.size() == 8 &&
                                     f.post("MAINTENANCE", Seven)->social.comments.last().id > 0,
                                 Wait);
        QCOMPARE(f.post("MAINTENANCE", Seven)->social.comments.last().content, QStringLiteral("下午三点复查"));
        // The answer to a comment brings a new social block, and the like given earlier must
        // survive it.
        QVERIFY(f.post("MAINTENANCE", Seven)->social.likedByCurrentUser);

        // The card's own button: the card is rebuilt while its click is handled.
        card = f.card("MAINTENANCE", Seven);
        QVERIFY(card);
        card->findChild<QPushButton *>(QStringLiteral("likeButton"))->click();
        // Read straight after the click, with no waiting, so this is the page's own guess again.
        QVERIFY(!f.post("MAINTENANCE", Seven)->social.likedByCurrentUser);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.count("POST", f.likePath(Seven)), 2, Wait);
        // The unlike takes n + 41 back to n + 40. The card is looked up on every poll, because the
        // answer replaces it and an old pointer would show the old number.
        QTRY_VERIFY_WITH_TIMEOUT(f.card("MAINTENANCE", Seven) &&
                                     f.card("MAINTENANCE", Seven)->findChild<QPushButton *>(QStringLiteral("likeButton"))->text() ==
                                         QString::number(before + 40),
                                 Wait);
        // Asks the backend's own record, so the unlike is known to have been stored and not just
        // displayed.
        QVERIFY(!f.feed.social("MAINTENANCE", Seven, TestBackendWorkFeed::FeedUserId)["likedByCurrentUser"].get<bool>());
        // One card per post: the replaced ones are gone.
        QTRY_COMPARE_WITH_TIMEOUT(int(page->listView()->viewport()->findChildren<QWidget *>(WorkFeedPostCardName()).size()), 1, Wait);
    }

    void commentNeedsTextAndPermission()
    {
        Feed f;
        // An account with this permission alone may read the feed but neither like nor comment. It
        // has to exist before the sign-in below.
        f.addAccount(70, QStringLiteral("reader"), {QStringLiteral("WORKFEED")});
        f.signIn(QStringLiteral("reader"));
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        test::awaitTask(page->toggleLike(*p));
        QCOMPARE(f.snack(), QStringLiteral("当前账号没有点赞工作动态的权限"));
        // Can be awaited directly, unlike in the other tests: without the permission it returns
        // before any dialog opens.
        test::awaitTask(page->comment(*p));
        QCOMPARE(f.snack(), QStringLiteral("当前账号没有评论工作动态的权限"));
        QCOMPARE(f.backend.count("POST", f.likePath(Seven)), 0);
        QVERIFY(!f.find(QStringLiteral("workFeedCommentDialog")));
    }

    void blankCommentIsNotSent()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        startDetached(page->comment(*p));
        // Gives true even so, since the button was there and was clicked; the checks below show
        // that nothing came of it.
        QVERIFY(f.sendComment(QStringLiteral("   ")));
        // "发送" with a blank text does nothing: the dialog stays until cancelled.
        QVERIFY(f.find(QStringLiteral("workFeedCommentDialog")));
        // Cancelling also lets the detached comment() come to its end while the page still exists.
        f.find<QPushButton>(QStringLiteral("commentCancel"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("workFeedCommentDialog")), Wait);
        // Still seven, so no local copy was added either.
        QCOMPARE(f.post("MAINTENANCE", Seven)->social.comments.size(), 7);
        QCOMPARE(f.backend.count("POST", QStringLiteral("/api/v1/work-feed/MAINTENANCE/%1/comments").arg(Seven)), 0);
    }

    // Three stages: like and comment without a network, open the page again still without one,
    // then send both and load what the backend made of them.
    void queuedOfflineStaysAfterReopenAndGivesWayAfterReplay()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        const qint64 likes = p->social.likeCount;

        // Stopped only after the first load, so the posts are already on the page and in the
        // cache.
        f.backend.stop();
        // Finishes without an answer from the backend: a like that cannot be sent is queued and
        // counts as done.
        test::awaitTask(page->toggleLike(*p));
        QCOMPARE(f.snack(), QStringLiteral("点赞已保存在手机，联网后自动同步"));
        f.clock->advanceMillis(1);
        // Fetches the post anew, as p was copied before the like and still shows it as not liked.
        startDetached(page->comment(*f.post("MAINTENANCE", Seven)));
        QVERIFY(f.sendComment(QStringLiteral("离线评论")));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("评论已保存在手机，联网后自动同步"), Wait);
        // One queued row for the like and one for the comment.
        QCOMPARE(f.rows().size(), 2);

        // Reopened without network: the rewritten cache holds both.
        page = f.reopen();
        p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        QVERIFY(!page->error());
        QVERIFY(p->social.likedByCurrentUser);
        QCOMPARE(p->social.likeCount, likes + 1);
        QCOMPARE(p->social.comments.size(), 8);
        QCOMPARE(p->social.comments.last().content, QStringLiteral("离线评论"));
        // The negative id still marks the comment as local after its way through the cache.
        QVERIFY(p->social.comments.last().id < 0);
        QCOMPARE(p->social.comments.last().authorName, QStringLiteral("调度员 刘洋"));

        // Sent after the network returns; the next load shows the backend's block.
        QVERIFY(f.backend.resume());
        // Awaited, so both rows have been sent and removed before the queue is counted.
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 0);
        test::awaitTask(page->reload());
        p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        QVERIFY(p->social.likedByCurrentUser);
        // Eight and not nine: the seven old comments plus the backend's copy of the new one, with
        // the local copy gone.
        QCOMPARE(p->social.comments.size(), 8);
        QVERIFY(p->social.comments.last().id > 0);
        QCOMPARE(p->social.comments.last().content, QStringLiteral("离线评论"));
    }

    void onlyTheLatestLikeAnswerLands()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        // The rest depends on this start: from "not liked" the first call is a like and the second
        // an unlike.
        QVERIFY(!p->social.likedByCurrentUser);
        // Holds back one reply only; the second request to the same path is answered normally.
        f.backend.injectFault(f.likePath(Seven), TestFault::holdHead());
        QCoro::Task<> first = page->toggleLike(*p); // like: its answer is held back
        // The first request must have reached the backend and taken the fault before the second is
        // sent, or the wrong one could be held.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, Wait);
        // The second toggle works from the post it is given, so it needs the copy that is already
        // liked to become an unlike.
        p = f.post("MAINTENANCE", Seven);
        QVERIFY(p && p->social.likedByCurrentUser);
        test::awaitTask(page->toggleLike(*p)); // unlike, answered at once
        QVERIFY(!f.post("MAINTENANCE", Seven)->social.likedByCurrentUser);
        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        // Waits until the late answer has been dealt with. A check made earlier would pass merely
        // because the answer had not arrived.
        test::awaitTask(std::move(first));
        // The earlier answer ("liked") came last and is not applied.
        QVERIFY(!f.post("MAINTENANCE", Seven)->social.likedByCurrentUser);
    }

    void refusedLikeReloadsAndShowsTheText()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        std::optional<WorkFeedItem> p = f.post("MAINTENANCE", Seven);
        QVERIFY(p);
        f.backend.injectFault(f.likePath(Seven), TestFault::status(409, Json{{"message", "动态已关闭"}}));
        // Taken after opening, so the first load is not counted.
        const int loads = page->loadCount();
        test::awaitTask(page->toggleLike(*p));
        QCOMPARE(f.snack(), QStringLiteral("动态已关闭"));
        // Exactly one more load, already finished when toggleLike returns.
        QCOMPARE(page->loadCount(), loads + 1);
        // The like shown at first has been undone, as the reload brought back the backend's state.
        QVERIFY(!f.post("MAINTENANCE", Seven)->social.likedByCurrentUser);
    }

    // A card whose images reach below the list: a tap on a visible part of an image opens the
    // gallery at that image, the list does not move and the record is not opened.
    // Cards kept through a new filter sit in their rows at their own heights, none missing
    // in view, whether the filter keeps, drops or brings back the posts in view.
    void keptCardsFillTheirRowsAfterEachFilter()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        LazyCardListView *list = page->listView();
        // Tells whether each row in view has a visible card lying inside it at the right height.
        // One bad row is enough for false, so the callers poll until the layout has settled.
        auto placed = [list] {
            const QRect view = list->viewport()->rect();
            int shown = 0;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect r = list->visualRect(list->model()->index(row, 0));
                // Rows outside the view may have no card at all, since cards are built only as
                // needed.
                if (!r.intersects(view)) continue;
                QWidget *c = list->card(row);
                if (!c || !c->isVisible() || !r.contains(c->geometry())) return false;
                // A row is as tall as its card plus the gap; a height kept from another post in
                // that row would show here.
                if (r.height() != list->rowHeight(row) + LazyCardListView::RowGap) return false;
                ++shown;
            }
            // A view without rows would pass all the checks above, so at least one row has to be
            // in it.
            return shown > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(placed(), Wait);
        // Each narrowing filter is followed by one that widens the list again, so posts are
        // dropped and brought back, once by status and twice by category.
        const QStringList chips{QStringLiteral("categoryChip_MAINTENANCE"), QStringLiteral("categoryChip_ALL"),
                                QStringLiteral("statusChip_CANCELLED"), QStringLiteral("statusChip_ALL"),
                                QStringLiteral("categoryChip_WAREHOUSE"), QStringLiteral("categoryChip_ALL")};
        for (const QString &chip : chips) {
            f.find<Chip>(chip)->click();
            QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(chip), Wait);
        }
        // Scrolled to the end, then fewer posts than the place scrolled to.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(placed(), Wait);
        f.find<Chip>(QStringLiteral("categoryChip_MAINTENANCE"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(placed(), Wait);
    }

    void imageTapOnACardHalfBelowTheList()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        const std::optional<WorkFeedItem> twelve = f.postWithImages(12);
        QVERIFY(twelve);
        QWidget *card = f.card(twelve->sourceType, twelve->sourceId);
        QVERIFY(card);
        auto *list = page->findChild<LazyCardListView *>();
        QVERIFY(list);
        auto *tile = card->findChild<NetworkImageView *>(QStringLiteral("imageTile_1"));
        QVERIFY(tile);
        QTRY_COMPARE_WITH_TIMEOUT(tile->state(), NetworkImageView::State::Loaded, Wait);
        // Only the tile's top 20 pixels in view, at the bottom of the list.
        QWidget *viewport = list->viewport();
        // The window is shortened so that the viewport ends 20 pixels below the tile's top. With a
        // viewport of 600 and the tile at 300, 280 pixels go and 320 remain.
        QScrollBar *bar = list->verticalScrollBar();
        // A window just tall enough, then the list scrolled to put the tile there.
        f.navigator.resize(f.navigator.width(),
                           f.navigator.height() - viewport->height() + tile->mapTo(viewport, QPoint(0, 0)).y() + 20);
        // Each poll measures the distance, corrects the scroll position and succeeds only once a
        // later measurement gives zero. With a viewport of 600 and the tile at 500, off is 500 -
        // 580 = -80, so the list scrolls back by 80 and the tile moves down to 580.
        QTRY_VERIFY([&] {
            const int off = tile->mapTo(viewport, QPoint(0, 0)).y() - (viewport->height() - 20);
            if (off != 0) bar->setValue(bar->value() + off);
            return off == 0;
        }());
        const int scrolled = bar->value();
        // Uses the string form because the card is held as a plain QWidget, which has no such
        // signal at compile time. The isValid() check catches a misspelt or renamed signal, which
        // would otherwise count zero forever.
        QSignalSpy records(card, SIGNAL(openRecord()));
        QVERIFY(records.isValid());
        // Eight pixels down lies within the 20 that are in view.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 8));
        auto *gallery = f.find<detail::WorkFeedGallery>(QStringLiteral("workFeedGallery"));
        QVERIFY(gallery);
        QCOMPARE(gallery->currentIndex(), 1);
        QCOMPARE(records.size(), 0);
        // The tap must not make the list scroll to bring the whole tile or card into view.
        QCOMPARE(bar->value(), scrolled);
        QTest::keyClick(gallery, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("workFeedGallery")), Wait);
        // Checked after the gallery has closed: the feed is still the current page, so no record
        // was opened behind it.
        QCOMPARE(f.navigator.currentPage(), page);
    }

    // Opens a record of each source type and goes back to the feed after each, so every step
    // starts from the same depth. The feed page stays alive underneath and its posts remain valid.
    void opensTheRecords()
    {
        Feed f;
        f.signInFeed();
        WorkFeedPage *page = f.open();
        // Returns a copy, which stays usable while other pages are open. An empty item comes back
        // if there is no post of that type.
        auto first = [&](const QString &type) {
            for (const WorkFeedItem &p : page->posts())
                if (p.sourceType == type) return p;
            return WorkFeedItem();
        };
        auto back = [&] { QVERIFY(f.navigator.pop()); };

        const WorkFeedItem maintenance = first("MAINTENANCE");
        QWidget *card = f.card(maintenance.sourceType, maintenance.sourceId);
        QVERIFY(card);
        // The click starts a read of the order, and the page is pushed only when it has been
        // answered, hence the polling.
        card->findChild<QPushButton *>(QStringLiteral("openRecordButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MaintenanceOrderDetailPage *>(f.navigator.currentPage()), Wait);
        QCOMPARE(qobject_cast<MaintenanceOrderDetailPage *>(f.navigator.currentPage())->order().id, maintenance.sourceId);
        back();

        card = f.card(maintenance.sourceType, maintenance.sourceId);
        QVERIFY(card);
        QVERIFY(maintenance.subjectId);
        card->findChild<QPushButton *>(QStringLiteral("openSubjectButton"))->click();
        // No polling here: the equipment page is pushed within the click and does its loading
        // itself.
        auto *equipment = qobject_cast<EquipmentDetailPage *>(f.navigator.currentPage());
        QVERIFY(equipment);
        QCOMPARE(equipment->equipmentId(), *maintenance.subjectId);
        back();

        const WorkFeedItem procurement = first("PROCUREMENT");
        // Calls the page directly, and awaiting it guarantees that the push has happened.
        test::awaitTask(page->openRecord(procurement));
        auto *order = qobject_cast<ProcurementOrderDetailPage *>(f.navigator.currentPage());
        QVERIFY(order);
        QCOMPARE(order->requestId(), procurement.sourceId);
        // A post need not have a subject, and then no equipment page can be offered for it.
        QVERIFY(!f.post(procurement.sourceType, procurement.sourceId)->subjectId);
        back();

        const WorkFeedItem warehouse = first("WAREHOUSE");
        // A tap on the card does what "查看工单" does.
        card = f.card(warehouse.sourceType, warehouse.sourceId);
        QVERIFY(card);
        QVERIFY(!card->findChild<QPushButton *>(QStringLiteral("openSubjectButton")));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 30, 30));
        auto *list = qobject_cast<WarehouseOrderListPage *>(f.navigator.currentPage());
        QVERIFY(list);
        // The list page is opened with status, type and order id taken from the post, so the order
        // is among the rows its filter shows.
        QCOMPARE(list->status(), std::optional<QString>(warehouse.status));
        QCOMPARE(list->type(), std::optional<QString>(warehouse.businessType));
        QCOMPARE(list->orderId(), std::optional<qint64>(warehouse.sourceId));
        back();

        // An order that cannot be read: its text, nothing pushed. The detail page opened above
        // reads the order once more itself; that read must not take the fault.
        const QString orderPath = QStringLiteral("/api/v1/maintenance-orders/%1").arg(maintenance.sourceId);
        // Two reads of the order: one made by openRecord before the push, the other by the detail
        // page itself.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.count("GET", orderPath), 2, Wait);
        f.backend.injectFault(orderPath,
                              TestFault::status(404, Json{{"message", "工单不存在"}}));
        test::awaitTask(page->openRecord(maintenance));
        QCOMPARE(f.snack(), QStringLiteral("工单不存在"));
        // Only the feed is left on the navigator, so the failed read pushed nothing.
        QCOMPARE(f.navigator.depth(), 1);
    }

    void failedFirstLoadShowsTheError()
    {
        Feed f;
        f.signInFeed();
        // Set before open(), because opening the page sends the first request at once. The fault
        // is used up by that one request.
        f.backend.injectFault(WorkFeedPage::FeedPath, TestFault::status(403, Json{{"message", "无权查看工作动态"}}));
        WorkFeedPage *page = f.open();
        QCOMPARE(page->error(), std::optional<QString>(QStringLiteral("无权查看工作动态")));
        QTRY_VERIFY(f.find<QLabel>(QStringLiteral("workFeedError"))->isVisible());
        QCOMPARE(f.find<QLabel>(QStringLiteral("workFeedError"))->text(), QStringLiteral("无权查看工作动态"));
        // The same path now answers normally, so a successful load has to clear the error and fill
        // the list.
        test::awaitTask(page->reload());
        QVERIFY(!page->error());
        QCOMPARE(page->posts().size(), 40);
    }
};

// Provides main() with a widget application. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestWorkFeedPage)
#include "tst_work_feed_page.moc"
