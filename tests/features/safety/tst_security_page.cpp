// The security centre against the test backend: actions by capability, notes, sent, queued and
// refused outcomes with their wordings, the sheet after a queued action, the raise dialog and its
// body, the checkpoint QR code and dialog, and the patrol scan online and offline.
#include "features/safety/safety_kit.h"
#include "features/safety/security_page.h"
#include "features/safety/safety_test_fixture.h"
#include "support/idempotent_writes.h"
#include "support/signed_in_client.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_security.h"
#include "widgets/bottom_sheet.h"
#include "widgets/labelled_button.h"
#include "widgets/labels/barcode_reader.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/qr_code_view.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_button.h"

#include <QCheckBox>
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

// Exercises the security page by operating its widgets and then reading what the backend received,
// which rows the client still holds and what the snack bar says. The fixture joins page, backend,
// accounts and a clock moved by hand; a test calls open() to sign in before it uses the helpers
// that reach a sheet, dialog or tab. The first table tests need no page and call the wording and
// capability functions directly. Stopping the backend, injecting a fault or advancing the clock
// steers a write towards the sent, queued or refused outcome.
const QString Alarms = QStringLiteral("/api/v1/security/alarms");

// Adds the security endpoints to the located page fixture. The base is constructed first, so its
// backend, auth and clock exist when the member security is built from them, and they outlive it
// on destruction.
struct Security : LocatedPageFixture<SecurityPage> {
    Security()
    {
        // The backend reads the same clock that the tests advance, so its times move with theirs.
        // The lambda holds its own copy of the clock pointer, not a reference to the fixture.
        security.setClock([c = clock] { return c->nowMillis(); });
        security.addSampleData();
    }
    // Cards are named by alarm id, so 9002 taps alarmCard_9002. Callers check the result before
    // using it.
    QWidget *openSheet(qint64 id)
    {
        return tapForSheet(QStringLiteral("alarmCard_%1").arg(id), QStringLiteral("securityAlarmSheet"));
    }
    // Completes an action's slide; a note is typed when the dialog asks for one.
    std::shared_ptr<bool> slide(const QString &code, const QString &note = {})
    {
        // The shared flag turns true when the slide's work has ended, which is what the tests wait
        // for. Null means that the slide did not start or the note could not be answered. With an
        // empty note no dialog is answered, so codes that need a note must be given one.
        auto done = startSlide(QStringLiteral("securityAction_") + code);
        if (!done || (!note.isEmpty() && !answerNote(note))) return nullptr;
        return done;
    }
    // Clicks the raise button and polls for the dialog for at most Wait. The pointer is assigned
    // inside the polled condition, so the wait's own result can be dropped: after a timeout the
    // pointer is still null, as it is returned when there is no button.
    detail::RaiseAlarmDialog *openRaise()
    {
        auto *button = find<QPushButton>(QStringLiteral("securityRaiseButton"));
        if (!button) return nullptr;
        button->click();
        detail::RaiseAlarmDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = find<detail::RaiseAlarmDialog>(QStringLiteral("raiseAlarmDialog"))); }, Wait);
        return dialog;
    }
    // Segments are keyed by their index written as text; the tests use 1 for the scan list and 2
    // for the checkpoint list.
    void tab(int index) { find<SegmentedButton>(QStringLiteral("securityTabs"))->segment(QString::number(index))->click(); }
    TestBackendSecurity security{backend, auth};
};

// Holds just the four fields that these tests vary, so the model has to be readable without the
// others.
Json alarm(const QString &status, bool police = false, bool injury = false)
{
    return Json{{"id", 1}, {"status", toStd(status)}, {"needsPolice", police}, {"injuryReported", injury}};
}

} // namespace

class TestSecurityPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, data rows included. At 600000 ms, ten minutes, a snack bar cannot
    // expire before a slow test has read its text.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void offeredActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QStringList>("actions");
        // Both lists run in the same order: the first capability allows the first action, and so
        // on. The comparison is of ordered lists, so the order in which actions are offered is
        // checked too.
        const QStringList all{"canAcceptAlarm", "canBroadcastArea", "canBroadcastCompany", "canResolveAlarm"};
        const QStringList everything{"ACCEPT", "AREA_BROADCAST", "COMPANY_BROADCAST", "RESOLVE"};
        QTest::newRow("new, all") << "NEW" << all << everything;
        QTest::newRow("broadcast, all") << "BROADCASTED" << all << everything;
        // A status the client does not know keeps its actions, as an open alarm does; in this
        // table only RESOLVED and FALSE_REPORT take them away.
        QTest::newRow("unknown status") << "ODD" << all << everything;
        QTest::newRow("guard") << "ACCEPTED" << QStringList{"canAcceptAlarm", "canBroadcastArea"}
                               << QStringList{"ACCEPT", "AREA_BROADCAST"};
        QTest::newRow("none") << "NEW" << QStringList{} << QStringList{};
        // Holding every capability does not help once the alarm is closed: the expected list is
        // empty.
        QTest::newRow("resolved") << "RESOLVED" << all << QStringList{};
        QTest::newRow("false report") << "FALSE_REPORT" << all << QStringList{};
    }
    void offeredActions()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, caps);
        QFETCH(QStringList, actions);
        // Starts as an object so that the row without capabilities passes {} and not null. Granted
        // names are set to true and the others are left out, which must count as not granted.
        Json c = Json::object();
        for (const QString &k : caps) c[toStd(k)] = true;
        QCOMPARE(security::offeredActions(SecurityAlarmModel::fromJson(alarm(status)), SecurityCapabilitiesModel::fromJson(c)),
                 actions);
    }

    void wordings_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("queued");
        // Three of the four actions share this text, RESOLVE included, since none of them reaches
        // other people until the client is online. ACCEPT only records something on site, so it
        // has a milder text and needs no note.
        const QString broadcast = QStringLiteral("操作已进入待同步，但现在没有真正推送到其他人的设备。联网后才会生效。");
        QTest::newRow("accept") << "ACCEPT" << false << "现场记录已离线保存，联网后自动同步。";
        QTest::newRow("area") << "AREA_BROADCAST" << true << broadcast;
        QTest::newRow("company") << "COMPANY_BROADCAST" << true << broadcast;
        QTest::newRow("resolve") << "RESOLVE" << true << broadcast;
    }
    void wordings()
    {
        QFETCH(QString, code);
        QFETCH(bool, note);
        QFETCH(QString, queued);
        QCOMPARE(security::needsNote(code), note);
        QCOMPARE(security::queuedActionText(code), queued);
    }

    void wordsAndLines()
    {
        QCOMPARE(security::statusLabel(QStringLiteral("COMPANY_BROADCASTED")), QStringLiteral("全公司警报"));
        QCOMPARE(security::statusLabel(QStringLiteral("PHOTO_REQUIRED")), QStringLiteral("待补照片"));
        // An unknown status is shown as its raw code, so the user never gets an empty label.
        QCOMPARE(security::statusLabel(QStringLiteral("ODD")), QStringLiteral("ODD"));
        QCOMPARE(security::severityColour(QStringLiteral("LOW")), QRgb(0xFF2479F2));
        // Police comes first and the separator appears only when both flags are set; with one flag
        // the line is that phrase alone.
        QCOMPARE(security::emergencyLine(SecurityAlarmModel::fromJson(alarm("NEW", true, true))),
                 QStringLiteral("需要警察支援 · 现场报告有人受伤"));
        QCOMPARE(security::emergencyLine(SecurityAlarmModel::fromJson(alarm("NEW", true, false))), QStringLiteral("需要警察支援"));
        QCOMPARE(security::emergencyLine(SecurityAlarmModel::fromJson(alarm("NEW", false, true))), QStringLiteral("现场报告有人受伤"));
    }

    void pageAndSheet()
    {
        Security s;
        s.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        QCOMPARE(s.find<QLabel>(QStringLiteral("securityActiveCount"))->text(), QStringLiteral("3"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("securityPatrolCount"))->text(), QStringLiteral("3"));
        QVERIFY(s.find(QStringLiteral("securityRaiseButton")));
        QVERIFY(s.find(QStringLiteral("securityScanButton"))->isVisible());
        QVERIFY(!s.find(QStringLiteral("securityOfflineBanner"))->isVisible());
        // Alarm 9005 carries a graphics effect on its card and offers no slide in its sheet
        // further down, while the active 9001 has a plain card.
        QVERIFY(s.find(QStringLiteral("alarmCard_9005"))->graphicsEffect());
        QVERIFY(!s.find(QStringLiteral("alarmCard_9001"))->graphicsEffect());
        QVERIFY(labelsIn(s.find(QStringLiteral("alarmCard_9002"))).contains(QStringLiteral("未指定地点")));

        QWidget *sheet = s.openSheet(9002);
        QVERIFY(sheet);
        QCOMPARE(labelsIn(sheet->findChild<QWidget *>(QStringLiteral("securitySheetLocation"))),
                 QStringLiteral("位置：仅选择厂区，未指定具体地点"));
        QCOMPARE(labelsIn(sheet->findChild<QWidget *>(QStringLiteral("securitySheetEmergency"))), QStringLiteral("报告有人受伤"));
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("securityNoResponders")));
        QStringList slides;
        for (SlideConfirmAction *a : sheet->findChildren<SlideConfirmAction *>()) slides.append(a->objectName());
        // The guard's two capabilities yield exactly two slides, and findChildren() returns them
        // in the order in which the sheet holds them.
        QCOMPARE(slides, (QStringList{"securityAction_ACCEPT", "securityAction_AREA_BROADCAST"}));
        BottomSheet::of(sheet)->finish();
        // The next sheet has the same object name, so a lookup made before this one is gone could
        // return the old sheet.
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("securityAlarmSheet")), Wait);

        sheet = s.openSheet(9001);
        QVERIFY(sheet);
        // Two responders are listed, and the second must say that no phone number is shown instead
        // of leaving the place blank.
        QCOMPARE(sheet->findChildren<QWidget *>(QStringLiteral("securityResponder")).size(), 2);
        QVERIFY(labelsIn(sheet->findChildren<QWidget *>(QStringLiteral("securityResponder")).value(1)).contains(QStringLiteral("未展示手机号")));
        QCOMPARE(labelsIn(sheet->findChild<QWidget *>(QStringLiteral("securitySheetTimeline"))), QStringLiteral("处置时间线（2）"));
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("securityAlarmSheet")), Wait);
        sheet = s.openSheet(9005);
        QVERIFY(sheet);
        QVERIFY(!sheet->findChild<SlideConfirmAction *>());
    }

    // Follows one alarm through an accepted write, a refused one and a repeat of the refused one.
    // Success closes the sheet, while a refusal leaves it open so that the user can try again.
    void actionsSentAndRefused()
    {
        Security s;
        s.open(QStringLiteral("secmgr01"), TestBackendHse::SecurityManagerId);
        QVERIFY(s.openSheet(9002));
        auto done = s.slide(QStringLiteral("ACCEPT"));
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QCOMPARE(s.posts(Alarms + QStringLiteral("/9002/actions")).size(), 1);
        Json body = s.posts(Alarms + QStringLiteral("/9002/actions")).first().json();
        // The whole key list is compared, so an added or dropped field fails. The note key is sent
        // even when no note was asked for, with null as its value.
        QCOMPARE(keysOf(body), (QStringList{"action", "note", "clientActionAt", "clientRequestId"}));
        QVERIFY(body["note"].is_null());
        // The request id begins with the action's code, so ids of different actions on one alarm
        // stay apart.
        QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).startsWith(QStringLiteral("alarm-ACCEPT-")));
        QCOMPARE(s.snack(), QStringLiteral("接警确认已记录"));
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("securityAlarmSheet")), Wait);

        // A required note; the backend's refusal keeps the sheet open.
        QVERIFY(s.openSheet(9002));
        // The fault is used up by the first attempt: the same slide repeated below goes through
        // without it being removed.
        s.backend.injectFault(Alarms + QStringLiteral("/9002/actions"), TestFault::status(409, Json{{"message", "报警已结束"}}));
        done = s.slide(QStringLiteral("RESOLVE"), QStringLiteral(" 现场安全 "));
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QCOMPARE(s.snack(), QStringLiteral("报警已结束"));
        QVERIFY(s.find(QStringLiteral("securityAlarmSheet")));
        // The note is typed again because each attempt asks for it. Its outer spaces must be gone
        // in the body that is sent.
        done = s.slide(QStringLiteral("RESOLVE"), QStringLiteral(" 现场安全 "));
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        // The ACCEPT from the start of the test was posted to the same path, so the last request
        // is the one to read.
        body = s.posts(Alarms + QStringLiteral("/9002/actions")).last().json();
        QCOMPARE(body["note"], Json("现场安全"));
        QCOMPARE(s.snack(), QStringLiteral("解除报警已记录"));
    }

    void queuedActionDisablesTheSheet()
    {
        Security s;
        s.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        QWidget *sheet = s.openSheet(9003);
        QVERIFY(sheet);
        // Stopped only after the sheet is open, because loading the page and the alarm needs the
        // backend. The slide then finds nobody to send to and leaves one row on the client.
        s.backend.stop();
        auto done = s.slide(QStringLiteral("AREA_BROADCAST"), QStringLiteral("全体撤离"));
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QCOMPARE(s.snack(), security::queuedActionText(QStringLiteral("AREA_BROADCAST")));
        QCOMPARE(s.rows().size(), 1);
        // All slides are locked, not just the one used, so no second action can be queued on top
        // of an unsent one.
        for (SlideConfirmAction *a : sheet->findChildren<SlideConfirmAction *>()) QVERIFY(!a->isEnabled());
        QVERIFY(s.find(QStringLiteral("securityWaitingNote"))->isVisible());
        // The banner says nobody has been reached.
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("securityOfflineBanner"))->isVisible(), Wait);
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("securityAlarmSheet")), Wait);
        sheet = s.openSheet(9003);
        QVERIFY(sheet);
        // This sheet is newly opened, so the lock must come from what the page remembers about the
        // alarm and not from the earlier sheet.
        QVERIFY(!s.find<SlideConfirmAction>(QStringLiteral("securityAction_ACCEPT"))->isEnabled());
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("securityAlarmSheet")), Wait);
        // A reload keeps it waiting while its row is queued.
        s.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), Wait);
        // The backend is still stopped during this reload, so the set has to survive a read that
        // brings no fresh alarm.
        QCOMPARE(s.page->waitingAlarms(), QSet<qint64>{9003});
        // Once the row is sent the page reads the alarm again and offers its actions.
        QVERIFY(s.backend.resume());
        test::awaitTask(s.client->syncPending(true));
        QCOMPARE(s.rows().size(), 0);
        // Not loading is also true before the new read has begun, so the emptied set is awaited
        // along with it.
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading() && s.page->waitingAlarms().isEmpty(), Wait);
        sheet = s.openSheet(9003);
        QVERIFY(sheet);
        QVERIFY(s.find<SlideConfirmAction>(QStringLiteral("securityAction_ACCEPT"))->isEnabled());
    }

    void raiseDialog()
    {
        Security s;
        s.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        detail::RaiseAlarmDialog *dialog = s.openRaise();
        QVERIFY(dialog);
        // The dialog opens with a site already chosen, so a guard in a hurry needs to add little
        // more than a title.
        QCOMPARE(dialog->siteId(), std::optional<qint64>(TestBackendHse::MineSiteId));
        // An empty title sends nothing and says why.
        auto done = startTask(dialog->slide()->finish());
        // The slide's work ends normally even though the form is rejected; the flag alone
        // therefore proves nothing, and the error label, the open dialog and the absence of a post
        // are checked as well.
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("raiseTitleError"))->isVisible(), Wait);
        QVERIFY(s.find(QStringLiteral("raiseAlarmDialog")));
        QCOMPARE(s.posts(Alarms).size(), 0);

        auto *location = s.find<QComboBox>(QStringLiteral("raiseLocationCombo"));
        QVERIFY(location && location->count() == 5);
        location->setCurrentIndex(4);
        // Emitted by hand because setCurrentIndex() does not send activated(), the signal Qt keeps
        // for choices by the user.
        emit location->activated(4);
        auto *site = s.find<QComboBox>(QStringLiteral("raiseSiteCombo"));
        site->setCurrentIndex(1);
        emit site->activated(1);
        // Changing the site has to drop the location picked before, or the alarm could name a
        // place that belongs to another site. The combo shows index -1 and the body carries null.
        QTRY_COMPARE_WITH_TIMEOUT(s.find<QComboBox>(QStringLiteral("raiseLocationCombo"))->currentIndex(), -1, Wait);
        QVERIFY(dialog->body()["locationId"].is_null());
        // Looked up again in case the change of site replaced the combo; the pointer from before
        // must not be relied on.
        location = s.find<QComboBox>(QStringLiteral("raiseLocationCombo"));
        QCOMPARE(location->count(), 2);
        location->setCurrentIndex(0);
        emit location->activated(0);
        s.find<QComboBox>(QStringLiteral("raiseTypeCombo"))->setCurrentIndex(3);
        s.find<QComboBox>(QStringLiteral("raiseSeverityCombo"))->setCurrentIndex(1);
        s.find<QLineEdit>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("  东门火情 "));
        s.find<QCheckBox>(QStringLiteral("raiseInjuryCheck"))->setChecked(true);
        // The request id is compared below with the clock after this step. An id made when the
        // dialog opened, or by the rejected first slide, would be 3000000 microseconds behind and
        // fail.
        s.clock->advanceSeconds(3);
        done = startTask(dialog->slide()->finish());
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(Alarms).size(), 1, Wait);
        Json body = s.posts(Alarms).first().json();
        QCOMPARE(keysOf(body), (QStringList{"siteId", "locationId", "alarmType", "severity", "title", "description", "needsPolice",
                                            "injuryReported", "clientOccurredAt", "clientRequestId"}));
        QCOMPARE(body["siteId"], Json(1));
        QCOMPARE(body["locationId"], Json(111));
        QCOMPARE(body["alarmType"], Json("FIRE"));
        QCOMPARE(body["severity"], Json("HIGH"));
        QCOMPARE(body["title"], Json("东门火情"));
        // A description left blank goes out as an empty string, unlike a location not chosen,
        // which is null.
        QCOMPARE(body["description"], Json(""));
        QCOMPARE(body["needsPolice"], Json(false));
        QCOMPARE(body["injuryReported"], Json(true));
        QCOMPARE(QString::fromStdString(body["clientRequestId"].get<std::string>()),
                 QStringLiteral("alarm-%1-windows").arg(s.clock->nowMicros()));
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("报警已发送给中方安保经理和中方安保"), Wait);
        // The page must pick up the new alarm by itself; the test asks for no reload.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->alarms().size(), 6, Wait);
    }

    void raiseWithoutSiteSendsNothing()
    {
        Security s;
        TestAccount lone;
        lone.id = 99;
        lone.employeeNo = QStringLiteral("lone01");
        lone.password = QStringLiteral("dev-password-99");
        lone.displayName = QStringLiteral("无区域");
        lone.modules = {QStringLiteral("HOME")};
        s.auth.addAccount(lone);
        // Set before open(), because the page learns what it may offer while it loads. Without
        // this capability the helper would look for a raise button in vain.
        s.security.setCapabilities(99, {QStringLiteral("canRaiseAlarm")});
        s.open(QStringLiteral("lone01"), 99);
        // Without data areas the session offers the user's own site, which the dialog preselects.
        detail::RaiseAlarmDialog *dialog = s.openRaise();
        QVERIFY(dialog);
        QCOMPARE(dialog->siteId(), std::optional<qint64>(1));
        QCOMPARE(s.find<QComboBox>(QStringLiteral("raiseSiteCombo"))->count(), 1);
        // With no data area at all there is no site and the slide sends nothing.
        detail::RaiseAlarmDialog bare({}, {}, s.clock);
        // The title is filled in so that the absence of a site is the only thing left to stop the
        // dialog.
        bare.findChild<QLineEdit *>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("测试"));
        QVERIFY(!bare.siteId());
        auto done = startTask(bare.slide()->finish());
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        // The slide finishes but no result is set, so a caller has nothing to send.
        QVERIFY(!bare.result());
    }

    // Each message must make plain that nobody has been alerted yet and point to the phone. For a
    // refusal or an expired permission the reason comes first, followed by the warning on a second
    // line.
    void raiseOutcomes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("queued") << 0
                                << "报警仅保存在本机待同步，尚未送达任何人。请立即使用电话或现场方式联系安保，联网后会自动补传。";
        QTest::newRow("refused") << 1 << "厂区已停用\n报警未发送，请立即使用电话或现场方式联系安保。";
        QTest::newRow("expired permission")
            << 2 << "离线权限已超过有效期，请联网确认账号权限后继续操作\n报警未发送，请立即使用电话或现场方式联系安保。";
    }
    // Kind 0 stops the backend, kind 1 lets it answer with 400, and kind 2 stops it and also moves
    // the clock 172800 seconds on. All of this happens after sign-in, so the offline permission is
    // first granted and then outlived.
    void raiseOutcomes()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        Security s;
        s.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        detail::RaiseAlarmDialog *dialog = s.openRaise();
        QVERIFY(dialog);
        s.find<QLineEdit>(QStringLiteral("raiseTitleField"))->setText(QStringLiteral("冲突"));
        if (kind == 0) s.backend.stop();
        if (kind == 1) s.backend.injectFault(Alarms, TestFault::status(400, Json{{"message", "厂区已停用"}}));
        if (kind == 2) {
            s.backend.stop();
            s.clock->advanceSeconds(2 * 24 * 3600); // past the offline permission's day
        }
        // The returned flag is not kept, because the snack bar text is the outcome to wait for.
        startTask(dialog->slide()->finish());
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), message, Wait);
        // Only the queued alarm may leave a row. A row left in the other two cases would
        // contradict the message that the alarm was not sent.
        QCOMPARE(s.rows().size(), kind == 0 ? 1 : 0);
    }

    void checkpointQrAndCreation()
    {
        Security s;
        s.open(QStringLiteral("secmgr01"), TestBackendHse::SecurityManagerId);
        s.tab(2);
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("securityCheckpointList")), Wait);
        QList<QWidget *> cards = s.find(QStringLiteral("securityCheckpointList"))->findChildren<QWidget *>(QStringLiteral("checkpointCard"));
        QCOMPARE(cards.size(), 3);
        // The prefix is four characters long, counting the full-width colon and the space, so
        // left(4) cuts off the changing time. The next card has never been scanned and says so
        // instead.
        QCOMPARE(labelsIn(cards.value(1)->findChild<QWidget *>(QStringLiteral("checkpointLastScan"))).left(4),
                 QStringLiteral("最近： "));
        QCOMPARE(labelsIn(cards.value(2)->findChild<QWidget *>(QStringLiteral("checkpointLastScan"))), QStringLiteral("尚未巡检"));

        s.find<QToolButton>(QStringLiteral("checkpointQrButton_BS-CP-01"))->click();
        QrCodeView *qr = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((qr = s.find<QrCodeView>(QStringLiteral("checkpointQrCode"))), Wait);
        // Waits for the view to reach its full width, since a picture grabbed while the dialog is
        // still being laid out might not decode.
        QTRY_COMPARE_WITH_TIMEOUT(qr->width(), 260, Wait);
        // Decodes the pixels really drawn, which also covers the quiet margin, module size and
        // contrast, and not merely the text handed to the view.
        const auto decoded = test::readSymbol(qr->grab().toImage(), test::Symbology::Qr);
        QVERIFY(decoded);
        QCOMPARE(QString::fromUtf8(*decoded), QStringLiteral("PATROL-BS-CP-01-9101"));
        s.find<QPushButton>(QStringLiteral("checkpointQrClose"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!s.find(QStringLiteral("checkpointQrDialog")), Wait);

        s.find<QToolButton>(QStringLiteral("securityAddCheckpointButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("createCheckpointDialog")), Wait);
        auto *create = s.find<QPushButton>(QStringLiteral("checkpointCreateButton"));
        s.find<QLineEdit>(QStringLiteral("checkpointCodeField"))->setText(QStringLiteral(" BS-CP-09 "));
        s.find<QLineEdit>(QStringLiteral("checkpointNameField"))->setText(QStringLiteral("炸药库南门"));
        // Code and name alone are not enough; the button is enabled only once a location is chosen
        // too.
        QVERIFY(!create->isEnabled());
        auto *location = s.find<QComboBox>(QStringLiteral("checkpointLocationCombo"));
        location->setCurrentIndex(4);
        emit location->activated(4);
        QVERIFY(create->isEnabled());
        s.find<SwitchButton>(QStringLiteral("checkpointPhotoSwitch"))->setChecked(true);
        create->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.posts(QStringLiteral("/api/v1/security/patrol-checkpoints")).size(), 1, Wait);
        Json body = s.posts(QStringLiteral("/api/v1/security/patrol-checkpoints")).first().json();
        QCOMPARE(keysOf(body), (QStringList{"siteId", "locationId", "code", "name", "requiresPhoto"}));
        QCOMPARE(body["locationId"], Json(315));
        // The code was typed with a space on each side and must be sent without them.
        QCOMPARE(body["code"], Json("BS-CP-09"));
        QCOMPARE(body["requiresPhoto"], Json(true));
        QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("巡检点已创建"), Wait);
        // Three checkpoints were listed above; the fourth appears without a reload being asked
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->checkpoints().size(), 4, Wait);
    }

    void patrolScan_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("online") << false;
        QTest::newRow("offline") << true;
    }
    // Both rows share the path through the scanner and part at the outcome: online the scan is
    // posted at once, offline it is stored as a row and sent after the backend returns.
    void patrolScan()
    {
        QFETCH(bool, offline);
        Security s;
        s.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        s.tab(1);
        QTRY_VERIFY_WITH_TIMEOUT(s.find(QStringLiteral("securityScanList")), Wait);
        // The second card is a scan uploaded after the fact and is marked as such; the first
        // carries a warning icon.
        QVERIFY(labelsIn(s.find(QStringLiteral("securityScanList"))->findChildren<QWidget *>(QStringLiteral("scanCard")).value(1))
                    .contains(QStringLiteral(" · 离线补传")));
        QVERIFY(s.find(QStringLiteral("securityScanList"))->findChildren<QWidget *>(QStringLiteral("scanCard")).value(0)->findChild<QWidget *>(
            QStringLiteral("scanWarningIcon")));
        if (offline) {
            // A failed read marks the client offline before the scan.
            s.backend.stop();
            s.page->reload();
            // Both conditions are needed: the scan must start with the client already offline and
            // no read still running.
            QTRY_VERIFY_WITH_TIMEOUT(s.client->isOffline() && !s.page->isLoading(), Wait);
        }
        s.find<QPushButton>(QStringLiteral("securityScanButton"))->click();
        QLineEdit *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = s.find<QLineEdit>(QStringLiteral("pasteScannerField"))), Wait);
        field->setText(QStringLiteral("   "));
        s.find<QPushButton>(QStringLiteral("pasteScannerConfirm"))->click();
        // Text made only of spaces is not taken as a code, so the scanner page stays open and the
        // same field can be used again. The token typed next is trimmed in turn.
        QVERIFY(s.find(QStringLiteral("securityPatrolScannerPage")));
        field->setText(QStringLiteral("  PATROL-BS-CP-02-9102 "));
        s.find<QPushButton>(QStringLiteral("pasteScannerConfirm"))->click();
        if (offline) {
            QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("巡检已保存在本机；原始扫码时间会保留，联网后自动核验。"), Wait);
            QCOMPARE(s.rows().size(), 1);
            // The key list below names only the request's own fields, so the stored body goes
            // through withoutBookkeeping first.
            const Json body = withoutBookkeeping(*s.rows().first().body);
            QCOMPARE(keysOf(body), (QStringList{"qrToken", "clientRequestId", "clientScannedAt", "deviceId", "offlineSource"}));
            // The mark is stored with the scan, so it is still true when the row is sent later
            // over a working connection.
            QCOMPARE(body.at("offlineSource"), Json(true));
            QCOMPARE(body.at("qrToken"), Json("PATROL-BS-CP-02-9102"));
            // Replayed twice, taken once.
            QVERIFY(s.backend.resume());
            test::awaitTask(s.client->syncPending(true));
            // Three sample scans and this one make four; a scan taken twice would make five. The
            // newest stands first.
            QCOMPARE(s.security.scans().size(), 4);
            QCOMPARE(s.security.scans().first().at("offlineSource"), Json(true));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(s.snack(), QStringLiteral("巡检到位记录已提交"), Wait);
            Json body = s.posts(QStringLiteral("/api/v1/security/patrol-scans")).first().json();
            // Online the field is sent as false and not left out.
            QCOMPARE(body["offlineSource"], Json(false));
            QCOMPARE(body["deviceId"], Json("windows"));
            QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).startsWith(QStringLiteral("patrol-")));
            // Today's count was 3 for this guard on loading, so the page has to count the new scan
            // itself. The 4 is cast because QCOMPARE wants both sides to be of the same type.
            QTRY_COMPARE_WITH_TIMEOUT(s.page->overview()->todayPatrolCount(), qint64(4), Wait);
        }
    }
};

// Runs the private slots in the order of their declaration. Slots ending in _data supply rows to
// the test of the same name, and init() is a hook and not a test.
QTEST_MAIN(TestSecurityPage)
#include "tst_security_page.moc"
