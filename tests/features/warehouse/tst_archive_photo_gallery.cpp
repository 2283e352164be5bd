// The material photo album against the test backend: the album list, its buttons and counter,
// the storage-location action, saving through the queue and deleting.
#include "features/warehouse/archive_photo_gallery.h"
#include "support/archive_album_fixture.h"
#include "widgets/network_image_view.h"
#include "widgets/photo_preview.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


// Ids run upward from firstId and each id is also part of its photo's address, so a test can tell
// photos apart by either. With the default storageAt of -1 no index matches and every photo is
// GENERAL; photos(100, 5, 0) gives ids 100 to 104 with 100 as the storage-location photo. A count
// of 0 gives an empty array, not null.
Json photos(qint64 firstId, int count, int storageAt = -1)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(TestBackendArchiveMedia::imageObject(firstId + i, QStringLiteral("/files/materials/t-%1.jpg").arg(firstId + i),
                                                            i == storageAt ? QStringLiteral("STORAGE_LOCATION")
                                                                           : QStringLiteral("GENERAL"),
                                                            QStringLiteral("仓库管理员 李娜")));
    return list;
}

// Faults aimed at this path hit the upload of a material's photos. The deletion tests append
// "/100/delete" to reach the deletion of one photo instead.
QString imagesPath(qint64 id)
{
    return QStringLiteral("/api/v1/warehouse/materials/%1/images").arg(id);
}

} // namespace

// Each test builds its own Open, so backend, session and queue start fresh. The usual order is to
// seed the stored photos, sign in, queue any rows, call open(), and only then stop the backend or
// inject faults. The tests then click real buttons and wait for the snack text, because saving and
// deleting finish asynchronously.
class TestArchivePhotoGallery : public QObject {
    Q_OBJECT

    struct Open {
        // Declared before the other members because the constructor body reads the sample data
        // through it; it is also destroyed after them.
        AlbumFixture f;
        qint64 materialId = 0;
        // Points to the album opened last. A second open() replaces it, so deletion() keeps the
        // returned pointers when it compares one album with the next.
        ArchivePhotoGallery *gallery = nullptr;

        // Uses the first sample material. A missing sample ends the run with qFatal, since QVERIFY
        // would only return from this constructor and let the test go on with materialId 0.
        Open()
        {
            const Json materials = f.assets.data().materials(std::nullopt);
            if (materials.empty()) qFatal("no sample material");
            materialId = materials[0]["id"].get<qint64>();
            f.media.setMaterialImages(materialId, Json::array()); // each test sets its own photos
        }
        // The accounts differ in rights, as layout_data() shows: al-all may add and delete, al-add
        // may only add, al-view may do neither.
        void signIn(const QString &account = QStringLiteral("al-all")) { f.signIn(account); }
        // Opens a new album and waits for its first load.
        ArchivePhotoGallery *open()
        {
            gallery = new ArchivePhotoGallery(f.client.get(), f.session.get(), materialId, QStringLiteral("还没有物料照片"),
                                              QIcon());
            // The fixture's picker stands in for the file dialog. It answers from picker.one or
            // picker.files and records each call in singlePicks or multiLimits. It has to be set
            // before a test clicks, or no pick would be counted.
            gallery->setImagePicker(&f.picker);
            f.navigator.setFirstPage(gallery);
            f.navigator.show();
            // Waiting here lets callers read items() and the labels straight after open(). Without
            // it they could see the album before its stored photos arrive.
            if (!QTest::qWaitFor([this] { return !gallery->isLoading(); }, Wait)) qFatal("the album did not load");
            return gallery;
        }
        // Queues photos whose upload the backend refuses: they stay in the queue as failed rows.
        void queueRefused(int count, const QString &kind = QStringLiteral("GENERAL"))
        {
            // The scope is Always because every post to this path has to be refused while the
            // queue is worked off, not only the first.
            f.backend.injectFault(imagesPath(materialId), TestFault::status(400, Json{{"message", "照片格式不支持"}}),
                                  FaultScope::Always);
            QStringList files;
            for (int i = 0; i < count; ++i)
                files << f.photo(QStringLiteral("refused-%1-%2.png").arg(kind).arg(i));
            // The photos go through the client directly, without an album, so an album opened
            // afterwards finds the failed rows already in the queue.
            const QueuedWriteOutcome outcome = test::awaitTask(f.client->postMaterialImages(kind, files, materialId));
            // If the photos had gone through they would be stored instead of pending, and the
            // counts in layout() would test the wrong case.
            if (!outcome.isFailed()) qFatal("the refused photos did not fail");
            // The fault is lifted so that the album opened next meets a normal backend. The rows
            // keep their failed state in the queue.
            f.backend.clearFaults();
        }
        QString text(const QString &name) const
        {
            auto *l = f.find<QLabel>(name);
            return l ? l->text() : QStringLiteral("<none>");
        }
        // Null while no such button exists; storageLocation() polls on that to wait for the sheet.
        QPushButton *button(const QString &name) const { return f.find<QPushButton>(name); }
    };

private Q_SLOTS:
    // The rows fix the order: stored photos first, in the order given, then the pending ones.
    // Hiding works on stored ids only. With 3 stored, id 2 hidden and pending a and b, the list is
    // r1, r3, la, lb; with every stored photo hidden, the pending one still shows.
    void albumList_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<qint64>>("hidden");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QStringList>("expected"); // "r<id>" or "l<path>"
        QTest::newRow("empty") << 0 << QList<qint64>{} << 0 << QStringList{};
        QTest::newRow("stored in order") << 3 << QList<qint64>{} << 0 << QStringList{"r1", "r2", "r3"};
        QTest::newRow("hidden left out, pending after") << 3 << QList<qint64>{2} << 2 << QStringList{"r1", "r3", "la", "lb"};
        QTest::newRow("all hidden") << 2 << QList<qint64>{1, 2} << 1 << QStringList{"la"};
    }
    // Calls albumItems() directly, without backend or widgets, so a failure here lies in the
    // merging of the two lists and not in loading.
    void albumList()
    {
        QFETCH(int, stored);
        QFETCH(QList<qint64>, hidden);
        QFETCH(int, pending);
        QFETCH(QStringList, expected);
        QList<EquipmentImageSummary> s;
        for (int i = 1; i <= stored; ++i)
            s.append(EquipmentImageSummary{i, QStringLiteral("/x/%1.jpg").arg(i), QStringLiteral("GENERAL"), QString()});
        QList<PendingArchiveImage> p;
        // The path is a single letter counted up from 'a', so two pending photos are "a" and "b".
        // The kind is left empty, which the check below expects to read as GENERAL.
        for (int i = 0; i < pending; ++i)
            p.append(PendingArchiveImage{QString(QChar('a' + i)), QString(), QString(), 0});
        QStringList got;
        for (const ArchiveAlbum::Item &item : ArchiveAlbum::albumItems(s, p, QSet<qint64>(hidden.begin(), hidden.end()))) {
            got << (item.stored ? QStringLiteral("r%1").arg(item.stored->id) : QStringLiteral("l") + item.localPath);
            if (item.isLocal()) QCOMPARE(item.imageKind, QStringLiteral("GENERAL")); // a row without a kind
        }
        QCOMPARE(got, expected);
    }

    // Path and base are joined with exactly one slash, whichever side brings it. An address that
    // already has a scheme is kept and the base ignored; noTokenToAnotherOrigin() depends on that
    // for its photo on the second server.
    void absoluteUrl()
    {
        QCOMPARE(ArchiveAlbum::absoluteUrl("/files/a.jpg", "http://127.0.0.1:81"), QStringLiteral("http://127.0.0.1:81/files/a.jpg"));
        QCOMPARE(ArchiveAlbum::absoluteUrl("files/a.jpg", "http://127.0.0.1:81/"), QStringLiteral("http://127.0.0.1:81/files/a.jpg"));
        QCOMPARE(ArchiveAlbum::absoluteUrl("https://cdn.example/a.jpg", "http://h"), QStringLiteral("https://cdn.example/a.jpg"));
    }

    // Counter, free slots, buttons and the fixed note by stored, pending and rights.
    void layout_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("storageAt");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("addText");
        QTest::addColumn<bool>("pickable");
        QTest::addColumn<QString>("storageText");
        QTest::addColumn<bool>("deleteShown");
        // An empty album counts against the limit, "0 / 5". In the other rows the counter is the
        // position of the shown photo over the number in the album, followed by the limit.
        QTest::newRow("empty") << 0 << -1 << 0 << "al-all" << "0 / 5" << "相册添加 0/5" << true << "添加储存位置照片" << false;
        // Failed uploads take up slots too: 3 stored and 2 failed make 5, so adding is closed.
        // Delete is offered because the photo shown first is a stored one.
        QTest::newRow("3 stored 2 failed") << 3 << -1 << 2 << "al-all" << "1 / 5 · 最多 5 张" << "已满 5 张" << false
                                           << "添加储存位置照片" << true;
        QTest::newRow("storage and four") << 5 << 0 << 0 << "al-all" << "1 / 5 · 最多 5 张" << "已满 5 张" << false
                                          << "查看储存位置" << true;
        // The storage-location photo is the second one here, so its button must find it anywhere
        // in the album. Three slots are free and the account may add, but the delete button stays
        // hidden.
        QTest::newRow("two, add right only") << 2 << 1 << 0 << "al-add" << "1 / 2 · 最多 5 张" << "相册添加 2/5" << true
                                             << "查看储存位置" << false;
        // Four slots are free, so it is the account's lack of the right alone that disables
        // picking.
        QTest::newRow("one, no right") << 1 << -1 << 0 << "al-view" << "1 / 1 · 最多 5 张" << "相册添加 1/5" << false
                                       << "添加储存位置照片" << false;
        // The account may delete, but the only photo is a local waiting one, and delete is offered
        // for stored photos.
        QTest::newRow("only pending") << 0 << -1 << 1 << "al-all" << "1 / 1 · 最多 5 张" << "相册添加 1/5" << true
                                      << "添加储存位置照片" << false;
    }
    void layout()
    {
        QFETCH(int, stored);
        QFETCH(int, storageAt);
        QFETCH(int, pending);
        QFETCH(QString, account);
        QFETCH(QString, counter);
        QFETCH(QString, addText);
        QFETCH(bool, pickable);
        QFETCH(QString, storageText);
        QFETCH(bool, deleteShown);
        Open o;
        o.f.media.setMaterialImages(o.materialId, photos(100, stored, storageAt));
        o.signIn(account);
        // Queued after sign-in and before open(), so the album's first load already counts the
        // failed rows.
        if (pending > 0) o.queueRefused(pending);
        ArchivePhotoGallery *g = o.open();
        QCOMPARE(g->items().size(), qsizetype(stored + pending));
        QCOMPARE(o.text("albumCounter"), counter);
        QCOMPARE(o.button("albumAddButton")->text(), addText);
        QCOMPARE(o.button("albumAddButton")->isEnabled(), pickable);
        QCOMPARE(o.button("albumPickButton")->isEnabled(), pickable);
        QCOMPARE(o.button("albumStorageButton")->text(), storageText);
        // isVisibleTo(g) asks whether the button would show if the gallery did, so the result does
        // not depend on the window really being on screen. The button has to exist even when it is
        // hidden.
        QCOMPARE(o.f.find<QToolButton>("albumDelete")->isVisibleTo(g), deleteShown);
        QCOMPARE(o.text("albumNote"), QStringLiteral("照片总数最多 5 张，其中最多 1 张为储存位置；所有人可添加，授权管理人员可删除。"));
        QCOMPARE(o.f.find<QWidget>("albumEmpty")->isVisibleTo(g), stored + pending == 0);
        QVERIFY(!o.f.find<QWidget>("albumStatus")); // no status label on materials
    }

    // With four photos one slot is left, served as a single pick; with two, a multiple pick of three.
    void pickUsesFreeSlots()
    {
        // The limit is 5. Four stored photos leave one slot, which is served by the single-file
        // pick, so multiLimits must stay empty.
        Open o;
        o.f.media.setMaterialImages(o.materialId, photos(100, 4));
        o.signIn();
        o.open();
        o.f.picker.one.reset(); // cancelled
        o.button("albumPickButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.picker.singlePicks, 1, Wait);
        QVERIFY(o.f.picker.multiLimits.isEmpty());

        Open two;
        two.f.media.setMaterialImages(two.materialId, photos(100, 2));
        two.signIn();
        two.open();
        // The desktop dialog does not stop at the limit: only three of four are saved.
        two.f.picker.files = {two.f.photo("a.png"), two.f.photo("b.png"), two.f.photo("c.png"), two.f.photo("d.png")};
        two.button("albumAddButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(two.f.snack(), QStringLiteral("档案照片已添加"), Wait);
        // The picker is offered 5 - 2 = 3 files, yet returns four. The album cuts the list itself,
        // so the backend ends with 2 + 3 = 5 photos and d.png is dropped.
        QCOMPARE(two.f.picker.multiLimits, QList<int>{3});
        QCOMPARE(two.f.media.materialImages(two.materialId).size(), size_t(5));
        // The message can come before the list is refreshed, so the count is polled. The last item
        // must then be the stored photo and not its local copy.
        QTRY_COMPARE_WITH_TIMEOUT(two.gallery->items().size(), qsizetype(5), Wait);
        QVERIFY(!two.gallery->items().last().isLocal());
    }

    // The save message follows the outcome of the album's own queue row.
    void saveMessages_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("pending");
        // Stored and pending add up to one in every row: the picked photo is never lost, whatever
        // becomes of its upload. The failed message carries the text of the backend's answer.
        QTest::newRow("sent") << "sent" << "档案照片已添加" << 1 << 0;
        QTest::newRow("waiting") << "waiting" << "照片已保存在本机，联网后自动同步" << 0 << 1;
        QTest::newRow("failed") << "failed" << "同步失败 · 照片格式不支持" << 0 << 1;
    }
    void saveMessages()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        QFETCH(int, stored);
        QFETCH(int, pending);
        Open o;
        o.signIn();
        o.open();
        // The backend is stopped, or the fault injected, only after open(), so the album loads
        // normally and just the save is affected.
        if (outcome == QLatin1String("waiting")) o.f.backend.stop();
        if (outcome == QLatin1String("failed"))
            o.f.backend.injectFault(imagesPath(o.materialId), TestFault::status(400, Json{{"message", "照片格式不支持"}}),
                                    FaultScope::Always);
        o.f.picker.files = {o.f.photo("new.png")};
        o.button("albumPickButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), message, Wait);
        // The snack may show while the album is still refreshing; counting before it is idle could
        // catch the old list.
        QTRY_VERIFY_WITH_TIMEOUT(!o.gallery->isBusy(), Wait);
        int local = 0;
        for (const ArchiveAlbum::Item &item : o.gallery->items())
            local += item.isLocal() ? 1 : 0;
        QCOMPARE(o.gallery->items().size() - local, qsizetype(stored));
        QCOMPARE(local, pending);
        o.f.backend.resume();
    }

    // A photo whose post reached the backend while its answer was lost counts once, and its
    // waiting copy goes once the row is sent.
    void lostAnswerCountsThePhotoOnce()
    {
        Open o;
        o.signIn();
        o.open();
        o.f.backend.injectFault(imagesPath(o.materialId), TestFault::dropMidBody());
        o.f.picker.files = {o.f.photo("lost.png")};
        o.button("albumPickButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("照片已保存在本机，联网后自动同步"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!o.gallery->isBusy(), Wait);
        // The row is still queued because no answer came, while the reloaded list already holds
        // the photo. Counting both would give 2 and use up a slot for nothing, so the album shows
        // the stored one only.
        QCOMPARE(o.gallery->pending().size(), 1);
        QCOMPARE(o.gallery->items().size(), qsizetype(1));
        QVERIFY(!o.gallery->items().first().isLocal());

        // The same row is sent a second time. The count below stays 1, so the repeated post must
        // not store the photo again.
        test::awaitTask(o.f.client->syncPending(true));
        QCOMPARE(o.f.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(o.gallery->pending().isEmpty(), Wait);
        QCOMPARE(o.gallery->items().size(), qsizetype(1));
    }

    // An older photo still waiting makes an online save read as waiting too.
    void olderWaitingRowMakesSaveWait()
    {
        Open o;
        o.signIn();
        o.f.backend.stop();
        test::awaitTask(o.f.client->postMaterialImages(QStringLiteral("GENERAL"), {o.f.photo("old.png")}, o.materialId));
        const QList<SyncQueueEntry> rows = o.f.rows();
        QVERIFY(!rows.isEmpty());
        // The hold is kept in a variable until the test ends, so the old row is still waiting
        // after the backend returns and the new photo is posted.
        const auto hold = o.f.client->holdQueueEntry(rows.first().id);
        QVERIFY(o.f.backend.resume());
        o.open();
        o.f.picker.files = {o.f.photo("new.png")};
        o.button("albumPickButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("照片已保存在本机，联网后自动同步"), Wait);
        // One waiting copy of the old photo and the new photo make two items.
        QCOMPARE(o.gallery->items().size(), qsizetype(2));
    }

    // One button has three results: a refusal without the right, a refusal when the album is full,
    // and otherwise the sheet. Unlike the add buttons, which layout() finds disabled in the first
    // two cases, this one stays clickable and explains itself in the snack.
    void storageLocation()
    {
        // Without the right; album full.
        {
            Open o;
            o.signIn(QStringLiteral("al-view"));
            o.open();
            o.button("albumStorageButton")->click();
            QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("当前账号没有添加档案照片的权限"), Wait);
        }
        {
            Open o;
            o.f.media.setMaterialImages(o.materialId, photos(100, 5));
            o.signIn();
            o.open();
            o.button("albumStorageButton")->click();
            QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("照片已满 5 张，请由管理人员先删除一张普通照片再添加储存位置照片"), Wait);
        }
        // The sheet adds one storage-location photo; while it waits, the button shows the local file.
        Open o;
        o.signIn();
        o.open();
        // Stopped after the load, so the new photo can only exist as a local row while the button
        // and the preview are checked.
        o.f.backend.stop();
        const QString file = o.f.photo("shelf.png");
        o.f.picker.one = file;
        o.button("albumStorageButton")->click();
        QPushButton *choice = nullptr;
        // The macro evaluates its expression again on every try, so each try looks the button up
        // afresh and leaves it in choice once the sheet is there.
        QTRY_VERIFY_WITH_TIMEOUT((choice = o.button("albumStorageFromGallery")) != nullptr, Wait);
        auto *subtitle = o.f.find<QLabel>("albumStorageSheetSubtitle");
        QVERIFY(subtitle);
        choice->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("照片已保存在本机，联网后自动同步"), Wait);
        QCOMPARE(o.f.picker.singlePicks, 1);
        QCOMPARE(o.gallery->items().size(), qsizetype(1));
        QVERIFY(o.gallery->items().first().isStorageLocation());
        QTRY_COMPARE_WITH_TIMEOUT(o.button("albumStorageButton")->text(), QStringLiteral("查看储存位置"), Wait);
        // click() does nothing on a disabled button, so the test waits until the button is enabled
        // again after the save.
        QTRY_VERIFY_WITH_TIMEOUT(o.button("albumStorageButton")->isEnabled(), Wait);
        o.button("albumStorageButton")->click();
        PhotoPreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = o.f.navigator.window()->findChild<PhotoPreview *>()) != nullptr, Wait);
        QVERIFY(preview->imageView());
        // Checks for an existing .png file rather than for equality with the picked path, so the
        // queue may keep a copy of its own.
        QVERIFY(preview->imageView()->source().endsWith(QStringLiteral(".png")));
        QVERIFY(QFile::exists(preview->imageView()->source()));
        preview->dismiss();
        o.f.backend.resume();
    }

    void deletion()
    {
        // Confirmed online: gone at once and afterwards, the answer's list replaces the stored photos.
        {
            // Photo 100 is both the first one shown and the storage-location photo. Deleting it
            // leaves one ordinary photo, and the storage button goes back to its adding text.
            Open o;
            o.f.media.setMaterialImages(o.materialId, photos(100, 2, 0));
            o.signIn();
            o.open();
            o.f.find<QToolButton>("albumDelete")->click();
            QVERIFY(o.f.answerDialog(true));
            QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("档案照片已删除"), Wait);
            QCOMPARE(o.gallery->items().size(), qsizetype(1));
            QCOMPARE(o.f.media.materialImages(o.materialId).size(), size_t(1));
            QCOMPARE(o.button("albumStorageButton")->text(), QStringLiteral("添加储存位置照片"));
        }
        // Cancelled: nothing changes; refused: shown again with the backend's text.
        {
            Open o;
            o.f.media.setMaterialImages(o.materialId, photos(100, 2));
            o.signIn();
            o.open();
            o.f.find<QToolButton>("albumDelete")->click();
            QVERIFY(o.f.answerDialog(false));
            QTRY_VERIFY_WITH_TIMEOUT(!o.f.find<QWidget>("albumDeleteDialog"), Wait);
            QCOMPARE(o.gallery->items().size(), qsizetype(2));
            // The album shows photo 100 first, so the delete button acts on that id and the fault
            // has to name it.
            o.f.backend.injectFault(imagesPath(o.materialId) + QStringLiteral("/100/delete"),
                                    TestFault::status(403, Json{{"message", "没有删除权限"}}));
            o.f.find<QToolButton>("albumDelete")->click();
            QVERIFY(o.f.answerDialog(true));
            QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("没有删除权限"), Wait);
            QCOMPARE(o.gallery->items().size(), qsizetype(2));
            // A refused deletion must also clear the hidden id; otherwise the photo would stay out
            // of the list although the backend still has it.
            QVERIFY(o.gallery->hiddenIds().isEmpty());
        }
        // Queued offline: hidden, and still hidden in an album opened later.
        Open o;
        o.f.media.setMaterialImages(o.materialId, photos(100, 2));
        o.signIn();
        o.open(); // the list is now in the cache
        o.f.backend.stop();
        o.f.find<QToolButton>("albumDelete")->click();
        QVERIFY(o.f.answerDialog(true));
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("删除操作已保存，联网后自动同步"), Wait);
        QCOMPARE(o.gallery->items().size(), qsizetype(1));
        // Opened while the backend is still down: the list comes from the cache and still contains
        // 100, so only the queued deletion can hide it.
        ArchivePhotoGallery *again = o.open();
        QTRY_COMPARE_WITH_TIMEOUT(again->items().size(), qsizetype(1), Wait);
        QVERIFY(again->hiddenIds().contains(100));
        // The queue then fails the deletion: a failed deletion hides nothing.
        o.f.backend.injectFault(imagesPath(o.materialId) + QStringLiteral("/100/delete"),
                                TestFault::status(400, Json{{"message", "照片已被引用"}}), FaultScope::Always);
        QVERIFY(o.f.backend.resume());
        test::awaitTask(o.f.client->syncPending(true));
        // The row stays in the queue as failed. It must stop hiding its photo, or the user would
        // never see that the photo still exists.
        QTRY_COMPARE_WITH_TIMEOUT(o.f.client->failedCount(), qint64(1), Wait);
        ArchivePhotoGallery *later = o.open();
        QTRY_COMPARE_WITH_TIMEOUT(later->items().size(), qsizetype(2), Wait);
        QVERIFY(later->hiddenIds().isEmpty());
    }

    // The token goes to the backend origin only: a photo on a second loopback server is
    // fetched without it.
    void noTokenToAnotherOrigin()
    {
        TestBackend other;
        QVERIFY(other.start());
        other.routePrefix("GET", QStringLiteral("/pics/"), [](const TestRequest &) {
            return TestResponse::text(200, "image/png", TestBackendWorkFeed::samplePng(32, 32, 0x884422));
        });
        Open o;
        Json list = photos(100, 1);
        // This address is absolute and on the other server's origin, so the album fetches it from
        // there unchanged.
        list.push_back(TestBackendArchiveMedia::imageObject(101, other.origin() + QStringLiteral("/pics/a.png"),
                                                            QStringLiteral("GENERAL"), QStringLiteral("外部")));
        o.f.media.setMaterialImages(o.materialId, list);
        o.signIn();
        o.open();
        QTRY_COMPARE_WITH_TIMEOUT(other.count("GET", QStringLiteral("/pics/a.png")), 1, Wait);
        QVERIFY(!other.requests("GET", QStringLiteral("/pics/a.png")).first().hasHeader("authorization"));
        const QString own = QStringLiteral("/files/materials/t-100.jpg");
        QTRY_COMPARE_WITH_TIMEOUT(o.f.backend.count("GET", own), 1, Wait);
        // The counterpart to the check above: the backend's own photo does carry the token, so the
        // test cannot pass merely because no request has one.
        QVERIFY(o.f.backend.requests("GET", own).first().hasHeader("authorization"));
    }
};

// Defines main() and runs the private slots as tests. The .moc include below is needed because a
// class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestArchivePhotoGallery)
#include "tst_archive_photo_gallery.moc"
