// The archive directory: its filters and grouping, the search against the test backend, pins
// and category writes.
#include "equipment_test_fixture.h"

#include "features/equipment/archive_card_delegate.h"
#include "features/equipment/archive_list_model.h"
#include "features/equipment/archive_list_rows.h"
#include "features/equipment/category_dialog.h"
#include "widgets/tap_row.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_list_page.h"
#include "support/await_task.h"
#include "support/timer_starts.h"
#include "widgets/card_action_keys.h"
#include "widgets/chip.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "l10n/template_text.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::equipmenttest;

namespace {

// Builds a record whose code and name follow from its id, so id 3 appears as E-3 in the expected
// lists. The usage location stays unset, and the site is optional because headings and location
// labels include it only when it is there.
EquipmentSummary equipment(qint64 id, const QString &type, const QString &workshop,
                           std::optional<QString> site = std::nullopt)
{
    EquipmentSummary e;
    e.id = id;
    e.code = QStringLiteral("E-%1").arg(id);
    e.name = QStringLiteral("设备%1").arg(id);
    e.equipmentType = type;
    e.workshop = workshop;
    e.status = QStringLiteral("RUNNING");
    e.siteName = site;
    return e;
}

MaterialSummary material(qint64 id, const QString &type, const QString &category)
{
    MaterialSummary m;
    m.id = id;
    m.code = QStringLiteral("M-%1").arg(id);
    m.name = QStringLiteral("物料%1").arg(id);
    m.archiveType = type;
    m.category = category;
    m.unit = QStringLiteral("件");
    return m;
}

// Rows of every kind: fixed equipment, a vehicle, machinery, a spare-part equipment record,
// materials, oil, diesel, a consumable and a spare part (dropped from the list).
QList<ArchiveListItem> sampleRows()
{
    // Two overlaps carry the filter cases. 试验设备 is both the type of equipment 4 and the category
    // of consumable 14, so one category key hits both kinds. 12 and 13 have the type MATERIAL but
    // belong to the oil group through their categories. 15 is left out by allArchives() itself,
    // before a filter runs.
    return allArchives({equipment(1, QStringLiteral("破碎机"), QStringLiteral("破碎车间")),
                        equipment(2, QStringLiteral("工程车辆"), QStringLiteral("运输队")),
                        equipment(3, QStringLiteral("工程机械"), QStringLiteral("运输队")),
                        equipment(4, QStringLiteral("试验设备"), QStringLiteral("破碎车间"))},
                       {material(11, QStringLiteral("MATERIAL"), QStringLiteral("钢材")),
                        material(12, QStringLiteral("MATERIAL"), QStringLiteral("油品")),
                        material(13, QStringLiteral("MATERIAL"), QStringLiteral("柴油")),
                        material(14, QStringLiteral("CONSUMABLE"), QStringLiteral("试验设备")),
                        material(15, QStringLiteral("SPARE_PART"), QStringLiteral("轴承"))});
}

QStringList codes(const QList<ArchiveListItem> &items)
{
    QStringList out;
    for (const ArchiveListItem &i : items) out << i.code();
    return out;
}

// Flattens grouped rows for comparison, headings as [title count] and cards as their codes. A row
// holds only an index into the items, so the list passed here must have the same content and order
// as the one given to groupArchives().
QStringList describe(const QList<ArchiveListRow> &rows, const QList<ArchiveListItem> &items)
{
    QStringList out;
    for (const ArchiveListRow &r : rows) {
        if (r.kind == ArchiveListRow::Kind::Item) out << items.at(r.item).code();
        else out << QStringLiteral("[%1 %2]").arg(r.title).arg(r.count);
    }
    return out;
}

// Text committed by an input method, as a user types Chinese.
void typeText(QWidget *edit, const QString &text)
{
    // QTest::keyClick() sends key events and cannot stand for text composed by an input method, so
    // the text arrives as a commit event. sendEvent() delivers it before returning and takes no
    // ownership, which is why the event may live on the stack.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// Signs `account` in and opens a list page as the first page; `show` puts the window on screen.
EquipmentListPage *openList(EquipmentFixture &f, const QString &account, bool show)
{
    // The sign-in comes first because the page reads on its own once it is open, with the rights
    // of that session. Nothing here waits for those reads: callers wait until isLoading() is
    // false.
    f.signIn(account);
    auto *page = new EquipmentListPage(f.session.get(), f.client.get());
    f.navigator.setFirstPage(page);
    if (show) f.navigator.show();
    return page;
}

} // namespace

// The first tests call the filter, label, grouping and keyword functions directly on records made
// above; the page tests each own an EquipmentFixture and drive a list page in it. Two counters
// guide their waits: loadCount() rises when a load starts, endedLoadCount() when one finishes,
// even if its answer is dropped. As isLoading() is still false before a triggered load begins,
// waits after an action check a counter along with it.
class TestEquipmentList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected codes keep the order of sampleRows(): the filter may drop rows but not reorder
    // them. A key is a prefix, TYPE, GROUP or CATEGORY, and a value after the colon; a row has to
    // match both workshop and key.
    void visibleArchives_data()
    {
        QTest::addColumn<QString>("workshop");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        const QString all = QStringLiteral("全部");
        QTest::newRow("all") << all << "TYPE:ALL" << QStringList{"E-1", "E-2", "E-3", "E-4", "M-11", "M-12", "M-13", "M-14"};
        // Fixed is what remains of the equipment once both 工程车辆 and 工程机械 are taken as vehicles: 1
        // and 4 of the four records.
        QTest::newRow("fixed") << all << "GROUP:FIXED" << QStringList{"E-1", "E-4"};
        QTest::newRow("vehicle") << all << "GROUP:VEHICLE" << QStringList{"E-2", "E-3"};
        QTest::newRow("material") << all << "TYPE:MATERIAL" << QStringList{"M-11"};
        QTest::newRow("oil") << all << "GROUP:OIL" << QStringList{"M-12", "M-13"};
        QTest::newRow("consumable") << all << "TYPE:CONSUMABLE" << QStringList{"M-14"};
        QTest::newRow("spare part: dropped materials never show") << all << "TYPE:SPARE_PART" << QStringList{};
        QTest::newRow("category over both kinds") << all << "CATEGORY:试验设备" << QStringList{"E-4", "M-14"};
        QTest::newRow("unknown type") << all << "TYPE:EQUIPMENT" << QStringList{"E-1", "E-2", "E-3", "E-4"};
        QTest::newRow("malformed key lets all through") << all << "SOMETHING"
                                                       << QStringList{"E-1", "E-2", "E-3", "E-4", "M-11", "M-12", "M-13", "M-14"};
        // Materials carry the label 不归属车间 in place of a workshop, so naming a real workshop
        // removes all of them and naming that label keeps nothing else.
        QTest::newRow("workshop drops materials") << "破碎车间" << "TYPE:ALL" << QStringList{"E-1", "E-4"};
        QTest::newRow("materials' own workshop") << "不归属车间" << "TYPE:ALL" << QStringList{"M-11", "M-12", "M-13", "M-14"};
        QTest::newRow("workshop and key") << "运输队" << "GROUP:FIXED" << QStringList{};
    }
    void visibleArchives()
    {
        QFETCH(QString, workshop);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        // The qualifier is needed: within the class the plain name means the test slot, which
        // hides the function under test.
        QCOMPARE(codes(tavik::visibleArchives(sampleRows(), workshop, key)), expected);
    }

    void labelsAndChips()
    {
        QCOMPARE(archiveFilterLabel(QStringLiteral("TYPE:ALL")), QStringLiteral("全部"));
        QCOMPARE(archiveFilterLabel(QStringLiteral("TYPE:EQUIPMENT")), QStringLiteral("设备"));
        // An unknown TYPE value falls back to 物料, whereas a CATEGORY key is labelled with the text
        // after its colon.
        QCOMPARE(archiveFilterLabel(QStringLiteral("TYPE:OTHER")), QStringLiteral("物料"));
        QCOMPARE(archiveFilterLabel(QStringLiteral("GROUP:OIL")), QStringLiteral("油品"));
        QCOMPARE(archiveFilterLabel(QStringLiteral("CATEGORY:试验设备")), QStringLiteral("试验设备"));

        EquipmentArchiveOptions options;
        // Only two of the five become keys. 破碎机 has false in its last field, and 油品 and 工程车辆
        // repeat groups that the fixed keys already cover; 试验设备 and 皮带 remain. With the seven
        // fixed keys that makes nine, and without options just the seven.
        options.categories = {{1, "A", QStringLiteral("破碎机"), false}, {2, "B", QStringLiteral("油品"), true},
                              {3, "C", QStringLiteral("试验设备"), true}, {4, "D", QStringLiteral("工程车辆"), true},
                              {5, "E", QStringLiteral("皮带"), true}};
        const QStringList keys = archiveFilterKeys(options);
        QCOMPARE(keys.mid(7), (QStringList{QStringLiteral("CATEGORY:试验设备"), QStringLiteral("CATEGORY:皮带")}));
        QCOMPARE(keys.first(), QStringLiteral("TYPE:ALL"));
        QCOMPARE(keys.size(), 9);
        QCOMPARE(archiveFilterKeys(std::nullopt).size(), 7);

        // 选矿车间 occurs twice and comes first, yet the result names it once and after 破碎车间: names
        // are made distinct and ordered. 全部 stands ahead of them, even when there is no equipment.
        QCOMPARE(archiveWorkshops({equipment(1, "x", QStringLiteral("选矿车间")), equipment(2, "x", QStringLiteral("破碎车间")),
                                   equipment(3, "x", QStringLiteral("选矿车间"))}),
                 (QStringList{QStringLiteral("全部"), QStringLiteral("破碎车间"), QStringLiteral("选矿车间")}));
        QCOMPARE(archiveWorkshops({}), QStringList{QStringLiteral("全部")});
    }

    void itemAttributes()
    {
        EquipmentSummary e = equipment(1, QStringLiteral("泵"), QStringLiteral("选矿车间"), QStringLiteral("一号选矿厂"));
        e.usageLocation = QStringLiteral("二号泵房");
        e.status = QStringLiteral("STOPPED");
        const ArchiveListItem item = ArchiveListItem::equipment(e);
        QCOMPARE(item.locationLabel(), QStringLiteral("一号选矿厂 · 选矿车间 · 二号泵房"));
        QCOMPARE(item.statusLabel(), QStringLiteral("已停机"));
        QCOMPARE(item.statusColor(), QColor(0xE5, 0x39, 0x35));
        e.siteName.reset();
        e.usageLocation.reset();
        QCOMPARE(ArchiveListItem::equipment(e).locationLabel(), QStringLiteral("选矿车间"));

        MaterialSummary m = material(9, QStringLiteral("MATERIAL"), QStringLiteral("钢材"));
        // For materials the status shown comes from the approval, not from a running state:
        // PENDING, REJECTED and APPROVED each have a label of their own.
        m.archiveApprovalStatus = QStringLiteral("PENDING");
        QCOMPARE(ArchiveListItem::material(m).statusLabel(), QStringLiteral("审核中"));
        QCOMPARE(ArchiveListItem::material(m).statusColor(), QColor(0xFF, 0x98, 0x00));
        m.archiveApprovalStatus = QStringLiteral("REJECTED");
        QCOMPARE(ArchiveListItem::material(m).statusLabel(), QStringLiteral("已驳回"));
        m.archiveApprovalStatus = QStringLiteral("APPROVED");
        QCOMPARE(ArchiveListItem::material(m).statusLabel(), QStringLiteral("已生效"));
        QCOMPARE(TemplateText::plain(ArchiveListItem::material(m).locationLabel()), QStringLiteral("独立档案 · 件"));
        QCOMPARE(ArchiveListItem::material(m).workshop(), QStringLiteral("不归属车间"));
    }

    void grouping()
    {
        // A group is a site and a workshop together. 1 and 3 share both and stand under one
        // heading; 4 has the same workshop but no site and gets its own. Groups come in the order
        // of their first item, and items keep their order within a group.
        const QList<ArchiveListItem> items = allArchives(
            {equipment(1, "x", QStringLiteral("选矿车间"), QStringLiteral("一号选矿厂")),
             equipment(2, "x", QStringLiteral("破碎车间")), equipment(3, "x", QStringLiteral("选矿车间"), QStringLiteral("一号选矿厂")),
             equipment(4, "x", QStringLiteral("选矿车间"))},
            {material(11, QStringLiteral("MATERIAL"), QStringLiteral("钢材"))});
        const auto none = [](qint64) { return false; };
        QCOMPARE(describe(groupArchives(items, none), items),
                 (QStringList{"[一号选矿厂 · 选矿车间 2]", "E-1", "E-3", "[破碎车间 1]", "E-2", "[选矿车间 1]", "E-4",
                              "[不归属车间 1]", "M-11"}));
        // A pin moves the row out of its group into the block on top.
        const auto pinned = [](qint64 id) { return id == 3 || id == 4; };
        // 3 and 4 leave their groups: the heading over 1 drops from 2 to 1, and the group that
        // held only 4 disappears together with its heading.
        QCOMPARE(describe(groupArchives(items, pinned), items),
                 (QStringList{"[置顶设备 2]", "E-3", "E-4", "[一号选矿厂 · 选矿车间 1]", "E-1", "[破碎车间 1]", "E-2",
                              "[不归属车间 1]", "M-11"}));
    }

    // The rule covered is one to twelve ASCII letters or digits, lower case included; turning the
    // code into capitals is the dialog's work.
    void categoryCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters and digits") << "Pump01" << true;
        QTest::newRow("one") << "A" << true;
        QTest::newRow("twelve") << "ABCDEF123456" << true;
        QTest::newRow("thirteen") << "ABCDEF1234567" << false;
        QTest::newRow("hyphen") << "AB-1" << false;
        QTest::newRow("blank inside") << "AB 1" << false;
        QTest::newRow("empty") << "" << false;
        // In many regular expressions $ also matches before a final line break, which would let
        // this code pass; the check has to span the whole text.
        QTest::newRow("line break at the end") << "AB\n" << false;
        QTest::newRow("not ASCII") << "泵" << false;
    }
    void categoryCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        QCOMPARE(isValidCategoryCode(code), valid);
    }

    void searchKeyword()
    {
        // The keyword is trimmed, then encoded for a query. An inner blank becomes +, so a typed +
        // has to become %2B to stay distinct, and & and = are escaped or they would split the
        // query. 泵 is three UTF-8 bytes, hence three escapes. Blanks alone give an empty keyword.
        QCOMPARE(archiveSearchKeyword(QStringLiteral("  ")), QString());
        QCOMPARE(archiveSearchKeyword(QStringLiteral(" ZXB 001 ")), QStringLiteral("ZXB+001"));
        QCOMPARE(archiveSearchKeyword(QStringLiteral("a&b=c+d")), QStringLiteral("a%26b%3Dc%2Bd"));
        QCOMPARE(archiveSearchKeyword(QStringLiteral("泵")), QStringLiteral("%E6%B3%B5"));
    }

    // One search after the last keystroke, with the trimmed keyword in both list reads.
    void searchAgainstBackend()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/equipment")).size(), 1);
        QCOMPARE(f.gets(QStringLiteral("/api/v1/equipment")).first().target, QStringLiteral("/api/v1/equipment?keyword="));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/materials")).first().target,
                 QStringLiteral("/api/v1/warehouse/materials?keyword="));
        QVERIFY(!page->equipment().isEmpty());
        QVERIFY(!page->materials().isEmpty());

        auto *timer = f.find<QTimer>(QStringLiteral("archiveSearchTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), EquipmentListPage::SearchDebounceMs);
        QCOMPARE(EquipmentListPage::SearchDebounceMs, 350);
        auto *search = f.find<OpsSearchBox>(QStringLiteral("archiveSearch"));
        QVERIFY(search);
        // The journal is emptied and the load counter noted before typing, so the checks below see
        // only what the typing causes.
        f.backend.clearJournal();
        const int loads = page->loadCount();
        // Has to exist before the first keystroke, as it counts the starts that follow: 渣浆, the
        // blank and 泵 make three.
        const TimerStarts starts(timer);
        typeText(search->lineEdit(), QStringLiteral("渣浆"));
        QTest::keyClick(search->lineEdit(), Qt::Key_Space);
        typeText(search->lineEdit(), QStringLiteral("泵"));
        // Nothing is sent while the wait runs; the wait restarts at each keystroke, so it ends
        // a full wait after the last one, not after the first.
        QVERIFY(timer->isActive());
        QCOMPARE(starts.count(), 3);
        QCOMPARE(f.gets(QStringLiteral("/api/v1/equipment")).size(), 0);
        // The counter must have moved as well: while the timer is still running isLoading() is
        // false, and that alone would end this wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > loads && !page->isLoading(), Wait);
        QCOMPARE(page->loadCount(), loads + 1);
        const QList<TestRequest> sent = f.gets(QStringLiteral("/api/v1/equipment"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().target, QStringLiteral("/api/v1/equipment?keyword=%E6%B8%A3%E6%B5%86+%E6%B3%B5"));
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/materials")).size(), 1);
    }

    void noMaterialsWithoutTheRight()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-view"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        QVERIFY(!page->error());
        QVERIFY(!page->equipment().isEmpty());
        QVERIFY(page->materials().isEmpty());
        // An empty list could also come from a refused read; the absence of a request shows that
        // the page checks the right first.
        QCOMPARE(f.gets(QStringLiteral("/api/v1/warehouse/materials")).size(), 0);
        QVERIFY(!f.find<QPushButton>(QStringLiteral("archiveCreate")));
        QVERIFY(!f.find<QWidget>(QStringLiteral("archiveManageCategories")));
    }

    // Each half of the list answers from what it has: a half that fails shows its own notice,
    // the other half its results; offline after a first read, both come from the cache.
    void halvesAnswerApart_data()
    {
        QTest::addColumn<QString>("failing"); // "/api/v1/…" refused, or "offline"
        QTest::addColumn<bool>("equipmentFails");
        QTest::addColumn<bool>("materialsFails");
        QTest::newRow("equipment refused") << "/api/v1/equipment" << true << false;
        QTest::newRow("materials refused") << "/api/v1/warehouse/materials" << false << true;
        QTest::newRow("offline after a first read") << "offline" << false << false;
    }
    void halvesAnswerApart()
    {
        QFETCH(QString, failing);
        QFETCH(bool, equipmentFails);
        QFETCH(bool, materialsFails);
        EquipmentFixture f;
        // A full first load comes before the failure. It shows that both halves had rows, and it
        // fills the cache that the offline case is answered from.
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        QVERIFY(!page->equipment().isEmpty());
        QVERIFY(!page->materials().isEmpty());
        // With the backend stopped neither read gets an answer, and the cache covers both. A 400
        // is an answer from the server, so the cache must not stand in for it. The scope Always
        // keeps the fault in force for repeated requests.
        if (failing == QLatin1String("offline"))
            f.backend.stop();
        else
            f.backend.injectFault(failing, TestFault::status(400, Json{{"message", "查询条件无效"}}), FaultScope::Always);
        const int ended = page->endedLoadCount();
        page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(page->endedLoadCount() > ended && !page->isLoading(), Wait);
        QVERIFY2(!page->error(), qPrintable(page->error().value_or(QString())));
        QCOMPARE(page->equipmentNotice().has_value(), equipmentFails);
        QCOMPARE(page->materialsNotice().has_value(), materialsFails);
        // The refused half gives up the rows of its first load, while the other half still has its
        // own.
        QCOMPARE(page->equipment().isEmpty(), equipmentFails);
        QCOMPARE(page->materials().isEmpty(), materialsFails);
        auto *notice = f.find<QLabel>(QStringLiteral("archivePartialNotice"));
        QVERIFY(notice);
        QCOMPARE(notice->isVisible(), equipmentFails || materialsFails);
    }

    // An older keyword's answer that lands last does not replace the newer one's.
    void olderAnswerDoesNotWin()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        const int all = int(page->equipment().size());

        auto *search = f.find<OpsSearchBox>(QStringLiteral("archiveSearch"));
        QVERIFY(search);
        // The reply to the first search is held at the server. reload() is called directly after
        // setText(), so the test need not wait for the search timer.
        f.backend.injectFault(QStringLiteral("/api/v1/equipment"), TestFault::holdHead());
        search->setText(QStringLiteral("no-such-equipment-anywhere"));
        page->reload();
        // The older request must have reached the server before the newer one is made; otherwise
        // the hold could catch the wrong reply.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, Wait);
        search->setText(QString());
        const int loads = page->loadCount();
        page->reload();
        QCOMPARE(page->loadCount(), loads + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        QCOMPARE(page->equipment().size(), all);
        // Releasing the reply does not deliver it at once. A dropped answer still raises
        // endedLoadCount(), so waiting for that rise puts the last comparison after the landing of
        // the old answer; without it the check would pass too early.
        const int ended = page->endedLoadCount();
        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        // The held answer (an empty list) arrives and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(page->endedLoadCount(), ended + 1, Wait);
        QCOMPARE(page->equipment().size(), all);
        QVERIFY(!page->isLoading());
    }

    void filtersAndPinsOnThePage()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        ArchiveListModel *model = page->listModel();
        QVERIFY(model->rowCount() > 2);
        QCOMPARE(model->row(0).kind, ArchiveListRow::Kind::GroupHeading);

        // Choosing a workshop keeps the class; choosing a class resets the workshop.
        QVERIFY(f.find<QWidget>(QStringLiteral("archiveWorkshopFilter")));
        const QString workshop = page->equipment().first().workshop;
        page->selectWorkshop(workshop);
        for (const ArchiveListItem &i : model->visible()) QCOMPARE(i.workshop(), workshop);
        QList<Chip *> classChips;
        for (Chip *c : f.navigator.findChildren<Chip *>(QStringLiteral("archiveClassFilterChip"))) classChips << c;
        QVERIFY(classChips.size() >= 7);
        // Position 1 depends on the order of the filter keys, where TYPE:ALL is at 0 and
        // GROUP:FIXED comes next. A new key ahead of it would shift this.
        QTest::mouseClick(classChips.at(1), Qt::LeftButton);
        QCOMPARE(page->archiveFilterKey(), QStringLiteral("GROUP:FIXED"));
        QCOMPARE(page->selectedWorkshop(), QStringLiteral("全部"));
        auto *section = f.find<OpsSectionHeader>(QStringLiteral("archiveSection"));
        QVERIFY(section && section->subtitleLabel());
        QCOMPARE(section->subtitleLabel()->text().section(QLatin1Char(' '), 0, 0).toInt(), int(model->visible().size()));

        // Pressing the pin of the first card moves it into the pinned block.
        int cardRow = -1;
        // Headings give no item, so the search passes over them and stops at the first equipment
        // card, once cardRow is set.
        for (int r = 0; r < model->rowCount() && cardRow < 0; ++r)
            if (model->itemAt(r) && model->itemAt(r)->isEquipment()) cardRow = r;
        QVERIFY(cardRow >= 0);
        const qint64 id = model->itemAt(cardRow)->equipmentRecord()->id;
        QListView *view = page->listView();
        // visualRect() is in viewport coordinates, so the row has to be scrolled into view before
        // its rectangle can be clicked.
        view->scrollTo(model->index(cardRow));
        const QRect rect = view->visualRect(model->index(cardRow));
        // The pin is drawn by the delegate and is no widget of its own. The click goes to the
        // viewport, at the place pinRect() gives for this card.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ArchiveCardDelegate::pinRect(rect).center());
        QTRY_VERIFY_WITH_TIMEOUT(f.session->isEquipmentPinned(id), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(model->row(0).kind, ArchiveListRow::Kind::PinnedHeading, Wait);
        QCOMPARE(model->row(0).count, 1);
        QVERIFY(model->itemAt(1));
        QCOMPARE(model->itemAt(1)->equipmentRecord()->id, id);

        // A tap elsewhere on the card opens its detail page; closing it reloads the list.
        const int loads = page->loadCount();
        // The rectangle is asked for again because the card has moved to row 1, under the pinned
        // heading. The offset of 100 pixels to the left keeps the click off the pin.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(1)).center() - QPoint(100, 0));
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator.depth(), 2, Wait);
        auto *detail = qobject_cast<EquipmentDetailPage *>(f.navigator.currentPage());
        QVERIFY(detail);
        QCOMPARE(detail->equipmentId(), id);
        f.navigator.pop();
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > loads && !page->isLoading(), Wait);
    }

    // From the keyboard: the list takes the focus, the arrows pass over headings from card to
    // card, Right chooses the pin, Enter or Space acts as a tap.
    void cardsAndPinsFromTheKeyboard()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        ArchiveListModel *model = page->listModel();
        QListView *view = page->listView();
        QVERIFY(view->focusPolicy() & Qt::TabFocus);
        // A widget gets the keyboard focus only in an active window, so the window is activated
        // and awaited before setFocus().
        f.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.navigator));
        view->setFocus(Qt::TabFocusReason);
        // The first card, not the heading above it.
        QVERIFY(model->itemAt(view->currentIndex().row()));
        QTest::keyClick(view, Qt::Key_Down);
        const int second = view->currentIndex().row();
        QVERIFY(model->itemAt(second) && model->itemAt(second)->isEquipment());
        const qint64 id = model->itemAt(second)->equipmentRecord()->id;
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(f.session->isEquipmentPinned(id), Wait);
        QTRY_COMPARE_WITH_TIMEOUT(model->row(0).kind, ArchiveListRow::Kind::PinnedHeading, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);

        // Pinning has rebuilt the list with the card on top. Home goes to the first card, past the
        // pinned heading, and Enter with no button chosen opens it instead of unpinning it.
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(model->itemAt(view->currentIndex().row())->equipmentRecord()->id, id);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.navigator.depth(), 2, Wait);
        auto *detail = qobject_cast<EquipmentDetailPage *>(f.navigator.currentPage());
        QVERIFY(detail);
        QCOMPARE(detail->equipmentId(), id);
    }

    // A card's pin chosen with the keys, then the list rebuilt (the pin's own re-sort, an offline
    // reload from the cache, another account's change): the chosen button is forgotten, the same
    // record stays current and ringed, and each further Enter opens that record; nothing is
    // pinned but what the user chose.
    void keysAfterARebuild_data()
    {
        // The case own pins the chosen card itself; offline rebuilds the same rows from the cache;
        // other moves the first card, which shifts the chosen one; moved takes the chosen card to
        // another group. The last two differ only in the record edited.
        QTest::addColumn<QString>("rebuild");
        QTest::newRow("the pin's own rebuild") << QStringLiteral("own");
        QTest::newRow("an offline rebuild") << QStringLiteral("offline");
        QTest::newRow("another account moves a card before it") << QStringLiteral("other");
        QTest::newRow("another account moves the chosen card") << QStringLiteral("moved");
    }
    void keysAfterARebuild()
    {
        QFETCH(QString, rebuild);
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        ArchiveListModel *model = page->listModel();
        QListView *view = page->listView();
        CardActionKeys *keys = CardActionKeys::of(view);
        QVERIFY(keys);
        f.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.navigator));
        view->setFocus(Qt::TabFocusReason);
        const int first = view->currentIndex().row();
        QVERIFY(model->itemAt(first) && model->itemAt(first)->isEquipment());
        const qint64 firstId = model->itemAt(first)->equipmentRecord()->id;
        // The third card's pin.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const int row = view->currentIndex().row();
        QVERIFY(row != first && model->itemAt(row) && model->itemAt(row)->isEquipment());
        const qint64 id = model->itemAt(row)->equipmentRecord()->id;
        // Rows change with a rebuild, the record key does not: an id of 1009 would give E1009, the
        // form that RecordKeyRole returns.
        const QString key = QStringLiteral("E%1").arg(id);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(keys->chosen(), QStringLiteral("pin"));
        QVERIFY(f.session->pinnedEquipmentIds().isEmpty());

        // Reloads by key as a user would. The counter is read before the key press, so the load
        // already finished cannot satisfy the wait. The outcome is returned for the caller to
        // check, since a QVERIFY in here would leave only the lambda.
        const auto reload = [&] {
            const int loads = page->loadCount();
            QTest::keyClick(view, Qt::Key_F5);
            return QTest::qWaitFor([&] { return page->loadCount() > loads && !page->isLoading(); });
        };
        // What the session may hold at the end: the chosen id in the own case, nothing in the
        // other three.
        QSet<qint64> pinned;
        if (rebuild == QLatin1String("own")) {
            // Enter pins it, and the pinned block on top re-sorts the list.
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(f.session->isEquipmentPinned(id), Wait);
            QTRY_COMPARE_WITH_TIMEOUT(model->row(0).kind, ArchiveListRow::Kind::PinnedHeading, Wait);
            pinned.insert(id);
        } else if (rebuild == QLatin1String("offline")) {
            f.backend.stop();
            QVERIFY(reload());
            QCOMPARE(page->listView()->isVisible(), true);
        } else {
            // Another account moves a record to a workshop of its own (the first card, ahead of
            // the chosen one, or the chosen card itself); the list is read again.
            Json *stored = f.assets.data().equipmentRecord(rebuild == QLatin1String("other") ? firstId : id);
            // Writing straight into the backend's stored record stands for the other account: the
            // page is not told and sees the change only on its next read.
            QVERIFY(stored);
            (*stored)["workshop"] = "新建车间";
            QVERIFY(reload());
        }
        // Waits until the old row shows something else, which proves that the rebuild moved the
        // card and that a current card kept by row number would now be wrong. Offline the same
        // rows come back, so there is no move to wait for.
        if (rebuild != QLatin1String("offline")) {
            QTRY_VERIFY_WITH_TIMEOUT(model->index(row).data(ArchiveListModel::RecordKeyRole).toString() != key, Wait);
        }

        // Twice: Enter opens the same record (the pin is forgotten); closing its page reloads
        // the list, another rebuild.
        for (int round = 0; round < 2; ++round) {
            // Closing the detail page gives the focus back to the list, read anew, on the card
            // that opened it.
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), view, Wait);
            // The current card is compared by record key, as its row may differ. The view and the
            // key handler must agree on it, and no button may be chosen, or the Enter below would
            // press the pin.
            QTRY_COMPARE_WITH_TIMEOUT(keys->current().data(ArchiveListModel::RecordKeyRole).toString(), key, Wait);
            QCOMPARE(view->currentIndex(), keys->current());
            QVERIFY(keys->chosen().isEmpty());
            QVERIFY(keys->confirmed());
            const int loads = page->loadCount();
            QTest::keyClick(view, Qt::Key_Return);
            EquipmentDetailPage *detail = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((detail = qobject_cast<EquipmentDetailPage *>(f.navigator.currentPage())), Wait);
            QCOMPARE(detail->equipmentId(), id);
            // Enter on a card that is already pinned must open it, not take the pin away.
            QCOMPARE(f.session->pinnedEquipmentIds(), pinned);
            f.navigator.pop();
            QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > loads && !page->isLoading(), Wait);
        }
        // Nothing was pinned or unpinned but the chosen record, once, by the user.
        QCOMPARE(f.session->pinnedEquipmentIds(), pinned);
    }

    void categoryDialogChecks()
    {
        CategoryDialog dialog(std::nullopt);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("categoryName"));
        auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("categoryCode"));
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("categorySave"));
        QVERIFY(name && code && save);
        dialog.show();
        // Capitals appear while typing, but the field accepts the hyphen, which is refused only on
        // saving.
        QTest::keyClicks(code, QStringLiteral("ab-1"));
        QCOMPARE(code->text(), QStringLiteral("AB-1"));
        save->click();
        QVERIFY(dialog.isVisible());
        auto *nameError = dialog.findChild<QLabel *>(QStringLiteral("categoryNameError"));
        auto *codeError = dialog.findChild<QLabel *>(QStringLiteral("categoryCodeError"));
        QVERIFY(nameError && codeError);
        QVERIFY(nameError->isVisible());
        QVERIFY(codeError->isVisible());
        name->setText(QStringLiteral("  皮带机 "));
        code->setText(QStringLiteral(" pd01 "));
        save->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.name(), QStringLiteral("皮带机"));
        QCOMPARE(dialog.code(), QStringLiteral("PD01"));
    }

    // Saving a new category selects it and reloads; offline it only shows the queued text.
    void categorySave()
    {
        EquipmentFixture f;
        auto *page = openList(f, QStringLiteral("eq-all"), true);
        // A narrow window, so that the row of chips is wider than the page and its scrolling can
        // be checked further down.
        f.navigator.resize(600, 620);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);
        auto *manage = f.find<QAbstractButton>(QStringLiteral("archiveManageCategories"));
        QVERIFY(manage);
        manage->click();
        QPushButton *add = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((add = f.find<QPushButton>(QStringLiteral("categoryAdd"))) != nullptr, Wait);
        add->click();
        CategoryDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = f.find<CategoryDialog>(QStringLiteral("categoryDialog"))) != nullptr, Wait);
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryName"))->setText(QStringLiteral("皮带机"));
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryCode"))->setText(QStringLiteral("pd01"));
        const int loads = page->loadCount();
        dialog->findChild<QPushButton *>(QStringLiteral("categorySave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("档案类别已添加"), Wait);
        const QList<TestRequest> posts = f.backend.requests("POST", QStringLiteral("/api/v1/equipment/archive-options/categories"));
        QCOMPARE(posts.size(), 1);
        // Comparing the raw text covers the order of the two keys as well as their values. Unlike
        // the body sent from the equipment form, this one has no siteId.
        QCOMPARE(posts.first().bodyText(), QStringLiteral(R"({"name":"皮带机","code":"PD01"})"));
        QCOMPARE(page->archiveFilterKey(), QStringLiteral("CATEGORY:皮带机"));
        QTRY_VERIFY_WITH_TIMEOUT(page->loadCount() > loads && !page->isLoading(), Wait);
        // The chip is looked up anew on each try, since the reload may replace the chips and leave
        // an earlier pointer stale. It must be checked and visible as well as carry the new key.
        const auto savedChip = [&f]() -> Chip * {
            for (Chip *c : f.navigator.findChildren<Chip *>(QStringLiteral("archiveClassFilterChip")))
                if (c->property("filterValue").toString() == QStringLiteral("CATEGORY:皮带机") && c->isChecked() && c->isVisible())
                    return c;
            return nullptr;
        };
        Chip *chip = nullptr;
        QTRY_VERIFY((chip = savedChip()) != nullptr);
        // The new chip ends a row wider than the page: it is scrolled into view.
        QWidget *rowView = chip->parentWidget()->parentWidget();
        // Without an overflowing row the next check would hold even if nothing had scrolled.
        QVERIFY(chip->parentWidget()->width() > rowView->width());
        // The chip's rectangle is mapped into the coordinates of the row view and must lie wholly
        // inside. The check is repeated because the scrolling may come later than the chip.
        QTRY_VERIFY(rowView->rect().contains(QRect(chip->mapTo(rowView, QPoint(0, 0)), chip->size())));

        // Renaming it from its entry in the sheet.
        manage = f.find<QAbstractButton>(QStringLiteral("archiveManageCategories"));
        QVERIFY(manage);
        manage->click();
        TapRow *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!f.navigator.findChildren<TapRow *>(QStringLiteral("categoryEntry")).isEmpty(), Wait);
        // The entries share one object name, so the right one is recognised by a label inside it
        // that reads 皮带机.
        for (TapRow *e : f.navigator.findChildren<TapRow *>(QStringLiteral("categoryEntry")))
            for (QLabel *l : e->findChildren<QLabel *>())
                if (l->text() == QStringLiteral("皮带机")) entry = e;
        QVERIFY(entry);
        entry->click();
        QTRY_VERIFY_WITH_TIMEOUT((dialog = f.find<CategoryDialog>(QStringLiteral("categoryDialog"))) != nullptr, Wait);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("categoryCode"))->text(), QStringLiteral("PD01"));
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryName"))->setText(QStringLiteral("皮带输送机"));
        dialog->findChild<QPushButton *>(QStringLiteral("categorySave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("档案类别已修改"), Wait);
        QCOMPARE(f.backend.requests("POST", QStringLiteral("/api/v1/equipment/archive-options/categories/700/update")).size(), 1);
        // The selected key contains the category's name, so a rename has to move it along, or the
        // filter would point at a name that is gone.
        QCOMPARE(page->archiveFilterKey(), QStringLiteral("CATEGORY:皮带输送机"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), Wait);

        // Offline: the queued text, nothing selected, no reload.
        page->selectArchiveFilter(QStringLiteral("TYPE:ALL"));
        f.backend.stop();
        manage = f.find<QAbstractButton>(QStringLiteral("archiveManageCategories"));
        QVERIFY(manage);
        manage->click();
        QTRY_VERIFY_WITH_TIMEOUT((add = f.find<QPushButton>(QStringLiteral("categoryAdd"))) != nullptr, Wait);
        add->click();
        QTRY_VERIFY_WITH_TIMEOUT((dialog = f.find<CategoryDialog>(QStringLiteral("categoryDialog"))) != nullptr, Wait);
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryName"))->setText(QStringLiteral("滤布"));
        dialog->findChild<QLineEdit *>(QStringLiteral("categoryCode"))->setText(QStringLiteral("LB"));
        // Noted right before saving. A queued write has not reached the server, so a reload could
        // not bring the category, and selecting it would filter by a name the list does not have.
        const int loadsBefore = page->loadCount();
        dialog->findChild<QPushButton *>(QStringLiteral("categorySave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QCOMPARE(page->archiveFilterKey(), QStringLiteral("TYPE:ALL"));
        QCOMPARE(page->loadCount(), loadsBefore);
        QVERIFY(f.backend.resume());
    }

    // A page closed while its reads are held back is not touched when they land.
    void closedWhileLoading()
    {
        EquipmentFixture f;
        f.signIn(QStringLiteral("eq-all"));
        // Set before the page is built, so that its first equipment read is already held.
        f.backend.injectFault(QStringLiteral("/api/v1/equipment"), TestFault::holdHead());
        QPointer<EquipmentListPage> page = new EquipmentListPage(f.session.get(), f.client.get());
        f.navigator.setFirstPage(page);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, Wait);
        f.navigator.setFirstPage(new QWidget);
        QTRY_VERIFY(page.isNull());
        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.gets(QStringLiteral("/api/v1/equipment/archive-options")).size(), 1, Wait);
        // Lets pending events run after the release, so that a callback still bound to the deleted
        // page would be reached within this test.
        QTest::qWait(0);
    }
};

QTEST_MAIN(TestEquipmentList)
#include "tst_equipment_list.moc"
