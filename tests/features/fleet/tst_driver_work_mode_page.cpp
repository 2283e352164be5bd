// The driver work mode against the test backend: starting work (with the task's START), loads,
// hauls with their QR display, ending with rows waiting, verification, restore after reopening,
// roles and the income tab.
#include "core/ids/client_ids.h"
#include "core/time/iso_time.h"
#include "features/fleet/driver_work_mode_page.h"
#include "support/reading_order.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/labels/barcode_reader.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/paste_scanner_page.h"
#include "widgets/qr_code_view.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString Prefix = QStringLiteral("/api/v1/field-operations");
// Built from Prefix, so the order of these two lines matters: constants of one source file are
// initialised from top to bottom.
const QString Workspace = Prefix + QStringLiteral("/driver-workspace");

// Stands in for real randomness so that client ids come out the same on each run. The counter is
// raised before use: from 40, a bound of 100 gives 41, then 42. The value wraps at the bound, so
// small bounds repeat quickly, and the bound must not be 0.
class CountingRandom final : public RandomSource {
public:
    quint64 below(quint64 bound) override { return (++m_next) % bound; }

private:
    quint64 m_next = 40;
};

// Gives an empty string for null, numbers and other non-string values, so a wrong type shows up as
// a failed comparison instead of an exception from get().
QString str(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

// Lists the keys in the order the Json object iterates them. The tests compare this with a
// QStringList, so an added, missing or reordered field in a request body makes them fail.
QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

// The signed-in client, the field-operations backend and a window whose navigator shows the page.
struct WorkMode : SignedInClient {
    // Accounts and sample workspaces are registered before signIn(), so the backend knows them
    // from the first request on. The animation time is a static setting: zero lets dialogs come
    // and go without delay, and the value stays in force after this object is gone.
    explicit WorkMode(const QString &employeeNo, const QString &password, bool sampleWorkspaces = false)
    {
        ModalBarrier::animationMs = 0;
        TestBackendFieldOperations::addSampleAccounts(auth);
        if (sampleWorkspaces) fieldOps.addSampleWorkspaces();
        signIn(employeeNo, password);
        // The home page lies beneath the work mode page, so that close() has something to return
        // to when it pops.
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        navigator.setFirstPage(home);
        navigator.resize(900, 1000);
        navigator.show();
    }

    // Shows the page and returns once it has initialised. By default the overview is built for
    // whoever is signed in now; a test passes overviewJson to give the page altered data while the
    // backend keeps its own. It can be called again after close(), or after another sign-in.
    DriverWorkModePage *open(std::optional<DriverTaskView> preselected = std::nullopt, std::optional<Json> overviewJson = {})
    {
        const FieldOperationsOverview overview =
            FieldOperationsOverview::fromJson(overviewJson.value_or(fieldOps.overview(session->userId())));
        page = new DriverWorkModePage(client.get(), session.get(), overview, preselected);
        // Set before the page is pushed, so that the ids it makes come from the test clock and the
        // counter. The counter starts afresh with each open().
        page->setClientIds(ClientIds(clock, std::make_shared<CountingRandom>()));
        closed = test::start(navigator.push(page));
        // qFatal rather than QVERIFY, because QVERIFY leaves the function with a plain return,
        // which does not compile where a value must be returned.
        if (!QTest::qWaitFor([this] { return page && page->isInitialized(); }, Wait)) qFatal("the page did not start");
        return page;
    }
    void close()
    {
        navigator.pop();
        // The QPointer turns null when the page is destroyed, so this waits for the real deletion,
        // not just for the page to leave the view.
        QVERIFY(QTest::qWaitFor([this] { return page.isNull(); }, Wait));
    }

    template <typename T = QPushButton>
    T *find(const QString &name) const
    {
        // Searches the whole tree below the navigator by object name, so dialogs and the QR
        // display are found as well. The type must fit too: a label asked for as a QPushButton
        // gives null.
        return navigator.findChild<T *>(name);
    }
    // Returns false for a missing or disabled button, so QVERIFY(w.click(...)) also checks that
    // the action is on offer. The button's handlers run before this returns, which is why tests of
    // refusals can look at the snack bar without waiting.
    bool click(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        if (!b || !b->isEnabled()) return false;
        b->click();
        return true;
    }
    // Empty when no snack bar is showing, so a comparison with an expected message fails instead
    // of crashing.
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    QColor snackColour() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->backgroundColour() : QColor();
    }
    // True when the page exists and neither an action nor a load is running. Tests wait for this
    // before counting reads or clicking on, since an action may be followed by a reload.
    bool settled() const { return page && !page->isBusy() && !page->isLoading(); }
    // Starts work on the page's task (the sample driver is not at work) and waits for the reload.
    void startWork() const
    {
        // The page must be open with a startable selection; otherwise the button is missing or
        // disabled and the run is aborted here, not at some later, less clear check.
        if (!click(QStringLiteral("startWorkButton"))) qFatal("work could not be started");
        if (!QTest::qWaitFor([this] { return page->isWorking() && settled(); }, Wait)) qFatal("work did not start");
    }
    // The id of the account's ACTIVE session at the backend.
    qint64 activeSessionId(qint64 accountId) const
    {
        const Json workspace = fieldOps.workspace(accountId);
        // A row without a status reads as an empty string and is passed over. The first ACTIVE row
        // wins, and 0 means there is none, so callers check for a value above 0.
        for (const Json &s : workspace["workSessions"])
            if (s.value("status", std::string()) == "ACTIVE") return s.value("id", qint64(0));
        return 0;
    }
    // Counts from the start of the test, including the reads made while opening. Tests therefore
    // note the number first and compare with that number plus one.
    int workspaceReads() const { return backend.count("GET", Workspace); }
    QList<TestRequest> posts(const QString &suffix) const { return backend.requests("POST", Prefix + suffix); }
    QStringList items(const QString &combo) const
    {
        // A missing combo box and an empty one both give an empty list.
        QStringList out;
        if (auto *c = find<QComboBox>(combo))
            for (int i = 0; i < c->count(); ++i) out.append(c->itemText(i));
        return out;
    }

    // Members are destroyed in reverse order: the navigator goes with its pages before fieldOps,
    // and both go before the base class, whose client and session the page was given as raw
    // pointers. Keep this order when adding members.
    TestBackendFieldOperations fieldOps{backend, auth};
    Navigator navigator;
    // A guarded pointer, because the page is deleted after a pop while this object lives on;
    // close() relies on it becoming null.
    QPointer<DriverWorkModePage> page;
    std::shared_ptr<test::Outcome<QVariant>> closed;
};

} // namespace

// Each test builds its own WorkMode, so accounts, queue and backend start afresh and only static
// settings carry over. A slot named with _data fills the table for the slot of the same name,
// which then runs once per row.
class TestDriverWorkModePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. Ten minutes (600000 ms) keeps a snack bar up long
    // enough to be read after the longest waits.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void startWorkOnline_data()
    {
        QTest::addColumn<qint64>("taskId");
        // Paths without the common prefix, in the order in which they must reach the backend.
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("accepted task is started first") << qint64(701) << QStringList{"/driver-tasks/701/action", "/driver-work-sessions"};
        QTest::newRow("task in progress is not started again") << qint64(702) << QStringList{"/driver-work-sessions"};
    }
    void startWorkOnline()
    {
        QFETCH(qint64, taskId);
        QFETCH(QStringList, writes);
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        std::optional<DriverTaskView> task;
        // Account 21 is driver01. The overview is parsed here only to obtain the task view that is
        // handed to open() as the preselection.
        const FieldOperationsOverview overview = FieldOperationsOverview::fromJson(w.fieldOps.overview(21));
        for (const DriverTaskView &t : overview.driverTasks())
            if (t.id() == taskId) task = t;
        QVERIFY(task);
        DriverWorkModePage *page = w.open(task);
        QCOMPARE(page->mode(), QStringLiteral("HAUL"));
        QVERIFY(!page->isWorking());
        // Taken after opening, so the one extra read expected below is the reload that follows the
        // start.
        const int reads = w.workspaceReads();
        QVERIFY(w.click(QStringLiteral("startWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(page->isWorking() && w.settled(), Wait);
        QCOMPARE(w.snack(), QStringLiteral("已开始工作，车辆和任务已锁定"));
        QTRY_COMPARE_WITH_TIMEOUT(w.workspaceReads(), reads + 1, Wait);

        QStringList seen;
        // Goes through the journal of all requests, because posts() looks at one path at a time
        // and could not show that START came before the session. Cutting off the prefix leaves,
        // for example, "/driver-tasks/701/action".
        for (const TestRequest &r : w.backend.journal())
            if (r.method == "POST" && r.path.startsWith(Prefix)) seen.append(r.path.mid(Prefix.size()));
        QCOMPARE(seen, writes);
        const QList<TestRequest> sessions = w.posts(QStringLiteral("/driver-work-sessions"));
        QCOMPARE(sessions.size(), 1);
        const Json body = sessions.first().json();
        QCOMPARE(keysOf(body), (QStringList{"taskId", "vehicleId", "clientEventId", "deviceId", "clientStartedAt"}));
        QCOMPARE(body["taskId"].get<qint64>(), taskId);
        QCOMPARE(body["vehicleId"].get<qint64>(), 601);
        QCOMPARE(str(body["deviceId"]), QStringLiteral("mobile-21"));
        // The page knows its session by the client event id it made itself, not by the backend's
        // number. That is what lets a session begin without a network.
        QCOMPARE(page->currentSessionId(), std::optional<QString>(str(body["clientEventId"])));
        // The id is the kind, the account, the clock's microseconds and a further part after the
        // last dash. The check works because the test clock reads the same now as at the click.
        QVERIFY(str(body["clientEventId"]).startsWith(QStringLiteral("work-21-%1-").arg(w.clock->nowMicros())));
        QVERIFY(str(body["clientStartedAt"]).endsWith(QLatin1Char('Z')));
        // Only the row with two writes sends START; reading first() for the other row would access
        // an empty list.
        if (writes.size() == 2) QCOMPARE(w.posts(QStringLiteral("/driver-tasks/701/action")).first().bodyText(), QStringLiteral(R"({"action":"START"})"));
        // Locked while working: the task, not the excavator.
        QVERIFY(!w.find<QComboBox>(QStringLiteral("taskDropdown"))->isEnabled());
        QVERIFY(w.find<QComboBox>(QStringLiteral("excavatorDropdown"))->isEnabled());
        QVERIFY(w.find(QStringLiteral("startHaulButton")));
    }

    // An offline start leaves two queued rows that depend on their order: the task is started
    // first, then the session is opened on it. The test checks that order in the queue and again
    // at the backend after syncing, along with the session's id.
    void acceptedTaskStartedOfflineReplaysInOrder()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        DriverWorkModePage *page = w.open();
        QCOMPARE(page->selectedTask()->id(), 701);
        w.backend.stop();
        QVERIFY(w.click(QStringLiteral("startWorkButton")));
        // Waits on isBusy() alone and not on settled(), as no reload from the stopped backend is
        // expected here.
        QTRY_VERIFY_WITH_TIMEOUT(page->isWorking() && !page->isBusy(), Wait);
        QCOMPARE(w.snack(), QStringLiteral("当前离线：开始工作已保存在本机，联网后自动同步"));
        QVERIFY(!page->localActivities().isEmpty());
        QCOMPARE(page->localActivities().first().title, QStringLiteral("开始工作"));
        QCOMPARE(page->localActivities().first().code, QStringLiteral("DT-20261214-001"));
        QCOMPARE(page->localActivities().first().status, QStringLiteral("待同步"));

        const QList<SyncQueueEntry> rows = w.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).path, Prefix + QStringLiteral("/driver-tasks/701/action"));
        QCOMPARE(rows.at(1).path, Prefix + QStringLiteral("/driver-work-sessions"));
        QVERIFY(rows.at(1).body);
        const QString eventId = str((*rows.at(1).body)["clientEventId"]);
        // The id in the queued body must equal the page's own, or a later end of work would name a
        // session the backend has never been told about.
        QCOMPARE(page->currentSessionId(), std::optional<QString>(eventId));
        QTRY_COMPARE_WITH_TIMEOUT(w.find<QLabel>(QStringLiteral("workModeConnectionText"))->text(),
                                  QStringLiteral("离线可用 · 2 条待同步"), Wait);

        // The result is checked because a backend that did not come back would make the sync below
        // fail for an unrelated reason.
        QVERIFY(w.backend.resume());
        test::awaitTask(w.client->syncPending(true));
        const QList<TestBackendFieldOperations::Event> events = w.fieldOps.events();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).path, Prefix + QStringLiteral("/driver-tasks/701/action"));
        QCOMPARE(events.at(1).path, Prefix + QStringLiteral("/driver-work-sessions"));
        // The replay sends the stored body, so the id made offline arrives unchanged and the
        // page's session still matches.
        QCOMPARE(str(events.at(1).body["clientEventId"]), eventId);
        QCOMPARE(keysOf(events.at(1).body), (QStringList{"taskId", "vehicleId", "clientEventId", "deviceId", "clientStartedAt"}));
        QCOMPARE(w.fieldOps.taskStatus(701), QStringLiteral("IN_PROGRESS"));
        QTRY_COMPARE_WITH_TIMEOUT(w.find<QLabel>(QStringLiteral("workModeConnectionText"))->text(),
                                  QStringLiteral("在线 · 数据已同步"), Wait);
    }

    // The form is rebuilt after the page is made: Tab still reads it before the bottom bar, for a
    // driver and for an account that switches between roles.
    void tabFollowsTheReadingOrder_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        // A loader has the load form alone, while checker01 has the verification form.
        QTest::newRow("loader") << QStringLiteral("loader01") << QStringLiteral("dev-password-6");
        QTest::newRow("roles switched") << QStringLiteral("checker01") << QStringLiteral("dev-password-7");
    }
    void tabFollowsTheReadingOrder()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        WorkMode w(employeeNo, password, true);
        DriverWorkModePage *page = w.open();
        // The form is rebuilt when the workspace arrives; checking earlier would look at the
        // widgets that are about to be replaced.
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Wait);
        w.navigator.activateWindow();
        // Keyboard focus moves only in an active window, so the order can be examined only after
        // this.
        QVERIFY(QTest::qWaitForWindowActive(&w.navigator));
        const QString fault = readingOrderFault(page);
        // The helper describes the first problem as text, and empty text means the order is right;
        // the text becomes the failure message.
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The excavator's side of the work: the session is tied to the excavator, and the truck may
    // change with each load. One load is sent online for task 701, the next is stored offline for
    // task 703.
    void loadsOnlineAndOffline()
    {
        WorkMode w(QStringLiteral("loader01"), QStringLiteral("dev-password-6"));
        DriverWorkModePage *page = w.open();
        QCOMPARE(page->mode(), QStringLiteral("LOAD"));
        QCOMPARE(page->selectedExcavator()->vehicleNo(), QStringLiteral("C-01")); // the loader's own excavator
        // Every driver's active task is offered to the excavator.
        QCOMPARE(w.items(QStringLiteral("taskDropdown")).size(), 3);
        QVERIFY(w.click(QStringLiteral("startWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(page->isWorking() && w.settled(), Wait);
        QCOMPARE(w.snack(), QStringLiteral("已开始工作：挖机已锁定，每装一车可更换被装车辆"));
        const Json start = w.posts(QStringLiteral("/driver-work-sessions")).first().json();
        // A loader's session names no task, since the task belongs to the single load. Its vehicle
        // is the excavator, 611, where a driver's session carries the truck.
        QVERIFY(start["taskId"].is_null());
        QCOMPARE(start["vehicleId"].get<qint64>(), 611);
        // The reverse of the driver's lock: here the excavator is fixed and the task stays open to
        // change.
        QVERIFY(!w.find<QComboBox>(QStringLiteral("excavatorDropdown"))->isEnabled());

        QVERIFY(w.click(QStringLiteral("recordLoadButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.posts(QStringLiteral("/driver-load-events")).size() == 1 && w.settled(), Wait);
        // The visible code is excavator number, truck number and time. The test clock stands
        // still, so the same hhmm serves for both loads.
        const QString hhmm = driverwork::hhmm(w.clock->nowUtc());
        QCOMPARE(w.snack(), QStringLiteral("装车完成：C-01-矿A-1021-") + hhmm);
        const Json load = w.posts(QStringLiteral("/driver-load-events")).first().json();
        QCOMPARE(keysOf(load), (QStringList{"taskId", "excavatorVehicleId", "clientEventId", "deviceId", "clientOccurredAt"}));
        QCOMPARE(load["taskId"].get<qint64>(), 701);
        QCOMPARE(load["excavatorVehicleId"].get<qint64>(), 611);
        QVERIFY(str(load["clientEventId"]).startsWith(QStringLiteral("load-22-")));

        // The next truck, while the excavator stays; stored while the network is away.
        auto *tasks = w.find<QComboBox>(QStringLiteral("taskDropdown"));
        QVERIFY(tasks && tasks->isEnabled());
        const int other = tasks->findText(QStringLiteral("GT-8866-21 · 北山采场1号台阶 → 北山原矿堆场"));
        // findText() gives -1 when no entry matches, and selecting index -1 would clear the combo
        // box.
        QVERIFY(other >= 0);
        tasks->setCurrentIndex(other);
        // setCurrentIndex() from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the signal is sent by hand to make the page take the choice.
        Q_EMIT tasks->activated(other);
        QCOMPARE(page->selectedTask()->id(), 703);
        QCOMPARE(page->selectedExcavator()->vehicleNo(), QStringLiteral("C-01"));
        w.backend.stop();
        QVERIFY(w.click(QStringLiteral("recordLoadButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->localActivities().isEmpty() && !page->isBusy(), Wait);
        QCOMPARE(w.snack(), QStringLiteral("装车完成：已保存在本机，联网后自动匹配"));
        const driverwork::LocalActivity row = page->localActivities().first();
        QCOMPARE(row.title, QStringLiteral("完成装车"));
        // The code follows the newly chosen truck, GT-8866-21, while the excavator part is still
        // C-01.
        QCOMPARE(row.code, QStringLiteral("C-01-GT-8866-21-") + hhmm);
        QCOMPARE(row.status, QStringLiteral("离线待同步"));
        QVERIFY(w.backend.resume());
    }

    void haulOnlineShowsTheCodeThenReloads()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"), true);
        DriverWorkModePage *page = w.open();
        QVERIFY(!page->isWorking()); // the morning's session has ended
        w.startWork();
        // The backend's number for the session. The haul body must carry this number, not the
        // client event id that the page uses as its session id.
        const qint64 session = w.activeSessionId(21);
        QVERIFY(session > 0);
        const int reads = w.workspaceReads();
        QVERIFY(w.click(QStringLiteral("startHaulButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.find<QWidget>(QStringLiteral("haulQrDisplay")), Wait);
        QCOMPARE(w.find<QLabel>(QStringLiteral("haulQrHint"))->text(), QStringLiteral("请在开始运载后 10 分钟内扫码"));

        const QList<TestRequest> hauls = w.posts(QStringLiteral("/driver-haul-events"));
        QCOMPARE(hauls.size(), 1);
        const Json body = hauls.first().json();
        QCOMPARE(keysOf(body), (QStringList{"taskId", "sessionId", "excavatorVehicleId", "clientEventId", "qrPayload", "deviceId",
                                            "clientOccurredAt"}));
        QCOMPARE(body["sessionId"].get<qint64>(), session);
        const QString payload = str(body["qrPayload"]);
        const QStringList pieces = payload.split(QLatin1Char('|'));
        // Checked before pieces.at(10) is read below.
        QCOMPARE(pieces.size(), 11);
        // The marker, the haul's own event id, task 701, excavator 611 with its number, truck 601
        // with its number, account 21 and the time in milliseconds must stand at fixed places. The
        // eleventh piece is copied from the payload itself, so only its presence is tested.
        const QStringList expected{QStringLiteral("TAVIK1"), str(body["clientEventId"]), "3", "701", "611", "C-01", "601",
                                   QStringLiteral("矿A-1021"), "21", QString::number(w.clock->nowMillis()), pieces.at(10)};
        QCOMPARE(pieces, expected);
        QCOMPARE(str(body["clientOccurredAt"]), formatIsoUtc(w.clock->nowUtc()));
        const QString code = QStringLiteral("C-01-矿A-1021-") + driverwork::hhmm(w.clock->nowUtc());
        QCOMPARE(w.find<QLabel>(QStringLiteral("haulQrVisibleCode"))->text(), code);
        // Decodes the pixels the widget has drawn, which proves that the code on screen holds
        // exactly the text that was sent, Chinese characters included.
        const auto decoded = test::readSymbol(w.find<QrCodeView>(QStringLiteral("haulQrCode"))->grab().toImage(), test::Symbology::Qr);
        QVERIFY(decoded);
        QCOMPARE(QString::fromUtf8(*decoded), payload);

        // No reload while the display is open; one after it closes.
        QCOMPARE(w.workspaceReads(), reads);
        // A haul that reached the backend leaves no local row; otherwise it would be listed twice
        // after the reload.
        QVERIFY(page->localActivities().isEmpty());
        QVERIFY(w.click(QStringLiteral("haulQrDoneButton")));
        QTRY_COMPARE_WITH_TIMEOUT(w.workspaceReads(), reads + 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled() && !w.find<QWidget>(QStringLiteral("haulQrDisplay")), Wait);
        // The sent haul is listed from the backend, tappable to show the same code again.
        int listed = 0;
        // Each card carries its payload as a property. Exactly one must match: none would mean the
        // haul is not listed, two that it is shown as both a local and a backend record.
        for (QWidget *card : w.find<QWidget>(QStringLiteral("workModeRecordsTab"))->findChildren<QWidget *>(QStringLiteral("recordCard")))
            if (card->property("recordQrPayload").toString() == payload) ++listed;
        QCOMPARE(listed, 1);
    }

    void haulOfflineShowsTheOfflineCodeWithoutReload()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"), true);
        DriverWorkModePage *page = w.open();
        w.startWork();
        // Stopped only after the work has started online, so the haul is the single row in the
        // queue.
        w.backend.stop();
        QVERIFY(w.click(QStringLiteral("startHaulButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.find<QWidget>(QStringLiteral("haulQrDisplay")), Wait);
        QCOMPARE(w.find<QLabel>(QStringLiteral("haulQrHint"))->text(), QStringLiteral("离线二维码已生成 · 记录不会丢失"));
        QCOMPARE(page->localActivities().size(), 1);
        const driverwork::LocalActivity row = page->localActivities().first();
        QCOMPARE(row.title, QStringLiteral("开始运载"));
        QCOMPARE(row.status, QStringLiteral("离线待同步"));
        const QList<SyncQueueEntry> rows = w.rows();
        QCOMPARE(rows.size(), 1);
        // The local row keeps the very payload that waits in the queue, so a code shown again from
        // the list agrees with what the backend later receives.
        QCOMPARE(row.qrPayload, std::optional<QString>(str((*rows.first().body)["qrPayload"])));

        QVERIFY(!w.navigator.maybePop()); // the back action does not close it
        QVERIFY(w.find<QWidget>(QStringLiteral("haulQrDisplay")));

        // The backend answers again before the display is closed, so a reload caused by closing
        // would be counted. With the refresh below, the total would then be reads + 2 instead of
        // reads + 1.
        QVERIFY(w.backend.resume());
        const int reads = w.workspaceReads();
        QVERIFY(w.click(QStringLiteral("haulQrCloseButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.find<QWidget>(QStringLiteral("haulQrDisplay")), Wait);
        // The refresh button is the next read: nothing was read in between.
        QVERIFY(w.click(QStringLiteral("workModeRefreshButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.workspaceReads() > reads && w.settled(), Wait);
        QCOMPARE(w.workspaceReads(), reads + 1);
    }

    // The payload is split at "|", so a truck number such as 矿A|1021 would turn eleven pieces into
    // twelve and shift the ones after it. The page must refuse before anything is sent or shown.
    void haulRefusesANumberWithTheSeparator()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"), true);
        Json overview = w.fieldOps.overview(21);
        // Only the copy handed to the page is changed; the backend's own tasks keep their numbers.
        for (Json &t : overview["driverTasks"]) t["vehicleNo"] = "矿A|1021";
        DriverWorkModePage *page = w.open(std::nullopt, overview);
        w.startWork();
        QVERIFY(w.click(QStringLiteral("startHaulButton")));
        // No wait is needed: the refusal happens inside the click. The message quotes the
        // offending number so that the user can tell which one it is.
        QVERIFY(w.snack().contains(QStringLiteral("“矿A|1021”")));
        QCOMPARE(w.snackColour(), QColor(0xB3, 0x26, 0x1E));
        QVERIFY(!w.find<QWidget>(QStringLiteral("haulQrDisplay")));
        QVERIFY(w.posts(QStringLiteral("/driver-haul-events")).isEmpty());
        // A refusal must not leave the page busy, or its other actions would stay blocked.
        QVERIFY(!page->isBusy());
    }

    void endingWithRowsWaitingAsksFirst()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"), true);
        DriverWorkModePage *page = w.open();
        w.startWork();
        // Kept now because the page drops its id when the work ends, and the end request must have
        // named this session.
        const std::optional<QString> session = page->currentSessionId();
        QVERIFY(session);
        // These rows have nothing to do with field operations. The warning counts all that waits
        // in the client's queue, not just this page's records.
        for (int i = 0; i < 3; ++i)
            w.queueOffline(QStringLiteral("/api/v1/work-feed/likes"), Json{{"n", i}});
        QTRY_COMPARE_WITH_TIMEOUT(w.client->pendingCount(), 3, Wait);

        QVERIFY(w.click(QStringLiteral("endWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.find<QLabel>(QStringLiteral("endWorkDialogText")), Wait);
        QVERIFY(w.find<QLabel>(QStringLiteral("endWorkDialogText"))->text().contains(QStringLiteral("本机还有 3 条记录未上传")));
        QVERIFY(w.click(QStringLiteral("endWorkCancelButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.find<QWidget>(QStringLiteral("endWorkDialog")), Wait);
        QVERIFY(page->isWorking());
        // Cancelling must leave no trace: the session goes on and no end request has been sent.
        QVERIFY(w.posts(QStringLiteral("/driver-work-sessions/end")).isEmpty());

        QVERIFY(w.click(QStringLiteral("endWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.find<QWidget>(QStringLiteral("endWorkConfirmButton")), Wait);
        QVERIFY(w.click(QStringLiteral("endWorkConfirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isWorking() && !page->isBusy(), Wait);
        QCOMPARE(w.snack(), QStringLiteral("本次工作已结束"));
        QCOMPARE(page->currentSessionId(), std::nullopt);
        const QList<TestRequest> ends = w.posts(QStringLiteral("/driver-work-sessions/end"));
        QCOMPARE(ends.size(), 1);
        QCOMPARE(keysOf(ends.first().json()), (QStringList{"clientEventId", "clientEndedAt"}));
        // The session is ended by the id the client gave it, so the same body works for a session
        // whose backend number is not known.
        QCOMPARE(str(ends.first().json()["clientEventId"]), *session);
        QVERIFY(w.find(QStringLiteral("startWorkButton")));
    }

    void verification_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        // Filled only where the scan is stored on the device; the test also takes it as the sign
        // that one queue row and one local activity must exist. "%2" is replaced by the time of
        // the scan.
        QTest::addColumn<QString>("localCode"); // empty: no local row
        // "%1" stands for the text of a haul the backend knows.
        QTest::newRow("known haul") << "  %1\n" << false << "核对成功：三方匹配，已计为有效一趟" << true << "";
        QTest::newRow("unknown haul") << "TAVIK1|haul-9-1-1|3|1|2|C-09|3|矿X-0000|9|1765700000000|5" << false
                                      << "扫码成功，已计为有效一趟" << true << "";
        // The local code is built from the payload alone: its sixth piece C-09 and its eighth
        // piece 矿X-0000, followed by the clock's time.
        QTest::newRow("offline") << "TAVIK1|haul-9-1-1|3|1|2|C-09|3|矿X-0000|9|1765700000000|5" << true
                                 << "已在本机计为有效一趟；联网后自动完成三方核对" << false << "C-09-矿X-0000-%2";
        QTest::newRow("another kind of text") << "ATTENDANCE|abc" << false << "这不是运载核对二维码" << false << "";
        // Offline on purpose, as is the next row: the same refusal without a backend shows that
        // the format is checked on the device, and that a bad code is not queued.
        QTest::newRow("prefix but seven pieces") << "TAVIK1|h|3|1|2|C-09|3" << true << "这不是运载核对二维码" << false << "";
        // This one has all eleven pieces and passes the count; it fails because the fourth, "x",
        // should be a number.
        QTest::newRow("prefix but ids not numbers") << "TAVIK1|h|3|x|2|C-09|3|矿X|9|1|5" << true << "这不是运载核对二维码" << false
                                                    << "";
    }
    void verification()
    {
        QFETCH(QString, entered);
        QFETCH(bool, offline);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        QFETCH(QString, localCode);
        WorkMode w(QStringLiteral("checker01"), QStringLiteral("dev-password-7"), true);
        // Taken from the sample workspace of account 21, so the backend can match the scan with a
        // haul it already has.
        const QString known = str(w.fieldOps.workspace(21)["haulEvents"][0]["qrPayload"]);
        entered.replace(QStringLiteral("%1"), known);
        DriverWorkModePage *page = w.open();
        QCOMPARE(page->mode(), QStringLiteral("VERIFY"));
        // checker01 has a single role here, so there is nothing to switch between.
        QVERIFY(!w.find<QWidget>(QStringLiteral("workModeSwitcher")));
        const int reads = w.workspaceReads();
        // After opening, so the page has loaded its data and only the scan itself meets the
        // missing network.
        if (offline) w.backend.stop();

        QVERIFY(w.click(QStringLiteral("scanVerifyButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.find<QLineEdit>(QStringLiteral("pasteScannerField")), Wait);
        QVERIFY(w.click(QStringLiteral("pasteScannerConfirm"))); // empty: the page stays
        QVERIFY(w.find<QWidget>(QStringLiteral("haulScannerPage")));
        w.find<QLineEdit>(QStringLiteral("pasteScannerField"))->setText(entered);
        QVERIFY(w.click(QStringLiteral("pasteScannerConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(w.snack(), message, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && !w.find<QWidget>(QStringLiteral("haulScannerPage")), Wait);

        const QList<TestRequest> verifications = w.posts(QStringLiteral("/driver-haul-events/verify"));
        QCOMPARE(verifications.size(), sent ? 1 : 0);
        if (sent) {
            const Json body = verifications.first().json();
            QCOMPARE(keysOf(body), (QStringList{"qrPayload", "clientEventId", "deviceId", "clientScannedAt"}));
            QCOMPARE(str(body["qrPayload"]), entered.trimmed());
            QVERIFY(str(body["clientEventId"]).startsWith(QStringLiteral("scan-23-")));
            QTRY_COMPARE_WITH_TIMEOUT(w.workspaceReads(), reads + 1, Wait);
        }
        const bool queued = !localCode.isEmpty();
        QCOMPARE(w.rows().size(), queued ? 1 : 0);
        QCOMPARE(page->localActivities().size(), queued ? 1 : 0);
        if (queued) {
            // replace() changes the string in place, hence the copy.
            QCOMPARE(page->localActivities().first().code, QString(localCode).replace(QStringLiteral("%2"),
                                                                                     driverwork::hhmm(w.clock->nowUtc())));
            QCOMPARE(page->localActivities().first().status, QStringLiteral("本机有效·待同步"));
        }
        if (offline) QVERIFY(w.backend.resume());
    }

    // Work begun and recorded offline must survive closing the page. The backend stays stopped
    // from the start of work until the end, so the second page can take its state only from what
    // the device has stored.
    void reopeningOfflineRestoresTheWork()
    {
        WorkMode w(QStringLiteral("loader01"), QStringLiteral("dev-password-6"));
        w.open();
        w.backend.stop();
        QVERIFY(w.click(QStringLiteral("startWorkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(w.page->isWorking() && !w.page->isBusy(), Wait);
        const std::optional<QString> session = w.page->currentSessionId();
        QVERIFY(session);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(w.click(QStringLiteral("recordLoadButton")));
            // The start of work is already the first row, so the list holds 2 rows after the first
            // load and 3 after the second.
            QTRY_COMPARE_WITH_TIMEOUT(w.page->localActivities().size(), 2 + i, Wait);
            QTRY_VERIFY_WITH_TIMEOUT(!w.page->isBusy(), Wait);
        }
        w.close();

        // open() takes the overview from the test backend object directly, not over the network,
        // which is why it works while the backend is stopped.
        DriverWorkModePage *page = w.open();
        QVERIFY(page->isWorking());
        QCOMPARE(page->currentSessionId(), session);
        QStringList titles;
        for (const driverwork::LocalActivity &a : page->localActivities()) titles.append(a.title);
        // Newest first: both loads come before the start of work.
        QCOMPARE(titles, (QStringList{"完成装车", "完成装车", "开始工作"}));
        QCOMPARE(page->localActivities().last().code, *session);
        QVERIFY(w.find(QStringLiteral("recordLoadButton")));
        QVERIFY(w.backend.resume());
    }

    void rolesAndOffers()
    {
        WorkMode w(QStringLiteral("driver01"), QStringLiteral("dev-password-5"));
        // The permissions are given in another order than the switcher shows them, so the check
        // below proves that the page sets the order itself.
        w.addAccount(40, QStringLiteral("allroles"), {QStringLiteral("HOME")},
                     {QStringLiteral("driver.haul.verify"), QStringLiteral("driver.load.record"), QStringLiteral("driver.haul.start")});
        // A driver sees only his own active tasks.
        w.open();
        QCOMPARE(w.items(QStringLiteral("taskDropdown")),
                 (QStringList{QStringLiteral("矿A-1021 · 北山采场1号台阶 → 北山原矿堆场"), QStringLiteral("矿A-1021 · 北山采场1号台阶 → 北山排土场")}));
        QCOMPARE(w.items(QStringLiteral("excavatorDropdown")),
                 (QStringList{QStringLiteral("C-01 · 三一 SY365H"), QStringLiteral("C-02 · 挖掘机"), QStringLiteral("C-03 · 卡特 336")}));
        QVERIFY(!w.find<QWidget>(QStringLiteral("workModeSwitcher")));
        w.close();

        // open() builds the overview for the signed-in account, so after this change the second
        // page sees account 40's data instead of the driver's.
        test::awaitTask(w.client->logout());
        w.signIn(QStringLiteral("allroles"));
        DriverWorkModePage *page = w.open();
        auto *switcher = w.find<SegmentedButton>(QStringLiteral("workModeSwitcher"));
        QVERIFY(switcher);
        QCOMPARE(switcher->values(), (QStringList{"HAUL", "LOAD", "VERIFY"}));
        QCOMPARE(page->mode(), QStringLiteral("HAUL"));
        QVERIFY(w.items(QStringLiteral("taskDropdown")).isEmpty()); // no task of this user
        // Without a task the button is disabled, whereas a missing excavator leaves it enabled and
        // is refused at the click, as startingWithoutAnExcavatorIsRefused() shows.
        QVERIFY(!w.find(QStringLiteral("startWorkButton"))->isEnabled());
        const int reads = w.workspaceReads();
        // Sent by hand in place of a user's choice. The mode changes at once, and one read of the
        // workspace follows.
        Q_EMIT switcher->selectionChanged(QStringLiteral("VERIFY"));
        QCOMPARE(page->mode(), QStringLiteral("VERIFY"));
        QVERIFY(w.find(QStringLiteral("scanVerifyButton")));
        QTRY_COMPARE_WITH_TIMEOUT(w.workspaceReads(), reads + 1, Wait);
    }

    void startingWithoutAnExcavatorIsRefused()
    {
        WorkMode w(QStringLiteral("loader01"), QStringLiteral("dev-password-6"));
        Json overview = w.fieldOps.overview(22);
        Json trucks = Json::array();
        for (const Json &v : overview["vehicles"])
            if (v.value("categoryName", std::string()) != "挖掘机") trucks.push_back(v);
        overview["vehicles"] = trucks;
        DriverWorkModePage *page = w.open(std::nullopt, overview);
        QVERIFY(page->selectedTask());
        QVERIFY(!page->selectedExcavator());
        QVERIFY(w.click(QStringLiteral("startWorkButton")));
        QCOMPARE(w.snack(), QStringLiteral("请先选择任务和车辆"));
        QCOMPARE(w.snackColour(), QColor(0xB3, 0x26, 0x1E));
        QVERIFY(!page->isWorking());
        QVERIFY(w.posts(QStringLiteral("/driver-work-sessions")).isEmpty());
    }

    void incomeTab_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QStringList>("amounts"); // estimated, base, trips, loads, adjustment
        QTest::addColumn<QString>("mode");
        // QTestData turns plain string literals into QString, so they fit the QString columns.
        QTest::newRow("no wage") << "driver01" << "dev-password-5" << false
                                 << QStringList{"GHS 0.00", "GHS 0.00", "GHS 0.00", "GHS 0.00", "GHS 0.00"} << "固定工资";
        // The estimate is the sum of the parts: 1200.00 + 216.00 + 0.00 - 25.50 = 1390.50. The
        // negative adjustment is shown with its sign after the currency.
        QTest::newRow("per trip") << "driver01" << "dev-password-5" << true
                                  << QStringList{"GHS 1390.50", "GHS 1200.00", "GHS 216.00", "GHS 0.00", "GHS -25.50"} << "按有效趟次";
    }
    void incomeTab()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(bool, sample);
        QFETCH(QStringList, amounts);
        QFETCH(QString, mode);
        WorkMode w(employeeNo, password, sample);
        w.open();
        QVERIFY(w.click(QStringLiteral("workModeTab_income")));
        QCOMPARE(w.page->currentTab(), 2);
        QStringList shown;
        // The names follow the order of the amounts column, since the two lists are compared place
        // by place.
        for (const char *name : {"estimatedAmount", "moneyRow_baseAmount", "moneyRow_tripsAmount", "moneyRow_loadsAmount",
                                 "moneyRow_adjustmentAmount"}) {
            auto *label = w.find<QLabel>(QString::fromLatin1(name));
            // A missing label becomes "-", so the failed comparison shows which amount is absent
            // instead of crashing on a null pointer.
            shown.append(label ? label->text() : QStringLiteral("-"));
        }
        QCOMPARE(shown, amounts);
        QVERIFY(w.find<QLabel>(QStringLiteral("wageModeLine"))->text().contains(mode));
    }
};

// Supplies main() and the application object. The .moc include after it is needed because a class
// with Q_OBJECT is defined in this .cpp file rather than in a header.
QTEST_MAIN(TestDriverWorkModePage)
#include "tst_driver_work_mode_page.moc"
