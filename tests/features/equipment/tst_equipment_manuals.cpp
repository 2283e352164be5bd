// The manual section of the equipment detail page against the test backend: file checks,
// upload messages by outcome, waiting and failed entries, the limit of twenty, deletion and
// opening through a fake of the system's file services.
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_manual_section.h"
#include "widgets/tap_row.h"
#include "support/archive_album_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


// Both calls note their argument and finish at once with a preset answer, so the tests run without
// a file dialog and without starting another application.
class FakeSystemFiles : public SystemFiles {
public:
    // Empty until a test sets it. It is read when the pick runs, so it must be set before the
    // upload button is clicked.
    std::optional<QString> chosen;
    QStringList opened;
    QList<TypeGroup> groups;
    // The first value says whether the file could be opened. It starts as true, and a test may
    // change it between two taps because the section holds a pointer to this object.
    OpenResult answer{true, {}};

    QCoro::Task<std::optional<QString>> pickFile(QWidget *, TypeGroup group) override
    {
        groups.append(group);
        co_return std::optional<QString>(chosen);
    }
    QCoro::Task<OpenResult> openFile(QString path, QString) override
    {
        opened.append(path);
        co_return OpenResult(answer);
    }
};

// Size and content type are fixed, whatever the name says: an entry called setup.desktop still
// claims to be a PDF of 2048 bytes, so only its name can get it refused.
Json manualObject(qint64 id, const QString &name, const QString &url)
{
    return Json{{"id", id},           {"fileUrl", toStd(url)},       {"fileName", toStd(name)},
                {"fileSizeBytes", 2048}, {"contentType", "application/pdf"}, {"description", nullptr},
                {"uploadedByName", "系统管理员"}, {"uploadedAt", "2026-03-01T08:05:00Z"}};
}

} // namespace

// Each test builds its own Open on the stack and so starts from a fresh fixture with a known list
// of manuals.
class TestEquipmentManuals : public QObject {
    Q_OBJECT

    struct Open {
        AlbumFixture f;
        FakeSystemFiles files;
        qint64 id = 0;
        // Null until open() or limitOfTwenty() builds the page; texts() and tile() measure
        // visibility against it.
        EquipmentDetailPage *page = nullptr;

        // Takes the first equipment of the backend's list and replaces its manuals with generated
        // ones. With stored = 2 these are 700 (手册0.pdf at /files/manuals/0.pdf) and 701 (手册1.pdf
        // at /files/manuals/1.pdf); the tests rely on these ids and paths.
        explicit Open(int stored = 0)
        {
            id = f.assets.data().equipmentList(std::nullopt)[0]["id"].get<qint64>();
            // A reference into the backend's own record, so the changes below are what the page
            // later loads.
            Json &manuals = (*f.assets.data().equipmentRecord(id))["manuals"];
            manuals = Json::array();
            for (int i = 0; i < stored; ++i)
                manuals.push_back(manualObject(700 + i, QStringLiteral("手册%1.pdf").arg(i), QStringLiteral("/files/manuals/%1.pdf").arg(i)));
        }
        void open(const QString &account = QStringLiteral("al-all"))
        {
            f.signIn(account);
            page = new EquipmentDetailPage(id, f.session.get(), f.client.get());
            f.navigator.setFirstPage(page);
            f.navigator.show();
            // The manual section is there only once the load has ended. A failed wait aborts the
            // run, since a QVERIFY here would leave only this helper and the test would go on with
            // a null section.
            if (!QTest::qWaitFor([this] { return !page->isLoading() && page->manuals(); }, Wait)) qFatal("no manuals");
            // Must come before any upload click or tap, which would otherwise not reach the fake.
            page->manuals()->setSystemFiles(&files);
        }
        QString file(const QString &name, qint64 size)
        {
            const QString path = f.supportDir.filePath(name);
            QFile out(path);
            // Growing the file with resize gives it the wanted length, filled with zeros, without
            // holding 15 MB in memory. The file is closed when out goes out of scope.
            if (!out.open(QIODevice::WriteOnly) || !out.resize(size)) qFatal("cannot write %s", qPrintable(path));
            return path;
        }
        QPushButton *upload() const { return f.find<QPushButton>("manualUpload"); }
        QStringList texts(const QString &name) const
        {
            // Hidden labels are left out, so an entry the page has hidden does not count as shown.
            QStringList out;
            for (QLabel *l : f.navigator.window()->findChildren<QLabel *>(name))
                if (l->isVisibleTo(page)) out << l->text();
            return out;
        }
        TapRow *tile(int index = 0) const
        {
            // The index counts only visible tiles. Too few of them give null, which tap() takes as
            // a sign to keep waiting.
            QList<TapRow *> rows;
            for (TapRow *r : f.navigator.window()->findChildren<TapRow *>(QStringLiteral("manualTile")))
                if (r->isVisibleTo(page)) rows << r;
            return index < rows.size() ? rows[index] : nullptr;
        }
        // Taps a stored entry once it is shown (a redraw shows its new entries a moment later).
        bool tap(int index)
        {
            TapRow *row = nullptr;
            // The row is looked up again at each poll and clicked straight away, because a pointer
            // kept from before a redraw could belong to a replaced row.
            if (!QTest::qWaitFor([&] { return (row = tile(index)) != nullptr; }, Wait)) return false;
            row->click();
            return true;
        }
    };

private Q_SLOTS:
    void sizesAndNames()
    {
        // 1023 and 1024 are the two sides of the change from bytes to KB; a whole number is shown
        // without a decimal.
        QCOMPARE(EquipmentManualSection::fileSize(1023), QStringLiteral("1023 B"));
        QCOMPARE(EquipmentManualSection::fileSize(1024), QStringLiteral("1 KB"));
        // 1,572,864 / 1,048,576 = 1.5, so a fraction keeps one decimal.
        QCOMPARE(EquipmentManualSection::fileSize(1'572'864), QStringLiteral("1.5 MB"));
        QVERIFY(EquipmentManualSection::isAcceptedName(QStringLiteral("A.PDF")));
        // Blanks around the name do not count, nor does letter case in the line above.
        QVERIFY(EquipmentManualSection::isAcceptedName(QStringLiteral(" 说明.docx ")));
        QVERIFY(!EquipmentManualSection::isAcceptedName(QStringLiteral("notes.md")));
        QVERIFY(!EquipmentManualSection::isAcceptedName(QStringLiteral("x.desktop")));
        // Without a dot the name has no extension, even though it spells an accepted one.
        QVERIFY(!EquipmentManualSection::isAcceptedName(QStringLiteral("pdf")));
        const SystemFiles::TypeGroup group = EquipmentManualSection::typeGroup();
        QCOMPARE(group.label, QStringLiteral("设备维修手册"));
        // Accepting a further file type means raising this number as well.
        QCOMPARE(group.extensions.size(), 11);
    }

    void fileChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("queued");
        // 15 * 1024 * 1024 = 15,728,640 bytes. The limit itself is still accepted; the next row is
        // one byte over it.
        QTest::newRow("PDF of exactly 15 MB") << "MANUAL.PDF" << qint64(15'728'640) << "维修手册已上传" << true;
        QTest::newRow("one byte more") << "big.pdf" << qint64(15'728'641) << "单份维修手册不能超过 15MB" << false;
        QTest::newRow("empty") << "empty.txt" << qint64(0) << "选择的维修手册是空文件" << false;
        QTest::newRow("markdown") << "notes.md" << qint64(10) << "暂不支持这种文件格式" << false;
    }
    void fileChecks()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        QFETCH(bool, queued);
        Open o;
        o.open();
        o.files.chosen = o.file(name, size);
        o.upload()->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), message, Wait);
        const QList<ReceivedWrite> writes = o.f.queue.writesTo(QStringLiteral("/api/v1/equipment/%1/manuals").arg(o.id));
        // The backend's record shows whether the file arrived: one manual for the accepted row,
        // none for a refused one. The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(o.f.assets.data().equipmentRecord(o.id)->at("manuals").size(), size_t(queued ? 1 : 0));
        if (queued) {
            const Json manual = o.f.assets.data().equipmentRecord(o.id)->at("manuals")[0];
            // The name is fixed because just one row is accepted; a second accepted row would have
            // to compare with its own name.
            QCOMPARE(manual["fileName"].get<std::string>(), std::string("MANUAL.PDF"));
            QCOMPARE(manual["fileSizeBytes"].get<qint64>(), size);
            QCOMPARE(manual["contentType"].get<std::string>(), std::string("application/pdf"));
            QVERIFY(manual["description"].is_null());
            QTRY_COMPARE_WITH_TIMEOUT(o.texts("manualTitle"), QStringList{QStringLiteral("MANUAL.PDF")}, Wait);
        }
    }

    void uploadOutcomes_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        // The expected subtitle of the pending entry; empty means that no pending entry may be
        // shown.
        QTest::addColumn<QString>("tile");
        QTest::newRow("sent") << "sent" << "维修手册已上传" << "";
        // The test file has 3072 bytes, and 3072 / 1024 gives the 3 KB in the text.
        QTest::newRow("waiting") << "waiting" << "维修手册已保存在本机，联网后自动上传" << "等待上传 · 3 KB · 联网后自动同步";
        QTest::newRow("failed") << "failed" << "同步失败 · 手册已存在" << "同步失败 · 手册已存在";
    }
    void uploadOutcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        QFETCH(QString, tile);
        Open o;
        o.open();
        // Stopped only after open(), since the page needs the backend for its first load.
        if (outcome == QLatin1String("waiting")) o.f.backend.stop();
        // The message of this 400 reply reappears after "同步失败 · " in both the snack and the entry.
        if (outcome == QLatin1String("failed"))
            o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/%1/manuals").arg(o.id),
                                    TestFault::status(400, Json{{"message", "手册已存在"}}), FaultScope::Always);
        o.files.chosen = o.file(QStringLiteral("泵.pdf"), 3072);
        o.upload()->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), message, Wait);
        // No entry must be an empty list; a list holding one empty string would not compare equal
        // to it.
        QTRY_COMPARE_WITH_TIMEOUT(o.texts("manualPendingSubtitle"), tile.isEmpty() ? QStringList() : QStringList{tile}, Wait);
        o.f.backend.resume();
    }

    // 19 stored and one waiting make twenty: no further upload.
    void limitOfTwenty()
    {
        // open() is not used here because the waiting upload has to be in the queue before the
        // page is built. The post is made while the backend is stopped, and the backend then
        // resumes so that the page can load the 19 stored manuals.
        Open o(19);
        o.f.signIn(QStringLiteral("al-all"));
        o.f.backend.stop();
        const QString path = o.file(QStringLiteral("w.pdf"), 10);
        test::awaitTask(o.f.client->postEquipmentManual(o.id, QStringLiteral("w.pdf"), path, 10));
        QVERIFY(o.f.backend.resume());
        // Kept in a local to the end of the test so that the entry goes on waiting although the
        // backend is back. Once sent, it would no longer be in the pending list checked below.
        const auto hold = o.f.client->holdQueueEntry(o.f.rows().first().id);
        o.page = new EquipmentDetailPage(o.id, o.f.session.get(), o.f.client.get());
        o.f.navigator.setFirstPage(o.page);
        o.f.navigator.show();
        QTRY_VERIFY_WITH_TIMEOUT(o.page->manuals() && o.page->manuals()->pending().size() == 1, Wait);
        // 19 + 1 = 20: a waiting entry counts towards the limit like a stored one.
        QVERIFY(!o.upload()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(o.texts("manualPendingSubtitle"), QStringList{QStringLiteral("等待上传 · 10 B · 联网后自动同步")}, Wait);
    }

    void deletion()
    {
        Open o(2);
        o.open();
        QPushButton *confirm = nullptr;
        // Picks the first delete button, which belongs to manual 700. Manual 701 remains, and the
        // refusal below is set up for that id.
        o.f.find<QToolButton>("manualDelete")->click();
        QTRY_VERIFY_WITH_TIMEOUT((confirm = o.f.find<QPushButton>("manualDeleteConfirm")) != nullptr, Wait);
        confirm->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("维修手册已删除"), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(o.texts("manualTitle").size(), 1, Wait);
        // Refused: shown again.
        o.f.backend.injectFault(QStringLiteral("/api/v1/equipment/%1/manuals/701/delete").arg(o.id),
                                TestFault::status(403, Json{{"message", "没有删除权限"}}));
        o.f.find<QToolButton>("manualDelete")->click();
        // Visibility is asked for as well this time, because a button left from the first
        // confirmation could still be found.
        QTRY_VERIFY_WITH_TIMEOUT((confirm = o.f.find<QPushButton>("manualDeleteConfirm")) != nullptr && confirm->isVisible(), Wait);
        confirm->click();
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("没有删除权限"), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(o.texts("manualTitle").size(), 1, Wait);
        // Two deletions were confirmed but one id stays hidden: the refused one was taken off
        // again so that its entry could return.
        QVERIFY(o.page->manuals()->hiddenIds().size() == 1);
    }

    // Downloaded once, then opened offline from the kept copy; a second tap while opening does
    // nothing; a name outside the accepted types never reaches the system.
    void opening()
    {
        Open o(1);
        (*o.f.assets.data().equipmentRecord(o.id))["manuals"].push_back(
            manualObject(790, QStringLiteral("setup.desktop"), QStringLiteral("/files/manuals/790.pdf")));
        o.open();
        const QString path = QStringLiteral("/files/manuals/0.pdf");
        // Holding the reply keeps the opening unfinished, so that the state can be checked and the
        // second tap falls inside it.
        o.f.backend.injectFault(path, TestFault::holdHead());
        QVERIFY(o.tap(0));
        QTRY_COMPARE_WITH_TIMEOUT(o.page->manuals()->openingId(), std::optional<qint64>(700), Wait);
        // Makes sure the first request has reached the backend before the second tap.
        QTRY_COMPARE_WITH_TIMEOUT(o.f.backend.heldReplies(), 1, Wait);
        QVERIFY(o.tap(0)); // ignored while opening
        o.f.backend.releaseHeldReplies();
        QTRY_COMPARE_WITH_TIMEOUT(o.files.opened.size(), 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!o.page->manuals()->openingId(), Wait);
        // Two taps, one download: the second tap sent no request of its own.
        QCOMPARE(o.f.backend.count("GET", path), 1);
        QVERIFY(o.files.opened.first().endsWith(QStringLiteral(".pdf")));

        o.f.backend.stop();
        QVERIFY(o.tap(0));
        QTRY_COMPARE_WITH_TIMEOUT(o.files.opened.size(), 2, Wait);
        // The same path as before, now with the backend stopped, so the file came from the kept
        // copy.
        QCOMPARE(o.files.opened[1], o.files.opened[0]);

        o.f.backend.resume();
        // The fake still notes the path when it answers false, so this tap raises the number of
        // opened files to 3.
        o.files.answer = {false, {}};
        QVERIFY(o.tap(0));
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("本机没有可打开该手册的应用"), Wait);

        // A tap during an opening is ignored, so the next one has to wait until this one is over.
        QTRY_VERIFY_WITH_TIMEOUT(!o.page->manuals()->openingId(), Wait);
        QVERIFY(o.tap(1));
        QTRY_COMPARE_WITH_TIMEOUT(o.f.snack(), QStringLiteral("暂不支持这种文件格式"), Wait);
        // Still the online, the offline and the failed opening; setup.desktop added none, although
        // its address ends in .pdf.
        QCOMPARE(o.files.opened.size(), 3);
    }
};

QTEST_MAIN(TestEquipmentManuals)
#include "tst_equipment_manuals.moc"
