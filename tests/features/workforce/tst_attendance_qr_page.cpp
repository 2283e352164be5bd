// The attendance page against the test backend: buttons by the dashboard's flags, the offered
// locations, issuing a code online and offline with its rotating display, pasting a code to
// punch, and the site leader's decision on pending scans.
#include "core/ids/client_ids.h"
#include "features/workforce/attendance_code.h"
#include "core/api/queue_bookkeeping.h"
#include "features/workforce/attendance_qr_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_workforce.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/labels/barcode_reader.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/qr_code_view.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Common prefix of the attendance endpoints; posts() appends the last part.
const QString Hr = QStringLiteral("/api/v1/field-operations/hr/attendance");

// The first draw is 41 and each further one is higher by one before the bound is applied. Ids made
// in a row thus differ even when the clock has not moved between them.
class CountingRandom final : public RandomSource {
public:
    quint64 below(quint64 bound) override { return (++m_next) % bound; }

private:
    quint64 m_next = 40;
};

// Keeps the iteration order, so the checks on request bodies cover the order of the keys too.
QStringList keysOf(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Runs the attendance page on a navigator against the test backend, with one page open at a time.
// The usual course is open() for an account, then click(), issue() or paste(), then a wait for a
// label, a message or settled(). Calling open() again changes the account while backend data and
// clock carry on, which lets one test play several people.
struct Attendance : SignedInClient {
    Attendance()
    {
        // Without the animation the barrier behind a dialog costs the tests no time. The setting
        // is static and stays in force after this object is gone.
        ModalBarrier::animationMs = 0;
        TestBackendFieldOperations::addSampleAccounts(auth);
        TestBackendWorkforce::addSampleAccounts(auth);
        locations.addSampleLocations();
        // The backend judges the age of a code by the same clock the client uses. Moving the clock
        // in a test therefore ages a code for both sides.
        workforce.setClock([c = clock] { return c->nowMillis(); });
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        // Sits at the bottom of the stack, so close() can pop everything above it.
        navigator.setFirstPage(home);
        navigator.resize(900, 1000);
        // The window has to be shown, because click() refuses buttons that are not visible.
        navigator.show();
    }

    // Opens the page as the given employee and returns once it has loaded. The navigator holds the
    // page; the returned pointer is good until the next open() or close().
    AttendanceQrPage *open(const QString &employeeNo)
    {
        // The old page must be gone before the account changes, otherwise two pages with the same
        // object names would exist and find() could return the wrong one.
        if (page) close();
        signIn(employeeNo, passwordOf(employeeNo));
        page = new AttendanceQrPage(client.get(), session.get());
        // Set before the page is pushed, so the ids and tokens it makes come from the counting
        // source and the fake clock.
        page->setClientIds(ClientIds(clock, std::make_shared<CountingRandom>()), std::make_shared<CountingRandom>());
        closed = test::start(navigator.push(page));
        // QVERIFY cannot be used in a function that returns a value, so a page that does not load
        // ends the run here.
        if (!QTest::qWaitFor([this] { return settled(); }, Wait)) qFatal("the page did not load");
        return page;
    }
    // An employee number other than the two named here is treated as the worker's.
    static QString passwordOf(const QString &employeeNo)
    {
        if (employeeNo == QLatin1String("lead01")) return QStringLiteral("dev-password-12");
        if (employeeNo == QLatin1String("super01")) return QStringLiteral("dev-password-13");
        return QStringLiteral("dev-password-14");
    }
    void close()
    {
        while (navigator.depth() > 1) navigator.pop();
        // The pointer clears itself when the page is deleted, which may need a turn of the event
        // loop after the pop. A failure returns from close() only; the caller carries on with the
        // test marked as failed.
        QVERIFY(QTest::qWaitFor([this] { return page.isNull(); }, Wait));
    }

    // Searches by object name through everything below the navigator, dialogs included, and gives
    // null if nothing matches. Hidden widgets are found as well, so a test that cares about
    // visibility has to ask for it.
    template <typename T = QPushButton>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }
    bool click(const QString &name) const
    {
        auto *b = find<QAbstractButton>(name);
        // click() on a disabled button does nothing and reports nothing. This check turns that
        // case into a false result which the test can verify.
        if (!b || !b->isEnabled() || !b->isVisible()) return false;
        b->click();
        return true;
    }
    QString label(const QString &name) const
    {
        auto *l = find<QLabel>(name);
        // A missing label reads as empty text, so a comparison fails with a readable difference
        // instead of a crash.
        return l ? l->text() : QString();
    }
    // Empty when no message is showing, which the offline test uses to check that none appeared.
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }
    // True once the page exists and neither loads nor works on a request. Tests wait for this
    // before they read the page or change the account.
    bool settled() const { return page && !page->isBusy() && !page->isLoading(); }
    QList<TestRequest> posts(const QString &suffix) const { return backend.requests("POST", Hr + suffix); }

    // Issues a code through the dialog and returns the display page.
    detail::AttendanceQrDisplayPage *issue(const QString &punchLabel = {})
    {
        // A step that fails ends the helper with null, so callers verify the returned pointer
        // before using it.
        if (!click(QStringLiteral("attendanceIssueButton"))) return nullptr;
        if (!QTest::qWaitFor([this] { return find<QWidget>(QStringLiteral("issueAttendanceDialog")); }, Wait)) return nullptr;
        // An empty label leaves the punch type as the dialog offers it.
        if (!punchLabel.isEmpty()) {
            auto *combo = find<QComboBox>(QStringLiteral("issuePunchTypeCombo"));
            if (!combo) return nullptr;
            combo->setCurrentIndex(combo->findText(punchLabel));
        }
        auto *location = find<QComboBox>(QStringLiteral("issueLocationCombo"));
        if (!location) return nullptr;
        // The dialog preselects a location only in some cases, and submitting without one sends
        // nothing. A preselected location is left alone.
        if (location->currentIndex() < 0) location->setCurrentIndex(0);
        if (!click(QStringLiteral("issueSubmitButton"))) return nullptr;
        // The wait below assigns this pointer at each attempt. On a timeout it stays null, which
        // already tells the caller, so the result of the wait is ignored.
        detail::AttendanceQrDisplayPage *display = nullptr;
        (void)QTest::qWaitFor([&] { return (display = find<detail::AttendanceQrDisplayPage>(QStringLiteral("attendanceQrDisplayPage"))); }, Wait);
        return display;
    }

    // Pastes a text into the scanner page and submits it.
    bool paste(const QString &text)
    {
        if (!click(QStringLiteral("attendanceScanButton"))) return false;
        // Filled in by the wait, because the scanner page may appear only after the event loop has
        // run.
        QPlainTextEdit *field = nullptr;
        if (!QTest::qWaitFor([&] { return (field = find<QPlainTextEdit>(QStringLiteral("attendanceScannerField"))); }, Wait))
            return false;
        field->setPlainText(text);
        // Tells only that the button was pressed. The outcome comes later, so callers wait for the
        // message.
        return click(QStringLiteral("attendanceScannerSubmit"));
    }

    // The order matters: workforce takes a reference to fieldOps, so fieldOps has to be
    // constructed first and destroyed last.
    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendWorkforce workforce{backend, auth, fieldOps};
    TestBackendLocations locations{backend, auth};
    // Declared after the backends and therefore destroyed before them. The client and session that
    // the page points to belong to the base class and outlive it as well.
    Navigator navigator;
    QPointer<AttendanceQrPage> page;
    std::shared_ptr<test::Outcome<QVariant>> closed;
};

} // namespace

// Each test builds its own Attendance, so accounts, pending scans and queued rows do not carry
// over. Static settings do, which is why init() sets them again.
class TestAttendanceQrPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Ten minutes, far longer than a test waits, so a message cannot vanish before snack() has
        // read it.
        SnackBar::defaultDurationMs = 600000;
        // Undoes the 20 ms set by the test of the display's tick, whatever order the tests run in.
        detail::AttendanceQrDisplayPage::tickMs = 1000;
    }

    // Each row pairs a dashboard with the widgets it must produce; what a row does not list must
    // be absent.
    void buttonsFollowTheFlags_data()
    {
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<QStringList>("shown");
        const QString challenge = QStringLiteral(R"("randomChallenge":{"status":"ACTIVE","passedByCurrentUser":false})");
        QTest::newRow("none") << QStringLiteral("{%1}").arg(challenge) << QStringList{"attendanceChallengeCard"};
        // A flag counts only as JSON true. The text "true" and the number 1 leave the buttons
        // hidden, just as a missing flag does.
        QTest::newRow("texts do not count")
            << QStringLiteral(R"({"canIssue":"true","canScan":"true","canConfirm":1,%1})").arg(challenge)
            << QStringList{"attendanceChallengeCard"};
        // The button inside the challenge card needs both an active challenge and the right to
        // issue. The first row has the challenge alone and shows the card without it.
        QTest::newRow("issue") << QStringLiteral(R"({"canIssue":true,%1})").arg(challenge)
                               << QStringList{"attendanceChallengeCard", "attendanceIssueButton", "attendanceChallengeIssueButton"};
        // No challenge means no card. The confirmation section appears with the flag even when
        // nothing is pending, and then holds a notice.
        QTest::newRow("scan and confirm") << QStringLiteral(R"({"canScan":true,"canConfirm":true})")
                                          << QStringList{"attendanceScanButton", "attendanceConfirmationSection", "attendanceNoPending"};
    }
    void buttonsFollowTheFlags()
    {
        QFETCH(QString, dashboard);
        QFETCH(QStringList, shown);
        Attendance a;
        // Set before the page opens, since the page reads the dashboard when it loads.
        a.workforce.setDashboard(TestBackendWorkforce::WorkerId, parseJson(dashboard.toUtf8()));
        a.open(QStringLiteral("worker01"));
        const QStringList all{"attendanceChallengeCard", "attendanceIssueButton", "attendanceChallengeIssueButton",
                              "attendanceScanButton", "attendanceConfirmationSection", "attendanceNoPending"};
        // Compares presence in both directions, so a widget shown by mistake fails as well as a
        // missing one.
        for (const QString &name : all) QCOMPARE(a.find<QWidget>(name) != nullptr, shown.contains(name));
        // The identity, assignment and history are always there.
        QVERIFY(a.find<QWidget>(QStringLiteral("attendanceIdentityCard")));
        QCOMPARE(a.label(QStringLiteral("attendanceNoAssignment")),
                 QStringLiteral("尚未排入班组和班次。非本班扫码一律无效，请先在人事中提交人员调动。"));
        QVERIFY(a.find<QWidget>(QStringLiteral("attendanceNoHistory")));
    }

    // Of seven nodes only 101 and 102 may be offered. The others each fail one condition: another
    // site, switched off, no permission, no attendance capability, or a capability that is not a
    // real boolean.
    void offeredLocationsAndPreselection()
    {
        Attendance a;
        Json nodes = Json::array();
        nodes.push_back(TestBackendLocations::node(101, 1, "粗碎站", "一号选矿厂 / 破碎车间 / 粗碎站", {"attendance"}));
        nodes.push_back(TestBackendLocations::node(102, 1, "球磨区", "一号选矿厂 / 磨浮车间 / 球磨区", {"attendance"}));
        nodes.push_back(TestBackendLocations::node(201, 2, "成品仓", "二号选矿厂 / 成品仓", {"attendance"}));
        nodes.push_back(TestBackendLocations::node(103, 1, "停用点", "一号选矿厂 / 停用点", {"attendance"}, true, false));
        nodes.push_back(TestBackendLocations::node(104, 1, "无权限点", "一号选矿厂 / 无权限点", {"attendance"}, false));
        nodes.push_back(TestBackendLocations::node(105, 1, "设备点", "一号选矿厂 / 设备点", {"equipment"}));
        Json textual = TestBackendLocations::node(106, 1, "文字点", "一号选矿厂 / 文字点", {});
        // Same rule as for the dashboard's flags: the text "true" does not count as the
        // capability.
        textual["capabilities"]["attendance"] = "true";
        nodes.push_back(textual);
        a.locations.setNodes(nodes);
        // An assignment without a location: nothing is preselected among two.
        Json dashboard = a.workforce.dashboard(TestBackendWorkforce::SupervisorId);
        // This is a copy of the sample dashboard, so the change reaches the page only through
        // setDashboard() below.
        dashboard["assignment"]["locationId"] = nullptr;
        a.workforce.setDashboard(TestBackendWorkforce::SupervisorId, dashboard);
        a.open(QStringLiteral("super01"));
        QList<qint64> ids;
        for (const BusinessLocationOption &o : a.page->locations()) ids.append(o.id);
        QCOMPARE(ids, (QList<qint64>{101, 102}));
        QVERIFY(a.click(QStringLiteral("attendanceIssueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QComboBox>(QStringLiteral("issueLocationCombo")), Wait);
        // -1 means that no entry is selected.
        QCOMPARE(a.find<QComboBox>(QStringLiteral("issueLocationCombo"))->currentIndex(), -1);
        // Without a location the dialog stays open and nothing is sent.
        QVERIFY(a.click(QStringLiteral("issueSubmitButton")));
        QVERIFY(a.find<QWidget>(QStringLiteral("issueAttendanceDialog"))->isVisible());
        QVERIFY(a.click(QStringLiteral("issueCancelButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!a.find<QWidget>(QStringLiteral("issueAttendanceDialog")), Wait);
        // Checked after the dialog has closed, so it covers the refused submit and the cancel
        // together.
        QCOMPARE(a.posts(QStringLiteral("/qr-sessions")).size(), 0);

        // One location left: it is preselected.
        nodes.erase(1);
        // The erased entry at index 1 was location 102, so 101 is the only one left that
        // qualifies. The page learns of it by the refresh.
        a.locations.setNodes(nodes);
        a.find<QAbstractButton>(QStringLiteral("attendanceRefreshButton"))->click();
        // The count is part of the condition so that the wait ends on the new list, not on the old
        // one that is still in place.
        QTRY_VERIFY_WITH_TIMEOUT(a.settled() && a.page->locations().size() == 1, Wait);
        QVERIFY(a.click(QStringLiteral("attendanceIssueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QComboBox>(QStringLiteral("issueLocationCombo")), Wait);
        QCOMPARE(a.find<QComboBox>(QStringLiteral("issueLocationCombo"))->currentIndex(), 0);
    }

    // A local supervisor's code, scanned by a member of the team, waits for the site leader;
    // the leader confirms it in the order ticked.
    void issueScanAndConfirm()
    {
        Attendance a;
        // Rounds the real time down to the start of its 30 s window, adds 5 s and converts to
        // microseconds. A fixed place in the window makes the countdown predictable, and a whole
        // second makes the remaining time read exactly ten minutes, with no fraction lost.
        a.clock->setMicros((QDateTime::currentMSecsSinceEpoch() / 30'000 * 30'000 + 5'000) * 1000);
        a.open(QStringLiteral("super01"));
        detail::AttendanceQrDisplayPage *display = a.issue(QStringLiteral("下班打卡"));
        QVERIFY(display);
        const QList<TestRequest> sent = a.posts(QStringLiteral("/qr-sessions"));
        QCOMPARE(sent.size(), 1);
        const Json body = sent.first().json();
        // The record also holds team, issuer and the confirmation flag. This check makes sure that
        // they are not sent.
        QCOMPARE(keysOf(body), (QStringList{"clientSessionId", "qrToken", "sessionType", "punchType", "locationId",
                                            "locationName", "clientStartedAt", "expiresAt"}));
        QCOMPARE(body["punchType"].get<std::string>(), std::string("CLOCK_OUT"));
        // 32 random bytes give 43 base64url characters without padding.
        QCOMPARE(body["qrToken"].get<std::string>().size(), size_t(43));
        QVERIFY(QString::fromStdString(body["clientSessionId"].get<std::string>()).startsWith(QStringLiteral("attendance-session-")));

        QCOMPARE(a.label(QStringLiteral("attendanceQrStrip")), QStringLiteral("在线 · 出码记录已保存"));
        QCOMPARE(a.label(QStringLiteral("attendanceQrRule")), QStringLiteral("属地主管出码：扫码后必须由中方现场负责人确认才生效"));
        // The clock stands 5 s into the window: 30 - 5 = 25.
        QCOMPARE(a.label(QStringLiteral("attendanceQrCountdown")), QStringLiteral("二维码 25 秒后刷新"));
        QCOMPARE(a.label(QStringLiteral("attendanceQrRemaining")), QStringLiteral("本次出码剩余 10分0秒"));
        const QString payload = display->payloadText();
        const Json code = parseJson(payload.toUtf8());
        // The code must carry the token that was posted with the session, because the two are what
        // links a scan to its session.
        QVERIFY(code["token"] == body["qrToken"]);
        QCOMPARE(code["issuerId"].get<qint64>(), TestBackendWorkforce::SupervisorId);
        auto *qr = a.find<QrCodeView>(QStringLiteral("attendanceQrCode"));
        QVERIFY(qr);
        QCOMPARE(qr->size(), QSize(285, 285));
        // Reads the symbol back from the painted pixels, so this covers the drawing and not merely
        // the text handed to the widget.
        const auto decoded = test::readSymbol(qr->grab().toImage(), test::Symbology::Qr);
        QVERIFY(decoded);
        QCOMPARE(QString::fromUtf8(*decoded), payload);
        QVERIFY(a.click(QStringLiteral("attendanceQrEndButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!a.find<QWidget>(QStringLiteral("attendanceQrDisplayPage")), Wait);

        // The member pastes the code 20 seconds later (same bucket).
        a.clock->setMicros(a.clock->nowMicros() + 20'000'000);
        // The payload was copied as text before the display closed, so it survives the change of
        // account. The clock is now 5 + 20 = 25 s into the window, and the code is still current.
        a.open(QStringLiteral("worker01"));
        QVERIFY(a.paste(QStringLiteral("  ") + payload + QStringLiteral("\n")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("扫码成功，已推送给中方现场负责人确认"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);
        const QList<TestRequest> scans = a.posts(QStringLiteral("/qr-scans"));
        QCOMPARE(scans.size(), 1);
        const Json scan = scans.first().json();
        QCOMPARE(keysOf(scan), (QStringList{"scannedPayload", "clientScanId", "deviceId", "clientScannedAt"}));
        QCOMPARE(toQString(scan["scannedPayload"].get<std::string>()), payload);
        QCOMPARE(scan["deviceId"].get<std::string>(), std::string("mobile-43"));
        // The sample data starts with the scans 6101 and 6102; the new one makes three.
        QCOMPARE(a.workforce.pendingScanIds().size(), 3);

        // An old code (two buckets later) is refused by the backend with its message.
        a.clock->setMicros(a.clock->nowMicros() + 60'000'000);
        // 25 + 60 = 85 s after the window's start the current bucket is two further on. The local
        // check compares no bucket, so the code passes it and the refusal comes from the backend.
        QVERIFY(a.paste(payload));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("二维码已刷新，请扫描当前二维码"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);

        // The leader ticks the new scan first, then the oldest one, and confirms.
        a.open(QStringLiteral("lead01"));
        // A new scan is added at the end of the list, and its id is not fixed beforehand.
        const qint64 newest = a.workforce.pendingScanIds().last();
        auto *first = a.find<QCheckBox>(QStringLiteral("attendancePendingCheck_%1").arg(newest));
        QVERIFY(first);
        first->click();
        auto *second = a.find<QCheckBox>(QStringLiteral("attendancePendingCheck_6101"));
        QVERIFY(second);
        second->click();
        // The selection keeps the order of ticking, not that of the list or of the ids.
        QCOMPARE(a.page->selectedScanIds(), (QList<qint64>{newest, 6101}));
        QVERIFY(a.click(QStringLiteral("attendanceConfirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QPlainTextEdit>(QStringLiteral("attendanceDecisionNote")), Wait);
        a.find<QPlainTextEdit>(QStringLiteral("attendanceDecisionNote"))->setPlainText(QStringLiteral("  已核对  "));
        QVERIFY(a.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("所选打卡已确认生效"), Wait);
        const QList<TestRequest> decisions = a.posts(QStringLiteral("/qr-scans/decision"));
        QCOMPARE(decisions.size(), 1);
        // Checks the exact text sent: the ids in ticking order and the note without its outer
        // blanks.
        QCOMPARE(toQString(dumpJson(decisions.first().json())),
                 QStringLiteral("{\"scanIds\":[%1,6101],\"approved\":true,\"note\":\"已核对\"}").arg(newest));
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);
        // The decided scans leave the selection, so pressing the button again cannot send them
        // twice.
        QVERIFY(a.page->selectedScanIds().isEmpty());
        QCOMPARE(a.workforce.pendingScanIds(), (QList<qint64>{6102}));
    }

    // A code issued by the site leader needs no confirmation, so the worker's scan counts at once.
    // The same run covers the random check started from the challenge card.
    void siteLeadersCodeTakesEffectAndRandomCheck()
    {
        Attendance a;
        a.open(QStringLiteral("lead01"));
        QVERIFY(a.click(QStringLiteral("attendanceChallengeIssueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QWidget>(QStringLiteral("issueAttendanceDialog")), Wait);
        // A random check has a fixed punch type, so the dialog offers no choice. This test goes
        // through the dialog by hand because issue() presses the other button.
        QVERIFY(!a.find<QComboBox>(QStringLiteral("issuePunchTypeCombo")));
        a.find<QComboBox>(QStringLiteral("issueLocationCombo"))->setCurrentIndex(0);
        QVERIFY(a.click(QStringLiteral("issueSubmitButton")));
        detail::AttendanceQrDisplayPage *display = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((display = a.find<detail::AttendanceQrDisplayPage>(QStringLiteral("attendanceQrDisplayPage"))), Wait);
        const Json body = a.posts(QStringLiteral("/qr-sessions")).value(0).json();
        // Session type and punch type both have to say random check.
        QCOMPARE(body.value("sessionType", std::string()), std::string("RANDOM_CHECK"));
        QCOMPARE(body.value("punchType", std::string()), std::string("RANDOM_CHECK"));
        QCOMPARE(a.label(QStringLiteral("attendanceQrRule")), QStringLiteral("中方现场见证：同班属地人员扫码后直接生效"));
        const QString payload = display->payloadText();
        a.open(QStringLiteral("worker01"));
        QVERIFY(a.paste(payload));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("扫码成功，本次打卡已生效"), Wait);
    }

    void offlineIssueAndScan()
    {
        Attendance a;
        a.open(QStringLiteral("lead01"));
        // Stopped only after the page has loaded, because signing in and reading the dashboard
        // need the backend.
        a.backend.stop();
        detail::AttendanceQrDisplayPage *display = a.issue();
        QVERIFY(display);
        QCOMPARE(a.label(QStringLiteral("attendanceQrStrip")), QStringLiteral("离线出码 · 联网后自动同步"));
        QVERIFY(a.find<QrCodeView>(QStringLiteral("attendanceQrCode"))->hasCode());
        // Being offline is not reported as an error; the strip on the display already says that
        // the record will follow.
        QCOMPARE(a.snack(), QString());
        const QString payload = display->payloadText();
        QVERIFY(a.click(QStringLiteral("attendanceQrEndButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);
        // The next open() signs in again and would fail with the backend still stopped.
        a.backend.resume();

        a.open(QStringLiteral("worker01"));
        a.backend.stop();
        // The local check works with the assignment loaded earlier, so it can accept the code
        // without a connection. The scan is then stored to be sent later.
        QVERIFY(a.paste(payload));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("当前无网，扫码记录已保存在本机；联网后会自动核对并同步"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);
        a.backend.resume();
    }

    // Both codes are turned down on the device: the first is not JSON, the second belongs to
    // another team and shift. Their messages differ, so the second wait cannot be satisfied by the
    // first message.
    void refusedCodeSendsNothing()
    {
        Attendance a;
        a.open(QStringLiteral("worker01"));
        QVERIFY(a.paste(QStringLiteral("TAVIK1|H-20250219-1|21|abc")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("二维码内容损坏或不是现场考勤码"), Wait);
        QVERIFY(a.paste(QStringLiteral(R"({"kind":"TAVIK_ATTENDANCE","siteId":1,"teamOrgUnitId":902,"shiftCode":"NIGHT"})")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("非本班人员，打卡无效；请先提交人员调动并审批调入该负责人名下"), Wait);
        // Counted after both refusals have been shown, so a request sent by either paste would be
        // seen.
        QCOMPARE(a.posts(QStringLiteral("/qr-scans")).size(), 0);
    }

    // Both flags are set, so the buttons are there, but without an assignment neither action may
    // go ahead. Issuing stops before the dialog opens, scanning after the code is submitted.
    void noAssignmentBlocksIssueAndScan()
    {
        Attendance a;
        a.workforce.setDashboard(TestBackendWorkforce::SupervisorId,
                                 parseJson(QByteArrayLiteral(R"({"canIssue":true,"canScan":true,"assignment":null})")));
        a.open(QStringLiteral("super01"));
        QVERIFY(a.click(QStringLiteral("attendanceIssueButton")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("当前账号没有有效班组和班次，请先完成人员调动或排班"), Wait);
        QVERIFY(!a.find<QWidget>(QStringLiteral("issueAttendanceDialog")));
        // An empty object would otherwise be refused as a wrong team. The message expected here
        // shows that the missing assignment is reported first.
        QVERIFY(a.paste(QStringLiteral("{}")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("当前账号尚未排入有效班组和班次，扫码无效"), Wait);
    }

    void selectionIsPrunedByAReload()
    {
        Attendance a;
        a.open(QStringLiteral("lead01"));
        QCOMPARE(a.find<QPushButton>(QStringLiteral("attendanceSelectAllButton"))->text(), QStringLiteral("全选"));
        QVERIFY(a.click(QStringLiteral("attendanceSelectAllButton")));
        QCOMPARE(a.page->selectedScanIds(), (QList<qint64>{6101, 6102}));
        QCOMPARE(a.find<QPushButton>(QStringLiteral("attendanceSelectAllButton"))->text(), QStringLiteral("取消全选"));
        // Another leader decided 6101 meanwhile.
        Json d = a.workforce.dashboard(TestBackendWorkforce::LeadId);
        // Index 0 is scan 6101, which is ticked on the page at this point.
        d["pendingConfirmations"].erase(0);
        a.workforce.setDashboard(TestBackendWorkforce::LeadId, d);
        a.find<QAbstractButton>(QStringLiteral("attendanceRefreshButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(a.settled(), Wait);
        // The reload drops an id that is no longer pending and keeps the rest of the selection.
        QCOMPARE(a.page->selectedScanIds(), (QList<qint64>{6102}));
        // The one scan left is still ticked, so the button goes on offering to clear the
        // selection.
        QCOMPARE(a.find<QPushButton>(QStringLiteral("attendanceSelectAllButton"))->text(), QStringLiteral("取消全选"));
        QVERIFY(a.click(QStringLiteral("attendanceSelectAllButton")));
        QVERIFY(a.page->selectedScanIds().isEmpty());

        // A rejection with an empty note; without a selection nothing is asked.
        QVERIFY(a.click(QStringLiteral("attendanceRejectButton")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("请先选择需要确认的属地员工"), Wait);
        QVERIFY(!a.find<QWidget>(QStringLiteral("attendanceDecisionDialog")));
        QVERIFY(a.click(QStringLiteral("attendanceSelectAllButton")));
        QVERIFY(a.click(QStringLiteral("attendanceRejectButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QWidget>(QStringLiteral("attendanceDecisionDialog")), Wait);
        QVERIFY(a.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("所选打卡已驳回"), Wait);
        // An empty note is sent as an empty text and not left out.
        QCOMPARE(toQString(dumpJson(a.posts(QStringLiteral("/qr-scans/decision")).value(0).json())),
                 QStringLiteral("{\"scanIds\":[6102],\"approved\":false,\"note\":\"\"}"));

        // Offline, the decision is kept; its scan waits and is not offered again.
        a.workforce.setDashboard(TestBackendWorkforce::LeadId, Json());
        // After the null dashboard the refresh has to bring pending scans again. The wait covers
        // the select-all button as well, since that is what the next step presses.
        a.find<QAbstractButton>(QStringLiteral("attendanceRefreshButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(a.settled() && a.find<QWidget>(QStringLiteral("attendanceSelectAllButton")), Wait);
        QVERIFY(a.click(QStringLiteral("attendanceSelectAllButton")));
        // Stopped after the selection is made, so only the decision itself meets the missing
        // connection.
        a.backend.stop();
        QVERIFY(a.click(QStringLiteral("attendanceConfirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(a.find<QWidget>(QStringLiteral("attendanceDecisionDialog")), Wait);
        QVERIFY(a.click(QStringLiteral("attendanceDecisionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("确认结果已离线保存，联网后自动同步"), Wait);
        // The waiting ids are filled from the queued decision, so the wait covers them besides the
        // page being settled.
        QTRY_VERIFY_WITH_TIMEOUT(a.settled() && !a.page->waitingScanIds().isEmpty(), Wait);
        const qint64 waiting = *a.page->waitingScanIds().begin();
        QVERIFY(a.page->selectedScanIds().isEmpty());
        // The scan stays visible but can no longer be ticked, which prevents a second decision on
        // it while the first is still queued.
        QVERIFY(!a.find<QCheckBox>(QStringLiteral("attendancePendingCheck_%1").arg(waiting))->isEnabled());
        QVERIFY(a.find<QWidget>(QStringLiteral("attendancePendingWaiting_%1").arg(waiting)));
        // With no scan left to tick, the button disappears.
        QVERIFY(!a.find(QStringLiteral("attendanceSelectAllButton")));
        // The queued row names the people it decides on.
        QCOMPARE(a.rows().size(), 1);
        QVERIFY(!queueRecordName(a.rows().first()).isEmpty());
        QVERIFY(a.click(QStringLiteral("attendanceConfirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(a.snack(), QStringLiteral("请先选择需要确认的属地员工"), Wait);
        // Still one row: pressing confirm with an empty selection has queued nothing.
        QCOMPARE(a.rows().size(), 1);
        // Once the row is sent the page reads the dashboard again.
        a.backend.resume();
        // Waits for the sync to finish, so the row count below is read after the queued decision
        // has gone out.
        test::awaitTask(a.client->syncPending(true));
        QCOMPARE(a.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(a.settled() && a.page->waitingScanIds().isEmpty(), Wait);
    }

    // The display's tick on the fake clock: the countdown runs down to 1 and the text changes
    // with the bucket; past the expiry the code keeps rotating.
    void displayTicksOnTheClock()
    {
        Attendance a;
        // Set before the display is built, so the timer already runs at the short interval and the
        // waits below end quickly.
        detail::AttendanceQrDisplayPage::tickMs = 20;
        // The start of the next window. Times relative to it give the same countdown whenever the
        // test runs.
        const qint64 boundary = (QDateTime::currentMSecsSinceEpoch() / 30'000 + 1) * 30'000;
        a.clock->setMicros((boundary - 1'000) * 1000);
        Json record = parseJson(QByteArrayLiteral(
            R"({"clientSessionId":"s","siteId":1,"teamName":"采场一班","shiftCode":"NIGHT","punchType":"CLOCK_IN","locationName":null,"qrToken":"t","confirmationRequired":false})"));
        // Half a second past the end of the next window. From 1 s before the boundary that is 31
        // s, once the fraction has been dropped.
        record["expiresAt"] = toStd(QDateTime::fromMSecsSinceEpoch(boundary + 30'500, Qt::UTC).toString(Qt::ISODateWithMs));
        auto *display = new detail::AttendanceQrDisplayPage(record, false, a.clock);
        auto pushed = test::start(a.navigator.push(display));
        // Read directly after the push, so the display has to fill its labels on opening and not
        // wait for the first tick.
        QCOMPARE(a.label(QStringLiteral("attendanceQrCountdown")), QStringLiteral("二维码 1 秒后刷新"));
        QCOMPARE(a.label(QStringLiteral("attendanceQrRemaining")), QStringLiteral("本次出码剩余 0分31秒"));
        // The location line is there although the record's location name is null.
        QVERIFY(a.find<QWidget>(QStringLiteral("attendanceQrLocation")));
        const QString before = display->payloadText();
        a.clock->setMicros(boundary * 1000);
        // Nothing on the page is called here; only its own timer can notice that the clock has
        // moved.
        QTRY_COMPARE_WITH_TIMEOUT(a.label(QStringLiteral("attendanceQrCountdown")), QStringLiteral("二维码 30 秒后刷新"), Wait);
        QVERIFY(display->payloadText() != before);
        // The symbol must change together with the text, or readers would scan a code from the
        // previous window.
        QCOMPARE(a.find<QrCodeView>(QStringLiteral("attendanceQrCode"))->payload(), display->payloadText());
        const QString afterBoundary = display->payloadText();
        // 95 s after the boundary the bucket is three further on and the expiry is 64.5 s in the
        // past. The remaining time stays at zero, while the code must still change.
        a.clock->setMicros((boundary + 95'000) * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(a.label(QStringLiteral("attendanceQrRemaining")), QStringLiteral("本次出码剩余 0分0秒"), Wait);
        QVERIFY(display->payloadText() != afterBoundary);
        // Passing the expiry does not close the display; ending it is left to the button.
        QVERIFY(a.find<QPushButton>(QStringLiteral("attendanceQrEndButton")));
    }
};

// These tests create widgets and grab their pixels, so they need the full GUI application that
// this macro sets up.
QTEST_MAIN(TestAttendanceQrPage)
#include "tst_attendance_qr_page.moc"
