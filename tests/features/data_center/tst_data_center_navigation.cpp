/*
 * Tests the desktop navigation pane of the data center: its domain, site and scope lists, date
 * picker, sync badge and mode switch. Fixture signs in an account with the given permissions at a
 * test backend, then puts a controller and a shown pane on top of it. The tests mostly drive the
 * controller or the backend and then read the pane's widgets by object name, while the date test
 * also clicks its way from the pane back to the controller. Waiting checks are used where the pane
 * follows later.
 */
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "widgets/segmented_button.h"
#include "core/async/async.h"
#include "l10n/template_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The request path on which the loading test holds back replies.
const QString kScopesPath = QStringLiteral("/api/v1/reports/production-scopes");

// The order of the steps matters: the language is set before the pane builds its texts, the
// account exists before it signs in, and the controller is created before the pane that receives
// its pointer. The first of the two sites, id 1, is the one selected at the start.
struct Fixture : DataCenterFixture {
    explicit Fixture(const QStringList &permissions)
    {
        useChinese();
        addDataCenterAccount(80, QStringLiteral("dc04"), QStringLiteral("统计员"), permissions,
                             {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}});
        signIn(QStringLiteral("dc04"));
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
        pane = std::make_unique<DesktopDataCenterNavigation>(client.get(), session.get(), controller.get());
        pane->resize(360, 900);
        pane->show();
    }
    // The pane goes first, while the controller, client and session it was given pointers to still
    // exist.
    ~Fixture() { pane.reset(); }
    // Searches below the pane by object name and gives null if there is no such child of type T,
    // so check the result before using it.
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }
    // A null box gives an empty list instead of a crash, so the comparison that follows fails with
    // a readable message.
    static QStringList items(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; box && i < box->count(); ++i) out << box->itemText(i);
        return out;
    }

    std::unique_ptr<DataCenterController> controller;
    std::unique_ptr<DesktopDataCenterNavigation> pane;
};

// Counts the style changes a widget is told of (a style sheet set restyles it).
class StyleChanges : public QObject {
public:
    // Counts from here on only; create it after the setup whose styling should not count.
    explicit StyleChanges(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange) ++count;
        // False lets the event go on to the widget, so counting does not change how it is styled.
        return false;
    }
    int count = 0;
};

} // namespace

class TestDataCenterNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void domainsByPermission_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("domains");
        // Without any of the permissions the list is not empty but falls back to plant production.
        QTest::newRow("none") << QStringList{} << QStringList{"选厂生产"};
        // The permissions are given in the reverse of the expected order, which shows that the
        // list does not follow them.
        QTest::newRow("all four, fixed order")
            << QStringList{"security.view", "hse.view", "mine.data.view", "plant.data.view"}
            << QStringList{"选厂生产", "矿山生产", "安环数据", "安保数据"};
        // Plant production is a fallback only: it is absent once another domain is permitted.
        QTest::newRow("mine only") << QStringList{"mine.data.view"} << QStringList{"矿山生产"};
    }
    void domainsByPermission()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, domains);
        Fixture f(permissions);
        auto *domain = f.find<QComboBox>("dataCenterDomain");
        QVERIFY(domain);
        QCOMPARE(Fixture::items(domain), domains);
        QCOMPARE(domain->currentIndex(), 0);
    }

    void scopesArriveAndSelect()
    {
        Fixture f({QStringLiteral("plant.data.view")});
        auto *scope = f.find<QComboBox>("dataCenterScope");
        auto *refresh = f.find<QToolButton>("dataCenterNavigationRefresh");
        auto *progress = f.find("dataCenterNavigationProgress");
        QVERIFY(scope && refresh && progress);
        QVERIFY(!scope->isEnabled()); // before the first load
        QCOMPARE(f.find<QComboBox>("dataCenterSite")->currentText(), QStringLiteral("一号选厂"));

        // Holds the reply so that the loading state lasts long enough to be checked.
        f.backend.injectFault(kScopesPath, TestFault::holdHead(), FaultScope::Always);
        // Started detached because the load cannot finish while its reply is held; awaiting it
        // here would block the test.
        startDetached(f.controller->initialize());
        // Waits until the request has reached the backend, so the checks below really run in the
        // middle of a load.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(!scope->isEnabled());
        QTRY_VERIFY(!progress->isHidden());
        QVERIFY(!refresh->isEnabled());
        // The fault applies to every request on this path, so it is cleared before the release;
        // otherwise the refreshes further down would be held too.
        f.backend.clearFaults();
        f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);
        QVERIFY(scope->isEnabled());
        QCOMPARE(scope->currentText(), QStringLiteral("破碎车间"));
        QVERIFY(progress->isHidden());
        QVERIFY(refresh->isEnabled());

        // A list holding only the all-areas scope selects it.
        f.dataCenter.setScopes(1, QStringLiteral("PLANT"),
                               Json::array({{{"id", 110}, {"name", "全部区域"}, {"code", "ALL"}, {"allScope", true}}}));
        // The reply is no longer held, so the refresh can be awaited, and the list is compared
        // right after it without a waiting check.
        test::awaitTask(f.controller->refresh());
        QCOMPARE(Fixture::items(scope), QStringList{"全部区域"});
        QCOMPARE(scope->currentText(), QStringLiteral("全部区域"));

        // An empty list: disabled, and the red line names the missing workshop.
        f.dataCenter.setScopes(1, QStringLiteral("PLANT"), Json::array());
        test::awaitTask(f.controller->refresh());
        QVERIFY(!scope->isEnabled());
        auto *error = f.find<QLabel>("dataCenterError");
        QVERIFY(error && !error->isHidden());
        QCOMPARE(error->text(), QStringLiteral("当前厂区还没有建立车间或生产区域，请先在组织架构中新增。"));
    }

    void datePicker()
    {
        // A fixed time makes the upper limit predictable: 365 days after 1 March 2026 is 1 March
        // 2027, and the late hour does not move it by a day.
        const QDateTime now(QDate(2026, 3, 1), QTime(23, 30));
        QCOMPARE(DesktopDataCenterNavigation::firstPickableDate(), QDate(2020, 1, 1));
        QCOMPARE(DesktopDataCenterNavigation::lastPickableDate(now), QDate(2027, 3, 1));
        Fixture f({QStringLiteral("plant.data.view")});
        QCOMPARE(f.find<QPushButton>("dataCenterDate")->text(), f.controller->dateText());
        QTest::mouseClick(f.find<QPushButton>("dataCenterDate"), Qt::LeftButton);
        // The calendar does not exist until the button is clicked, so it is waited for and only
        // then looked up.
        QTRY_VERIFY(f.find<QCalendarWidget>("dataCenterDateCalendar"));
        auto *calendar = f.find<QCalendarWidget>("dataCenterDateCalendar");
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate::currentDate().addDays(365));
        // Must lie within the limits checked above, because QCalendarWidget does not select a date
        // outside its range.
        calendar->setSelectedDate(QDate(2021, 5, 6));
        QTest::mouseClick(f.find<QPushButton>("dataCenterDateOk"), Qt::LeftButton);
        // The OK button passes the date to the controller, and the date button then shows it as
        // year-month-day.
        QTRY_COMPARE(f.controller->date.date(), QDate(2021, 5, 6));
        QTRY_COMPARE(f.find<QPushButton>("dataCenterDate")->text(), QStringLiteral("2021-05-06"));
    }

    void badge_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amber");
        // Being offline outranks the queue: the three waiting entries are not mentioned.
        QTest::newRow("offline with a queue") << true << 3 << 0 << "离线可用" << true;
        QTest::newRow("online, none") << false << 0 << 0 << "数据已同步" << false;
        QTest::newRow("online, three") << false << 3 << 0 << "3 项待同步" << false;
        // A failed row is named first, as the sync bar names it, online or offline.
        QTest::newRow("online, one of three failed") << false << 3 << 1 << "1 项同步失败" << false;
        // The failure takes the place of the amber offline badge as well, so the colour flag is
        // false although the client is offline.
        QTest::newRow("offline, one failed") << true << 1 << 1 << "1 项同步失败" << false;
    }
    void badge()
    {
        QFETCH(bool, offline);
        QFETCH(int, pending);
        QFETCH(int, failed);
        QFETCH(QString, text);
        QFETCH(bool, amber);
        // A static function of three values, so the order of precedence is tested without a pane
        // or a backend.
        const auto [shown, isAmber] = DesktopDataCenterNavigation::syncBadge(offline, pending, failed);
        QCOMPARE(TemplateText::plain(shown), text);
        QCOMPARE(isAmber, amber);
    }

    void badgeFollowsTheClient()
    {
        Fixture f({QStringLiteral("plant.data.view")});
        auto *badge = f.find<QLabel>("dataCenterSyncBadge");
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("数据已同步"));
        // Created after the first text check, so the styling done while the pane was built is not
        // counted.
        StyleChanges restyled(badge);
        // A change of the client that leaves the badge as it is does not restyle it.
        Q_EMIT f.client->changed();
        QCOMPARE(restyled.count, 0);
        f.backend.stop();
        // With the backend stopped, this refresh is what lets the client find out that it is
        // offline. The badge may follow a little later, hence the waiting check.
        test::awaitTask(f.controller->refresh());
        QTRY_COMPARE(badge->text(), QStringLiteral("离线可用"));
        QVERIFY(badge->styleSheet().contains(QStringLiteral("#E99A2E")));
        // Also proves that the counter works, which gives the zero above its meaning.
        QVERIFY(restyled.count > 0);
        // Starts the backend again before the fixture is torn down.
        QVERIFY(f.backend.resume());
    }

    void modeSwitch()
    {
        Fixture f({QStringLiteral("plant.data.view")});
        auto *mode = f.find<SegmentedButton>("dataCenterModeSwitch");
        QVERIFY(mode);
        QCOMPARE(mode->selected(), QStringLiteral("visualization"));
        // The mode is changed on the controller, not by a click, so this checks that the switch
        // follows it, and does so at once.
        f.controller->setMode(DataCenterDisplayMode::excel);
        QCOMPARE(mode->selected(), QStringLiteral("excel"));
    }
};

// Creates the QApplication that has to exist before Fixture builds its pane.
QTEST_MAIN(TestDataCenterNavigation)
#include "tst_data_center_navigation.moc"
