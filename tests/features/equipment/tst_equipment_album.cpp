// The equipment photo album on the detail page against the test backend: status and note,
// save messages by outcome, the record read again after saving and taken from a deletion.
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_gallery.h"
#include "support/archive_album_fixture.h"
#include "widgets/status_pill.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


} // namespace

// Each test starts from an Open, which rewrites the first sample equipment to a known status and
// photo count before a page reads it. Open::open() then signs in, shows the detail page and
// replaces the gallery's image picker, so a click on a pick button takes files from the test.
// Results are checked on three sides: the message shown, the gallery's items and the record stored
// in the backend.
class TestEquipmentAlbum : public QObject {
    Q_OBJECT

    struct Open {
        AlbumFixture f;
        qint64 id = 0;
        EquipmentDetailPage *page = nullptr;

        // An equipment of the sample set with exactly these photos.
        explicit Open(int photos = 0, const QString &status = QStringLiteral("RUNNING"))
        {
            const Json list = f.assets.data().equipmentList(std::nullopt);
            if (list.empty()) qFatal("no sample equipment");
            id = list[0]["id"].get<qint64>();
            // The pointer leads into the backend's own data, so the changes below are what the
            // page will later read.
            Json *record = f.assets.data().equipmentRecord(id);
            (*record)["status"] = toStd(status);
            (*record)["images"] = Json::array();
            // Ids count up from 300, so Open(2) stores photos 300 and 301;
            // queuedDeletionStaysHidden() relies on the first of them.
            for (int i = 0; i < photos; ++i)
                (*record)["images"].push_back(TestBackendArchiveMedia::imageObject(
                    300 + i, QStringLiteral("/files/equipment/t-%1.jpg").arg(i), QStringLiteral("GENERAL"),
                    QStringLiteral("维修工 张伟")));
        }
        void open(const QString &account = QStringLiteral("al-all"))
        {
            f.signIn(account);
            page = new EquipmentDetailPage(id, f.session.get(), f.client.get());
            f.navigator.setFirstPage(page);
            f.navigator.show();
            // qFatal ends the run here, because a QVERIFY would leave only this helper and let the
            // test go on with no gallery.
            if (!QTest::qWaitFor([this] { return !page->isLoading() && page->gallery(); }, Wait)) qFatal("no album");
            // The gallery exists only once the page has loaded, so the picker can be replaced no
            // earlier than this.
            page->gallery()->setImagePicker(&f.picker);
        }
        QString text(const QString &name) const
        {
            auto *l = f.find<QLabel>(name);
            // A missing label gives a text that no comparison expects, so the failure shows it
            // instead of crashing.
            return l ? l->text() : QStringLiteral("<none>");
        }
        QPushButton *button(const QString &name) const { return f.find<QPushButton>(name); }
        int storedPhotos() { return int(f.assets.data().equipmentRecord(id)->at("images").size()); }
    };

private Q_SLOTS:
    void noteAndStatus_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("pill");
        QTest::newRow("delete right") << "al-all" << "RUNNING" << "所有人均可添加；管理人员可删除。设备图片最多 5 张。" << "运行中";
        QTest::newRow("add right") << "al-add" << "MAINTENANCE" << "你可以随时添加设备图片，最多 5 张；删除由授权管理人员处理。"
                                   << "维修中";
        // A status without a known label is shown as its raw code, here ODD.
        QTest::newRow("no right") << "al-view" << "ODD" << "当前账号可查看设备图片，但没有新增或删除权限。" << "ODD";
    }
    void noteAndStatus()
    {
        QFETCH(QString, account);
        QFETCH(QString, status);
        QFETCH(QString, note);
        QFETCH(QString, pill);
        Open o(0, status);
        o.open(account);
        QCOMPARE(o.text("albumNote"), note);
        auto *statusPill = o.f.find<StatusPill>("albumStatus");
        QVERIFY(statusPill);
        QCOMPARE(statusPill->label(), pill);
        QCOMPARE(o.text("albumCounter"), QStringLiteral("0 / 5"));
        auto *empty = o.f.find<QLabel>("equipmentGalleryEmpty");
        QVERIFY(empty && empty->isVisibleTo(o.page));
    }

    // Sent: the record is read again and lists the photo; waiting and refused keep a local photo.
    void saveMessages_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        // The stored column counts photos held by the backend: one from the start plus two sent
        // makes 3, while a waiting or failed save leaves 1.
        QTest::newRow("sent") << "sent" << "已添加 2 张档案照片" << 3;
        QTest::newRow("waiting") << "waiting" << "档案照片已保存在本机，联网后自动同步" << 1;
        QTest::newRow("failed") << "failed" << "同步失败 · 设备图片格式不支持" << 1;
    }
    void saveMessages()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        QFETCH(int, stored);
        Open o(1);
        o.open();
        // The backend stops after the page has loaded, so just the upload meets the missing
        // connection.
        if (outcome == QLatin1String("waiting")) o.f.backend.stop();
        // The fault stays in force, so a repeated attempt is refused as well.
        if (outcome == QLatin1String("failed"))
            o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/%1/images").arg(o.id),
                                    TestFault::status(400, Json{{"message", "设备图片格式不支持"}}), FaultScope::Always);
        o.f.picker.files = {o.f.photo("a.png"), o.f.photo("b.png")};
        o.button("albumPickButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), message, Wait);
        // The picker is offered what is left of the limit: five photos minus the one stored gives
        // 4.
        QCOMPARE(o.f.picker.multiLimits, QList<int>{4});
        EquipmentGallery *g = o.page->gallery();
        // The message can appear while the gallery is still working, so the items are counted once
        // it is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!g->isBusy(), Wait);
        int local = 0;
        for (const ArchiveAlbum::Item &item : g->items())
            local += item.isLocal() ? 1 : 0;
        QCOMPARE(g->items().size() - local, qsizetype(stored));
        QCOMPARE(local, outcome == QLatin1String("sent") ? 0 : 2);
        // The counter is the same for each outcome, since local photos count too: 3 + 0 when sent,
        // 1 + 2 otherwise.
        QCOMPARE(o.text("albumCounter"), QStringLiteral("1 / 3 · 最多 5 张"));
        if (outcome == QLatin1String("sent")) {
            // The page reads the record again after a successful save, which takes another round
            // trip and has to be awaited.
            QTRY_VERIFY_WITH_TIMEOUT(o.page->detail() && o.page->detail()->images.size() == 3, Wait);
            QCOMPARE(o.storedPhotos(), 3);
        }
        o.f.backend.resume();
    }

    // A storage-location photo is named in the message; a deletion takes the record from its answer.
    void storageThenDelete()
    {
        Open o(1);
        o.open();
        o.f.picker.one = o.f.photo("shelf.png");
        o.button("albumStorageButton")->click();
        QPushButton *choice = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((choice = o.button("albumStorageFromGallery")) != nullptr, Wait);
        choice->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("已添加 1 张储存位置照片"), Wait);
        // The same button changes its role: once a storage photo exists it opens that photo
        // instead of adding one.
        QTRY_COMPARE_WITH_TIMEOUT(o.button("albumStorageButton")->text(), QStringLiteral("查看储存位置"), Wait);

        auto *del = o.f.find<QToolButton>("albumDelete");
        QVERIFY(del && del->isVisibleTo(o.page));
        QCOMPARE(del->toolTip(), QStringLiteral("删除这张设备图片"));
        del->click();
        QVERIFY(o.f.answerDialog(true));
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("设备图片已删除"), Wait);
        // One photo at the start, one added and one deleted leave 1 in the backend.
        QCOMPARE(o.storedPhotos(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(o.page->detail() && o.page->detail()->images.size() == 1, Wait);
        QCOMPARE(o.page->gallery()->items().size(), qsizetype(1));
    }

    // A queued deletion hides the photo, also on a page opened later.
    void queuedDeletionStaysHidden()
    {
        Open o(2);
        o.open();
        // The page is already open, so the deletion is what goes into the queue.
        o.f.backend.stop();
        o.f.find<QToolButton>("albumDelete")->click();
        QVERIFY(o.f.answerDialog(true));
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("删除操作已保存，联网后自动同步"), Wait);
        QCOMPARE(o.page->gallery()->items().size(), qsizetype(1));
        // A new page has no memory of the click, so the hidden photo must be worked out from the
        // queued deletion.
        auto *again = new EquipmentDetailPage(o.id, o.f.session.get(), o.f.client.get());
        o.f.navigator.setFirstPage(again);
        // Photo 300 was in view when the delete button was clicked; its id must be hidden although
        // the deletion has not reached the backend.
        QTRY_VERIFY_WITH_TIMEOUT(!again->isLoading() && again->gallery() && again->gallery()->hiddenIds().contains(300), Wait);
        QCOMPARE(again->gallery()->items().size(), qsizetype(1));
        o.f.backend.resume();
    }
};

QTEST_MAIN(TestEquipmentAlbum)
#include "tst_equipment_album.moc"
