// Every account of the development backend, signed in to the desktop shell: the entry points of
// its work, the pages they open, and the daily job of each role end to end on the sample data.
#include "core/time/iso_time.h"
#include "features/auth/account_page.h"
#include "features/auth/login_page.h"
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
#include "support/test_backend_admin.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_security.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_workforce.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"
#include "widgets/tap_row.h"
#include "l10n/template_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {


// The permission keys the client asks about: the dotted string literals of the source tree. The
// built-in role rules (session_controller.cpp) answer for keys; they do not ask for any.
QSet<QString> askedKeys()
{
    // A set, so a key asked for in many files counts once. The callers only test for membership,
    // and a literal that merely looks like a key does no harm here.
    QSet<QString> keys;
    // The source tree is found from the test data directory, two levels up and then into src: with
    // the variable at /repo/tests/data this becomes /repo/src. If that place does not exist, the
    // iterator finds no files and the result is empty, which
    // grantedKeysAreAskedForAndEveryAccountIsListed() reports as a tree that was not found.
    const QString src = QDir::cleanPath(qEnvironmentVariable("TAVIK_TEST_DATA") + QStringLiteral("/../../src"));
    // Matches a quoted literal of lower-case words joined by at least one dot: "driver.task.view"
    // matches, while "HOME" and "homeTodo_" do not. The raw string needs its own delimiter because
    // the pattern itself contains a closing parenthesis followed by a quote, which would end a
    // plain raw string early.
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z_]+(?:\.[a-z_]+)+)")re"));
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Were this file read too, a key that only the role rules name would count as asked for,
        // and the test for unasked keys could no longer notice it.
        if (path.endsWith(QLatin1String("/session_controller.cpp"))) continue;
        QFile file(path);
        // A file that cannot be opened adds no keys. That can only make a test report a key as
        // unasked; it cannot hide one.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Group 1 is the text between the quotes, so the set holds the bare key as the accounts
        // list it.
        for (const QRegularExpressionMatch &m : literal.globalMatch(text)) keys.insert(m.captured(1));
    }
    return keys;
}

// What one account finds after signing in.
struct EntryPoints {
    // The rows of expectedEntryPoints() fill these fields by position, so a new field belongs at
    // the end with a default value, or else every row has to change. The number also names the
    // test rows and finds the row of an account again.
    QString employeeNo;
    QStringList rail;       // module codes of the rail
    QStringList todos;      // to-do tiles ("none": the empty tile)
    QStringList dashboards; // entries of the dashboards card
    QStringList grid;       // keys of the operations grid
    bool workFeed = false;  // the work-feed card
    QStringList account;    // the account centre's tiles that depend on rights
};

// The rail of the accounts that reach no module beside the home page; it is shared by many rows of
// the table below.
const QStringList kHome{QStringLiteral("HOME")};

// The expectation is written by hand and not computed from the accounts' permissions, so a change
// in the rights or in the rules of the screens shows up as a difference. Other tests take their
// rows from this table as well, so a new sample account needs a row here before they cover it.
QList<EntryPoints> expectedEntryPoints()
{
    // The order counts. The entry-point test compares the grid as a list, in the order in which
    // the tiles are found under the home page, so the same keys in another order fail.
    const QStringList allGrid{"plant.data.view", "mine.data.view", "driver.task.view", "logistics.terminal.view",
                              "hr.self.view", "support.view", "security.view", "hse.view"};
    // Shared by the accounts whose grid holds the driver terminal alone.
    const QStringList driverGrid{"driver.task.view"};
    // In the to-do column "none" is a real tile and is compared like the others, so it has to be
    // written out. In the other columns an empty list means that no such entry is there.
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
        {"secmgr01", kHome, {"none"}, {}, {"security.view", "hse.view"}, false, {}},
        {"guard01", kHome, {"none"}, {}, {"security.view", "hse.view"}, false, {}},
        {"cook01", kHome, {"support"}, {"后勤服务看板"}, {"support.view"}, false, {}},
        {"feed01", kHome, {"none"}, {}, {}, true, {"contacts"}},
    };
}

// A page that is still reading: its own flag, or a visible progress indicator.
template <typename P>
std::optional<bool> loadingAs(QWidget *w)
{
    // The cast decides whether the widget is this kind of page. An empty result says "another
    // type", which is not the same as false, "this type and finished reading"; busy() needs the
    // difference to go on to the next type.
    if (auto *p = dynamic_cast<P *>(w)) return p->isLoading();
    return std::nullopt;
}

// Three sources are asked in turn: the page's own loading flag, the home page's section counters,
// and any visible progress indicator inside the page. One of them is enough to call the page busy,
// so the waits built on this function end only when all three are quiet.
bool busy(QWidget *page)
{
    // No page counts as not busy, so a wait on a null pointer ends at once and proves nothing.
    // Callers check the pointer themselves first.
    if (!page) return false;
    using Flag = std::optional<bool> (*)(QWidget *);
    // QWidget has no isLoading(), so each page type needs its own instantiation, and the function
    // pointers put them into one table. A page type that is not listed is judged by its progress
    // indicators alone; add it here when a test has to wait for its flag.
    static const Flag flags[] = {loadingAs<DriverTerminalPage>, loadingAs<LogisticsTerminalPage>, loadingAs<DashboardDetailPage>,
                                 loadingAs<TaskHallPage>,       loadingAs<ReportCenterPage>,      loadingAs<DataCollectionPage>,
                                 loadingAs<HumanResourcesPage>, loadingAs<SupportServicesPage>,   loadingAs<SecurityPage>,
                                 loadingAs<HsePage>,            loadingAs<WorkFeedPage>,          loadingAs<WarehousePage>,
                                 loadingAs<ProcurementPage>,    loadingAs<EquipmentListPage>};
    for (Flag flag : flags) {
        const std::optional<bool> loading = flag(page);
        // Only a raised flag decides. A flag that is down leads on to the checks below, because a
        // page may have finished its main reading while a part of it still shows an indicator.
        if (loading && *loading) return true;
    }
    // The home page has no single flag. Before its first load is complete it may look finished
    // though it shows nothing yet, and after that single sections can still be pending; both count
    // as busy.
    if (auto *home = dynamic_cast<HomePage *>(page); home && (home->completedLoads() == 0 || home->hasPendingSections())) return true;
    // Hidden indicators are passed over, otherwise a page that keeps one in its layout would never
    // be done.
    for (auto *indicator : page->findChildren<CircularProgressIndicator *>())
        if (indicator->isVisible()) return true;
    return false;
}

// The names of the visible error and failure views inside a page.
QStringList errorViews(QWidget *page)
{
    // The rule rests on object names: they must end in Error or Failure, with one of the listed
    // suffixes or none. "ordersErrorCard" and "loadFailure" match, "errorCount" does not. An error
    // view named in another way stays unseen by settle() and openFromHome().
    static const QRegularExpression name(QStringLiteral("(Error|Failure)(Card|View|Box|Text|Title)?$"));
    QStringList out;
    // A page may hold its error view hidden from the start, so only those on screen are reported.
    // The result is a list of names, which the tests print to say what went wrong.
    for (QWidget *w : page->findChildren<QWidget *>(name))
        if (w->isVisible()) out << w->objectName();
    return out;
}

// Runs a task without waiting for it; its failure shows in what the test checks next.
template <typename T>
void detach(QCoro::Task<T> &&task)
{
    // The task is passed as a parameter and not captured, because a coroutine keeps its parameters
    // in its own frame until it ends. A capture would live in the temporary lambda, which is gone
    // as soon as this statement is over, while the coroutine may still be suspended.
    [](QCoro::Task<T> t) -> QCoro::Task<> {
        // An exception of the task stops here. Nobody awaits this coroutine, so there is no caller
        // to hand it to.
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// The client of a development backend, signed in and showing the desktop shell.
struct Desk {
    // Both settings are static and stay changed for the rest of the test program; each new Desk
    // sets them to the same values again.
    Desk()
    {
        // Without an animation a dialog is there or gone at once, so the tests do not click into
        // one that is still moving.
        ModalBarrier::animationMs = 0;
        // Ten minutes in milliseconds, far longer than a test step. A message would otherwise
        // vanish by itself before snack() reads it. The other side of this is that a message also
        // remains for later steps, where settle() would report it.
        SnackBar::defaultDurationMs = 600000;
    }
    // Null for a number the backend does not know. The pointer leads into the list that accounts()
    // gives, so look the account up again after one has been created instead of keeping the
    // pointer.
    const TestAccount *account(const QString &employeeNo) const
    {
        for (const TestAccount &a : c.auth.accounts())
            if (a.employeeNo == employeeNo) return &a;
        return nullptr;
    }

    // Signs in, builds the shell and waits until the home page has its data. False covers each way
    // this can fail: an unknown number, a refused sign-in, or a home page that does not finish in
    // time. The accessors below are of use only after this has returned true.
    bool open(const QString &employeeNo)
    {
        // Accounts that a test has created through the backend are found here too, which is how
        // createdAccountsHoldTheirRolesRights() opens a desk for its new account.
        const TestAccount *a = account(employeeNo);
        if (!a) return false;
        // Only accounts marked for it get an e-mail code. It is read straight from the test
        // backend, in place of a person looking into a mailbox; for the others the argument stays
        // empty.
        const std::optional<QString> code =
            a->requiresEmailCode ? std::optional<QString>(c.auth.emailCode()) : std::nullopt;
        const RequestOutcome o = outcomeOf(c.client->login(a->employeeNo, a->password, QStringLiteral("zh-CN"), code));
        // The reply alone is not enough: the session must also have taken the sign-in over, since
        // the shell and its pages read the account's rights from it.
        if (o.kind != RequestOutcome::Kind::Value || !c.session->isSignedIn()) return false;
        // The outcome is dropped on purpose of the call here: a failed sync does not stop the desk
        // from opening, and the tests that care look at pendingCount() themselves.
        outcomeOf(c.client->syncPending(false));
        // The navigator receives the raw pointer as its first page. The member is a QPointer, so
        // it turns null when the shell is deleted, and desktop() and home() then give null instead
        // of a dangling pointer.
        shell = new AppShell(c.session.get(), c.client.get());
        navigator.setFirstPage(shell);
        navigator.resize(1280, 900);
        navigator.show();
        // home() is asked anew in each round, because the page may appear only after the window is
        // shown. Both conditions are needed: at least one load has ended, and no section is still
        // open. If desktopShell() gave null, home() would stay null and the wait would end in
        // false.
        return QTest::qWaitFor([this] { return home() && home()->completedLoads() > 0 && !home()->hasPendingSections(); }, Wait);
    }

    // These accessors pass null along: no shell, no desktop, no home page. That allows their use
    // in wait conditions that run before the shell has built its pages.
    DesktopAppShell *desktop() const { return shell ? shell->desktopShell() : nullptr; }
    HomePage *home() const { return desktop() ? desktop()->findChild<HomePage *>() : nullptr; }
    QWidget *detailPage() const
    {
        // The page on top of the detail area, or null when there is none. tapAll() compares this
        // pointer before and after a click, so the identity of the page matters here and not its
        // type.
        return desktop() && desktop()->detailNavigator() ? desktop()->detailNavigator()->currentPage() : nullptr;
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Several widgets can bear one name, for instance one on each card of a list, and hidden
        // ones are passed over. Null says that none is visible at this moment; await() repeats the
        // search for the cases where it still has to appear.
        for (T *w : navigator.window()->findChildren<T *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    template <typename T = QWidget>
    T *await(const QString &name) const
    {
        // The result of the wait is dropped because the pointer already says it: the last search
        // leaves null when the time ran out. Callers therefore check the pointer.
        T *w = nullptr;
        (void)QTest::qWaitFor([&] { return (w = find<T>(name)); }, Wait);
        return w;
    }
    // Waits for the widget to appear but not for it to become enabled: a visible, disabled widget
    // gives false at once. That makes a wrongly disabled button a failure of the test instead of a
    // silent click without effect. The return value says that the click was given, not that its
    // action has ended.
    bool click(const QString &name) const
    {
        QWidget *w = await<QWidget>(name);
        if (!w || !w->isEnabled()) return false;
        // Buttons and tap rows are triggered through their own click(), so their place in a
        // scrolled page does not matter. For any other widget the answer is false; tests that need
        // one, such as a card or a banner, send a mouse click themselves.
        if (auto *b = qobject_cast<QAbstractButton *>(w)) b->click();
        else if (auto *row = qobject_cast<TapRow *>(w)) row->click();
        else return false;
        return true;
    }
    QString snack() const
    {
        // Without a bar the text is empty, so tests can compare the message directly and settle()
        // can ask isEmpty().
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    // The tests mostly compare the size with 1, which shows both that the page has sent its
    // request and that one click did not send it twice.
    QList<TestRequest> posts(const QString &path) const { return c.backend.requests("POST", path); }
    // Signs the account out and another one in, on the same backend.
    bool switchTo(const QString &employeeNo)
    {
        // The blank page takes the place of the old shell before the session ends, so no page of
        // the old account is left to react to the sign-out.
        navigator.setFirstPage(new QWidget);
        // Widgets given to deleteLater() go only when such events are handled. They are handled
        // here at once, so the old pages are deleted while their account is still signed in, and
        // find() cannot meet them afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The outcome is not looked at: should the sign-out go wrong, open() still has to succeed
        // with the new account.
        outcomeOf(c.client->logout());
        return open(employeeNo);
    }
    // The count badge of a home to-do tile (0 without a badge).
    int todoCount(const QString &tile) const
    {
        // Zero also comes back when the tile itself is not there, so a count of 0 does not prove
        // that the account has the tile; entryPointsOpenTheirPages() checks that. A missing badge
        // is the normal look of a tile with nothing waiting.
        QWidget *entry = homeEntry(QStringLiteral("homeTodo_") + tile);
        auto *badge = entry ? entry->findChild<OpsCountBadge *>(QStringLiteral("homeTodoBadge")) : nullptr;
        return badge ? badge->count() : 0;
    }
    // Opens a home entry and waits until its page has read its data without an error view.
    template <typename P>
    P *openFromHome(const QString &entry)
    {
        // Goes home, taps the entry, waits for the page and looks for error views. The result is
        // null when any of these steps fails or when the page that came up is not a P, so one
        // QVERIFY on the pointer covers the whole path.
        if (!backHome()) return nullptr;
        // tap() takes a null entry and gives null back, and the cast keeps null, so an entry that
        // is not on the home page ends in the check below without a case of its own.
        auto *page = qobject_cast<P *>(tap(homeEntry(entry)));
        if (!page || !QTest::qWaitFor([page] { return !busy(page); }, Wait)) return nullptr;
        // The caller sees only a null pointer, so the names of the error views are written to the
        // test log here. Unlike settle(), this does not look at the snack bar, which may still
        // hold the message of an earlier step.
        if (const QStringList errors = errorViews(page); !errors.isEmpty()) {
            qWarning("%s: %s", qPrintable(entry), qPrintable(errors.join(QLatin1Char(' '))));
            return nullptr;
        }
        return page;
    }
    // Taps an entry and returns the pages it brought up: a new module page, a new detail page.
    QList<QWidget *> tapAll(QWidget *entry)
    {
        // Both pages are noted before the click, because the click may bring up the new page
        // before it returns; noted later, there would be no difference left to see.
        QWidget *detailBefore = detailPage();
        QWidget *moduleBefore = desktop()->modulePage();
        // Buttons are clicked directly. Cards and other entries get a real mouse click in their
        // middle, which reaches the widget that handles it there.
        if (auto *b = qobject_cast<QAbstractButton *>(entry)) b->click();
        else QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        // An entry may change the module, open a detail page, or do both. The wait ends at the
        // first change, and an unchanged desk runs into the time limit and gives an empty list,
        // which the entry-point test reports as "opened nothing".
        QList<QWidget *> opened;
        (void)QTest::qWaitFor([&] { return detailPage() != detailBefore || desktop()->modulePage() != moduleBefore; }, Wait);
        // The module page goes first and the detail page last. tap() relies on this order when it
        // takes the last one.
        if (desktop()->modulePage() != moduleBefore) opened << desktop()->modulePage();
        // A change of module can also empty the detail area. The pointer then differs but is null,
        // and that is no opened page.
        if (detailPage() != detailBefore && detailPage()) opened << detailPage();
        return opened;
    }
    QWidget *tap(QWidget *entry)
    {
        // The most specific page wins: if an entry switched the module and opened a detail page in
        // it, the detail page is returned.
        const QList<QWidget *> opened = entry ? tapAll(entry) : QList<QWidget *>();
        return opened.isEmpty() ? nullptr : opened.last();
    }
    // Waits until the page has read its data; the names of the error views it then shows.
    QStringList settle(QWidget *page) const
    {
        // A page that does not finish gives a text instead of an empty list, so callers need only
        // one test: empty means loaded and without errors.
        if (!QTest::qWaitFor([page] { return !busy(page); }, Wait)) return {QStringLiteral("<still loading>")};
        // The loading flag may drop just before the page lays out and shows its result. One round
        // of events lets an error view become visible before it is searched for.
        QCoreApplication::processEvents();
        QStringList errors = errorViews(page);
        // Opening a page asks for no message, so one that is there is counted as a problem and
        // printed with its text. After a step that rightly shows a message, this function is
        // therefore not the one to call.
        if (!snack().isEmpty()) errors << QStringLiteral("snack: ") + snack();
        return errors;
    }
    // Prefers a visible entry but falls back to a hidden one of that name, so a caller can wait
    // for it to be shown. The entry-point test does so after it has opened the dashboards card.
    QWidget *homeEntry(const QString &name) const
    {
        if (!home()) return nullptr;
        const QList<QWidget *> found = home()->findChildren<QWidget *>(name);
        for (QWidget *w : found)
            if (w->isVisible()) return w;
        // value(0) gives null for an empty list, where first() would not be allowed.
        return found.value(0);
    }
    // Needs an open desk. When the home module is already selected it returns at once, without
    // waiting for a reload; the waiting below is for the way back from another module.
    bool backHome()
    {
        if (desktop()->selectedModule() == QLatin1String("HOME")) return true;
        auto *rail = navigator.findChild<QAbstractButton *>(QStringLiteral("railButton_HOME"));
        if (!rail) return false;
        rail->click();
        // The selection changes before the page is ready. Tapping an entry while sections are
        // still loading could hit a tile that is about to be replaced, so the page must be visible
        // and have its data first.
        return QTest::qWaitFor([this] { return desktop()->selectedModule() == QLatin1String("HOME") && home()
                                                   && home()->isVisible() && home()->completedLoads() > 0 && !home()->hasPendingSections(); },
                               Wait);
    }

    // The text of the first visible widget named so: a label's, or its labels' joined.
    QString lineOf(const QString &name) const
    {
        // Looks once and does not wait, so tests put it into a QTRY_ macro when the text is still
        // to change. The text "<missing>" keeps an absent widget apart from one whose label is
        // empty.
        QWidget *w = find<QWidget>(name);
        return w ? textIn(w) : QStringLiteral("<missing>");
    }
    static QString textIn(QWidget *w)
    {
        // A label answers for itself, as findChildren() lists only what is below it.
        if (auto *label = qobject_cast<QLabel *>(w)) return label->text();
        QString out;
        // The texts are joined without anything between them: labels "A" and "B" give "AB". Tests
        // on cards and rows therefore ask whether a part is contained; only names that lead to a
        // single label are compared in full.
        for (QLabel *l : w->findChildren<QLabel *>()) out += l->text();
        return out;
    }
    // The visible card of an HR request.
    OpsCard *requestCard(qint64 id) const
    {
        // The cards of all requests share one object name, so the request id stored as a property
        // tells them apart. Ask again after each reload instead of keeping the pointer, as the
        // list may have built new cards.
        for (OpsCard *card : navigator.window()->findChildren<OpsCard *>(QStringLiteral("hrRequestCard")))
            if (card->isVisible() && card->property("requestId").toLongLong() == id) return card;
        return nullptr;
    }

    // The order of these members matters. The development backend is built from the client's
    // backend and accounts, so the client comes first. Destruction runs the other way: the
    // navigator goes with its pages before the client and the session that these pages point to.
    SignedInClient c;
    DevelopmentBackend dev{c.backend, c.auth};
    Navigator navigator;
    // Not an owner, only a watcher: it becomes null when the shell is deleted, for instance in
    // switchTo().
    QPointer<AppShell> shell;
};

QStringList suffixes(const QList<QWidget *> &widgets, const QString &prefix)
{
    QStringList out;
    // Each name must start with the prefix, as the results of named() do; only its length is cut
    // off. "homeTodo_driver" without the nine characters of "homeTodo_" leaves "driver".
    for (QWidget *w : widgets) out << w->objectName().mid(prefix.size());
    return out;
}

// Hidden widgets are included, in contrast to Desk::find(). The order is that of the object tree,
// which need not be the order on screen, so a test that cares about places sorts the result
// itself.
QList<QWidget *> named(QWidget *root, const QString &prefix)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->objectName().startsWith(prefix)) out << w;
    return out;
}

// The phone numbers that a reply shows for people, by person id ("userId", else "id").
void collectPhones(const Json &value, QMultiHash<qint64, QString> &out)
{
    // Walks the whole reply, whatever its shape, so the same function serves a plain list of
    // contacts and an overview with people deep inside it.
    if (value.is_object()) {
        // "userId" goes before "id": in a record about a person, such as an attendance row, "id"
        // would be the number of the record and the telephone number would be booked to the wrong
        // person.
        const Json id = value.contains("userId") ? value["userId"] : value.value("id", Json());
        const auto phone = value.find("phoneNumber");
        // A null or absent number is no statement about the person and is passed over, as is an
        // object whose id is not a whole number.
        if (id.is_number_integer() && phone != value.end() && phone->is_string())
            out.insert(id.get<qint64>(), toQString(phone->get<std::string>()));
        // The search goes on below an object that has already given a number, since it may hold
        // further people.
        for (const auto &[key, member] : value.items()) collectPhones(member, out);
    } else if (value.is_array()) {
        for (const Json &item : value) collectPhones(item, out);
    }
}

// One write a page offers: where it goes and a body of the page's shape.
struct PageWrite {
    // The path includes its ids already, and the body is sent as it is; nothing is filled in
    // later, unlike the steps of the jobs further down.
    QString path;
    Json body;
};

// The writes of the field-operations, workforce, safety, site-service and message pages that each
// account reaches, one of each kind, with bodies shaped as the pages send them. (The asset,
// warehouse, procurement and administration writes are followed by their own test programs.)
QList<PageWrite> pageWrites(const QString &employeeNo)
{
    // Builds everything afresh on each call, with the time and the ids of that moment, and then
    // picks the part that fits the account. The order inside a returned list is the order of
    // sending, and some writes rely on an earlier one.
    const QString fo = QStringLiteral("/api/v1/field-operations");
    // The start and end times in the bodies come from these two values, one hour (3600 seconds)
    // apart, so each period has its end after its start.
    const std::string now = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
    const std::string later = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc().addSecs(3600)));
    const std::string today = toStd(QDate::currentDate().toString(Qt::ISODate));
    // Account and milliseconds make the id differ between accounts and from one call to the next.
    const std::string id = toStd(employeeNo) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    // Within one call the same kind gives the same text. The start and the end of a work session
    // both use event("work") and so name the same session, for example "work-driver01-" followed
    // by the time. Two writes that must count as separate events need different kinds.
    auto event = [&](const char *kind) { return std::string(kind) + "-" + id; };
    // The members depend on the type: a leave carries a period, a transfer its target unit and
    // shift, a resignation only the reason. The type is turned into a std::string for the
    // comparison, because comparing two char pointers would compare addresses.
    auto hr = [&](const char *type) {
        Json body{{"type", type}};
        if (std::string(type) == "LEAVE") body.update(Json{{"startAt", now}, {"endAt", later}});
        if (std::string(type) == "TRANSFER") body.update(Json{{"targetOrgUnitId", 880}, {"targetShiftCode", "DAY"}});
        body["reason"] = "家中有事";
        return PageWrite{fo + QStringLiteral("/hr/requests"), body};
    };
    // The positions matter: the three HR requests come first, then the meal order and the
    // complaint. The lists below cut this one with mid(0, 3) and mid(3), so a new entry has to
    // respect that border.
    const QList<PageWrite> self{hr("LEAVE"), hr("TRANSFER"), hr("RESIGNATION"),
                                {fo + QStringLiteral("/support/meal-orders"), Json{{"date", today}, {"quantity", 1}, {"remark", "少辣"}}},
                                {fo + QStringLiteral("/support/complaints"), Json{{"category", "餐食"}, {"content", "夜宵偏咸"}}}};
    auto alarm = [&] {
        return PageWrite{QStringLiteral("/api/v1/security/alarms"),
                         Json{{"siteId", 3}, {"locationId", nullptr}, {"alarmType", "INTRUSION"}, {"severity", "CRITICAL"},
                              {"title", "北门有人翻越围栏"}, {"description", ""}, {"needsPolice", false}, {"injuryReported", false},
                              {"clientOccurredAt", now}, {"clientRequestId", event("alarm")}}};
    };
    // ACCEPT is sent with a null note and the other actions with a text. The action is also the
    // kind of the request id, so two different actions on one alarm count as two requests.
    auto alarmAction = [&](const char *action, qint64 alarm) {
        return PageWrite{QStringLiteral("/api/v1/security/alarms/%1/actions").arg(alarm),
                         Json{{"action", action}, {"note", std::string(action) == "ACCEPT" ? Json() : Json("已到场处置")},
                              {"clientActionAt", now}, {"clientRequestId", event(action)}}};
    };
    const PageWrite patrol{QStringLiteral("/api/v1/security/patrol-scans"),
                           Json{{"qrToken", "PATROL-BS-CP-02-9102"}, {"clientRequestId", event("patrol")}, {"clientScannedAt", now},
                                {"deviceId", "windows"}, {"offlineSource", false}}};
    // The code is made from the employee number, for example "CP-admin", so that the checkpoint is
    // told apart by the account that adds it.
    const PageWrite checkpoint{QStringLiteral("/api/v1/security/patrol-checkpoints"),
                               Json{{"siteId", 3}, {"locationId", 313}, {"code", toStd(QStringLiteral("CP-%1").arg(employeeNo))},
                                    {"name", "排土场北岗"}, {"requiresPhoto", false}}};
    // A null end means that the action brings no new end of the warning along.
    auto blast = [&](const char *action, qint64 notice) {
        return PageWrite{QStringLiteral("/api/v1/hse/blast-notices/%1/actions").arg(notice),
                         Json{{"action", action}, {"note", "已核对"}, {"warningEndAt", nullptr}, {"clientActionAt", now},
                              {"clientRequestId", event(action)}}};
    };
    const PageWrite acknowledge{QStringLiteral("/api/v1/hse/blast-notices/8003/acknowledge"),
                                Json{{"clientRequestId", event("ack")}, {"clientActionAt", now}}};
    // The times rise: the warning starts now, the blast is planned 1800 seconds (30 minutes)
    // later, and the warning ends after 3600 seconds.
    const PageWrite notice{QStringLiteral("/api/v1/hse/blast-notices"),
                           Json{{"siteId", 3}, {"title", "北山3号台阶爆破"}, {"restrictedLocationIds", Json::array({311})},
                                {"warningStartAt", now},
                                {"plannedBlastAt", toStd(formatIsoUtc(QDateTime::currentDateTimeUtc().addSecs(1800)))},
                                {"warningEndAt", later}, {"clientRequestId", event("blast")}}};
    // Kept as one list because the dispatcher sends exactly this and the administrator sends it
    // among others. The entries that act on an id, such as task 704 or order 801, need that record
    // in the sample data in a state that allows the action.
    const QList<PageWrite> fleet{
        {fo + QStringLiteral("/driver-tasks"), Json{{"vehicleId", 602}, {"driverId", 21}, {"originLocationId", 301},
                                                   {"destinationLocationId", 302}, {"workContent", "C-01 装载原矿"},
                                                   {"unitPrice", 85.0}, {"plannedTrips", 10}}},
        {fo + QStringLiteral("/vehicles"), Json{{"siteId", 3}, {"ownerType", "INTERNAL"}, {"partnerId", nullptr}, {"categoryId", 401},
                                               {"vehicleNo", "矿A-2099"}, {"modelName", "陕汽 X3000"}}},
        {fo + QStringLiteral("/fleet-partners"), Json{{"siteId", 3}, {"partnerName", "北山运输队"}, {"contactName", "Kojo"},
                                                     {"phoneNumber", "+233 24 000 0000"}}},
        {fo + QStringLiteral("/vehicle-categories"), Json{{"siteId", 3}, {"name", "洒水车"}}},
        {fo + QStringLiteral("/vehicle-categories/403/decision"), Json{{"approved", true}}},
        {fo + QStringLiteral("/driver-tasks/704/action"), Json{{"action", "ACCEPT"}}},
        {fo + QStringLiteral("/logistics-orders"), Json{{"cargoType", "RAW_ORE_INBOUND"}, {"originLocationId", 301},
                                                       {"transitLocationId", nullptr}, {"destinationLocationId", 302},
                                                       {"transportMode", "ROAD"}, {"destinationType", "WAREHOUSE"},
                                                       {"plannedQuantity", 800.0}}},
        {fo + QStringLiteral("/logistics-orders/801/action"), Json{{"status", "LOADING"}, {"actualQuantity", 320.0}}}};
    // The event id given here is the one that endSession repeats, so a list with both has to come
    // from a single call of pageWrites().
    auto workSession = [&](Json taskId, qint64 vehicleId) {
        return PageWrite{fo + QStringLiteral("/driver-work-sessions"),
                         Json{{"taskId", taskId}, {"vehicleId", vehicleId}, {"clientEventId", event("work")},
                              {"deviceId", "mobile"}, {"clientStartedAt", now}}};
    };
    // Ends the session an hour after its start and names it by the event id alone; no task or
    // vehicle is repeated.
    const PageWrite endSession{fo + QStringLiteral("/driver-work-sessions/end"),
                               Json{{"clientEventId", event("work")}, {"clientEndedAt", later}}};
    // The code repeats what the body says: its second part is the event id, its fourth the task
    // and its fifth the excavator 611. For task 701 of driver01 it begins with TAVIK1, the haul
    // id, 3, 701 and 611. Change the body and the code together.
    auto haul = [&](qint64 task) {
        return PageWrite{fo + QStringLiteral("/driver-haul-events"),
                         Json{{"taskId", task}, {"sessionId", nullptr}, {"excavatorVehicleId", 611}, {"clientEventId", event("haul")},
                              {"qrPayload", toStd(QStringLiteral("TAVIK1|%1|3|%2|611|C-01|601|矿A-1021|21|1765700000000|7")
                                                      .arg(toQString(event("haul"))).arg(task))},
                              {"deviceId", "mobile"}, {"clientOccurredAt", now}}};
    };
    // The plan pays by load: only the load rate of 6.5 is set, and the two other amounts are sent
    // as zero, not left out.
    const QList<PageWrite> hrManage{
        {fo + QStringLiteral("/hr/requests/7503/decision"), Json{{"approved", true}, {"comment", ""}}},
        {fo + QStringLiteral("/hr/attendance/corrections"),
         Json{{"userId", 44}, {"date", today}, {"clockInAt", now}, {"clockOutAt", later}, {"clockInLocation", "粗碎站"},
              {"clockOutLocation", "粗碎站"}, {"reason", "扫码设备故障"}}},
        {fo + QStringLiteral("/hr/payroll/adjustments"),
         Json{{"userId", 45}, {"type", "BONUS"}, {"amount", 50.0}, {"reason", "夜间抢修"}, {"effectiveDate", today}}},
        {fo + QStringLiteral("/hr/salary-plans"),
         Json{{"userId", 49}, {"wageMode", "PER_LOAD"}, {"fixedAmount", 0.0}, {"tripRate", 0.0}, {"loadRate", 6.5},
              {"effectiveFrom", today}}}};
    // Scan 6101 must still wait for a decision in the sample data;
    // siteLeaderShowsACodeAndConfirmsAScan() ticks the same one on screen.
    const PageWrite confirmScans{fo + QStringLiteral("/hr/attendance/qr-scans/decision"),
                                 Json{{"scanIds", Json::array({6101})}, {"approved", true}, {"note", ""}}};
    // The token is the letter a 43 times. The round brackets matter: with braces the string would
    // be made of the two characters given by 43 and 'a'.
    const PageWrite issue{fo + QStringLiteral("/hr/attendance/qr-sessions"),
                          Json{{"clientSessionId", event("attendance-session")}, {"qrToken", std::string(43, 'a')},
                               {"sessionType", "ROUTINE"}, {"punchType", "CLOCK_IN"}, {"locationId", 101}, {"locationName", "粗碎站"},
                               {"clientStartedAt", now}, {"expiresAt", later}}};
    const QList<PageWrite> kitchen{
        {fo + QStringLiteral("/support/meal-plans"), Json{{"siteId", 3}, {"date", today}, {"shift", "NIGHT"}, {"menu", "米饭、青菜"}}},
        {fo + QStringLiteral("/support/complaints/9701/handle"), Json{{"response", "已加热后重新配送"}}}};

    // The account with the widest rights sends nearly each kind. The writes of the work sessions,
    // hauls and loads are absent from this list and are sent by the driver, loader and checker
    // accounts instead.
    if (employeeNo == QLatin1String("admin")) {
        QList<PageWrite> all = self + fleet + hrManage;
        all << alarm() << alarmAction("ACCEPT", 9002) << alarmAction("RESOLVE", 9003) << checkpoint << patrol << notice
            << blast("SITE_CONFIRM", 8001) << acknowledge << kitchen;
        return all;
    }
    // The order is needed: the session on task 701 has to be open before the haul of that task,
    // and its end comes last.
    if (employeeNo == QLatin1String("driver01"))
        return {{fo + QStringLiteral("/driver-tasks/705/action"), Json{{"action", "ACCEPT"}}}, workSession(701, 601), haul(701), endSession};
    // The haul is sent before COMPLETE, since both concern task 703 and a finished task is no
    // longer being worked on.
    if (employeeNo == QLatin1String("driver02"))
        return {workSession(703, 602), haul(703), {fo + QStringLiteral("/driver-tasks/703/action"), Json{{"action", "COMPLETE"}}}};
    // This list starts no session itself, so the end names a session by a fixed event id and not
    // by one that event() has made.
    if (employeeNo == QLatin1String("loader01"))
        return {{fo + QStringLiteral("/driver-load-events"), Json{{"taskId", 702}, {"excavatorVehicleId", 611}, {"clientEventId", event("load")},
                                                                {"deviceId", "mobile-22"}, {"clientOccurredAt", now}}},
                {fo + QStringLiteral("/driver-work-sessions/end"), Json{{"clientEventId", "work-22-sample-8002"}, {"clientEndedAt", later}}}};
    // The code is a fixed text too: the checker verifies a haul that is there from the start and
    // that this list does not create.
    if (employeeNo == QLatin1String("checker01"))
        return {{fo + QStringLiteral("/driver-haul-events/verify"),
                 Json{{"qrPayload", "TAVIK1|haul-21-sample-9103|3|702|611|C-01|601|矿A-1021|21|1765700000000|723137"},
                      {"clientEventId", event("scan")}, {"deviceId", "mobile-23"}, {"clientScannedAt", now}}}};
    if (employeeNo == QLatin1String("dispatch01")) return fleet;
    // The leader's own three requests, the decisions on those of others, and both halves of the
    // attendance work: showing a code and confirming a scan.
    if (employeeNo == QLatin1String("lead01")) return self.mid(0, 3) + hrManage + QList<PageWrite>{issue, confirmScans};
    if (employeeNo == QLatin1String("super01")) return self.mid(0, 3) + QList<PageWrite>{issue};
    if (employeeNo == QLatin1String("worker01")) return self.mid(0, 3);
    if (employeeNo == QLatin1String("hse01")) return {notice, blast("SITE_CONFIRM", 8001), blast("PUBLISH", 8002), alarm()};
    if (employeeNo == QLatin1String("secmgr01"))
        return {alarm(), alarmAction("ACCEPT", 9002), alarmAction("COMPANY_BROADCAST", 9002), alarmAction("RESOLVE", 9003),
                checkpoint, patrol, acknowledge};
    if (employeeNo == QLatin1String("guard01"))
        return {alarm(), alarmAction("ACCEPT", 9002), alarmAction("AREA_BROADCAST", 9002), patrol, acknowledge};
    // mid(3) leaves out the three HR requests, so the cook sends the meal order and the complaint,
    // then the two writes of the kitchen and an alarm.
    if (employeeNo == QLatin1String("cook01")) return self.mid(3) + kitchen + QList<PageWrite>{alarm()};
    if (employeeNo == QLatin1String("feed01"))
        return {{QStringLiteral("/api/v1/communication/messages"),
                 Json{{"receiverId", 2}, {"content", "收到"}, {"clientMessageId", event("message")}, {"clientSentAt", now}}}};
    // maint01, store01, verify01 and useradmin01 end up here. The data function leaves out
    // accounts with an empty list, so they get no row.
    return {};
}


// One step of a job that crosses accounts: the account (signed in for it) reads, writes or signs
// in, and the outcome is checked. "{0}", "{1}", … in the path, and body members that are exactly
// such a text, stand for the values that earlier steps took from their replies.
using Taken = QList<Json>;
using Check = std::function<bool(const RequestOutcome &, const Taken &)>;
// crossAccountJobsEnd() runs these in order. A step with a `take` adds one value to the list of
// taken ones, and steps without it add none, so "{1}" means the second value taken and not the
// result of step 1.
struct Step {
    QString account; // employee number; "-": nobody signed in
    QByteArray method; // "GET", "POST", or "SIGN_IN" (the account with `password`)
    QString path;
    // Sent by POST steps only, after its "{n}" texts have been filled in. GET and SIGN_IN leave it
    // null.
    Json body;
    // When given, it replaces the default check and does not add to it, so a check that wants
    // success has to test for it, as is() and lists() do. This is also what lets a step expect a
    // refusal.
    Check expect; // none: the request succeeds
    // A null result fails the step at once, as the later steps would otherwise ask for a record
    // that does not exist and fail in a place far from the cause.
    std::function<Json(const Json &)> take; // a value of the reply for later steps
    QString password; // of SIGN_IN
};
using Job = QList<Step>;

Step getAs(const QString &account, const QString &path, Check expect = {}, std::function<Json(const Json &)> take = {})
{
    // The fields are filled by position here and in the two functions below, so a change in the
    // order of Step's members has to be followed in all three.
    return Step{account, "GET", path, Json(), std::move(expect), std::move(take), {}};
}
Step postAs(const QString &account, const QString &path, const Json &body, Check expect = {},
            std::function<Json(const Json &)> take = {})
{
    // An empty object as the body is for actions that need no details, such as executing an order.
    // The "{n}" texts stay in path and body until the step runs, because the values are not known
    // while the job is being written down.
    return Step{account, "POST", path, body, std::move(expect), std::move(take), {}};
}
Step signInAs(const QString &account, const QString &password, Check expect = {})
{
    // Without a check the sign-in has to succeed; with refusedWith(401) or refusedWith(403) it has
    // to fail in just that way. Nothing can be taken from a sign-in.
    return Step{account, "SIGN_IN", {}, Json(), std::move(expect), {}, password};
}

// A body or value with its "{n}" texts replaced by what was taken.
Json filled(const Json &value, const Taken &taken)
{
    // Works on the value itself and not on its text: a taken number stays a number. With 4123 as
    // the first taken value, {"id": "{0}"} becomes {"id": 4123}, which then equals the id in a
    // reply.
    if (value.is_string()) {
        // The whole string must be the slot, and it holds one digit, so values 0 to 9 can be
        // named. A longer text such as "order {0}" is left as it is; only paths have their slots
        // replaced inside a text.
        static const QRegularExpression slot(QStringLiteral("^\\{(\\d)\\}$"));
        const QRegularExpressionMatch m = slot.match(toQString(value.get<std::string>()));
        // An index with nothing taken yet gives a null value and no error.
        return m.hasMatch() ? taken.value(m.captured(1).toInt()) : value;
    }
    // The argument stays untouched. Objects and lists are copied and each member is filled in
    // turn, to any depth; numbers, booleans and null come back unchanged.
    Json out = value;
    if (value.is_object() || value.is_array())
        for (auto it = out.begin(); it != out.end(); ++it) *it = filled(*it, taken);
    return out;
}
QString filledPath(QString path, const Taken &taken)
{
    // Each slot is replaced wherever it stands in the path: with 4123 taken first,
    // ".../orders/{0}/approve" becomes ".../orders/4123/approve". A slot without a taken value
    // stays in the path as written.
    for (int i = 0; i < taken.size(); ++i) path.replace(QStringLiteral("{%1}").arg(i), jsonTextForm(taken[i]));
    return path;
}

// The reply's member at a JSON pointer.
Json member(const Json &reply, const char *pointer)
{
    // By the JSON Pointer rules an empty pointer means the whole reply, so a reply that is itself
    // a list can be named as well.
    const Json::json_pointer at(pointer);
    // at() throws for a path that is not there, hence the question first. An absent member and one
    // that is null both come back as null, so is() with a null value accepts either.
    return reply.contains(at) ? reply.at(at) : Json();
}
// The element of the list at `pointer` whose members include `fields`; none when there is none.
std::optional<Json> element(const Json &reply, const char *pointer, const Json &fields)
{
    // Gives the first match. A reply without a list at this place is treated like a list without a
    // match.
    const Json list = member(reply, pointer);
    if (!list.is_array()) return std::nullopt;
    for (const Json &e : list) {
        // Entries that are not objects can never match. From there each wanted field must be
        // equal; the entry may have more members than were asked for, and with no wanted fields
        // the first object matches.
        bool all = e.is_object();
        // A member the entry lacks is read as null, so it differs from any wanted value but null.
        for (auto it = fields.begin(); all && it != fields.end(); ++it) all = e.value(it.key(), Json()) == *it;
        if (all) return e;
    }
    return std::nullopt;
}
// The reply holds `value` at `pointer`.
Check is(const char *pointer, const Json &value)
{
    // The wanted value is filled in when the check runs, not when it is made, since the earlier
    // steps of the job have to deliver their values first. Only the pointer's address is kept,
    // which is fine for string literals; do not pass the text of a temporary string.
    return [pointer, value](const RequestOutcome &o, const Taken &taken) {
        return o.kind == RequestOutcome::Kind::Value && member(o.value, pointer) == filled(value, taken);
    };
}
// The list at `pointer` has (or, with `present` false, lacks) an element with these members.
Check lists(const char *pointer, const Json &fields, bool present = true)
{
    // The request must succeed in both cases, so a refused read does not pass as "the entry is not
    // there". With `present` false, a reply without such a list satisfies the check too.
    return [pointer, fields, present](const RequestOutcome &o, const Taken &taken) {
        return o.kind == RequestOutcome::Kind::Value && element(o.value, pointer, filled(fields, taken)).has_value() == present;
    };
}
Check refusedWith(int status)
{
    // The backend must have answered with this very status. A request that failed in another way,
    // with no answer from the backend, does not count as a refusal.
    return [status](const RequestOutcome &o, const Taken &) { return o.kind == RequestOutcome::Kind::Api && o.status == status; };
}
std::function<Json(const Json &)> taking(const char *pointer)
{
    // Used to carry the id of a new record into the later steps. An absent member gives null,
    // which the runner reports as "took nothing".
    return [pointer](const Json &reply) { return member(reply, pointer); };
}
std::function<Json(const Json &)> takingFrom(const char *listPointer, const Json &fields, const char *key)
{
    // For values that stand in a list, such as one person's pay. The fields are compared as they
    // are: "{n}" texts are not filled in here, because this function is not given the taken
    // values.
    return [listPointer, fields, key](const Json &reply) {
        const std::optional<Json> e = element(reply, listPointer, fields);
        return e ? e->value(key, Json()) : Json();
    };
}

// The jobs of the README that pass from one account to the next, each followed to where the
// next account sees its result.
QList<std::pair<const char *, Job>> crossAccountJobs()
{
    // Each job runs on a backend of its own, so it may use up a sample record, for example repair
    // 3003 or request 6109, without disturbing the next one. Within a job the steps build on each
    // other and their order must be kept.
    const QString fo = QStringLiteral("/api/v1/field-operations");
    const QString orders = QStringLiteral("/api/v1/warehouse/orders");
    const QString auth = TestBackendAdmin::base();
    const QDate today = QDate::currentDate();
    const std::string day = toStd(today.toString(Qt::ISODate));
    // Seven o'clock and half past five of today in local time. The same texts are used to ask for
    // the correction and to look it up in the attendance, so the backend has to give them back
    // unchanged.
    const std::string clockIn = toStd(formatIsoUtc(QDateTime(today, QTime(7, 0))));
    const std::string clockOut = toStd(formatIsoUtc(QDateTime(today, QTime(17, 30))));
    const std::string now = toStd(formatIsoUtc(QDateTime::currentDateTimeUtc()));
    // Minutes from now: at(30) is 1800 seconds ahead. The times are taken when the list is built,
    // before the first job runs.
    auto at = [](int minutes) { return toStd(formatIsoUtc(QDateTime::currentDateTimeUtc().addSecs(minutes * 60))); };
    // The list of lines stays empty because the whole order is approved at once.
    const Json approveAll{{"approveAll", true}, {"lines", Json::array()}};
    // The keeper's role with one key more and one less.
    Json keeperRole{{"permissions", Json::array()}};
    // The added key is warehouse.order.edit_all and the one left out is
    // warehouse.supplier.approve; the job on changed permissions checks both, and that
    // warehouse.order.approve is still held. The posted list is the complete new state of the
    // role, so each key that is to stay has to be named.
    for (const char *key : {"warehouse.order.view", "warehouse.order.create", "warehouse.order.execute", "material.master.request",
                            "warehouse.order.approve", "warehouse.order.edit", "material.master.view", "warehouse.allowance.approve",
                            "warehouse.order.edit_all"})
        keeperRole["permissions"].push_back(Json{{"permissionCode", key}, {"dataScopeType", "SITE"}, {"targetOrgUnitIds", Json::array()}});
    // The slot is filled with the id that the user administrator's read of the waiting
    // applications has taken one step earlier.
    const Json userRole = Json{{"applicationId", "{0}"}, {"approved", true}, {"approvedRoleCodes", Json::array({"MAINTENANCE_WORKER"})},
                               {"approvedModuleCodes", Json::array()}, {"decisionReason", ""}};
    // The text of each pair becomes the name of the test row. When a step with a `take` is
    // inserted into a job, the numbers of the slots and of taken[] after it move up by one and
    // have to be changed with it.
    return {
        {"parts asked for a repair are issued by the keeper",
         {postAs(QStringLiteral("maint01"), orders,
                 Json{{"type", "MAINTENANCE_ISSUE"}, {"sourceWarehouseId", 2}, {"maintenanceOrderId", 3003}, {"remark", "更换叶轮"},
                      {"items", Json::array({Json{{"materialId", 502}, {"quantity", 1}, {"equipmentId", 1009}}})}},
                 is("/maintenanceOrderNo", "MO-202605-103"), taking("/id")),
          getAs(QStringLiteral("store01"), orders + QStringLiteral("?status=PENDING_APPROVAL"), lists("", {{"id", "{0}"}})),
          postAs(QStringLiteral("store01"), orders + QStringLiteral("/{0}/approve"), approveAll),
          postAs(QStringLiteral("store01"), orders + QStringLiteral("/{0}/execute"), Json::object(), is("/status", "COMPLETED")),
          // The ledger shows the issue beside the sample movements, each row under an id of its
          // own and the number of its order.
          getAs(QStringLiteral("store01"), QStringLiteral("/api/v1/warehouse/ledger"), [](const RequestOutcome &o, const Taken &taken) {
              // The size of a set shows whether ids repeat: ten rows with nine different ids give
              // a set of nine, and the comparison below fails. Rows without an id are all read as
              // 0 and so collapse as well.
              QSet<qint64> ids;
              for (const Json &row : o.value) ids.insert(row.value("id", qint64(0)));
              // taken[0] is the id of the order from the first step. It must appear in the ledger
              // together with the sample order 4001, which shows that the new rows are added to
              // the old ones and do not replace them.
              return o.kind == RequestOutcome::Kind::Value && ids.size() == qsizetype(o.value.size()) &&
                     element(o.value, "", {{"orderId", taken[0]}}) && element(o.value, "", {{"orderId", 4001}, {"orderNo", "WH-202605-101"}});
          })}},
        {"arrived goods go into stock and complete the request",
         {postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/procurement/requests/6109/transfer-inbound"),
                 Json{{"targetWarehouseId", 1}}, is("/status", "INBOUND_PENDING"), taking("/inboundOrderId")),
          getAs(QStringLiteral("store01"), orders + QStringLiteral("?status=PENDING_APPROVAL"),
                lists("", {{"id", "{0}"}, {"type", "PURCHASE_INBOUND"}})),
          postAs(QStringLiteral("store01"), orders + QStringLiteral("/{0}/approve"), approveAll),
          postAs(QStringLiteral("store01"), orders + QStringLiteral("/{0}/execute"), Json::object()),
          getAs(QStringLiteral("admin"), QStringLiteral("/api/v1/procurement/requests/6109"), is("/status", "COMPLETED"))}},
        {"every arrival waiting for stock has its inbound order",
         {getAs(QStringLiteral("admin"), QStringLiteral("/api/v1/procurement/requests/6110"), is("/inboundOrderStatus", "PENDING_APPROVAL"),
                taking("/inboundOrderId")),
          getAs(QStringLiteral("store01"), orders, lists("", {{"id", "{0}"}, {"status", "PENDING_APPROVAL"}}))}},
        {"an application bears its requester's name",
         {postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/procurement/draft/submit"),
                 Json{{"urgency", "NORMAL"}, {"siteId", 1}, {"reason", "补充备件"}, {"items", Json::array({Json{{"materialId", 504}, {"quantity", 2}}})}},
                 is("/requesterName", "系统管理员"))}},
        {"a claimed order shows in its equipment's history",
         {postAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/maintenance-orders/3000/claim"), Json::object()),
          getAs(QStringLiteral("admin"), QStringLiteral("/api/v1/equipment/1000"), lists("/maintenanceHistory", {{"orderId", 3000}, {"status", "ACCEPTED"}}))}},
        {"an edited equipment keeps its id and its history",
         {postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/equipment/1000/update"),
                 Json{{"id", 1001}, {"name", "颚式破碎机"}, {"siteId", 1}, {"equipmentCategoryId", 31}, {"workshopId", 11},
                      {"usageLocationId", 111}, {"locationId", 111}},
                 is("/id", 1000)),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/equipment/1000"), lists("/maintenanceHistory", {{"orderId", 3000}})),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/equipment/1001"), is("/id", 1001))}},
        {"an approved registration signs in with the role's rights",
         {postAs(QStringLiteral("-"), QStringLiteral("/api/v1/registration/applications"),
                 Json{{"displayName", "新员工 周涛"}, {"employeeNo", "N-2001"}, {"emailAddress", "n2001@dev.invalid"}, {"phoneNumber", "0244000001"},
                      {"verificationCode", "135790"}, {"password", "start-pass-01"}, {"companyId", 1}, {"orgUnitId", 11},
                      {"jobLevelCode", "FRONTLINE"}, {"workforceOrigin", "LOCAL"}, {"requestedRoleCodes", Json::array({"MAINTENANCE_WORKER"})},
                      {"reason", "新入职机修工"}}),
          getAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/registration-applications?status=PENDING"), {},
                takingFrom("", {{"employeeNo", "N-2001"}}, "id")),
          // A role with keys the user administrator lacks: the super administrator approves it.
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/registration-applications/decision"), userRole),
          signInAs(QStringLiteral("N-2001"), QStringLiteral("start-pass-01")),
          getAs(QStringLiteral("N-2001"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "maintenance.order.claim"}}))}},
        {"a created account signs in until its password is reset and it is stopped",
         {postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users"),
                 Json{{"employeeNo", "N-2002"}, {"displayName", "新员工 Kojo"}, {"emailAddress", "n2002@dev.invalid"}, {"phoneNumber", "0244000002"},
                      {"role", "EMPLOYEE"}, {"workforceOrigin", "LOCAL"}, {"password", "first-pass-1"}},
                 {}, taking("/id")),
          signInAs(QStringLiteral("N-2002"), QStringLiteral("first-pass-1")),
          postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users/{0}/reset-password"), Json{{"newPassword", "second-pass-2"}}),
          signInAs(QStringLiteral("N-2002"), QStringLiteral("first-pass-1"), refusedWith(401)),
          signInAs(QStringLiteral("N-2002"), QStringLiteral("second-pass-2")),
          postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users/{0}/active"), Json{{"active", false}}),
          signInAs(QStringLiteral("N-2002"), QStringLiteral("second-pass-2"), refusedWith(403))}},
        {"a permission application takes effect at its final approval",
         {postAs(QStringLiteral("worker01"), QStringLiteral("/api/v1/permission-applications"),
                 Json{{"permissionCodes", Json::array({"warehouse.stock.export"})}, {"requestedDataScopeType", "SELF"}, {"reason", "月底盘点"}},
                 {}, taking("/id")),
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/permission-applications/{0}/decision"), Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/permission-applications/actionable"),
                lists("", {{"id", "{0}"}, {"status", "PENDING_ADMIN"}})),
          // The final approval gives a key the user administrator lacks: the super administrator's.
          postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/permission-applications/{0}/decision"),
                 Json{{"approved", true}, {"comment", ""}}, refusedWith(403)),
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/permission-applications/{0}/decision"),
                 Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("worker01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "warehouse.stock.export"}}))}},
        {"the guard acknowledges the blast notice hse01 publishes",
         {postAs(QStringLiteral("hse01"), QStringLiteral("/api/v1/hse/blast-notices"),
                 Json{{"siteId", 3}, {"title", "北山3号台阶爆破"}, {"restrictedLocationIds", Json::array({313})}, {"warningStartAt", now},
                      {"plannedBlastAt", at(30)}, {"warningEndAt", at(90)}, {"clientRequestId", "hse-notice-1"}},
                 {}, taking("/id")),
          postAs(QStringLiteral("hse01"), QStringLiteral("/api/v1/hse/blast-notices/{0}/actions"),
                 Json{{"action", "SITE_CONFIRM"}, {"note", "现场已清场"}, {"clientRequestId", "hse-confirm-1"}}),
          postAs(QStringLiteral("hse01"), QStringLiteral("/api/v1/hse/blast-notices/{0}/actions"),
                 Json{{"action", "PUBLISH"}, {"note", "终审通过"}, {"clientRequestId", "hse-publish-1"}}),
          getAs(QStringLiteral("guard01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "hse.view"}})),
          postAs(QStringLiteral("guard01"), QStringLiteral("/api/v1/hse/blast-notices/{0}/acknowledge"), Json{{"clientRequestId", "ack-1"}}),
          getAs(QStringLiteral("hse01"), QStringLiteral("/api/v1/hse/overview"),
                lists("/notices", {{"id", "{0}"}, {"acknowledgedCount", 1}, {"status", "ACTIVE"}})),
          getAs(QStringLiteral("worker01"), QStringLiteral("/api/v1/hse/active-restrictions"), lists("", {{"id", "{0}"}}))}},
        {"a checkpoint names its place and shows the guard's scan",
         {postAs(QStringLiteral("secmgr01"), QStringLiteral("/api/v1/security/patrol-checkpoints"),
                 Json{{"siteId", 3}, {"locationId", 313}, {"code", "BS-CP-88"}, {"name", "排土场北岗"}, {"requiresPhoto", false}}),
          getAs(QStringLiteral("guard01"), QStringLiteral("/api/v1/security/overview"),
                lists("/checkpoints", {{"checkpointCode", "BS-CP-88"}, {"locationName", "北山排土场"}}),
                takingFrom("/checkpoints", {{"checkpointCode", "BS-CP-88"}}, "qrToken")),
          postAs(QStringLiteral("guard01"), QStringLiteral("/api/v1/security/patrol-scans"),
                 Json{{"qrToken", "{0}"}, {"clientRequestId", "patrol-88"}, {"clientScannedAt", now}, {"deviceId", "windows"}, {"offlineSource", false}},
                 is("/resultStatus", "VALID")),
          getAs(QStringLiteral("secmgr01"), QStringLiteral("/api/v1/security/overview"),
                lists("/checkpoints", {{"checkpointCode", "BS-CP-88"}, {"lastScannerName", "安保 Kojo Asare"}}))}},
        {"an alarm names its place",
         {postAs(QStringLiteral("guard01"), QStringLiteral("/api/v1/security/alarms"),
                 Json{{"siteId", 3}, {"locationId", 315}, {"alarmType", "INTRUSION"}, {"severity", "HIGH"}, {"title", "炸药库门锁被撬"},
                      {"clientOccurredAt", now}, {"clientRequestId", "alarm-315"}},
                 {}, taking("/id")),
          getAs(QStringLiteral("secmgr01"), QStringLiteral("/api/v1/security/overview"),
                lists("/alarms", {{"id", "{0}"}, {"locationName", "北山炸药库"}}))}},
        {"a transfer names the unit it asks for",
         {postAs(QStringLiteral("worker01"), fo + QStringLiteral("/hr/requests"),
                 Json{{"type", "TRANSFER"}, {"targetOrgUnitId", 881}, {"targetShiftCode", "DAY"}, {"reason", "学习机修"}}, {}, taking("/id")),
          getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"),
                lists("/hrRequests", {{"id", "{0}"}, {"targetOrgUnitName", "机修车间"}, {"status", "PENDING_APPROVAL"}}))}},
        {"an approved correction shows in the member's attendance",
         {postAs(QStringLiteral("lead01"), fo + QStringLiteral("/hr/attendance/corrections"),
                 Json{{"userId", TestBackendWorkforce::WorkerId}, {"date", day}, {"clockInAt", clockIn}, {"clockOutAt", clockOut},
                      {"clockInLocation", "粗碎站"}, {"clockOutLocation", "粗碎站"}, {"reason", "扫码设备故障"}},
                 {}, taking("/id")),
          postAs(QStringLiteral("admin"), fo + QStringLiteral("/hr/requests/{0}/decision"), Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("worker01"), fo + QStringLiteral("/overview"),
                lists("/attendance", {{"userId", TestBackendWorkforce::WorkerId}, {"clockInAt", clockIn}, {"clockOutAt", clockOut}}))}},
        {"an approved bonus counts in the member's pay",
         {getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"), {}, takingFrom("/payroll", {{"userId", 45}}, "estimatedAmount")),
          postAs(QStringLiteral("lead01"), fo + QStringLiteral("/hr/payroll/adjustments"),
                 Json{{"userId", 45}, {"type", "BONUS"}, {"amount", 50.0}, {"reason", "夜间抢修"}, {"effectiveDate", day}}, {}, taking("/id")),
          postAs(QStringLiteral("admin"), fo + QStringLiteral("/hr/requests/{1}/decision"), Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"), [](const RequestOutcome &o, const Taken &taken) {
              // The row is looked up again after the approval. taken[0] is the estimate from
              // before, and taken[1] is only the id of the adjustment used in the decision.
              const std::optional<Json> pay = element(o.value, "/payroll", {{"userId", 45}});
              // Had the estimate been 1200, it must now be exactly 1250. The type is checked
              // before get() is called, since reading a text as a number would throw instead of
              // failing the check.
              return pay && taken[0].is_number() && (*pay)["estimatedAmount"] == Json(taken[0].get<double>() + 50.0);
          })}},
        {"an approved deduction lowers the member's pay by its amount",
         {getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"), {}, takingFrom("/payroll", {{"userId", 45}}, "estimatedAmount")),
          getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"), {}, takingFrom("/payroll", {{"userId", 45}}, "adjustmentAmount")),
          // The page sends a deduction of 100 as -100.
          postAs(QStringLiteral("lead01"), fo + QStringLiteral("/hr/payroll/adjustments"),
                 Json{{"userId", 45}, {"type", "DEDUCTION"}, {"amount", -100.0}, {"reason", "安全隐患扣款"}, {"effectiveDate", day}}, {},
                 taking("/id")),
          postAs(QStringLiteral("admin"), fo + QStringLiteral("/hr/requests/{2}/decision"), Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("lead01"), fo + QStringLiteral("/overview"), [](const RequestOutcome &o, const Taken &taken) {
              // Here two values were taken before the deduction, the estimate and the sum of
              // adjustments, so the id of the new request is the third value and stands in the
              // path as "{2}".
              const std::optional<Json> pay = element(o.value, "/payroll", {{"userId", 45}});
              // Both amounts must fall by the same 100: from 1200 and 50, for example, to 1100 and
              // -50. A deduction whose sign was turned around would raise them instead.
              return pay && (*pay)["estimatedAmount"] == Json(taken[0].get<double>() - 100.0) &&
                     (*pay)["adjustmentAmount"] == Json(taken[1].get<double>() - 100.0);
          })}},
        {"worker01's pay follows an approved salary plan and bonus",
         {getAs(QStringLiteral("worker01"), fo + QStringLiteral("/overview"), {},
                takingFrom("/payroll", {{"userId", TestBackendWorkforce::WorkerId}}, "adjustmentAmount")),
          postAs(QStringLiteral("lead01"), fo + QStringLiteral("/hr/salary-plans"),
                 Json{{"userId", TestBackendWorkforce::WorkerId}, {"wageMode", "FIXED"}, {"fixedAmount", 2000.0}, {"tripRate", 0.0},
                      {"loadRate", 0.0}, {"effectiveFrom", day}},
                 {}, taking("/id")),
          postAs(QStringLiteral("admin"), fo + QStringLiteral("/hr/requests/{1}/decision"), Json{{"approved", true}, {"comment", ""}}),
          postAs(QStringLiteral("lead01"), fo + QStringLiteral("/hr/payroll/adjustments"),
                 Json{{"userId", TestBackendWorkforce::WorkerId}, {"type", "BONUS"}, {"amount", 80.0}, {"reason", "全勤奖"},
                      {"effectiveDate", day}},
                 {}, taking("/id")),
          postAs(QStringLiteral("admin"), fo + QStringLiteral("/hr/requests/{2}/decision"), Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("worker01"), fo + QStringLiteral("/overview"), [](const RequestOutcome &o, const Taken &taken) {
              // The plan sets the base pay, the bonus is added to the adjustments, and the
              // adjustments that were there before remain. With 20 from before, the estimate is
              // 2000 + 20 + 80 = 2100.
              const std::optional<Json> pay = element(o.value, "/payroll", {{"userId", TestBackendWorkforce::WorkerId}});
              return pay && (*pay)["wageMode"] == "FIXED" && (*pay)["baseAmount"] == Json(2000.0) &&
                     (*pay)["estimatedAmount"] == Json(2000.0 + taken[0].get<double>() + 80.0);
          })}},
        {"a new account holds its role's rights, never another holder's personal grants",
         {postAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/permission-applications"),
                 Json{{"permissionCodes", Json::array({"warehouse.stock.export"})}, {"requestedDataScopeType", "SELF"}, {"reason", "盘点"}},
                 {}, taking("/id")),
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/permission-applications/{0}/decision"), Json{{"approved", true}, {"comment", ""}}),
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/permission-applications/{0}/decision"),
                 Json{{"approved", true}, {"comment", ""}}),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "warehouse.stock.export"}})),
          postAs(QStringLiteral("admin"), QStringLiteral("/api/v1/admin/users"),
                 Json{{"employeeNo", "N-2003"}, {"displayName", "新维修工 Yaw"}, {"emailAddress", "n2003@dev.invalid"}, {"phoneNumber", "0244000003"},
                      {"role", "MAINTENANCE_WORKER"}, {"workforceOrigin", "LOCAL"}, {"password", "third-pass-3"}}),
          signInAs(QStringLiteral("N-2003"), QStringLiteral("third-pass-3")),
          getAs(QStringLiteral("N-2003"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "maintenance.order.claim"}})),
          getAs(QStringLiteral("N-2003"), QStringLiteral("/api/v1/users/me/permissions"),
                lists("/permissions", {{"code", "warehouse.stock.export"}}, false))}},
        {"a listed user's reset password signs in with its role's rights, unless the user is stopped",
         {postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users/4102/reset-password"), Json{{"newPassword", "reset-pass-42"}}),
          signInAs(QStringLiteral("T4102"), QStringLiteral("reset-pass-42")),
          getAs(QStringLiteral("T4102"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "maintenance.order.claim"}})),
          postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users/4108/reset-password"), Json{{"newPassword", "reset-pass-48"}}),
          signInAs(QStringLiteral("T4108"), QStringLiteral("reset-pass-48"), refusedWith(403)),
          postAs(QStringLiteral("useradmin01"), QStringLiteral("/api/v1/admin/users/4108/active"), Json{{"active", true}}),
          signInAs(QStringLiteral("T4108"), QStringLiteral("reset-pass-48"))}},
        {"the authorization admin's roles, grants and denies hold from the next sign-in until revoked (given by a super administrator: a user administrator gives only what it holds)",
         {postAs(QStringLiteral("admin"), auth + QStringLiteral("/users/4/roles"), Json{{"roleCode", "MAINTENANCE_WORKER"}, {"orgUnitId", nullptr}},
                 {}, taking("/assignmentId")),
          postAs(QStringLiteral("admin"), auth + QStringLiteral("/users/2/overrides"),
                 Json{{"permissionCode", "warehouse.stock.export"}, {"effect", "ALLOW"}, {"dataScopeType", "SELF"}, {"reason", "盘点"},
                      {"targetOrgUnitIds", Json::array()}}),
          postAs(QStringLiteral("admin"), auth + QStringLiteral("/users/2/overrides"),
                 Json{{"permissionCode", "maintenance.order.claim"}, {"effect", "DENY"}, {"dataScopeType", "SELF"}, {"reason", "停岗培训"},
                      {"targetOrgUnitIds", Json::array()}},
                 {}, taking("/overrideId")),
          getAs(QStringLiteral("useradmin01"), auth + QStringLiteral("/users/2"), lists("/overrides", {{"overrideId", "{1}"}, {"effect", "DENY"}})),
          getAs(QStringLiteral("verify01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "maintenance.order.claim"}})),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "warehouse.stock.export"}})),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/users/me/permissions"),
                lists("/permissions", {{"code", "maintenance.order.claim"}}, false)),
          postAs(QStringLiteral("admin"), auth + QStringLiteral("/users/2/overrides/{1}/revoke"), Json::object()),
          postAs(QStringLiteral("admin"), auth + QStringLiteral("/users/4/roles/{0}/revoke"), Json::object()),
          getAs(QStringLiteral("maint01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "maintenance.order.claim"}})),
          getAs(QStringLiteral("verify01"), QStringLiteral("/api/v1/users/me/permissions"),
                lists("/permissions", {{"code", "maintenance.order.claim"}}, false))}},
        {"a role's changed permissions reach its holders",
         {postAs(QStringLiteral("admin"), auth + QStringLiteral("/roles/4/permissions"), keeperRole),
          getAs(QStringLiteral("store01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "warehouse.order.edit_all"}})),
          getAs(QStringLiteral("store01"), QStringLiteral("/api/v1/users/me/permissions"),
                lists("/permissions", {{"code", "warehouse.supplier.approve"}}, false)),
          getAs(QStringLiteral("store01"), QStringLiteral("/api/v1/users/me/permissions"), lists("/permissions", {{"code", "warehouse.order.approve"}}))}},
        {"a category request names its requester and site, and is decided once",
         {postAs(QStringLiteral("admin"), fo + QStringLiteral("/vehicle-categories"), Json{{"siteId", 3}, {"name", "油罐车"}}, {}, taking("/id")),
          getAs(QStringLiteral("dispatch01"), fo + QStringLiteral("/overview"),
                lists("/vehicleCategories", {{"id", "{0}"}, {"siteName", "北山矿区"}, {"requestedByName", "系统管理员"}})),
          postAs(QStringLiteral("dispatch01"), fo + QStringLiteral("/vehicle-categories/{0}/decision"), Json{{"approved", true}}),
          postAs(QStringLiteral("dispatch01"), fo + QStringLiteral("/vehicle-categories/{0}/decision"), Json{{"approved", false}}, refusedWith(409)),
          getAs(QStringLiteral("admin"), fo + QStringLiteral("/overview"), lists("/vehicleCategories", {{"id", "{0}"}, {"status", "APPROVED"}}))}},
        {"a complaint is answered by the canteen",
         {postAs(QStringLiteral("worker01"), fo + QStringLiteral("/support/complaints"), Json{{"category", "餐食"}, {"content", "夜宵偏咸"}}, {},
                 taking("/id")),
          postAs(QStringLiteral("cook01"), fo + QStringLiteral("/support/complaints/{0}/handle"), Json{{"response", "已调整口味"}}),
          getAs(QStringLiteral("worker01"), fo + QStringLiteral("/overview"),
                lists("/complaints", {{"id", "{0}"}, {"status", "RESOLVED"}, {"response", "已调整口味"}}))}},
    };
}

} // namespace

// The test data tables carry these two types through Qt's meta-type system. The macro has to stand
// outside any namespace, so it comes after the unnamed one that defines them.
Q_DECLARE_METATYPE(EntryPoints)
Q_DECLARE_METATYPE(Job)

class TestSampleAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each account's keys are keys some screen asks for, and the table below lists every account.
    void grantedKeysAreAskedForAndEveryAccountIsListed()
    {
        // No sign-in is needed: the accounts are read from the backend object, and the keys from
        // the source files.
        Desk d;
        const QSet<QString> asked = askedKeys();
        // Without a source tree each granted key would be listed as unasked. This one key, known
        // to be in use, gives the real cause instead.
        QVERIFY2(asked.contains(QStringLiteral("driver.task.view")), "the source tree was not found");
        QStringList unasked;
        QStringList accounts;
        for (const TestAccount &a : d.c.auth.accounts()) {
            accounts << a.employeeNo;
            // The findings are collected for all accounts before the check, so one run names each
            // pair of account and key that needs attention.
            for (const QString &key : a.permissions)
                if (!asked.contains(key)) unasked << a.employeeNo + QLatin1Char(':') + key;
        }
        QVERIFY2(unasked.isEmpty(), qPrintable(unasked.join(QLatin1Char(' '))));
        QStringList listed;
        for (const EntryPoints &e : expectedEntryPoints()) listed << e.employeeNo;
        // The table and the backend list the accounts in orders of their own, so both are sorted.
        // The comparison then fails for an account missing on either side and also for one listed
        // twice.
        accounts.sort();
        listed.sort();
        QCOMPARE(listed, accounts);
    }

    void entryPointsOpenTheirPages_data()
    {
        QTest::addColumn<EntryPoints>("expected");
        // The employee number as the row name allows a run for a single account.
        for (const EntryPoints &e : expectedEntryPoints()) QTest::newRow(qPrintable(e.employeeNo)) << e;
    }
    void entryPointsOpenTheirPages()
    {
        // First the names of the entries are compared with the table, then each entry is opened
        // from the home page. The first part has to pass before the second, which takes its list
        // of entries from the table.
        QFETCH(EntryPoints, expected);
        Desk d;
        QVERIFY(d.open(expected.employeeNo));
        HomePage *home = d.home();

        // Compared as a list, so the order of the buttons on the rail is checked too.
        QCOMPARE(d.desktop()->moduleCodes(), expected.rail);
        QList<QWidget *> todos = named(home, QStringLiteral("homeTodo_"));
        // The tiles are put into the order of their index property, because the object tree may
        // list them in another order than the screen does.
        std::sort(todos.begin(), todos.end(),
                  [](QWidget *a, QWidget *b) { return a->property("index").toInt() < b->property("index").toInt(); });
        QCOMPARE(suffixes(todos, QStringLiteral("homeTodo_")), expected.todos);
        // "homeOperation_hr.self.view" leaves "hr.self.view": what follows the prefix is the
        // permission key itself, which is how the table names the tiles.
        QCOMPARE(suffixes(named(home, QStringLiteral("homeOperation_")), QStringLiteral("homeOperation_")), expected.grid);
        QCOMPARE(bool(home->findChild<QWidget *>(QStringLiteral("homeWorkFeedCard"))), expected.workFeed);
        {
            // The page is not shown; its list of tiles is enough. The block ends its life here,
            // before the clicks below begin.
            AccountPage account(d.c.session.get(), d.c.client.get());
            QStringList tiles;
            // The page has tiles for other things too. Only the four that depend on rights are
            // kept, in the page's order, so a new general tile does not break this test.
            for (const QString &key : account.visibleTileKeys())
                if (QStringList{"contacts", "registrations", "approvals", "authorization"}.contains(key)) tiles << key;
            QCOMPARE(tiles, expected.account);
        }
        // A card that starts collapsed (all dashboards) lists its entries once opened.
        if (named(d.home(), QStringLiteral("homeDashboard_")).isEmpty() && !expected.dashboards.isEmpty())
            QVERIFY(d.click(QStringLiteral("homeDashboardsToggle")));
        // d.home() is asked again in each round instead of using the pointer from above, and the
        // comparison waits, since the entries appear only once the card has been opened.
        QTRY_COMPARE_WITH_TIMEOUT(suffixes(named(d.home(), QStringLiteral("homeDashboard_")), QStringLiteral("homeDashboard_")),
                                  expected.dashboards, Wait);
        // Widgets that were already given up are deleted now, so that they are not taken for part
        // of the page in the checks that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(d.settle(d.home()).isEmpty(), qPrintable(d.settle(d.home()).join(QLatin1Char(' '))));

        // Every entry opens its page, which loads without an error view.
        QStringList entries;
        // The empty tile leads nowhere and is left out.
        for (const QString &t : expected.todos)
            if (t != QLatin1String("none")) entries << QStringLiteral("homeTodo_") + t;
        for (const QString &n : expected.dashboards) entries << QStringLiteral("homeDashboard_") + n;
        for (const QString &k : expected.grid) entries << QStringLiteral("homeOperation_") + k;
        if (expected.workFeed) entries << QStringLiteral("homeWorkFeedCard");
        // HOME is left out as well: backHome() uses its button before each entry anyway.
        for (const QString &code : expected.rail)
            if (code != QLatin1String("HOME")) entries << QStringLiteral("railButton_") + code;
        for (const QString &entry : entries) {
            QVERIFY2(d.backHome(), qPrintable(entry));
            // Rail buttons belong to the shell and not to the home page, so they are searched for
            // from the navigator.
            QWidget *widget = entry.startsWith(QLatin1String("rail")) ? d.navigator.findChild<QWidget *>(entry)
                                                                     : d.homeEntry(entry);
            // After the way back the card with the dashboards may be closed again, and a closed
            // card has no entries. It is opened once more, and the search is repeated until the
            // entry is there.
            if (!widget && entry.startsWith(QLatin1String("homeDashboard_"))) {
                QVERIFY(d.click(QStringLiteral("homeDashboardsToggle")));
                QTRY_VERIFY_WITH_TIMEOUT((widget = d.homeEntry(entry)), Wait);
            }
            QVERIFY2(widget, qPrintable(entry));
            // homeEntry() may give a hidden widget, and a mouse click on one that is not yet shown
            // would be lost.
            QTRY_VERIFY2_WITH_TIMEOUT(widget->isVisible(), qPrintable(entry), Wait);
            const QList<QWidget *> pages = d.tapAll(widget);
            QVERIFY2(!pages.isEmpty(), qPrintable(entry + QStringLiteral(" opened nothing")));
            // An entry can bring up a module page and a detail page together; both have to load
            // without errors.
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
        // The tile's name ends in the title of the dashboard, so the expected title below is the
        // same text as in the entry.
        QWidget *page = d.tap(d.homeEntry(QStringLiteral("homeDashboard_人事考勤看板")));
        QVERIFY(qobject_cast<DashboardDetailPage *>(page));
        QVERIFY(d.settle(page).isEmpty());
        QStringList texts;
        for (QLabel *l : page->findChildren<QLabel *>()) texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("人事考勤看板")), qPrintable(texts.join(QLatin1Char('|'))));
        // A heading that belongs to another dashboard must not appear, even beside the right one.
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
        // The button of task 703 takes the driver to the work page of that task; driver02 has this
        // task in the sample data.
        QVERIFY(d.click(QStringLiteral("taskWorkMode_703")));
        DriverWorkModePage *work = nullptr;
        // The assignment stands inside the condition on purpose: the detail page is read again in
        // each round until it is the work page and has finished its setup. A pointer taken once,
        // right after the click, could still be the terminal.
        QTRY_VERIFY_WITH_TIMEOUT((work = qobject_cast<DriverWorkModePage *>(d.detailPage())) && work->isInitialized(), Wait);
        // Makes sure that the session is really started by the click below and was not open
        // before.
        QVERIFY(!work->isWorking());
        QVERIFY(d.click(QStringLiteral("startWorkButton")));
        // The state "working" alone is not enough: the page must also have finished its request
        // and its reload, otherwise the next button may still be disabled and click() would give
        // false.
        QTRY_VERIFY_WITH_TIMEOUT(work->isWorking() && !work->isBusy() && !work->isLoading(), Wait);
        QCOMPARE(d.snack(), QStringLiteral("已开始工作，车辆和任务已锁定"));
        QVERIFY(d.click(QStringLiteral("startHaulButton")));
        QVERIFY(d.await(QStringLiteral("haulQrDisplay")));
        const QList<TestRequest> hauls = d.posts(QStringLiteral("/api/v1/field-operations/driver-haul-events"));
        // One haul for one click, and for the task that was chosen on the terminal.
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
        // The tile opens the page at once but its data comes later, so both the type of the page
        // and its loading flag are waited for.
        QTRY_VERIFY_WITH_TIMEOUT((attendance = qobject_cast<AttendanceQrPage *>(d.detailPage())) && !attendance->isLoading(), Wait);

        QVERIFY(d.click(QStringLiteral("attendanceIssueButton")));
        auto *location = d.await<QComboBox>(QStringLiteral("issueLocationCombo"));
        QVERIFY(location && location->count() > 0);
        // An index below zero means that no place is preselected; the first one is then taken, as
        // the form needs a place.
        if (location->currentIndex() < 0) location->setCurrentIndex(0);
        QVERIFY(d.click(QStringLiteral("issueSubmitButton")));
        auto *display = d.await<detail::AttendanceQrDisplayPage>(QStringLiteral("attendanceQrDisplayPage"));
        QVERIFY(display);
        QVERIFY(!display->payloadText().isEmpty());
        // Showing the code must have filed its session with the backend exactly once. The QR page
        // could show a code without that, so the request is checked on its own.
        QCOMPARE(d.posts(QStringLiteral("/api/v1/field-operations/hr/attendance/qr-sessions")).size(), 1);
        QVERIFY(d.click(QStringLiteral("attendanceQrEndButton")));
        // Closing the display sets off work on the page below it. The pending list may be built
        // anew during a reload, and a box ticked too early would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(!d.find(QStringLiteral("attendanceQrDisplayPage")) && !attendance->isLoading()
                                     && !attendance->isBusy(), Wait);

        // The box bears the id of the scan, here 6101 from the sample data.
        auto *pending = d.await<QCheckBox>(QStringLiteral("attendancePendingCheck_6101"));
        QVERIFY(pending);
        pending->click();
        QVERIFY(d.click(QStringLiteral("attendanceConfirmButton")));
        QVERIFY(d.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("所选打卡已确认生效"), Wait);
        // The message could appear without any effect, so the backend's own list is asked as well:
        // the scan must no longer be waiting.
        QVERIFY(!d.dev.workforce().pendingScanIds().contains(6101));
    }

    // The cook publishes tonight's menu for a site.
    void cookPublishesAMenu()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("cook01")));
        // The cook's to-do tile for the site services opens the page on which the menu is written.
        QWidget *services = d.tap(d.homeEntry(QStringLiteral("homeTodo_support")));
        QVERIFY(qobject_cast<SupportServicesPage *>(services));
        QVERIFY(d.settle(services).isEmpty());
        QVERIFY(d.click(QStringLiteral("supportMenuButton")));
        // With several sites the page asks for one before it shows the dialog. This click fails
        // the test if the question does not come.
        QVERIFY(d.click(QStringLiteral("siteChoice_1")));
        auto *menu = d.await<QPlainTextEdit>(QStringLiteral("mealPlanMenuField"));
        QVERIFY(menu);
        menu->setPlainText(QStringLiteral("米饭、红烧鸡块、炒青菜"));
        QVERIFY(d.click(QStringLiteral("mealPlanPublishButton")));
        const QString plans = QStringLiteral("/api/v1/field-operations/support/meal-plans");
        // The request is sent after the click returns, so its arrival is waited for; the body is
        // looked at only once there is exactly one.
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(plans).size(), 1, Wait);
        QVERIFY(d.posts(plans).first().json()["menu"] == Json("米饭、红烧鸡块、炒青菜"));
        // The dialog closing by itself shows that the page took the reply as a success.
        QTRY_VERIFY_WITH_TIMEOUT(!d.find(QStringLiteral("mealPlanDialog")), Wait);
    }

    // Every sample order that waits for approval or execution can be approved and executed
    // against the sample stock.
    void keeperApprovesAndExecutesTheWaitingOrders()
    {
        // Works through the client without any page. The administrator is used because one account
        // has to approve and execute the orders of all sites.
        Desk d;
        QVERIFY(d.open(QStringLiteral("admin")));
        const Json orders = test::awaitTask(d.c.client->getJson(QStringLiteral("/api/v1/warehouse/orders")));
        int executed = 0;
        for (const Json &o : orders) {
            const std::string status = o["status"].get<std::string>();
            const qint64 id = o["id"].get<qint64>();
            const QString path = QStringLiteral("/api/v1/warehouse/orders/%1/").arg(id);
            // A waiting order is approved first and then goes on to the execution below; an
            // approved or partly approved one is executed directly. All other states are passed
            // over.
            if (status == "PENDING_APPROVAL")
                test::awaitTask(d.c.client->postJson(path + QStringLiteral("approve"), Json{{"approveAll", true}, {"lines", Json::array()}}));
            else if (status != "APPROVED" && status != "PARTIALLY_APPROVED")
                continue;
            // The orders are executed one after another on the same backend, so the sample stock
            // has to last for all of them together and not just for each one alone.
            const RequestOutcome done = outcomeOf(d.c.client->postJson(path + QStringLiteral("execute")));
            QVERIFY2(done.kind == RequestOutcome::Kind::Value, qPrintable(toQString(o["orderNo"].get<std::string>()) + QLatin1Char(' ') + done.message));
            ++executed;
        }
        // Without a lower limit the test would also pass if the sample data held no waiting order
        // at all.
        QVERIFY(executed >= 5);
    }

    // The keeper approves WH-202605-112 in the order centre and executes it.
    void keeperApprovesAndExecutesAnOrderOnScreen()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("store01")));
        // The id of the order named in the comment above; the cards and the backend know it by
        // this number.
        const qint64 id = 4012;
        // Checks the starting state, so that a change in the sample data is reported here and not
        // as a missing button later.
        QVERIFY(d.dev.warehouseOrders().order(id)->at("status") == Json("PENDING_APPROVAL"));
        auto *list = new WarehouseOrderListPage(d.c.client.get(), d.c.session.get(), QStringLiteral("PENDING_APPROVAL"));
        // The page is put into the detail area directly, without the way through the warehouse
        // module. The task of push() is not waited for; the first load of the list is what counts.
        detach(d.desktop()->detailNavigator()->push(list));
        QTRY_VERIFY_WITH_TIMEOUT(list->loadCount() > 0, Wait);
        // Searches through the cards each time it is called, because a reload may replace them.
        // The order id picks the card, as each card has buttons of the same names, and a disabled
        // button is treated as not there.
        auto button = [&](const QString &name) -> QPushButton * {
            for (QWidget *card : list->findChildren<QWidget *>(QStringLiteral("warehouseOrderCard")))
                if (card->property("orderId").toLongLong() == id)
                    for (QPushButton *b : card->findChildren<QPushButton *>(name))
                        if (b->isVisible() && b->isEnabled()) return b;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("warehouseOrderApproveAll")), Wait);
        // The button is looked up again instead of being kept from the wait, for the same reason.
        button(QStringLiteral("warehouseOrderApproveAll"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("已全部通过"), Wait);
        // An approved order leaves the list of those waiting for approval, so the filter has to
        // move to the next stage before its card can be found again.
        list->chooseStatusFilter(QStringLiteral("AWAITING_EXECUTION"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("warehouseOrderExecute")), Wait);
        button(QStringLiteral("warehouseOrderExecute"))->click();
        QVERIFY(d.click(QStringLiteral("warehouseExecuteConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("库存已更新并生成流水"), Wait);
        // The message on screen and the state in the backend are two things; this confirms that
        // the order has really been carried through.
        QVERIFY(d.dev.warehouseOrders().order(id)->at("status") == Json("COMPLETED"));
    }

    // A new device of verify01 is told where its code went.
    void newDeviceIsToldWhereTheCodeWent()
    {
        Desk d;
        // Asked for without signing in, as on the sign-in page, where the account does not have a
        // session yet.
        const RequestOutcome o = outcomeOf(
            d.c.client->requestLoginDeviceCode(QStringLiteral("verify01"), QStringLiteral("dev-password-4"), QStringLiteral("zh")));
        QVERIFY2(o.kind == RequestOutcome::Kind::Value, qPrintable(o.message));
        // The sentence is made by the sign-in page's own function from the reply and then reduced
        // to plain text, so this checks the wording a user reads, with the address shown only in
        // part.
        QCOMPARE(TemplateText::plain(LoginPage::destinationLine(o.value)), QStringLiteral("验证码已发送至 v***@dev.invalid。"));
    }

    // A person shows one telephone number wherever a page shows it: the account's own.
    void eachAccountShowsOneNumber()
    {
        Desk d;
        // A hash with several values per key, because a second number for the same person must be
        // kept and compared and must not overwrite the first.
        QMultiHash<qint64, QString> shown;
        // Each account reads the lists that its role opens. Together they cover the contacts, the
        // administration, the team and the security overview.
        const QList<std::pair<QString, QStringList>> reads{
            {QStringLiteral("admin"), {QStringLiteral("/api/v1/communication/contacts"), QStringLiteral("/api/v1/admin/users"),
                                       TestBackendAdmin::base() + QStringLiteral("/users")}},
            {QStringLiteral("lead01"), {QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package")}},
            {QStringLiteral("secmgr01"), {QStringLiteral("/api/v1/security/overview")}}};
        for (const auto &[account, paths] : reads) {
            const TestAccount *a = d.account(account);
            // The base class's sign-in is named explicitly: it signs the client in without
            // building a shell, which is not needed for plain reads.
            QVERIFY(d.c.ApiTestFixture::signIn(a->employeeNo, a->password));
            for (const QString &path : paths) {
                const RequestOutcome o = outcomeOf(d.c.client->getJson(path));
                QVERIFY2(o.kind == RequestOutcome::Kind::Value, qPrintable(path + QStringLiteral(": ") + o.message));
                collectPhones(o.value, shown);
            }
        }
        QStringList wrong;
        for (const TestAccount &a : d.c.auth.accounts()) {
            // The number of the account itself has to follow the one function for sample numbers,
            // so that the other parts of the backend can use that function and agree.
            QVERIFY(a.phoneNumber == TestBackendAuth::samplePhoneNumber(a.id));
            // A person who appears in none of the replies has no values here and passes. The last
            // check of this test makes sure that the replies were not simply empty.
            for (const QString &phone : shown.values(a.id))
                if (phone != a.phoneNumber) wrong << a.employeeNo + QLatin1Char(' ') + phone;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QVERIFY(shown.contains(TestBackendWorkforce::SupervisorId)); // the reads did list people
    }

    // Every account files one write of each kind its field, workforce, safety and site-service
    // pages offer; the backend takes each.
    void everyAccountFilesItsPagesWrites_data()
    {
        QTest::addColumn<QString>("employeeNo");
        // The list is built here only to see whether it is empty; the test builds it again, with
        // fresh times and ids.
        for (const EntryPoints &e : expectedEntryPoints())
            if (!pageWrites(e.employeeNo).isEmpty()) QTest::newRow(qPrintable(e.employeeNo)) << e.employeeNo;
    }
    void everyAccountFilesItsPagesWrites()
    {
        QFETCH(QString, employeeNo);
        Desk d;
        const TestAccount *a = d.account(employeeNo);
        QVERIFY(a);
        // Each row has a backend of its own, so the writes of one account cannot use up the
        // records another one needs.
        QVERIFY(d.c.ApiTestFixture::signIn(a->employeeNo, a->password));
        // Sent in the order of the list, each after the reply to the one before, since an end
        // needs its start and a completion its work.
        for (const PageWrite &w : pageWrites(employeeNo)) {
            const RequestOutcome o = outcomeOf(d.c.client->postJson(w.path, w.body));
            QVERIFY2(o.kind == RequestOutcome::Kind::Value, qPrintable(w.path + QStringLiteral(": ") + o.message));
        }
        // The client can hold writes back for later. None may be left, otherwise a write would
        // have looked accepted without having reached the backend.
        QCOMPARE(d.c.client->pendingCount(), 0);
    }

    // A body the backend cannot read is answered with a 400 and a sentence, on every write route;
    // the server goes on serving.
    void unreadableWritesAreAnswered400_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The rows fail at different depths: the first text is not JSON at all, the next three are
        // valid JSON but no object, and the last is an object whose members have the wrong types.
        // Each needs its own handling in the backend.
        QTest::newRow("not JSON") << QByteArray("{\"type\": ");
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("a text") << QByteArray("\"LEAVE\"");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("members of the wrong type")
            << QByteArray(R"({"type": 5, "userId": "x", "targetOrgUnitId": "x", "siteId": "3", "taskId": [], "scanIds": 7,
                             "approved": "yes", "quantity": "2", "qrPayload": 9, "clientEventId": 1, "action": {}})");
    }
    void unreadableWritesAreAnswered400()
    {
        QFETCH(QByteArray, body);
        Desk d;
        QVERIFY(d.c.ApiTestFixture::signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1")));
        // The access token of user 1, the administrator just signed in. It is needed because the
        // requests below do not go through the client.
        const QByteArray token = d.c.auth.latestAccessToken(1).toUtf8();
        const QString fo = QStringLiteral("/api/v1/field-operations");
        const QStringList paths{fo + "/hr/requests", fo + "/hr/requests/7503/decision", fo + "/hr/attendance/corrections",
                                fo + "/hr/attendance/qr-sessions", fo + "/hr/attendance/qr-scans", fo + "/hr/attendance/qr-scans/decision",
                                fo + "/driver-tasks", fo + "/driver-tasks/701/action", fo + "/driver-work-sessions",
                                fo + "/driver-haul-events/verify", fo + "/logistics-orders/801/action", fo + "/support/meal-orders",
                                fo + "/support/meal-plans", "/api/v1/security/alarms", "/api/v1/security/alarms/9002/actions",
                                "/api/v1/security/patrol-scans", "/api/v1/security/patrol-checkpoints", "/api/v1/hse/blast-notices",
                                "/api/v1/hse/blast-notices/8001/actions"};
        // The client sends JSON values only and so cannot produce a broken text; a plain network
        // manager sends the bytes as they are.
        QNetworkAccessManager network;
        for (const QString &path : paths) {
            // A request built by hand has to carry the content type and the token itself. Without
            // the token the answer would be about the sign-in and not about the body.
            QNetworkRequest request(QUrl(d.c.backend.origin() + path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token);
            QNetworkReply *reply = network.post(request, body);
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Wait);
            // Without an HTTP answer the attribute is empty and becomes 0, so a dropped connection
            // fails the range check below in the same way as a server error.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray answer = reply->readAll();
            reply->deleteLater();
            // Any status from 400 to 499 is taken, as some routes may refuse for a more specific
            // reason before or after reading the body.
            QVERIFY2(status >= 400 && status < 500,
                     qPrintable(path + QStringLiteral(": ") + QString::number(status) + QLatin1Char(' ') + QString::fromUtf8(answer)));
            // The parser reports broken text by an exception. It is turned into an empty value
            // here, so that the failure is reported with the path.
            const std::optional<Json> parsed = [&]() -> std::optional<Json> {
                try {
                    return parseJson(answer);
                } catch (const JsonParseError &) {
                    return std::nullopt;
                }
            }();
            // More than three characters in "message" stands for a real sentence; an absent
            // message is read as an empty text and fails.
            QVERIFY2(parsed && parsed->value("message", std::string()).size() > 3, qPrintable(path));
        }
        // Still serving.
        QCOMPARE(outcomeOf(d.c.client->getJson(fo + QStringLiteral("/overview"))).kind, RequestOutcome::Kind::Value);
    }

    // The dispatcher assigns a task to a driver, who accepts, starts and hauls; the checker
    // verifies the haul, which counts a trip; the driver completes the task.
    void dispatchersTaskIsWorkedToItsEnd()
    {
        // Runs through four sign-ins on one backend. The id of the new task, taken from the
        // backend after the dispatcher's part, leads each later account to the same record.
        Desk d;
        QVERIFY(d.open(QStringLiteral("dispatch01")));
        auto *terminal = d.openFromHome<DriverTerminalPage>(QStringLiteral("homeOperation_driver.task.view"));
        QVERIFY(terminal);
        QVERIFY(d.click(QStringLiteral("quickActionDispatch")));
        // Picks an entry by its visible text, so a changed label or a missing sample record fails
        // with that text. findText() gives -1 when there is no such entry.
        auto choose = [&](const QString &name, const QString &text) {
            auto *combo = d.await<QComboBox>(name);
            QVERIFY2(combo, qPrintable(name));
            const int index = combo->findText(text);
            QVERIFY2(index >= 0, qPrintable(text));
            combo->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user. It is sent by hand so that a form listening to it reacts as to a real choice.
            Q_EMIT combo->activated(index);
        };
        choose(QStringLiteral("taskVehicle"), QStringLiteral("GT-8866-21 · 自卸车（外租）"));
        choose(QStringLiteral("taskDriver"), QStringLiteral("司机 赵磊"));
        choose(QStringLiteral("taskDestination"), QStringLiteral("北山排土场"));
        // find() is enough from here on: the form has been on screen since the first choice above.
        d.find<QPlainTextEdit>(QStringLiteral("taskWorkContent"))->setPlainText(QStringLiteral("C-02 装载废石，清运排土场"));
        d.find<QLineEdit>(QStringLiteral("taskTrips"))->setText(QStringLiteral("12"));
        d.find<QLineEdit>(QStringLiteral("taskPrice"))->setText(QStringLiteral("90"));
        QVERIFY(d.click(QStringLiteral("taskSaveButton")));
        const QString tasks = QStringLiteral("/api/v1/field-operations/driver-tasks");
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(tasks).size(), 1, Wait);
        QVERIFY(d.posts(tasks).first().json()["driverId"] == Json(TestBackendFieldOperations::DriverId));
        // New tasks are added at the end of the backend's list, so the last one is the task just
        // filed.
        const Json &created = d.dev.fieldOperations().fleetList("driverTasks").back();
        QVERIFY(created["workContent"] == Json("C-02 装载废石，清运排土场"));
        const qint64 id = created["id"].get<qint64>();
        // Sample ids lie below this, so a new task with a larger id cannot be mistaken for one of
        // them on the pages that follow.
        QVERIFY(id > 9000); // above every sample id
        const QString task = QString::number(id);

        // The driver finds it waiting among its to-dos (701, 702, 705 and this one) and accepts it.
        QVERIFY(d.switchTo(QStringLiteral("driver01")));
        QCOMPARE(d.todoCount(QStringLiteral("driver")), 4);
        QVERIFY(d.openFromHome<DriverTerminalPage>(QStringLiteral("homeTodo_driver")));
        QVERIFY(d.click(QStringLiteral("taskAccept_") + task));
        // The text changes only after the request and the reload, hence the comparison that waits.
        QTRY_COMPARE_WITH_TIMEOUT(d.lineOf(QStringLiteral("taskStatus_") + task), QStringLiteral("已接收"), Wait);
        // Starting work from the task starts the task.
        QVERIFY(d.click(QStringLiteral("taskWorkMode_") + task));
        DriverWorkModePage *work = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((work = qobject_cast<DriverWorkModePage *>(d.detailPage())) && work->isInitialized(), Wait);
        QVERIFY(!work->isWorking());
        // The page opened from the task must have that task selected, as the driver has others as
        // well.
        QCOMPARE(work->selectedTask()->id(), id);
        QVERIFY(d.click(QStringLiteral("startWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(work->isWorking() && !work->isBusy() && !work->isLoading(), Wait);
        // The task's own state is checked in the backend, because the page only shows that the
        // driver is working.
        QCOMPARE(d.dev.fieldOperations().taskStatus(id), QStringLiteral("IN_PROGRESS"));
        QVERIFY(d.click(QStringLiteral("startHaulButton")));
        QVERIFY(d.await(QStringLiteral("haulQrDisplay")));
        const QString hauls = QStringLiteral("/api/v1/field-operations/driver-haul-events");
        QCOMPARE(d.posts(hauls).size(), 1);
        QVERIFY(d.posts(hauls).first().json()["taskId"] == Json(id));
        // The text of the code is taken from the request, since the page shows it as a picture. It
        // is exactly what the checker's device would read.
        const QString payload = toQString(d.posts(hauls).first().json()["qrPayload"].get<std::string>());
        // Closes the display, so that the driver's part ends as it would by hand before the
        // account changes.
        QVERIFY(d.click(QStringLiteral("haulQrDoneButton")));

        // The checker pastes the haul's code.
        QVERIFY(d.switchTo(QStringLiteral("checker01")));
        QCOMPARE(d.todoCount(QStringLiteral("driver")), 0); // a checker holds no tasks
        // The checker goes through the operations grid, because the to-do tile counts tasks and
        // this account has none.
        QVERIFY(d.openFromHome<DriverTerminalPage>(QStringLiteral("homeOperation_driver.task.view")));
        QWidget *banner = d.await(QStringLiteral("workModeBanner"));
        QVERIFY(banner);
        // The banner is not a button or a tap row, so click() would refuse it; it gets a real
        // mouse click in its middle.
        QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
        // The variable still holds the address of the driver's page, which went with the old
        // shell. It is assigned anew before it is used.
        QTRY_VERIFY_WITH_TIMEOUT((work = qobject_cast<DriverWorkModePage *>(d.detailPage())) && work->isInitialized(), Wait);
        QVERIFY(d.click(QStringLiteral("scanVerifyButton")));
        auto *field = d.await<QLineEdit>(QStringLiteral("pasteScannerField"));
        QVERIFY(field);
        // The paste field takes the place of a camera and gets the unchanged text of the driver's
        // code.
        field->setText(payload);
        QVERIFY(d.click(QStringLiteral("pasteScannerConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("核对成功：三方匹配，已计为有效一趟"), Wait);

        // The trip counts on the task; the driver completes it.
        QVERIFY(d.switchTo(QStringLiteral("driver01")));
        QVERIFY(d.openFromHome<DriverTerminalPage>(QStringLiteral("homeTodo_driver")));
        // One verified haul out of the twelve trips typed into the dispatcher's form. The count
        // rises through the checker's confirmation, not through the haul itself.
        QCOMPARE(d.lineOf(QStringLiteral("taskTrips_") + task), QStringLiteral("趟数 1/12"));
        QVERIFY(d.click(QStringLiteral("taskComplete_") + task));
        QTRY_COMPARE_WITH_TIMEOUT(d.lineOf(QStringLiteral("taskStatus_") + task), QStringLiteral("已完成"), Wait);
        QCOMPARE(d.dev.fieldOperations().taskStatus(id), QStringLiteral("COMPLETED"));
    }

    // A guard raises an alarm; the security manager answers it; the guard sees the answer. The
    // sample alarms stay as they were.
    void guardsAlarmIsAnsweredAndSeenByTheGuard()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("guard01")));
        QVERIFY(d.openFromHome<SecurityPage>(QStringLiteral("homeOperation_security.view")));
        QVERIFY(d.click(QStringLiteral("securityRaiseButton")));
        auto *dialog = d.await<detail::RaiseAlarmDialog>(QStringLiteral("raiseAlarmDialog"));
        QVERIFY(dialog);
        d.find<QLineEdit>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("北门有人翻越围栏"));
        // The alarm is confirmed by sliding, not by a click. finish() carries out what the end of
        // the slide does; the test does not wait for its task but for the request and the message.
        detach(dialog->slide()->finish());
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(QStringLiteral("/api/v1/security/alarms")).size(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("报警已发送给中方安保经理和中方安保"), Wait);
        // The backend puts new alarms first, unlike the driver tasks, where the newest is last.
        // The value is copied, so it keeps the state at the time of raising.
        const Json raised = d.dev.security().alarms().first();
        QVERIFY(raised["title"] == Json("北门有人翻越围栏"));
        const qint64 id = raised["id"].get<qint64>();
        // As many different ids as alarms means that the new one did not get the number of a
        // sample alarm, in which case the manager's action could land on the wrong card.
        QSet<qint64> ids;
        for (const Json &a : d.dev.security().alarms()) ids.insert(a["id"].get<qint64>());
        QCOMPARE(ids.size(), d.dev.security().alarms().size()); // no sample id taken again
        QVERIFY(raised["raisedByPhone"] == Json(toStd(TestBackendAuth::samplePhoneNumber(TestBackendHse::GuardId))));

        QVERIFY(d.switchTo(QStringLiteral("secmgr01")));
        QVERIFY(d.openFromHome<SecurityPage>(QStringLiteral("homeOperation_security.view")));
        QWidget *card = d.await(QStringLiteral("alarmCard_%1").arg(id));
        QVERIFY(card);
        // Without a position the click goes to the middle of the card, which opens the sheet with
        // the details.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(d.await(QStringLiteral("securityAlarmSheet")));
        auto *accept = d.await<SlideConfirmAction>(QStringLiteral("securityAction_ACCEPT"));
        QVERIFY(accept);
        // As with the raising of the alarm, the end of the slide is set off directly, and its
        // effect is read from the message.
        detach(accept->finish());
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("接警确认已记录"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!d.find(QStringLiteral("securityAlarmSheet")), Wait); // closed after the reload
        // Reads the backend's list afresh on each call, because the copy in `raised` dates from
        // before the answer. An unknown id gives 0.
        auto responders = [&d](qint64 alarm) {
            for (const Json &a : d.dev.security().alarms())
                if (a["id"] == Json(alarm)) return a["responders"].size();
            return std::size_t(0);
        };
        // Exactly one responder on the new alarm, the manager; together with the next line this
        // shows that the action reached the right record.
        QCOMPARE(responders(id), std::size_t(1));
        QCOMPARE(responders(9001), std::size_t(2)); // the sample alarm is untouched

        QVERIFY(d.switchTo(QStringLiteral("guard01")));
        QVERIFY(d.openFromHome<SecurityPage>(QStringLiteral("homeOperation_security.view")));
        // The card's labels are joined into one text, so the count is looked for inside it. The
        // line after this needs no wait, as the card has then been loaded.
        QTRY_VERIFY_WITH_TIMEOUT(d.lineOf(QStringLiteral("alarmCard_%1").arg(id)).contains(QStringLiteral("1人接警")), Wait);
        QVERIFY(d.lineOf(QStringLiteral("alarmCard_%1").arg(id)).contains(QStringLiteral("已接警")));
    }

    // The local supervisor shows a code at the team's place; the worker punches it; the site
    // leader confirms the scan, which the worker then sees confirmed.
    void workersScanIsConfirmedByTheLeader()
    {
        Desk d;
        // The backend judges the code's rotation by the client's clock.
        d.dev.workforce().setClock([clock = d.c.clock] { return clock->nowMillis(); });
        QVERIFY(d.open(QStringLiteral("super01")));
        QVERIFY(d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view")));
        QVERIFY(d.click(QStringLiteral("hrAttendanceTile")));
        AttendanceQrPage *attendance = nullptr;
        // Showing the page and filling it are two steps; the button for a new code is used only
        // after the second.
        QTRY_VERIFY_WITH_TIMEOUT((attendance = qobject_cast<AttendanceQrPage *>(d.detailPage())) && !attendance->isLoading(), Wait);
        QVERIFY(d.click(QStringLiteral("attendanceIssueButton")));
        auto *location = d.await<QComboBox>(QStringLiteral("issueLocationCombo"));
        QVERIFY(location);
        QCOMPARE(location->currentText(), QStringLiteral("一号选矿厂 / 破碎车间 / 粗碎站")); // the team's place
        QVERIFY(d.click(QStringLiteral("issueSubmitButton")));
        auto *display = d.await<detail::AttendanceQrDisplayPage>(QStringLiteral("attendanceQrDisplayPage"));
        QVERIFY(display);
        // The text has to be read while the display is open, because the page goes away with the
        // click on the next line.
        const QString code = display->payloadText();
        QVERIFY(d.click(QStringLiteral("attendanceQrEndButton")));

        QVERIFY(d.switchTo(QStringLiteral("worker01")));
        QVERIFY(d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view")));
        QVERIFY(d.click(QStringLiteral("hrAttendanceTile")));
        // `attendance` pointed to the supervisor's page, which was deleted with that shell. It is
        // set again here and is not used in between.
        QTRY_VERIFY_WITH_TIMEOUT((attendance = qobject_cast<AttendanceQrPage *>(d.detailPage())) && !attendance->isLoading(), Wait);
        QVERIFY(d.click(QStringLiteral("attendanceScanButton")));
        auto *field = d.await<QPlainTextEdit>(QStringLiteral("attendanceScannerField"));
        QVERIFY(field);
        // The code is entered as text, in place of the camera. It must be used while it is still
        // valid by the clock that the backend was given at the start.
        field->setPlainText(code);
        QVERIFY(d.click(QStringLiteral("attendanceScannerSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("扫码成功，已推送给中方现场负责人确认"), Wait);
        // The newest scan is at the end of the list. Its id is not known beforehand, and the
        // leader's box below is named after it.
        const qint64 scan = d.dev.workforce().scans().last()["id"].get<qint64>();
        QCOMPARE(d.dev.workforce().pendingScanIds().last(), scan);

        QVERIFY(d.switchTo(QStringLiteral("lead01")));
        QVERIFY(d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view")));
        QVERIFY(d.click(QStringLiteral("hrAttendanceTile")));
        // The leader's page names each waiting scan by its id, so exactly the worker's punch is
        // ticked and no sample scan.
        auto *pending = d.await<QCheckBox>(QStringLiteral("attendancePendingCheck_%1").arg(scan));
        QVERIFY(pending);
        pending->click();
        QVERIFY(d.click(QStringLiteral("attendanceConfirmButton")));
        QVERIFY(d.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(d.snack(), QStringLiteral("所选打卡已确认生效"), Wait);
        // From here the scan must be decided; the worker's part below checks that the decision was
        // a confirmation.
        QVERIFY(!d.dev.workforce().pendingScanIds().contains(scan));

        QVERIFY(d.switchTo(QStringLiteral("worker01")));
        // The backend is asked for the worker's dashboard directly first. If the page then shows
        // something else, the fault is in the page and not in the data.
        const Json dashboard = d.dev.workforce().dashboard(TestBackendWorkforce::WorkerId);
        QVERIFY(dashboard["myTodayScans"].back()["status"] == Json("CONFIRMED"));
        QVERIFY(d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view")));
        QVERIFY(d.click(QStringLiteral("hrAttendanceTile")));
        QTRY_VERIFY_WITH_TIMEOUT((attendance = qobject_cast<AttendanceQrPage *>(d.detailPage())) && !attendance->isLoading(), Wait);
        QStringList history;
        // Each row becomes one text of its labels, so that a failure can print the whole history.
        for (QWidget *row : attendance->findChildren<QWidget *>(QStringLiteral("attendanceHistoryRow"))) history << Desk::textIn(row);
        QVERIFY2(history.last().contains(QStringLiteral("已生效")), qPrintable(history.join(QLatin1Char('|'))));
    }

    // A worker files a leave request; its leader finds it counted among the to-dos and approves
    // it; the worker sees it approved.
    void leaveRequestIsDecidedByTheLeader()
    {
        Desk d;
        QVERIFY(d.open(QStringLiteral("lead01")));
        // The number before the request is checked too, because the later counts are meant as one
        // more and one less than this.
        QCOMPARE(d.todoCount(QStringLiteral("hr")), 4); // the four pending requests of other people

        QVERIFY(d.switchTo(QStringLiteral("worker01")));
        QCOMPARE(d.todoCount(QStringLiteral("hr")), 0); // no approval right, no badge
        auto *hr = d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view"));
        QVERIFY(hr);
        QCOMPARE(hr->tab(), 1); // the requests: the worker may not see the team
        QVERIFY(d.click(QStringLiteral("hrLeaveTile")));
        auto *reason = d.await<QPlainTextEdit>(QStringLiteral("hrRequestReason"));
        QVERIFY(reason);
        reason->setPlainText(QStringLiteral("回乡参加婚礼"));
        QVERIFY(d.click(QStringLiteral("hrRequestSubmit")));
        const QString requests = QStringLiteral("/api/v1/field-operations/hr/requests");
        // The request arrives after the click has returned; the backend's list may be read only
        // then.
        QTRY_COMPARE_WITH_TIMEOUT(d.posts(requests).size(), 1, Wait);
        // New requests stand first in this list. The reason typed above confirms that it is the
        // right one before its id is used.
        const Json &filed = d.dev.hrRequests().requests().first();
        QVERIFY(filed["reason"] == Json("回乡参加婚礼"));
        const qint64 id = filed["id"].get<qint64>();

        QVERIFY(d.switchTo(QStringLiteral("lead01")));
        // The four from before and the new one make five.
        QCOMPARE(d.todoCount(QStringLiteral("hr")), 5);
        // The tile counts the requests waiting for a decision: it opens on them.
        auto *lead = d.openFromHome<HumanResourcesPage>(QStringLiteral("homeTodo_hr"));
        QVERIFY(lead);
        QCOMPARE(lead->tab(), int(HumanResourcesPage::RequestsTab));
        auto *tabs = d.await<SegmentedButton>(QStringLiteral("hrTabs"));
        QVERIFY(tabs);
        QCOMPARE(tabs->selected(), QStringLiteral("1"));
        // The page may still be loading its list, and the card is found only by the id of the
        // request.
        QTRY_VERIFY_WITH_TIMEOUT(d.requestCard(id), Wait);
        // Searched for inside the card, as the other requests have buttons of the same name.
        auto *approve = d.requestCard(id)->findChild<QPushButton *>(QStringLiteral("hrRequestApprove"));
        QVERIFY(approve);
        approve->click();
        QVERIFY(d.click(QStringLiteral("hrDecisionConfirm")));
        QTRY_VERIFY_WITH_TIMEOUT(d.dev.hrRequests().requests().first()["status"] == Json("APPROVED"), Wait);
        // Asked for the leader's view in particular: the count leaves out requests that the reader
        // may not decide, so it depends on the account.
        const Json dashboard = d.dev.fieldOperations().overview(TestBackendWorkforce::LeadId)["dashboard"];
        // Five less the one just approved. The badge on the home page must reach the same number
        // without a new sign-in.
        QVERIFY(dashboard["pendingHrRequests"] == Json(4));
        QTRY_COMPARE_WITH_TIMEOUT(d.todoCount(QStringLiteral("hr")), 4, Wait); // the home page beside it follows

        QVERIFY(d.switchTo(QStringLiteral("worker01")));
        QVERIFY(d.openFromHome<HumanResourcesPage>(QStringLiteral("homeOperation_hr.self.view")));
        QTRY_VERIFY_WITH_TIMEOUT(d.requestCard(id), Wait);
        QVERIFY(Desk::textIn(d.requestCard(id)).contains(QStringLiteral("已通过")));
    }

    // Each job that passes from one account to another ends where the next account sees it.
    void crossAccountJobsEnd_data()
    {
        QTest::addColumn<Job>("job");
        // The sentence of each job is the row name, so a failure says which promise is not kept.
        for (const auto &[name, job] : crossAccountJobs()) QTest::newRow(name) << job;
    }
    void crossAccountJobsEnd()
    {
        // Plays the steps one after another: change the account if needed, fill in the taken
        // values, send, check, take. A job stops at the first failed step. Afterwards the home
        // pages of the accounts involved are compared with their lists.
        QFETCH(Job, job);
        Desk d;
        QString current;
        Taken taken;
        for (int i = 0; i < job.size(); ++i) {
            const Step &s = job[i];
            // The place in the job and the account go into each message, because several steps can
            // have the same path.
            const QString where = QStringLiteral("step %1 (%2)").arg(i).arg(s.account);
            // Steps of the same account in a row share one session. Rights given in between
            // therefore show only when another account has had a turn, or after an explicit
            // sign-in, which always starts a new session.
            if (s.account != current || s.method == "SIGN_IN") {
                // After a refused sign-in, or with "-", there is no session to end.
                if (d.c.session->isSignedIn()) outcomeOf(d.c.client->logout());
                current = s.account;
                if (s.account != QLatin1String("-")) {
                    const TestAccount *a = d.account(s.account);
                    // A sign-in step brings its own password, other steps use the one the backend
                    // has on record. An unknown number gets an empty password and is refused with
                    // a clear message.
                    const QString password = s.method == "SIGN_IN" ? s.password : a ? a->password : QString();
                    // Accounts that need a code by mail get it from the backend, as in
                    // Desk::open().
                    const std::optional<QString> code =
                        a && a->requiresEmailCode ? std::optional<QString>(d.c.auth.emailCode()) : std::nullopt;
                    const RequestOutcome o = outcomeOf(d.c.client->login(s.account, password, QStringLiteral("zh-CN"), code));
                    // && binds before the conditional operator: a sign-in step with a check is
                    // judged by that check, and everything else has to succeed.
                    const bool ok = s.method == "SIGN_IN" && s.expect ? s.expect(o, taken) : o.kind == RequestOutcome::Kind::Value;
                    QVERIFY2(ok, qPrintable(where + QStringLiteral(" signing in: ") + o.message));
                    // After an expected refusal nobody is signed in. Clearing the name makes the
                    // next step sign in even if it belongs to the same account.
                    if (o.kind != RequestOutcome::Kind::Value) current.clear();
                    // The sign-in was the whole step; there is no request and nothing to take.
                    if (s.method == "SIGN_IN") continue;
                }
            }
            // Filled in here and not earlier, since values taken by the step before must already
            // be in the list.
            const QString path = filledPath(s.path, taken);
            // Nobody signed in: the sign-in page's own requests.
            const bool anonymous = s.account == QLatin1String("-");
            // Three ways to send: reads, writes without a session, and writes of the signed-in
            // account. The middle one is for the registration, which happens before there is an
            // account.
            const RequestOutcome o = s.method == "GET" ? outcomeOf(d.c.client->getJson(path))
                                     : anonymous       ? outcomeOf(d.c.client->postPublicJson(path, filled(s.body, taken)))
                                                       : outcomeOf(d.c.client->postJson(path, filled(s.body, taken)));
            // Own check or plain success. A step that expects a refusal passes here although the
            // request has failed.
            const bool ok = s.expect ? s.expect(o, taken) : o.kind == RequestOutcome::Kind::Value;
            // The message carries the first 800 characters of the reply, enough to see a wrong
            // value without flooding the log.
            QVERIFY2(ok, qPrintable(where + QLatin1Char(' ') + path + QStringLiteral(": ") + o.message + QLatin1Char(' ') +
                                    toQString(o.value.dump()).left(800)));
            if (s.take) {
                // Added in the order of the steps, which gives the numbers used in "{n}" and
                // taken[n].
                taken << s.take(o.value);
                QVERIFY2(!taken.last().is_null(), qPrintable(where + QStringLiteral(" took nothing")));
            }
        }
        // No write of the job may still be waiting in the client; the checks above would otherwise
        // have looked at an incomplete state.
        QCOMPARE(d.c.client->pendingCount(), 0);
        // The home counts of every account of the job still agree with their lists.
        const QList<EntryPoints> entries = expectedEntryPoints();
        QStringList seen;
        // Each account once, however many steps it has, and only those that have a home page to
        // look at.
        for (const Step &s : job) {
            if (seen.contains(s.account) || s.account == QLatin1String("-")) continue;
            seen << s.account;
            const auto listed = std::find_if(entries.cbegin(), entries.cend(),
                                             [&s](const EntryPoints &e) { return e.employeeNo == s.account; });
            // Accounts that the job itself created are not in the table, and accounts with the
            // empty tile have nothing to count.
            if (listed == entries.cend() || listed->todos == QStringList{QStringLiteral("none")}) continue;
            // Signs in once more, so that the home page is loaded with the state after the whole
            // job.
            QVERIFY2(d.switchTo(s.account), qPrintable(s.account));
            const QStringList wrong = countMismatches(d, s.account);
            QVERIFY2(wrong.isEmpty(), qPrintable(s.account + QStringLiteral(": ") + wrong.join(QLatin1Char(' '))));
        }
    }

    // An account created with each role the user administration offers signs in with that role's
    // rights: the keys its screens ask for, its rail, and no personal grant of another account.
    void createdAccountsHoldTheirRolesRights_data()
    {
        // The keys are those the role must have and need not be complete; the rail must match
        // exactly.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("rail");
        // No key is required here, so this row checks the rail and that nothing extra has slipped
        // in.
        QTest::newRow("EMPLOYEE") << "EMPLOYEE" << QStringList{} << QStringList{"HOME", "EQUIPMENT"};
        QTest::newRow("MAINTENANCE_WORKER") << "MAINTENANCE_WORKER"
                                            << QStringList{"maintenance.order.claim", "maintenance.order.execute", "warehouse.order.request"}
                                            << QStringList{"HOME", "EQUIPMENT"};
        QTest::newRow("WAREHOUSE_KEEPER") << "WAREHOUSE_KEEPER" << QStringList{"warehouse.order.approve", "warehouse.order.execute"}
                                          << QStringList{"HOME", "WAREHOUSE", "PROCUREMENT"};
        QTest::newRow("PURCHASER") << "PURCHASER"
                                   << QStringList{"procurement.task.hall", "procurement.task.accept", "procurement.task.execute",
                                                  "procurement.price.view"}
                                   << QStringList{"HOME", "PROCUREMENT"};
        QTest::newRow("LOGISTICS_WORKER") << "LOGISTICS_WORKER"
                                          << QStringList{"logistics.task.view", "logistics.task.accept", "logistics.transport.complete",
                                                         "logistics.terminal.view"}
                                          << QStringList{"HOME", "PROCUREMENT", "LOGISTICS"};
        // The only row with REPORT on its rail, which goes together with report.center.view; the
        // test checks that pair in both directions.
        QTest::newRow("DATA_CLERK") << "DATA_CLERK" << QStringList{"plant.data.submit", "mine.data.submit", "report.center.view"}
                                    << QStringList{"HOME", "REPORT"};
        QTest::newRow("MANAGER") << "MANAGER" << QStringList{"workfeed.view", "communication.chat.use"} << QStringList{"HOME"};
        QTest::newRow("ADMIN") << "ADMIN" << QStringList{"system.user.manage", "system.role.manage", "system.permission.manage"}
                               << QStringList{"HOME"};
    }
    void createdAccountsHoldTheirRolesRights()
    {
        // The new account is made through the same request the administration uses, then opened on
        // a desk, so the rights are seen as its user would have them.
        QFETCH(QString, role);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, rail);
        Desk d;
        // Personal grants of sample accounts that a copy of them would carry.
        d.c.auth.grantPermissions(2, {QStringLiteral("warehouse.stock.export")});
        // A second account gets a key that belongs to another role. Should rights be copied from a
        // person and not taken from the role, one of these two keys would turn up in the new
        // account.
        d.c.auth.grantPermissions(TestBackendAdmin::UserAdminId, {QStringLiteral("report.center.view")});
        // Only a super administrator creates accounts with keys the user administrator lacks.
        QVERIFY(d.c.ApiTestFixture::signIn(QStringLiteral("admin"), d.account(QStringLiteral("admin"))->password));
        const Json created = test::awaitTask(d.c.client->postJson(
            QStringLiteral("/api/v1/admin/users"),
            Json{{"employeeNo", "N-3001"}, {"displayName", "新员工 Esi"}, {"emailAddress", "n3001@dev.invalid"}, {"phoneNumber", "0244003001"},
                 {"role", toStd(role)}, {"workforceOrigin", "LOCAL"}, {"password", "new-account-1"}}));
        // The reply must name the role that was asked for; another role in its place would make
        // the checks below meaningless.
        QCOMPARE(created.value("role", std::string()), toStd(role));
        outcomeOf(d.c.client->logout());

        QVERIFY(d.open(QStringLiteral("N-3001")));
        const QSet<QString> asked = askedKeys();
        // What the backend grants is read beside what the session answers, as the session may
        // apply rules of its own to a key.
        const QStringList held = d.c.auth.effectivePermissions(created["id"].get<qint64>());
        for (const QString &key : keys) QVERIFY2(d.c.session->hasPermission(key), qPrintable(key));
        // A key that no screen asks for would be a right without effect, mostly a misspelt one.
        for (const QString &key : held) QVERIFY2(asked.contains(key), qPrintable(key));
        QVERIFY(!d.c.session->hasPermission(QStringLiteral("warehouse.stock.export")));
        // Two booleans are compared: the key must be there when the rail has the reports, and must
        // be absent when it has not. For the user administrator's row this catches the personal
        // grant made above.
        QCOMPARE(d.c.session->hasPermission(QStringLiteral("report.center.view")), rail.contains(QStringLiteral("REPORT")));
        QCOMPARE(d.desktop()->moduleCodes(), rail);
        QVERIFY2(errorViews(d.home()).isEmpty(), qPrintable(errorViews(d.home()).join(QLatin1Char(' '))));
    }

    // A role the user administration does not offer is refused, not given without rights.
    void unofferedRoleIsRefused()
    {
        Desk d;
        QVERIFY(d.c.ApiTestFixture::signIn(QStringLiteral("useradmin01"), d.account(QStringLiteral("useradmin01"))->password));
        // Only the role is wrong in this body, so a refusal can be put down to it and not to
        // another field.
        const RequestOutcome o = outcomeOf(d.c.client->postJson(
            QStringLiteral("/api/v1/admin/users"),
            Json{{"employeeNo", "N-3002"}, {"displayName", "新员工"}, {"emailAddress", "n3002@dev.invalid"}, {"phoneNumber", "0244003002"},
                 {"role", "SUPER_ADMIN"}, {"workforceOrigin", "LOCAL"}, {"password", "new-account-2"}}));
        QCOMPARE(o.status, 400);
        // The status alone does not say that nothing was stored, so the account is looked for as
        // well.
        QVERIFY(!d.account(QStringLiteral("N-3002")));
    }

    // New archives asked for never take the id of an archive record.
    void archiveRequestsTakeIdsOfTheirOwn()
    {
        Desk d;
        QVERIFY(d.c.ApiTestFixture::signIn(QStringLiteral("store01"), d.account(QStringLiteral("store01"))->password));
        // Materials and equipment go into one set, because a new id must differ from both kinds of
        // archive.
        QSet<qint64> taken;
        for (const Json &m : test::awaitTask(d.c.client->getJson(QStringLiteral("/api/v1/warehouse/materials"))))
            taken.insert(m["id"].get<qint64>());
        for (const Json &e : test::awaitTask(d.c.client->getJson(QStringLiteral("/api/v1/equipment")))) taken.insert(e["id"].get<qint64>());
        // The number of different ids before the requests, not the number of records.
        const qsizetype archives = taken.size();
        // Many in a row, so that a counter starting below existing ids would run into one of them.
        // The running number keeps the names apart.
        for (int i = 0; i < 80; ++i) {
            const Json body{{"name", "耐磨衬板 " + std::to_string(i)}, {"category", "耐磨件"}, {"unit", "块"}, {"reason", "新规格"},
                            {"archiveType", "SPARE_PART"}, {"siteId", 1}};
            const Json reply = test::awaitTask(d.c.client->postJson(QStringLiteral("/api/v1/procurement/material-requests"), body));
            taken.insert(reply["createdMaterialId"].get<qint64>());
        }
        // The set grows by 80 only if each new id is neither an old one nor given twice: from 60
        // it must reach 140, and a single repeat would leave 139.
        QCOMPARE(taken.size(), archives + 80);
    }

    // Each counted to-do tile of each account counts what the list it opens shows.
    void homeCountsAgreeWithTheirLists_data()
    {
        QTest::addColumn<QString>("employeeNo");
        // Accounts with the empty tile have no count to compare and get no row.
        for (const EntryPoints &e : expectedEntryPoints())
            if (!e.todos.contains(QStringLiteral("none"))) QTest::newRow(qPrintable(e.employeeNo)) << e.employeeNo;
    }
    void homeCountsAgreeWithTheirLists()
    {
        QFETCH(QString, employeeNo);
        Desk d;
        QVERIFY(d.open(employeeNo));
        const QStringList wrong = countMismatches(d, employeeNo);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    }

private:
    // The counted to-do tiles of the signed-in account whose count differs from what the list
    // it opens shows as waiting ("tile: count != listed").
    static QStringList countMismatches(Desk &d, const QString &employeeNo)
    {
        // Needs an open desk of that account: the badges come from its home page, the lists from
        // its own session. The id is used to leave out the account's own HR requests.
        const qint64 me = d.c.session->userId();
        auto read = [&d](const QString &path) { return test::awaitTask(d.c.client->getJson(path)); };
        // Counts the entries for which the rule holds. Each tile has its own idea of "waiting", so
        // the rule is passed in.
        auto count = [](const Json &list, const std::function<bool(const Json &)> &shown) {
            int n = 0;
            for (const Json &e : list) n += shown(e) ? 1 : 0;
            return n;
        };
        // A missing state is read as an empty text and therefore matches none of the named states.
        auto status = [](const Json &e) { return e.value("status", std::string()); };
        // Read once and shared by the tiles that are counted from it. The other lists are read
        // inside their functions, so an account without the tile never asks for a list it may have
        // no right to.
        const Json overview = read(QStringLiteral("/api/v1/field-operations/overview"));
        // What each tile's page lists as waiting for the account.
        const QHash<QString, std::function<int()>> listed{
            {QStringLiteral("taskHall"), [&] { return int(read(QStringLiteral("/api/v1/maintenance-orders/task-hall")).size()); }},
            {QStringLiteral("warehouse"),
             [&] { return count(read(QStringLiteral("/api/v1/warehouse/orders")), [&](const Json &o) { return status(o) == "PENDING_APPROVAL"; }); }},
            {QStringLiteral("procurement"),
             [&] { return count(read(QStringLiteral("/api/v1/procurement/requests")), [&](const Json &r) { return status(r) == "PENDING_APPROVAL"; }); }},
            {QStringLiteral("driver"), [&] {
                 // A task counts from before its assignment until it is finished; the four named
                 // states are the open ones.
                 return count(overview["driverTasks"], [&](const Json &t) {
                     return QStringList{"PENDING_ASSIGNMENT", "ASSIGNED", "ACCEPTED", "IN_PROGRESS"}.contains(toQString(status(t)));
                 });
             }},
            {QStringLiteral("logistics"),
             [&] { return count(overview["logisticsOrders"], [&](const Json &o) { return status(o) != "COMPLETED" && status(o) != "CANCELLED"; }); }},
            {QStringLiteral("hr"), [&] {
                 // Someone does not decide on a request they filed or on one that is about them,
                 // so both kinds are left out. Without this the leader's badge would seem too low.
                 return count(overview["hrRequests"], [&](const Json &r) {
                     // A request without a subject gives an empty object and then the user id 0,
                     // which equals no signed-in account, so only the applicant matters then.
                     return status(r) == "PENDING_APPROVAL" && r.value("applicantId", qint64(0)) != me &&
                            r.value("subject", Json::object()).value("userId", qint64(0)) != me;
                 });
             }},
            {QStringLiteral("support"), [&] { return count(overview["complaints"], [&](const Json &c) { return status(c) == "PENDING"; }); }},
        };
        QStringList wrong;
        for (const EntryPoints &e : expectedEntryPoints()) {
            if (e.employeeNo != employeeNo) continue;
            for (const QString &tile : e.todos) {
                if (tile == QLatin1String("none")) continue;
                // A tile without an entry in the table above is reported and not skipped, so a new
                // counted tile has to be added there. The list is read only for the tiles the
                // account has, right beside its badge.
                if (!listed.contains(tile)) wrong << tile + QStringLiteral(": no list");
                else if (const int shown = d.todoCount(tile), counted = listed[tile](); shown != counted)
                    wrong << QStringLiteral("%1: %2 != %3").arg(tile).arg(shown).arg(counted);
            }
        }
        // Empty means that all tiles agree; otherwise the caller prints the differences together.
        return wrong;
    }
};

// Gives the program its main() with an application object for the widgets. The include after it is
// needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSampleAccounts)
#include "tst_sample_accounts.moc"
