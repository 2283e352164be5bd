// The arrows in a group of one choice (segments, area chips) on pages that rebuild their content
// on the choice: the newly chosen button is checked and keeps the focus once the page has
// rebuilt, so the arrows go on from there, to each end of the group and back.
#include "features/data_collection/data_collection_page.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/driver_work_mode_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/new_automatic_task_page.h"
#include "features/safety/hse_page.h"
#include "features/safety/security_page.h"
#include "features/safety/support_services_page.h"
#include "features/shell/layout_sweep_fixture.h"
#include "support/test_backend_field_operations.h"
#include "widgets/input_rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <functional>

using namespace tavik;
using namespace tavik::testing;

namespace {

using Open = std::function<QWidget *(LayoutSweepFixture &)>;

// Checks each group with one keyboard walk per table row, where a row holds a title, a function
// that opens the page and the object name to look for. arrows_data() passes on just the titles,
// and arrows() builds the table again to find the entry for its row. It then opens the page in the
// fixture shared by the rows, tabs to the checked button and walks the group with Right and Left.
// The helpers look widgets up by name on each call and keep no pointers, because a choice may
// replace the buttons.
struct Group {
    QString name;
    Open open;
    QString group; // object name of the group's row
};

// The names must be unique: arrows() finds its entry by name, and the last match would win. Two
// rows may share one opener, as the support tabs and support areas do, and each then opens its own
// page.
QList<Group> groups()
{
    using F = LayoutSweepFixture;
    // Wraps a page factory into an Open. The factory is copied into the returned function, because
    // the locals here are gone by the time a row runs. A page that openDetail() does not accept
    // comes back as null, which arrows() checks.
    const auto detail = [](auto make) {
        return [make](F &f) -> QWidget * {
            QWidget *page = make(f);
            return f.openDetail(page) ? page : nullptr;
        };
    };
    const auto security = detail([](F &f) { return new SecurityPage(f.client->api.get(), f.client->session.get()); });
    const auto hse = detail([](F &f) { return new HsePage(f.client->api.get(), f.client->session.get()); });
    const auto support = detail([](F &f) { return new SupportServicesPage(f.client->api.get(), f.client->session.get()); });
    const auto collection = detail([](F &f) {
        return new DataCollectionPage(f.client->api.get(), f.client->session.get(), QStringLiteral("PLANT"));
    });
    const auto driver = detail([](F &f) { return new DriverTerminalPage(f.client->api.get(), f.client->session.get()); });
    const auto workMode = detail([](F &f) {
        // This page takes its data in the constructor, so the overview is read straight from the
        // development backend. That happens when the row opens its page, not when the table is
        // built.
        const Json overview = f.dev->development->fieldOperations().overview(f.client->session->userId());
        return new DriverWorkModePage(f.client->api.get(), f.client->session.get(), FieldOperationsOverview::fromJson(overview));
    });
    const auto automatic =
        detail([](F &f) { return new AutomaticTasksPage(f.client->session.get(), f.client->api.get()); });
    const auto newRule = detail([](F &f) { return new NewAutomaticTaskPage(f.client->api.get(), f.client->session.get()); });
    const auto logistics =
        detail([](F &f) { return new LogisticsTerminalPage(f.client->api.get(), f.client->session.get()); });
    return {
        {"security tabs", security, "securityTabs"},
        {"hse filter", hse, "hseFilter"},
        {"support tabs", support, "supportTabs"},
        {"support areas", support, "supportAreaChips"},
        {"collection areas", collection, "collectionAreas"},
        {"driver tabs", driver, "driverTerminalTabs"},
        {"driver areas", driver, "driverTerminalAreas"},
        {"logistics areas", logistics, "logisticsAreas"},
        {"logistics cargo", logistics, "logisticsCargo"},
        {"work mode switcher", workMode, "workModeSwitcher"},
        {"work mode tabs", workMode, "workModeBottomBar"},
        {"automatic task areas", automatic, "ruleAreaFilter"},
        {"new rule priority", newRule, "rulePrioritySegments"},
        {"new rule assignment", newRule, "ruleModeSegments"},
    };
}

// The shown group of that name under `page`, or null.
QWidget *groupIn(QWidget *page, const QString &name)
{
    // The search covers the whole subtree and may meet hidden widgets of the same name, so the
    // first visible one is taken.
    for (QWidget *w : page->findChildren<QWidget *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// The order is that of the child objects, not of screen positions, so the indexes follow the
// arrows only where the buttons were added in reading order. A null group gives an empty list,
// which lets callers pass on a failed lookup.
QList<QAbstractButton *> buttonsOf(QWidget *group)
{
    QList<QAbstractButton *> out;
    if (!group) return out;
    for (QAbstractButton *b : group->findChildren<QAbstractButton *>())
        if (b->isCheckable() && b->isVisible()) out << b;
    return out;
}

// Returns -1 when no button is checked or the group is null.
int checkedIndex(QWidget *group)
{
    const QList<QAbstractButton *> buttons = buttonsOf(group);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->isChecked()) return i;
    return -1;
}

// The button at `index` of the shown group is the chosen one and has the focus.
bool chosenWithFocus(QWidget *page, const QString &name, int index)
{
    QWidget *group = groupIn(page, name);
    const QList<QAbstractButton *> buttons = buttonsOf(group);
    // The bound is tested first, so a missing or half-rebuilt group gives false before at() is
    // reached. The index must not be negative: -1 would match "nothing checked" and go on to
    // at(-1).
    return index < buttons.size() && checkedIndex(group) == index && buttons.at(index)->hasFocus();
}

// Text for failure messages: the focused widget's object name and its nearest named ancestor, or
// "nothing" without a focus widget.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    if (!w) return QStringLiteral("nothing");
    QString out = w->objectName();
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return out + QStringLiteral(" in ") + p->objectName();
    return out;
}

} // namespace

class TestSegmentArrows : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;

private Q_SLOTS:
    void initTestCase()
    {
        InputRules::install(); // as the application: Tab leaves a note field
        f = std::make_unique<LayoutSweepFixture>();
    }
    void cleanupTestCase() { f.reset(); }

    void arrows_data()
    {
        QTest::addColumn<QString>("row");
        // Building the table opens no page, since the openers are just stored.
        for (const Group &g : groups()) QTest::newRow(qPrintable(g.name)) << g.name;
    }
    void arrows()
    {
        QFETCH(QString, row);
        Group g;
        for (const Group &candidate : groups())
            if (candidate.name == row) g = candidate;
        QVERIFY(f->showShell(QSize(1366, 760), QStringLiteral("zh"), QStringLiteral("HOME")));
        QWidget *page = g.open(*f);
        QVERIFY(page);
        QWidget *group = groupIn(page, g.group);
        QVERIFY2(group, qPrintable(g.group));
        const int count = int(buttonsOf(group).size());
        QVERIFY(count > 1);
        const int start = checkedIndex(group);
        QVERIFY(start >= 0);

        // Tab from the page's start to the chosen button.
        page->setFocus(Qt::OtherFocusReason);
        // The limit of 400 keys ends the loop when the tab order never reaches the button, and the
        // check below then reports where the focus went.
        for (int i = 0; i < 400 && !chosenWithFocus(page, g.group, start); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Tab);
        QVERIFY2(chosenWithFocus(page, g.group, start), qPrintable(QStringLiteral("Tab does not reach the chosen button; focus on ") + focusName()));

        // Expects the focus to be on a button of the group already, as the key goes to the focus
        // widget. The first check polls while the page rebuilds; the second catches a later reload
        // that takes the focus away. A failed check returns from this lambda alone, which is why
        // the loops below also ask currentTestFailed().
        const auto press = [&](Qt::Key key, int expected) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QTRY_VERIFY2_WITH_TIMEOUT(chosenWithFocus(page, g.group, expected), qPrintable(focusName()),
                                      ::tavik::testing::kHangGuardMs);
            // Still there once what the choice started has settled.
            QVERIFY(awaitData(page));
            QVERIFY2(chosenWithFocus(page, g.group, expected), qPrintable(focusName()));
        };
        // To the last, back to the first, and forward to the start again.
        for (int i = start + 1; i < count && !QTest::currentTestFailed(); ++i) press(Qt::Key_Right, i);
        // With four buttons and start 1, the loop above presses Right to 2 and 3, this one Left to
        // 2, 1 and 0, and the last one Right to 1.
        for (int i = count - 2; i >= 0 && !QTest::currentTestFailed(); --i) press(Qt::Key_Left, i);
        for (int i = 1; i <= start && !QTest::currentTestFailed(); ++i) press(Qt::Key_Right, i);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here.
QTEST_MAIN(TestSegmentArrows)
#include "tst_segment_arrows.moc"
