// The warehouse order form: start lines per opener, defaults, area changes, checks, the body,
// and saving new, corrected, offline and queued orders against the test backend.
#include "features/warehouse/warehouse_order_form_page.h"
#include "warehouse_test_fixture.h"
#include "widgets/warehouse_order_type_label.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/ops_app_bar.h"
#include "l10n/ui/text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::warehousetest;
using detail::OrderFormChoices;
using detail::OrderItemDraft;

// Tests the order form on three levels. The default choices are checked as a plain function on
// made-up warehouses; starting lines and request bodies on forms that are built but not shown; the
// rest on a form pushed onto the navigator and worked through its widgets. The Form fixture signs
// in, opens the page, waits for its load and keeps the outcome of the push, so a test can tell a
// form that closed with a value from one that stayed open. For queued orders it also matters that
// an open form holds its queue row.
Q_DECLARE_METATYPE(OrderFormChoices)

namespace {

// Code and name are derived from the id, so 502 gives M-502. Without a siteId the material belongs
// to no area, and the form has no area to take from it.
MaterialSummary material(qint64 id, std::optional<qint64> siteId = std::nullopt, QString category = QStringLiteral("备件"))
{
    MaterialSummary m;
    m.id = id;
    m.siteId = siteId;
    m.code = QStringLiteral("M-%1").arg(id);
    m.name = QStringLiteral("物料%1").arg(id);
    m.category = category;
    return m;
}

// An empty siteId makes a warehouse without an area, which defaults() uses as an entry that must
// not be picked.
WarehouseSummary warehouse(qint64 id, std::optional<qint64> siteId, QString code)
{
    WarehouseSummary w;
    w.id = id;
    w.siteId = siteId;
    w.code = code;
    w.name = QStringLiteral("仓库%1").arg(id);
    return w;
}

struct Form : WarehouseFixture {
    // store01 is the usual user; tests that work as admin sign in again before they open the form.
    Form() { signInAs(QStringLiteral("store01")); }

    // Shows the form above a first page, so it can close with a result.
    WarehouseOrderFormPage *open(WarehouseOrderFormPage *form, bool waitLoaded = true)
    {
        // Kept in a QPointer, which turns null when the navigator destroys the form. The wait
        // below tests it before each use for that reason.
        page = form;
        navigator.setFirstPage(new QWidget);
        navigator.show();
        // Starts the push without waiting for it. The outcome is marked done, with the form's
        // value, when the form closes, so result->done doubles as the "has it closed" test.
        result = test::start(navigator.push(form));
        // A form that does not load makes every later step meaningless, and a helper that returns
        // a page cannot use QVERIFY, so the run is aborted.
        if (waitLoaded && !QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait))
            qFatal("the form did not load");
        return form;
    }
    // A form with nothing but a type and perhaps a preset warehouse: no starting material,
    // machine, maintenance order, queue row or order to correct.
    WarehouseOrderFormPage *openNew(const QString &type, std::optional<qint64> warehouseId = std::nullopt)
    {
        return open(new WarehouseOrderFormPage(client.get(), type, std::nullopt, {}, {}, warehouseId));
    }

    // Site-1 materials of the sample data (the reagents).
    QList<qint64> siteMaterials()
    {
        QList<qint64> out;
        // Keeps just the materials whose own siteId is 1, so that whatever the tests choose fits
        // area 1.
        for (const Json &m : assets.data().materials(1))
            if (m["siteId"] == 1) out.append(m["id"].get<qint64>());
        return out;
    }

    // Picks an entry as a user would. setCurrentIndex() does not emit activated(), the signal for
    // a choice by hand, so it is emitted here. A failed QVERIFY records the failure but leaves
    // this helper alone; the calling test goes on.
    void choose(QComboBox *combo, qint64 id)
    {
        QVERIFY(combo);
        const int index = combo->findData(id);
        // The id must be among the offered entries; the message names the one that was not found.
        QVERIFY2(index >= 0, qPrintable(QString::number(id)));
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    QList<QComboBox *> materialBoxes() const { return findAll<QComboBox>(QStringLiteral("warehouseLineMaterial")); }
    QList<QLineEdit *> quantityEdits() const { return findAll<QLineEdit>(QStringLiteral("warehouseLineQuantity")); }
    void fillLine(int index, qint64 materialId, const QString &quantity)
    {
        // A line added by a click may appear a little later, so the box at this index is awaited
        // before it is used.
        QTRY_VERIFY(materialBoxes().size() > index);
        choose(materialBoxes().at(index), materialId);
        quantityEdits().at(index)->setText(quantity);
    }
    bool confirmDialogShown() const { return find(QStringLiteral("carefulVerificationDialog")) != nullptr; }
    int posts(const QString &path = QStringLiteral("/api/v1/warehouse/orders")) const
    {
        return backend.count("POST", path);
    }
    // Confirms the check-list and the done dialog.
    void confirmAndFinish()
    {
        // The check-list comes first and its confirm button starts the save; the done dialog shows
        // up after the save, and its button closes the form with a result.
        QTRY_VERIFY_WITH_TIMEOUT(confirmDialogShown(), Wait);
        QVERIFY(click(QStringLiteral("verificationConfirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("warehouseFormDoneDialog")), Wait);
        QVERIFY(click(QStringLiteral("warehouseFormDoneButton")));
    }

    QPointer<WarehouseOrderFormPage> page;
    // Null until open() has run.
    std::shared_ptr<test::Outcome<QVariant>> result;
};

} // namespace

class TestWarehouseOrderForm : public QObject {
    Q_OBJECT

private slots:
    void startLinesPerOpener()
    {
        // The forms here are built on the stack and not shown; lines() and body() already answer
        // after construction. The constructor's arguments go by position: type, single material,
        // material list, quantities, warehouse, machine, maintenance order and its number, queue
        // row, and last the order to correct.
        Form f;
        const auto quantities = [](const WarehouseOrderFormPage &p) {
            QStringList out;
            for (const OrderItemDraft &l : p.lines()) out << l.quantity;
            return out;
        };
        {
            // A maintenance issue of three materials: lines of 1, each linked to the machine.
            WarehouseOrderFormPage p(f.client.get(), QStringLiteral("MAINTENANCE_ISSUE"), std::nullopt,
                                     {material(502), material(510), material(511)}, {}, std::nullopt, 1009, 3003,
                                     QStringLiteral("MO-202605-103"));
            // No quantities were handed over, so each of the three materials starts with 1.
            QCOMPARE(quantities(p), (QStringList{"1", "1", "1"}));
            for (const OrderItemDraft &l : p.lines()) QCOMPARE(l.equipmentId, std::optional<qint64>(1009));
            QCOMPARE(p.lines().at(2).materialId, std::optional<qint64>(511));
            QVERIFY(p.body()["maintenanceOrderId"] == Json(3003));
        }
        {
            WarehouseOrderFormPage p(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {material(520), material(521)},
                                     {{520, 2.0}, {521, 0.5}}, 1);
            // A whole number is written without decimals, 2.0 as "2", while 0.5 keeps its
            // fraction.
            QCOMPARE(quantities(p), (QStringList{"2", "0.5"}));
            QVERIFY(!p.lines().at(0).equipmentId);
        }
        {
            // A machine without starting materials links nothing.
            WarehouseOrderFormPage p(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {}, {}, std::nullopt, 1009);
            QCOMPARE(p.lines().size(), 1);
            // The single blank line equals a default draft in every member, so the machine 1009
            // has left no trace in it.
            QCOMPARE(p.lines().first(), OrderItemDraft{});
        }
        {
            WarehouseOrderSummary order = WarehouseOrderSummary::fromJson(f.orders.orders().at(1));
            // Set by hand so the expected text does not depend on the sample order.
            order.items.first().requestedQuantity = 3;
            WarehouseOrderFormPage p(f.client.get(), order.type, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, order);
            // Lines taken from an order keep one decimal, "3.0", unlike the "2" of the starting
            // quantities above.
            QCOMPARE(p.lines().first().quantity, QStringLiteral("3.0"));
            QCOMPARE(p.sourceWarehouseId(), order.sourceWarehouseId);
        }
        {
            SyncQueueEntry row;
            row.id = 77;
            row.method = QStringLiteral("POST");
            row.path = QStringLiteral("/api/v1/warehouse/orders");
            // A queued body without items and with a key the form does not know: the first gives
            // one blank line, the second must not come back out of body().
            row.body = Json{{"type", "OUTBOUND"}, {"siteId", 1}, {"remark", "旧备注"}, {"extra", 1}};
            WarehouseOrderFormPage p(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {}, {}, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, row);
            QCOMPARE(p.lines().size(), 1);
            QCOMPARE(p.siteId(), std::optional<qint64>(1));
            QVERIFY(!p.body().contains("extra"));
            // Constructing the form is enough to hold the row, even though the form is not shown.
            // The end of this block destroys the form and thereby releases it, which the check
            // after the block confirms.
            QVERIFY(f.client->isQueueEntryHeld(77));
        }
        QVERIFY(!f.client->isQueueEntryHeld(77));
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("type");
        // A column of this type works because the type was declared to Qt's meta-type system at
        // the top. Its three values are area, source warehouse and target warehouse.
        QTest::addColumn<OrderFormChoices>("current");
        QTest::addColumn<std::optional<qint64>>("warehouseId");
        QTest::addColumn<OrderFormChoices>("expected");
        // Needed as a typed value: the column holds an optional qint64, and a bare std::nullopt
        // has a type of its own that would not match.
        const std::optional<qint64> none;
        // Warehouse 10 comes first in area 1, but diesel looks for the code MAIN and so gets 11.
        // The next row has the same input with another type and gets 10.
        QTest::newRow("diesel takes MAIN") << "DIESEL_ISSUE" << OrderFormChoices{} << none
                                           << OrderFormChoices{1, 11, std::nullopt};
        QTest::newRow("other types take the first") << "OUTBOUND" << OrderFormChoices{} << none
                                                    << OrderFormChoices{1, 10, std::nullopt};
        QTest::newRow("transfer with two") << "TRANSFER" << OrderFormChoices{} << none << OrderFormChoices{1, 10, 11};
        // Area 3 has one warehouse, 30, which then stands on both sides. The defaults do not
        // prevent this; the check at submit refuses equal warehouses.
        QTest::newRow("transfer with one") << "TRANSFER" << OrderFormChoices{3, std::nullopt, std::nullopt} << none
                                           << OrderFormChoices{3, 30, 30};
        // The preset goes to the source, while the target still takes the area's second warehouse.
        // Both are 11 here, and checks() uses the same effect to get its equal pair.
        QTest::newRow("transfer to the second preset") << "TRANSFER" << OrderFormChoices{} << std::optional<qint64>(11)
                                                       << OrderFormChoices{1, 11, 11};
        // An inbound has no source, so the preset becomes the target, and area 3 is read from
        // warehouse 30 itself.
        QTest::newRow("warehouse finds the area") << "MANUAL_INBOUND" << OrderFormChoices{} << std::optional<qint64>(30)
                                                  << OrderFormChoices{3, std::nullopt, 30};
        // Fresh defaults would be 10 and 11; the reversed pair has to survive untouched.
        QTest::newRow("restored choices stay") << "TRANSFER" << OrderFormChoices{1, 11, 10} << none
                                               << OrderFormChoices{1, 11, 10};
    }
    void defaults()
    {
        QFETCH(QString, type);
        QFETCH(OrderFormChoices, current);
        QFETCH(std::optional<qint64>, warehouseId);
        QFETCH(OrderFormChoices, expected);
        // Two warehouses in area 1, one in area 3 and one without an area. Their order matters,
        // since "first" and "second" in the rows refer to it.
        const QList<WarehouseSummary> warehouses = {warehouse(10, 1, "SPARE"), warehouse(11, 1, "MAIN"),
                                                    warehouse(30, 3, "MINE"), warehouse(40, std::nullopt, "X")};
        QCOMPARE(detail::defaultOrderFormChoices(type, current, std::nullopt, warehouseId, warehouses), expected);
    }

    void presetOutsideTheAreaDoesNotFail()
    {
        // A material of the mine and a warehouse of the concentrator: the area follows the material
        // and the preset warehouse stays chosen although the selector does not offer it.
        Form f;
        f.signInAs(QStringLiteral("admin"));
        // Material 549 is given area 3 while the preset warehouse 1 lies elsewhere, so the two
        // pull in different directions.
        f.open(new WarehouseOrderFormPage(f.client.get(), QStringLiteral("OUTBOUND"), material(549, 3), {}, {}, 1));
        QCOMPARE(f.page->siteId(), std::optional<qint64>(3));
        QCOMPARE(f.page->sourceWarehouseId(), std::optional<qint64>(1));
        auto *source = f.find<QComboBox>(QStringLiteral("warehouseFormSource"));
        QVERIFY(source);
        // Asks the selector itself, not just the page. If it had no entry for the warehouse, its
        // current data would be empty and read as 0.
        QCOMPARE(source->currentData().toLongLong(), 1);
    }

    void areaChangeClearsWarehousesMaterialsAndMachines()
    {
        Form f;
        f.signInAs(QStringLiteral("admin"));
        // Starts with as much as possible filled in: two materials, a quantity for the first, a
        // source warehouse and a machine, so that the change of area has something to clear in
        // each place.
        f.open(new WarehouseOrderFormPage(f.client.get(), QStringLiteral("TRANSFER"), std::nullopt,
                                          {material(500), material(501)}, {{500, 4.0}}, 1, 1009));
        QCOMPARE(f.page->sourceWarehouseId(), std::optional<qint64>(1));
        // Not handed over; the form chose it by the default for transfers.
        QVERIFY(f.page->targetWarehouseId());
        f.findAll<QLineEdit>(QStringLiteral("warehouseLineRemark")).at(1)->setText(QStringLiteral("班组备用"));
        auto *area = f.find<QComboBox>(QStringLiteral("warehouseFormArea"));
        QVERIFY(area);
        // choose() also emits activated(), so the form sees the change as one made by the user.
        f.choose(area, 3);
        QCOMPARE(f.page->siteId(), std::optional<qint64>(3));
        QVERIFY(!f.page->sourceWarehouseId());
        QVERIFY(!f.page->targetWarehouseId());
        // The lines themselves stay. What belongs to an area is dropped from them, while the
        // quantity and the typed remark are kept for the new material.
        QCOMPARE(f.page->lines().size(), 2);
        for (const OrderItemDraft &l : f.page->lines()) {
            QVERIFY(!l.materialId);
            QVERIFY(!l.equipmentId);
        }
        QCOMPARE(f.page->lines().at(0).quantity, QStringLiteral("4"));
        QCOMPARE(f.page->lines().at(1).remark, QStringLiteral("班组备用"));
    }

    void linesCanBeAddedAndRemoved()
    {
        Form f;
        f.openNew(QStringLiteral("OUTBOUND"));
        // A single line has no delete button, so the form cannot be emptied of lines. With a
        // second line both get one.
        QCOMPARE(f.findAll(QStringLiteral("warehouseLineDelete")).size(), 0);
        QVERIFY(f.click(QStringLiteral("warehouseFormAddLine")));
        QTRY_COMPARE(f.findAll(QStringLiteral("warehouseFormLine")).size(), 2);
        QTRY_COMPARE(f.findAll(QStringLiteral("warehouseLineDelete")).size(), 2);
        f.findAll<QToolButton>(QStringLiteral("warehouseLineDelete")).first()->click();
        // The removed line's widgets may go a moment later than the click, so the count is
        // awaited.
        QTRY_COMPARE(f.findAll(QStringLiteral("warehouseFormLine")).size(), 1);
        QCOMPARE(f.page->lines().size(), 1);
    }

    // At a laptop's height each click on the add button adds one line, also from a form scrolled
    // to its end: the button stays under the pointer (the next click adds the next line rather
    // than landing in the new line's fields) with the new line just above it, in view; a failed
    // check brings the first error into view.
    void addedLinesAndErrorsComeIntoView_data()
    {
        QTest::addColumn<bool>("fromTheEnd");
        QTest::newRow("button in view") << false;
        QTest::newRow("form scrolled to its end") << true;
    }
    void addedLinesAndErrorsComeIntoView()
    {
        QFETCH(bool, fromTheEnd);
        Form f;
        // Set before the form opens, so it is laid out at this small height from the start and has
        // to scroll.
        f.navigator.resize(600, 620);
        f.openNew(QStringLiteral("OUTBOUND"));
        auto *area = f.find<QScrollArea>(QStringLiteral("warehouseFormScroll"));
        QVERIFY(area);
        area->ensureWidgetVisible(f.find(QStringLiteral("warehouseFormAddLine")));
        // More than 20 pixels of the button must show, because the clicks go to a point 10 pixels
        // below its top edge.
        QTRY_VERIFY(f.find(QStringLiteral("warehouseFormAddLine"))->visibleRegion().boundingRect().height() > 20);
        if (fromTheEnd) {
            QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
        // Measured once, in window coordinates, and deliberately not updated in the loop: this is
        // the resting pointer. If the form scrolled wrongly, something other than the button would
        // lie at this spot.
        const QPoint at = f.find(QStringLiteral("warehouseFormAddLine"))->mapTo(&f.navigator, QPoint(20, 10));
        // Looks at the bottom edge alone, which has to lie between the top and the bottom of the
        // viewport. A line taller than the remaining space may still be cut off at its top.
        const auto bottomInView = [&f](const QWidget *w) {
            const auto *view = f.find<QScrollArea>(QStringLiteral("warehouseFormScroll"))->viewport();
            const int bottom = w->mapTo(view, QPoint(0, w->height())).y();
            return bottom > 0 && bottom <= view->height();
        };
        // The form opens with one line, so three clicks lead to 2, 3 and 4.
        for (int lines = 2; lines <= 4; ++lines) {
            // childAt() returns the innermost widget at the point, the one a real pointer would
            // hit, so the click goes wherever the user's would.
            QWidget *under = f.navigator.childAt(at);
            QVERIFY(under && under->objectName() == QStringLiteral("warehouseFormAddLine"));
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&f.navigator, at));
            QTRY_COMPARE(f.findAll(QStringLiteral("warehouseFormLine")).size(), lines);
            // Scrolling follows the new line with some delay. All widgets are looked up again
            // inside the condition, so each attempt sees the current layout.
            QTRY_VERIFY(bottomInView(f.findAll(QStringLiteral("warehouseFormLine")).last()) && f.navigator.childAt(at) &&
                        f.navigator.childAt(at)->objectName() == QStringLiteral("warehouseFormAddLine"));
        }
        QCOMPARE(f.page->lines().size(), 4);
        // Stricter than bottomInView: the whole widget has to lie inside the viewport, so the
        // message can be read in full.
        const auto inView = [&f](const QWidget *w) {
            const auto *view = f.find<QScrollArea>(QStringLiteral("warehouseFormScroll"))->viewport();
            return view->rect().contains(QRect(w->mapTo(view, QPoint(0, 0)), w->size()));
        };

        // Nothing chosen: the first line's material error lies far above the view.
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        QTRY_VERIFY(!f.findAll(QStringLiteral("warehouseLineMaterialError")).isEmpty() &&
                    inView(f.findAll(QStringLiteral("warehouseLineMaterialError")).first()));
        QCOMPARE(f.posts(), 0);
    }

    // A row names one outcome: an error at a field, a snack, or the confirmation dialog. The other
    // two stay empty or false, and checks() branches on that.
    void checks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<qint64>>("warehouseId");
        QTest::addColumn<QStringList>("quantities"); // one line each; a second line repeats the material
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("fieldError"); // object name of the shown error, or empty
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("confirms");
        const std::optional<qint64> none;
        QTest::newRow("duplicate material") << "OUTBOUND" << none << QStringList{"1", "2"} << "" << "" << "同一张工单中不能重复添加相同物料" << false;
        // Warehouse 2 becomes the source, and the transfer default puts the area's second
        // warehouse, again 2, at the target. No selector has to be touched to get the equal pair.
        QTest::newRow("equal warehouses") << "TRANSFER" << std::optional<qint64>(2) << QStringList{"1"} << "" << ""
                                          << "源仓库和目标仓库不能相同" << false;
        // A supplier return needs a reason, and blanks do not count as one. The negative rows
        // below fill in a remark, so this check does not stop them in place of the quantity check.
        QTest::newRow("blank return reason") << "SUPPLIER_RETURN" << none << QStringList{"1"} << "   "
                                             << "warehouseFormRemarkError" << "" << false;
        QTest::newRow("outbound zero") << "OUTBOUND" << none << QStringList{"0"} << "" << "warehouseLineQuantityError" << "" << false;
        // A comma is not taken as a decimal separator: "2,5" is an error, not 2.5 or 25.
        QTest::newRow("outbound text") << "OUTBOUND" << none << QStringList{"2,5"} << "" << "warehouseLineQuantityError" << "" << false;
        // A negative quantity is refused on every type, not only on stocktakes.
        for (const char *type : {"MANUAL_INBOUND", "OUTBOUND", "MAINTENANCE_ISSUE", "SUPPLIER_RETURN", "TRANSFER",
                                 "RETURN_INBOUND", "STOCKTAKE"})
            QTest::addRow("%s negative", type) << QString::fromLatin1(type) << none << QStringList{"-1"}
                                               << "退回" << "warehouseLineQuantityError" << "" << false;
        // Counting nothing on the shelf is a valid result, so zero passes for a stocktake although
        // it is refused for an outbound.
        QTest::newRow("stocktake counted zero") << "STOCKTAKE" << none << QStringList{"0"} << "" << "" << "" << true;
        // The blanks around the number are ignored.
        QTest::newRow("outbound fraction") << "OUTBOUND" << none << QStringList{" 0.5 "} << "" << "" << "" << true;
    }
    void checks()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<qint64>, warehouseId);
        QFETCH(QStringList, quantities);
        QFETCH(QString, remark);
        QFETCH(QString, fieldError);
        QFETCH(QString, snack);
        QFETCH(bool, confirms);
        Form f;
        f.openNew(type, warehouseId);
        const QList<qint64> materials = f.siteMaterials();
        QVERIFY(!materials.isEmpty());
        for (int i = 0; i < quantities.size(); ++i) {
            // The form already has its first line, so the button is pressed for the second one on.
            // Every line gets the same material, which is what makes the two-line row a duplicate.
            if (i > 0) QVERIFY(f.click(QStringLiteral("warehouseFormAddLine")));
            f.fillLine(i, materials.first(), quantities[i]);
        }
        if (!remark.isEmpty()) f.find<QPlainTextEdit>(QStringLiteral("warehouseFormRemark"))->setPlainText(remark);
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        if (confirms) {
            QTRY_VERIFY_WITH_TIMEOUT(f.confirmDialogShown(), Wait);
            // Goes back instead of confirming, so even the accepted rows send nothing. The wait
            // after it lets the submit end before the fixture is destroyed.
            QVERIFY(f.click(QStringLiteral("verificationBackButton")));
            QTRY_VERIFY(!f.page->isSubmitting());
        } else if (!snack.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(f.snack(), snack, Wait);
        } else {
            // Both calls are needed: the label may be missing altogether, or be present but
            // hidden.
            QTRY_VERIFY(f.find(fieldError) && f.find(fieldError)->isVisible());
        }
        // Outside the accepted rows the dialog must not have opened, because the checks come
        // before it.
        QVERIFY(confirms || !f.confirmDialogShown());
        QCOMPARE(f.posts(), 0);
    }

    void bodyKeysInOrder()
    {
        Form f;
        SyncQueueEntry row;
        row.id = 5;
        row.method = QStringLiteral("POST");
        row.path = QStringLiteral("/api/v1/warehouse/orders");
        // Deliberately in a different order from the expected one, with a blank-padded remark and
        // a clientRequestId. body() has to build its own order, trim the remark and leave the
        // foreign key out.
        row.body = Json{{"type", "TRANSFER"},
                        {"maintenanceOrderId", 3001},
                        {"siteId", 1},
                        {"sourceWarehouseId", 1},
                        {"targetWarehouseId", 2},
                        {"remark", " 交接 "},
                        {"items", Json::array({Json{{"materialId", 520}, {"equipmentId", 1009}, {"quantity", 2.5}, {"remark", "a"}},
                                               Json{{"materialId", 521}, {"quantity", 1}}})},
                        {"clientRequestId", "x"}};
        WarehouseOrderFormPage queued(f.client.get(), QStringLiteral("TRANSFER"), std::nullopt, {}, {}, std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, row);
        const Json body = queued.body();
        // Collects the names in the order the body yields them, so a key in the wrong place fails
        // as surely as a missing one.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"siteId", "type", "maintenanceOrderId", "sourceWarehouseId", "targetWarehouseId",
                                    "remark", "items"}));
        QVERIFY(body["maintenanceOrderId"] == Json(3001)); // from the queued body
        QVERIFY(body["remark"] == Json("交接"));
        // Shows the rules for an item: no machine means no equipmentId key, a missing remark
        // becomes "", and a quantity is written as a decimal number, so 1 turns into 1.0.
        QCOMPARE(dumpJson(body["items"]),
                 std::string(R"([{"materialId":520,"equipmentId":1009,"quantity":2.5,"remark":"a"},{"materialId":521,"quantity":1.0,"remark":""}])"));

        // The opener's maintenance order wins over the corrected order's, which wins over none.
        WarehouseOrderSummary order = WarehouseOrderSummary::fromJson(f.orders.orders().at(3)); // a maintenance issue
        // Guards the choice of sample order: the checks below mean something only if it carries a
        // maintenance order.
        QCOMPARE(order.maintenanceOrderId, std::optional<qint64>(3003));
        WarehouseOrderFormPage corrected(f.client.get(), order.type, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, order);
        QVERIFY(corrected.body()["maintenanceOrderId"] == Json(3003));
        // The opener hands over 3009 while the order says 3003, so the result tells which one was
        // used.
        WarehouseOrderFormPage both(f.client.get(), order.type, std::nullopt, {}, {}, std::nullopt, std::nullopt, 3009,
                                    std::nullopt, std::nullopt, order);
        QVERIFY(both.body()["maintenanceOrderId"] == Json(3009));
        // An outbound names no target; an inbound no source.
        WarehouseOrderFormPage outbound(f.client.get(), QStringLiteral("OUTBOUND"));
        // The source key is present though this form has not loaded and no warehouse is chosen;
        // which keys appear depends on the type.
        QVERIFY(!outbound.body().contains("targetWarehouseId") && outbound.body().contains("sourceWarehouseId"));
        QVERIFY(!outbound.body().contains("maintenanceOrderId"));
        // The area comes from the opener or from the loaded warehouses. This form has neither, so
        // its siteId is null.
        QVERIFY(outbound.body()["siteId"].is_null());
    }

    void savesANewOrder()
    {
        Form f;
        f.openNew(QStringLiteral("OUTBOUND"));
        const qint64 materialId = f.siteMaterials().first();
        f.fillLine(0, materialId, QStringLiteral("2"));
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        f.confirmAndFinish();
        // The form closes after the done dialog, and the push ends with true, which tells the
        // opener that something was saved.
        QTRY_VERIFY_WITH_TIMEOUT(f.result->done, Wait);
        QCOMPARE(f.result->value, QVariant(true));
        const QList<TestRequest> sent = f.backend.requests("POST", QStringLiteral("/api/v1/warehouse/orders"));
        // One save must lead to one request; a repeated POST would create a second order.
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        QVERIFY(body["type"] == Json("OUTBOUND"));
        // The test chose no warehouse; 1 is the default source the form found while loading.
        QVERIFY(body["sourceWarehouseId"] == Json(1));
        QVERIFY(body["items"][0]["materialId"] == Json(materialId));
        // A new order is appended to the backend's list, so back() is the one just saved. It
        // starts out waiting for approval.
        QVERIFY(f.orders.orders().back()["status"] == Json("PENDING_APPROVAL"));
    }

    void correctsAPublishedOrder()
    {
        Form f;
        f.signInAs(QStringLiteral("admin"));
        const WarehouseOrderSummary order = WarehouseOrderSummary::fromJson(f.orders.orders().at(2));
        f.open(new WarehouseOrderFormPage(f.client.get(), order.type, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, order));
        auto *area = f.find<QComboBox>(QStringLiteral("warehouseFormArea"));
        // A published order keeps its area, so the selector is shown but locked.
        QVERIFY(area && !area->isEnabled());
        QCOMPARE(f.find<OpsAppBar>(QStringLiteral("warehouseFormAppBar"))->titleLabel()->text(),
                 QStringLiteral("修改") + warehouseOrderTypeLabel(order.type));
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(f.confirmDialogShown(), Wait);
        // The button has to say that confirming sends the order through approval again.
        QCOMPARE(f.find<QPushButton>(QStringLiteral("verificationConfirmButton"))->text(), QStringLiteral("确认并重新提交审批"));
        f.confirmAndFinish();
        QTRY_VERIFY_WITH_TIMEOUT(f.result->done, Wait);
        QCOMPARE(f.result->value, QVariant(true));
        // A correction goes to the order's own edit address. No line was changed beforehand, so
        // the form also accepts an order exactly as it was filled in.
        QCOMPARE(f.posts(QStringLiteral("/api/v1/warehouse/orders/%1/edit").arg(order.id)), 1);
    }

    void offlineSaveIsQueued()
    {
        Form f;
        f.openNew(QStringLiteral("OUTBOUND"));
        f.fillLine(0, f.siteMaterials().first(), QStringLiteral("1"));
        // Has to come after the form has loaded and the line is chosen, since both need the
        // backend's lists.
        f.backend.stop();
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(f.confirmDialogShown(), Wait);
        // While offline there is no done dialog: confirming the check-list stores the order and
        // closes the form.
        QVERIFY(f.click(QStringLiteral("verificationConfirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(f.result->done, Wait);
        // A queued order counts as saved for the opener, just like one the backend accepted.
        QCOMPARE(f.result->value, QVariant(true));
        QCOMPARE(f.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QVERIFY(f.backend.resume());
        const QList<SyncQueueEntry> rows = f.rows();
        // Exactly one row, so the failed attempt and the queueing did not store the order twice.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, QStringLiteral("/api/v1/warehouse/orders"));
    }

    void queuedEditUpdatesTheRow()
    {
        Form f;
        const qint64 materialId = f.siteMaterials().first();
        f.queueOffline(QStringLiteral("/api/v1/warehouse/orders"),
                       Json{{"siteId", 1}, {"type", "OUTBOUND"}, {"sourceWarehouseId", 1}, {"remark", ""},
                            {"items", Json::array({Json{{"materialId", materialId}, {"quantity", 1.0}, {"remark", ""}}})}});
        QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        f.open(new WarehouseOrderFormPage(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {}, {}, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, rows.first()));
        // The hold keeps the old version from being sent while the user is changing it.
        QVERIFY(f.client->isQueueEntryHeld(rows.first().id));
        // Replay stops at the held row.
        test::awaitTask(f.client->syncPending(true));
        // The backend is reachable again, so it is the hold that kept the row from going out.
        QCOMPARE(f.posts(), 0);
        // The single line comes from the queued items, and its quantity field must exist before it
        // is changed.
        QTRY_COMPARE(f.quantityEdits().size(), 1);
        f.quantityEdits().first()->setText(QStringLiteral("6"));
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        f.confirmAndFinish();
        QTRY_VERIFY_WITH_TIMEOUT(f.result->done, Wait);
        QCOMPARE(f.result->value, QVariant(true));
        // The release may follow a little after the form reports its result, so it is awaited; a
        // sync started earlier would stop at the row again.
        QTRY_VERIFY_WITH_TIMEOUT(!f.client->isQueueEntryHeld(rows.first().id), Wait);
        // Released, the updated row goes out.
        test::awaitTask(f.client->syncPending(true));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(), 1, Wait);
        // The order that went out carries the edited 6, not the queued 1, and the count above
        // shows it was sent once.
        QVERIFY(f.backend.requests("POST", QStringLiteral("/api/v1/warehouse/orders")).first().json()["items"][0]["quantity"] == Json(6.0));
    }

    void queuedRowSentMeanwhileKeepsThePage()
    {
        Form f;
        const qint64 materialId = f.siteMaterials().first();
        f.queueOffline(QStringLiteral("/api/v1/warehouse/orders"),
                       Json{{"siteId", 1}, {"type", "OUTBOUND"}, {"sourceWarehouseId", 1},
                            {"items", Json::array({Json{{"materialId", materialId}, {"quantity", 1.0}}})}});
        const QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        // The row is passed by value from the list, so the form keeps its content even after the
        // queue has lost it.
        auto *form = f.open(new WarehouseOrderFormPage(f.client.get(), QStringLiteral("OUTBOUND"), std::nullopt, {}, {},
                                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, rows.first()));
        // The row leaves the queue behind the form's back.
        test::awaitTask(f.client->offlineStore().remove(rows.first().id));
        // The form came filled from the row, so it passes the checks without any typing and gets
        // as far as the save.
        QVERIFY(f.click(QStringLiteral("warehouseFormSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(f.confirmDialogShown(), Wait);
        QVERIFY(f.click(QStringLiteral("verificationConfirmButton")));
        // The wording is left open; what counts is that the user is told something.
        QTRY_VERIFY_WITH_TIMEOUT(!f.snack().isEmpty(), Wait);
        QTRY_VERIFY(!form->isSubmitting());
        // No result and the same page on top: the user's input is still there after a save that
        // found no row to update.
        QVERIFY(!f.result->done);
        QCOMPARE(f.navigator.currentPage(), form);
    }

    void failedLoadThenRetry()
    {
        Form f;
        // No scope is given here. The retry below succeeds without clearing any fault, so this one
        // covers just the first read of the materials.
        f.backend.injectFault(QStringLiteral("/api/v1/warehouse/materials"),
                              TestFault::status(403, Json{{"message", "无权查看物料"}}));
        // Returns normally in spite of the refusal, because a failed load also ends the loading
        // state that the helper waits for.
        f.openNew(QStringLiteral("OUTBOUND"));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("warehouseFormErrorView")), Wait);
        QCOMPARE(f.labelText(QStringLiteral("warehouseFormErrorText")), QStringLiteral("无权查看物料"));
        // Without its lists the form cannot be checked or filled, so submitting is blocked until a
        // load succeeds.
        QVERIFY(!f.find<QPushButton>(QStringLiteral("warehouseFormSubmit"))->isEnabled());
        QVERIFY(f.click(QStringLiteral("warehouseFormRetry")));
        // The form's scroll area takes the place of the error view once the lists have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("warehouseFormScroll")), Wait);
        QVERIFY(f.find<QPushButton>(QStringLiteral("warehouseFormSubmit"))->isEnabled());
    }
};

QTEST_MAIN(TestWarehouseOrderForm)
#include "tst_warehouse_order_form.moc"
