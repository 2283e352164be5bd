// The rules behind the HR request, correction and payroll screens: who decides a request, the
// transfer organisations and the picker's groups, correction times in every time zone and on
// daylight-saving days, and typed amounts.
#include "features/workforce/hr_approval.h"

#include "core/time/iso_time.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace tavik;

namespace {

// Builds the view through fromJson, the same way a received request would be. The status is fixed
// at PENDING_APPROVAL, so the outcome can vary only with the type and the two people passed in.
HrRequestView requestOf(const QString &type, qint64 applicantId, qint64 subjectId)
{
    Json r = parseJson(QByteArrayLiteral(
        R"({"id":1,"requestNo":"HR-1","applicantName":"A","reason":"R","status":"PENDING_APPROVAL","createdAt":"2026-01-01T00:00:00Z"})"));
    r["type"] = toStd(type);
    r["applicantId"] = applicantId;
    r["subject"] = Json{{"userId", subjectId}};
    return HrRequestView::fromJson(r);
}

// A record as the backend sends it: the attendance date and the times in UTC ("" when absent).
AttendanceView recordAt(const QString &date, const QString &in, const QString &out)
{
    Json a = parseJson(QByteArrayLiteral(R"({"userId":7,"userName":"A","status":"X"})"));
    a["person"] = Json{{"userId", 7}};
    a["date"] = toStd(date);
    // An absent time leaves its key out altogether instead of sending an empty string, so the view
    // sees a record in which that punch never happened.
    if (!in.isEmpty()) a["clockInAt"] = toStd(in);
    if (!out.isEmpty()) a["clockOutAt"] = toStd(out);
    return AttendanceView::fromJson(a);
}

// A field's text in a zone: "=" the recorded time as shown, "in+90" / "out-30" that recorded time
// moved by minutes as shown, anything else as typed.
QString shown(const std::optional<QDateTime> &time, const QTimeZone &zone)
{
    // An absent time becomes empty text, the same as an emptied field. Seconds are dropped:
    // 20:00:30 reads 20:00, which is why an untouched field can't be checked by its text alone.
    return time ? time->toTimeZone(zone).toString(QStringLiteral("HH:mm")) : QString();
}

// With a clock-in at 20:00Z, "in+90" gives "21:30" in UTC and "05:30" in Shanghai, so one row
// describes the same shift in each zone. A plain "20:00" doesn't match the pattern and is returned
// unchanged.
QString fieldText(const QString &spec, const std::optional<QDateTime> &recorded, const AttendanceView &record,
                  const QTimeZone &zone)
{
    if (spec == QLatin1String("=")) return shown(recorded, zone);
    static const QRegularExpression relative(QStringLiteral("^(in|out)([+-][0-9]+)$"));
    const QRegularExpressionMatch m = relative.match(spec);
    if (!m.hasMatch()) return spec;
    // The base is dereferenced below, so a row using "in" must record a clock-in and a row using
    // "out" a clock-out. The base need not be the field being filled: "in+600" in the clock-out
    // field means ten hours after the clock-in.
    const std::optional<QDateTime> &base = m.captured(1) == QLatin1String("in") ? record.clockInAt() : record.clockOutAt();
    return shown(base->addSecs(m.captured(2).toLongLong() * 60), zone);
}

// Nine entries, of which seven qualify for site 1: id 3 belongs to site 2 and id 6 has the type
// COMPANY. Id 9 has no name on purpose, to show that such an entry is kept and can still be found
// by its type.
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

// Flattens the groups to strings such as "车间:9,2", so that a single list comparison covers the
// group names, the order of the groups and the order of the members within each.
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

// Exercises the hr functions without any widget or backend: the helpers above turn short row
// values into parsed views, and each slot compares the function's answer with the row. The larger
// tables come from loops, so a rule is tried for every listed request type or time zone.
// Correction rows run from a record and two field texts to a problem code, and only rows without a
// problem go on to compare instants. The time zone is handed in with each call, so results don't
// depend on the zone of the computer running them.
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
            // The three low bits of the mask give all eight combinations of applicant, subject and
            // right, which makes 48 rows for the six types. Only mask 4, the right without any
            // personal involvement, expects a decision; mask 5 adds the applicant and expects
            // none, even though the right is held.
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
        // 50 and 51 differ from 41 and from each other, so a flag that is off never matches by
        // accident. With both flags on, applicant and subject are the same person.
        const HrRequestView r = requestOf(type, applicantIsMe ? me : 50, subjectIsMe ? me : 51);
        QCOMPARE(hr::canApprove(r, holdsRight, me), decides);
    }

    void labels()
    {
        QCOMPARE(hr::requestTypeLabel(QStringLiteral("WAGE_ADJUSTMENT")), QStringLiteral("工资奖扣变更"));
        // A type without a label comes back as its own code, so a value new to the client still
        // shows something readable. The DRAFT status below follows the same rule.
        QCOMPARE(hr::requestTypeLabel(QStringLiteral("OVERTIME")), QStringLiteral("OVERTIME"));
        QCOMPARE(hr::requestStatusLabel(QStringLiteral("REJECTED")), QStringLiteral("已退回"));
        QCOMPARE(hr::requestStatusLabel(QStringLiteral("DRAFT")), QStringLiteral("DRAFT"));
        // A status that has no label of its own still gets a colour, here an opaque one in ARGB
        // order.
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
        // The last entry is id 9, which arrives without a name: it stays in the list with an empty
        // string and isn't dropped or refused.
        QCOMPARE(orgs.last().name, QString());
        // A missing "organizations" key means an empty list, whereas the malformed entry and the
        // array in place of the object below must throw. Callers have to be ready for
        // JsonParseError from this function.
        QVERIFY(hr::transferOrganizations(Json::object(), 1).isEmpty());
        QVERIFY_THROWS_EXCEPTION(JsonParseError,
                                 hr::transferOrganizations(parseJson(QByteArrayLiteral(R"({"organizations":[{"id":"x"}]})")), 1));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, hr::transferOrganizations(Json::array(), 1));
    }

    void groups_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("groups");
        // An empty query keeps all seven organisations. Id 9 stands before id 2 although options()
        // lists it last, so members don't simply keep the order they were received in.
        QTest::newRow("all, workshops first, pit and dump by name")
            << "" << QStringList{"车间:9,2", "部门:1", "采坑:5", "排土场:4", "仓库:7", "班组:8"}; // 东 (U+4E1C) before 北 (U+5317)
        QTest::newRow("type name") << "仓库" << QStringList{"仓库:7"};
        // The stored code is "T-901", so the lower-case query finds it only if case is ignored.
        QTest::newRow("code, any case") << "t-901" << QStringList{"班组:8"};
        // The blanks have to be trimmed before matching. The rest, 采矿, occurs in the name of id 2
        // but not in 采场一班 of id 8, which shares only its first character.
        QTest::newRow("surrounding blanks") << "  采矿 " << QStringList{"车间:2"};
        // Id 9 has no name, so this match can only come from its type. Id 2 sits in the same group
        // but has another type and is left out, which shows that the filter works on organisations
        // and not on whole groups.
        QTest::newRow("type name of a workshop") << "维修车间" << QStringList{"车间:9"};
        // Without a match the result is an empty list; groups that have no members are not
        // returned.
        QTest::newRow("nothing") << "港口" << QStringList{};
    }
    void groups()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, groups);
        QCOMPARE(describe(hr::organizationGroups(hr::transferOrganizations(options(), 1), query)), groups);
    }

    void typedClock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time"); // "HH:mm", or empty when refused
        // Minutes need two digits while hours may have one, so "8:5" and "08:5" are refused but
        // "7:05" is accepted. Hours end at 23: "24:00" isn't taken as midnight.
        QTest::newRow("8:5") << "8:5" << "";
        QTest::newRow("08:5") << "08:5" << "";
        QTest::newRow("24:00") << "24:00" << "";
        QTest::newRow("7:60") << "7:60" << "";
        QTest::newRow("7:05") << "7:05" << "07:05";
        QTest::newRow("spaces around") << " 08:30 " << "08:30";
        QTest::newRow("23:59") << "23:59" << "23:59";
        QTest::newRow("three digits") << "123:00" << "";
        // Unicode counts full-width digits as digits, so a check by character class alone would
        // let them through; only ASCII digits may pass.
        QTest::newRow("full-width digits") << "０８:３０" << "";
    }
    void typedClock()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        const std::optional<QTime> parsed = hr::typedClock(text);
        // Whether the text was accepted is compared first, and only an accepted time is
        // dereferenced. Formatting with HH restores the leading zero, so "7:05" is expected as
        // "07:05".
        QCOMPARE(parsed.has_value(), !time.isEmpty());
        if (parsed) QCOMPARE(parsed->toString(QStringLiteral("HH:mm")), time);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        // Blank text is a valid amount of zero and not a refusal, so a caller can't tell an empty
        // field from a typed 0 by the value.
        QTest::newRow("empty") << "  " << true << 0.0;
        QTest::newRow("whole") << " 800 " << true << 800.0;
        QTest::newRow("decimals") << "12.50" << true << 12.5;
        QTest::newRow("negative") << "-50" << true << -50.0;
        // The two characters after the 8 are letters, not zeros. The whole text must be a number;
        // a leading part that parses, such as the 8, is not enough.
        QTest::newRow("typo") << "8OO" << false << 0.0;
        QTest::newRow("decimal comma") << "12,5" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
        // Number parsers commonly accept "nan", and NaN fails every ordered comparison, so a range
        // check alone might not stop it.
        QTest::newRow("not a number") << "nan" << false << 0.0;
        // The limit is inclusive: exactly 100000000000 passes, and the next row lies above it.
        QTest::newRow("the bound") << "100000000000" << true << 100000000000.0;
        QTest::newRow("above the bound") << "99999999999999999999.99" << false << 0.0;
        QTest::newRow("five decimals") << "1.00001" << false << 0.0;
        // 1e5 is 100000 and well within the limit, so it is the notation that is refused, not the
        // size.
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

    // One record, as the backend sends it, and one input, typed relative to the times the dialog
    // shows, give the same answer and the same shift length in every zone: times are placed by the
    // shift, not by the computer's calendar.
    void correctionTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("recordIn");
        QTest::addColumn<QString>("recordOut");
        QTest::addColumn<QString>("inText");
        QTest::addColumn<QString>("outText");
        QTest::addColumn<int>("problem"); // hr::CorrectionProblem
        QTest::addColumn<int>("length");  // seconds from the clock-in to the clock-out that stand, -1 without both
        // The day shift lasts 9.5 hours and the night one 3.5 hours. The long one crosses midnight
        // in UTC and starts 30 seconds past the minute, so a clock-in rebuilt from its displayed
        // text would make the shift 30 seconds too long.
        const QString dayIn = QStringLiteral("2026-07-14T08:00:00Z");
        const QString dayOut = QStringLiteral("2026-07-14T17:30:00Z");
        const QString nightIn = QStringLiteral("2026-07-14T20:00:00Z");
        const QString nightOut = QStringLiteral("2026-07-14T23:30:00Z");
        const QString longIn = QStringLiteral("2026-07-14T20:00:30Z");
        const QString longOut = QStringLiteral("2026-07-15T06:00:00Z");
        const int ok = int(hr::CorrectionProblem::None);
        const int tooLong = int(hr::CorrectionProblem::TooLong);
        const int h = 3600;
        // The offsets in July run from -4 hours in New York to +14 in Kiritimati, so the same
        // instants fall on different local dates. Every row must still expect one answer in all
        // five zones; a length that fits only one of them would mean that the local calendar had
        // decided the day.
        for (const QByteArray &zone : {QByteArray("UTC"), QByteArray("Asia/Shanghai"), QByteArray("America/New_York"),
                                      QByteArray("Pacific/Kiritimati"), QByteArray("Pacific/Auckland")}) {
            // newRow returns a reference to a row that the test table owns, so its address stays
            // valid after the lambda ends. In the rows, a typed clock-out goes to its first
            // occurrence from the clock-in on: 30 minutes before an 08:00 start becomes 07:30 the
            // next day, 23.5 hours later, hence TooLong and not OutBeforeIn. The latter is
            // expected when both recorded times stand untouched in the wrong order. The limit is
            // inclusive: 960 minutes pass and 961 don't.
            const auto row = [&](const char *name) { return &QTest::newRow((zone + ": " + name).constData()); };
            *row("untouched record") << zone << dayIn << dayOut << "=" << "=" << ok << 9 * h + 1800;
            *row("clock-out typed before the clock-in") << zone << dayIn << dayOut << "=" << "in-30" << tooLong << -1;
            *row("night clock-out moved across midnight") << zone << nightIn << nightOut << "=" << "out+90" << ok << 5 * h;
            *row("night record with seconds untouched") << zone << longIn << longOut << "=" << "=" << ok << 10 * h - 30;
            *row("night clock-out moved later") << zone << longIn << longOut << "=" << "out+60" << ok << 11 * h - 30;
            *row("clock-in moved earlier") << zone << dayIn << dayOut << "in-60" << "=" << ok << 10 * h + 1800;
            *row("clock-in typed after the clock-out") << zone << dayIn << dayOut << "out+30" << "=" << tooLong << -1;
            *row("clock-in emptied, clock-out moved") << zone << dayIn << dayOut << "" << "out+60" << ok << 10 * h + 1800;
            *row("forgotten clock-out") << zone << dayIn << "" << "=" << "in+600" << ok << 10 * h;
            *row("forgotten night clock-out") << zone << nightIn << "" << "=" << "in+600" << ok << 10 * h;
            *row("forgotten night clock-out, clock-in emptied") << zone << nightIn << "" << "" << "in+600" << ok << 10 * h;
            *row("forgotten night clock-in") << zone << "" << longOut << "out-600" << "" << ok << 10 * h;
            *row("clock-out longer than a shift") << zone << nightIn << "" << "" << "in-120" << tooLong << -1;
            *row("equal times pass") << zone << dayIn << "" << "=" << "in+0" << ok << 0;
            *row("the longest shift") << zone << dayIn << "" << "=" << "in+960" << ok << 16 * h;
            *row("a minute over the longest shift") << zone << dayIn << "" << "=" << "in+961" << tooLong << -1;
            *row("both times changed") << zone << dayIn << dayOut << "in+30" << "out+60" << ok << 10 * h;
            *row("both changed across midnight") << zone << nightIn << nightOut << "in-60" << "out+420" << ok << 11 * h + 1800;
            *row("both typed, nothing recorded") << zone << "" << "" << "20:00" << "06:00" << ok << 10 * h;
            *row("both typed, day typo") << zone << "" << "" << "10:00" << "09:00" << tooLong << -1;
            *row("only a clock-out, nothing recorded") << zone << "" << "" << "" << "18:00" << ok << -1;
            *row("recorded clock-out before its clock-in") << zone << dayOut << dayIn << "=" << "=" << int(hr::CorrectionProblem::OutBeforeIn) << -1;
            *row("bad format") << zone << dayIn << dayOut << "8:5" << "=" << int(hr::CorrectionProblem::BadFormat) << -1;
            *row("both empty") << zone << dayIn << dayOut << "" << "" << int(hr::CorrectionProblem::NoTime) << -1;
        }
    }
    void correctionTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, recordIn);
        QFETCH(QString, recordOut);
        QFETCH(QString, inText);
        QFETCH(QString, outText);
        QFETCH(int, problem);
        QFETCH(int, length);
        // Checked first because a QTimeZone built from an unknown id is merely invalid, which
        // would surface later as puzzling wrong times on a system without that zone's data.
        QVERIFY(QTimeZone::isTimeZoneIdAvailable(zone));
        const QTimeZone tz(zone);
        // The attendance date at midnight UTC, as a backend on a UTC+0 site sends it.
        const AttendanceView record = recordAt(QStringLiteral("2026-07-14T00:00:00Z"), recordIn, recordOut);
        // The specs are turned into text in the tested zone before the call, so correctionTimes
        // gets exactly what a user there would see or type. Local dates may differ from the
        // record's: midnight UTC on 14 July is still 20:00 on 13 July in New York.
        const QString in = fieldText(inText, record.clockInAt(), record, tz);
        const QString out = fieldText(outText, record.clockOutAt(), record, tz);
        const hr::CorrectionTimes times = hr::correctionTimes(in, out, record, tz);
        QCOMPARE(int(times.problem), problem);
        // The message is empty for None and for no other problem in these rows, so a refusal can't
        // stay silent.
        QCOMPARE(hr::correctionProblemText(times.problem).isEmpty(), problem == int(hr::CorrectionProblem::None));
        if (times.problem != hr::CorrectionProblem::None) return;
        // An untouched field resends its instant, an empty one sends nothing, a typed one whole minutes.
        QCOMPARE(times.clockIn.has_value(), !inText.isEmpty());
        QCOMPARE(times.clockOut.has_value(), !outText.isEmpty());
        // Compares the instants themselves, seconds included: a clock-in at 20:00:30 must go back
        // as 20:00:30 although its field shows 20:00.
        if (inText == QLatin1String("=")) QCOMPARE(times.clockIn, record.clockInAt());
        if (outText == QLatin1String("=")) QCOMPARE(times.clockOut, record.clockOutAt());
        // A typed time is checked by showing it again in the same zone, which proves the hour and
        // minute but not the day. The length compared at the end catches a wrong day.
        if (times.clockIn && inText != QLatin1String("=")) QCOMPARE(shown(times.clockIn, tz), in);
        if (times.clockOut && outText != QLatin1String("=")) QCOMPARE(shown(times.clockOut, tz), out);
        // The time that stands is the recorded one when the field was emptied, otherwise the one
        // to be sent. With the 08:00 clock-in emptied and the clock-out moved from 17:30 to 18:30,
        // the length is 10.5 hours, or 37800 seconds.
        const std::optional<QDateTime> standingIn = inText.isEmpty() ? record.clockInAt() : times.clockIn;
        const std::optional<QDateTime> standingOut = outText.isEmpty() ? record.clockOutAt() : times.clockOut;
        QCOMPARE(standingIn && standingOut ? int(standingIn->secsTo(*standingOut)) : -1, length);
    }

    // Daylight-saving days in New York: a time the clocks skip is refused, a repeated hour is
    // resolved by the shift (the first after the clock-in, the last before the clock-out, the
    // nearer to the replaced time, the earlier on the attendance day).
    void daylightSaving_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("recordIn");
        QTest::addColumn<QString>("recordOut");
        QTest::addColumn<QString>("inText");
        QTest::addColumn<QString>("outText");
        QTest::addColumn<int>("problem");
        // Expected instants are in UTC while the typed texts are New York wall time, so every row
        // states which of two possible offsets was meant.
        QTest::addColumn<QString>("in"); // as sent, UTC
        QTest::addColumn<QString>("out");
        const int ok = int(hr::CorrectionProblem::None);
        const int skipped = int(hr::CorrectionProblem::NoSuchTime);
        const QString spring = QStringLiteral("2026-03-08T05:00:00Z"); // local midnight, 02:00 EST becomes 03:00 EDT
        const QString fall = QStringLiteral("2026-11-01T04:00:00Z");   // local midnight, 02:00 EDT becomes 01:00 EST
        // Clocks jump from 02:00 to 03:00 on this day, so 02:30 doesn't exist. The untouched 10:00
        // clock-out (14:00Z in EDT) doesn't rescue the row: one impossible time refuses the whole
        // correction.
        QTest::newRow("clock-in in the spring gap") << spring << "2026-03-08T06:30:00Z" << "2026-03-08T14:00:00Z" << "02:30"
                                                    << "10:00" << skipped << "" << "";
        QTest::newRow("clock-out in the spring gap, nothing recorded") << spring << "" << "" << "" << "02:30" << skipped << "" << "";
        // 03:00Z is 22:00 EST on the evening before and 10:00Z is 06:00 EDT. The wall clock
        // suggests eight hours, but only seven pass, so the clock-out can't be found by adding the
        // difference between the two texts.
        QTest::newRow("night shift across the spring change") << spring << "2026-03-08T03:00:00Z" << "" << "22:00" << "06:00" << ok
                                                              << "2026-03-08T03:00:00Z" << "2026-03-08T10:00:00Z";
        // 01:30 happens twice on this day, at 05:30Z and 06:30Z. The text equals what the record
        // shows, so the recorded 06:30Z must be sent again and not the earlier reading.
        QTest::newRow("fall-back untouched") << fall << "2026-11-01T06:30:00Z" << "2026-11-01T14:00:00Z" << "01:30" << "09:00"
                                             << ok << "2026-11-01T06:30:00Z" << "2026-11-01T14:00:00Z";
        // 01:45 can mean 05:45Z or 06:45Z. The replaced clock-in was 06:30Z, 45 minutes from the
        // first and 15 from the second, so the second is chosen.
        QTest::newRow("clock-in over 01:30 EST") << fall << "2026-11-01T06:30:00Z" << "2026-11-01T14:00:00Z" << "01:45" << "09:00"
                                                 << ok << "2026-11-01T06:45:00Z" << "2026-11-01T14:00:00Z";
        // Changing the clock-out as well must not alter that choice: the clock-in is still
        // resolved against the recorded one, and 09:30 EST becomes 14:30Z.
        QTest::newRow("clock-in over 01:30 EST, clock-out typed") << fall << "2026-11-01T06:30:00Z" << "2026-11-01T14:00:00Z"
                                                                  << "01:45" << "09:30" << ok << "2026-11-01T06:45:00Z"
                                                                  << "2026-11-01T14:30:00Z";
        // The clock-in is 01:30 EDT. Of the two readings of 01:15, 05:15Z lies before it and
        // 06:15Z after it, so the later one is taken and the shift lasts 45 minutes although its
        // text looks earlier.
        QTest::newRow("clock-out in the repeated hour after 01:30 EDT") << fall << "2026-11-01T05:30:00Z" << "" << "01:30" << "01:15"
                                                                       << ok << "2026-11-01T05:30:00Z" << "2026-11-01T06:15:00Z";
        // The reverse of the spring case: 19:00 EDT to 07:00 EST reads as twelve hours, but
        // thirteen pass.
        QTest::newRow("night shift across the fall change") << fall << "2026-10-31T23:00:00Z" << "" << "19:00" << "07:00" << ok
                                                            << "2026-10-31T23:00:00Z" << "2026-11-01T12:00:00Z";
        // With no recorded time and no clock-out to lean on, the earlier reading is taken: 05:30Z
        // (EDT), not 06:30Z.
        QTest::newRow("repeated hour on the attendance day") << fall << "" << "" << "01:30" << "" << ok << "2026-11-01T05:30:00Z" << "";
    }
    void daylightSaving()
    {
        QFETCH(QString, date);
        QFETCH(QString, recordIn);
        QFETCH(QString, recordOut);
        QFETCH(QString, inText);
        QFETCH(QString, outText);
        QFETCH(int, problem);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QVERIFY(QTimeZone::isTimeZoneIdAvailable("America/New_York"));
        const hr::CorrectionTimes times =
            hr::correctionTimes(inText, outText, recordAt(date, recordIn, recordOut), QTimeZone("America/New_York"));
        QCOMPARE(int(times.problem), problem);
        if (times.problem != hr::CorrectionProblem::None) return;
        // Empty text stands for a time that must not be sent. Comparing the optionals as a whole
        // then also fails when an instant turns up for a field that was left empty.
        const auto instant = [](const QString &text) { return text.isEmpty() ? std::nullopt : parseIsoDateTime(text); };
        QCOMPARE(times.clockIn, instant(in));
        QCOMPARE(times.clockOut, instant(out));
    }
};

QTEST_MAIN(TestHrApprovalRules)
#include "tst_hr_approval_rules.moc"
