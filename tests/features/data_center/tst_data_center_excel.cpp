/*
 * Checks the Excel view of the data center at two levels. Table-driven tests call its helper
 * functions (column widths, level colours, editability, target bars, the wheel rule) on small
 * objects built from JSON. The remaining tests use Fixture, which signs in an account against a
 * test backend, shows the workspace in Excel mode and drives it with clicks and keys; results are
 * read from the controller, the grid model, the widgets and the backend's request counts.
 * Drilling, saving and reloading are asynchronous and can replace the grid, so wait for loading to
 * end and look the grid up again after such a step.
 */
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/data_center/excel_workspace.h"
#include "support/typing.h"
#include "support/await_task.h"
#include "l10n/ui/text.h"
#include "support/data_center_fixture.h"
#include "widgets/snack_bar.h"
#include "l10n/template_text.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tavik;
using namespace tavik::detail;
using namespace tavik::testing;

namespace {

// Builds a number field from defaults, then lets the keys of extra replace or extend them:
// {{"type", "FORMULA"}} changes the type and leaves id 1 and the name as they are.
DataCenterField field(const Json &extra)
{
    Json j = {{"id", 1}, {"name", "处理量"}, {"type", "NUMBER"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return DataCenterField::fromJson(j);
}

// The same overlay for a period row. Extra is applied last, so it could also override the key and
// the row type given as arguments.
DataCenterPeriodRow periodRow(const QString &key, const QString &type, const Json &extra = Json::object())
{
    Json j = {{"key", key.toStdString()}, {"label", "行"}, {"rowType", type.toStdString()}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return DataCenterPeriodRow::fromJson(j);
}

// A sheet with one number field and two rows, 41 and -3. The editability cases depend on exactly
// these ids: a period key ending in 42 has no row here.
DataCenterSheet sheet(bool editable)
{
    return DataCenterSheet::fromJson(Json{{"editable", editable},
                                          {"fields", Json::array({{{"id", 1}, {"name", "处理量"}, {"type", "NUMBER"}}})},
                                          {"rows", Json::array({{{"id", 41}}, {{"id", -3}}})}});
}

// A signed-in session with an Excel-mode controller, and a pane that exists only after open(). The
// helpers fetch the workspace and its model afresh on each call, so they keep working after the
// grid has been rebuilt.
struct Fixture : DataCenterFixture {
    Fixture()
    {
        // Comes before any widget is built, since the tests compare the Chinese texts on screen.
        useChinese();
        addDataCenterAccount(79, QStringLiteral("dc03"), QStringLiteral("统计员"), {QStringLiteral("plant.data.view")},
                             {{1, QStringLiteral("一号选厂")}});
        // Sets the test clock to ten in the morning of the current local day. Milliseconds since
        // the epoch times 1000 give the microseconds the clock takes.
        clock->setMicros(QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000);
        signIn(QStringLiteral("dc03"));
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
        // Chosen before the pane is created, so open() can wait for the Excel body without
        // switching modes.
        controller->setMode(DataCenterDisplayMode::excel);
    }
    // The pane holds raw pointers to the controller, client and session, so it goes first, while
    // they are all still alive.
    ~Fixture() { pane.reset(); }

    // Returns once the first load has ended and the Excel body exists. A failed check leaves only
    // this function, not the calling test, which is why some tests check excel() again before
    // using it.
    void open()
    {
        pane = std::make_unique<DesktopDataCenterWorkspace>(client.get(), session.get(), controller.get());
        pane->resize(1200, 800);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        QTRY_VERIFY_WITH_TIMEOUT(controller->workspace && !controller->loading, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY(excel());
    }
    // Null both when the pane has not been opened and when it has no child of that type and name,
    // so a wait can poll it while widgets come and go.
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return pane ? pane->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    ExcelWorkspace *excel() const { return find<ExcelWorkspace>("dataCenterExcelBody"); }
    // Keys of the rows on screen, top to bottom. A model row without a period row, such as the one
    // shown for an empty filter, is left out.
    QStringList labels() const
    {
        QStringList out;
        const DataCenterGridModel *m = excel() ? excel()->model() : nullptr;
        for (int r = 0; m && r < m->rowCount(); ++r)
            if (m->periodRow(r)) out << m->periodRow(r)->key();
        return out;
    }
    // The first raw row on screen after opening the tree down to it.
    int openRawRow()
    {
        // Each pass either finds a raw row or opens one more closed row, and then looks again. Ten
        // passes bound the search, so a tree that never reaches a raw row ends in -1 and not in an
        // endless loop.
        for (int guard = 0; guard < 10; ++guard) {
            const DataCenterGridModel *m = excel()->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->periodRow(r) && m->periodRow(r)->rowType() == QLatin1String("RAW")) return r;
            // Open the deepest closed row.
            const DataCenterPeriodRow *closed = nullptr;
            // The strict comparison keeps the first row among equally deep ones, so the search
            // goes down one branch and does not open all branches side by side.
            for (int r = 0; r < m->rowCount(); ++r) {
                const DataCenterPeriodRow *row = m->periodRow(r);
                if (row && row->expandable() && !m->isExpanded(row->key()) &&
                    (!closed || row->depth() > closed->depth()))
                    closed = row;
            }
            // Nothing is left to open and no raw row was seen.
            if (!closed) return -1;
            // Waits for the drill to finish; the next pass fetches the model again because the
            // grid may have been made anew.
            test::awaitTask(controller->drillTo(*closed));
        }
        return -1;
    }
    void clickCell(int row, int column)
    {
        QTableView *grid = excel()->grid();
        const QModelIndex index = grid->model()->index(row, column);
        // Without scrolling, the cell's rectangle could lie outside the viewport and the click
        // would miss it.
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }
    // The grid column of the master sheet's output field; -1 without one.
    int outputColumn() const
    {
        const QList<DataCenterField> fields = controller->workspace->masterSheet()->fields();
        // Column 0 is the tree, so field i sits in grid column i + 1. Callers ask for a result
        // above 0, which rules out both the tree column and -1.
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).id() == TestBackendDataCenter::output) return i + 1;
        return -1;
    }
    // Counts the POST requests the backend has had for the cells of the crushing sheet. The total
    // is cumulative: a test that writes more than once has to compare against a count taken just
    // before.
    int cellWrites() const
    {
        const qint64 scope = TestBackendDataCenter::crushingScope;
        return backend.count("POST", QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/cells")
                                         .arg(TestBackendDataCenter::tableIdOf(scope))
                                         .arg(TestBackendDataCenter::sheetIdOf(scope)));
    }

    // Path below the same sheet, with rest appended as it is; rest must not start with a slash, as
    // the base already ends in one.
    QString sheetPath(const QString &rest) const
    {
        const qint64 scope = TestBackendDataCenter::crushingScope;
        return QStringLiteral("/api/v1/smart-tables/%1/sheets/%2/")
                   .arg(TestBackendDataCenter::tableIdOf(scope))
                   .arg(TestBackendDataCenter::sheetIdOf(scope)) +
               rest;
    }

    // Declared before the pane, so by reverse destruction order too the controller outlives the
    // pane that points to it.
    std::unique_ptr<DataCenterController> controller;
    std::unique_ptr<DesktopDataCenterWorkspace> pane;
};

} // namespace

class TestDataCenterExcel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A minute on screen keeps a message from vanishing before a slow wait reads it. The other
    // side of this is that a test must dismiss a message before it waits for the next one.
    void initTestCase() { SnackBar::defaultDurationMs = 60000; }

    void columnWidths_data()
    {
        // The field's width is first held between 110 and 420 and then scaled. 80 at 150 % gives
        // 110 × 1.5 = 165; scaling first would give 120. Likewise 500 at 150 % gives 420 × 1.5 =
        // 630, so a zoomed column may be wider than 420.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("column");
        QTest::newRow("narrow") << 80 << 100 << 110;
        QTest::newRow("wide") << 500 << 100 << 420;
        QTest::newRow("narrow 150") << 80 << 150 << 165;
        QTest::newRow("wide 150") << 500 << 150 << 630;
        QTest::newRow("in range 60") << 200 << 60 << 120;
    }
    void columnWidths()
    {
        QFETCH(int, width);
        QFETCH(int, zoom);
        QFETCH(int, column);
        QCOMPARE(fieldColumnWidth(field({{"width", width}}), zoom), column);
    }

    // The tree column has a fixed base of 230 that follows the zoom alone: 230 × 1.5 = 345.
    void treeColumn()
    {
        QCOMPARE(treeColumnWidth(100), 230);
        QCOMPARE(treeColumnWidth(150), 345);
    }

    void levelStyles_data()
    {
        // A shift row is coloured by its target shift, and the mixed case of "night" and "DAY" is
        // deliberate input: both spellings must be recognised. An unknown row type falls back to
        // the colour of a raw row.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("accent");
        QTest::newRow("year") << "YEAR" << "" << "#4b6f91";
        QTest::newRow("month") << "MONTH" << "" << "#2f806c";
        QTest::newRow("week") << "WEEK" << "" << "#c17a32";
        QTest::newRow("day") << "DAY" << "" << "#4c8596";
        QTest::newRow("night shift") << "SHIFT" << "night" << "#7561a6";
        QTest::newRow("day shift") << "SHIFT" << "DAY" << "#b88920";
        QTest::newRow("team") << "TEAM" << "" << "#80618f";
        QTest::newRow("raw") << "RAW" << "" << "#6f817a";
        QTest::newRow("unknown") << "OTHER" << "" << "#6f817a";
    }
    void levelStyles()
    {
        QFETCH(QString, type);
        QFETCH(QString, shift);
        QFETCH(QString, accent);
        const PeriodLevelStyle s = periodLevelStyle(periodRow("k", type, {{"targetShift", shift.toStdString()}}));
        QCOMPARE(s.accent.name(), accent);
    }

    void editableCells_data()
    {
        // A cell is editable when four things hold together: the row type is RAW, the integer
        // after the last colon of the key is the id of a sheet row, the field is not a formula,
        // and the sheet is editable. "A:B:RAW:-3" gives -3, which the sheet has; "RAW:x41" gives
        // no integer. Each refused case breaks just one of them.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fieldType");
        QTest::addColumn<bool>("sheetEditable");
        QTest::addColumn<bool>("editable");
        QTest::newRow("raw with a sheet row") << "RAW:41" << "RAW" << "NUMBER" << true << true;
        QTest::newRow("negative id (offline)") << "A:B:RAW:-3" << "RAW" << "TEXT" << true << true;
        QTest::newRow("no such row") << "RAW:42" << "RAW" << "NUMBER" << true << false;
        QTest::newRow("key without integer") << "RAW:x41" << "RAW" << "NUMBER" << true << false;
        QTest::newRow("formula") << "RAW:41" << "RAW" << "FORMULA" << true << false;
        // The key would match row 41, but the row type decides and not the word RAW inside the
        // key.
        QTest::newRow("year") << "RAW:41" << "YEAR" << "NUMBER" << true << false;
        QTest::newRow("day row") << "DAY:41" << "DAY" << "NUMBER" << true << false;
        QTest::newRow("sheet not editable") << "RAW:41" << "RAW" << "NUMBER" << false << false;
    }
    void editableCells()
    {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, fieldType);
        QFETCH(bool, sheetEditable);
        QFETCH(bool, editable);
        QCOMPARE(cellEditable(periodRow(key, type), field({{"type", fieldType.toStdString()}}), sheet(sheetEditable)),
                 editable);
    }

    void targetBars_data()
    {
        // The bar's length is the percent over 100, cut off at 1.0, while the caption keeps the
        // real figure: 130 fills the bar and still reads 130%. Going over is red for a limit only,
        // and only from 101 on; an achievement of 130 stays blue. A target that is not approved
        // takes the amber colour and its own caption, whatever the percent.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("percent"); // -1: absent
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("caption");
        QTest::newRow("limit 100") << "LIMIT" << "APPROVED" << 100 << "#2479f2" << 1.0 << "已用 100% · 上限 50";
        QTest::newRow("limit 101") << "LIMIT" << "APPROVED" << 101 << "#de4b55" << 1.0 << "已用 101% · 上限 50";
        QTest::newRow("range") << "RANGE" << "APPROVED" << 88 << "#2479f2" << 0.88 << "接近度 88% · 标准 50";
        QTest::newRow("achievement over") << "ACHIEVEMENT" << "APPROVED" << 130 << "#2479f2" << 1.0 << "完成 130% · 目标 50";
        QTest::newRow("absent percent") << "ACHIEVEMENT" << "APPROVED" << -1 << "#2479f2" << 0.0 << "完成 0% · 目标 50";
        QTest::newRow("pending") << "LIMIT" << "PENDING" << 120 << "#e99a2e" << 1.0 << "年度/周期目标待填写或审批";
    }
    void targetBars()
    {
        QFETCH(QString, mode);
        QFETCH(QString, status);
        QFETCH(int, percent);
        QFETCH(QString, colour);
        QFETCH(double, value);
        QFETCH(QString, caption);
        // The value is 12 and the target 50; the captions quote the 50. The percent is passed in
        // by itself and not worked out from the two, and -1 in the table becomes an absent one,
        // which must read as 0%.
        const DataCenterPeriodCell cell(1, QStringLiteral("12"), QStringLiteral("50"),
                                        percent < 0 ? std::nullopt : std::optional<qint64>(percent), status);
        const TargetBar bar = targetBar(cell, field({{"targetMode", mode.toStdString()}}));
        QCOMPARE(bar.colour.name(), colour);
        QCOMPARE(bar.value, value);
        QCOMPARE(TemplateText::plain(bar.caption), caption);
    }

    void wheelRule_data()
    {
        // A horizontal movement wins when it is large enough: 12 is taken over a vertical 40, but
        // 0.4 is too small and leaves the wheel to normal scrolling. The vertical movement is used
        // sideways, sign kept, when Shift is held or when there is nothing to scroll vertically.
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("extent");
        QTest::addColumn<double>("delta"); // NaN: not taken
        const double none = std::nan("");
        QTest::newRow("sideways dx") << 12.0 << 40.0 << false << 500 << 12.0;
        QTest::newRow("tiny dx, plain wheel") << 0.4 << 40.0 << false << 500 << none;
        QTest::newRow("shift") << 0.0 << -40.0 << true << 500 << -40.0;
        QTest::newRow("no vertical extent") << 0.0 << 40.0 << false << 0 << 40.0;
    }
    void wheelRule()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, shift);
        QFETCH(int, extent);
        QFETCH(double, delta);
        const std::optional<double> got = sidewaysWheelDelta(dx, dy, shift, true, extent);
        // NaN does not equal itself, so the absent case is compared as "has a value" and the
        // number only afterwards.
        QCOMPARE(got.has_value(), !std::isnan(delta));
        if (got) QCOMPARE(*got, delta);
        // With the fourth argument false, a plain vertical 7 is taken sideways although Shift is
        // up and there is a vertical extent of 500.
        QCOMPARE(sidewaysWheelDelta(0, 7, false, false, 500), std::optional<double>(7));
    }

    void gridFollowsTheController()
    {
        Fixture f;
        f.open();
        ExcelWorkspace *excel = f.excel();
        QVERIFY(excel);
        // Watches the model through the steps that follow and fails the test when its signals and
        // its contents disagree.
        QAbstractItemModelTester tester(excel->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The model must show the controller's visible rows in the same order, with no row added
        // or dropped.
        QCOMPARE(f.labels(), QStringList(f.controller->visiblePeriodRows().size() ? [&] {
                     QStringList keys;
                     for (const auto &r : f.controller->visiblePeriodRows()) keys << r.key();
                     return keys;
                 }() : QStringList()));
        const QList<DataCenterField> &fields = f.controller->workspace->masterSheet()->fields();
        // One column more than the fields, for the tree in column 0.
        QCOMPARE(excel->model()->columnCount(), int(fields.size()) + 1);
        QCOMPARE(excel->grid()->columnWidth(0), 230);

        // Search over the rows on screen only; the count keeps the rows before the search.
        auto *count = f.find<QLabel>("dataCenterRowCount");
        QVERIFY(count);
        const QString before = count->text();
        const int shown = int(f.controller->visiblePeriodRows().size());
        QCOMPARE(before, QStringLiteral("%1 行 × %2 个字段").arg(shown).arg(fields.size()));
        // The tree is opened down to a raw row to learn its key and the set of open keys, then
        // closed again, so that the key searched for belongs to a row that is no longer on screen.
        const int rawRow = f.openRawRow();
        QVERIFY(rawRow >= 0);
        const QString rawKey = excel->model()->periodRow(rawRow)->key();
        const QStringList opened = f.controller->expandedKeys;
        f.controller->collapseAllRows();
        auto *search = f.find<QLineEdit>("dataCenterSearch");
        QVERIFY(search);
        // The leading space and the upper case are part of the check: the same text has to match
        // the row further down, so the search must ignore both.
        QTest::keyClicks(search, QStringLiteral(" ") + rawKey.toUpper());
        // No visible row matches, yet the model has one row: a placeholder without a period row
        // that carries the text for an empty result.
        QCOMPARE(excel->model()->rowCount(), 1);
        QVERIFY(!excel->model()->periodRow(0)); // the empty-filter row
        QCOMPARE(excel->model()->data(excel->model()->index(0, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("当前筛选范围没有记录"));
        // Assigning the member tells nobody, so the signal is sent by hand to make the grid read
        // the rows again.
        f.controller->expandedKeys = opened; // the branch opened again
        Q_EMIT f.controller->changed();
        QTRY_VERIFY(f.labels().contains(rawKey));
        QCOMPARE(search->text(), QStringLiteral(" ") + rawKey.toUpper()); // kept across the changes
        QVERIFY(count->text() != QStringLiteral("1 行 × %1 个字段").arg(fields.size()));

        // Leaving the mode and coming back starts fresh.
        f.controller->setMode(DataCenterDisplayMode::visualization);
        // The Excel body is destroyed on leaving the mode. Waiting for that makes sure the search
        // box read below belongs to a new body and not to the old one.
        QTRY_VERIFY(!f.excel());
        f.controller->setMode(DataCenterDisplayMode::excel);
        QTRY_VERIFY(f.excel());
        QVERIFY(f.find<QLineEdit>("dataCenterSearch")->text().isEmpty());
    }

    // From the keys alone: Enter on a closed row opens it and the same row stays current, in view;
    // Tab and Shift+Tab leave the grid (the arrows move in it).
    void enterOpensARowInPlaceAndTabLeaves()
    {
        Fixture f;
        f.open();
        ExcelWorkspace *excel = f.excel();
        QVERIFY(excel);
        QTableView *grid = excel->grid();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below need an active pane.
        f.pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.pane.get()));
        const DataCenterGridModel *m = excel->model();
        int row = -1;
        // Goes from the bottom up and stops at the first hit, which gives the lowest closed row
        // that can be opened.
        for (int r = m->rowCount() - 1; r >= 0 && row < 0; --r)
            if (m->periodRow(r) && m->periodRow(r)->expandable() && !m->isExpanded(m->periodRow(r)->key())) row = r;
        QVERIFY(row >= 0);
        // The key is what identifies the row from here on; its row number may differ in the
        // rebuilt grid.
        const QString key = m->periodRow(row)->key();
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentIndex(m->index(row, 0));
        const qsizetype before = f.labels().size();
        QTest::keyClick(grid, Qt::Key_Return);
        QTRY_VERIFY(f.labels().size() > before);
        // The sheet is read again behind the opened row and the grid made anew: the one shown
        // once the reading has ended is the one the keys work in.
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading && f.excel(), ::tavik::testing::kHangGuardMs);
        // The old pointers belong to the grid that was replaced, so both are fetched again before
        // any use.
        excel = f.excel();
        grid = excel->grid();
        QTRY_VERIFY(grid->currentIndex().isValid());
        QCOMPARE(excel->model()->periodRow(grid->currentIndex().row())->key(), key);
        // A partly visible row is enough; the rectangle of a row scrolled out of view would not
        // meet the viewport's.
        QTRY_VERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QVERIFY(grid->isVisible()); // the focus is on a shown grid, not one still to be shown

        // Tab and Shift+Tab leave the grid made anew, and each comes back to it from the control
        // it went to: the new grid holds the old one's place in the Tab chain.
        QTest::keyClick(grid, Qt::Key_Tab);
        QWidget *after = QApplication::focusWidget();
        QVERIFY(after && after != grid);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Backtab);
        QWidget *previous = QApplication::focusWidget();
        QVERIFY(previous && previous != grid);
        QTest::keyClick(previous, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    // A row chosen with the keys, then the sheet rebuilt (the row's own opening, a reload,
    // another account's write, a reload offline): Enter opens or closes that row, found by its
    // key, and no other row.
    void enterAfterARebuildActsOnTheSameRow_data()
    {
        // "own" rebuilds by pressing Enter on the row; the other three rebuild through refresh(),
        // after the change each of them names.
        QTest::addColumn<QString>("rebuild");
        QTest::newRow("the row's own opening") << QStringLiteral("own");
        QTest::newRow("a reload") << QStringLiteral("reload");
        QTest::newRow("another account's write") << QStringLiteral("other");
        QTest::newRow("a reload offline") << QStringLiteral("offline");
    }
    void enterAfterARebuildActsOnTheSameRow()
    {
        QFETCH(QString, rebuild);
        Fixture f;
        f.open();
        const int rawRow = f.openRawRow();
        QVERIFY(rawRow >= 0);
        const QString rawKey = f.excel()->model()->periodRow(rawRow)->key();
        f.pane->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.pane.get()));
        // A closed row below the first one.
        const DataCenterGridModel *m = f.excel()->model();
        int row = -1;
        // Row 0 is left out on purpose. A grid that fell back to its first row after the rebuild
        // would otherwise pass unnoticed.
        for (int r = m->rowCount() - 1; r > 0 && row < 0; --r)
            if (m->periodRow(r) && m->periodRow(r)->expandable() && !m->isExpanded(m->periodRow(r)->key())) row = r;
        QVERIFY(row > 0);
        const QString key = m->periodRow(row)->key();
        f.excel()->grid()->setFocus(Qt::TabFocusReason);
        f.excel()->grid()->setCurrentIndex(m->index(row, 0));

        if (rebuild == QLatin1String("own")) {
            QTest::keyClick(f.excel()->grid(), Qt::Key_Return);
            // The key must be open before the rounds start, or the first round would read the
            // state from before this Enter.
            QTRY_VERIFY(f.controller->expandedKeys.contains(key));
        } else {
            if (rebuild == QLatin1String("other"))
                f.dataCenter.editCell(TestBackendDataCenter::crushingScope, rawKey, TestBackendDataCenter::output,
                                      QStringLiteral("712"));
            if (rebuild == QLatin1String("offline")) f.backend.stop();
            // Refreshing is awaited with the row still current and the grid focused, so the
            // rebuilt grid has to restore both by itself.
            test::awaitTask(f.controller->refresh());
            QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        }

        // Twice: Enter toggles the chosen row and leaves every other row as it was.
        for (int round = 0; round < 2; ++round) {
            QTRY_VERIFY(f.excel());
            // Looked up in each round, since the Enter of the round before may have replaced the
            // grid.
            QTableView *grid = f.excel()->grid();
            QTRY_COMPARE(QApplication::focusWidget(), grid);
            QTRY_VERIFY(grid->currentIndex().isValid());
            QCOMPARE(grid->currentIndex().column(), 0);
            QCOMPARE(f.excel()->model()->periodRow(grid->currentIndex().row())->key(), key);
            QStringList expected = f.controller->expandedKeys;
            // removeAll() returns how many entries it removed, so this line both tells whether the
            // row was open and leaves the other open keys in expected for the comparison at the
            // end.
            const bool open = expected.removeAll(key) > 0;
            QTest::keyClick(grid, Qt::Key_Return);
            QTRY_COMPARE(f.controller->expandedKeys.contains(key), !open);
            QStringList now = f.controller->expandedKeys;
            now.removeAll(key);
            QCOMPARE(now, expected);
        }
    }

    void zoomButtons_data()
    {
        // The zoom runs from 60 to 150, and the button for a direction is disabled at its end.
        // From 150 a step out gives 140; from 65 it stops at 60 and does not go on to 55.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("outEnabled");
        QTest::addColumn<bool>("inEnabled");
        QTest::addColumn<int>("afterOut");
        QTest::newRow("60") << 60 << false << true << 60;
        QTest::newRow("65") << 65 << true << true << 60;
        QTest::newRow("150") << 150 << true << false << 140;
    }
    void zoomButtons()
    {
        QFETCH(int, stored);
        QFETCH(bool, outEnabled);
        QFETCH(bool, inEnabled);
        QFETCH(int, afterOut);
        Fixture f;
        f.open();
        // Bring the stored percent to the case's value through the controller's own write.
        QVERIFY(test::awaitTask(f.controller->saveExcelZoom(stored)));
        QTRY_COMPARE(f.controller->workspace->excelZoomPercent(), qint64(stored));
        auto *out = f.find<QToolButton>("dataCenterZoomOut");
        auto *in = f.find<QToolButton>("dataCenterZoomIn");
        QVERIFY(out && in);
        QCOMPARE(out->isEnabled(), outEnabled);
        QCOMPARE(in->isEnabled(), inEnabled);
        QCOMPARE(f.find<QLabel>("dataCenterZoomText")->text(), QStringLiteral("%1%").arg(stored));
        QCOMPARE(f.excel()->grid()->columnWidth(0), treeColumnWidth(stored));
        // At 60 the button is disabled and there is no click to test, so afterOut is not used in
        // that case.
        if (outEnabled) {
            QTest::mouseClick(out, Qt::LeftButton);
            // The stored percent is awaited first, then the grid: at 140 the tree column must be
            // 230 × 1.4 = 322 wide.
            QTRY_COMPARE_WITH_TIMEOUT(f.controller->workspace->excelZoomPercent(), qint64(afterOut), ::tavik::testing::kHangGuardMs);
            QTRY_COMPARE(f.excel()->grid()->columnWidth(0), treeColumnWidth(afterOut));
        }
    }

    // One cell is taken through cancelling, keyboard opening, an offline edit and an online save.
    // The order matters: the count of zero writes is checked before the first save, and the online
    // part has to let the queued offline edit go out first.
    void editsACell()
    {
        Fixture f;
        f.open();
        const int row = f.openRawRow();
        QVERIFY(row >= 0);
        // Kept to show later that an offline save leaves the tree open, in contrast to the online
        // save at the end.
        const QStringList opened = f.controller->expandedKeys;
        const int column = f.outputColumn();
        QVERIFY(column > 0);

        // "取消" saves nothing.
        f.clickCell(row, column);
        QTRY_VERIFY(f.find<QWidget>("dataCenterCellEditor"));
        QTest::mouseClick(f.find<QPushButton>("dataCenterCellCancel"), Qt::LeftButton);
        QTRY_VERIFY(!f.find<QWidget>("dataCenterCellEditor"));
        QCOMPARE(f.cellWrites(), 0);
        // From the keyboard: the grid takes the focus, Enter on the current cell opens its editor.
        {
            QTableView *grid = f.excel()->grid();
            QVERIFY(grid->focusPolicy() & Qt::TabFocus);
            grid->setCurrentIndex(grid->model()->index(row, column));
            QTest::keyClick(grid, Qt::Key_Return);
            QTRY_VERIFY(f.find<QWidget>("dataCenterCellEditor"));
            QTest::mouseClick(f.find<QPushButton>("dataCenterCellCancel"), Qt::LeftButton);
            QTRY_VERIFY(!f.find<QWidget>("dataCenterCellEditor"));
        }

        // Offline: the write is queued, the tree stays as opened, the blue bar says so.
        f.backend.stop();
        f.clickCell(row, column);
        QTRY_VERIFY(f.find<QLineEdit>("dataCenterCellEditor"));
        auto *editor = f.find<QLineEdit>("dataCenterCellEditor");
        // Typing replaces the selected text; without this the digits would be added to the old
        // value.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("999"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(f.pane.get()), ::tavik::testing::kHangGuardMs);
        QCOMPARE(SnackBar::current(f.pane.get())->message(),
                 QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，本地内容已保留"));
        QCOMPARE(SnackBar::current(f.pane.get())->backgroundColour().name(), QStringLiteral("#0b4ccb"));
        QCOMPARE(f.controller->expandedKeys, opened);
        // The model shows the queued value at the same row and column although the server has not
        // received it.
        QTRY_COMPARE(f.excel()->model()->data(f.excel()->model()->index(row, column), Qt::DisplayRole).toString(),
                     QStringLiteral("999"));
        // With messages staying for a minute, this one would still be up when the test waits for
        // the message of the next save.
        SnackBar::current(f.pane.get())->dismiss();

        // Online, an empty value is saved; the reload opens the default rows again.
        QVERIFY(f.backend.resume());
        test::awaitTask(f.controller->refresh());
        // The queued edit is sent first; its request must not count as the next one.
        QTRY_COMPARE_WITH_TIMEOUT(f.client->pendingCount(), qint64(0), ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);
        // The reload went back to the default rows, so the raw row has to be opened and located
        // again.
        const int again = f.openRawRow();
        QVERIFY(again >= 0);
        // Read after the queue is empty, so that exactly one further request is the one made by
        // the save below.
        const int writes = f.cellWrites();
        f.clickCell(again, column);
        QTRY_VERIFY(f.find<QLineEdit>("dataCenterCellEditor"));
        // Clearing the text and saving is a valid edit, not a cancelled one: it must reach the
        // backend as a write.
        f.find<QLineEdit>("dataCenterCellEditor")->clear();
        QTest::mouseClick(f.find<QPushButton>("dataCenterCellSave"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.cellWrites(), writes + 1, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(f.pane.get()) &&
                                     SnackBar::current(f.pane.get())->message() == QStringLiteral("单元格已保存"),
                                 ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);
        // Saving online reloads the sheet, and the branch opened for the click is closed again.
        QCOMPARE(f.controller->expandedKeys, f.controller->workspace->periodTable()->defaultExpandedKeys());
    }

    // An offline edit that meets another user's newer value: the cell shows the stored value and
    // marks the refused one beside it, until the row is retried or discarded.
    void refusedEditIsMarkedInItsCell()
    {
        Fixture f;
        f.open();
        const int row = f.openRawRow();
        const int column = f.outputColumn();
        QVERIFY(row >= 0 && column > 0);
        const QString periodKey = f.excel()->model()->periodRow(row)->key();
        // The digits after the last colon are the sheet row's id: a key ending in "RAW:41" gives
        // 41.
        const qint64 rawId = periodKey.mid(periodKey.lastIndexOf(QLatin1Char(':')) + 1).toLongLong();
        QString rawKey;
        // Goes from that id to the key of the row in the master sheet, which is what the write by
        // the other user is given below.
        for (const DataCenterRow &r : f.controller->workspace->masterSheet()->rows())
            if (r.id() == rawId) rawKey = r.key();
        QVERIFY(!rawKey.isEmpty());

        f.backend.stop();
        f.clickCell(row, column);
        QTRY_VERIFY(f.find<QLineEdit>("dataCenterCellEditor"));
        auto *editor = f.find<QLineEdit>("dataCenterCellEditor");
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("650"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit counts as queued once it is pending; the message appears as well and is
        // dismissed so that it cannot cover later steps.
        QTRY_VERIFY_WITH_TIMEOUT(f.client->pendingCount() == 1 && SnackBar::current(f.pane.get()), ::tavik::testing::kHangGuardMs);
        SnackBar::current(f.pane.get())->dismiss();
        // Written while this client is cut off, so its queued 650 rests on a value that the server
        // no longer holds.
        f.dataCenter.editCell(TestBackendDataCenter::crushingScope, rawKey, TestBackendDataCenter::output,
                              QStringLiteral("700"));
        QVERIFY(f.backend.resume());
        // The send ends with a refusal and not with an overwrite: the edit moves to the failed
        // ones, where it waits for a retry or a discard.
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.client->failedCount(), qint64(1));
        // A refusal leaves the offline flag; the next run finds nothing to send and probes.
        test::awaitTask(f.client->syncPending(true));

        // Looks the row up by its key on each call, because the waits below span reloads that may
        // move it. "-" stands for a row that is not on screen and so cannot be mistaken for the
        // empty tooltip expected after the discard.
        const auto cellAt = [&](int role) {
            const DataCenterGridModel *m = f.excel()->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                if (m->periodRow(r) && m->periodRow(r)->key() == periodKey)
                    return m->data(m->index(r, column), role).toString();
            }
            return QStringLiteral("-");
        };
        // The tooltip carries both values, the refused 650 and the stored 700, while the cell
        // itself displays 700.
        QTRY_COMPARE_WITH_TIMEOUT(cellAt(Qt::ToolTipRole), QStringLiteral("未保存的值：650 · 当前值：700"), ::tavik::testing::kHangGuardMs);
        QCOMPARE(cellAt(Qt::DisplayRole), QStringLiteral("700"));
        QCOMPARE(f.controller->message, std::optional<QString>(DataCenterController::refusedEditText()));

        test::awaitTask(f.client->discardFailed());
        // Discarding removes the mark and nothing else: the stored 700 stays in the cell.
        QTRY_COMPARE_WITH_TIMEOUT(cellAt(Qt::ToolTipRole), QString(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(cellAt(Qt::DisplayRole), QStringLiteral("700"));
    }

    // A number cell takes a number under the shared rule of typed numbers (thousands may be
    // grouped): "2,5", an exponent or too many decimals stay in the editor with a sentence.
    void numberCellRefusesWhatTheSheetWouldMisread()
    {
        Fixture f;
        f.open();
        const int row = f.openRawRow();
        QVERIFY(row >= 0);
        const int column = f.outputColumn();
        QVERIFY(column > 0);
        f.clickCell(row, column);
        QTRY_VERIFY(f.find<QLineEdit>("dataCenterCellEditor"));
        auto *editor = f.find<QLineEdit>("dataCenterCellEditor");
        // "0,125" and "00,001" have three digits after the comma, as a thousands group would, but
        // are refused because of the leading zeros. "0.00001" has five decimals where four are
        // allowed, and "100000000000.5" is over the maximum by a half.
        for (const auto &[typed, refusal] : {std::pair{"2,5", "逗号只能用于千位分隔，小数请用小数点"}, std::pair{"1e5", "请输入数字"},
                                             std::pair{"0,125", "逗号只能用于千位分隔，小数请用小数点"},
                                             std::pair{"00,001", "逗号只能用于千位分隔，小数请用小数点"},
                                             std::pair{"0.00001", "最多保留 4 位小数"},
                                             std::pair{"100000000000.5", "数值不能超过 100000000000"}}) {
            // Typed key by key, and the text is compared afterwards, to show that the editor
            // accepts the characters and that the refusal comes on saving.
            clearByKeys(editor);
            typeKeys(editor, QString::fromUtf8(typed));
            QCOMPARE(editor->text(), QString::fromUtf8(typed));
            QTest::mouseClick(f.find<QPushButton>("dataCenterCellSave"), Qt::LeftButton);
            auto *error = f.find<Text>("dataCenterCellError");
            QVERIFY(error && error->isVisible());
            QCOMPARE(error->source(), QString::fromUtf8(refusal));
            // The editor must still be open, as the next round types into the same one.
            QVERIFY(f.find<QLineEdit>("dataCenterCellEditor"));
        }
        // None of the six refused inputs may have caused a request; the single write awaited below
        // is then the one for "1,250.5".
        QCOMPARE(f.cellWrites(), 0);
        // Commas that group thousands correctly are accepted together with a decimal point.
        editor->setText(QStringLiteral("1,250.5"));
        QTest::mouseClick(f.find<QPushButton>("dataCenterCellSave"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.cellWrites(), 1, ::tavik::testing::kHangGuardMs);
    }

    // Covers the field dialog both ways it is opened: empty, from the add button, and filled in,
    // from a column header. The second part waits for the first dialog to close, as both have the
    // same object name.
    void fieldHeaderAndAddField()
    {
        Fixture f;
        f.open();
        // "添加字段": a blank name keeps the dialog open; a name saves a new field.
        QTest::mouseClick(f.find<QPushButton>("dataCenterAddField"), Qt::LeftButton);
        QTRY_VERIFY(f.find<QWidget>("dataCenterFieldDialog"));
        QTest::mouseClick(f.find<QPushButton>("fieldDialogSave"), Qt::LeftButton);
        QVERIFY(f.find<QWidget>("dataCenterFieldDialog"));
        f.find<QLineEdit>("fieldDialogName")->insert(QStringLiteral("电耗"));
        QTest::mouseClick(f.find<QPushButton>("fieldDialogSave"), Qt::LeftButton);
        // A single request in all also shows that the earlier save with a blank name sent nothing.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.count("POST", f.sheetPath(QStringLiteral("fields"))), 1, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(f.pane.get()) &&
                                     SnackBar::current(f.pane.get())->message() == QStringLiteral("已保存"),
                                 ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);

        // A field header opens the dialog for that field; a declined archive sends nothing.
        QTRY_VERIFY(!f.find<QWidget>("dataCenterFieldDialog"));
        // A copy, not a reference into the sheet, so the name and id stay valid for the checks
        // below even if the sheet is replaced.
        const DataCenterField first = f.controller->workspace->masterSheet()->fields().first();
        QHeaderView *header = f.excel()->grid()->horizontalHeader();
        // Section 0 is the tree, so section 1 is the first field. The point lies 20 pixels inside
        // the section, away from the border where a drag resizes columns.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
        QTRY_VERIFY(f.find<QWidget>("dataCenterFieldDialog"));
        QCOMPARE(f.find<QLineEdit>("fieldDialogName")->text(), first.name());
        QTest::mouseClick(f.find<QPushButton>("fieldDialogDelete"), Qt::LeftButton);
        QTRY_VERIFY(f.find<QWidget>("archiveFieldText"));
        QTest::mouseClick(f.find<QPushButton>("archiveFieldCancel"), Qt::LeftButton);
        QTRY_VERIFY(!f.find<QWidget>("archiveFieldText"));
        // Checked after the question has closed, so a request sent on declining would already be
        // counted.
        QCOMPARE(f.backend.count("POST", f.sheetPath(QStringLiteral("fields/%1/archive").arg(first.id()))), 0);
    }
};

QTEST_MAIN(TestDataCenterExcel)
#include "tst_data_center_excel.moc"
