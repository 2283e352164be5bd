// The human resources page and the team member detail: the shared formats and filters, the
// two reads, the own summary, member search and area chips, and the detail's sections.
#include "features/workforce/human_resources_formats.h"
#include "features/workforce/human_resources_page.h"
#include "features/workforce/team_member_detail_page.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_workforce.h"
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/pill_label.h"
#include "widgets/segmented_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Paths as the fake backend sees them. The tests use them to count GET requests and to aim a fault
// at one of the two reads, so they must equal what the page requests.
const QString Overview = QStringLiteral("/api/v1/field-operations/overview");
const QString Team = QStringLiteral("/api/v1/field-operations/hr/team-personnel/offline-package");

TeamMemberView memberOf(const char *json)
{
    return TeamMemberView::fromJson(parseJson(QByteArray(json)));
}

// An empty argument leaves its key out of the JSON altogether, so the view meets a missing punch
// and not an empty time.
AttendanceView attendanceOf(const QString &clockIn, const QString &clockOut)
{
    Json a = parseJson(QByteArrayLiteral(R"({"userId":1,"userName":"A","status":"X","person":{"userId":1},"date":"2025-02-19T00:00:00Z"})"));
    if (!clockIn.isEmpty()) a["clockInAt"] = toStd(clockIn);
    if (!clockOut.isEmpty()) a["clockOutAt"] = toStd(clockOut);
    return AttendanceView::fromJson(a);
}

// The page under test inside a real navigator, signed in and already loaded when the constructor
// returns. A test can therefore count requests and read labels at once. Lookups go by object name:
// find also returns hidden widgets, while all and line look only at shown ones.
struct Hr : SignedInClient {
    explicit Hr(const QString &employeeNo, const QString &password)
    {
        // The fakes among the members below are built before this body runs, so they are in place
        // when signIn and the first reads reach the backend.
        TestBackendFieldOperations::addSampleAccounts(auth);
        TestBackendWorkforce::addSampleAccounts(auth);
        // A user with no attendance or payroll of their own, for the test of the empty summary.
        addAccount(99, QStringLiteral("nobody01"), {QStringLiteral("FIELD_OPERATIONS")});
        signIn(employeeNo, password);
        // This empty page counts in the navigator's depth: the HR page is the second, and a
        // member's detail opened from it the third.
        auto *home = new QWidget;
        navigator.setFirstPage(home);
        navigator.resize(900, 1400);
        navigator.show();
        page = new HumanResourcesPage(client.get(), session.get());
        // The outcome of the push is stored, not awaited, because the tests go on working with the
        // page while it is open.
        pushed = test::start(navigator.push(page));
        // A failed QVERIFY would only leave the constructor and let the test run on with a page
        // that is not ready; qFatal ends the run instead. The lambda also checks the QPointer, in
        // case the page has been deleted.
        if (!QTest::qWaitFor([this] { return page && !page->isLoading(); }, Wait)) qFatal("the page did not load");
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.findChild<T *>(name);
    }
    // isVisibleTo asks whether anything between the widget and the navigator is hidden, so the
    // answer does not depend on the navigator's own window being shown. The order is that of
    // findChildren, and tests rely on it when they pick a card by index.
    template <typename T = QWidget>
    QList<T *> all(const QString &name) const
    {
        QList<T *> out;
        for (T *w : navigator.findChildren<T *>(name))
            if (w->isVisibleTo(&navigator)) out.append(w);
        return out;
    }
    // Reads the accessible name, which is where the tests find the full text of a line. An empty
    // result can mean that no such widget is shown or that its name is empty, so it does not prove
    // absence.
    QString line(const QString &name) const
    {
        const QList<QWidget *> shown = all(name);
        return shown.isEmpty() ? QString() : shown.first()->accessibleName();
    }
    QStringList memberNames() const
    {
        QStringList names;
        for (QLabel *l : all<QLabel>(QStringLiteral("hrMemberName"))) names.append(l->text());
        return names;
    }
    void reload()
    {
        page->reload();
        // Timeout 0 demands that loading has begun by the time reload returns. Otherwise the wait
        // below could end at once, and the caller would compare the old data.
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoading(), 0);
        QVERIFY(QTest::qWaitFor([this] { return !page->isLoading(); }, Wait));
    }

    // workforce refers to fieldOps and so follows it; backend and auth come from the base class,
    // which is built before any member. The navigator is destroyed before the fakes and takes its
    // pages along, which is why page is a QPointer and not an owner.
    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendWorkforce workforce{backend, auth, fieldOps};
    Navigator navigator;
    QPointer<HumanResourcesPage> page;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

} // namespace

// The first slots call the hr helpers directly with hand-made JSON. The later ones build an Hr per
// test and check the page against the sample data, so their names, amounts and counts must change
// together with that data. detailEdgeCases stands apart: it builds the detail page straight from
// JSON, without backend or navigator.
class TestHumanResourcesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down the text a query is searched in. A blank query matches everybody, case and
    // outer spaces do not count, and a query may run over the border of two fields, as "owusu
    // gh-1045" does from name to employee number. "班 钻工" must fail: it would match only if the
    // team name stood directly before the roles.
    void memberSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("withPhone");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << "  " << false << true;
        QTest::newRow("name, any case") << "KOFI" << false << true;
        QTest::newRow("carried phone") << "0244" << true << true;
        QTest::newRow("phone not carried") << "0244" << false << false;
        QTest::newRow("across name and number") << "owusu gh-1045" << false << true;
        QTest::newRow("across the last role") << "钻工 / 爆破" << false << false; // roles joined with spaces
        QTest::newRow("role then team") << "班 钻工" << false << false;
        QTest::newRow("unit") << "采矿车间" << false << true;
        QTest::newRow("surrounding space") << "  gh-1045 " << false << true;
    }
    void memberSearch()
    {
        QFETCH(QString, query);
        QFETCH(bool, withPhone);
        QFETCH(bool, found);
        Json m = parseJson(QByteArrayLiteral(
            R"({"userId":45,"siteId":1,"displayName":"Kofi Owusu","employeeNo":"GH-1045","teamName":"采场一班","organizationUnitName":"采矿车间","roleNames":["钻工","爆破辅助工"]})"));
        // The phone number is added only for rows that ask for it, so "0244" can match through
        // this field alone.
        if (withPhone) m["phoneNumber"] = "0244 100 045";
        QCOMPARE(hr::memberMatches(TeamMemberView::fromJson(m), query), found);
    }

    void formats()
    {
        QCOMPARE(hr::shiftName(QStringLiteral("DAY")), QStringLiteral("白班"));
        QCOMPARE(hr::shiftName(QStringLiteral("NIGHT")), QStringLiteral("夜班"));
        // Any code other than DAY and NIGHT reads the same as a missing one.
        QCOMPARE(hr::shiftName(QStringLiteral("SWING")), QStringLiteral("待排班"));
        QCOMPARE(hr::shiftName(std::nullopt), QStringLiteral("待排班"));
        // Amounts are rounded to the requested number of decimals, 2354.6 with none giving 2355,
        // and carry no thousands separator.
        QCOMPARE(hr::money(2354.6, 0), QStringLiteral("GHS 2355"));
        QCOMPARE(hr::money(12345.5, 2), QStringLiteral("GHS 12345.50"));
        QCOMPARE(hr::money(0, 2), QStringLiteral("GHS 0.00"));
        // The year is not padded to four digits, while month and day always take two: year 987
        // gives 987-03-04.
        QCOMPARE(hr::date(QDateTime(QDate(987, 3, 4), QTime(10, 0), Qt::LocalTime)), QStringLiteral("987-03-04"));
        QCOMPARE(hr::clock(QDateTime(QDate(2025, 3, 4), QTime(6, 5), Qt::LocalTime)), QStringLiteral("06:05"));

        // With everything present the summary has three lines: who, where and in what capacity. An
        // active account is put in words.
        const PersonnelIdentityView full = PersonnelIdentityView::fromJson(parseJson(QByteArrayLiteral(
            R"({"userId":4,"displayName":"Ama","employeeNo":"GH-1","siteName":"一号选矿厂","organizationUnitName":"采矿车间","teamName":"采场一班","shiftCode":"NIGHT","workforceOrigin":"LOCAL","roleNames":["钻工","司机"],"accountStatus":"ACTIVE"})")));
        QStringList lines;
        for (const hr::LineParts &l : hr::identitySummary(full)) lines.append(hr::joined(l));
        QCOMPARE(lines, (QStringList{"Ama · 账号/工号 GH-1", "一号选矿厂 · 采矿车间 · 采场一班 · 夜班", "属地员工 · 钻工 / 司机 · 账号正常"}));
        // A missing unit, team and shift collapse into one note after the site, not one note each.
        // An origin of UNSPECIFIED reads as 中方员工, and an account status without a wording of its
        // own is shown as its raw code.
        const PersonnelIdentityView bare = PersonnelIdentityView::fromJson(parseJson(QByteArrayLiteral(
            R"({"userId":5,"displayName":"李明","employeeNo":"CN-2","siteName":"北山矿区","workforceOrigin":"UNSPECIFIED","accountStatus":"LOCKED"})")));
        lines.clear();
        for (const hr::LineParts &l : hr::identitySummary(bare)) lines.append(hr::joined(l));
        QCOMPARE(lines, (QStringList{"李明 · 账号/工号 CN-2", "北山矿区 · 未配置组织", "中方员工 · 未配置岗位 · 账号：LOCKED"}));
    }

    void labelsAndPills()
    {
        QCOMPARE(hr::randomCheckLabel(QStringLiteral("PASSED")), QStringLiteral("已通过"));
        QCOMPARE(hr::randomCheckLabel(QStringLiteral("PENDING")), QStringLiteral("待核验"));
        QCOMPARE(hr::randomCheckLabel(QStringLiteral("MISSED")), QStringLiteral("未完成"));
        QCOMPARE(hr::randomCheckLabel(QStringLiteral("NOT_REQUIRED")), QStringLiteral("本次不要求"));
        QCOMPARE(hr::historyType(QStringLiteral("ROLE")), QStringLiteral("岗位"));
        QCOMPARE(hr::historyType(QStringLiteral("SHIFT")), QStringLiteral("班组/班次"));
        QCOMPARE(hr::historyType(QStringLiteral("ORGANIZATION")), QStringLiteral("组织"));
        QCOMPARE(hr::wageMode(QStringLiteral("PER_TRIP")), QStringLiteral("按有效趟次"));
        QCOMPARE(hr::wageMode(QStringLiteral("PER_LOAD")), QStringLiteral("按装车数量"));
        QCOMPARE(hr::wageMode(QStringLiteral("MIXED")), QStringLiteral("固定工资 + 计件"));
        QCOMPARE(hr::wageMode(QStringLiteral("FIXED")), QStringLiteral("固定工资"));

        const QString in = QStringLiteral("2025-02-19T06:52:00Z");
        const QString out = QStringLiteral("2025-02-19T15:08:00Z");
        // The four combinations of the two punches. The clock-in decides first: a clock-out
        // without one still counts as not arrived today and as a missing punch in the history. The
        // same record is worded differently by the two pills, for example 已下班 today and 完成 in the
        // history.
        const struct {
            QString in, out, today, history;
        } rows[] = {{{}, {}, "未到岗", "缺卡"}, {in, {}, "工作中", "工作中"}, {in, out, "已下班", "完成"}, {{}, out, "未到岗", "缺卡"}};
        for (const auto &row : rows) {
            const AttendanceView a = attendanceOf(row.in, row.out);
            QCOMPARE(hr::todayPill(a).label, row.today);
            QCOMPARE(hr::historyPill(a).label, row.history);
        }
        // No record at all looks the same as a record without a clock-in.
        QCOMPARE(hr::todayPill(std::nullopt).label, QStringLiteral("未到岗"));
        QCOMPARE(hr::todayPill(std::nullopt).colour, QRgb(0xFFF57C00));
    }

    // The counts of one show that opening the page sends each read once. The rest narrows the
    // twelve sample members by area and by search, and checks that members, team cards and the
    // count follow.
    void leaderReadsBothAndFilters()
    {
        Hr h(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        QCOMPARE(h.backend.count("GET", Overview), 1);
        QCOMPARE(h.backend.count("GET", Team), 1);
        QVERIFY(h.page->teamPersonnel());
        QCOMPARE(h.line(QStringLiteral("hrMyAttendance")), QStringLiteral("今日已完成上下班打卡"));
        QCOMPARE(h.find<QLabel>(QStringLiteral("hrMyPay"))->text(), QStringLiteral("GHS 6500"));
        QCOMPARE(h.memberNames().size(), 12);
        QCOMPARE(h.line(QStringLiteral("hrMemberCount")), QStringLiteral("12 人"));
        QCOMPARE(h.all(QStringLiteral("hrTeamCard")).size(), 3);

        // Two areas: the chips filter members, teams and the count.
        auto *chips = h.find<AreaChipRow>(QStringLiteral("hrAreaChips"));
        QVERIFY(chips);
        QVERIFY(chips->chip(TestBackendWorkforce::OtherSiteId));
        chips->chip(TestBackendWorkforce::OtherSiteId)->click();
        QCOMPARE(h.memberNames(), QStringList{"Nana Agyeman"});
        QCOMPARE(h.all(QStringLiteral("hrTeamCard")).size(), 1);
        QCOMPARE(h.line(QStringLiteral("hrTeamTitle")), QStringLiteral("北山装运班 · 白班"));
        // The chip without a site lifts the area filter, so the searches below start from all
        // members again.
        chips->chip(std::nullopt)->click();

        // The search: a phone number the package carries, and across name and number.
        auto *search = h.find<QLineEdit>(QStringLiteral("hrMemberSearch"));
        QVERIFY(search && search->isVisible());
        h.navigator.activateWindow();
        search->setFocus();
        // A platform may refuse to give the window focus, so the test notes what it got and later
        // compares with that, instead of demanding focus.
        const bool focused = search->hasFocus();
        QTest::keyClicks(search, QStringLiteral("100 0043"));
        QCOMPARE(h.memberNames(), QStringList{"Yaw Asante"});
        // The same pointer proves that filtering rebuilds the list around the field and does not
        // replace the field, which would lose focus and cursor while typing.
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("hrMemberSearch")), search);
        QCOMPARE(search->hasFocus(), focused); // typing keeps the field's focus
        search->setText(QStringLiteral("yaw asante worker01"));
        QCOMPARE(h.memberNames(), QStringList{"Yaw Asante"});
        // A member whose phone is not carried is not found by it; the night team disappears.
        search->setText(QStringLiteral("GH-1044"));
        QCOMPARE(h.memberNames(), QStringList{"Akosua Boateng"});
        QCOMPARE(h.all(QStringLiteral("hrTeamCard")).size(), 1);
        search->setText(QStringLiteral("nobody at all"));
        QVERIFY(h.memberNames().isEmpty());
        // No match is a state of its own: the notice appears and the count reads 0 人 instead of
        // vanishing.
        QVERIFY(h.find(QStringLiteral("hrNoMembers")));
        QVERIFY(h.all(QStringLiteral("hrTeamCard")).isEmpty());
        QCOMPARE(h.line(QStringLiteral("hrMemberCount")), QStringLiteral("0 人"));

        // Tab, area and search survive a tab switch and a reload.
        search->setText(QStringLiteral("kofi"));
        h.find<SegmentedButton>(QStringLiteral("hrTabs"))->segment(QStringLiteral("2"))->click();
        QTRY_COMPARE(h.page->tab(), 2);
        // find is used because it also returns hidden widgets. The field is only hidden on the
        // other tabs, not deleted.
        QTRY_VERIFY(h.find<QLineEdit>(QStringLiteral("hrMemberSearch"))->isHidden());
        h.find<SegmentedButton>(QStringLiteral("hrTabs"))->segment(QStringLiteral("0"))->click();
        QTRY_COMPARE(h.page->tab(), 0);
        h.reload();
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("hrMemberSearch"))->text(), QStringLiteral("kofi"));
        QCOMPARE(h.memberNames(), QStringList{"Kofi Owusu"});
        // One read from opening and one from the reload: switching tabs fetches nothing.
        QCOMPARE(h.backend.count("GET", Team), 2);
    }

    // An area chip chosen on the attendance tab has to act on the attendance and payroll lists
    // too, and a record without a site belongs to no area.
    void areaPredicateOfTheOtherTabs()
    {
        Hr h(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        const int all = h.page->shownAttendance().size();
        // Two records are about to drop out, so there must be more than two, or the loop over the
        // remaining ones would check nothing.
        QVERIFY(all > 2);
        h.find<SegmentedButton>(QStringLiteral("hrTabs"))->segment(QStringLiteral("2"))->click();
        QTRY_COMPARE(h.all(QStringLiteral("hrAttendanceCard")).size(), all);
        // With this site chosen, exactly two records go. The page's list and the cards on screen
        // are compared separately, so neither can lag behind the other.
        h.find<AreaChipRow>(QStringLiteral("hrAreaChips"))->chip(TestBackendWorkforce::SiteId)->click();
        // The record without a site and the one of the other site are hidden.
        QCOMPARE(h.page->shownAttendance().size(), all - 2);
        QCOMPARE(h.all(QStringLiteral("hrAttendanceCard")).size(), all - 2);
        for (const AttendanceView &a : h.page->shownAttendance()) QCOMPARE(a.siteId(), std::optional<qint64>(1));
        for (const PayrollView &p : h.page->shownPayroll()) QCOMPARE(p.siteId(), std::optional<qint64>(1));
    }

    // Without the team permission the second read is not even sent, which the count of 0 proves;
    // the page does not send it and then swallow a refusal.
    void memberWithoutPermissionReadsOnlyTheOverview()
    {
        Hr h(QStringLiteral("worker01"), QStringLiteral("dev-password-14"));
        QCOMPARE(h.backend.count("GET", Overview), 1);
        QCOMPARE(h.backend.count("GET", Team), 0);
        // It opens on the requests; the personnel tab says what is missing.
        QCOMPARE(h.page->tab(), 1);
        // find sees hidden widgets too, so this shows that the notice does not exist before the
        // personnel tab is opened.
        QVERIFY(!h.find(QStringLiteral("hrNoTeamPermission")));
        h.find<SegmentedButton>(QStringLiteral("hrTabs"))->segment(QStringLiteral("0"))->click();
        QTRY_VERIFY(h.find(QStringLiteral("hrNoTeamPermission")));
        // The search field exists but is hidden, so its visibility is asked. The area chips are
        // not in the tree at all.
        QVERIFY(!h.find<QLineEdit>(QStringLiteral("hrMemberSearch"))->isVisible());
        QVERIFY(!h.find(QStringLiteral("hrAreaChips")));
        QVERIFY(h.line(QStringLiteral("hrMyAttendance")).startsWith(QStringLiteral("已上班 · ")));
        QCOMPARE(h.find<QLabel>(QStringLiteral("hrMyPay"))->text(), QStringLiteral("GHS 2355"));

        // The punch tile opens the attendance page; its closing reloads the page.
        h.find<QPushButton>(QStringLiteral("hrAttendanceTile"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("attendanceQrPage")), Wait);
        h.navigator.pop();
        // Two overview reads: one from opening the page and one set off by leaving the attendance
        // page.
        QTRY_COMPARE_WITH_TIMEOUT(h.backend.count("GET", Overview), 2, Wait);
        // Lets that reload finish before h is destroyed at the end of the test.
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading(), Wait);
    }

    void ownSummaryIgnoresOtherUsersAndDays()
    {
        Hr h(QStringLiteral("nobody01"), QStringLiteral("pw"));
        QCOMPARE(h.line(QStringLiteral("hrMyAttendance")), QStringLiteral("今天尚未上班打卡"));
        // No payroll record gives dashes, unlike a record without amounts, which the detail page
        // shows as 0.00.
        QCOMPARE(h.find<QLabel>(QStringLiteral("hrMyPay"))->text(), QStringLiteral("GHS --"));
        // Yesterday's record of the leader does not count for today.
        const QDate today = QDate::currentDate();
        // Taken straight from the fake for the leader's id, because the signed-in user has no
        // records to test with.
        const FieldOperationsOverview overview = FieldOperationsOverview::fromJson(h.fieldOps.overview(TestBackendWorkforce::LeadId));
        int leaderRecords = 0;
        for (const AttendanceView &a : overview.attendance()) leaderRecords += a.userId() == TestBackendWorkforce::LeadId;
        QCOMPARE(leaderRecords, 2);
        // Both of the leader's records carry the right user, so the day has to pick one. The
        // clock-out checked below tells that a finished record came back, and a day two days
        // earlier gives nothing.
        const auto todays = hr::attendanceOn(overview.attendance(), TestBackendWorkforce::LeadId, today);
        QVERIFY(todays);
        QVERIFY(todays->clockOutAt());
        QVERIFY(!hr::attendanceOn(overview.attendance(), TestBackendWorkforce::LeadId, today.addDays(-2)));
    }

    // A refused team read must not wipe what an earlier read brought. The page shows the backend's
    // own message and keeps both data objects and the own pay, but lists no members while the
    // error stands.
    void failingTeamReadKeepsEarlierData()
    {
        Hr h(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        QVERIFY(h.page->overview() && h.page->teamPersonnel());
        // The fault is used up by one request: the reload right after it fails, the second one
        // goes through and brings the twelve members back.
        h.backend.injectFault(Team, TestFault::status(403, Json{{"message", "班组数据暂不可用"}}));
        h.reload();
        QCOMPARE(h.page->error().value_or(QString()), QStringLiteral("班组数据暂不可用"));
        QCOMPARE(h.all<QLabel>(QStringLiteral("hrError")).value(0)->text(), QStringLiteral("班组数据暂不可用"));
        QVERIFY(h.page->overview() && h.page->teamPersonnel());
        QCOMPARE(h.all<QLabel>(QStringLiteral("hrMyPay")).value(0)->text(), QStringLiteral("GHS 6500"));
        QVERIFY(h.memberNames().isEmpty());
        h.reload();
        QVERIFY(!h.page->error());
        QCOMPARE(h.memberNames().size(), 12);
    }

    // Indexes into the cards follow the order of the sample members: 3 is Akosua Boateng, 4 is
    // Kofi Owusu, and 10 is a member without a team.
    void memberCardsAndDetail()
    {
        Hr h(QStringLiteral("lead01"), QStringLiteral("dev-password-12"));
        // Card lines and pills; an avatar keeps a character outside the basic plane whole.
        const QList<QWidget *> cards = h.all(QStringLiteral("hrMemberCard"));
        QCOMPARE(cards.size(), 12);
        QStringList avatars;
        for (QLabel *a : h.all<QLabel>(QStringLiteral("hrMemberAvatar"))) avatars.append(a->text());
        // These four UTF-8 bytes are one character but two QChars in a QString. An avatar made
        // from the first QChar alone would hold half a character.
        QCOMPARE(avatars.at(10), QString::fromUtf8("\xF0\xA0\xAE\xB7"));
        QStringList statuses;
        for (PillLabel *p : h.all<PillLabel>(QStringLiteral("hrMemberStatus"))) statuses.append(p->label());
        QCOMPARE(statuses.mid(0, 4), (QStringList{"已下班", "工作中", "工作中", "未到岗"}));
        // Searches inside one card, since the same object names repeat in each card and h.line
        // would return the first one in the window.
        auto lineOf = [&](int card, const QString &name) {
            QWidget *w = cards.at(card)->findChild<QWidget *>(name);
            return w ? w->accessibleName() : QString();
        };
        QCOMPARE(lineOf(3, QStringLiteral("hrMemberNumbers")), QStringLiteral("GH-1044 · 爆破辅助工"));
        // With a team, the line gives team, shift and supervisor. Card 10 below has none, so the
        // unit takes its place, the shift is left out and the missing supervisor gets a
        // placeholder.
        QCOMPARE(lineOf(3, QStringLiteral("hrMemberWhere")), QStringLiteral("采场一班 · 白班 · 属地主管 Kwame Mensah"));
        QCOMPARE(lineOf(10, QStringLiteral("hrMemberWhere")), QStringLiteral("采矿车间 · 属地主管 待配置"));

        // Kofi Owusu's detail with payroll.
        QTest::mouseClick(cards.at(4), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("teamMemberDetailPage")), Wait);
        QCOMPARE(h.line(QStringLiteral("memberAccountLine")), QStringLiteral("工号：GH-1045 · 账号：正常"));
        // The page cannot tell a withheld phone number from one never entered, as both arrive as a
        // missing field, so the text names both.
        QCOMPARE(h.line(QStringLiteral("memberPhoneLine")), QStringLiteral("手机号：无查看权限或待补充"));
        QCOMPARE(h.line(QStringLiteral("memberShift")), QStringLiteral("白班"));
        QCOMPARE(h.line(QStringLiteral("memberWageMode")), QStringLiteral("固定工资 + 计件"));
        QCOMPARE(h.line(QStringLiteral("memberPieces")), QStringLiteral("38 趟 · 20 车"));
        QCOMPARE(h.line(QStringLiteral("memberEstimate")), QStringLiteral("GHS 2305.00"));
        QStringList pills;
        for (PillLabel *p : h.all<PillLabel>(QStringLiteral("memberHistoryPill"))) pills.append(p->label());
        QCOMPARE(pills, (QStringList{"完成", "完成", "缺卡", "完成", "工作中", "完成"}));
        QStringList periods;
        for (QWidget *w : h.all(QStringLiteral("memberWorkPeriod"))) periods.append(w->accessibleName());
        QCOMPARE(periods.size(), 3);
        // The running period comes first and has no end date. The end of the oldest is worked out
        // from the current date, as the sample data moves with the calendar.
        QVERIFY(periods.at(0).endsWith(QStringLiteral(" 至 至今")));
        QVERIFY(periods.at(2).endsWith(hr::date(QDateTime(QDate::currentDate().addMonths(-6), QTime(7, 0), Qt::LocalTime))));
        // The empty home page, the HR page and the detail.
        QCOMPARE(h.navigator.depth(), 3);
    }

    // Feeds the detail page a member with most fields left out. Each missing value needs its own
    // placeholder, and the sections have to cope with a clock-out without a clock-in, a payroll
    // without amounts and work periods without dates.
    void detailEdgeCases()
    {
        Json m = parseJson(QByteArrayLiteral(
            R"({"userId":8,"siteId":1,"displayName":"","workforceOrigin":"LOCAL","accountStatus":"LOCKED",
                "todayAttendance":{"userId":8,"userName":"A","status":"X","person":{"userId":8},"date":"2025-02-19T00:00:00Z","clockOutAt":"2025-02-19T15:08:00Z","clockOutLocation":"球磨区"},
                "payroll":{"userId":8,"userName":"A","person":{"userId":8}},
                "workHistory":[{"type":"ROLE","title":"钻工","active":true,"endsAt":"2025-01-01T00:00:00Z"},{"type":"X"}]})"));
        detail::TeamMemberDetailPage page(TeamMemberView::fromJson(m));
        auto lineOf = [&](const QString &name) {
            QWidget *w = page.findChild<QWidget *>(name);
            return w ? w->accessibleName() : QString();
        };
        QCOMPARE(lineOf(QStringLiteral("memberAccountLine")), QStringLiteral("工号：待补充 · 账号：LOCKED"));
        QCOMPARE(lineOf(QStringLiteral("memberShift")), QStringLiteral("待排班"));
        QCOMPARE(lineOf(QStringLiteral("memberTeam")), QStringLiteral("未分配"));
        QCOMPARE(lineOf(QStringLiteral("memberRoles")), QStringLiteral("未配置"));
        QCOMPARE(lineOf(QStringLiteral("memberClockIn")), QStringLiteral("未打卡"));
        // The expected time goes through hr::clock as well, so the comparison holds in whatever
        // time zone the test runs.
        QCOMPARE(lineOf(QStringLiteral("memberClockOut")), hr::clock(QDateTime(QDate(2025, 2, 19), QTime(15, 8), Qt::UTC)));
        // Only the missing side becomes dashes; the clock-out place is still shown.
        QCOMPARE(lineOf(QStringLiteral("memberPlaces")), QStringLiteral("-- → 球磨区"));
        QCOMPARE(lineOf(QStringLiteral("memberRandomCheck")), QStringLiteral("本次不要求"));
        QCOMPARE(lineOf(QStringLiteral("memberEstimate")), QStringLiteral("GHS 0.00"));
        // Today's record does not count as history: with no earlier records the history section
        // shows its notice.
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("memberNoHistory")));
        QStringList periods;
        for (QWidget *w : page.findChildren<QWidget *>(QStringLiteral("memberWorkPeriod"))) periods.append(w->accessibleName());
        // An active period ends in 至今 even though the first entry carries an end date. The second
        // is neither active nor dated, so its end reads as not recorded.
        QCOMPARE(periods, (QStringList{"开始时间未记录 至 至今", "开始时间未记录 至 未记录"}));
        // An empty name shows the person icon, not an empty circle.
        auto *avatar = page.findChild<QLabel *>(QStringLiteral("memberAvatar"));
        QVERIFY(avatar);
        QVERIFY(avatar->text().isEmpty());
        QVERIFY(!avatar->pixmap().isNull());

        // Without payroll the whole section is left out, while today's attendance and the work
        // history keep their place with a notice.
        detail::TeamMemberDetailPage without(memberOf(R"({"userId":9,"siteId":1,"shiftCode":"NIGHT"})"));
        QVERIFY(!without.findChild<QWidget *>(QStringLiteral("memberPayrollSection")));
        QVERIFY(without.findChild<QWidget *>(QStringLiteral("memberNoToday")));
        QVERIFY(without.findChild<QWidget *>(QStringLiteral("memberNoWork")));
    }
};

QTEST_MAIN(TestHumanResourcesPage)
#include "tst_human_resources_page.moc"
