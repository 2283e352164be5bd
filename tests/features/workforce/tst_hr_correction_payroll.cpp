// The HR page's attendance corrections and payroll changes against the test backend: who may
// tap which card, the correction dialog's checks and night shifts, the payroll sheet by right,
// the wage and salary plan dialogs and their bodies, also queued.
#include "hr_flows_fixture.h"
#include "support/idempotent_writes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <time.h>

using namespace tavik;
using namespace tavik::testing;

namespace {

// These paths pick out the recorded POSTs, and SalaryPlans is also compared with the path stored
// in a queue row, so they have to be written as the client stores them: no host, no query.
const QString Corrections = QStringLiteral("/api/v1/field-operations/hr/attendance/corrections");
const QString Adjustments = QStringLiteral("/api/v1/field-operations/hr/payroll/adjustments");
const QString SalaryPlans = QStringLiteral("/api/v1/field-operations/hr/salary-plans");

// The card is found by its userId property, not by its place in the list. The result is null until
// the tab has built its cards, so tests wait on this call before they use the pointer.
OpsCard *attendance(const Flows &f, qint64 userId)
{
    return f.cardOf(QStringLiteral("hrAttendanceCard"), "userId", userId);
}

OpsCard *payroll(const Flows &f, qint64 userId)
{
    return f.cardOf(QStringLiteral("hrPayrollCard"), "userId", userId);
}

// A missing label and an empty one both give an empty string. Expecting "" therefore means that no
// message is shown, while expecting a sentence also proves that the label exists.
QString error(const Flows &f, const QString &name)
{
    auto *label = f.find<QLabel>(name);
    return label ? label->text() : QString();
}

// Works for one-line and multi-line fields, so callers need not know which kind a name stands for.
// The text is replaced as a whole, not typed: QLineEdit::setText emits textChanged but not
// textEdited. A missing field only logs a warning, and the test goes on to its next check.
void setText(const Flows &f, const QString &name, const QString &text)
{
    if (auto *line = f.find<QLineEdit>(name)) line->setText(text);
    else if (auto *area = f.find<QPlainTextEdit>(name)) area->setPlainText(text);
    else qWarning("no field %s", qPrintable(name));
}

// Reads the wall-clock time in the process's current zone, so the expected values follow the
// machine that runs the test. At UTC+8, for example, 10:00 becomes 02:00 UTC on the same day.
QString iso(const QDate &day, int hour, int minute)
{
    return formatIsoUtc(QDateTime(day, QTime(hour, minute), Qt::LocalTime));
}

} // namespace

// The tests work the page as a user does: they choose a tab, wait for a person's card, click
// through to a dialog, fill it in and submit. The outcome is then read from the POSTs the test
// backend recorded, or from the sync queue when the backend was stopped. Each test builds its own
// Flows, which is why a check can demand exactly one POST or one queued row. Cards and dialogs
// appear asynchronously, so they are awaited before use.
class TestHrCorrectionPayroll : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void attendanceCards()
    {
        Flows f;
        f.tab(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(attendance(f, 43), Wait);
        // findChildren also returns cards that are hidden, so these are skipped. isVisibleTo asks
        // whether the card would show if the navigator were shown, which does not depend on the
        // state of the window.
        for (OpsCard *c : f.navigator.findChildren<OpsCard *>(QStringLiteral("hrAttendanceCard"))) {
            if (!c->isVisibleTo(&f.navigator)) continue;
            // The hint has to go along with tappability in both directions: the user's own card
            // has neither, any other visible card has both.
            const bool own = c->property("userId").toLongLong() == TestBackendWorkforce::LeadId;
            QCOMPARE(c->isTappable(), !own);
            QCOMPARE(Flows::in(c, QStringLiteral("hrAttendanceHint")) != nullptr, !own);
        }
        // User 48 has no recorded times: both are shown as "--", and the status label is still
        // there.
        OpsCard *none = attendance(f, 48);
        QVERIFY(none);
        QCOMPARE(Flows::lineOf(none, QStringLiteral("hrAttendanceTimes")), QStringLiteral("上班 -- · 下班 --"));
        QVERIFY(Flows::in(none, QStringLiteral("hrAttendanceStatus")));

        // Without the right nothing can be tapped.
        Flows viewer(QStringLiteral("view01"), QStringLiteral("pw"));
        viewer.tab(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(attendance(viewer, 43), Wait);
        QVERIFY(!attendance(viewer, 43)->isTappable());
        QVERIFY(!Flows::in(attendance(viewer, 43), QStringLiteral("hrAttendanceHint")));
    }

    // The checks in their order, then the body with UTC times, trimmed places and reason.
    void correction()
    {
        Flows f;
        f.tab(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(attendance(f, 43), Wait);
        QTest::mouseClick(attendance(f, 43), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("attendanceCorrectionDialog")), Wait);
        // The fields start from the record: this one has a clock-in and no clock-out, so the
        // second field is empty.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("correctionClockIn"))->text(), QStringLiteral("06:52"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("correctionClockOut"))->text(), QString());

        // Each row passes the checks before the one it is meant for. With 10:00 and 09:00 the
        // clock-out is before the clock-in on the same day and 23 hours after it on the next, so
        // neither reading fits the 16 hours. 10:00 to 18:00 is 8 hours and passes, which leaves
        // the reason of one space as the only ground for refusal. The last row's times stay in the
        // fields and are the ones sent below.
        const QList<std::tuple<QString, QString, QString, QString>> steps = {
            {"", "8:5", "x", "时间请按 08:30 这样的格式填写"},
            {"", "", "x", "至少填写一个上班或下班时间"},
            {"10:00", "09:00", "x", "下班时间须在上班时间之后 16 小时内"},
            {"10:00", "18:00", " ", "请填写修正原因"},
        };
        for (const auto &[in, out, reason, message] : steps) {
            setText(f, QStringLiteral("correctionClockIn"), in);
            setText(f, QStringLiteral("correctionClockOut"), out);
            setText(f, QStringLiteral("correctionReason"), reason);
            QVERIFY(f.press(QStringLiteral("correctionSubmit")));
            // The message is read straight after the press, without waiting, so the dialog has to
            // refuse within the click itself.
            QCOMPARE(error(f, QStringLiteral("correctionError")), message);
            QVERIFY(f.find(QStringLiteral("attendanceCorrectionDialog")));
        }
        // Only the clock-out place is typed. The clock-in place expected below, 粗碎站, is what the
        // dialog had filled in from the record.
        setText(f, QStringLiteral("correctionClockOutLocation"), QStringLiteral(" 球磨区 "));
        setText(f, QStringLiteral("correctionReason"), QStringLiteral(" 扫码设备故障 "));
        // Counted before submitting. If it were taken afterwards, the reload might already be
        // included and waitReload would wait for one more.
        const int reads = f.backend.count("GET", Overview);
        QVERIFY(f.press(QStringLiteral("correctionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Corrections).size(), 1, Wait);
        const QDate today = QDate::currentDate();
        // The bodies are compared as text, so the order of the keys counts as well as their
        // values.
        const Json expected{{"userId", 43},
                            {"date", toStd(today.toString(QStringLiteral("yyyy-MM-dd")))},
                            {"clockInAt", toStd(iso(today, 10, 0))},
                            {"clockOutAt", toStd(iso(today, 18, 0))},
                            {"clockInLocation", "粗碎站"},
                            {"clockOutLocation", "球磨区"},
                            {"reason", "扫码设备故障"}};
        QCOMPARE(f.posts(Corrections).first().bodyText(), QString::fromStdString(dumpJson(expected)));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("考勤修正已提交审批，原考勤暂不改变"), Wait);
        f.waitReload(reads);
    }

    // A night shift's clock-out after midnight goes on the next day; an emptied field is null.
    void nightShift_data()
    {
        QTest::addColumn<bool>("clearOut");
        QTest::newRow("both times as shown") << false;
        QTest::newRow("clock-out emptied") << true;
    }
    void nightShift()
    {
        QFETCH(bool, clearOut);
        Flows f;
        f.tab(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(attendance(f, 49), Wait);
        QTest::mouseClick(attendance(f, 49), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("attendanceCorrectionDialog")), Wait);
        // The record's clock-out, 06:10, is earlier on the clock than its clock-in, 19:55. The
        // dialog shows only times, so the day has to be worked out again on submission.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("correctionClockOut"))->text(), QStringLiteral("06:10"));
        if (clearOut) setText(f, QStringLiteral("correctionClockOut"), QString());
        setText(f, QStringLiteral("correctionReason"), QStringLiteral("夜班补录"));
        QVERIFY(f.press(QStringLiteral("correctionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Corrections).size(), 1, Wait);
        const Json body = f.posts(Corrections).first().json();
        // The shift began yesterday at 19:55. 06:10 on that same day would lie before it, so it is
        // placed a day later, which makes a shift of 10 hours 15 minutes and stays within the 16
        // allowed.
        const QDate yesterday = QDate::currentDate().addDays(-1);
        QCOMPARE(toQString(body["clockInAt"].get<std::string>()), iso(yesterday, 19, 55));
        // An emptied clock-out has to be in the body as an explicit null. The body is const here,
        // so looking up a key does not create it, and leaving the key out is not the same thing.
        if (clearOut) QVERIFY(body["clockOutAt"].is_null());
        else QCOMPARE(toQString(body["clockOutAt"].get<std::string>()), iso(yesterday.addDays(1), 6, 10));
    }

    // The dialog reads typed times in the computer's zone, placed by the shift: with records of a
    // backend on UTC+0 shown at UTC+14, a clock-out typed just before the clock-in is refused
    // instead of going out as a 23.5-hour shift, and one after midnight goes on the next day.
    void correctionInAnotherZone()
    {
        const QByteArray before = qgetenv("TZ");
        // isNull tells an unset TZ from one set to an empty string, so each is put back as it was.
        // The guard is declared before Flows and thus runs after Flows is destroyed, also when a
        // check returns early.
        const auto restore = qScopeGuard([&] {
            if (before.isNull()) qunsetenv("TZ");
            else qputenv("TZ", before);
            // The C library keeps the zone it last read, so a change of TZ takes effect reliably
            // only after tzset.
            tzset();
        });
        qputenv("TZ", "UTC");
        tzset();
        Flows f; // the sample times are UTC wall-clock times
        f.tab(QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(attendance(f, 45), Wait);
        // Taken while the zone is still UTC, because the expected times below are built on the UTC
        // day. At UTC+14 the local date may already be the next one.
        const QDate today = QDate::currentDate();
        // The zone changes after the records have been loaded and before the dialog opens, so only
        // the reading and placing of times happens at UTC+14.
        qputenv("TZ", "Pacific/Kiritimati");
        tzset();
        QTest::mouseClick(attendance(f, 45), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("attendanceCorrectionDialog")), Wait);
        // 06:52 UTC plus 14 hours is 20:52 on the same day; the clock-out 05:08 is 15:08 UTC and
        // falls on the next local day.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("correctionClockIn"))->text(), QStringLiteral("20:52"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("correctionClockOut"))->text(), QStringLiteral("05:08"));
        setText(f, QStringLiteral("correctionReason"), QStringLiteral("下班漏扫"));
        // 20:22 is half an hour before the clock-in, so it could only be meant for the next day,
        // 23.5 hours later.
        setText(f, QStringLiteral("correctionClockOut"), QStringLiteral("20:22"));
        QVERIFY(f.press(QStringLiteral("correctionSubmit")));
        QCOMPARE(error(f, QStringLiteral("correctionError")), QStringLiteral("下班时间须在上班时间之后 16 小时内"));
        QVERIFY(f.find(QStringLiteral("attendanceCorrectionDialog")));
        setText(f, QStringLiteral("correctionClockOut"), QStringLiteral("06:00"));
        QVERIFY(f.press(QStringLiteral("correctionSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Corrections).size(), 1, Wait);
        const Json body = f.posts(Corrections).first().json();
        // The clock-in was not touched and has to come back as the instant it was loaded with,
        // 06:52 UTC.
        QCOMPARE(toQString(body["clockInAt"].get<std::string>()),
                 formatIsoUtc(QDateTime(today, QTime(6, 52), Qt::UTC)));
        // 06:00 on the next local day is 16:00 UTC on the day of the clock-in, a shift of 9 hours
        // 8 minutes.
        QCOMPARE(toQString(body["clockOutAt"].get<std::string>()), formatIsoUtc(QDateTime(today, QTime(16, 0), Qt::UTC)));
    }

    // The sheet's rows follow the rights; the own card and a viewer's cards are not tappable.
    void payrollSheet_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("planRow");
        QTest::addColumn<bool>("adjustRow");
        QTest::newRow("both rights") << "lead01" << "dev-password-12" << true << true;
        QTest::newRow("adjust only") << "pay01" << "pw" << false << true;
        QTest::newRow("plan only") << "plan01" << "pw" << true << false;
        QTest::newRow("neither") << "view01" << "pw" << false << false;
    }
    void payrollSheet()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, password);
        QFETCH(bool, planRow);
        QFETCH(bool, adjustRow);
        Flows f(employeeNo, password);
        f.tab(QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(payroll(f, 45), Wait);
        // LeadId is lead01's own card, so this check makes sense for that account only.
        if (employeeNo == QLatin1String("lead01")) {
            QVERIFY(payroll(f, TestBackendWorkforce::LeadId));
            QVERIFY(!payroll(f, TestBackendWorkforce::LeadId)->isTappable());
            QVERIFY(!Flows::in(payroll(f, TestBackendWorkforce::LeadId), QStringLiteral("hrPayrollHint")));
        }
        OpsCard *card = payroll(f, 45);
        QCOMPARE(card->isTappable(), planRow || adjustRow);
        QCOMPARE(Flows::in(card, QStringLiteral("hrPayrollHint")) != nullptr, planRow || adjustRow);
        // Checked before the early return below, so the income line is also compared for the
        // account that has neither right.
        QCOMPARE(Flows::lineOf(card, QStringLiteral("hrPayrollIncome")), QStringLiteral("趟次 GHS 475 · 装车 GHS 80 · 奖扣 -50"));
        // With neither right there is no sheet to open, and the row ends here.
        if (!card->isTappable()) return;
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrPayrollSheet")), Wait);
        QCOMPARE(f.find(QStringLiteral("hrPayrollPlanRow")) != nullptr, planRow);
        QCOMPARE(f.find(QStringLiteral("hrPayrollAdjustRow")) != nullptr, adjustRow);
    }

    // A deduction of 50 goes out as -50; a negative, zero or mistyped amount keeps the dialog open
    // with a sentence under the field, a missing reason keeps it open; the effective date is the
    // local day.
    void wageAdjustment()
    {
        // The same instant goes into Flows and into the expected date, so the result does not
        // depend on when the test runs.
        const QDateTime now = fixedNow();
        Flows f(QStringLiteral("lead01"), QStringLiteral("dev-password-12"), now);
        f.tab(QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(payroll(f, 45), Wait);
        QTest::mouseClick(payroll(f, 45), Qt::LeftButton);
        OpsCard *row = nullptr;
        // QTRY evaluates the expression again and again, so the assignment inside it leaves the
        // row pointer at the row that was finally found.
        QTRY_VERIFY_WITH_TIMEOUT((row = f.find<OpsCard>(QStringLiteral("hrPayrollAdjustRow"))), Wait);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("wageDialog")), Wait);
        const QString positive = QStringLiteral("金额必须大于 0");
        // "5O" holds the letter O. "1e5" and "1,000" are forms that a lenient number parser would
        // take. 100000000000.5 is just over the limit and 0.00001 has five decimals, one too many.
        // The last row has a valid amount and a blank reason, so no message belongs under the
        // amount, and it leaves 50 in the field for the submission below.
        const QList<std::tuple<QString, QString, QString>> refused = {
            {"-50", "迟到", positive}, {"0", "迟到", positive}, {"-0", "迟到", positive}, {"", "迟到", positive},
            {"5O", "迟到", "请输入有效的数字金额"}, {"1e5", "迟到", "请输入有效的数字金额"}, {"1,000", "迟到", "请输入有效的数字金额"},
            {"100000000000.5", "迟到", "数值不能超过 100000000000"}, {"0.00001", "迟到", "最多保留 4 位小数"}, {"50", "  ", ""}};
        for (const auto &[amount, reason, message] : refused) {
            setText(f, QStringLiteral("wageAmount"), amount);
            setText(f, QStringLiteral("wageReason"), reason);
            QVERIFY(f.press(QStringLiteral("wageSubmit")));
            QVERIFY(f.find(QStringLiteral("wageDialog")));
            QCOMPARE(error(f, QStringLiteral("wageAmountError")), message);
        }
        // The amount is still 50 from the last refused row. The type was not touched and goes out
        // as DEDUCTION, which turns 50 into -50.0.
        setText(f, QStringLiteral("wageReason"), QStringLiteral(" 迟到 "));
        QVERIFY(f.press(QStringLiteral("wageSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Adjustments).size(), 1, Wait);
        QCOMPARE(f.posts(Adjustments).first().bodyText(),
                 QStringLiteral(R"({"userId":45,"type":"DEDUCTION","amount":-50.0,"reason":"迟到","effectiveDate":")") +
                     now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(R"("})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("工资奖扣变更已提交审批，通过后才会计入工资"), Wait);
    }

    // Untouched rates go out as shown, an emptied one as 0, a mistyped one is refused with a
    // message; a queued plan keeps the local day of its submission.
    void salaryPlan()
    {
        const QDateTime now = fixedNow();
        Flows f(QStringLiteral("lead01"), QStringLiteral("dev-password-12"), now);
        f.tab(QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(payroll(f, 49), Wait);
        QTest::mouseClick(payroll(f, 49), Qt::LeftButton);
        OpsCard *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = f.find<OpsCard>(QStringLiteral("hrPayrollPlanRow"))), Wait);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("salaryPlanDialog")), Wait);
        // The rate is shown with two decimals, 6.50, and sent below as the number 6.5.
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("salaryLoadRate"))->text(), QStringLiteral("6.50"));
        QCOMPARE(f.find<QComboBox>(QStringLiteral("salaryMode"))->currentData().toString(), QStringLiteral("PER_LOAD"));
        // "8OO" is written with two letters O. The trip rate is emptied in the same pass and stays
        // so until the plan is accepted, where it becomes 0.0.
        setText(f, QStringLiteral("salaryFixed"), QStringLiteral("8OO"));
        setText(f, QStringLiteral("salaryTripRate"), QString());
        QVERIFY(f.press(QStringLiteral("salarySubmit")));
        QCOMPARE(error(f, QStringLiteral("salaryFixedError")), QStringLiteral("请输入有效的数字金额"));
        setText(f, QStringLiteral("salaryFixed"), QStringLiteral("-1"));
        QVERIFY(f.press(QStringLiteral("salarySubmit")));
        QVERIFY(f.find(QStringLiteral("salaryPlanDialog")));
        // The new message has to replace the earlier one about the number format. The limit is
        // "not less than 0", so unlike a wage adjustment a salary plan may carry zero.
        QCOMPARE(error(f, QStringLiteral("salaryFixedError")), QStringLiteral("金额不能小于 0"));
        setText(f, QStringLiteral("salaryFixed"), QStringLiteral("800"));
        const int reads = f.backend.count("GET", Overview);
        // The backend stops only once the dialog is open and filled in, so the submission is the
        // request that fails and goes to the queue.
        f.backend.stop();
        QVERIFY(f.press(QStringLiteral("salarySubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), OfflineText, Wait);
        QVERIFY(f.backend.resume());
        // A queued plan has changed nothing on the backend, so the page must not have read the
        // overview again.
        QCOMPARE(f.backend.count("GET", Overview), reads);
        const QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, SalaryPlans);
        QCOMPARE(QString::fromStdString(dumpJson(withoutBookkeeping(rows.first().body.value_or(Json())))),
                 QStringLiteral(R"({"userId":49,"wageMode":"PER_LOAD","fixedAmount":800.0,"tripRate":0.0,"loadRate":6.5,"effectiveFrom":")") +
                     now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(R"("})"));
    }

    // A wage mode outside the four codes is shown as its code and sent unchanged.
    void unknownWageMode()
    {
        Flows f;
        f.tab(QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(payroll(f, 44), Wait);
        QTest::mouseClick(payroll(f, 44), Qt::LeftButton);
        OpsCard *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = f.find<OpsCard>(QStringLiteral("hrPayrollPlanRow"))), Wait);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("salaryPlanDialog")), Wait);
        QCOMPARE(f.find<QComboBox>(QStringLiteral("salaryMode"))->currentText(), QStringLiteral("MONTHLY_BONUS"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("salaryFixed"))->text(), QStringLiteral("900.00"));
        QVERIFY(f.press(QStringLiteral("salarySubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(SalaryPlans).size(), 1, Wait);
        const Json body = f.posts(SalaryPlans).first().json();
        // A missing or null mode fails here and prints the body. Without this check,
        // get<std::string>() below would throw on it.
        QVERIFY2(body.value("wageMode", Json()).is_string(), qPrintable(f.posts(SalaryPlans).first().bodyText()));
        QCOMPARE(toQString(body["wageMode"].get<std::string>()), QStringLiteral("MONTHLY_BONUS"));
        QCOMPARE(body.value("fixedAmount", 0.0), 900.0);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestHrCorrectionPayroll)
#include "tst_hr_correction_payroll.moc"
