/*
 * Tests the data center dashboard from its plain functions up to the running pane: card values and
 * sizes, business panels with their dialogs, the layout dialog and the lithium price card. Small
 * JSON builders feed DataCenterWorkspace::fromJson, so the card and panel tests need no backend.
 * The pane tests use Fixture, which signs in against the test backend and shares one controller
 * between the pane and the layout dialog. There, open() has to come first, and the workspace must
 * be loaded before preferences are replaced or a dialog is started. Table-driven tests pair a
 * _data slot with the slot of the same name.
 */
#include "core/api/api_exception.h"
#include "core/async/async.h"
#include "core/data_center/data_center_controller.h"
#include "core/data_center/period_table_recompute.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/data_center/layout_dialog.h"
#include "features/data_center/market_trend_card.h"
#include "features/data_center/visualization_workspace.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace tavik;
using namespace tavik::detail;
using namespace tavik::testing;

namespace {

const QString kWorkspacePath = QStringLiteral("/api/v1/data-center/workspace");
// The 1111 in the path is the workspace id the test backend serves. Sent layouts are looked up by
// this exact path.
const QString kMyLayout = QStringLiteral("/api/v1/data-center/workspaces/1111/my-layout");

// The id follows from the key: "a" gives 1 and any other key gives 2. A third field therefore has
// to be written out by hand, as PLAIN is below.
Json number(const char *key, const char *name, qint64 scale = 2)
{
    return Json{{"id", std::string(key) == "a" ? 1 : 2}, {"key", key}, {"name", name}, {"type", "NUMBER"},
                {"decimalScale", scale}, {"unit", "t"}, {"targetMode", "LIMIT"}};
}

// An empty personal size stands for an account without a size of its own; otherwise the personal
// size takes precedence over size.
Json preference(qint64 fieldId, qint64 order, bool visible = true, const char *size = "MEDIUM",
                const char *personal = "")
{
    return Json{{"smartFieldId", fieldId}, {"fieldName", "卡片"}, {"visualizationSize", size}, {"visible", visible},
                {"displayOrder", order}, {"personalVisualizationSize", personal}};
}

// Takes cells as an object from field id to value. The keys must be numeric text, since std::stoll
// throws on anything else. An empty object gives a row without cells. Date and shift match the
// ones workspace() sets.
Json rawRow(qint64 id, const Json &cells)
{
    Json list = Json::array();
    for (auto it = cells.begin(); it != cells.end(); ++it)
        list.push_back(Json{{"id", id * 10}, {"fieldId", std::stoll(it.key())}, {"value", it.value()}, {"version", 1}});
    return Json{{"id", id}, {"businessDate", "2025-06-03"}, {"shift", "NIGHT"}, {"cells", list}};
}

// The rowType is DAY even for SHIFT and MONTH keys, so tests that mix such rows tell them apart by
// the key alone.
Json periodRow(const std::string &key, const Json &cells)
{
    return Json{{"key", key}, {"rowType", "DAY"}, {"cells", cells}};
}

// A workspace of the 3rd of June, night shift, with the given sheet parts.
DataCenterWorkspace workspace(const Json &fields, const Json &rows, const Json &periodRows, const Json &preferences)
{
    Json j = {{"businessDate", "2025-06-03"}, {"shift", "NIGHT"},
              {"workspace", {{"table", {{"id", 1}, {"structureManageable", true}}}}},
              {"masterSheet", {{"fields", fields}, {"rows", rows}}},
              {"visualPreferences", preferences}};
    // Null leaves the period table out altogether, while an empty array gives a table without
    // rows. The tests treat these as two separate cases.
    if (!periodRows.is_null())
        j["periodTable"] = Json{{"rangeStart", "2025-06-01"}, {"rangeEnd", "2025-06-30"}, {"rows", periodRows}};
    return DataCenterWorkspace::fromJson(j);
}

// Lists the card values in the order in which the cards are shown, so a comparison checks both
// count and order.
QStringList cardValues(const DataCenterWorkspace &ws)
{
    QStringList out;
    for (const FieldCardData &card : VisualizationWorkspace::visibleFieldCards(ws)) out << card.value;
    return out;
}

// Searches the whole tree below root, not just direct children. The result is empty if no label
// has the name, but root itself must not be null.
QStringList labelTexts(const QWidget *root, const QString &name)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>(name)) out << l->text();
    return out;
}

// A signed-in account with a controller. The pane is created separately by open(), so that a test
// can first change how the backend answers.
struct Fixture : DataCenterFixture {
    // The account has to exist before signIn, and the controller is created last, on top of the
    // signed-in session.
    Fixture()
    {
        useChinese();
        addDataCenterAccount(81, QStringLiteral("dc05"), QStringLiteral("统计员"), {QStringLiteral("plant.data.view")},
                             {{1, QStringLiteral("一号选厂")}});
        // Pins the clock to ten in the morning of the current day. The clock counts microseconds,
        // hence the factor 1000 on the milliseconds.
        clock->setMicros(QDateTime(QDate::currentDate(), QTime(10, 0)).toMSecsSinceEpoch() * 1000);
        signIn(QStringLiteral("dc05"));
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
    }
    // Destroys the pane while the controller, client and session it holds as raw pointers still
    // exist.
    ~Fixture() { pane.reset(); }

    // Shows the pane, after which the tests wait for the controller to finish loading.
    void open()
    {
        pane = std::make_unique<DesktopDataCenterWorkspace>(client.get(), session.get(), controller.get());
        pane->resize(1280, 900);
        pane->show();
    }
    // Returns null before open() as well as for an unknown name, so it can be used directly in
    // polling checks.
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return pane ? pane->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Replaces the loaded workspace's cards.
    void setPreferences(const Json &preferences)
    {
        // Goes through JSON to swap one part and keep the rest of the workspace. The workspace
        // must already be loaded, since it is dereferenced here.
        Json j = controller->workspace->toJson();
        j["visualPreferences"] = preferences;
        controller->workspace = DataCenterWorkspace::fromJson(j);
        // Assigning the member directly notifies nobody, so the signal is sent by hand to make the
        // pane rebuild.
        Q_EMIT controller->changed();
    }
    // Starts the dialog without waiting for it, because the test itself has to operate it. Needs
    // open() first, as the pane is the dialog's host.
    void startLayoutDialog(bool administrator)
    {
        // Cleared on every start, so that a second dialog in the same test does not appear
        // finished because of the first.
        layoutDone = false;
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine frame, whereas captures would live in the lambda object, which is
        // gone once this statement ends and the coroutine is still suspended.
        startDetached([](QWidget *host, DataCenterController *c, bool admin, bool *done) -> QCoro::Task<> {
            co_await showLayoutDialog(host, c, admin);
            *done = true;
        }(pane.get(), controller.get(), administrator, &layoutDone));
    }
    // Null while no layout dialog exists below the pane, which lets the tests poll for its
    // appearance.
    LayoutDialog *layoutDialog() const { return pane ? pane->findChild<LayoutDialog *>() : nullptr; }
    // Reads the order from the dialog's model, so unsaved moves are included. Without a dialog the
    // list is empty.
    QList<qint64> dialogOrder() const
    {
        QList<qint64> ids;
        if (LayoutDialog *d = layoutDialog())
            for (const DataCenterVisualPreference &p : d->model()->values()) ids << p.smartFieldId();
        return ids;
    }

    // Declared before the pane, and so destroyed after it, because the pane keeps a raw pointer to
    // the controller.
    std::unique_ptr<DataCenterController> controller;
    std::unique_ptr<DesktopDataCenterWorkspace> pane;
    // Becomes true when the dialog coroutine has returned, whether through save or cancel. The
    // coroutine writes through a pointer to this member, so the fixture must outlive it.
    bool layoutDone = false;
};

} // namespace

// The slots build their own data and windows. What they share are the global settings made in
// initTestCase.
class TestDataCenterDashboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // One minute keeps a message on screen until the check that reads it, even on a slow
        // machine.
        SnackBar::defaultDurationMs = 60000;
        // Without the animation, dialogs open and close without a transition the tests would have
        // to wait for.
        ModalBarrier::animationMs = 0;
        // The tests without a Fixture compare Chinese texts too, so the locale is set for the
        // whole run.
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    // ---- metric cards -----------------------------------------------------------------------

    void cardSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSize>("expected");
        // With a gap of 12, two large cards share the width: (1000 - 12) / 2 = 494.
        QTest::newRow("large") << 1000 << "LARGE" << QSize(494, 168);
        // Four medium cards share the width with three gaps: (1000 - 36) / 4 = 241.
        QTest::newRow("medium") << 1000 << "MEDIUM" << QSize(241, 128);
        QTest::newRow("small raised to 180") << 1000 << "SMALL" << QSize(180, 104);
        QTest::newRow("unknown is medium") << 1000 << "HUGE" << QSize(241, 128);
        // Below the minimum width a card shrinks to the space available, while its height still
        // follows the size name.
        QTest::newRow("large at 150") << 150 << "LARGE" << QSize(150, 168);
        QTest::newRow("medium at 150") << 150 << "MEDIUM" << QSize(150, 128);
        QTest::newRow("small at 150") << 150 << "SMALL" << QSize(150, 104);
    }
    void cardSizes()
    {
        QFETCH(int, width);
        QFETCH(QString, size);
        QFETCH(QSize, expected);
        QCOMPARE(fieldCardSize(size, width).toSize(), expected);
        // The grid gives the card that size.
        FieldCardData card;
        card.size = size;
        // The same card twice, since a single one could not show where the grid wraps.
        FieldCardGrid grid({card, card});
        // The height comes from the grid itself, so that wrapped cards fit into it.
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        const QList<QWidget *> cards = grid.findChildren<QWidget *>(QStringLiteral("fieldCard"));
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->size(), expected);
        // Two cards wrap only when they do not fit side by side.
        const bool wraps = 2 * expected.width() + 12 > width;
        // Two large cards at 1000 need 2 * 494 + 12 = 1000 and just fit, so the second stays on
        // the first line. At 150 they need 312, and the second moves down.
        QCOMPARE(cards[1]->y() > 0, wraps);
        // Two wrapped large cards need 2 * 168 + 12 = 348, while a single line needs just the
        // card's height.
        QCOMPARE(grid.heightForWidth(width), wraps ? 2 * expected.height() + 12 : expected.height());
    }

    void sourceRow_data()
    {
        QTest::addColumn<Json>("periodRows");
        QTest::addColumn<QStringList>("values");
        // The four rows carry the values 9, 8, 7 and 6, and the raw rows add up to 5, so the value
        // shown reveals which source was used.
        const Json shift = periodRow("SHIFT:2025-06-03:NIGHT", Json::array({{{"fieldId", 1}, {"value", "9"}}}));
        const Json day = periodRow("DAY:2025-06-03", Json::array({{{"fieldId", 1}, {"value", "8"}}}));
        const Json first = periodRow("MONTH:2025-06", Json::array({{{"fieldId", 1}, {"value", "7"}}}));
        // Same date but the other shift. The workspace is on the night shift, so this row must not
        // count as its shift row.
        const Json otherShift = periodRow("SHIFT:2025-06-03:DAY", Json::array({{{"fieldId", 1}, {"value", "6"}}}));
        // The shift row comes last in the list and still wins, so the choice goes by key and not
        // by position.
        QTest::newRow("shift row first") << Json::array({first, day, shift}) << QStringList{"9"};
        QTest::newRow("day row without the shift") << Json::array({first, otherShift, day}) << QStringList{"8"};
        // With neither the night shift nor the day present, the first row of the table is used,
        // whatever period it covers.
        QTest::newRow("first row") << Json::array({first, otherShift}) << QStringList{"7"};
        // A cell that exists but is empty counts as an answer. Falling back to the raw rows here
        // would show 5 for a value that is blank in the sheet.
        QTest::newRow("empty source value stays empty")
            << Json::array({periodRow("DAY:2025-06-03", Json::array({{{"fieldId", 1}, {"value", ""}}}))})
            << QStringList{""};
        // The day row is found but has no cell for the field, so the raw rows are aggregated
        // instead.
        QTest::newRow("no cell: aggregate") << Json::array({periodRow("DAY:2025-06-03", Json::array())})
                                            << QStringList{"5"};
        QTest::newRow("no rows: aggregate") << Json::array() << QStringList{"5"};
        QTest::newRow("no period table: aggregate") << Json() << QStringList{"5"};
    }
    void sourceRow()
    {
        QFETCH(Json, periodRows);
        QFETCH(QStringList, values);
        // Two raw values, 2 and 3. The field names no aggregation, and the expected fallback is
        // their sum, 5.
        const Json rows = Json::array({rawRow(1, {{"1", "2"}}), rawRow(2, {{"1", "3"}})});
        const DataCenterWorkspace ws =
            workspace(Json::array({number("a", "处理量")}), rows, periodRows, Json::array({preference(1, 0)}));
        QCOMPARE(cardValues(ws), values);
    }

    // A card without a source cell shows what the sheet's period row shows for the same rows.
    void cardAgreesWithTheSheet_data()
    {
        QTest::addColumn<QString>("aggregation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        // Values "1,250.5", "18" and "21.5" weighted 3, 1 and 1.
        QTest::newRow("SUM") << "SUM" << "NUMBER" << "1290";
        // 1290 / 3 = 430. The empty value and the row without cells do not count in the divisor.
        QTest::newRow("AVERAGE") << "AVERAGE" << "NUMBER" << "430";
        // (1250.5 * 3 + 18 * 1 + 21.5 * 1) / 5 = 3791 / 5 = 758.2. The row with the unreadable
        // weight has no value either and adds nothing.
        QTest::newRow("WEIGHTED_AVERAGE") << "WEIGHTED_AVERAGE" << "NUMBER" << "758.2";
        QTest::newRow("MAX") << "MAX" << "NUMBER" << "1250.5";
        QTest::newRow("MIN") << "MIN" << "NUMBER" << "18";
        // The value comes from the fourth row, as the fifth has no cell for the field.
        QTest::newRow("LATEST") << "LATEST" << "NUMBER" << "21.5";
        // SUM is set here as well, but a text field is not summed; its last value that is not
        // empty is taken.
        QTest::newRow("text takes the last") << "SUM" << "TEXT" << "21.5";
        // Unlike the plain aggregates, the formula result keeps its trailing zeros.
        QTest::newRow("formula") << "FORMULA" << "FORMULA" << "258.00"; // the sum 1290 over the weights 5
    }
    void cardAgreesWithTheSheet()
    {
        QFETCH(QString, aggregation);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        Json field = number("a", "处理矿量");
        field["id"] = 1;
        field["key"] = "A";
        field["type"] = type.toStdString();
        field["aggregationType"] = aggregation.toStdString();
        // Points at the weight field built below, whose id is 2 because its key is not "a".
        field["aggregationWeightFieldId"] = 2;
        // The formula refers to fields by key and runs on their aggregates: 1290 / 5, not a sum of
        // quotients per row.
        if (type == QLatin1String("FORMULA")) field["formula"] = "PLAIN / W";
        Json weight = number("b", "权重");
        weight["key"] = "W";
        weight["aggregationType"] = "SUM";
        // Repeats the values of field 1 under another key, so that the formula has something to
        // divide without referring to itself.
        Json plain = Json{{"id", 3}, {"key", "PLAIN"}, {"name", "合计"}, {"type", "NUMBER"}, {"aggregationType", "SUM"}};
        const Json fields = Json::array({field, weight, plain});
        // The values are untidy on purpose: a thousands comma, spaces around 18, an empty value
        // and a row without cells. Card and sheet have to read them alike.
        const Json rows = Json::array({rawRow(1, {{"1", "1,250.5"}, {"2", "3"}, {"3", "1,250.5"}}),
                                       rawRow(2, {{"1", " 18 "}, {"2", "1"}, {"3", "18"}}),
                                       rawRow(3, {{"1", ""}, {"2", "x"}}), // an empty value and a weight that is no number
                                       rawRow(4, {{"1", "21.5"}, {"2", "1"}, {"3", "21.5"}}),
                                       rawRow(5, Json::object())});
        // The source row is the day row, which lacks the cell; the sheet recomputes that row.
        Json day = periodRow("DAY:2025-06-03", Json::array());
        // The same day as the businessDate of the raw rows, which ties them to this period row.
        day["targetDate"] = "2025-06-03";
        const DataCenterWorkspace ws = workspace(fields, rows, Json::array({day}), Json::array({preference(1, 0)}));
        const std::optional<DataCenterPeriodTable> sheetRows = PeriodTableRecompute().refresh(ws.periodTable(), *ws.masterSheet());
        // Exactly one row must come back before first() may be called on the list.
        QVERIFY(sheetRows && sheetRows->rows().size() == 1);
        const DataCenterPeriodCell *sheetCell = sheetRows->rows().first().cellFor(1);
        QVERIFY(sheetCell);
        QCOMPARE(sheetCell->value(), expected);
        // Card and sheet are held to the same expected text, so a change to one calculation alone
        // fails here.
        QCOMPARE(cardValues(ws), QStringList{expected});
        // Without a period table the card takes every raw row, read the same way.
        const DataCenterWorkspace bare = workspace(fields, rows, Json(), Json::array({preference(1, 0)}));
        QCOMPARE(cardValues(bare), QStringList{expected});
    }

    void cardWithoutFigure_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("raw");
        // Neither text is a number. Dropping both must leave no figure at all, rather than a sum
        // of 0.
        QTest::newRow("nothing parses") << "NUMBER" << QStringList{"x", "#待同步计算"};
        // For a text field, spaces alone count as no value, just like the empty string.
        QTest::newRow("no values") << "TEXT" << QStringList{"", "  "};
        // This case also has no raw rows; the formula names a key that no field has.
        QTest::newRow("formula without its fields") << "FORMULA" << QStringList{};
    }
    void cardWithoutFigure()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, raw);
        Json rows = Json::array();
        for (int i = 0; i < raw.size(); ++i) rows.push_back(rawRow(i + 1, {{"1", raw[i].toStdString()}}));
        Json field = number("a", "处理量");
        field["type"] = type.toStdString();
        // Set in every case, but it matters only where the type is FORMULA.
        field["formula"] = "MISSING * 2";
        const DataCenterWorkspace ws = workspace(Json::array({field}), rows, Json(), Json::array({preference(1, 0)}));
        // The dash tells a card without a figure apart from one whose value is really zero or
        // empty.
        QCOMPARE(cardValues(ws), QStringList{"—"});
    }

    void cardsFollowThePreferences()
    {
        Json fields = Json::array({number("a", "处理量"), number("b", "运行时间")});
        // Field 2 is measured against a goal, while field 1 keeps the LIMIT mode from number().
        // The captions and bar colours below depend on this difference.
        fields[1]["targetMode"] = "ACHIEVEMENT";
        // The percentages lie outside 0 to 100 on both sides, to show that the caption keeps the
        // number while the bar is clamped.
        const Json cells = Json::array({{{"fieldId", 1}, {"value", "12"}, {"targetValue", "10"}, {"targetCompletionPercent", 120}},
                                        {{"fieldId", 2}, {"value", "3"}, {"targetValue", "8"}, {"targetCompletionPercent", -5}}});
        // Listed out of order on purpose. Sorted by displayOrder they are field 9 (unknown), field
        // 1, field 1 again (hidden), field 2 with its own size LARGE, and field 2 as SMALL.
        const Json preferences = Json::array({preference(2, 3, true, "SMALL", "LARGE"), preference(1, 1),
                                              preference(9, 0), preference(1, 2, false), preference(2, 4, true, "SMALL")});
        const DataCenterWorkspace ws =
            workspace(fields, Json::array(), Json::array({periodRow("DAY:2025-06-03", cells)}), preferences);
        const QList<FieldCardData> cards = VisualizationWorkspace::visibleFieldCards(ws);
        QCOMPARE(cards.size(), 3); // the unknown field and the hidden card give none; field 2 twice
        QCOMPARE(cards[0].name, QStringLiteral("处理量"));
        QCOMPARE(cards[0].size, QStringLiteral("MEDIUM"));
        QCOMPARE(cards[1].name, QStringLiteral("运行时间"));
        QCOMPARE(cards[1].size, QStringLiteral("LARGE")); // the account's own size
        QCOMPARE(cards[2].size, QStringLiteral("SMALL"));

        FieldCardGrid grid(cards);
        grid.resize(1000, grid.heightForWidth(1000));
        grid.show();
        const QList<QWidget *> shown = grid.findChildren<QWidget *>(QStringLiteral("fieldCard"));
        QCOMPARE(shown.size(), 3);
        // In LIMIT mode the caption speaks of an amount used up against an upper limit, not of a
        // goal completed.
        QCOMPARE(labelTexts(shown[0], QStringLiteral("fieldCardCaption")), QStringList{"已用 120% · 上限 10"});
        QWidget *bar = shown[0]->findChild<QWidget *>(QStringLiteral("fieldCardProgress"));
        QVERIFY(bar);
        // 120 % would be 1.2, so the fill is capped at the full width.
        QCOMPARE(bar->property("fill").toDouble(), 1.0);
        // Red, because the limit is exceeded.
        QCOMPARE(bar->property("fillColour").value<QColor>(), QColor(0xDE, 0x4B, 0x55));
        // The negative percentage stays visible in the text, although the bar cannot show it.
        QCOMPARE(labelTexts(shown[1], QStringLiteral("fieldCardCaption")), QStringList{"完成 -5% · 目标 8"});
        bar = shown[1]->findChild<QWidget *>(QStringLiteral("fieldCardProgress"));
        QVERIFY(bar);
        // -5 % is raised to an empty bar, as a negative fill could not be drawn.
        QCOMPARE(bar->property("fill").toDouble(), 0.0);
        // A goal that has been missed keeps the ordinary blue; it is not treated like an exceeded
        // limit.
        QCOMPARE(bar->property("fillColour").value<QColor>(), QColor(0x24, 0x79, 0xF2));
        QCOMPARE(labelTexts(shown[0], QStringLiteral("fieldCardUnit")), QStringList{"t"});
    }

    // ---- panels -----------------------------------------------------------------------------

    void valueWords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        // The expected text is converted with toLocalTime too, so the test passes in whatever time
        // zone it runs.
        const QDateTime utc(QDate(2025, 6, 3), QTime(22, 45), Qt::UTC);
        // Codes are recognised regardless of case, as the completed status shows.
        QTest::newRow("lower-case code") << "status" << Json("completed") << "已完成";
        QTest::newRow("shift word") << "shift" << Json("NIGHT") << "夜班";
        // A code without a translation is passed through, so a new status still shows something.
        QTest::newRow("unknown code unchanged") << "status" << Json("idling") << "idling";
        QTest::newRow("equipment state") << "status" << Json("STANDBY") << "待机";
        QTest::newRow("true") << "keyMetric" << Json(true) << "是";
        QTest::newRow("false") << "anomaly" << Json(false) << "否";
        QTest::newRow("number") << "quantity" << Json(42.5) << "42.5";
        QTest::newRow("time in local time") << "updatedAt" << Json("2025-06-03T22:45:00Z")
                                            << utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        // A value under an At key that cannot be read as a time is left as it is.
        QTest::newRow("not a time") << "updatedAt" << Json("yesterday") << "yesterday";
        // The same text that is converted under updatedAt stays untouched here, because the key
        // decides and not the look of the value.
        QTest::newRow("time outside an At key") << "note" << Json("2025-06-03T22:45:00Z") << "2025-06-03T22:45:00Z";
    }
    void valueWords()
    {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(formatBusinessValue(key, value), shown);
    }

    void summariesAndPanelRows_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("all");
        // Of six records four are summarised, and the button leads to all of them. With exactly
        // four, the next case expects no button.
        QTest::newRow("6") << 6 << 4 << "查看全部 6 条";
        QTest::newRow("4") << 4 << 4 << "";
        QTest::newRow("0") << 0 << 0 << "";
    }
    void summariesAndPanelRows()
    {
        QFETCH(int, records);
        QFETCH(int, rows);
        QFETCH(QString, all);
        Json list = Json::array();
        // The driver's name is null in the first record and a space in the others; both count as
        // missing.
        for (int i = 0; i < records; ++i)
            list.push_back(Json{{"vehicleNo", "矿卡-0" + std::to_string(i)}, {"driverName", i == 0 ? Json(nullptr) : Json(" ")},
                                {"completedTrips", i}, {"status", "in_progress"}});
        list.push_back(3); // no object
        // Two lists are supplied, one of them malformed. The other panels have no data here at
        // all.
        const DataCenterWorkspace ws = DataCenterWorkspace::fromJson(Json{{"linkedBusiness", {{"vehicles", list}, {"maintenance", "x"}}}});
        const QList<BusinessPanelData> panels = VisualizationWorkspace::businessPanels(ws);
        // The seven panels are there no matter which lists the data contains, so the fixed indexes
        // below are valid.
        QCOMPARE(panels.size(), 7);
        QCOMPARE(panels[4].title, QStringLiteral("今日工程车辆"));
        QCOMPARE(panels[4].records.size(), records);
        QVERIFY(panels[2].records.isEmpty()); // not a list
        BusinessPanelCard card(panels[4]);
        card.resize(400, 246);
        card.show();
        QCOMPARE(labelTexts(&card, QStringLiteral("businessPanelSummary")).size(), rows);
        // The missing driver is skipped without a leftover separator, whereas the 0 trips are a
        // value and stay.
        if (records) QCOMPARE(labelTexts(&card, QStringLiteral("businessPanelSummary")).first(), QStringLiteral("矿卡-00 · 0 · 进行中"));
        QCOMPARE(labelTexts(&card, QStringLiteral("businessPanelCount")), QStringList{QString::number(records)});
        auto *button = card.findChild<QPushButton *>(QStringLiteral("businessPanelAll"));
        // The button does not exist when everything fits, and a missing button is compared as
        // empty text.
        QCOMPARE(button ? button->text() : QString(), all);
        QCOMPARE(labelTexts(&card, QStringLiteral("businessPanelEmpty")).size(), records ? 0 : 1);
        // With no usable column left, the summary falls back to a fixed text, so that the row is
        // never blank.
        QCOMPARE(summarize(Json{{"vehicleNo", ""}, {"status", nullptr}}, panels[4].columnKeys), QStringLiteral("查看详情"));
    }

    void panelColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // One pixel below the threshold for three columns, paired with the threshold itself in the
        // next case.
        QTest::newRow("1049") << 1049 << 2;
        QTest::newRow("1050") << 1050 << 3;
    }
    void panelColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // An empty workspace is enough, since the panels exist without data.
        const QList<BusinessPanelData> panels = VisualizationWorkspace::businessPanels(DataCenterWorkspace());
        BusinessPanelGrid grid(panels);
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        const QList<BusinessPanelCard *> cards = grid.findChildren<BusinessPanelCard *>();
        QCOMPARE(cards.size(), 7);
        // Division rounded up: 7 panels in 3 columns give (7 + 2) / 3 = 3 lines, in 2 columns (7 +
        // 1) / 2 = 4.
        const int rows = (7 + columns - 1) / columns;
        // Three lines need 3 * 246 + 2 * 12 = 762 pixels, four need 4 * 246 + 3 * 12 = 1020.
        QCOMPARE(grid.heightForWidth(width), rows * 246 + (rows - 1) * 12);
        for (int i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards[i]->height(), 246);
            // 258 is the card height of 246 plus the gap of 12. The integer division gives the
            // line, so this also checks that the cards are placed in panel order.
            QCOMPARE(cards[i]->y(), i / columns * 258);
        }
        QCOMPARE(cards[columns]->x(), 0); // the first of the second line
        // right() is one less than the outer edge, so width - 1 is exact. One more pixel is
        // allowed for rounding: (1049 - 12) / 2 is 518.5.
        QVERIFY(cards[columns - 1]->geometry().right() >= width - 2);
    }

    void detailDialogShowsLabelsAndWords()
    {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        // The ids, the empty note and the null driver must not appear. The key without a label is
        // shown under its own name, and the rest keeps the order written here.
        const Json record = {{"id", 5}, {"status", "completed"}, {"updatedAt", "2025-06-03T22:45:00Z"},
                             {"keyMetric", true}, {"vehicleId", 7}, {"note", ""}, {"driverName", nullptr},
                             {"customKey", "值"}};
        // Started detached, because the test has to go on and operate the dialog while the
        // coroutine waits for it to close.
        startDetached(showBusinessDetail(&window, QStringLiteral("今日工程车辆"), record));
        QDialog *dialog = nullptr;
        // The macro evaluates the expression repeatedly until it holds, so the assignment inside
        // it picks up the dialog as soon as it exists.
        QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("businessDetailDialog"))));
        QCOMPARE(labelTexts(dialog, QStringLiteral("businessDetailLabel")), (QStringList{"状态", "更新时间", "关键指标", "customKey"}));
        const QString local = QDateTime(QDate(2025, 6, 3), QTime(22, 45), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm");
        QCOMPARE(labelTexts(dialog, QStringLiteral("businessDetailValue")), (QStringList{"已完成", local, "是", "值"}));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("businessDialogClose"));
        QVERIFY(close);
        close->click();
        // Polled, since the dialog need not be gone by the time click() returns.
        QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("businessDetailDialog")));
    }

    void listDialogOpensRecords()
    {
        QWidget window;
        window.resize(1200, 900);
        window.show();
        // The second record has no status, which shows in its detail dialog further down. The last
        // member names the keys that make up a line.
        BusinessPanelData panel{QStringLiteral("关联维修工单"), DashboardIcon::wrench,
                                {Json{{"orderNo", "WX-1"}, {"status", "PENDING"}}, Json{{"orderNo", "WX-2"}}},
                                {QStringLiteral("orderNo"), QStringLiteral("status")}};
        startDetached(showBusinessList(&window, panel));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("businessListDialog"))));
        const QStringList title = labelTexts(dialog, QStringLiteral("dialogTitle"));
        QCOMPARE(title.size(), 1);
        // The title contains markup, so the tags are removed before the text is compared.
        QCOMPARE(QString(title[0]).remove(QRegularExpression(QStringLiteral("<[^>]*>"))), QStringLiteral("关联维修工单 · 2 条"));
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("businessListView"));
        QVERIFY(list && list->count() == 2);
        QVERIFY(dialog->width() >= 760 + 48); // wider than the usual dialog: the list keeps its width
        QCOMPARE(list->width(), 760);
        QCOMPARE(list->item(0)->text(), QStringLiteral("WX-1 · 待处理"));
        // An item view receives its mouse events on the viewport, and visualItemRect is in
        // viewport coordinates, so the click has to go there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QDialog *detail = nullptr;
        QTRY_VERIFY((detail = window.findChild<QDialog *>(QStringLiteral("businessDetailDialog"))));
        // The detail of the clicked record, not of the first one: a single value, because WX-2 has
        // no status.
        QCOMPARE(labelTexts(detail, QStringLiteral("businessDetailValue")), QStringList{"WX-2"});

        // Reuses the panel without records; the list then shows a notice in place of its lines.
        panel.records.clear();
        startDetached(showBusinessList(&window, panel));
        QTRY_COMPARE(window.findChildren<QLabel *>(QStringLiteral("businessListEmpty")).size(), 1);
    }

    // ---- the pane against the backend --------------------------------------------------------

    void dashboardOfTheSampleWorkshop()
    {
        // Runs against the sample data of the test backend, so the names and counts below depend
        // on it.
        Fixture f;
        f.open();
        // The market series is waited for together with the workspace, as the price card is
        // checked further down.
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && f.controller->marketSeries && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY(f.find<FieldCardGrid>("fieldCardGrid"));
        QWidget *grid = f.find("fieldCardGrid");
        QCOMPARE(labelTexts(grid, QStringLiteral("fieldCardName")),
                 (QStringList{"处理量", "运行时间", "台时处理量", "原矿品位", "回收率", "班组"}));
        const QStringList captions = labelTexts(grid, QStringLiteral("fieldCardCaption"));
        // Three of the six cards have a caption. The second is the one in LIMIT mode, with more
        // than the limit used up.
        QVERIFY2(captions.size() == 3 && captions[1].startsWith(QStringLiteral("已用 112% · 上限 ")), qPrintable(captions.join('|')));
        QCOMPARE(f.pane->findChildren<BusinessPanelCard *>().size(), 7);
        QCOMPARE(labelTexts(f.find("warningsCard"), QStringLiteral("warningText")).size(), 2);
        QVERIFY(f.find("lithiumTrendCard"));
        QVERIFY(f.find("visualizationMyLayout"));
        QVERIFY(f.find("visualizationAdministratorLayout"));
        QCOMPARE(labelTexts(f.pane.get(), QStringLiteral("visualizationMetricSubtitle")),
                 QStringList{"收集表字段与 Excel 使用同一份数据；卡片按管理员默认及当前账号设置显示。"});

        // A change that leaves the workspace alone builds nothing anew.
        QWidget *built = f.find("fieldCardGrid");
        // Changes just the message, then signals as the controller would.
        f.controller->message = QStringLiteral("已保存");
        Q_EMIT f.controller->changed();
        // The same pointer as before means that the grid was kept and not merely replaced by an
        // equal one.
        QCOMPARE(f.find("fieldCardGrid"), built);

        // The panel's header opens its list.
        const QList<QWidget *> headers = f.pane->findChildren<QWidget *>(QStringLiteral("businessPanelHeader"));
        QCOMPARE(headers.size(), 7);
        // Opens the second panel, whose list holds six records in the sample data.
        QTest::mouseClick(headers[1], Qt::LeftButton);
        QDialog *list = nullptr;
        QTRY_VERIFY((list = f.pane->findChild<QDialog *>(QStringLiteral("businessListDialog"))));
        QCOMPARE(list->findChild<QListWidget *>(QStringLiteral("businessListView"))->count(), 6);
        list->findChild<QPushButton *>(QStringLiteral("businessDialogClose"))->click();
        // The first list must be gone before the keyboard part, or the next search would find the
        // old dialog.
        QTRY_VERIFY(!f.pane->findChild<QDialog *>(QStringLiteral("businessListDialog")));
        // From the keyboard as well: the header takes the focus and opens with Enter.
        QVERIFY(headers[1]->focusPolicy() & Qt::TabFocus);
        // Sent straight to the header, which is why the focus policy is checked separately above.
        QTest::keyClick(headers[1], Qt::Key_Return);
        QTRY_VERIFY((list = f.pane->findChild<QDialog *>(QStringLiteral("businessListDialog"))));
        list->findChild<QPushButton *>(QStringLiteral("businessDialogClose"))->click();
        QTRY_VERIFY(!f.pane->findChild<QDialog *>(QStringLiteral("businessListDialog")));

        // Without cards: the notice and no own-layout button.
        f.setPreferences(Json::array());
        QTRY_VERIFY(f.find("visualizationNoCards"));
        QVERIFY(!f.find("visualizationMyLayout"));
        QVERIFY(!f.find("fieldCardGrid"));

        auto *excel = f.find<QPushButton>("visualizationOpenExcel");
        QVERIFY(excel);
        // The click changes the mode on the controller directly, so no waiting is needed before
        // the next check.
        excel->click();
        QCOMPARE(f.controller->mode, DataCenterDisplayMode::excel);
    }

    void loadErrorOffersARetry()
    {
        Fixture f;
        // Set before open(), so that the very first load meets it. It applies to every request
        // until it is cleared, which keeps the error on screen.
        f.backend.injectFault(kWorkspacePath, TestFault::status(404, Json{{"message", "工作台暂不可用"}}), FaultScope::Always);
        f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->error && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY(f.find("visualizationLoadError"));
        QCOMPARE(labelTexts(f.find("visualizationLoadError"), QStringLiteral("centeredMessageTitle")),
                 QStringList{"数据中心暂时无法加载"});
        // Cleared before the click, so that the retry gets a normal answer.
        f.backend.clearFaults();
        auto *retry = f.find<QPushButton>("centeredMessageAction");
        QVERIFY(retry);
        retry->click();
        // The grid's appearance shows that the retry loaded the workspace and that the pane
        // replaced the message.
        QTRY_VERIFY_WITH_TIMEOUT(f.find("fieldCardGrid"), ::tavik::testing::kHangGuardMs);
        QVERIFY(!f.find("visualizationLoadError"));
    }

    // ---- layout dialog ----------------------------------------------------------------------

    void layoutDialogOrdersAndDrags()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        // The stored orders 3, 1 and 2 for fields 1, 2 and 3 make the dialog start as 2, 3, 1.
        // Field 3 is hidden and has its own size, to follow both through the drag and the save.
        f.setPreferences(Json::array({preference(1, 3, true, "LARGE"), preference(2, 1), preference(3, 2, false, "MEDIUM", "SMALL")}));
        f.startLayoutDialog(false);
        QTRY_VERIFY(f.layoutDialog());
        QCOMPARE(f.dialogOrder(), (QList<qint64>{2, 3, 1}));
        LayoutListView *view = f.layoutDialog()->view();
        // The rectangles used for the mouse are valid only after the view has been laid out.
        QTRY_VERIFY(view->isVisible() && view->handleRect(2).isValid());

        // The first dragged by its handle below the last.
        const QPoint from = view->handleRect(0).center();
        // Two pixels above the lower edge of the last row, so still inside the view but in the
        // part of the row that stands for the gap behind it.
        const QPoint to(from.x(), view->visualRect(view->model()->index(2, 0)).bottom() - 2);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QCOMPARE(view->draggedRow(), 0);
        // The move is made in two steps, as a real pointer would: off the handle first, then to
        // the target.
        QTest::mouseMove(view->viewport(), QPoint(from.x(), from.y() + 30));
        QTest::mouseMove(view->viewport(), to);
        // Three rows have the gaps 0 to 3, and 3 is the one behind the last row.
        QCOMPARE(view->dropGap(), 3);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        // Field 2 leaves the front and lands behind 3 and 1. The order changes with the release,
        // before anything is saved.
        QCOMPARE(f.dialogOrder(), (QList<qint64>{3, 1, 2}));
        // A press beside the handle drags nothing.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        // -1 stands for no drag in progress.
        QCOMPARE(view->draggedRow(), -1);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());

        auto *save = f.layoutDialog()->findChild<QPushButton *>(QStringLiteral("layoutDialogSave"));
        QVERIFY(save);
        save->click();
        // The flag is set once the dialog coroutine has returned, so the request can be looked up
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(f.layoutDone, ::tavik::testing::kHangGuardMs);
        const QList<TestRequest> sent = f.backend.requests("POST", kMyLayout);
        QCOMPARE(sent.size(), 1);
        const Json items = sent[0].json()["items"];
        QCOMPARE(items.size(), size_t(3));
        const qint64 ids[] = {3, 1, 2};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i]["smartFieldId"].get<qint64>(), ids[i]);
            // The positions are numbered anew from 0, so the stored orders 3, 1 and 2 do not
            // survive the save.
            QCOMPARE(items[i]["displayOrder"].get<qint64>(), qint64(i));
        }
        // Field 3, now first, is still hidden: moving cards does not change their visibility.
        QCOMPARE(items[0]["visible"].get<bool>(), false);
        // The account's own size is sent, not the default MEDIUM.
        QCOMPARE(QString::fromStdString(items[0]["visualizationSize"].get<std::string>()), QStringLiteral("SMALL"));
        QTRY_VERIFY(SnackBar::current(f.pane.get()));
        QCOMPARE(SnackBar::current(f.pane.get())->message(), QStringLiteral("已保存"));
    }

    void layoutDialogSizeVisibilityAndCancel()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        // One card with a default size, one with its own size and one without special settings, to
        // tell the sizes apart in the request.
        f.setPreferences(Json::array({preference(1, 0, true, "LARGE"), preference(2, 1, true, "MEDIUM", "SMALL"), preference(3, 2)}));

        // Cancel: nothing sent, no message.
        f.startLayoutDialog(false);
        QTRY_VERIFY(f.layoutDialog());
        LayoutListView *view = f.layoutDialog()->view();
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->sizeRect(2, QStringLiteral("LARGE")).center());
        // The model takes the new size at once, so the dialog really has a change to discard when
        // it is cancelled.
        QCOMPARE(f.layoutDialog()->model()->values().at(2).personalVisualizationSize(), QStringLiteral("LARGE"));
        f.layoutDialog()->findChild<QPushButton *>(QStringLiteral("layoutDialogCancel"))->click();
        QTRY_VERIFY(f.layoutDone);
        QCOMPARE(f.backend.requests("POST", kMyLayout).size(), 0);
        QVERIFY(!SnackBar::current(f.pane.get()));

        // A size change sends the effective sizes of all; the checkbox hides.
        f.startLayoutDialog(true);
        QTRY_VERIFY(f.layoutDialog());
        view = f.layoutDialog()->view();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(f.layoutDialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("管理员默认布局"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->sizeRect(2, QStringLiteral("SMALL")).center());
        // Row 1 is field 2, which was visible, so one click hides it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->checkboxRect(1).center());
        const DataCenterVisualPreference touched = f.layoutDialog()->model()->values().at(1);
        // Hiding the card also marks it as a personal override.
        QVERIFY(!touched.visible() && touched.personalOverride());
        f.layoutDialog()->findChild<QPushButton *>(QStringLiteral("layoutDialogSave"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.layoutDone, ::tavik::testing::kHangGuardMs);
        // The administrator layout goes to its own path, not to the one used for the account's
        // layout.
        const QList<TestRequest> sent =
            f.backend.requests("POST", QStringLiteral("/api/v1/data-center/workspaces/1111/administrator-layout"));
        QCOMPARE(sent.size(), 1);
        const Json items = sent[0].json()["items"];
        QCOMPARE(items.size(), size_t(3));
        QStringList sizes;
        QList<bool> visible;
        for (const Json &item : items) {
            sizes << QString::fromStdString(item["visualizationSize"].get<std::string>());
            visible << item["visible"].get<bool>();
        }
        // Field 1 has its default LARGE, field 2 its own SMALL in place of MEDIUM, and field 3 the
        // SMALL just clicked.
        QCOMPARE(sizes, (QStringList{"LARGE", "SMALL", "SMALL"}));
        QCOMPARE(visible, (QList<bool>{true, false, true}));
    }

    void layoutSavedOfflineReportsTheQueue()
    {
        Fixture f;
        f.open();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->workspace && !f.controller->loading, ::tavik::testing::kHangGuardMs);
        // The backend stops after the workspace has loaded, so the dialog has data and only the
        // save meets the lost connection.
        f.backend.stop();
        f.startLayoutDialog(false);
        QTRY_VERIFY(f.layoutDialog());
        // Keyboard: Space hides the current card, Ctrl+Down moves it one place down.
        LayoutListView *view = f.layoutDialog()->view();
        // The keys act on the current row, so one has to be chosen first.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        // The sample has more than two cards, so just the two that changed places are compared.
        QCOMPARE(f.dialogOrder().mid(0, 2), (QList<qint64>{2, 1}));
        // The hidden state moved along with the card to its new row.
        QVERIFY(!f.layoutDialog()->model()->values().at(1).visible());
        f.layoutDialog()->findChild<QPushButton *>(QStringLiteral("layoutDialogSave"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.layoutDone, ::tavik::testing::kHangGuardMs);
        QVERIFY(SnackBar::current(f.pane.get()));
        // Offline, the dialog still finishes, and the message says that the change is queued
        // rather than saved.
        QCOMPARE(SnackBar::current(f.pane.get())->message(), OfflineQueuedException::text());
    }

    void layoutModelMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<qint64>>("order");
        // The target is a gap counted before the item is taken out: 0 to 3 for three items, with 3
        // behind the last.
        QTest::newRow("first to the end") << 0 << 3 << QList<qint64>{2, 3, 1};
        QTest::newRow("last to the start") << 2 << 0 << QList<qint64>{3, 1, 2};
        // Moving down by one takes the gap two further on, because the next gap lies directly
        // behind the item itself.
        QTest::newRow("middle down one") << 1 << 3 << QList<qint64>{1, 3, 2};
        // Gap 2 is right behind the item at 1, so nothing moves.
        QTest::newRow("own gap") << 1 << 2 << QList<qint64>{1, 2, 3};
        // A target beyond the last gap is ignored, not clamped to the end.
        QTest::newRow("out of range") << 0 << 7 << QList<qint64>{1, 2, 3};
    }
    void layoutModelMoves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<qint64>, order);
        QList<DataCenterVisualPreference> prefs;
        // The id is used as the display order as well, so the model starts as 1, 2, 3.
        for (qint64 id : {1, 2, 3}) prefs << DataCenterVisualPreference::fromJson(preference(id, id));
        LayoutListModel model(prefs);
        model.moveItem(from, to);
        QList<qint64> ids;
        for (const DataCenterVisualPreference &p : model.values()) ids << p.smartFieldId();
        QCOMPARE(ids, order);
    }

    // ---- market card ------------------------------------------------------------------------

    void monthLabels_data()
    {
        QTest::addColumn<Json>("month");
        QTest::addColumn<QString>("label");
        QTest::newRow("year and month") << Json("2025-06") << "2025年6月";
        // The part after the hyphen is shown even if it is no number, while 06 above loses its
        // leading zero.
        QTest::newRow("month not a number") << Json("2025-x") << "2025年x月";
        // Anything but exactly two parts falls back to the wording for the current month.
        QTest::newRow("three parts") << Json("2025-06-01") << "本月";
        QTest::newRow("none") << Json() << "本月";
    }
    void monthLabels()
    {
        QFETCH(Json, month);
        QFETCH(QString, label);
        // A null row stands for no market data at all, not for data with a null month.
        const std::optional<Json> market = month.is_null() ? std::nullopt : std::optional<Json>(Json{{"month", month}});
        QCOMPARE(TemplateText::plain(monthLabel(market)), label);
    }

    void statusWords()
    {
        QCOMPARE(statusText(QStringLiteral("CONFIGURATION_REQUIRED")), QStringLiteral("待配置授权"));
        QCOMPARE(statusText(QStringLiteral("NO_DATA")), QStringLiteral("暂无数据"));
        // A status without a text of its own, like an empty one, reads as waiting for an update.
        QCOMPARE(statusText(QStringLiteral("OK")), QStringLiteral("等待更新"));
        QCOMPARE(statusText(QString()), QStringLiteral("等待更新"));
    }

    void marketPointsSkipTheUnreadable()
    {
        // Three of the seven entries are readable. The others have a bad date, a bad price, no
        // date, or are not objects at all.
        const Json market = Json::parse(R"({"futures": {"points": [
            {"date": "2025-06-05", "price": 75100},
            {"date": "not a date", "price": 1},
            {"date": "2025-06-02T00:00:00Z", "price": "74800.5"},
            {"date": "2025-06-03", "price": "x"},
            {"price": 5},
            7,
            {"date": "2025-06-04", "price": 74900.25}]}})");
        // x is the day of the month and y the price. The points keep the order of the input and
        // are not sorted by date; a price given as text and a date with a time are accepted.
        QCOMPARE(marketPoints(market), (QList<QPointF>{{5, 75100}, {2, 74800.5}, {4, 74900.25}}));
        // No market data, points that are no list and futures that are no object each give an
        // empty list instead of an error.
        QVERIFY(marketPoints(std::nullopt).isEmpty());
        QVERIFY(marketPoints(Json{{"futures", {{"points", "x"}}}}).isEmpty());
        QVERIFY(marketPoints(Json{{"futures", "x"}}).isEmpty());
    }

    void painterDrawsGridAndLine()
    {
        const QColor line(0x65, 0xE5, 0xD2);
        // Draws on black, so that the faint white grid can be measured by its red component alone.
        const auto render = [](const QList<QPointF> &points) {
            QImage image(200, 90, QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter p(&image);
            SimpleTrendPainter(points).paint(p, image.size());
            return image;
        };
        // Antialiasing blends the line with the background, so each channel may differ by up to
        // 39.
        const auto isLine = [&line](QRgb pixel) {
            const QColor c(pixel);
            return std::abs(c.red() - line.red()) < 40 && std::abs(c.green() - line.green()) < 40 &&
                   std::abs(c.blue() - line.blue()) < 40;
        };
        // One point: only the grid (white at 12 %), no line.
        const QImage one = render({{3, 75000}});
        // Row 45 is half the height, where the line of equal prices runs in the second picture.
        for (int x = 0; x < 200; x += 10) QVERIFY(!isLine(one.pixel(x, 45)));
        // The grid line at a third of the height, antialiased over two pixel rows.
        QVERIFY(QColor(one.pixel(100, 29)).red() + QColor(one.pixel(100, 30)).red() > 20);
        // A row between the grid lines has to stay practically black.
        QVERIFY(QColor(one.pixel(100, 15)).red() < 5);
        // Equal prices: a line at half height from the left edge to the right edge.
        const QImage flat = render({{1, 75000}, {2, 75000}, {3, 75000}});
        // Starts and ends one pixel inside the picture, because the outermost columns may be only
        // partly covered.
        for (int x : {1, 50, 100, 150, 198}) QVERIFY2(isLine(flat.pixel(x, 45)), qPrintable(QString::number(x)));
        QVERIFY(!isLine(flat.pixel(100, 20)));
    }

    void cardTexts()
    {
        LithiumTrendCard empty(std::nullopt);
        QCOMPARE(labelTexts(&empty, QStringLiteral("lithiumTrendTitle")), QStringList{"月碳酸锂价格走势 · 本月"});
        QCOMPARE(labelTexts(&empty, QStringLiteral("lithiumTrendSubtitle")),
                 QStringList{"人民币元/吨 · 电池级碳酸锂现货均价与碳酸锂期货主力合约日结算价"});
        QCOMPARE(labelTexts(&empty, QStringLiteral("marketLabel")), (QStringList{"电池级现货均价", "碳酸锂期货"}));
        // Without data, both figures show the waiting text instead of a number.
        QCOMPARE(labelTexts(&empty, QStringLiteral("marketValue")), (QStringList{"等待更新", "等待更新"}));

        // The spot price has a value, while the futures have a null price and a status, so one
        // card shows both ways of filling a figure.
        LithiumTrendCard filled(Json{{"month", "2025-06"},
                                     {"spot", {{"latestPrice", 76500}}},
                                     {"futures", {{"latestPrice", nullptr}, {"status", "NO_DATA"}}}});
        QCOMPARE(labelTexts(&filled, QStringLiteral("lithiumTrendTitle")), QStringList{"月碳酸锂价格走势 · 2025年6月"});
        // A price is shown with its unit. Where it is null, the wording for the status takes its
        // place.
        QCOMPARE(labelTexts(&filled, QStringLiteral("marketValue")), (QStringList{"76500 元/吨", "暂无数据"}));
        const QList<QLabel *> values = filled.findChildren<QLabel *>(QStringLiteral("marketValue"));
        QVERIFY(values.size() == 2);
        QVERIFY(values[0]->styleSheet().contains(QStringLiteral("white")));
        // The futures figure has the colour of the trend line, #65e5d2, which ties the number to
        // the curve; the spot figure is white.
        QVERIFY(values[1]->styleSheet().contains(QStringLiteral("#65e5d2")));
    }
};

// Supplies main() with an application object, which the widgets in these tests need. The moc file
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDataCenterDashboard)
#include "tst_data_center_dashboard.moc"
