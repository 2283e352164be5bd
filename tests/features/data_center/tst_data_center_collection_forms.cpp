// The collection-form section of the data-center pane against the test backend: form cards
// (frequency, completeness, bar), the all-areas card, the create buttons by permission, the
// create dialog (a refused creation asks again with what was typed) and the entry page opened
// from a card, after which the workspace is read again.
#include "core/data_center/data_center_controller.h"
#include "features/data_center/collection_form_section.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "support/data_center_fixture.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tavik;
using namespace tavik::detail;
using namespace tavik::testing;

namespace {

// The collection path takes the creations, and a form's submissions go to the same path with its
// id and "/submissions" added. Reads of the workspace path are counted to tell whether the pane
// loaded its data again.
const QString kFormsPath = QStringLiteral("/api/v1/field-operations/forms");
const QString kWorkspacePath = QStringLiteral("/api/v1/data-center/workspace");

// Any value that is not a string gives an empty text, so a number or null in a request body shows
// up as a failed comparison instead of an exception from the conversion.
QString str(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

// The texts of a line's labels, joined.
QString lineText(const QWidget *line)
{
    // A null line gives an empty text, so a widget that was not found fails the comparison instead
    // of crashing the run.
    QString out;
    if (!line) return out;
    // findChildren() returns descendants only, so a line that is itself a label has to be read
    // here.
    if (auto *label = qobject_cast<const QLabel *>(line)) return label->text();
    // The search is recursive and adds no separator, so the expected texts must contain the exact
    // spaces and dots the labels show.
    for (const QLabel *label : line->findChildren<QLabel *>()) out += label->text();
    return out;
}

// A signed-in pane inside a real navigator. The constructor stops short of loading, so a test can
// still change the backend's data before it calls load().
struct Pane : DataCenterFixture {
    explicit Pane(const QStringList &permissions, bool superAdmin = false)
    {
        // Both settings are static and so outlive this Pane. Without animation the dialogs need no
        // extra waiting, and a snack bar time of 600000 ms (ten minutes) keeps a message readable
        // for as long as a test runs.
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 600000;
        useChinese();
        addDataCenterAccount(82, QStringLiteral("dc06"), QStringLiteral("统计员"), permissions,
                             {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}}, superAdmin);
        signIn(QStringLiteral("dc06"));
        // The pane receives bare pointers to the client, session and controller, so all three have
        // to exist before it is made.
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
        pane = new DesktopDataCenterNavigation(client.get(), session.get(), controller.get());
        navigator.setFirstPage(pane);
        navigator.resize(380, 1000);
        navigator.show();
    }
    ~Pane()
    {
        // The destructor body runs before the members and the base are destroyed, so the pane is
        // replaced while the controller, client and session it was given still exist.
        navigator.setFirstPage(new QWidget);
    }
    // Blocks until the controller's first load has finished. Scopes and forms that a test wants in
    // that load must be set up earlier.
    void load() { test::awaitTask(controller->initialize()); }

    // The widget shown now (a rebuilt section leaves its old content hidden until it is deleted).
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // isVisibleTo() looks for a hidden widget between w and the navigator and does not depend
        // on the navigator being on screen. A null result therefore means absent or hidden, which
        // is how the tests check that something is gone.
        for (T *w : navigator.findChildren<T *>(name))
            if (w->isVisibleTo(&navigator)) return w;
        return nullptr;
    }
    bool click(const QString &name) const
    {
        // A missing, hidden or disabled button gives false, so wrapping the call in QVERIFY also
        // checks that a user could have pressed it.
        auto *b = find<QAbstractButton>(name);
        if (!b || !b->isVisible() || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    // The create dialog shown now, other than `old`.
    CreateCollectionFormDialog *dialog(const QObject *old = nullptr) const
    {
        // A dialog that was answered can still be among the navigator's children when the next one
        // opens. Passing it as `old` makes sure the search returns a different one.
        for (auto *d : navigator.findChildren<CreateCollectionFormDialog *>())
            if (d != old && d->isVisible()) return d;
        return nullptr;
    }
    QString snack() const
    {
        // No snack bar reads as an empty text, so callers can poll for a message without a null
        // check.
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    int formCards() const
    {
        int n = 0;
        // The underscore in the prefix matters: collectionFormCard_501 counts, while
        // collectionFormAggregateCard, collectionFormEmptyCard and parts such as
        // collectionFormMeta_900 do not.
        for (const QWidget *w : navigator.findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String("collectionFormCard_")) && w->isVisibleTo(&navigator)) ++n;
        return n;
    }
    // These are requests received, not forms created: a creation answered with 409 is counted as
    // well.
    QList<TestRequest> creations() const { return backend.requests("POST", kFormsPath); }

    // Members are destroyed in reverse order, so the navigator and its widgets go before the
    // controller they point to. Keep the controller declared first.
    std::unique_ptr<DataCenterController> controller;
    Navigator navigator;
    // Does not own the pane; the pointer becomes null when the page is deleted.
    QPointer<DesktopDataCenterNavigation> pane;
};

// Overwrites every input, so nothing from an earlier call remains. The inputs are looked up by
// object name without a null check, so `d` must be an open dialog that has all six.
void fillDialog(CreateCollectionFormDialog *d, const QString &name, const QString &description, const QString &frequency,
                const QString &fieldLabel, const QString &fieldType, const QString &unit)
{
    d->findChild<QLineEdit *>(QStringLiteral("createCollectionFormName"))->setText(name);
    d->findChild<QPlainTextEdit *>(QStringLiteral("createCollectionFormDescription"))->setPlainText(description);
    auto *f = d->findChild<QComboBox *>(QStringLiteral("createCollectionFormFrequency"));
    // The choice is made by the item's data, such as "DAY", and not by its translated text. An
    // unknown code gives index -1, which leaves the box with no selection.
    f->setCurrentIndex(f->findData(frequency));
    d->findChild<QLineEdit *>(QStringLiteral("createCollectionFormFieldLabel"))->setText(fieldLabel);
    auto *t = d->findChild<QComboBox *>(QStringLiteral("createCollectionFormFieldType"));
    t->setCurrentIndex(t->findData(fieldType));
    d->findChild<QLineEdit *>(QStringLiteral("createCollectionFormUnit"))->setText(unit);
}

void pressCreate(CreateCollectionFormDialog *d)
{
    // click() does nothing on a disabled button and reports nothing, so callers have to judge by
    // the requests, the dialog or the snack bar.
    d->findChild<QPushButton *>(QStringLiteral("createCollectionFormCreate"))->click();
}

} // namespace

// Each test builds its own Pane, so faults, added forms and emptied scopes do not carry over to
// the next. A slot ending in _data supplies the rows for the slot of the same name.
class TestDataCenterCollectionForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first four columns are what the backend sends and the rest is what the card must show.
    // Wherever something is expected, the percentage agrees with submitted/expected: 3 of 4 is 75
    // and a fraction of 0.75.
    void formCard_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("submitted");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("blue");

        QTest::newRow("SHIFT at 75") << "SHIFT" << qint64(4) << qint64(3) << qint64(75) << "每班 · 2 个字段 · v3"
                                     << "完整率 75%" << "已填 3/4" << 0.75 << false;
        QTest::newRow("DAILY at 100 is blue") << "DAILY" << qint64(4) << qint64(4) << qint64(100) << "每日 · 2 个字段 · v3"
                                              << "完整率 100%" << "已填 4/4" << 1.0 << true;
        // DAY and DAILY must both read 每日. At 99 of 100 the bar is almost full but still amber, so
        // the colour changes at 100 and is not rounded up to it.
        QTest::newRow("DAY at 99 is amber") << "DAY" << qint64(100) << qint64(99) << qint64(99) << "每日 · 2 个字段 · v3"
                                            << "完整率 99%" << "已填 99/100" << 0.99 << false;
        QTest::newRow("WEEKLY") << "WEEKLY" << qint64(1) << qint64(0) << qint64(0) << "每周 · 2 个字段 · v3"
                                << "完整率 0%" << "已填 0/1" << 0.0 << false;
        QTest::newRow("MONTH") << "MONTH" << qint64(2) << qint64(1) << qint64(50) << "每月 · 2 个字段 · v3"
                               << "完整率 50%" << "已填 1/2" << 0.5 << false;
        // An unrecognised frequency reads as 按需. With nothing expected, neither the 2 submissions
        // nor the 80 percent is shown: both texts are replaced and the bar stays empty, which also
        // avoids a division by zero.
        QTest::newRow("unknown code, nothing expected") << "EVERY_HOUR" << qint64(0) << qint64(2) << qint64(80)
                                                        << "按需 · 2 个字段 · v3" << "本周期无需填报" << "按需收集" << 0.0 << false;
        // The bar is empty here too, yet blue, while the row above is amber. The colour therefore
        // follows the percentage sent (100 against 80) and not the filled fraction.
        QTest::newRow("nothing expected at 100") << "ON_DEMAND" << qint64(0) << qint64(0) << qint64(100)
                                                 << "按需 · 2 个字段 · v3" << "本周期无需填报" << "按需收集" << 0.0 << true;
    }
    void formCard()
    {
        QFETCH(QString, frequency);
        QFETCH(qint64, expected);
        QFETCH(qint64, submitted);
        QFETCH(qint64, percent);
        QFETCH(QString, meta);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(double, fraction);
        QFETCH(bool, blue);
        Pane p({QStringLiteral("plant.data.view")});
        const Json field{{"mappingId", 1}, {"smartFieldId", 1}, {"key", "OUTPUT"}, {"name", "处理量"}, {"type", "NUMBER"},
                         {"unit", "t"}, {"required", true}, {"editable", true}, {"primarySource", true},
                         {"helpText", ""}, {"defaultValue", ""}};
        // The form is added before load(), so the first read of the workspace already contains it.
        // Version 3 becomes "v3", and listing the one field twice gives "2 个字段".
        p.dataCenter.addCollectionForm(TestBackendDataCenter::crushingScope,
                                       Json{{"id", 900}, {"name", "破碎班报"}, {"description", ""}, {"frequency", toStd(frequency)},
                                            {"version", 3}, {"expected", expected}, {"submitted", submitted},
                                            {"completionPercent", percent}, {"latestStatus", ""},
                                            {"fields", Json::array({field, field})}});
        p.load();
        QTRY_VERIFY_WITH_TIMEOUT(p.find(QStringLiteral("collectionFormCard_900")), Wait);
        QCOMPARE(p.find<QLabel>(QStringLiteral("collectionFormName_900"))->text(), QStringLiteral("破碎班报"));
        QCOMPARE(lineText(p.find(QStringLiteral("collectionFormMeta_900"))), meta);
        QCOMPARE(lineText(p.find(QStringLiteral("collectionFormCompletion_900"))), left);
        QCOMPARE(lineText(p.find(QStringLiteral("collectionFormFilled_900"))), right);
        // Looking the bar up by type as well as name gives access to its fraction and colour,
        // which no label shows.
        auto *bar = p.find<CompletionBar>(QStringLiteral("collectionFormBar_900"));
        QVERIFY(bar);
        QCOMPARE(bar->height(), 6);
        // The fraction is a floating-point result, so it is compared with a small tolerance.
        QVERIFY(qAbs(bar->fraction() - fraction) < 1e-9);
        // The first colour is the blue for 100 percent, the second the amber for anything lower.
        QCOMPARE(bar->colour(), blue ? QColor(0x24, 0x79, 0xF2) : QColor(0xE9, 0x9A, 0x2E));
        // The sample forms come first, in the workspace's order.
        QCOMPARE(p.formCards(), 3);
        // The count in the subtitle must match the cards: two sample forms plus the one added
        // above.
        QCOMPARE(lineText(p.find(QStringLiteral("collectionFormSubtitle"))), QStringLiteral("破碎车间 · 3 张"));
    }

    // The account may manage forms throughout, so when the create button disappears after the
    // switch, the scope is the cause and not a missing permission.
    void aggregateScope()
    {
        Pane p({QStringLiteral("plant.data.view"), QStringLiteral("plant.form.manage")});
        p.load();
        // Starting from a single area with cards and a button proves that both were there to be
        // removed.
        QTRY_VERIFY_WITH_TIMEOUT(p.formCards() > 0, Wait);
        QVERIFY(p.find(QStringLiteral("collectionFormCreate")));
        test::awaitTask(p.controller->setScope(TestBackendDataCenter::plantAllScope));
        QTRY_VERIFY_WITH_TIMEOUT(p.find(QStringLiteral("collectionFormAggregateCard")), Wait);
        QCOMPARE(p.formCards(), 0);
        QVERIFY(!p.find(QStringLiteral("collectionFormCreate")));
        // The all-areas card stands in for the list, so having no form cards here must not be
        // taken for an empty list.
        QVERIFY(!p.find(QStringLiteral("collectionFormEmptyCard")));
        // Only the start is checked; the text after the dot is left open.
        QVERIFY(lineText(p.find(QStringLiteral("collectionFormSubtitle"))).startsWith(QStringLiteral("全部区域 · ")));
    }

    // The last three columns are the create button in the header, the card for an empty list and
    // the create button offered for a first form.
    void createButtons_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<bool>("noScopes");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("emptyCard");
        QTest::addColumn<bool>("first");

        const QStringList plant{"plant.data.view"};
        QTest::newRow("plant manager") << (plant + QStringList{"plant.form.manage"}) << false << false << true << false << false;
        // Managing forms counts only in the matching domain: the mine permission gives no button
        // in the plant, while the next row shows the same permission working in the mine.
        QTest::newRow("mine manager in the plant") << (plant + QStringList{"mine.form.manage"}) << false << false << false << false << false;
        QTest::newRow("mine manager in the mine") << QStringList{"mine.data.view", "mine.form.manage"} << false << false << true << false << false;
        // The permission list is empty, so the button can only come from the super administrator
        // flag.
        QTest::newRow("super administrator") << QStringList{} << true << false << true << false << false;
        // Without a scope the empty card appears for everyone, but its create button needs the
        // manage permission, as the viewer in the next row shows.
        QTest::newRow("no scope, manager") << (plant + QStringList{"plant.form.manage"}) << false << true << true << true << true;
        QTest::newRow("no scope, viewer") << plant << false << true << false << true << false;
    }
    void createButtons()
    {
        QFETCH(QStringList, permissions);
        QFETCH(bool, superAdmin);
        QFETCH(bool, noScopes);
        QFETCH(bool, header);
        QFETCH(bool, emptyCard);
        QFETCH(bool, first);
        Pane p(permissions, superAdmin);
        if (noScopes) {
            // Both domains are emptied, and before load(), so the controller finds no scope to
            // select in either.
            p.dataCenter.setScopes(1, QStringLiteral("PLANT"), Json::array());
            p.dataCenter.setScopes(1, QStringLiteral("MINE"), Json::array());
        }
        p.load();
        // Several rows expect widgets to be absent, which would hold trivially while data is still
        // loading, so the checks wait for the end of it.
        QTRY_VERIFY_WITH_TIMEOUT(!p.controller->loading, Wait);
        QCOMPARE(bool(p.find(QStringLiteral("collectionFormCreate"))), header);
        QCOMPARE(bool(p.find(QStringLiteral("collectionFormEmptyCard"))), emptyCard);
        QCOMPARE(bool(p.find(QStringLiteral("collectionFormCreateFirst"))), first);
        if (noScopes) {
            // With no scope selected the subtitle asks for one instead of naming an area.
            QCOMPARE(lineText(p.find(QStringLiteral("collectionFormSubtitle"))), QStringLiteral("请选择车间 / 区域 · 0 张"));
            QCOMPARE(p.formCards(), 0);
        } else {
            QCOMPARE(p.formCards(), 2);
        }
    }

    // A card opens the entry page on the day shift; after its submission the workspace is read
    // again and shows the new row.
    void cardOpensEntryPage()
    {
        Pane p({QStringLiteral("plant.data.view"), QStringLiteral("plant.data.submit")});
        p.load();
        QTRY_VERIFY_WITH_TIMEOUT(p.find(QStringLiteral("collectionFormCard_501")), Wait);
        // Setting the controller to the night shift makes the later check meaningful: the
        // submission must still say DAY, so the page does not take over the controller's shift.
        p.controller->shift = QStringLiteral("NIGHT");
        // The row count and the number of reads are taken before the click, so the checks below
        // measure only what the submission causes.
        const int rowsBefore = p.controller->workspace->masterSheet()->rows().size();
        const int reads = p.backend.count("GET", kWorkspacePath);
        // The card is looked up as a plain widget, so it gets a real mouse click instead of the
        // helper meant for buttons. Depth 2 then means the entry page lies on top of the pane.
        QTest::mouseClick(p.find(QStringLiteral("collectionFormCard_501")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.navigator.depth(), 2, Wait);
        auto *page = qobject_cast<DataCenterCollectionEntryPage *>(p.navigator.currentPage());
        QVERIFY(page);
        auto *output = p.find<QLineEdit>(QStringLiteral("dataCenterEntryInput_OUTPUT"));
        auto *hours = p.find<QLineEdit>(QStringLiteral("dataCenterEntryInput_HOURS"));
        QVERIFY(output && hours);
        QCOMPARE(hours->text(), QStringLiteral("12")); // its default value
        output->setText(QStringLiteral("1300"));
        QVERIFY(p.click(QStringLiteral("dataCenterEntrySubmit")));
        // The page closes itself after the submission; the test never pops it.
        QTRY_COMPARE_WITH_TIMEOUT(p.navigator.depth(), 1, Wait);
        // Both conditions are needed: the count rises when the request reaches the backend, but
        // the new workspace can be relied on only once loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(p.backend.count("GET", kWorkspacePath) > reads && !p.controller->loading, Wait);

        const QList<TestRequest> sent = p.backend.requests("POST", kFormsPath + QStringLiteral("/501/submissions"));
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        QCOMPARE(str(body["shift"]), QStringLiteral("DAY"));
        QCOMPARE(body["productionScopeId"].get<qint64>(), TestBackendDataCenter::crushingScope);
        // Comparing the dumped text checks two things at once: the inputs are sent as JSON
        // numbers, not strings, and OUTPUT stays ahead of HOURS, which is not alphabetical order.
        QCOMPARE(QString::fromStdString(body["values"].dump()), QStringLiteral(R"({"OUTPUT":1300,"HOURS":12})"));
        QTRY_VERIFY_WITH_TIMEOUT(p.controller->workspace->masterSheet()->rows().size() == rowsBefore + 1, Wait);
        // The new row is expected at the end of the sheet, and its source form id ties it to the
        // card that was clicked.
        const DataCenterRow row = p.controller->workspace->masterSheet()->rows().last();
        QCOMPARE(row.sourceFormId(), std::optional<qint64>(501));
        QVERIFY(!row.cells().isEmpty());
        QCOMPARE(row.cells().first().value(), QStringLiteral("1300"));
    }

    // The pane's sections are made again only when what they show changes, not on every change
    // of the controller (the loading flag flips twice on each reload).
    void sectionsRebuildOnlyForWhatTheyShow()
    {
        Pane p({QStringLiteral("plant.data.view"), QStringLiteral("plant.target.view")});
        p.load();
        QTRY_VERIFY_WITH_TIMEOUT(p.find(QStringLiteral("collectionFormCard_501")) && p.find(QStringLiteral("annualTargetHeader")),
                                 Wait);
        // The widgets' addresses serve as the test: a section that was built again would show a
        // different widget under the same name.
        QWidget *form = p.find(QStringLiteral("collectionFormCard_501"));
        QWidget *plans = p.find(QStringLiteral("annualTargetHeader"));
        // Imitates the two notifications of a reload without changing any data, so neither section
        // has a reason to be rebuilt.
        p.controller->loading = true;
        emit p.controller->changed();
        p.controller->loading = false;
        emit p.controller->changed();
        QCOMPARE(p.find(QStringLiteral("collectionFormCard_501")), form);
        QCOMPARE(p.find(QStringLiteral("annualTargetHeader")), plans);

        // No plan list: the target section goes, the forms stay as they are.
        p.controller->annualTargets.reset();
        // The checks follow without waiting, so the pane has to update its sections during the
        // signal itself.
        emit p.controller->changed();
        QVERIFY(!p.find(QStringLiteral("annualTargetHeader")));
        QCOMPARE(p.find(QStringLiteral("collectionFormCard_501")), form);
        // The workspace without forms: the form cards give way to the empty card.
        Json json = p.controller->workspace->toJson();
        // Going through JSON replaces the form list alone and keeps the rest of the workspace as
        // it was.
        json["collectionForms"] = Json::array();
        p.controller->workspace = DataCenterWorkspace::fromJson(json);
        emit p.controller->changed();
        QVERIFY(!p.find(QStringLiteral("collectionFormCard_501")));
        QVERIFY(p.find(QStringLiteral("collectionFormEmptyCard")));
    }

    void leavingTheEntryPageChangesNothing()
    {
        Pane p({QStringLiteral("plant.data.view")});
        p.load();
        QTRY_VERIFY_WITH_TIMEOUT(p.find(QStringLiteral("collectionFormCard_502")), Wait);
        const int reads = p.backend.count("GET", kWorkspacePath);
        QTest::mouseClick(p.find(QStringLiteral("collectionFormCard_502")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(p.navigator.depth(), 2, Wait);
        p.navigator.pop();
        QTRY_COMPARE_WITH_TIMEOUT(p.navigator.depth(), 1, Wait);
        // Lets events left by the pop run first. Otherwise a reload that was merely queued would
        // be missed and the equal count would prove nothing.
        QTest::qWait(0);
        QCOMPARE(p.backend.count("GET", kWorkspacePath), reads);
    }

    void createForm()
    {
        Pane p({QStringLiteral("plant.data.view"), QStringLiteral("plant.form.manage")});
        p.load();
        QTRY_COMPARE_WITH_TIMEOUT(p.formCards(), 2, Wait);
        QVERIFY(p.click(QStringLiteral("collectionFormCreate")));
        QTRY_VERIFY_WITH_TIMEOUT(p.dialog(), Wait);
        // A guarded pointer, so the check after the blank name can also notice a dialog that was
        // closed and deleted.
        QPointer<CreateCollectionFormDialog> d = p.dialog();
        // Defaults, and a name of blanks only does nothing.
        QCOMPARE(d->current().frequency, QStringLiteral("SHIFT"));
        QCOMPARE(d->current().fieldType, QStringLiteral("NUMBER"));
        // The field label is valid, so the blank name is the only reason for the creation to be
        // held back.
        fillDialog(d, QStringLiteral("   "), QString(), QStringLiteral("SHIFT"), QStringLiteral("处理量"),
                   QStringLiteral("NUMBER"), QString());
        pressCreate(d);
        QVERIFY(d && d->isVisible());
        QVERIFY(p.creations().isEmpty());

        // Every text is padded with blanks, and the request below must carry them trimmed: " 吨 "
        // is sent as "吨".
        fillDialog(d, QStringLiteral(" 采场出矿日报 "), QStringLiteral(" 每日填写出矿量 "), QStringLiteral("DAY"),
                   QStringLiteral(" 出矿量 "), QStringLiteral("NUMBER"), QStringLiteral(" 吨 "));
        pressCreate(d);
        QTRY_COMPARE_WITH_TIMEOUT(p.creations().size(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("已保存"), Wait);
        const Json body = p.creations().first().json();
        QCOMPARE(str(body["name"]), QStringLiteral("采场出矿日报"));
        QCOMPARE(str(body["description"]), QStringLiteral("每日填写出矿量"));
        QCOMPARE(str(body["scheduleFrequency"]), QStringLiteral("DAY"));
        // The dialog has no input for the scope, so the form takes the area shown in the pane.
        QCOMPARE(body["defaultScopeId"].get<qint64>(), TestBackendDataCenter::crushingScope);
        QVERIFY(body["fields"].is_array() && body["fields"].size() == 1);
        QCOMPARE(str(body["fields"][0]["label"]), QStringLiteral("出矿量"));
        QCOMPARE(str(body["fields"][0]["type"]), QStringLiteral("NUMBER"));
        QCOMPARE(str(body["fields"][0]["unit"]), QStringLiteral("吨"));
        // The third card appears without another load() from the test, so the creation itself must
        // bring the new form into the pane.
        QTRY_COMPARE_WITH_TIMEOUT(p.formCards(), 3, Wait);
        QVERIFY(!p.dialog());
    }

    // A refused creation opens the dialog again with what was typed; a queued one does not.
    void refusedCreationAsksAgain()
    {
        Pane p({QStringLiteral("plant.data.view"), QStringLiteral("plant.form.manage")});
        p.load();
        QTRY_COMPARE_WITH_TIMEOUT(p.formCards(), 2, Wait);
        // The fault has to be in place before the button is pressed, so that the creation is the
        // request it answers.
        p.backend.injectFault(kFormsPath, TestFault::status(409, Json{{"message", "同名收集表已存在"}}));
        QVERIFY(p.click(QStringLiteral("collectionFormCreate")));
        QTRY_VERIFY_WITH_TIMEOUT(p.dialog(), Wait);
        QPointer<CreateCollectionFormDialog> first = p.dialog();
        // Frequency and field type differ from the defaults SHIFT and NUMBER, so a dialog that was
        // merely reset could not pass. No text has outer blanks, so trimming cannot affect the
        // comparison.
        fillDialog(first, QStringLiteral("设备点检"), QStringLiteral("每周点检一次"), QStringLiteral("WEEK"),
                   QStringLiteral("点检日期"), QStringLiteral("DATE"), QStringLiteral("次"));
        // The values are copied before pressing, because the first dialog may be gone by the time
        // they are compared.
        const CreateCollectionFormValue typed = first->current();
        pressCreate(first);
        QTRY_COMPARE_WITH_TIMEOUT(p.creations().size(), 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(p.dialog(first), Wait);
        CreateCollectionFormDialog *again = p.dialog(first);
        QCOMPARE(again->current(), typed);
        auto *failure = again->findChild<QLabel *>(QStringLiteral("createCollectionFormFailure"));
        QVERIFY(failure);
        QCOMPARE(failure->text(), QStringLiteral("同名收集表已存在"));
        // The server's message appears twice, inside the reopened dialog and in the snack bar.
        QCOMPARE(p.snack(), QStringLiteral("同名收集表已存在"));
        QCOMPARE(p.formCards(), 2);

        // Offline the creation is queued: the dialog closes for good.
        p.backend.stop();
        // Sends the restored values again without typing anything, this time with the backend
        // stopped.
        pressCreate(again);
        QTRY_COMPARE_WITH_TIMEOUT(p.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!p.dialog(), Wait);
        QCOMPARE(p.rows().size(), 1);
        QVERIFY(p.backend.resume());

        // Cancelling asks nothing more.
        QVERIFY(p.click(QStringLiteral("collectionFormCreate")));
        QTRY_VERIFY_WITH_TIMEOUT(p.dialog(), Wait);
        // Neither the refused nor the queued text may leak into a dialog opened from the button.
        QCOMPARE(p.dialog()->current(), CreateCollectionFormValue{}); // a new creation starts empty
        p.dialog()->findChild<QPushButton *>(QStringLiteral("createCollectionFormCancel"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!p.dialog(), Wait);
        // The single request is still the refused one: the queued creation has not arrived by now,
        // and cancelling sent nothing.
        QCOMPARE(p.creations().size(), 1);
    }
};

// Supplies main() with an application object and runs the slots in turn. The .moc include below is
// needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDataCenterCollectionForms)
#include "tst_data_center_collection_forms.moc"
