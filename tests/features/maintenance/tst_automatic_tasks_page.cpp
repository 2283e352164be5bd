// Automatic maintenance rules against the test backend: the list with its filter, switch and
// run, and the form's bodies, times, partial failures and offline saves.
#include "features/maintenance/automatic_tasks_page.h"
#include "features/maintenance/new_automatic_task_page.h"
#include "maintenance_fixture.h"
#include "support/await_task.h"
#include "support/time_zone_scope.h"
#include "widgets/area_chip_row.h"
#include "widgets/ops_section_header.h"
#include "widgets/switch_button.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The base path for reading the list and posting new rules. Switching and running one rule append
// "/<id>/active" or "/<id>/run-now", so a fault set on this path plus a slash catches those calls
// and leaves the list read alone.
const QString kRules = QStringLiteral("/api/v1/maintenance-automation");

// Holds a signed-in client plus whichever of the two pages a test opens. The default account is
// the administrator, who sees several areas and may change rules; tests that need a single area
// sign in as maint01 instead.
struct Rules : MaintenanceFixture {
    explicit Rules(const QString &employeeNo = QStringLiteral("admin"),
                   const QString &password = QStringLiteral("dev-password-1"))
        : MaintenanceFixture(employeeNo, password)
    {
    }
    // Returns only once the first load has ended, so callers can read rules and buttons at once. A
    // failure calls qFatal because QVERIFY in a helper would only leave the helper. The check of
    // list comes first because the page could be destroyed while the wait runs the event loop.
    void openList()
    {
        list = push(new AutomaticTasksPage(session.get(), client.get()));
        if (!QTest::qWaitFor([this] { return list && !list->isLoading(); }, Wait)) qFatal("the rules did not load");
    }
    // Without a site the form picks its own area, which for maint01 is 1. Each call replaces both
    // form and pushed, so after a second call a wait on pushed->done concerns the newer form.
    void openForm(std::optional<qint64> site = std::nullopt)
    {
        form = push(new NewAutomaticTaskPage(client.get(), session.get(), site));
        if (!QTest::qWaitFor([this] { return form && !form->isLoading(); }, Wait)) qFatal("the form did not load");
    }
    // Looked up afresh on each call, since the list rebuilds its cards after a change and a kept
    // pointer could dangle. The tests rely on the order: the switch at index i belongs to the i-th
    // visible rule.
    QList<SwitchButton *> switches() { return shown<SwitchButton>(QStringLiteral("ruleActiveSwitch")); }
    QList<QPushButton *> runButtons() { return shown<QPushButton>(QStringLiteral("runNowButton")); }
    // Passes the text on untouched, blanks included, so that a test can see whether the form trims
    // it.
    void fill(const QString &name, const QString &content)
    {
        find<QLineEdit>(QStringLiteral("ruleNameField"))->setText(name);
        find<QPlainTextEdit>(QStringLiteral("ruleContentField"))->setPlainText(content);
    }
    // Bodies of the POSTs to the base path since the journal was last cleared, in sending order.
    // Rules that a test posts through the client itself count too.
    QList<Json> posted() const
    {
        QList<Json> out;
        for (const TestRequest &r : backend.requests("POST", kRules)) out.append(r.json());
        return out;
    }
    // Takes the first count entries of the site in the backend's order. The result is shorter when
    // the site has less equipment, so check its size before indexing where that matters.
    QList<EquipmentSummary> siteEquipment(qint64 site, int count)
    {
        QList<EquipmentSummary> out;
        for (const Json &e : assets.data().equipmentList(site))
            if (out.size() < count) out.append(EquipmentSummary::fromJson(e));
        return out;
    }

    // QPointer turns null when a page is destroyed, for instance after it was closed with its
    // result, so the waits above can test it instead of touching freed memory.
    QPointer<AutomaticTasksPage> list;
    QPointer<NewAutomaticTaskPage> form;
};

} // namespace

// Each test builds its own Rules, so backend data, request journal and offline queue never carry
// over from one test to the next.
class TestAutomaticTasksPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. Ten minutes outlast all the waits, so a message cannot vanish before
    // it is compared; it stays until another replaces it or clearSnack() dismisses it.
    void init() { SnackBar::defaultDurationMs = 600000; }

    void formats()
    {
        // The input is microseconds. When the last three digits are zero the text has three
        // decimals (123'000 gives .123), otherwise six (123'456 gives .123456). A whole second
        // still writes .000 and does not drop the fraction.
        QCOMPARE(maintenance::utcIsoText(1'700'000'000'123'000), QStringLiteral("2023-11-14T22:13:20.123Z"));
        QCOMPARE(maintenance::utcIsoText(1'700'000'000'123'456), QStringLiteral("2023-11-14T22:13:20.123456Z"));
        QCOMPARE(maintenance::utcIsoText(1'700'000'000'000'000), QStringLiteral("2023-11-14T22:13:20.000Z"));
        QCOMPARE(maintenance::taskTypeCardLabel(QStringLiteral("LUBRICATION")), QStringLiteral("润滑"));
        // A type code without a label of its own falls back to the one for custom tasks instead of
        // showing the raw code.
        QCOMPARE(maintenance::taskTypeCardLabel(QStringLiteral("ODD")), QStringLiteral("自定义"));
        QCOMPARE(maintenance::ruleTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), QStringLiteral("2026-03-05 09:07"));
    }

    // The filter shows only with two areas; without the manage right nothing can be changed.
    void filterAndRights()
    {
        {
            // The inner braces end the administrator's fixture, with its backend and window,
            // before the second account signs in below.
            Rules r;
            r.openList();
            QVERIFY(r.shownOne<AreaChipRow>(QStringLiteral("ruleAreaFilter")));
            const qsizetype all = r.list->rules().size();
            QVERIFY(all >= 4);
            r.list->setAreaFilter(3);
            // The cards are rebuilt by a later event, hence the wait. The strict comparison needs
            // sample rules outside area 3; with all of them in that area the filter would have
            // nothing to hide.
            QTRY_VERIFY(r.shown(QStringLiteral("ruleCard")).size() < all);
            for (const MaintenanceAutomationRuleSummary &rule : r.list->visibleRules()) QCOMPARE(rule.siteId, std::optional<qint64>(3));
            auto *header = r.shownOne<OpsSectionHeader>(QStringLiteral("rulesHeader"));
            // The header counts what the filter lets through, not all the rules loaded.
            QCOMPARE(header->subtitleLabel()->text(), QStringLiteral("%1 条").arg(r.list->visibleRules().size()));
            QVERIFY(r.shownOne(QStringLiteral("addRuleButton")));
            QCOMPARE(r.runButtons().size(), r.list->visibleRules().size());
        }
        Rules m(QStringLiteral("maint01"), QStringLiteral("dev-password-2")); // view only, one area
        m.openList();
        QVERIFY(!m.shownOne(QStringLiteral("ruleAreaFilter")));
        QVERIFY(!m.shownOne(QStringLiteral("addRuleButton")));
        QVERIFY(m.runButtons().isEmpty());
        // Checked before the loop, which would pass without testing anything on an empty list. The
        // switches stay visible as a state display, while the add and run buttons are absent.
        QVERIFY(!m.switches().isEmpty());
        for (SwitchButton *s : m.switches()) QVERIFY(!s->isEnabled());
    }

    // Offline the switch shows its new state; refused, the old one.
    void switchOfflineAndRefused()
    {
        Rules r;
        r.openList();
        // A copy, because the list replaces its own entry as soon as the switch is clicked, and
        // the later checks compare with the state before it.
        const MaintenanceAutomationRuleSummary first = r.list->rules().first();
        r.backend.stop();
        r.switches().first()->click();
        QTRY_COMPARE_WITH_TIMEOUT(r.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"), Wait);
        QTRY_VERIFY(r.list->busyRules().isEmpty());
        QCOMPARE(r.list->rules().first().active, !first.active);
        QCOMPARE(r.switches().first()->isChecked(), !first.active);
        // The queued switch stands until sent: the rule takes no second one meanwhile.
        QVERIFY(r.list->hasQueuedAction(first.id));
        QVERIFY(!r.switches().first()->isEnabled());
        QVERIFY(r.backend.resume());
        // Replays the stored request now that the backend answers again. The row is gone when the
        // call returns, but the page notices and reads its rules again only afterwards, which is
        // why the mark, the loading state and the switch are waited for together.
        test::awaitTask(r.client->syncPending(true));
        QVERIFY(r.rows().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!r.list->hasQueuedAction(first.id) && !r.list->isLoading() &&
                                     r.switches().first()->isEnabled(),
                                 Wait);

        r.clearSnack();
        r.backend.injectFault(kRules + QStringLiteral("/%1/active").arg(first.id),
                              TestFault::status(403, Json{{"message", "无权管理自动任务"}}));
        // Starting from an active rule: the offline click turned it off and the replay sent that,
        // so this click asks for on. The 403 refuses it and the switch must fall back to off,
        // which is !first.active and not the state at the start of the test.
        r.switches().first()->click();
        QTRY_COMPARE_WITH_TIMEOUT(r.snack(), QStringLiteral("无权管理自动任务"), Wait);
        QTRY_VERIFY(r.list->busyRules().isEmpty());
        QCOMPARE(r.switches().first()->isChecked(), !first.active); // the state shown before
    }

    // Follows one rule through a run that succeeds, a run stored offline, its refusal on replay
    // and the user's discard. Each stage builds on the state left by the one before.
    void runNowOnlineAndOffline()
    {
        Rules r;
        r.openList();
        // Counted before the click so that the later check can demand exactly one more read: a
        // successful run makes the list load once again, neither never nor twice.
        const int reads = r.backend.count("GET", kRules);
        r.runButtons().first()->click();
        // Only the start of the text is compared, because the rest of the order number comes from
        // the backend.
        QTRY_VERIFY_WITH_TIMEOUT(r.snack().startsWith(QStringLiteral("已生成工单 MO-")), Wait);
        QTRY_VERIFY(r.list->busyRules().isEmpty() && !r.list->isLoading());
        QCOMPARE(r.backend.count("GET", kRules), reads + 1);
        r.backend.stop();
        const qint64 id = r.list->visibleRules().first().id;
        r.runButtons().first()->click();
        QTRY_COMPARE_WITH_TIMEOUT(r.snack(),
                                  QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，联网后将生成工单"), Wait);

        // The queued run stands, also after a reload: the rule offers no second run meanwhile.
        QTRY_VERIFY(r.list->busyRules().isEmpty());
        // The backend is still stopped, so this reload gets no reply from it. That the action
        // stays queued shows that the mark comes from the stored rows and does not live only in
        // the card that was clicked.
        r.list->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!r.list->isLoading(), Wait);
        QVERIFY(r.list->hasQueuedAction(id));
        QVERIFY(!r.runButtons().first()->isEnabled());
        auto *waiting = r.shownOne<QLabel>(QStringLiteral("ruleQueuedAction"));
        QVERIFY(waiting);
        QCOMPARE(waiting->text(), QStringLiteral("操作已保存，等待同步"));

        // Refused on replay: the failure with retry and discard; once discarded the run is back.
        QVERIFY(r.backend.resume());
        r.backend.injectFault(kRules + QStringLiteral("/%1/run-now").arg(id),
                              TestFault::status(409, Json{{"message", "规则已停用"}}), FaultScope::Always);
        // A refusal does not empty the queue: the row stays as failed, so one row is left. It
        // keeps blocking the run button until the user decides between retry and discard.
        test::awaitTask(r.client->syncPending(true));
        QCOMPARE(r.rows().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(r.shownOne(QStringLiteral("queuedActionFailed")), Wait);
        QVERIFY(r.shownOne<QPushButton>(QStringLiteral("queuedActionRetry")));
        QVERIFY(!r.runButtons().first()->isEnabled());
        // Discarding deletes the stored row without sending it, and only then does the rule offer
        // its run again.
        r.shownOne<QPushButton>(QStringLiteral("queuedActionDiscard"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows().isEmpty(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!r.shownOne(QStringLiteral("queuedActionFailed")) && !r.list->hasQueuedAction(id) &&
                                     r.runButtons().first()->isEnabled(),
                                 Wait);
    }

    // Busy is per rule: a second rule's run does not give the first one its buttons back.
    void busyPerRule()
    {
        Rules r;
        r.openList();
        const QList<MaintenanceAutomationRuleSummary> rules = r.list->visibleRules();
        QVERIFY(rules.size() >= 2);
        // The trailing slash limits the fault to requests for single rules. Their replies are held
        // back, which keeps both rules busy for as long as the checks below need.
        r.backend.injectFaultPrefix(kRules + QStringLiteral("/"), TestFault::holdHead(), FaultScope::Always);
        r.runButtons().at(0)->click();
        QTRY_VERIFY(r.list->busyRules().contains(rules[0].id));
        r.runButtons().at(1)->click();
        QTRY_COMPARE(r.list->busyRules().size(), 2);
        QTRY_COMPARE(r.runButtons().at(0)->text(), QStringLiteral("处理中"));
        QCOMPARE(r.runButtons().at(1)->text(), QStringLiteral("处理中"));
        QVERIFY(!r.switches().at(0)->isEnabled());
        // The third rule takes no part in either run, so its switch must stay usable; a single
        // busy flag for the whole page would fail here.
        QVERIFY(r.switches().at(2)->isEnabled());
        // Both requests must have arrived before the release, or one would miss it. The fault is
        // cleared first so that whatever the page asks for next is answered normally.
        QTRY_COMPARE_WITH_TIMEOUT(r.backend.heldReplies(), 2, Wait);
        r.backend.clearFaults();
        QCOMPARE(r.backend.releaseHeldReplies(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(r.list->busyRules().isEmpty(), Wait);
    }

    // One, three and no equipment give their bodies; the first run is sent in UTC.
    void ruleBodies()
    {
        Rules r(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        r.openForm();
        QCOMPARE(r.form->area(), std::optional<qint64>(1));
        // Compared to the microsecond, which works only while the fixture's clock stands still
        // between the opening of the form and this line.
        QCOMPARE(r.form->firstRunMicros(), r.clock->nowMicros() + NewAutomaticTaskPage::FirstRunDelayMicros);
        r.fill(QStringLiteral("  每周巡检  "), QStringLiteral(" 检查螺栓 "));
        const QList<EquipmentSummary> three = r.siteEquipment(1, 3);
        // Guards the indexes 0 to 2 used below.
        QCOMPARE(three.size(), 3);

        // Without equipment the body still carries equipmentId, as null, and the rule name stands
        // alone with its outer blanks removed.
        const Json none = r.form->ruleBody(std::nullopt, false);
        // The keys are compared in order as well as by name, so this relies on Json keeping the
        // order of insertion. The missing assigneeId is part of the check: no worker is sent while
        // none is chosen.
        QStringList keys;
        for (auto it = none.begin(); it != none.end(); ++it) keys.append(QString::fromStdString(it.key()));
        QCOMPARE(keys, (QStringList{"siteId", "ruleName", "taskType", "equipmentId", "description", "priority",
                                    "assignmentMode", "intervalDays", "firstRunAt"}));
        QVERIFY(none["siteId"] == 1 && none["equipmentId"].is_null() && none["ruleName"] == "每周巡检");
        QVERIFY(none["firstRunAt"] == toStd(maintenance::utcIsoText(r.clock->nowMicros() + NewAutomaticTaskPage::FirstRunDelayMicros)));

        r.form->chooseEquipment({three[0].id, three[1].id, three[2].id});
        // The mode is set before the worker because a worker belongs to direct assignment. The
        // choices are checked for being empty before first() is called on them.
        r.form->chooseAssignmentMode(QStringLiteral("DIRECT"));
        QVERIFY(!r.form->workerChoices().isEmpty());
        r.form->chooseWorker(r.form->workerChoices().first().id);
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
        // The page closes with its result only after the last target is saved, so once done is set
        // all three requests are in the journal.
        QTRY_VERIFY_WITH_TIMEOUT(r.pushed->done, Wait);
        QCOMPARE(r.pushed->value.toBool(), true);
        const QList<Json> sent = r.posted();
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // One request goes out per piece of equipment, in the order chosen. The equipment name
            // is appended to the rule name, so three targets give three distinct names that share
            // the typed part.
            QVERIFY(sent[i]["ruleName"] == toStd(QStringLiteral("每周巡检 · ") + three[i].name));
            QVERIFY(sent[i]["equipmentId"] == three[i].id);
            QVERIFY(sent[i]["assignmentMode"] == "DIRECT" && sent[i].contains("assigneeId"));
            QVERIFY(sent[i]["description"] == "检查螺栓");
        }

        // One equipment: the bare name; task hall: no worker.
        r.openForm();
        r.fill(QStringLiteral("单台保养"), QStringLiteral("换油"));
        r.form->chooseEquipment({three[0].id});
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(r.pushed->done, Wait);
        // The journal still holds the three earlier bodies, so last() picks out the one this
        // second form sent.
        QVERIFY(r.posted().last()["ruleName"] == "单台保养");
        QVERIFY(!r.posted().last().contains("assigneeId"));
    }

    // A picked first run has zero seconds; the pickers wait without a nested loop.
    void pickFirstRun()
    {
        Rules r(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        r.openForm();
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("firstRunTile")), Qt::LeftButton);
        QTRY_VERIFY(r.shownOne<QDialog>(QStringLiteral("firstRunDateDialog")));
        auto *calendar = r.shownOne<QCalendarWidget>(QStringLiteral("firstRunCalendar"));
        // Counted from the calendar's own minimum, so the day is selectable whatever the fixture's
        // clock says.
        const QDate day = calendar->minimumDate().addDays(3);
        QCOMPARE(calendar->maximumDate(), calendar->minimumDate().addDays(730));
        calendar->setSelectedDate(day);
        QTest::mouseClick(r.shownOne<QPushButton>(QStringLiteral("firstRunDateOk")), Qt::LeftButton);
        // The time is asked for in a second dialog that opens after the date is confirmed. Each
        // click returns with the next dialog still to come, which is why its appearance is waited
        // for.
        QTRY_VERIFY(r.shownOne<QDialog>(QStringLiteral("firstRunTimeDialog")));
        r.shownOne<QTimeEdit>(QStringLiteral("firstRunTimeEdit"))->setTime(QTime(6, 30));
        QTest::mouseClick(r.shownOne<QPushButton>(QStringLiteral("firstRunTimeOk")), Qt::LeftButton);
        // The picked day and time are local. The millisecond value is multiplied by 1000 because
        // the form keeps microseconds.
        QTRY_COMPARE(r.form->firstRunMicros(), QDateTime(day, QTime(6, 30)).toMSecsSinceEpoch() * 1000);
        QVERIFY(r.form->ruleBody(std::nullopt, false)["firstRunAt"].get<std::string>().ends_with(":00.000Z"));
    }

    // A first run at a time that the computer's clock skips on that day (daylight saving
    // starting) is refused with a sentence and leaves the first run as it was.
    void firstRunSkippedByDaylightSaving()
    {
        // Set before the fixture so that the pages see this zone from the start, and released
        // after it, since locals are destroyed in reverse order.
        TimeZoneScope zone("America/New_York");
        Rules r(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        r.openForm();
        const QDate today = r.clock->now().date();
        // Clocks in this zone jump from 02:00 to 03:00 when daylight saving starts, so 02:30 does
        // not exist on that day. The search stays within the range the picker offers, because the
        // calendar would move a later date back to its maximum.
        const std::optional<QDate> day = firstDaySkipping(QTime(2, 30), today, today.addDays(NewAutomaticTaskPage::PickableDays));
        QVERIFY(day);
        const qint64 before = r.form->firstRunMicros();
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("firstRunTile")), Qt::LeftButton);
        QTRY_VERIFY(r.shownOne<QDialog>(QStringLiteral("firstRunDateDialog")));
        r.shownOne<QCalendarWidget>(QStringLiteral("firstRunCalendar"))->setSelectedDate(*day);
        QTest::mouseClick(r.shownOne<QPushButton>(QStringLiteral("firstRunDateOk")), Qt::LeftButton);
        QTRY_VERIFY(r.shownOne<QDialog>(QStringLiteral("firstRunTimeDialog")));
        auto *clock = r.shownOne<QTimeEdit>(QStringLiteral("firstRunTimeEdit"));
        clock->setTime(QTime(2, 30));
        QTest::mouseClick(r.shownOne<QPushButton>(QStringLiteral("firstRunTimeOk")), Qt::LeftButton);
        // The time dialog stays with the day chosen and says why under the time.
        QTRY_VERIFY(r.shownOne<QLabel>(QStringLiteral("firstRunTimeEditError")));
        QCOMPARE(r.shownOne<QLabel>(QStringLiteral("firstRunTimeEditError"))->text(), QStringLiteral("所填时间因夏令时调整当天不存在，请核对"));
        QVERIFY(r.shownOne<QDialog>(QStringLiteral("firstRunTimeDialog")));
        QCOMPARE(clock->time(), QTime(2, 30));
        // The sentence appears in the dialog only; a snack bar message as well would report the
        // same error twice.
        QCOMPARE(r.snack(), QString());
        QCOMPARE(r.form->firstRunMicros(), before);
        // Editing the time removes the error at once, before the OK button is pressed, so the next
        // check needs no wait.
        clock->setTime(QTime(3, 30));
        QVERIFY(!r.shownOne<QLabel>(QStringLiteral("firstRunTimeEditError")));
        QTest::mouseClick(r.shownOne<QPushButton>(QStringLiteral("firstRunTimeOk")), Qt::LeftButton);
        QTRY_VERIFY(!r.shownOne<QDialog>(QStringLiteral("firstRunTimeDialog")));
        // After the jump local time is four hours behind UTC, so 03:30 is 07:30 UTC. Writing the
        // expected value in UTC keeps it independent of the local conversion under test.
        QTRY_COMPARE(r.form->firstRunMicros(), QDateTime(*day, QTime(7, 30), Qt::UTC).toMSecsSinceEpoch() * 1000);
    }

    // After a failure part-way the saved targets leave the choice; offline saves close the form.
    void partialFailureAndOffline()
    {
        Rules r(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        const QList<EquipmentSummary> three = r.siteEquipment(1, 3);
        r.openForm();
        r.fill(QStringLiteral("日检"), QStringLiteral("巡查"));
        r.form->chooseEquipment({three[0].id, three[1].id, three[2].id});
        // The second rule already exists on the backend.
        r.backend.clearJournal();
        // Posted directly, with the same site, equipment and full name that the form will build
        // for its second target, so that the backend refuses the form's request as a duplicate.
        // The journal was cleared just before, which makes this the first entry in posted().
        test::awaitTask(r.client->postJson(kRules, Json{{"siteId", 1}, {"ruleName", toStd(QStringLiteral("日检 · ") + three[1].name)},
                                                       {"taskType", "INSPECTION"}, {"equipmentId", three[1].id},
                                                       {"description", "x"}, {"priority", "NORMAL"},
                                                       {"assignmentMode", "TASK_HALL"}, {"intervalDays", 1},
                                                       {"firstRunAt", "2030-01-01T00:00:00.000Z"}}));
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(r.snack(), QStringLiteral("1 条规则已保存，其余未保存：同一设备已存在同名规则"), Wait);
        QTRY_VERIFY(!r.form->isSaving());
        // The targets are saved one after another and the first failure stops the run: the first
        // is saved and leaves the choice, the second was refused and the third never sent.
        // Pressing save again therefore does not repeat the first.
        QCOMPARE(r.form->chosenEquipment(), (QList<qint64>{three[1].id, three[2].id}));
        QCOMPARE(r.posted().size(), 3); // the setup's and two of the form's

        // Offline: each remaining target is stored; the count is this save's.
        r.form->chooseEquipment({three[2].id, three[0].id});
        // With the backend stopped nothing can be refused as a duplicate, so both targets are
        // simply stored, including the one whose rule was already saved above.
        r.backend.stop();
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(r.pushed->done, Wait);
        // Storing counts as success, so the form closes with true just as after an online save.
        QCOMPARE(r.pushed->value.toBool(), true);
        QCOMPARE(r.snack(), QStringLiteral("2 条规则已保存在手机，联网后自动同步"));
        const QList<SyncQueueEntry> rows = r.rows();
        QCOMPARE(rows.size(), 2);
        // The rows keep the order of the choice, so the third piece of equipment, named first this
        // time, comes first. The body is optional and is checked before it is read.
        QVERIFY(rows[0].body && (*rows[0].body)["ruleName"] == toStd(QStringLiteral("日检 · ") + three[2].name));
    }

    // Equipment and workers belong to an area, so choices made in one must not be sent with
    // another.
    void areaChangeClearsChoices()
    {
        Rules r;
        r.openForm(3);
        QCOMPARE(r.form->area(), std::optional<qint64>(3));
        QVERIFY(r.shownOne(QStringLiteral("ruleAreaField")));
        r.form->chooseEquipment({r.siteEquipment(3, 1).first().id});
        r.form->chooseAssignmentMode(QStringLiteral("DIRECT"));
        QVERIFY(!r.form->workerChoices().isEmpty());
        r.form->chooseWorker(r.form->workerChoices().first().id);
        r.form->chooseArea(1);
        QVERIFY(r.form->chosenEquipment().isEmpty());
        QVERIFY(!r.form->assigneeId());
        // The name was never filled in and the worker has just been cleared. That a worker is
        // still demanded shows that direct assignment itself survived the change of area.
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("saveRuleButton")), Qt::LeftButton);
        QTRY_VERIFY(r.shownOne(QStringLiteral("ruleWorkerError")));
        QCOMPARE(r.shownOne<QLabel>(QStringLiteral("ruleNameError"))->text(), QStringLiteral("请填写任务名称"));
    }
};

QTEST_MAIN(TestAutomaticTasksPage)
#include "tst_automatic_tasks_page.moc"
