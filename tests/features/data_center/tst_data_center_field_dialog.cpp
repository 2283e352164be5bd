/*
 * Tests the rules for adding or changing a field of the data center sheet, first on the dialog's
 * state alone and then on the built widgets. Each row of the rules test takes one path:
 * workspace() builds the data, run() plays a script of edits on a FieldDialogState, save() turns
 * the state into an optional value, and describe() flattens that value into one line to compare. A
 * new rule therefore mostly needs just a new row. The widget test builds FieldDialog on the same
 * workspaces and checks which controls were created.
 */
#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "features/data_center/field_dialog.h"

#include <QTest>

using namespace tavik;
using namespace tavik::detail;

namespace {

// A workshop with three number fields and two collection forms (the first collects field 1).
DataCenterWorkspace workspace(bool aggregate, bool forms)
{
    // Fields 1 and 2 are numbers and field 3 is text. Field 1 names no aggregation, and the rows
    // below expect SUM for it; field 2 brings WEIGHTED_AVERAGE along, which the widget test needs
    // for the weight control.
    Json sheet = {{"editable", true},
                  {"structureManageable", true},
                  {"fields", Json::array({{{"id", 1}, {"name", "处理量"}, {"type", "NUMBER"}, {"unit", "t"}},
                                          {{"id", 2}, {"name", "品位"}, {"type", "NUMBER"}, {"aggregationType", "WEIGHTED_AVERAGE"}},
                                          {{"id", 3}, {"name", "备注"}, {"type", "TEXT"}}})}};
    // An explicit array keeps "collectionForms" a list when there are no forms; a default Json
    // would be null instead of [].
    Json list = Json::array();
    if (forms) {
        // All three flags are set, so field 1 starts out as "31REP" in the form list that
        // describe() prints.
        list.push_back({{"id", 31}, {"name", "班报"},
                        {"fields", Json::array({{{"smartFieldId", 1}, {"required", true}, {"editable", true}, {"primarySource", true}}})}});
        // Collects nothing, which leaves a free form to assign. Scripts address forms by position:
        // 0 is form 31 and 1 is form 32.
        list.push_back({{"id", 32}, {"name", "化验单"}, {"fields", Json::array()}});
    }
    return DataCenterWorkspace::fromJson(
        {{"aggregateScope", aggregate}, {"masterSheet", sheet}, {"collectionForms", list}});
}

// Pass an id that workspace() defines: any other gives a default field instead of a failure, and
// the test would go on with that.
DataCenterField sheetField(const DataCenterWorkspace &w, qint64 id)
{
    for (const DataCenterField &f : w.masterSheet()->fields())
        if (f.id() == id) return f;
    return {};
}

// Runs "verb[:argument]" steps separated by ";".
void run(FieldDialogState &s, const QString &script)
{
    // Empty parts are skipped, so an empty script makes no edits and save() sees the state as it
    // was opened.
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first colon, spaces included, so the state gets names and
        // options untrimmed. An argument may hold a colon but no semicolon.
        const QString arg = step.section(QLatin1Char(':'), 1);
        // Type and progress go through setters because such an edit also resets other values, as
        // the rows below show. An unknown verb fails the test, but QFAIL returns from this
        // function only, so rules() still goes on to save and compare.
        if (verb == QLatin1String("name")) s.name = arg;
        else if (verb == QLatin1String("type")) s.setType(arg);
        else if (verb == QLatin1String("aggregation")) s.aggregationType = arg;
        else if (verb == QLatin1String("weight")) s.aggregationWeightFieldId = arg.toLongLong();
        else if (verb == QLatin1String("options")) s.options = QString(arg).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        else if (verb == QLatin1String("formula")) s.formula = arg;
        else if (verb == QLatin1String("assign")) s.setAssigned(arg.toInt(), true);
        else if (verb == QLatin1String("unassign")) s.setAssigned(arg.toInt(), false);
        else if (verb == QLatin1String("primary")) s.setPrimarySource(arg.toInt());
        else if (verb == QLatin1String("progress")) s.setProgressVisible(arg == QLatin1String("on"));
        else if (verb == QLatin1String("task")) s.targetTaskRequired = arg == QLatin1String("on");
        else QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Prints the draft on one line, so that a row can state its whole result as a string. The formula
// text and the archive flag are not printed; a rule about them needs a check of its own.
QString describe(const std::optional<FieldDialogValue> &value)
{
    // An empty optional means that save() refused the input, for example a blank name.
    if (!value) return QStringLiteral("stays open");
    const DataCenterFieldDraft &d = value->draft;
    QStringList forms;
    // Each form prints as its id and the letters of its set flags: "31RE" is required and editable
    // but not primary, and "32" has no flag set.
    for (const Json &a : d.formAssignments)
        forms << QStringLiteral("%1%2%3%4")
                     .arg(a.at("formId").get<qint64>())
                     .arg(a.at("required").get<bool>() ? "R" : "")
                     .arg(a.at("editable").get<bool>() ? "E" : "")
                     .arg(a.at("primarySource").get<bool>() ? "P" : "");
    // The first call fills %1 to %4 together, and each later one fills the lowest place left, so
    // the calls must keep the order of the numbers. A missing weight field prints as "-".
    return QStringLiteral("%1 %2 %3 opts=%4 weight=%5 progress=%6/%7 forms=%8")
        .arg(d.name, d.type, d.aggregationType, d.options.join(QLatin1Char('|')))
        .arg(d.aggregationWeightFieldId ? QString::number(*d.aggregationWeightFieldId) : QStringLiteral("-"))
        .arg(d.progressVisible)
        .arg(d.targetTaskRequired)
        .arg(forms.join(QLatin1Char(',')));
}

} // namespace

class TestDataCenterFieldDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<bool>("aggregate");
        QTest::addColumn<bool>("forms");
        QTest::addColumn<int>("fieldId"); // 0: adding
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("result");
        // The spaces around the name are gone from the result, so save() trims it. Both forms
        // exist, but neither is listed until it is assigned.
        QTest::newRow("adding starts as a summed number, forms unassigned")
            << false << true << 0 << "name:  产量 " << "产量 NUMBER SUM opts= weight=- progress=0/0 forms=";
        QTest::newRow("blank name stays open") << false << true << 0 << "name:   " << "stays open";
        QTest::newRow("formula without formula stays open") << false << true << 0 << "name:台效;type:FORMULA" << "stays open";
        // No type step is needed: the state starts as FORMULA here. Its aggregation stays LATEST,
        // while switching an existing number to FORMULA, further down, gives FORMULA.
        QTest::newRow("aggregate workspace adds a formula")
            << true << true << 0 << "name:合计;formula: TOTAL.OUTPUT " << "合计 FORMULA LATEST opts= weight=- progress=0/0 forms=";
        // The ASCII comma, the full-width comma and the line break all separate options. The four
        // parts a, " b", c and b are trimmed, and the second b is dropped, which leaves a|b|c.
        QTest::newRow("options split and deduplicated")
            << false << false << 0 << "name:班组;type:SELECT;options:a, b，c\\nb" << "班组 SELECT LATEST opts=a|b|c weight=- progress=0/0 forms=";
        QTest::newRow("weighted average keeps its weight field")
            << false << false << 0 << "name:品位2;aggregation:WEIGHTED_AVERAGE;weight:1"
            << "品位2 NUMBER WEIGHTED_AVERAGE opts= weight=1 progress=0/0 forms=";
        // The type step must come last: it is setType() that replaces WEIGHTED_AVERAGE with LATEST
        // and drops weight 1.
        QTest::newRow("to text resets the aggregation and drops the weight")
            << false << false << 0 << "name:x;aggregation:WEIGHTED_AVERAGE;weight:1;type:TEXT" << "x TEXT LATEST opts= weight=- progress=0/0 forms=";
        // SUM is set again by the change back to NUMBER, since the step to TEXT had already made
        // it LATEST.
        QTest::newRow("back to number sums") << false << false << 0 << "name:x;type:TEXT;type:NUMBER"
                                             << "x NUMBER SUM opts= weight=- progress=0/0 forms=";
        QTest::newRow("empty type counts as text") << false << false << 0 << "name:x;type:" << "x TEXT LATEST opts= weight=- progress=0/0 forms=";
        QTest::newRow("changing keeps the form that collects it")
            << false << true << 1 << "" << "处理量 NUMBER SUM opts= weight=- progress=0/0 forms=31REP";
        // Form 32 is assigned first, yet 31 becomes primary: the pick follows the order of the
        // forms, not the order of the edits. Newly assigned forms are editable but not required.
        QTest::newRow("first editable assigned form becomes primary")
            << false << true << 3 << "assign:1;assign:0" << "备注 TEXT LATEST opts= weight=- progress=0/0 forms=31EP,32E";
        // Form 31 loses its assignment and gets it back. It is still required afterwards, and as
        // the first editable form it is primary again, although 32 was the only one assigned in
        // between.
        QTest::newRow("unassigning the primary leaves the pick to the save")
            << false << true << 1 << "assign:1;unassign:0;assign:0" << "处理量 NUMBER SUM opts= weight=- progress=0/0 forms=31REP,32E";
        QTest::newRow("primary moves") << false << true << 1 << "assign:1;primary:1"
                                       << "处理量 NUMBER SUM opts= weight=- progress=0/0 forms=31RE,32EP";
        // Only the required flag survives on a formula: 31REP becomes 31R, and form 32 stays
        // without flags even though the script makes it primary.
        QTest::newRow("formula clears editable and primary")
            << false << true << 1 << "type:FORMULA;formula:A+B;assign:1;primary:1"
            << "处理量 FORMULA FORMULA opts= weight=- progress=0/0 forms=31R,32";
        // Turning progress off takes the target task with it, so 1/1 falls back to 0/0.
        QTest::newRow("clearing progress clears the target task")
            << false << false << 1 << "progress:on;task:on;progress:off" << "处理量 NUMBER SUM opts= weight=- progress=0/0 forms=";
        QTest::newRow("progress with target task") << false << false << 1 << "progress:on;task:on"
                                                   << "处理量 NUMBER SUM opts= weight=- progress=1/1 forms=";
    }
    void rules()
    {
        QFETCH(bool, aggregate);
        QFETCH(bool, forms);
        QFETCH(int, fieldId);
        QFETCH(QString, script);
        QFETCH(QString, result);
        const DataCenterWorkspace w = workspace(aggregate, forms);
        std::optional<DataCenterField> field;
        // Left empty for id 0, which opens the state for adding instead of changing.
        if (fieldId) field = sheetField(w, fieldId);
        FieldDialogState s(w, field);
        run(s, script);
        QCOMPARE(describe(s.save()), result);
    }

    // findChild gives null for a control that was never created, so the negative checks are about
    // existence, not about visibility.
    void startStateAndWidgets()
    {
        const DataCenterWorkspace plain = workspace(false, false);
        FieldDialog adding(plain, std::nullopt);
        QCOMPARE(adding.titleLabel()->text(), QStringLiteral("添加智能总表字段"));
        QVERIFY(adding.findChild<QWidget *>(QStringLiteral("fieldDialogNoForms")));
        QVERIFY(adding.findChild<QWidget *>(QStringLiteral("fieldDialogRequired")));
        QVERIFY(!adding.findChild<QWidget *>(QStringLiteral("fieldDialogDelete")));

        const DataCenterWorkspace aggregate = workspace(true, true);
        // In an aggregate workspace the type control is there but locked, and the per-form
        // controls are left out. The assignments are empty although this workspace has two forms.
        FieldDialog formula(aggregate, std::nullopt);
        auto *type = formula.findChild<QWidget *>(QStringLiteral("fieldDialogType"));
        QVERIFY(type && !type->isEnabled());
        QVERIFY(formula.findChild<QWidget *>(QStringLiteral("fieldDialogFormula")));
        QVERIFY(!formula.findChild<QWidget *>(QStringLiteral("fieldDialogRequired")));
        QVERIFY(formula.state().assignments.isEmpty());

        const DataCenterWorkspace withForms = workspace(false, true);
        // Field 2 is used because its stored type and aggregation call for the weight control at
        // once, without an edit.
        FieldDialog changing(withForms, sheetField(withForms, 2));
        QCOMPARE(changing.titleLabel()->text(), QStringLiteral("修改字段"));
        QVERIFY(changing.findChild<QWidget *>(QStringLiteral("fieldDialogWeight"))); // number + weighted average
        QVERIFY(changing.findChild<QWidget *>(QStringLiteral("fieldDialogDelete")));
        // Built without any dialog state, so the rule against blank names does not apply: the
        // draft has an empty name and the type TEXT.
        const FieldDialogValue archive = FieldDialogState::archiveRequest();
        QVERIFY(archive.archive);
        QCOMPARE(archive.draft.name, QString());
        QCOMPARE(archive.draft.type, QStringLiteral("TEXT"));
    }
};

// Provides main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDataCenterFieldDialog)
#include "tst_data_center_field_dialog.moc"
