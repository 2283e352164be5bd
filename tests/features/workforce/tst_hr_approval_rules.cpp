// The rules behind the HR request, correction and payroll screens: who decides a request, the
// transfer organisations and the picker's groups, correction times, the night-shift clock-out
// and typed amounts.
#include "features/workforce/hr_approval.h"

#include "core/time/iso_time.h"

#include <QScopeGuard>
#include <QTest>

#include <time.h>

using namespace tavik;

namespace {

HrRequestView requestOf(const QString &type, qint64 applicantId, qint64 subjectId)
{
    Json r = parseJson(QByteArrayLiteral(
        R"({"id":1,"requestNo":"HR-1","applicantName":"A","reason":"R","status":"PENDING_APPROVAL","createdAt":"2026-01-01T00:00:00Z"})"));
    r["type"] = toStd(type);
    r["applicantId"] = applicantId;
    r["subject"] = Json{{"userId", subjectId}};
    return HrRequestView::fromJson(r);
}

AttendanceView recordOf(const QString &shift, const QDateTime &clockOut)
{
    Json a = parseJson(QByteArrayLiteral(R"({"userId":7,"userName":"A","status":"X"})"));
    a["person"] = Json{{"userId", 7}};
    if (!shift.isEmpty()) a["person"]["shiftCode"] = toStd(shift);
    a["date"] = toStd(QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::LocalTime).toUTC().toString(Qt::ISODate));
    if (clockOut.isValid()) a["clockOutAt"] = toStd(clockOut.toUTC().toString(Qt::ISODate));
    return AttendanceView::fromJson(a);
}

QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

// A record of 2026-12-14 (local midnight) with times given in UTC ("" when absent).
AttendanceView correctionRecord(const QString &shift, const QString &in, const QString &out)
{
    Json a = parseJson(QByteArrayLiteral(R"({"userId":7,"userName":"A","status":"X"})"));
    a["person"] = Json{{"userId", 7}, {"shiftCode", toStd(shift)}};
    a["date"] = toStd(formatIsoUtc(QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::LocalTime)));
    if (!in.isEmpty()) a["clockInAt"] = toStd(in);
    if (!out.isEmpty()) a["clockOutAt"] = toStd(out);
    return AttendanceView::fromJson(a);
}

// A field's text: "=" the recorded time as shown, "@<UTC>" the local clock of that instant,
// anything else as typed.
QString fieldText(const QString &spec, const std::optional<QDateTime> &recorded)
{
    if (spec == QLatin1String("=")) return recorded ? recorded->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
    if (spec.startsWith(u'@'))
        return parseIsoDateTime(spec.mid(1))->toLocalTime().toString(QStringLiteral("HH:mm"));
    return spec;
}

// An expected instant: "" none, "local:yyyy-MM-dd HH:mm" local, otherwise UTC ISO text.
QString expectedIso(const QString &spec)
{
    if (spec.startsWith(QLatin1String("local:")))
        return formatIsoUtc(QDateTime::fromString(spec.mid(6), QStringLiteral("yyyy-MM-dd HH:mm")));
    return spec.isEmpty() ? QString() : formatIsoUtc(*parseIsoDateTime(spec));
}

Json options()
{
    return parseJson(QByteArrayLiteral(R"({"organizations":[
        {"id":1,"siteId":1,"type":"DEPARTMENT","name":"安全环保部","code":"D-HSE"},
        {"id":2,"siteId":1,"type":"PRODUCTION_WORKSHOP","name":"采矿车间","code":"W-MINE"},
        {"id":3,"siteId":2,"type":"PRODUCTION_WORKSHOP","name":"别处车间"},
        {"id":4,"siteId":1,"type":"DUMP_SITE","name":"北排土场"},
        {"id":5,"siteId":1,"type":"MINE_PIT","name":"东采坑"},
        {"id":6,"siteId":1,"type":"COMPANY","name":"公司"},
        {"id":7,"siteId":1,"type":"WAREHOUSE","name":"中心仓库","code":"WH-01"},
        {"id":8,"siteId":1,"type":"TEAM","name":"采场一班","code":"T-901"},
        {"id":9,"siteId":1,"type":"MAINTENANCE_WORKSHOP","code":"W-MT"}]})"));
}

QStringList describe(const QList<QPair<QString, QList<hr::TransferOrganization>>> &groups)
{
    QStringList out;
    for (const auto &[name, members] : groups) {
        QStringList ids;
        for (const hr::TransferOrganization &o : members) ids.append(QString::number(o.id));
        out.append(name + QLatin1Char(':') + ids.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

class TestHrApprovalRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canApprove_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("applicantIsMe");
        QTest::addColumn<bool>("subjectIsMe");
        QTest::addColumn<bool>("holdsRight");
        QTest::addColumn<bool>("decides");
        const QStringList types = {QStringLiteral("LEAVE"), QStringLiteral("TRANSFER"), QStringLiteral("RESIGNATION"),
                                   QStringLiteral("ATTENDANCE_CORRECTION"), QStringLiteral("WAGE_ADJUSTMENT"),
                                   QStringLiteral("SALARY_PLAN")};
        for (const QString &type : types) {
            for (int mask = 0; mask < 8; ++mask) {
                const bool applicant = mask & 1;
                const bool subject = mask & 2;
                const bool right = mask & 4;
                QTest::addRow("%s applicant=%d subject=%d right=%d", qPrintable(type), applicant, subject, right)
                    << type << applicant << subject << right << (right && !applicant && !subject);
            }
        }
    }
    void canApprove()
    {
        QFETCH(QString, type);
        QFETCH(bool, applicantIsMe);
        QFETCH(bool, subjectIsMe);
        QFETCH(bool, holdsRight);
        QFETCH(bool, decides);
        const qint64 me = 41;
        const HrRequestView r = requestOf(type, applicantIsMe ? me : 50, subjectIsMe ? me : 51);
        QCOMPARE(hr::canApprove(r, holdsRight, me), decides);
    }

    void labels()
    {
        QCOMPARE(hr::requestTypeLabel(QStringLiteral("WAGE_ADJUSTMENT")), QStringLiteral("工资奖扣变更"));
        QCOMPARE(hr::requestTypeLabel(QStringLiteral("OVERTIME")), QStringLiteral("OVERTIME"));
        QCOMPARE(hr::requestStatusLabel(QStringLiteral("REJECTED")), QStringLiteral("已退回"));
        QCOMPARE(hr::requestStatusLabel(QStringLiteral("DRAFT")), QStringLiteral("DRAFT"));
        QCOMPARE(hr::requestColour(QStringLiteral("DRAFT")), QRgb(0xFFF57C00));
        QVERIFY(hr::isAdministrativeChange(QStringLiteral("SALARY_PLAN")));
        QVERIFY(!hr::isAdministrativeChange(QStringLiteral("LEAVE")));
    }

    void transferOrganizations()
    {
        const QList<hr::TransferOrganization> orgs = hr::transferOrganizations(options(), 1);
        QStringList ids;
        for (const hr::TransferOrganization &o : orgs) ids.append(QString::number(o.id));
        QCOMPARE(ids, (QStringList{"1", "2", "4", "5", "7", "8", "9"})); // site 1, transfer types, as received
        QCOMPARE(orgs.last().name, QString());
        QVERIFY(hr::transferOrganizations(Json::object(), 1).isEmpty());
        QVERIFY_THROWS_EXCEPTION(JsonParseError,
                                 hr::transferOrganizations(parseJson(QByteArrayLiteral(R"({"organizations":[{"id":"x"}]})")), 1));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, hr::transferOrganizations(Json::array(), 1));
    }

    void groups_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("all, workshops first, pit and dump by name")
            << "" << QStringList{"车间:9,2", "部门:1", "采坑:5", "排土场:4", "仓库:7", "班组:8"}; // 东 (U+4E1C) before 北 (U+5317)
        QTest::newRow("type name") << "仓库" << QStringList{"仓库:7"};
        QTest::newRow("code, any case") << "t-901" << QStringList{"班组:8"};
        QTest::newRow("surrounding blanks") << "  采矿 " << QStringList{"车间:2"};
        QTest::newRow("type name of a workshop") << "维修车间" << QStringList{"车间:9"};
        QTest::newRow("nothing") << "港口" << QStringList{};
    }
    void groups()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, groups);
        QCOMPARE(describe(hr::organizationGroups(hr::transferOrganizations(options(), 1), query)), groups);
    }

    void correctionTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time"); // local "HH:mm", or empty when refused
        QTest::newRow("8:5") << "8:5" << "";
        QTest::newRow("08:5") << "08:5" << "";
        QTest::newRow("24:00") << "24:00" << "";
        QTest::newRow("7:60") << "7:60" << "";
        QTest::newRow("7:05") << "7:05" << "07:05";
        QTest::newRow("spaces around") << " 08:30 " << "08:30";
        QTest::newRow("23:59") << "23:59" << "23:59";
        QTest::newRow("three digits") << "123:00" << "";
        QTest::newRow("full-width digits") << "０８:３０" << "";
    }
    void correctionTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        const QDateTime day = QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::LocalTime).toUTC();
        const std::optional<QDateTime> parsed = hr::correctionTime(text, day);
        QCOMPARE(parsed.has_value(), !time.isEmpty());
        if (!parsed) return;
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        QCOMPARE(parsed->toLocalTime().date(), QDate(2026, 3, 9));
        QCOMPARE(parsed->toLocalTime().toString(QStringLiteral("HH:mm")), time);
        QCOMPARE(parsed->time().second(), 0);
    }

    void nightShift_data()
    {
        QTest::addColumn<QString>("shift");
        QTest::addColumn<bool>("recordEndsNextDay");
        QTest::addColumn<bool>("nextDay");
        QTest::newRow("night shift") << "NIGHT" << false << true;
        QTest::newRow("record's clock-out on a later day") << "DAY" << true << true;
        QTest::newRow("day shift") << "DAY" << false << false;
        QTest::newRow("no shift") << "" << false << false;
    }
    void nightShift()
    {
        QFETCH(QString, shift);
        QFETCH(bool, recordEndsNextDay);
        QFETCH(bool, nextDay);
        const AttendanceView record = recordOf(shift, recordEndsNextDay ? local(10, 6, 10) : local(9, 23, 0));
        const QDateTime placed = hr::placeClockOut(local(9, 20, 0), local(9, 6, 0), record);
        QCOMPARE(placed, nextDay ? local(10, 6, 0) : local(9, 6, 0));
        // A clock-out after the clock-in stays where it is.
        QCOMPARE(hr::placeClockOut(local(9, 6, 0), local(9, 14, 0), record), local(9, 14, 0));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "  " << true << 0.0;
        QTest::newRow("whole") << " 800 " << true << 800.0;
        QTest::newRow("decimals") << "12.50" << true << 12.5;
        QTest::newRow("negative") << "-50" << true << -50.0;
        QTest::newRow("typo") << "8OO" << false << 0.0;
        QTest::newRow("decimal comma") << "12,5" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("the bound") << "100000000000" << true << 100000000000.0;
        QTest::newRow("above the bound") << "99999999999999999999.99" << false << 0.0;
        QTest::newRow("five decimals") << "1.00001" << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("grouping") << "1,000" << false << 0.0;
        QTest::newRow("negative zero") << "-0" << true << 0.0;
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> amount = hr::amountOf(text);
        QCOMPARE(amount.has_value(), valid);
        QCOMPARE(hr::amountProblem(text).isEmpty(), valid); // every refusal says why
        if (amount) QCOMPARE(*amount, value);
    }

    // Correction times in zones east and west of UTC: recorded instants kept, typed times on the
    // day of what they replace or next to the other recorded time, a clock-out before its clock-in
    // refused.
    void correctionTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("recordIn");
        QTest::addColumn<QString>("recordOut");
        QTest::addColumn<QString>("inText");
        QTest::addColumn<QString>("outText");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("refused");
        const QString nightIn = QStringLiteral("2026-12-14T20:00:30Z");
        const QString nightOut = QStringLiteral("2026-12-15T06:00:00Z");
        const QString dayIn = QStringLiteral("2026-12-14T08:00:00Z");
        for (const QByteArray zone : {QByteArray("UTC"), QByteArray("Asia/Shanghai"), QByteArray("America/New_York")}) {
            const auto row = [&](const char *name) { return &QTest::newRow((zone + ": " + name).constData()); };
            *row("night record untouched") << zone << "NIGHT" << nightIn << nightOut << "=" << "=" << nightIn << nightOut << false;
            *row("clock-in emptied") << zone << "NIGHT" << nightIn << nightOut << "" << "=" << "" << nightOut << false;
            *row("typed clock-in on its own day") << zone << "NIGHT" << nightIn << nightOut << "@2026-12-14T21:00:00Z" << "="
                                                  << "2026-12-14T21:00:00Z" << nightOut << false;
            *row("typed clock-out on its own day") << zone << "NIGHT" << nightIn << nightOut << "=" << "@2026-12-15T07:30:00Z"
                                                   << nightIn << "2026-12-15T07:30:00Z" << false;
            *row("forgotten night clock-out") << zone << "NIGHT" << nightIn << "" << "" << "@2026-12-15T06:00:00Z" << ""
                                              << "2026-12-15T06:00:00Z" << false;
            *row("night clock-out with the clock-in kept") << zone << "NIGHT" << nightIn << "" << "=" << "@2026-12-15T06:00:00Z"
                                                           << nightIn << "2026-12-15T06:00:00Z" << false;
            *row("night clock-out longer than a shift") << zone << "NIGHT" << nightIn << "" << "" << "@2026-12-14T18:00:00Z"
                                                        << "" << "2026-12-14T18:00:00Z" << true;
            *row("forgotten night clock-in") << zone << "NIGHT" << "" << nightOut << "@2026-12-14T20:00:00Z" << ""
                                             << "2026-12-14T20:00:00Z" << "" << false;
            *row("day clock-out after clock-in") << zone << "DAY" << dayIn << "" << "=" << "@2026-12-14T14:00:00Z" << dayIn
                                                 << "2026-12-14T14:00:00Z" << false;
            *row("day clock-out before clock-in") << zone << "DAY" << dayIn << "" << "" << "@2026-12-14T07:00:00Z" << ""
                                                  << "2026-12-14T07:00:00Z" << true;
            *row("nothing recorded, night") << zone << "NIGHT" << "" << "" << "20:00" << "06:00" << "local:2026-12-14 20:00"
                                            << "local:2026-12-15 06:00" << false;
            *row("nothing recorded, day") << zone << "DAY" << "" << "" << "10:00" << "09:00" << "local:2026-12-14 10:00"
                                          << "local:2026-12-14 09:00" << true;
        }
    }
    void correctionTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, shift);
        QFETCH(QString, recordIn);
        QFETCH(QString, recordOut);
        QFETCH(QString, inText);
        QFETCH(QString, outText);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(bool, refused);
        const QByteArray before = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", before);
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        const AttendanceView record = correctionRecord(shift, recordIn, recordOut);
        const hr::CorrectionTimes times = hr::correctionTimes(fieldText(inText, record.clockInAt()),
                                                              fieldText(outText, record.clockOutAt()), record);
        QVERIFY(!times.badFormat);
        const auto text = [](const std::optional<QDateTime> &t) { return t ? formatIsoUtc(*t) : QString(); };
        QCOMPARE(text(times.clockIn), expectedIso(in));
        QCOMPARE(text(times.clockOut), expectedIso(out));
        QCOMPARE(times.outBeforeIn, refused);
    }
};

QTEST_MAIN(TestHrApprovalRules)
#include "tst_hr_approval_rules.moc"
