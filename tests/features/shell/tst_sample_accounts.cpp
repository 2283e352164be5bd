// Every account of the development backend, signed in to the desktop shell: the entry points of
// its work, the pages they open, and the daily job of each role end to end on the sample data.
#include "features/auth/account_page.h"
#include "features/fleet/driver_terminal_page.h"
#include "features/fleet/driver_work_mode_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/home/dashboard_detail_page.h"
#include "features/home/home_page.h"
#include "features/data_collection/data_collection_page.h"
#include "features/equipment/equipment_list_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/procurement/procurement_page.h"
#include "features/reports/report_center_page.h"
#include "features/safety/hse_page.h"
#include "features/safety/security_page.h"
#include "features/safety/support_services_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "features/warehouse/warehouse_page.h"
#include "features/work_feed/work_feed_page.h"
#include "features/workforce/attendance_qr_page.h"
#include "features/workforce/human_resources_page.h"
#include "support/development_backend.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_workforce.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

constexpr int Wait = 30000;

// The permission keys the client asks about: the dotted string literals of the source tree. The
// built-in role rules (session_controller.cpp) answer for keys; they do not ask for any.
QSet<QString> askedKeys()
{
    QSet<QString> keys;
    const QString src = QDir::cleanPath(qEnvironmentVariable("TAVIK_TEST_DATA") + QStringLiteral("/../../src"));
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z_]+(?:\.[a-z_]+)+)")re"));
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("/session_controller.cpp"))) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &m : literal.globalMatch(text)) keys.insert(m.captured(1));
    }
    return keys;
}

// What one account finds after signing in.
struct EntryPoints {
    QString employeeNo;
    QStringList rail;       // module codes of the rail
    QStringList todos;      // to-do tiles ("none": the empty tile)
    QStringList dashboards; // entries of the dashboards card
    QStringList grid;       // keys of the operations grid
    bool workFeed = false;  // the work-feed card
    QStringList account;    // the account centre's tiles that depend on rights
};

const QStringList kHome{QStringLiteral("HOME")};

QList<EntryPoints> expectedEntryPoints()
{
    const QStringList allGrid{"plant.data.view", "mine.data.view", "driver.task.view", "logistics.terminal.view",
                              "hr.self.view", "support.view", "security.view", "hse.view"};
    const QStringList driverGrid{"driver.task.view"};
    return {
        {"admin", {"HOME", "EQUIPMENT", "WAREHOUSE", "PROCUREMENT", "LOGISTICS", "REPORT"},
         {"taskHall", "warehouse", "procurement", "driver", "logistics", "hr", "support"},
         {"机修看板", "仓库看板", "生产数据中心", "采购看板"}, allGrid, true,
         {"contacts", "registrations", "approvals", "authorization"}},
        {"maint01", {"HOME", "EQUIPMENT"}, {"taskHall"}, {"机修看板"}, {}, false, {}},
        {"store01", {"HOME", "WAREHOUSE", "PROCUREMENT"}, {"warehouse"}, {"仓库看板"}, {}, false, {}},
        {"verify01", {"HOME", "EQUIPMENT"}, {"none"}, {}, {}, false, {}},
        {"driver01", kHome, {"driver"}, {"司机作业看板"}, driverGrid, false, {}},
        {"loader01", kHome, {"driver"}, {"司机作业看板"}, driverGrid, false, {}},
        {"checker01", kHome, {"driver"}, {"司机作业看板"}, driverGrid, false, {}},
        {"driver02", kHome, {"driver"}, {"司机作业看板"}, driverGrid, false, {}},
        {"dispatch01", {"HOME", "LOGISTICS"}, {"driver", "logistics"}, {"司机作业看板"},
         {"driver.task.view", "logistics.terminal.view"}, false, {}},
        {"lead01", kHome, {"hr"}, {"人事考勤看板"}, {"hr.self.view"}, false, {}},
        {"super01", kHome, {"hr"}, {}, {"hr.self.view"}, false, {}},
        {"worker01", kHome, {"hr"}, {}, {"hr.self.view"}, false, {}},
        {"useradmin01", kHome, {"none"}, {}, {}, false, {"registrations", "approvals", "authorization"}},
        {"hse01", kHome, {"none"}, {}, {"hse.view"}, false, {}},
        {"secmgr01", kHome, {"none"}, {}, {"security.view"}, false, {}},
        {"guard01", kHome, {"none"}, {}, {"security.view"}, false, {}},
        {"cook01", kHome, {"support"}, {"后勤服务看板"}, {"support.view"}, false, {}},
        {"feed01", kHome, {"none"}, {}, {}, true, {"contacts"}},
    };
}

// A page that is still reading: its own flag, or a visible progress indicator.
template <typename P>
std::optional<bool> loadingAs(QWidget *w)
{
    if (auto *p = dynamic_cast<P *>(w)) return p->isLoading();
    return std::nullopt;
}

bool busy(QWidget *page)
{
    if (!page) return false;
    using Flag = std::optional<bool> (*)(QWidget *);
    static const Flag flags[] = {loadingAs<DriverTerminalPage>, loadingAs<LogisticsTerminalPage>, loadingAs<DashboardDetailPage>,
                                 loadingAs<TaskHallPage>,       loadingAs<ReportCenterPage>,      loadingAs<DataCollectionPage>,
                                 loadingAs<HumanResourcesPage>, loadingAs<SupportServicesPage>,   loadingAs<SecurityPage>,
                                 loadingAs<HsePage>,            loadingAs<WorkFeedPage>,          loadingAs<WarehousePage>,
                                 loadingAs<ProcurementPage>,    loadingAs<EquipmentListPage>};
    for (Flag flag : flags) {
        const std::optional<bool> loading = flag(page);
        if (loading && *loading) return true;
    }
    if (auto *home = dynamic_cast<HomePage *>(page); home && home->completedLoads() == 0) return true;
    for (auto *indicator : page->findChildren<CircularProgressIndicator *>())
        if (indicator->isVisible()) return true;
    return false;
}

// The names of the visible error and failure views inside a page.
QStringList errorViews(QWidget *page)
{
    static const QRegularExpression name(QStringLiteral("(Error|Failure)(Card|View|Box|Text|Title)?$"));
    QStringList out;
    for (QWidget *w : page->findChildren<QWidget *>(name))
        if (w->isVisible()) out << w->objectName();
    return out;
}

// Runs a task without waiting for it; its failure shows in what the test checks next.
template <typename T>
void detach(QCoro::Task<T> &&task)
{
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// The client of a development backend, signed in and showing the desktop shell.
struct Desk {
    Desk()
    {
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 600000;
    }
    const TestAccount *account(const QString &employeeNo) const
    {
        for (const TestAccount &a : c.auth.accounts())
            if (a.employeeNo == employeeNo) return &a;
        return nullptr;
    }

    bool open(const QString &employeeNo)
    {
        const TestAccount *a = account(employeeNo);
        if (!a) return false;
        const std::optional<QString> code =
            a->requiresEmailCode ? std::optional<QString>(c.auth.emailCode()) : std::nullopt;
        const RequestOutcome o = outcomeOf(c.client->login(a->employeeNo, a->password, QStringLiteral("zh-CN"), code));
        if (o.kind != RequestOutcome::Kind::Value || !c.session->isSignedIn()) return false;
        outcomeOf(c.client->syncPending(false));
        shell = new AppShell(c.session.get(), c.client.get());
        navigator.setFirstPage(shell);
        navigator.resize(1280, 900);
        navigator.show();
        return QTest::qWaitFor([this] { return home() && home()->completedLoads() > 0; }, Wait);
    }

    DesktopAppShell *desktop() const { return shell ? shell->desktopShell() : nullptr; }
    HomePage *home() const { return shell ? shell->findChild<HomePage *>() : nullptr; }
    QWidget *detailPage() const
    {
        return desktop() && desktop()->detailNavigator() ? desktop()->detailNavigator()->currentPage() : nullptr;
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        for (T *w : navigator.window()->findChildren<T *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <typename T = QWidget>
    T *await(const QString &name) const
    {
        T *w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = find<T>(name)); }, Wait);
        return w;
    }
    bool click(const QString &name) const
    {
        auto *b = await<QAbstractButton>(name);
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QList<TestRequest> posts(const QString &path) const { return c.backend.requests("POST", path); }

    // Taps an entry and returns the pages it brought up: a new module page, a new detail page.
    QList<QWidget *> tapAll(QWidget *entry)
    {
        QWidget *detailBefore = detailPage();
        QWidget *moduleBefore = desktop()->modulePage();
        if (auto *b = qobject_cast<QAbstractButton *>(entry)) b->click();
        else QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        QList<QWidget *> opened;
        (void)QTest::qWaitFor([&] { return detailPage() != detailBefore || desktop()->modulePage() != moduleBefore; }, Wait);
        if (desktop()->modulePage() != moduleBefore) opened << desktop()->modulePage();
        if (detailPage() != detailBefore && detailPage()) opened << detailPage();
        return opened;
    }
    QWidget *tap(QWidget *entry)
    {
        const QList<QWidget *> opened = entry ? tapAll(entry) : QList<QWidget *>();
        return opened.isEmpty() ? nullptr : opened.last();
    }
    // Waits until the page has read its data; the names of the error views it then shows.
    QStringList settle(QWidget *page) const
    {
        if (!QTest::qWaitFor([page] { return !busy(page); }, Wait)) return {QStringLiteral("<still loading>")};
        QCoreApplication::processEvents();
        QStringList errors = errorViews(page);
        if (!snack().isEmpty()) errors << QStringLiteral("snack: ") + snack();
        return errors;
    }
    QWidget *homeEntry(const QString &name) const
    {
        if (!home()) return nullptr;
        const QList<QWidget *> found = home()->findChildren<QWidget *>(name);
        for (QWidget *w : found)
            if (w->isVisible()) return w;
        return found.value(0);
    }
    bool backHome()
    {
        if (desktop()->selectedModule() == QLatin1String("HOME")) return true;
        auto *rail = navigator.findChild<QAbstractButton *>(QStringLiteral("railButton_HOME"));
        if (!rail) return false;
        rail->click();
        return QTest::qWaitFor([this] { return desktop()->selectedModule() == QLatin1String("HOME") && home()
                                                   && home()->isVisible() && home()->completedLoads() > 0; },
                               Wait);
    }

    SignedInClient c;
    DevelopmentBackend dev{c.backend, c.auth};
    Navigator navigator;
    QPointer<AppShell> shell;
};

QStringList suffixes(const QList<QWidget *> &widgets, const QString &prefix)
{
    QStringList out;
    for (QWidget *w : widgets) out << w->objectName().mid(prefix.size());
    return out;
}

QList<QWidget *> named(QWidget *root, const QString &prefix)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->objectName().startsWith(prefix)) out << w;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(EntryPoints)

class TestSampleAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each account's keys are keys some screen asks for, and the table below lists every account.
    void grantedKeysAreAskedForAndEveryAccountIsListed()
    {
        Desk d;
        const QSet<QString> asked = askedKeys();
        QVERIFY2(asked.contains(QStringLiteral("driver.task.view")), "the source tree was not found");
        QStringList unasked;
        QStringList accounts;
        for (const TestAccount &a : d.c.auth.accounts()) {
            accounts << a.employeeNo;
            for (const QString &key : a.permissions)
                if (!asked.contains(key)) unasked << a.employeeNo + QLatin1Char(':') + key;
        }
        QVERIFY2(unasked.isEmpty(), qPrintable(unasked.join(QLatin1Char(' '))));
        QStringList listed;
        for (const EntryPoints &e : expectedEntryPoints()) listed << e.employeeNo;
        accounts.sort();
        listed.sort();
        QCOMPARE(listed, accounts);
    }

    void entryPointsOpenTheirPages_data()
    {
        QTest::addColumn<EntryPoints>("expected");
        for (const EntryPoints &e : expectedEntryPoints()) QTest::newRow(qPrintable(e.employeeNo)) << e;
    }
    void entryPointsOpenTheirPages()
    {
        QFETCH(EntryPoints, expected);
        Desk d;
        QVERIFY(d.open(expected.employeeNo));
        HomePage *home = d.home();

        QCOMPARE(d.desktop()->moduleCodes(), expected.rail);
        QList<QWidget *> todos = named(home, QStringLiteral("homeTodo_"));
        std::sort(todos.begin(), todos.end(),
                  [](QWidget *a, QWidget *b) { return a->property("index").toInt() < b->property("index").toInt(); });
        QCOMPARE(suffixes(todos, QStringLiteral("homeTodo_")), expected.todos);
        QCOMPARE(suffixes(named(home, QStringLiteral("homeOperation_")), QStringLiteral("homeOperation_")), expected.grid);
        QCOMPARE(bool(home->findChild<QWidget *>(QStringLiteral("homeWorkFeedCard"))), expected.workFeed);
        {
            AccountPage account(d.c.session.get(), d.c.client.get());
            QStringList tiles;
            for (const QString &key : account.visibleTileKeys())
                if (QStringList{"contacts", "registrations", "approvals", "authorization"}.contains(key)) tiles << key;
            QCOMPARE(tiles, expected.account);
        }
        // A card that starts collapsed (all dashboards) lists its entries once opened.
        if (named(d.home(), QStringLiteral("homeDashboard_")).isEmpty()) QVERIFY(d.click(QStringLiteral("homeDashboardsToggle")));
        QTRY_COMPARE_WITH_TIMEOUT(suffixes(named(d.home(), QStringLiteral("homeDashboard_")), QStringLiteral("homeDashboard_")),
                                  expected.dashboards, Wait);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(d.settle(d.home()).isEmpty(), qPrintable(d.settle(d.home()).join(QLatin1Char(' '))));

        // Every entry opens its page, which loads without an error view.
        QStringList entries;
        for (const QString &t : expected.todos)
            if (t != QLatin1String("none")) entries << QStringLiteral("homeTodo_") + t;
        for (const QString &n : expected.dashboards) entries << QStringLiteral("homeDashboard_") + n;
        for (const QString &k : expected.grid) entries << QStringLiteral("homeOperation_") + k;
        if (expected.workFeed) entries << QStringLiteral("homeWorkFeedCard");
        for (const QString &code : expected.rail)
            if (code != QLatin1String("HOME")) entries << QStringLiteral("railButton_") + code;
        for (const QString &entry : entries) {
            QVERIFY2(d.backHome(), qPrintable(entry));
            QWidget *widget = entry.startsWith(QLatin1String("rail")) ? d.navigator.findChild<QWidget *>(entry)
                                                                     : d.homeEntry(entry);
            if (!widget && entry.startsWith(QLatin1String("homeDashboard_"))) {
                QVERIFY(d.click(QStringLiteral("homeDashboardsToggle")));
                QTRY_VERIFY_WITH_TIMEOUT((widget = d.homeEntry(entry)), Wait);
            }
            QVERIFY2(widget, qPrintable(entry));
            QTRY_VERIFY2_WITH_TIMEOUT(widget->isVisible(), qPrintable(entry), Wait);
            const QList<QWidget *> pages = d.tapAll(widget);
            QVERIFY2(!pages.isEmpty(), qPrintable(entry + QStringLiteral(" opened nothing")));
            for (QWidget *page : pages) {
                const QStringList errors = d.settle(page);
                QVERIFY2(errors.isEmpty(), qPrintable(entry + QStringLiteral(" → ") + page->objectName() + QStringLiteral(": ")
                                                      + errors.join(QLatin1Char(' '))));
            }
        }
    }

    // The lead's HR dashboard is titled as the entry that opened it.
    void dashboardIsTitledAsItsEntry()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("lead01")));
        QWidget *page = d.tap(d.homeEntry(QStringLiteral("homeDashboard_人事考勤看板")));
        QVERIFY(qobject_cast<DashboardDetailPage *>(page));
        QVERIFY(d.settle(page).isEmpty());
        QStringList texts;
        for (QLabel *l : page->findChildren<QLabel *>()) texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("人事考勤看板")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!texts.contains(QStringLiteral("车间生产看板")));
    }

    // A driver takes a task to work from the terminal, starts work and records a haul.
    void driverStartsWorkAndRecordsAHaul()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("driver02")));
        QWidget *terminal = d.tap(d.homeEntry(QStringLiteral("homeOperation_driver.task.view")));
        QVERIFY(qobject_cast<DriverTerminalPage *>(terminal));
        QVERIFY(d.settle(terminal).isEmpty());
        QVERIFY(d.click(QStringLiteral("taskWorkMode_703")));
        DriverWorkModePage *work = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((work = qobject_cast<DriverWorkModePage *>(d.detailPage())) && work->isInitialized(), Wait);
        QVERIFY(!work->isWorking());
        QVERIFY(d.click(QStringLiteral("startWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(work->isWorking() && !work->isBusy() && !work->isLoading(), Wait);
        QCOMPARE(d.snack(), QStringLiteral("已开始工作，车辆和任务已锁定"));
        QVERIFY(d.click(QStringLiteral("startHaulButton")));
        QVERIFY(d.await(QStringLiteral("haulQrDisplay")));
        const QList<TestRequest> hauls = d.posts(QStringLiteral("/api/v1/field-operations/driver-haul-events"));
        QCOMPARE(hauls.size(), 1);
        QCOMPARE(hauls.first().json()["taskId"].get<qint64>(), 703);
    }

    // The site leader shows a code for the team and confirms a member's pending scan.
    void siteLeaderShowsACodeAndConfirmsAScan()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("lead01")));
        QWidget *hr = d.tap(d.homeEntry(QStringLiteral("homeOperation_hr.self.view")));
        QVERIFY(qobject_cast<HumanResourcesPage *>(hr));
        QVERIFY(d.settle(hr).isEmpty());
        QVERIFY(d.click(QStringLiteral("hrAttendanceTile")));
        AttendanceQrPage *attendance = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((attendance = qobject_cast<AttendanceQrPage *>(d.detailPage())) && !attendance->isLoading(), Wait);

        QVERIFY(d.click(QStringLiteral("attendanceIssueButton")));
        auto *location = d.await<QComboBox>(QStringLiteral("issueLocationCombo"));
        QVERIFY(location && location->count() > 0);
        if (location->currentIndex() < 0) location->setCurrentIndex(0);
        QVERIFY(d.click(QStringLiteral("issueSubmitButton")));
        auto *display = d.await<detail::AttendanceQrDisplayPage>(QStringLiteral("attendanceQrDisplayPage"));
        QVERIFY(display);
        QVERIFY(!display->payloadText().isEmpty());
        QCOMPARE(d.posts(QStringLiteral("/api/v1/field-operations/hr/attendance/qr-sessions")).size(), 1);
        QVERIFY(d.click(QStringLiteral("attendanceQrEndButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!d.find(QStringLiteral("attendanceQrDisplayPage")) && !attendance->isLoading()
                                     && !attendance->isBusy(), Wait);

        auto *pending = d.await<QCheckBox>(QStringLiteral("attendancePendingCheck_6101"));
        QVERIFY(pending);
        pending->click();
        QVERIFY(d.click(QStringLiteral("attendanceConfirmButton")));
        QVERIFY(d.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("所选打卡已确认生效"), Wait);
        QVERIFY(!d.dev.workforce().pendingScanIds().contains(6101));
    }

    // A guard raises an alarm from the security page.
    void guardRaisesAnAlarm()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("guard01")));
        QWidget *security = d.tap(d.homeEntry(QStringLiteral("homeOperation_security.view")));
        QVERIFY(qobject_cast<SecurityPage *>(security));
        QVERIFY(d.settle(security).isEmpty());
        QVERIFY(d.click(QStringLiteral("securityRaiseButton")));
        auto *dialog = d.await<detail::RaiseAlarmDialog>(QStringLiteral("raiseAlarmDialog"));
        QVERIFY(dialog);
        d.find<QLineEdit>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("北门有人翻越围栏"));
        detach(dialog->slide()->finish());
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(QStringLiteral("/api/v1/security/alarms")).size(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("报警已发送给中方安保经理和中方安保"), Wait);
    }

    // The cook publishes tonight's menu for a site.
    void cookPublishesAMenu()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("cook01")));
        QWidget *services = d.tap(d.homeEntry(QStringLiteral("homeTodo_support")));
        QVERIFY(qobject_cast<SupportServicesPage *>(services));
        QVERIFY(d.settle(services).isEmpty());
        QVERIFY(d.click(QStringLiteral("supportMenuButton")));
        QVERIFY(d.click(QStringLiteral("siteChoice_1")));
        auto *menu = d.await<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"));
        QVERIFY(menu);
        menu->setPlainText(QStringLiteral("米饭、红烧鸡块、炒青菜"));
        QVERIFY(d.click(QStringLiteral("mealPlanPublishButton")));
        const QString plans = QStringLiteral("/api/v1/field-operations/support/meal-plans");
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(plans).size(), 1, Wait);
        QVERIFY(d.posts(plans).first().json()["menu"] == Json("米饭、红烧鸡块、炒青菜"));
        QTRY_VERIFY_WITH_TIMEOUT(!d.find(QStringLiteral("mealPlanDialog")), Wait);
    }

    // Every sample order that waits for approval or execution can be approved and executed
    // against the sample stock.
    void keeperApprovesAndExecutesTheWaitingOrders()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("admin")));
        const Json orders = test::awaitTask(d.c.client->getJson(QStringLiteral("/api/v1/warehouse/orders")));
        int executed = 0;
        for (const Json &o : orders) {
            const std::string status = o["status"].get<std::string>();
            const qint64 id = o["id"].get<qint64>();
            const QString path = QStringLiteral("/api/v1/warehouse/orders/%1/").arg(id);
            if (status == "PENDING_APPROVAL")
                test::awaitTask(d.c.client->postJson(path + QStringLiteral("approve"), Json{{"approveAll", true}, {"lines", Json::array()}}));
            else if (status != "APPROVED" && status != "PARTIALLY_APPROVED")
                continue;
            const RequestOutcome done = outcomeOf(d.c.client->postJson(path + QStringLiteral("execute")));
            QVERIFY2(done.kind == RequestOutcome::Kind::Value, qPrintable(toQString(o["orderNo"].get<std::string>()) + QLatin1Char(' ') + done.message));
            ++executed;
        }
        QVERIFY(executed >= 5);
    }

    // The keeper approves WH-202605-112 in the order centre and executes it.
    void keeperApprovesAndExecutesAnOrderOnScreen()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("store01")));
        const qint64 id = 4012;
        QVERIFY(d.dev.warehouseOrders().order(id)->at("status") == Json("PENDING_APPROVAL"));
        auto *list = new WarehouseOrderListPage(d.c.client.get(), d.c.session.get(), QStringLiteral("PENDING_APPROVAL"));
        detach(d.desktop()->detailNavigator()->push(list));
        QTRY_VERIFY_WITH_TIMEOUT(list->loadCount() > 0, Wait);
        auto button = [&](const QString &name) -> QPushButton * {
            for (QWidget *card : list->findChildren<QWidget *>(QStringLiteral("warehouseOrderCard")))
                if (card->property("orderId").toLongLong() == id)
                    for (QPushButton *b : card->findChildren<QPushButton *>(name))
                        if (b->isVisible() && b->isEnabled()) return b;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("warehouseOrderApproveAll")), Wait);
        button(QStringLiteral("warehouseOrderApproveAll"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("已全部通过"), Wait);
        list->chooseStatusFilter(QStringLiteral("AWAITING_EXECUTION"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("warehouseOrderExecute")), Wait);
        button(QStringLiteral("warehouseOrderExecute"))->click();
        QVERIFY(d.click(QStringLiteral("warehouseExecuteConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("库存已更新并生成流水"), Wait);
        QVERIFY(d.dev.warehouseOrders().order(id)->at("status") == Json("COMPLETED"));
    }

    // The dispatcher assigns a task to a driver, who then finds it.
    void dispatcherAssignsATask()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("dispatch01")));
        QWidget *terminal = d.tap(d.homeEntry(QStringLiteral("homeOperation_driver.task.view")));
        QVERIFY(qobject_cast<DriverTerminalPage *>(terminal));
        QVERIFY(d.settle(terminal).isEmpty());
        QVERIFY(d.click(QStringLiteral("quickActionDispatch")));
        auto choose = [&](const QString &name, const QString &text) {
            auto *combo = d.await<QComboBox>(name);
            QVERIFY2(combo, qPrintable(name));
            const int index = combo->findText(text);
            QVERIFY2(index >= 0, qPrintable(text));
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        };
        choose(QStringLiteral("taskVehicle"), QStringLiteral("C-02 · 挖掘机"));
        choose(QStringLiteral("taskDriver"), QStringLiteral("司机 赵磊"));
        choose(QStringLiteral("taskDestination"), QStringLiteral("北山排土场"));
        d.find<QPlainTextEdit>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("清运排土场"));
        d.find<QLineEdit>(QStringLiteral("taskTrips"))->setText(QStringLiteral("12"));
        d.find<QLineEdit>(QStringLiteral("taskPrice"))->setText(QStringLiteral("90"));
        QVERIFY(d.click(QStringLiteral("taskSaveButton")));
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(QStringLiteral("/api/v1/field-operations/driver-tasks")).size(), 1, Wait);
        QVERIFY(d.posts(QStringLiteral("/api/v1/field-operations/driver-tasks")).first().json()["driverId"] == Json(21));
        bool assigned = false;
        const Json overview = d.dev.fieldOperations().overview(TestBackendFieldOperations::DriverId);
        for (const Json &t : overview["driverTasks"])
            assigned = assigned || (t["workContent"] == "清运排土场" && t["driverId"] == Json(21));
        QVERIFY(assigned);
    }
};

QTEST_MAIN(TestSampleAccounts)
#include "tst_sample_accounts.moc"
