// The site-services page against the test backend: tonight's menu, the site chips and notices,
// the target site of a new menu, the four write bodies, complaint handling and queued writes.
#include "l10n/template_text.h"
#include "features/home/home_rules.h"
#include "features/safety/support_services_page.h"
#include "features/safety/safety_test_fixture.h"
#include "l10n/ui/text.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_support.h"
#include "widgets/area_chip_row.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::safetytest;

namespace {

// Tests the site-services page from its small rule functions up to whole flows. The rule tests
// call the support functions directly with a fixed date. The flow tests build a fresh Services,
// sign in, press the page's own buttons by object name, and then compare both ends: the text the
// page shows and the requests the backend recorded. Replies and reloads arrive later, so the flows
// wait with a timeout before they read a result. Expected dates come from the fixture's clock,
// which also drives the support backend, and not from the day of the run.
const QString Support = QStringLiteral("/api/v1/field-operations/support");

struct Services : PageFixture<SupportServicesPage> {
    Services()
    {
        // The callback holds its own copy of the clock pointer and asks for the time at each call.
        // It is set before the sample data is added, whose dates have to follow this clock:
        // editingUsesThePlanSite expects a sample plan two days after its today.
        support.setClock([c = clock] { return c->nowMillis(); });
        support.addSampleData();
    }
    // The flows rely on this account seeing several sites and being allowed to publish menus and
    // handle complaints.
    SupportServicesPage *openCook() { return open(QStringLiteral("cook01"), QStringLiteral("dev-password-74")); }
    // Polls until a widget of this name exists and returns the one found by the last poll, or null
    // after Wait, so callers must check the result. Events are processed while it polls, which
    // lets replies arrive and dialogs open.
    template <typename T = QWidget>
    T *await(const QString &name) const
    {
        T *w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = find<T>(name)); }, Wait);
        return w;
    }
    // Clicks the segment but does not wait for the new list, so callers follow it with a check
    // that retries.
    void tab(int index) { find<SegmentedButton>(QStringLiteral("supportTabs"))->segment(QString::number(index))->click(); }
    // Counts cards in the list of the current tab whose object name starts with the prefix.
    // "complaintCard_" therefore matches complaintCard_9701 and its neighbours, while "menuCard"
    // matches cards that share that one name. A missing list gives 0.
    int count(const QString &prefix) const
    {
        int n = 0;
        if (QWidget *list = find(QStringLiteral("supportTabList")))
            for (QWidget *w : list->findChildren<OpsCard *>())
                if (w->objectName().startsWith(prefix)) ++n;
        return n;
    }
    // Returns the POST requests the backend recorded for a path below Support. Requests whose
    // answer was broken off are included, which queuedHandlingStandsUntilSent uses to count the
    // first try and the replay as 2.
    QList<TestRequest> posts(const QString &suffix) const { return backend.requests("POST", Support + suffix); }

    // Has to stay above support, which is constructed from it: members are initialised in the
    // order they are declared, after the base class that provides backend and auth.
    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendSupport support{backend, auth, fieldOps};
};

// Builds a meal plan as the server would send it. The id is 1 for every plan, so tests tell the
// results apart by the menu text. The date is passed on as given and may be a full timestamp.
Json plan(qint64 siteId, const QString &date, const char *shift, const char *menu)
{
    return Json{{"id", 1}, {"siteId", siteId}, {"date", toStd(date)}, {"shift", shift}, {"menu", menu},
                {"publishedByName", "厨师"}, {"updatedAt", "2026-01-01T00:00:00Z"}};
}

} // namespace

class TestSupportServicesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this before each test function and data row. The value is ten minutes in
    // milliseconds, so a message is still on screen when a later check reads it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void tonightMenu()
    {
        const QDate today(2026, 12, 14);
        // Gives local midnight of the day as a UTC timestamp. In a zone eight hours ahead of UTC,
        // 14 December becomes 2026-12-13T16:00:00.000Z, so a plan lands on the right day only if
        // its date is turned back to local time before comparing.
        auto at = [](int day) { return QDateTime(QDate(2026, 12, day), QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs); };
        const QList<MealPlanView> plans{MealPlanView::fromJson(plan(3, at(13), "NIGHT", "昨天")),
                                        MealPlanView::fromJson(plan(1, at(14), "DAY", "一厂白班")),
                                        MealPlanView::fromJson(plan(3, at(14), "NIGHT", "北山晚班")),
                                        MealPlanView::fromJson(plan(1, at(14), "NIGHT", "一厂晚班"))};
        // Without a site the first plan dated today wins, in list order and whatever its shift.
        // Yesterday's plan at index 0 is passed over, and the day shift plan at index 1 is taken
        // although a night plan for the same site follows.
        QCOMPARE(support::tonightMenu(plans, std::nullopt, today), std::optional<QString>(QStringLiteral("一厂白班")));
        // Site 3 has two plans. The one at index 0 is from yesterday, so the one at index 2 is the
        // answer.
        QCOMPARE(support::tonightMenu(plans, 3, today), std::optional<QString>(QStringLiteral("北山晚班")));
        // A site without a plan gives no menu instead of falling back to another site's.
        QCOMPARE(support::tonightMenu(plans, 2, today), std::nullopt);
        QCOMPARE(support::tonightMenu({}, std::nullopt, today), std::nullopt);
        QCOMPARE(support::shiftLabel(QStringLiteral("NIGHT")), QStringLiteral("晚班"));
        // A code without a label of its own comes back unchanged.
        QCOMPARE(support::shiftLabel(QStringLiteral("DAY")), QStringLiteral("DAY"));
    }

    // The start date is held between yesterday and 30 days ahead. With today at 14 December 2026,
    // a plan from 7 December starts the picker at 13 December, and one from 12 February 2027
    // starts it at 13 January.
    void menuPickerRange_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("start");
        const QDate today(2026, 12, 14);
        QTest::newRow("today") << today << today;
        QTest::newRow("yesterday") << today.addDays(-1) << today.addDays(-1);
        QTest::newRow("last week") << today.addDays(-7) << today.addDays(-1);
        QTest::newRow("in a month") << today.addDays(30) << today.addDays(30);
        QTest::newRow("in two months") << today.addDays(60) << today.addDays(30);
    }
    // Today is passed in as an argument, so the result does not depend on the day the tests run.
    void menuPickerRange()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, start);
        QCOMPARE(support::menuPickerStart(date, QDate(2026, 12, 14)), start);
    }

    // Both conditions are needed: the status must be PENDING and the user must have the right.
    // Each of the other rows breaks one of them.
    void complaintTaps_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("tappable");
        QTest::newRow("pending, manager") << "PENDING" << true << true;
        QTest::newRow("pending, worker") << "PENDING" << false << false;
        QTest::newRow("in progress, manager") << "IN_PROGRESS" << true << false;
        QTest::newRow("resolved, manager") << "RESOLVED" << true << false;
    }
    void complaintTaps()
    {
        QFETCH(QString, status);
        QFETCH(bool, right);
        QFETCH(bool, tappable);
        // The site and the reply are left out here, so parsing has to accept a complaint without
        // them.
        const ComplaintView c = ComplaintView::fromJson(Json{{"id", 1}, {"complaintNo", "T"}, {"complainantName", "a"},
                                                             {"category", "餐食"}, {"content", "x"}, {"status", toStd(status)},
                                                             {"createdAt", "2026-12-14T00:00:00Z"}});
        QCOMPARE(support::complaintHandleable(c, right), tappable);
    }

    // The home tile's "待处理投诉" count is the number of complaints the page marks "待处理",
    // whatever the states of the list.
    void homeCountIsWhatThePageMarksToHandle_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("toHandle");
        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("pending") << QStringList{"PENDING", "PENDING"} << 2;
        QTest::newRow("in progress") << QStringList{"IN_PROGRESS"} << 0;
        QTest::newRow("resolved") << QStringList{"RESOLVED"} << 0;
        // Of the three states only PENDING counts, which gives 1 and not 3.
        QTest::newRow("all three") << QStringList{"PENDING", "IN_PROGRESS", "RESOLVED"} << 1;
    }
    // Checks one number in three places: the pills on the page, the figures loaded for the home
    // page, and the text of the home tile.
    void homeCountIsWhatThePageMarksToHandle()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, toHandle);
        Services s;
        QList<Json> complaints;
        for (qsizetype i = 0; i < statuses.size(); ++i)
            complaints.append(Json{{"id", 9801 + i}, {"siteId", TestBackendHse::MineSiteId}, {"siteName", "北山矿区"},
                                   {"complaintNo", toStd(QStringLiteral("TS-%1").arg(i))}, {"complainantName", "a"},
                                   {"category", "餐食"}, {"content", "x"}, {"status", toStd(statuses.at(i))},
                                   {"response", Json()}, {"createdAt", "2026-12-14T00:00:00Z"}});
        // Replaces the sample complaints before the page is opened, so its first load already
        // brings these.
        s.support.setComplaints(complaints);
        s.openCook();
        s.tab(2);
        QTRY_COMPARE_WITH_TIMEOUT(s.count(QStringLiteral("complaintCard_")), int(statuses.size()), Wait);
        int marked = 0;
        // Cards carry a pill in other states too, so the pill's text decides and not its presence.
        for (QWidget *pill : s.navigator.findChildren<QWidget *>(QStringLiteral("complaintPill")))
            if (labelsIn(pill) == QStringLiteral("待处理")) ++marked;
        QCOMPARE(marked, toHandle);

        // Access is taken from the session the page signed in with, so both counts are made for
        // the same user.
        HomeAccess access = HomeAccess::of(*s.session);
        const std::optional<HomeFigures> figures = test::awaitTask(home::loadOverview(s.client.get(), access));
        QCOMPARE(figures->pendingComplaints, qint64(toHandle));
        const QList<TodoData> todo = home::todoItems(*figures, access);
        // The tile is expected in the rows with a count of 0 as well.
        const auto tile = std::find_if(todo.cbegin(), todo.cend(), [](const TodoData &t) { return t.target == HomeTarget::SupportServices; });
        QVERIFY(tile != todo.cend());
        // The subtitle is template text and is turned into plain text first. Only its end is
        // compared, because other text may come before the complaint count.
        QVERIFY(TemplateText::plain(tile->subtitle).endsWith(QStringLiteral("待处理投诉：%1").arg(toHandle)));
    }

    void summaryChipsAndNotices()
    {
        Services s;
        s.openCook();
        QCOMPARE(labelsIn(s.find(QStringLiteral("supportTonightMenu"))), QStringLiteral("米饭、炖牛肉、炒时蔬、番茄蛋汤"));
        QCOMPARE(labelsIn(s.find(QStringLiteral("supportMealCount"))), QStringLiteral("4 人"));
        QVERIFY(s.find(QStringLiteral("supportMenuButton")));
        // All sample plans are listed while no site is chosen. Once the plant site is selected
        // below, one of the 8 remains.
        QCOMPARE(s.count(QStringLiteral("menuCard")), 8);
        auto *chips = s.find<AreaChipRow>(QStringLiteral("supportAreaChips"));
        QVERIFY(chips);
        chips->setSelectedSiteId(TestBackendHse::PlantSiteId);
        // The selection was made through the setter and not by a tap, so the test emits the signal
        // that the page reacts to.
        emit chips->selectionChanged(TestBackendHse::PlantSiteId);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->selectedSite(), std::optional<qint64>(TestBackendHse::PlantSiteId), Wait);
        QCOMPARE(labelsIn(s.find(QStringLiteral("supportTonightMenu"))), QStringLiteral("米饭、土豆烧牛肉、蒜蓉油麦菜"));
        QCOMPARE(labelsIn(s.find(QStringLiteral("supportMealCount"))), QStringLiteral("4 人")); // not filtered by site
        QCOMPARE(s.count(QStringLiteral("menuCard")), 1);
        s.tab(1);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->tab(), 1, Wait);
        QCOMPARE(s.count(QStringLiteral("orderCard")), 1);
        // The remark follows the quantity after a dot. An order without one shows the quantity
        // alone, as orderAndComplaintBodies checks.
        QCOMPARE(labelsIn(s.find(QStringLiteral("orderLine"))), QStringLiteral("1 份 · 少辣"));

        // Filtered down to nothing: no notice; a whole empty list: the notice.
        s.support.setComplaints({});
        // The page keeps the orders it has already loaded. Emptying the backend has no effect on
        // it until the reload below.
        s.support.setOrders({});
        // None of the loaded orders belongs to site 2, so the list becomes empty through the
        // filter alone.
        s.page->selectSite(2);
        QCOMPARE(s.count(QStringLiteral("orderCard")), 0);
        QVERIFY(!s.find(QStringLiteral("supportNoticeCard")));
        s.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), Wait);
        QCOMPARE(labelsIn(s.find(QStringLiteral("supportNoticeCard"))), QStringLiteral("暂时没有晚班订餐记录。"));
        s.tab(2);
        QTRY_COMPARE_WITH_TIMEOUT(labelsIn(s.find(QStringLiteral("supportNoticeCard"))),
                                  QStringLiteral("暂时没有本账号可见的投诉记录。"), Wait);
    }

    void newMenuAsksForTheSite()
    {
        Services s;
        s.openCook();
        // Several areas, none selected: the site dialog first; dismissing it sends nothing.
        s.find<QPushButton>(QStringLiteral("supportMenuButton"))->click();
        QVERIFY(s.await(QStringLiteral("supportSiteDialog")));
        // Escape leaves the site dialog without a choice, and the menu dialog must then not open.
        QTest::keyClick(s.find(QStringLiteral("supportSiteDialog")), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("supportSiteDialog")), Wait);
        QVERIFY(!s.find(QStringLiteral("mealPlanDialog")));
        s.find<QPushButton>(QStringLiteral("supportMenuButton"))->click();
        // The buttons in the site dialog are named by site id, so this one picks site 1, which the
        // body must carry at the end.
        QVERIFY(s.await(QStringLiteral("siteChoice_1")));
        s.find<QPushButton>(QStringLiteral("siteChoice_1"))->click();
        QVERIFY(s.await(QStringLiteral("mealPlanDialog")));
        // An empty menu keeps the dialog open.
        s.find<QPushButton>(QStringLiteral("mealPlanPublishButton"))->click();
        QVERIFY(s.find(QStringLiteral("mealPlanDialog")));
        // The spaces around the text are there to be trimmed: the body below holds the menu
        // without them.
        s.find<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"))->setPlainText(QStringLiteral("  面条、卤肉  "));
        s.find<QPushButton>(QStringLiteral("mealPlanPublishButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/meal-plans")).size(), 1, Wait);
        Json body = s.posts(QStringLiteral("/meal-plans")).first().json();
        // The whole key list is compared, so a field too many fails as well as a missing one.
        QCOMPARE(keysOf(body), (QStringList{"date", "shift", "menu", "siteId"}));
        // The date goes out as a plain calendar day without a time.
        QCOMPARE(body["date"], Json(toStd(s.clock->now().date().toString(Qt::ISODate))));
        QCOMPARE(body["shift"], Json("NIGHT"));
        QCOMPARE(body["menu"], Json("面条、卤肉"));
        QCOMPARE(body["siteId"], Json(1));
        // No site is selected, so the headline stays with the first plan for today in the list.
        // The menu just published for site 1 does not take its place.
        QTRY_COMPARE_WITH_TIMEOUT(labelsIn(s.find(QStringLiteral("supportTonightMenu"))), QStringLiteral("米饭、炖牛肉、炒时蔬、番茄蛋汤"), Wait);
    }

    // The site chosen with the chips serves every new menu, through the reloads after each.
    void chosenSiteServesEveryNewMenu()
    {
        Services s;
        s.openCook();
        s.page->selectSite(TestBackendHse::PlantSiteId);
        // The second round is the real test: it runs after the reload that followed the first menu
        // and must still skip the site dialog. Both rounds use one backend, so the number of posts
        // equals the round.
        for (int round = 1; round <= 2; ++round) {
            s.find<QPushButton>(QStringLiteral("supportMenuButton"))->click();
            QVERIFY(s.await(QStringLiteral("mealPlanDialog")));
            QVERIFY(!s.find(QStringLiteral("supportSiteDialog")));
            s.find<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"))->setPlainText(QStringLiteral("粥"));
            s.find<QPushButton>(QStringLiteral("mealPlanPublishButton"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/meal-plans")).size(), round, Wait);
            QCOMPARE(s.posts(QStringLiteral("/meal-plans")).last().json().at("siteId"), Json(TestBackendHse::PlantSiteId));
            // Waits for the old dialog to go and for the reload to end. Otherwise the next round
            // could find the old dialog by its name and type into that.
            QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("mealPlanDialog")) && !s.page->isLoading(), Wait);
            QCOMPARE(s.page->selectedSite(), std::optional<qint64>(TestBackendHse::PlantSiteId));
        }
    }

    // Opening an existing plan takes the site from the plan, so no site is asked for even though
    // none is selected and the account has several.
    void editingUsesThePlanSite()
    {
        Services s;
        s.openCook();
        QList<OpsCard *> cards;
        for (OpsCard *c : s.find(QStringLiteral("supportTabList"))->findChildren<OpsCard *>(QStringLiteral("menuCard"))) cards.append(c);
        QVERIFY(cards.size() == 8);
        // The menu cards share one object name, so the plan is picked by position. The third card
        // is the sample plan for site 3, dated two days from today.
        QTest::mouseClick(cards.value(2), Qt::LeftButton);
        QVERIFY(s.await(QStringLiteral("mealPlanDialog")));
        QVERIFY(!s.find(QStringLiteral("supportSiteDialog")));
        const QDate planDate = s.clock->now().date().addDays(2);
        QCOMPARE(s.find<QPushButton>(QStringLiteral("mealPlanDateButton"))->text(), planDate.toString(Qt::ISODate));
        QCOMPARE(s.find<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"))->toPlainText(), QStringLiteral("Jollof rice、烤鸡、蔬菜沙拉"));
        s.find<QPushButton>(QStringLiteral("mealPlanDateButton"))->click();
        auto *calendar = s.await<QCalendarWidget>(QStringLiteral("mealPlanDatePicker"));
        QVERIFY(calendar);
        QCOMPARE(calendar->selectedDate(), planDate);
        // These are the same limits that menuPickerRange checks: yesterday at the earliest and 30
        // days ahead at the latest. The plan's date lies between them, so the calendar opens on it
        // unchanged.
        QCOMPARE(calendar->minimumDate(), s.clock->now().date().addDays(-1));
        QCOMPARE(calendar->maximumDate(), s.clock->now().date().addDays(30));
        // Selecting a day does not finish the choice. The OK button does, and the date button's
        // text then shows the new day.
        calendar->setSelectedDate(planDate.addDays(1));
        s.find<QPushButton>(QStringLiteral("mealPlanDateOk"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.find<QPushButton>(QStringLiteral("mealPlanDateButton"))->text(),
                                  planDate.addDays(1).toString(Qt::ISODate), Wait);
        s.find<QPushButton>(QStringLiteral("mealPlanPublishButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/meal-plans")).size(), 1, Wait);
        Json body = s.posts(QStringLiteral("/meal-plans")).first().json();
        QCOMPARE(body["siteId"], Json(3));
        QCOMPARE(body["date"], Json(toStd(planDate.addDays(1).toString(Qt::ISODate))));
    }

    // With a single data area there is nothing to choose, so the page shows no site chips and
    // skips the site dialog. The body still names the site, taken from that one area.
    void oneAreaGoesStraightToTheDialog()
    {
        Services s;
        TestAccount cook;
        cook.id = 98;
        cook.employeeNo = QStringLiteral("cook02");
        cook.password = QStringLiteral("pw");
        cook.displayName = QStringLiteral("食堂 二号");
        cook.siteId = 3;
        cook.modules = {QStringLiteral("FIELD_OPERATIONS")};
        cook.permissions = {QStringLiteral("support.meal.plan.manage")};
        cook.dataScopes = {QStringLiteral("SITE")};
        cook.dataAreas = {{3, QStringLiteral("北山矿区")}};
        // The account has to exist before open() signs in with it.
        s.auth.addAccount(cook);
        s.open(QStringLiteral("cook02"), QStringLiteral("pw"));
        QVERIFY(!s.find(QStringLiteral("supportAreaChips")));
        s.find<QPushButton>(QStringLiteral("supportMenuButton"))->click();
        QVERIFY(s.await(QStringLiteral("mealPlanDialog")));
        s.find<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"))->setPlainText(QStringLiteral("粥"));
        s.find<QPushButton>(QStringLiteral("mealPlanPublishButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/meal-plans")).size(), 1, Wait);
        QCOMPARE(s.posts(QStringLiteral("/meal-plans")).first().json().at("siteId"), Json(3));
    }

    // This account may not publish menus, so that button is missing, but it can still order a meal
    // and file a complaint.
    void orderAndComplaintBodies()
    {
        Services s;
        s.open(QStringLiteral("guard01"), QStringLiteral("dev-password-73"));
        QVERIFY(!s.find(QStringLiteral("supportMenuButton")));
        s.find<QPushButton>(QStringLiteral("supportOrderButton"))->click();
        QVERIFY(s.await(QStringLiteral("mealOrderDialog")));
        // The quantities start at 1, so index 2 means 3 portions, as the body below confirms.
        s.find<QComboBox>(QStringLiteral("mealOrderQuantity"))->setCurrentIndex(2);
        // A remark of spaces is trimmed to nothing. The field is still sent, as an empty string.
        s.find<QLineEdit>(QStringLiteral("mealOrderRemark"))->setText(QStringLiteral("   "));
        s.find<QPushButton>(QStringLiteral("mealOrderConfirmButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/meal-orders")).size(), 1, Wait);
        Json body = s.posts(QStringLiteral("/meal-orders")).first().json();
        QCOMPARE(keysOf(body), (QStringList{"date", "quantity", "remark"}));
        QCOMPARE(body["date"], Json(toStd(s.clock->now().date().toString(Qt::ISODate))));
        QCOMPARE(body["quantity"], Json(3));
        QCOMPARE(body["remark"], Json(""));
        // The sample data has three orders, and the new one makes four once the page has read them
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->mealOrders().size(), 4, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), Wait);
        s.tab(1);
        QTRY_COMPARE_WITH_TIMEOUT(s.count(QStringLiteral("orderCard")), 4, Wait);
        QStringList lines;
        for (QWidget *w : s.find(QStringLiteral("supportTabList"))->findChildren<QWidget *>(QStringLiteral("orderLine")))
            lines.append(labelsIn(w));
        // The new order comes last in the list, and its line has no dot because the remark is
        // empty.
        QCOMPARE(lines.last(), QStringLiteral("3 份"));

        s.find<QPushButton>(QStringLiteral("supportComplainButton"))->click();
        QVERIFY(s.await(QStringLiteral("complaintDialog")));
        auto *category = s.find<QComboBox>(QStringLiteral("complaintCategory"));
        QCOMPARE(category->currentText(), QStringLiteral("餐食"));
        // No content has been typed yet, so the dialog stays open and its category box can still
        // be used below.
        s.find<QPushButton>(QStringLiteral("complaintSubmitButton"))->click();
        QVERIFY(s.find(QStringLiteral("complaintDialog")));
        category->setCurrentIndex(2);
        s.find<QPlainTextEdit>(QStringLiteral("complaintContent"))->setPlainText(QStringLiteral(" 宿舍停电 "));
        s.find<QPushButton>(QStringLiteral("complaintSubmitButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/complaints")).size(), 1, Wait);
        body = s.posts(QStringLiteral("/complaints")).first().json();
        QCOMPARE(keysOf(body), (QStringList{"category", "content"}));
        QCOMPARE(body["category"], Json("用水用电"));
        QCOMPARE(body["content"], Json("宿舍停电"));
        // Three sample complaints and the new one make four.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->complaints().size(), 4, Wait);
    }

    void handlingComplaints()
    {
        Services s;
        s.openCook();
        s.tab(2);
        QTRY_COMPARE_WITH_TIMEOUT(s.count(QStringLiteral("complaintCard_")), 3, Wait);
        auto *pending = s.find<OpsCard>(QStringLiteral("complaintCard_9701"));
        auto *inProgress = s.find<OpsCard>(QStringLiteral("complaintCard_9702"));
        auto *resolved = s.find<OpsCard>(QStringLiteral("complaintCard_9703"));
        QVERIFY(pending && inProgress && resolved);
        // A card that can be handled is tappable and carries the hint. The cards in progress and
        // resolved are neither, even for an account with the right to handle complaints.
        QVERIFY(pending->isTappable() && pending->findChild<QWidget *>(QStringLiteral("complaintHint")));
        QCOMPARE(labelsIn(pending->findChild<QWidget *>(QStringLiteral("complaintPill"))), QStringLiteral("待处理"));
        QVERIFY(!inProgress->isTappable() && !inProgress->findChild<QWidget *>(QStringLiteral("complaintHint")));
        QCOMPARE(labelsIn(inProgress->findChild<QWidget *>(QStringLiteral("complaintPill"))), QStringLiteral("处理中"));
        QVERIFY(!resolved->isTappable());
        QCOMPARE(labelsIn(resolved->findChild<QWidget *>(QStringLiteral("complaintPill"))), QStringLiteral("已处理"));
        QCOMPARE(labelsIn(resolved->findChild<QWidget *>(QStringLiteral("complaintResponse"))),
                 QStringLiteral("处理回复：已与车队协调，发车提前到5:40。"));

        // A blank reply sends nothing.
        QTest::mouseClick(pending, Qt::LeftButton);
        QVERIFY(s.await(QStringLiteral("handleComplaintDialog")));
        s.find<QPlainTextEdit>(QStringLiteral("complaintResponseField"))->setPlainText(QStringLiteral("  "));
        s.find<QPushButton>(QStringLiteral("handleDoneButton"))->click();
        // Here the dialog closes on blank text, unlike the menu and complaint dialogs, which stay
        // open. Waiting for it to go comes before the check that no request was made.
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("handleComplaintDialog")), Wait);
        QCOMPARE(s.posts(QStringLiteral("/complaints/9701/handle")).size(), 0);

        // The card is looked up again and not taken from pending, so a card rebuilt in the
        // meantime does no harm.
        QTest::mouseClick(s.find<OpsCard>(QStringLiteral("complaintCard_9701")), Qt::LeftButton);
        QVERIFY(s.await(QStringLiteral("handleComplaintDialog")));
        s.find<QPlainTextEdit>(QStringLiteral("complaintResponseField"))->setPlainText(QStringLiteral(" 已加装保温箱 "));
        s.find<QPushButton>(QStringLiteral("handleDoneButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/complaints/9701/handle")).size(), 1, Wait);
        Json body = s.posts(QStringLiteral("/complaints/9701/handle")).first().json();
        QCOMPARE(keysOf(body), QStringList{"response"});
        QCOMPARE(body["response"], Json("已加装保温箱"));
        // The handled complaint is first in the list. value(0) gives a default complaint if the
        // list is empty, so the retries can go on during a reload.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->complaints().value(0).status(), QStringLiteral("RESOLVED"), Wait);
    }

    // A handling whose answer was lost is queued: the complaint shows it waiting and cannot be
    // handled again, also after a reload, until its row is sent. The backend had applied it and
    // ignores the key: its refusal of the replay counts as sent once the complaint reads resolved.
    void queuedHandlingStandsUntilSent()
    {
        Services s;
        s.openCook();
        s.tab(2);
        QTRY_VERIFY_WITH_TIMEOUT(s.find<OpsCard>(QStringLiteral("complaintCard_9701")), Wait);
        // Without key handling the backend treats the replay as a new request for a complaint it
        // has already resolved, which is the case this test needs.
        s.backend.setHonoursIdempotencyKeys(false);
        const QString path = QStringLiteral("/complaints/9701/handle");
        // The answer breaks off partway, so the client cannot tell that the handling was applied
        // and saves it for a later sync.
        s.backend.injectFault(Support + path, TestFault::dropMidBody());
        QTest::mouseClick(s.find<OpsCard>(QStringLiteral("complaintCard_9701")), Qt::LeftButton);
        QVERIFY(s.await(QStringLiteral("handleComplaintDialog")));
        s.find<QPlainTextEdit>(QStringLiteral("complaintResponseField"))->setPlainText(QStringLiteral("已加装保温箱"));
        s.find<QPushButton>(QStringLiteral("handleDoneButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        // Gathers what a waiting complaint must show: the page reports it queued, the card is not
        // tappable, the hint is gone and the waiting text is there. The card is looked up at each
        // call, because a reload may replace it.
        const auto stands = [&s] {
            auto *card = s.find<OpsCard>(QStringLiteral("complaintCard_9701"));
            auto *waiting = card ? card->findChild<Text *>(QStringLiteral("complaintQueuedHandle")) : nullptr;
            return s.page->isHandleQueued(9701) && card && !card->isTappable() &&
                   !card->findChild<QWidget *>(QStringLiteral("complaintHint")) && waiting &&
                   waiting->source() == QStringLiteral("处理结果已保存，等待同步");
        };
        QTRY_VERIFY(stands());

        // Read again offline: the cached complaint still reads pending, the queue keeps it waiting.
        s.backend.stop();
        s.find<QToolButton>(QStringLiteral("supportRefreshButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), Wait);
        QVERIFY(stands());
        // Reading again offline neither drops the queued row nor adds another.
        QCOMPARE(s.rows().size(), 1);

        QVERIFY(s.backend.resume());
        test::awaitTask(s.client->syncPending(true));
        QCOMPARE(s.rows().size(), 0);
        // One post is the first try whose answer was lost, the other is the replay.
        QCOMPARE(s.posts(path).size(), 2);
        // The queue mark must be gone and the reloaded complaint must read resolved. The overview
        // is tested for null first, because a retry may run while none is loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isHandleQueued(9701) && s.page->overview() &&
                                     s.page->overview()->complaints().value(0).status() == QLatin1String("RESOLVED"),
                                 Wait);
        auto *card = s.find<OpsCard>(QStringLiteral("complaintCard_9701"));
        // The card stays untappable, now because the complaint is resolved and no longer because a
        // write is waiting.
        QVERIFY(card && !card->isTappable() && !card->findChild<QWidget *>(QStringLiteral("complaintQueuedHandle")));
        QCOMPARE(labelsIn(card->findChild<QWidget *>(QStringLiteral("complaintResponse"))), QStringLiteral("处理回复：已加装保温箱"));
    }

    void queuedAndRefusedWrites()
    {
        Services s;
        s.open(QStringLiteral("guard01"), QStringLiteral("dev-password-73"));
        // A 409 is a definite answer: the server's message is shown as it stands and nothing is
        // queued, since sending the same order again would not help.
        s.backend.injectFault(Support + QStringLiteral("/meal-orders"), TestFault::status(409, Json{{"message", "已超过订餐截止时间"}}));
        s.find<QPushButton>(QStringLiteral("supportOrderButton"))->click();
        QVERIFY(s.await(QStringLiteral("mealOrderDialog")));
        s.find<QPushButton>(QStringLiteral("mealOrderConfirmButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("已超过订餐截止时间"), Wait);
        QCOMPARE(s.rows().size(), 0);

        // With the backend stopped there is no answer at all, so this write is kept as a row for a
        // later sync instead of being reported as refused.
        s.backend.stop();
        s.find<QPushButton>(QStringLiteral("supportComplainButton"))->click();
        QVERIFY(s.await(QStringLiteral("complaintDialog")));
        s.find<QPlainTextEdit>(QStringLiteral("complaintContent"))->setPlainText(QStringLiteral("夜宵太咸"));
        s.find<QPushButton>(QStringLiteral("complaintSubmitButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QCOMPARE(s.rows().size(), 1);
        // The row keeps the full path, so the request can be sent later without the page.
        QCOMPARE(s.rows().first().path, Support + QStringLiteral("/complaints"));
        // A queued write must not leave the page in its loading state.
        QVERIFY(!s.page->isLoading());
    }
};

QTEST_MAIN(TestSupportServicesPage)
#include "tst_support_services_page.moc"
