// The HR page's requests against the test backend: decision buttons and decisions (also
// queued), the request form with its date pickers and the organisation picker.
#include "hr_flows_fixture.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "support/time_zone_scope.h"
#include "support/widget_fixture_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;


// These tests drive the request cards and the request form through Flows, then compare what was
// POSTed, or what waits in the sync queue while the backend is stopped. Decisions start from a
// card's button and go through a confirmation dialog; new requests start from a tile, fill the
// form and close it on success. After a direct submission the page is expected to reload, after a
// queued one it is not. The form's dates come either from the clock handed to Flows or from the
// day picker, and the two give different times of day.
class TestHrRequestFlows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Buttons only on pending requests the user may decide and neither filed nor is the
    // subject of; the applicant line only when someone filed for another person.
    void requestCards()
    {
        Flows f;
        // A copy of an existing request, changed so that user 50 is both applicant and subject.
        // The signed-in user has no part in it, which leaves the approval right as the reason for
        // the missing buttons.
        Json special = f.hrRequests.requests().first();
        special["id"] = 7599;
        special["type"] = "TRANSFER";
        special["applicantId"] = 50;
        special["subject"] = TestBackendWorkforce::identityOf(50);
        special["requiredApprovalPermission"] = "hr.special.approve";
        f.hrRequests.requests().append(special);
        // Flows has already opened the page, so the added request shows up only after another
        // read.
        f.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), Wait);
        f.tab(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7503), Wait);
        const QList<std::pair<qint64, bool>> buttons = {
            {7503, true},  // another person's transfer, default right
            {7509, true},  // another person's resignation
            {7501, false}, // the user's own leave
            {7502, false}, // a correction the user filed for somebody else
            {7506, false}, // a salary plan the user filed
            {7507, false}, // approved
            {7504, false}, // rejected
            {7599, false}, // a right the user does not hold
        };
        for (const auto &[id, shown] : buttons) {
            OpsCard *card = f.request(id);
            QVERIFY2(card, qPrintable(QString::number(id)));
            // Both buttons are checked on each card, since they have to come and go together.
            QCOMPARE(Flows::in(card, QStringLiteral("hrRequestApprove")) != nullptr, shown);
            QCOMPARE(Flows::in(card, QStringLiteral("hrRequestReject")) != nullptr, shown);
        }
        // 7502 was filed by the lead for somebody else and so names its applicant; 7503 must not
        // show that line.
        QCOMPARE(Flows::lineOf(f.request(7502), QStringLiteral("hrRequestApplicant")),
                 QStringLiteral("提交人：现场负责人 王建国 · lead01"));
        QVERIFY(!Flows::in(f.request(7503), QStringLiteral("hrRequestApplicant")));
        QCOMPARE(Flows::lineOf(f.request(7503), QStringLiteral("hrRequestTarget")), QStringLiteral("调往：采场一班 · 白班"));
        // A transfer without a shift says 待排班 in the place where 7503 shows its shift.
        QCOMPARE(Flows::lineOf(f.request(7508), QStringLiteral("hrRequestTarget")), QStringLiteral("调往：机修车间 · 待排班"));
        QCOMPARE(Flows::lineOf(f.request(7505), QStringLiteral("hrRequestTitle")), QStringLiteral("工资奖扣变更 · 申请单 HR-2026-7505"));
        // Only the separator between the two dates is checked, not the dates themselves.
        QVERIFY(Flows::lineOf(f.request(7501), QStringLiteral("hrRequestPeriod")).contains(QStringLiteral(" 至 ")));
    }

    // A member reads its own requests only (filed by it or about it), on the tab it opens on.
    void memberReadsItsOwnRequests()
    {
        Flows f(QStringLiteral("worker01"), QStringLiteral("dev-password-14"));
        // No tab is chosen beforehand: the page itself has to open on the requests for this
        // account.
        QCOMPARE(f.page->tab(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7513), Wait);
        // The ids go into a set, so the order of the cards does not matter, but one request too
        // many fails as surely as one missing.
        QSet<qint64> shown;
        for (OpsCard *card : f.navigator.findChildren<OpsCard *>(QStringLiteral("hrRequestCard")))
            if (card->isVisibleTo(&f.navigator)) shown.insert(card->property("requestId").toLongLong());
        QCOMPARE(shown, (QSet<qint64>{7502, 7511, 7513}));
        QVERIFY(!Flows::in(f.request(7513), QStringLiteral("hrRequestApprove")));
    }

    // A decision sends approved and the trimmed comment (also empty) and reloads; cancelling
    // sends nothing.
    void decide()
    {
        Flows f;
        f.tab(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7503), Wait);
        // This dialog is cancelled. Whether anything was sent for 7509 is checked further down,
        // after another decision has gone the whole way to the backend and back.
        Flows::in<QPushButton>(f.request(7509), QStringLiteral("hrRequestReject"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDecisionDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("hrDecisionCancel")));
        // The next dialog has the same object name, so the old one must be gone before the test
        // looks for it; otherwise the lookup could find the cancelled one.
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("hrDecisionDialog")), Wait);

        const int reads = f.backend.count("GET", Overview);
        Flows::in<QPushButton>(f.request(7503), QStringLiteral("hrRequestApprove"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDecisionDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("hrDecisionConfirm")));
        const QString path = Hr + QStringLiteral("/requests/7503/decision");
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(path).size(), 1, Wait);
        // An untouched comment is sent as an empty string, not left out.
        QCOMPARE(f.posts(path).first().bodyText(), QStringLiteral(R"({"approved":true,"comment":""})"));
        f.waitReload(reads);
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7503), Wait);
        // After the reload the request is decided and must not offer its buttons again.
        QVERIFY(!Flows::in(f.request(7503), QStringLiteral("hrRequestApprove")));
        // Has to stand before the second dialog for 7509, which does send a decision to this same
        // path.
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests/7509/decision")).size(), 0);

        Flows::in<QPushButton>(f.request(7509), QStringLiteral("hrRequestReject"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDecisionDialog")), Wait);
        f.find<QPlainTextEdit>(QStringLiteral("hrDecisionComment"))->setPlainText(QStringLiteral("  资料不全 "));
        QVERIFY(f.press(QStringLiteral("hrDecisionConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Hr + QStringLiteral("/requests/7509/decision")).size(), 1, Wait);
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests/7509/decision")).first().bodyText(),
                 QStringLiteral(R"({"approved":false,"comment":"资料不全"})"));
    }

    // A queued decision takes the buttons off its card ("待同步"), so it cannot be given twice.
    void queuedDecision()
    {
        Flows f;
        f.tab(QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7509), Wait);
        // Counted while the backend still runs, as the baseline for the check that queueing causes
        // no reload.
        const int reads = f.backend.count("GET", Overview);
        f.backend.stop();
        Flows::in<QPushButton>(f.request(7509), QStringLiteral("hrRequestApprove"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDecisionDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("hrDecisionConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), OfflineText, Wait);
        // A page opened meanwhile reads the waiting decision from the queue.
        QPointer<HumanResourcesPage> later = new HumanResourcesPage(f.client.get(), f.session.get());
        // The push is started and not awaited, because the page is closed only further down by the
        // pop.
        const auto shown = test::start(f.navigator.push(later));
        // The page is loaded with the backend stopped and still has to finish loading. The
        // QPointer turns null if the page is destroyed, and testing it first keeps the call off a
        // dangling pointer.
        QTRY_VERIFY_WITH_TIMEOUT(later && !later->isLoading(), Wait);
        QVERIFY(later->isDecisionQueued(7509));
        f.navigator.pop(QVariant());
        QVERIFY(f.backend.resume());
        // On the first page the queued mark takes the place of the buttons on this card.
        QTRY_VERIFY_WITH_TIMEOUT(Flows::in(f.request(7509), QStringLiteral("hrRequestQueued")), Wait);
        QVERIFY(!Flows::in(f.request(7509), QStringLiteral("hrRequestApprove")));
        // Only the decided card is locked; another pending request can still be decided.
        QVERIFY(Flows::in(f.request(7503), QStringLiteral("hrRequestApprove")));
        QVERIFY(f.page->isDecisionQueued(7509));
        QCOMPARE(f.backend.count("GET", Overview), reads);
        const QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, Hr + QStringLiteral("/requests/7509/decision"));

        // Once it is sent the page reads the request in its new state.
        test::awaitTask(f.client->syncPending(true));
        // The entry has to leave the queue once it is sent, or the decision would go out again
        // with the next sync.
        QCOMPARE(f.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isDecisionQueued(7509), Wait);
        // The card is looked up anew in each round, because the reload may replace it. The leading
        // null test covers the moment when there is none.
        QTRY_VERIFY_WITH_TIMEOUT(f.request(7509) && !Flows::in(f.request(7509), QStringLiteral("hrRequestQueued")) &&
                                     !Flows::in(f.request(7509), QStringLiteral("hrRequestApprove")),
                                 Wait);
    }

    // Untouched dates are tomorrow and the day after at the current time; picked days are
    // local midnights; an end before the start is refused under the end date.
    void leaveForm()
    {
        // One fixed instant serves the form and the expected values, so the default dates cannot
        // drift apart from the test's own.
        const QDateTime now = fixedNow();
        Flows f(QStringLiteral("lead01"), QStringLiteral("dev-password-12"), now);
        QVERIFY(f.press(QStringLiteral("hrLeaveTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        QCOMPARE(f.find<QPushButton>(QStringLiteral("hrLeaveStart"))->text(), now.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit"))); // no reason: nothing happens
        QVERIFY(!f.page->isLoading());
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests")).size(), 0);

        // Start moved after the end: refused under the end date.
        const auto pick = [&f](const QString &row, const QDate &day) {
            // The check macros return from the function they stand in, so this lambda must return
            // void, and a failed check ends the pick rather than the whole test.
            QVERIFY(f.press(row));
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDayPicker")), Wait);
            f.find<QCalendarWidget>(QStringLiteral("hrDayCalendar"))->setSelectedDate(day);
            QVERIFY(f.press(QStringLiteral("hrDayOk")));
            // The form takes the day once the picker's answer arrives.
            QTRY_COMPARE_WITH_TIMEOUT(f.find<QPushButton>(row)->text(), day.toString(QStringLiteral("yyyy-MM-dd")), Wait);
        };
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral(" 探亲 "));
        // The end still has its default of two days ahead, so a start five days ahead lies three
        // days after it. The reason is already filled in, which leaves the dates as the only
        // ground for refusal.
        pick(QStringLiteral("hrLeaveStart"), now.date().addDays(5));
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        auto *endError = f.find<QLabel>(QStringLiteral("hrLeaveEndError"));
        QVERIFY(endError);
        QCOMPARE(endError->text(), QStringLiteral("结束日期不能早于开始日期"));
        // The refusal has to happen in the form, before anything is sent.
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests")).size(), 0);

        pick(QStringLiteral("hrLeaveEnd"), now.date().addDays(7));
        const int reads = f.backend.count("GET", Overview);
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Hr + QStringLiteral("/requests")).size(), 1, Wait);
        const Json body = f.posts(Hr + QStringLiteral("/requests")).first().json();
        // The picked days go out as 00:00 in the local zone, converted to UTC, and the current
        // time of day is dropped.
        const Json expected{{"type", "LEAVE"},
                            {"startAt", toStd(formatIsoUtc(QDateTime(now.date().addDays(5), QTime(0, 0), Qt::LocalTime)))},
                            {"endAt", toStd(formatIsoUtc(QDateTime(now.date().addDays(7), QTime(0, 0), Qt::LocalTime)))},
                            {"reason", "探亲"}};
        QCOMPARE(QString::fromStdString(dumpJson(body)), QString::fromStdString(dumpJson(expected)));
        // The form closes once the request is accepted, and after that the page behind it reads
        // its data again.
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("hrRequestFormPage")), Wait);
        f.waitReload(reads);
    }

    // A picked day whose midnight the zone skips (daylight saving starting at 00:00) starts at
    // the first instant of that day: a leave ending on it is not refused as ending before it
    // starts.
    void leaveDayWithoutMidnight()
    {
        // Set before the clock is read and Flows is built, so that both work in this zone. Being
        // declared first, it is also undone last.
        TimeZoneScope zone("America/Santiago");
        const QDateTime now = fixedNow();
        Flows f(QStringLiteral("lead01"), QStringLiteral("dev-password-12"), now);
        // The search starts two days ahead so that the day before the result, used as the start,
        // is still in the future. It spans about two years, enough to meet a yearly clock change.
        // The result is optional and is checked before it is used.
        const std::optional<QDate> day = firstDaySkipping(QTime(0, 0), now.date().addDays(2), now.date().addDays(730));
        QVERIFY(day);
        QVERIFY(f.press(QStringLiteral("hrLeaveTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("探亲"));
        // The start is one day before the skipped midnight and the end is the day itself, so only
        // the end falls on a time that does not exist.
        for (const auto &[row, picked] : {std::pair{QStringLiteral("hrLeaveStart"), day->addDays(-1)},
                                          std::pair{QStringLiteral("hrLeaveEnd"), *day}}) {
            QVERIFY(f.press(row));
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrDayPicker")), Wait);
            f.find<QCalendarWidget>(QStringLiteral("hrDayCalendar"))->setSelectedDate(picked);
            QVERIFY(f.press(QStringLiteral("hrDayOk")));
            QTRY_COMPARE_WITH_TIMEOUT(f.find<QPushButton>(row)->text(), picked.toString(QStringLiteral("yyyy-MM-dd")), Wait);
        }
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Hr + QStringLiteral("/requests")).size(), 1, Wait);
        const Json body = f.posts(Hr + QStringLiteral("/requests")).first().json();
        // Midnight at UTC-4 the day before; 01:00 at UTC-3 on the day itself.
        QCOMPARE(toQString(body["startAt"].get<std::string>()), formatIsoUtc(QDateTime(day->addDays(-1), QTime(4, 0), Qt::UTC)));
        // Both instants are 04:00 UTC, exactly 24 hours apart, although the local clock shows
        // 00:00 on the first day and 01:00 on the second.
        QCOMPARE(toQString(body["endAt"].get<std::string>()), formatIsoUtc(QDateTime(*day, QTime(4, 0), Qt::UTC)));
    }

    // Dates nobody picked keep the time of day of the fixed clock instead of moving to midnight: a
    // form opened at 09:30 asks for leave from 09:30 tomorrow. 86'400 and 172'800 seconds are one
    // and two full days.
    void leaveFormUntouchedDates()
    {
        const QDateTime now = fixedNow();
        Flows f(QStringLiteral("lead01"), QStringLiteral("dev-password-12"), now);
        QVERIFY(f.press(QStringLiteral("hrLeaveTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("年假"));
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Hr + QStringLiteral("/requests")).size(), 1, Wait);
        const Json body = f.posts(Hr + QStringLiteral("/requests")).first().json();
        QCOMPARE(toQString(body["startAt"].get<std::string>()), formatIsoUtc(now.addSecs(86'400)));
        QCOMPARE(toQString(body["endAt"].get<std::string>()), formatIsoUtc(now.addSecs(172'800)));
    }

    // Organisations of the user's site with a transfer type, the first one preselected; a team
    // brings the shift, which only a team sends.
    void transferForm()
    {
        Flows f;
        QVERIFY(f.press(QStringLiteral("hrTransferTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        auto *target = f.find<QPushButton>(QStringLiteral("hrTransferTarget"));
        QVERIFY(target);
        // The preselected entry is a department, although the picker below lists workshops first.
        // Since it is not a team, the form starts with the note in place of the shift field.
        QCOMPARE(target->text(), QStringLiteral("部门 · 安全环保部"));
        QVERIFY(!f.find(QStringLiteral("hrTransferShift")));
        QVERIFY(f.find(QStringLiteral("hrTransferWorkshopNote")));

        QVERIFY(f.press(QStringLiteral("hrTransferTarget")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("transferOrganizationPicker")), Wait);
        QList<OpsCard *> cards;
        // Only visible cards are counted, as findChildren also returns hidden ones.
        for (OpsCard *c : f.navigator.findChildren<OpsCard *>(QStringLiteral("transferOrganization")))
            if (c->isVisibleTo(&f.navigator)) cards.append(c);
        QCOMPARE(cards.size(), 11); // site 1 only, no company
        QCOMPARE(cards.first()->accessibleName(), QStringLiteral("动力车间")); // workshops first, by name
        f.find<QLineEdit>(QStringLiteral("transferSearch"))->setText(QStringLiteral("T-902"));
        OpsCard *night = nullptr;
        // The list may still show its unfiltered cards right after the search text is set, so the
        // wait goes on until the card found is organisation 902 itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            (night = f.find<OpsCard>(QStringLiteral("transferOrganization"))) && night->property("orgId").toLongLong() == 902,
            Wait);
        QTest::mouseClick(night, Qt::LeftButton);
        // The target button stays the same widget throughout; only its text changes once the
        // picker has answered.
        QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("班组 · 采场二班"), Wait);
        QVERIFY(!f.find(QStringLiteral("transferOrganizationPicker")));
        QComboBox *shift = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((shift = f.find<QComboBox>(QStringLiteral("hrTransferShift"))), Wait);
        // Index 1 is the NIGHT entry, as the check of the current data further down shows.
        shift->setCurrentIndex(1);

        // A workshop hides the shift; a team brings back the earlier choice.
        const auto choose = [&f, target](qint64 id, const QString &shown) {
            QVERIFY(f.press(QStringLiteral("hrTransferTarget")));
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("transferOrganizationPicker")), Wait);
            OpsCard *card = nullptr;
            // Finds the card by its orgId among the visible ones. No search text is entered here,
            // so the wanted organisation may be anywhere in the list.
            for (OpsCard *c : f.navigator.findChildren<OpsCard *>(QStringLiteral("transferOrganization")))
                if (c->isVisibleTo(&f.navigator) && c->property("orgId").toLongLong() == id) card = c;
            QVERIFY(card);
            QTest::mouseClick(card, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(target->text(), shown, Wait);
        };
        choose(880, QStringLiteral("生产车间 · 采矿车间"));
        QVERIFY(!f.find(QStringLiteral("hrTransferShift")));
        choose(902, QStringLiteral("班组 · 采场二班"));
        // The combo box is looked up again instead of reusing the old pointer, since hiding the
        // shift may have destroyed it.
        QTRY_VERIFY_WITH_TIMEOUT((shift = f.find<QComboBox>(QStringLiteral("hrTransferShift"))), Wait);
        QCOMPARE(shift->currentData().toString(), QStringLiteral("NIGHT"));
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("调夜班"));
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(Hr + QStringLiteral("/requests")).size(), 1, Wait);
        // The detour through the workshop must leave no trace: the body carries the team's id and
        // the shift chosen before it.
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests")).first().bodyText(),
                 QStringLiteral(R"({"type":"TRANSFER","targetOrgUnitId":902,"targetShiftCode":"NIGHT","reason":"调夜班"})"));
    }

    // The picker's group headings (the group's word and its count) and their names for screen
    // readers read in the display language, one word or several by the count.
    void transferGroupHeadings_data()
    {
        // The counts in each row add up to 11, the number of cards transferForm finds. They hold
        // both a count of one and larger ones, so singular and plural forms are covered in English
        // and French.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("zh") << "zh"
                            << QStringList{"车间 · 3 个",   "部门 · 2 个", "生产区域 · 1 个", "采坑 · 1 个",
                                           "排土场 · 1 个", "仓库 · 1 个", "班组 · 2 个"};
        QTest::newRow("en") << "en"
                            << QStringList{"Workshop · 3 organizations", "Department · 2 organizations",
                                           "Production Area · 1 organization", "Pit · 1 organization",
                                           "Waste Dump · 1 organization", "Warehouse · 1 organization",
                                           "Team · 2 organizations"};
        QTest::newRow("fr") << "fr"
                            << QStringList{"Atelier · 3 organisations", "Service · 2 organisations",
                                           "Zone de production · 1 organisation", "Fosse · 1 organisation",
                                           "Verse à stériles · 1 organisation", "Entrepôt · 1 organisation",
                                           "Équipe · 2 organisations"};
    }
    void transferGroupHeadings()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, headings);
        // The active locale is global to the process, so it is kept here and put back at the end
        // for the tests that follow.
        const QLocale before = TranslationRuntime::activeLocale();
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        {
            // Flows lives in a scope of its own, so that its widgets are destroyed before the
            // locale they use is taken away below.
            Flows f;
            QVERIFY(f.press(QStringLiteral("hrTransferTile")));
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
            QVERIFY(f.press(QStringLiteral("hrTransferTarget")));
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("transferOrganizationPicker")), Wait);
            // The language changes while the picker is open, so the headings have to be translated
            // again in place, not just when they are built.
            test::awaitTask(locale->setLanguage(language));
            QStringList shown;
            QStringList names;
            // The headings are collected in the order they are found and compared as lists, so the
            // order of the groups is checked along with their words.
            for (QLabel *heading : f.navigator.findChildren<QLabel *>(QStringLiteral("transferGroup"))) {
                if (!heading->isVisibleTo(&f.navigator)) continue;
                shown << heading->text();
                names << heading->accessibleName();
            }
            QCOMPARE(shown, headings);
            QCOMPARE(names, headings);
        }
        // The scope is cleared before the earlier locale is made active again, so later tests
        // start without the language chosen here.
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    // Without organisations the transfer shows the offline card and is refused with a message.
    void transferWithoutOrganizations()
    {
        Flows f;
        // Injected before the form is opened, so its request for organisations fails. With
        // FaultScope::Always a repeated attempt gets the 404 as well.
        f.backend.injectFault(QStringLiteral("/api/v1/registration/options"),
                              TestFault::status(404, Json{{"message", "无"}}), FaultScope::Always);
        QVERIFY(f.press(QStringLiteral("hrTransferTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        QVERIFY(f.find(QStringLiteral("hrTransferOffline")));
        // The reason is filled in so that the missing target is the only thing left to refuse.
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("调动"));
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QCOMPARE(f.snack(), QStringLiteral("请选择调入车间、部门或班组"));
        QCOMPARE(f.posts(Hr + QStringLiteral("/requests")).size(), 0);
    }

    // A queued request closes the form as if sent.
    void queuedRequestClosesForm()
    {
        Flows f;
        QVERIFY(f.press(QStringLiteral("hrResignationTile")));
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("hrRequestFormPage")), Wait);
        f.find<QPlainTextEdit>(QStringLiteral("hrRequestReason"))->setPlainText(QStringLiteral("返乡"));
        // The backend stops only after the form is open, so what fails is the submission and not
        // the opening.
        f.backend.stop();
        QVERIFY(f.press(QStringLiteral("hrRequestSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.find(QStringLiteral("hrRequestFormPage")), Wait);
        QCOMPARE(f.snack(), OfflineText);
        QVERIFY(f.backend.resume());
        // The closed form and the message alone would not show that the request was kept, so the
        // queue is checked for exactly one entry.
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().body.value_or(Json()).value("type", std::string()), std::string("RESIGNATION"));
    }
};

// Supplies main() with a widget application. The moc include below it belongs to the Q_OBJECT
// class defined in this .cpp file.
QTEST_MAIN(TestHrRequestFlows)
#include "tst_hr_request_flows.moc"
