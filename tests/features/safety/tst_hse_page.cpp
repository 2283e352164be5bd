// The HSE centre against the test backend: the actions and receipt that each status and
// capability set offers, the note dialog, sent, queued and refused outcomes, the sheet after a
// queued action, and the creation dialog's rules and body.
#include "core/time/iso_time.h"
#include "features/safety/hse_page.h"
#include "features/safety/safety_kit.h"
#include "features/safety/safety_test_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "support/time_zone_scope.h"
#include "widgets/bottom_sheet.h"
#include "widgets/labelled_button.h"

#include <algorithm>
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <QTimeEdit>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::safetytest;

namespace {

// Drives the HSE page as a user would and checks both what it shows and what it posts. Two tests
// call the rule functions directly with small JSON models; the others build an Hse fixture, sign
// in, tap cards, slides and dialogs, then read the snack bar, the recorded requests and the queued
// rows. Offline cases stop the backend after the page has loaded, so that the action alone is
// affected. Waits come before most checks because sheets, dialogs and reloads finish
// asynchronously.
const QString Notices = QStringLiteral("/api/v1/hse/blast-notices");

// Adds the HSE backend and its sample notices to the located page fixture. The notices are in
// place before open() signs in, so the first load already finds them. A test that wants other data
// or capabilities changes them between construction and open().
struct Hse : LocatedPageFixture<HsePage> {
    Hse()
    {
        // Backend and client read the same clock, so a test that advances it moves both together.
        // The lambda holds its own copy of the clock pointer and does not depend on this fixture
        // object.
        hse.setClock([c = clock] { return c->nowMillis(); });
        hse.addSampleNotices();
    }

    // Opens the sheet of a notice by tapping its card (under the filter "ALL").
    QWidget *openSheet(qint64 id)
    {
        // The filter is set first because a card hidden by the current filter could not be tapped.
        // tapForSheet then waits for the card, which covers the time the list needs to change.
        if (auto *filter = find<SegmentedButton>(QStringLiteral("hseFilter"))) filter->segment(QStringLiteral("ALL"))->click();
        return tapForSheet(QStringLiteral("blastCard_%1").arg(id), QStringLiteral("hseNoticeSheet"));
    }
    // Completes a slide and answers the note dialog (none: cancel it).
    std::shared_ptr<bool> slide(const QString &code, const std::optional<QString> &note)
    {
        // A null result means that the slide or its note dialog was missing. Otherwise the flag is
        // returned while the action may still be running, so callers wait for it to turn true
        // before they check the outcome.
        auto done = startSlide(QStringLiteral("hseAction_") + code);
        if (!done || !answerNote(note)) return nullptr;
        return done;
    }

    // Built after the base class, whose backend and auth it takes by name.
    TestBackendHse hse{backend, auth};
};

// Holds just the fields that the offer and filter rules need; everything else is left out of the
// JSON.
Json notice(const QString &status, bool acknowledgedByMe = false)
{
    return Json{{"id", 1}, {"status", toStd(status)}, {"acknowledgedByMe", acknowledgedByMe}};
}

// Sets the named keys to true and leaves the others out, so an absent key has to read as a
// capability that is not granted. The row "draft, none" rests on this with an empty object.
Json capabilities(const QStringList &keys)
{
    Json c = Json::object();
    for (const QString &k : keys) c[toStd(k)] = true;
    return c;
}

} // namespace

class TestHsePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and data row. Ten minutes (600000 ms) keeps a snack bar up
    // through the waits, so its text can still be read afterwards.
    void init() { SnackBar::defaultDurationMs = 600000; }

    // Pairs a status and a capability set with the expected action codes, in display order, and
    // with whether a receipt is offered. An action needs both the fitting status and its
    // capability: canPublish is in the full set, yet a draft does not offer PUBLISH.
    void offeredActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("receipt");
        const QStringList all{"canSiteConfirm", "canPublish", "canLift", "canCancel", "canAcknowledge"};
        QTest::newRow("draft, all") << "DRAFT" << all << false << QStringList{"SITE_CONFIRM", "CANCEL"} << false;
        QTest::newRow("draft, none") << "DRAFT" << QStringList{} << false << QStringList{} << false;
        QTest::newRow("confirmed, all") << "SITE_CONFIRMED" << all << false << QStringList{"PUBLISH", "CANCEL"} << false;
        QTest::newRow("confirmed, cancel only") << "SITE_CONFIRMED" << QStringList{"canCancel"} << false
                                                << QStringList{"CANCEL"} << false;
        // ACTIVE is the status that offers a receipt. The next two rows show that it depends on
        // the user's own acknowledgement and on canAcknowledge, and not on the actions:
        // acknowledging removes the receipt but leaves LIFT and CANCEL.
        QTest::newRow("active, all") << "ACTIVE" << all << false << QStringList{"LIFT", "CANCEL"} << true;
        QTest::newRow("active, acknowledged") << "ACTIVE" << all << true << QStringList{"LIFT", "CANCEL"} << false;
        QTest::newRow("active, receipt only") << "ACTIVE" << QStringList{"canAcknowledge"} << false << QStringList{} << true;
        QTest::newRow("lifted") << "LIFTED" << all << false << QStringList{} << false;
        QTest::newRow("cancelled") << "CANCELLED" << all << false << QStringList{} << false;
        // A status the client does not know still allows cancelling, while LIFTED and CANCELLED
        // allow nothing even with every capability in the set.
        QTest::newRow("unknown status") << "EXTENDED" << all << false << QStringList{"CANCEL"} << false;
    }
    void offeredActions()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, caps);
        QFETCH(bool, acknowledged);
        QFETCH(QStringList, actions);
        QFETCH(bool, receipt);
        const BlastNoticeModel n = BlastNoticeModel::fromJson(notice(status, acknowledged));
        const HseCapabilitiesModel c = HseCapabilitiesModel::fromJson(capabilities(caps));
        // The list comparison covers order as well as content, so LIFT before CANCEL is part of
        // the rule.
        QCOMPARE(hse::offeredActions(n, c), actions);
        QCOMPARE(hse::offersReceipt(n, c), receipt);
    }

    void wordsAndFilter()
    {
        QCOMPARE(hse::statusText(QStringLiteral("ACTIVE")), QStringLiteral("警戒生效中"));
        // The same function also words action codes such as EXTEND, which the history in the sheet
        // uses. A code without a wording comes back unchanged, as ODD does on the next line, and
        // takes the colour of CANCELLED.
        QCOMPARE(hse::statusText(QStringLiteral("EXTEND")), QStringLiteral("延长警戒"));
        QCOMPARE(hse::statusText(QStringLiteral("ODD")), QStringLiteral("ODD"));
        QCOMPARE(hse::statusColour(QStringLiteral("ODD")), hse::statusColour(QStringLiteral("CANCELLED")));
        QCOMPARE(hse::queuedActionText(QStringLiteral("SITE_CONFIRM")),
                 QStringLiteral("现场确认已离线保存，联网后提交。终审发布前不会向现场生效。"));
        // These three share one message, while SITE_CONFIRM above has its own, which adds that
        // nothing takes effect on site before the final publication.
        for (const char *code : {"PUBLISH", "LIFT", "CANCEL"})
            QCOMPARE(hse::queuedActionText(QString::fromLatin1(code)),
                     QStringLiteral("操作已进入待同步；当前尚未推送到其他设备，联网后才生效。"));
        const BlastNoticeModel other = BlastNoticeModel::fromJson(notice(QStringLiteral("ODD")));
        // A notice with an unknown status counts as active and not as finished, so it stays among
        // the notices that still need attention.
        QVERIFY(hse::passesFilter(other, QStringLiteral("ACTIVE")));
        QVERIFY(!hse::passesFilter(other, QStringLiteral("FINISHED")));
        // A missing time shows as a dash. A present one is cut to the minute, not rounded:
        // 05:06:07 gives 05:06.
        QCOMPARE(safety::time(std::nullopt), QStringLiteral("—"));
        QCOMPARE(safety::time(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), QStringLiteral("2026-03-04 05:06"));
    }

    // Checks the page twice, with separate fixtures and so separate backends: once for a manager
    // who has every control, once for a guard whose capabilities were taken away.
    void pageShowsSummaryFilterAndCards()
    {
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        QVERIFY(h.page->overview());
        QCOMPARE(h.find<QLabel>(QStringLiteral("hseActiveCount"))->text(), QStringLiteral("1"));
        QCOMPARE(h.find<QLabel>(QStringLiteral("hsePendingCount"))->text(), QStringLiteral("1"));
        QVERIFY(h.find(QStringLiteral("hseRestrictionBox")));
        QVERIFY(h.find(QStringLiteral("hseCreateButton"))->isVisible());
        // Reads the ids from the page's own filtered list, in order, so the filter can be checked
        // apart from the cards drawn for it.
        auto ids = [&] {
            QList<qint64> out;
            for (const BlastNoticeModel &n : h.page->shownNotices()) out.append(n.id());
            return out;
        };
        // Before any filter is clicked the unfinished notices are listed; 8004 and 8005 appear
        // once FINISHED is chosen.
        QCOMPARE(ids(), (QList<qint64>{8001, 8002, 8003}));
        QVERIFY(h.find(QStringLiteral("blastCard_8002")));
        QVERIFY(!h.find(QStringLiteral("blastCard_8004")));
        h.find<SegmentedButton>(QStringLiteral("hseFilter"))->segment(QStringLiteral("FINISHED"))->click();
        // The card is awaited because the list is redrawn after the click; the id list and the
        // absence of card 8001 are checked once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("blastCard_8004")), Wait);
        QCOMPARE(ids(), (QList<qint64>{8004, 8005}));
        QVERIFY(h.find(QStringLiteral("blastCard_8004"))->graphicsEffect());
        QVERIFY(!h.find(QStringLiteral("blastCard_8001")));

        // Another account without capabilities: no creation, no actions, no receipt.
        Hse g;
        // The empty set must be in place before open(), since the page reads the capabilities as
        // it loads.
        g.hse.setCapabilities(TestBackendHse::GuardId, {});
        g.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        QVERIFY(!g.find(QStringLiteral("hseCreateButton"))->isVisible());
        // Notice 8003 is active and would otherwise offer LIFT and a receipt, so the missing
        // controls can be put down to the capabilities.
        QWidget *sheet = g.openSheet(8003);
        QVERIFY(sheet);
        QVERIFY(!sheet->findChild<SlideConfirmAction *>());
        QVERIFY(!sheet->findChild<QPushButton *>(QStringLiteral("hseAcknowledgeButton")));
    }

    // Feeds the sheet a notice with gaps: the blast time cannot be parsed, and description,
    // publisher and site confirmer are absent. The sheet has to show a fallback text for each of
    // them instead of an empty line.
    void sheetShowsTheNotice()
    {
        Hse h;
        Json n{{"id", 77},
               {"siteName", "北山矿区"},
               {"noticeNo", "BL-77"},
               {"title", "<b>测试</b>"},
               {"status", "ACTIVE"},
               {"plannedBlastAt", "not a time"},
               {"restrictedLocations", Json::array({Json{{"locationName", "炸药库"}, {"includeDescendants", true}},
                                                    Json{{"locationName", "东门"}, {"includeDescendants", false}}})},
               {"recipientCount", 9},
               {"acknowledgedCount", 4},
               {"actions", Json::array({Json{{"actionType", "EXTEND"}, {"actorName", "刘洋"}}})}};
        h.hse.addNotice(n);
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        QWidget *sheet = h.openSheet(77);
        QVERIFY(sheet);
        // Joins the text of the labels inside the named widget, then adds the widget's own text if
        // it is a label itself, because findChildren does not return the object it is called on.
        // An unknown name gives an empty string, which fails the comparison.
        auto labels = [&](const QString &name) {
            QStringList out;
            if (QWidget *w = sheet->findChild<QWidget *>(name))
                for (QLabel *l : w->findChildren<QLabel *>()) out.append(l->text());
            if (auto *l = qobject_cast<QLabel *>(sheet->findChild<QWidget *>(name))) out.append(l->text());
            return out.join(QString());
        };
        // Plain text format makes the title appear with its tags as typed. With automatic
        // detection QLabel would take it for rich text and render it bold.
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("hseSheetTitle"))->textFormat(), Qt::PlainText);
        QCOMPARE(labels(QStringLiteral("hseSheetBlast")), QStringLiteral("计划爆破：—"));
        QCOMPARE(labels(QStringLiteral("hseSheetDescription")), QStringLiteral("未填写补充说明"));
        QCOMPARE(labels(QStringLiteral("hseSheetPublisher")), QStringLiteral("发布人：尚未发布"));
        QCOMPARE(labels(QStringLiteral("hseSheetConfirmer")), QStringLiteral("现场确认：等待属地安环经理确认"));
        QCOMPARE(labels(QStringLiteral("hseSheetReceipts")), QStringLiteral("回执：4/9 人已确认"));
        QStringList places;
        // The boxes share one object name, so they are collected as a list and compared in the
        // order of the JSON array. Only the place with includeDescendants set gets the suffix
        // about the places below it.
        for (QWidget *box : sheet->findChildren<QWidget *>(QStringLiteral("hseRestrictedLocation"))) {
            QString t;
            for (QLabel *l : box->findChildren<QLabel *>()) t += l->text();
            places.append(t);
        }
        QCOMPARE(places, (QStringList{"炸药库（含全部下级地点）", "东门"}));
        QStringList entry;
        for (QLabel *l : sheet->findChild<QWidget *>(QStringLiteral("hseActionEntry"))->findChildren<QLabel *>())
            entry.append(l->text());
        // The actor and the text for a missing note come from two labels joined without a space.
        // Only the beginning is compared, so text that follows in the entry does not matter.
        QVERIFY(entry.join(QString()).startsWith(QStringLiteral("延长警戒 · 刘洋无补充说明")));
    }

    // Takes one draft through three answers to the note dialog: cancelled, blank and filled in.
    // Just the last one may reach the backend, and it moves the notice on.
    void actionSentNoteRequired()
    {
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        QVERIFY(h.openSheet(8001));
        // Cancelling the note sends nothing.
        auto cancelled = h.slide(QStringLiteral("SITE_CONFIRM"), std::nullopt);
        QVERIFY(cancelled);
        // The flag turns true here as well, because cancelling ends the slide's task; the request
        // count is what tells it from a sent action.
        QTRY_VERIFY_WITH_TIMEOUT(*cancelled, Wait);
        QCOMPARE(h.posts(Notices + QStringLiteral("/8001/actions")).size(), 0);
        // A blank note keeps the dialog open.
        auto *control = h.find<SlideConfirmAction>(QStringLiteral("hseAction_SITE_CONFIRM"));
        // The slide is started directly instead of through slide(), since the dialog is answered
        // twice here with checks in between.
        auto done = startTask(control->finish());
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("safetyNoteField")), Wait);
        // Spaces and a line break count as blank, so OK leaves the dialog open and the slide busy,
        // still waiting for its note.
        h.find<QPlainTextEdit>(QStringLiteral("safetyNoteField"))->setPlainText(QStringLiteral("   \n "));
        h.find<QPushButton>(QStringLiteral("safetyNoteOk"))->click();
        QVERIFY(h.find(QStringLiteral("safetyNoteDialog"))->isVisible());
        QVERIFY(control->isBusy());
        h.find<QPlainTextEdit>(QStringLiteral("safetyNoteField"))->setPlainText(QStringLiteral("  清场完成 "));
        h.find<QPushButton>(QStringLiteral("safetyNoteOk"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        const QList<TestRequest> sent = h.posts(Notices + QStringLiteral("/8001/actions"));
        // OK was clicked twice, but the blank attempt sent nothing, so there is exactly one
        // request.
        QCOMPARE(sent.size(), 1);
        Json body = sent.first().json();
        // The order of the keys is compared too. warningEndAt is sent even when the action has no
        // new end time, with null as its value.
        QCOMPARE(keysOf(body), (QStringList{"action", "note", "warningEndAt", "clientActionAt", "clientRequestId"}));
        QCOMPARE(body["action"], Json("SITE_CONFIRM"));
        // The note was typed with spaces around it, so this also shows that it is trimmed before
        // sending.
        QCOMPARE(body["note"], Json("清场完成"));
        QVERIFY(body["warningEndAt"].is_null());
        // The id carries the action code and the clock in microseconds. The test clock has not
        // been moved since the request, so reading it now gives the same number. The part between
        // that number and the platform suffix is left unchecked.
        QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>())
                    .startsWith(QStringLiteral("blast-SITE_CONFIRM-%1-").arg(h.clock->nowMicros())));
        QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).endsWith(QStringLiteral("-windows")));
        QCOMPARE(h.snack(), QStringLiteral("属地现场确认已记录"));
        // The page reloaded and the sheet closed.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("hseNoticeSheet")), Wait);
        // Notice 8001 comes first in the overview, so its new status proves that the page has read
        // the data again.
        QCOMPARE(h.page->overview()->notices().value(0).status(), QStringLiteral("SITE_CONFIRMED"));
    }

    // A refusal is an answer from the backend, not a lost connection: its message goes to the
    // snack bar, the sheet stays open and the slide is enabled again for another try.
    void refusedActionKeepsTheSheet()
    {
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        QVERIFY(h.openSheet(8002));
        // The fault is set after the sheet has opened and on the path of this one action, so the
        // page load is not touched by it.
        h.backend.injectFault(Notices + QStringLiteral("/8002/actions"),
                              TestFault::status(409, Json{{"message", "当前状态不能执行该操作"}}));
        auto done = h.slide(QStringLiteral("PUBLISH"), QStringLiteral("终审"));
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QCOMPARE(h.snack(), QStringLiteral("当前状态不能执行该操作"));
        QCOMPARE(h.snackColour(), QColor(0xE9, 0x9A, 0x2E));
        QVERIFY(h.find(QStringLiteral("hseNoticeSheet")));
        QVERIFY(h.find<SlideConfirmAction>(QStringLiteral("hseAction_PUBLISH"))->isEnabled());
    }

    // Each code fits the status of its notice: 8001 is a draft, 8003 is active and 8002 is
    // confirmed on site. All three statuses also offer CANCEL to a manager, which lets the later
    // checks use that slide whichever action was queued.
    void queuedActionDisablesTheSheet_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("code");
        QTest::newRow("site confirm") << qint64(8001) << "SITE_CONFIRM";
        QTest::newRow("lift") << qint64(8003) << "LIFT";
        QTest::newRow("cancel") << qint64(8002) << "CANCEL";
    }
    // Follows one offline action from the open sheet through closing, reopening and reloading
    // until it is sent. As long as its row is queued the notice has to stay locked; otherwise the
    // user could queue a second, conflicting action.
    void queuedActionDisablesTheSheet()
    {
        QFETCH(qint64, id);
        QFETCH(QString, code);
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        QWidget *sheet = h.openSheet(id);
        QVERIFY(sheet);
        // Stopped once the sheet is open, so the page and the sheet have their data and just the
        // action fails to get through.
        h.backend.stop();
        auto done = h.slide(code, QStringLiteral("离线说明"));
        QVERIFY(done);
        QTRY_VERIFY_WITH_TIMEOUT(*done, Wait);
        QCOMPARE(h.snack(), hse::queuedActionText(code));
        QCOMPARE(h.snackColour(), QColor(0xE9, 0x9A, 0x2E));
        QCOMPARE(h.rows().size(), 1);
        // The open sheet cannot queue the action again.
        QVERIFY(h.find(QStringLiteral("hseNoticeSheet")));
        // The other slides of the sheet are locked too, not just the one that was used, because
        // the queued action may change the status they depend on.
        for (SlideConfirmAction *s : sheet->findChildren<SlideConfirmAction *>()) QVERIFY(!s->isEnabled());
        QVERIFY(h.find(QStringLiteral("hseWaitingNote"))->isVisible());
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("hseNoticeSheet")), Wait);
        // Reopened before a reload: still waiting.
        sheet = h.openSheet(id);
        QVERIFY(sheet);
        QVERIFY(!h.find<SlideConfirmAction>(QStringLiteral("hseAction_CANCEL"))->isEnabled());
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("hseNoticeSheet")), Wait);
        // A reload keeps it waiting while its row is queued.
        h.page->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading(), Wait);
        QCOMPARE(h.page->waitingNotices(), QSet<qint64>{id});
        sheet = h.openSheet(id);
        QVERIFY(sheet);
        QVERIFY(!h.find<SlideConfirmAction>(QStringLiteral("hseAction_CANCEL"))->isEnabled());
        BottomSheet::of(sheet)->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("hseNoticeSheet")), Wait);
        // Once the row is sent the page reads the notice again, as the backend has it.
        QVERIFY(h.backend.resume());
        test::awaitTask(h.client->syncPending(true));
        QCOMPARE(h.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading() && h.page->waitingNotices().isEmpty(), Wait);
        // The status that each queued action leads to, for example LIFT to LIFTED.
        const QString reached = code == QLatin1String("SITE_CONFIRM") ? QStringLiteral("SITE_CONFIRMED")
                                : code == QLatin1String("LIFT")       ? QStringLiteral("LIFTED")
                                                                      : QStringLiteral("CANCELLED");
        // Looks the notice up by id, not by position, and reads the overview afresh on every try,
        // because the page may still be replacing it.
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(h.page->overview()->notices(), [&](const BlastNoticeModel &n) {
                                     return n.id() == id && n.status() == reached;
                                 }),
                                 Wait);
    }

    void receipt_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent") << false << "已确认知悉警戒区域";
        QTest::newRow("queued") << true << "回执已离线保存，联网后自动同步。";
    }
    // Unlike a sent action, a receipt leaves the sheet open and just hides its button, whether it
    // was sent or queued.
    void receipt()
    {
        QFETCH(bool, offline);
        QFETCH(QString, message);
        Hse h;
        h.open(QStringLiteral("guard01"), TestBackendHse::GuardId);
        QVERIFY(h.openSheet(8003));
        auto *button = h.find<QPushButton>(QStringLiteral("hseAcknowledgeButton"));
        QVERIFY(button);
        // The sheet and its button must exist before the connection goes, so that the click is the
        // first thing to happen offline.
        if (offline) h.backend.stop();
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.snack(), message, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading(), Wait);
        QVERIFY(h.find(QStringLiteral("hseNoticeSheet")));
        QVERIFY(!h.find<QPushButton>(QStringLiteral("hseAcknowledgeButton"))->isVisible());
        if (offline) {
            QCOMPARE(h.rows().size(), 1);
            QCOMPARE(h.rows().first().path, Notices + QStringLiteral("/8003/acknowledge"));
            // A reload keeps the receipt off while its row is queued.
            BottomSheet::of(h.find(QStringLiteral("hseNoticeSheet")))->finish();
            QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("hseNoticeSheet")), Wait);
            h.page->reload();
            QTRY_VERIFY_WITH_TIMEOUT(!h.page->isLoading(), Wait);
            // The page still counts the notice as acknowledged after a reload without the backend.
            // The sheet opened next therefore has no receipt button at all, where the earlier one
            // had merely hidden it.
            QCOMPARE(h.page->acknowledgedNotices(), QSet<qint64>{8003});
            QVERIFY(h.openSheet(8003));
            QVERIFY(!h.find<QPushButton>(QStringLiteral("hseAcknowledgeButton")));
        } else {
            const QList<TestRequest> sent = h.posts(Notices + QStringLiteral("/8003/acknowledge"));
            QCOMPARE(sent.size(), 1);
            Json body = sent.first().json();
            QCOMPARE(keysOf(body), (QStringList{"clientRequestId", "clientActionAt"}));
            QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).startsWith(QStringLiteral("blast-ack-")));
            // Index 2 is notice 8003, after 8001 and 8002. The count comes from the overview, so
            // it shows that the page holds the backend's new figure.
            QCOMPARE(h.page->overview()->notices().value(2).acknowledgedCount(), qint64(32));
        }
    }

    // Goes through the rules that enable the save button one at a time, then saves and compares
    // the whole body. Saving needs a site, a title, at least one ticked place and times in the
    // right order.
    void creationDialogRules()
    {
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        h.find<QPushButton>(QStringLiteral("hseCreateButton"))->click();
        detail::CreateBlastDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = h.find<detail::CreateBlastDialog>(QStringLiteral("createBlastDialog"))), Wait);
        // The test clock stands still until it is advanced, so the defaults can be compared
        // exactly: warning start after 1.5 hours, blast after 2 and end after 3.
        const QDateTime opened = h.clock->now();
        QCOMPARE(dialog->time(QStringLiteral("START")), opened.addSecs(5400));
        QCOMPARE(dialog->time(QStringLiteral("BLAST")), opened.addSecs(7200));
        QCOMPARE(dialog->time(QStringLiteral("END")), opened.addSecs(10800));
        auto *save = h.find<QPushButton>(QStringLiteral("blastSaveButton"));
        auto *site = h.find<QComboBox>(QStringLiteral("blastSiteCombo"));
        QCOMPARE(site->currentIndex(), -1);
        QVERIFY(!save->isEnabled());
        site->setCurrentIndex(0);
        // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so the
        // signal is sent by hand to make the dialog react.
        emit site->activated(0);
        h.find<QLineEdit>(QStringLiteral("blastTitleField"))->setText(QStringLiteral("  北山爆破  "));
        // Site and title are set, but no place is ticked yet.
        QVERIFY(!save->isEnabled());
        auto tick = [&](qint64 id, bool on) {
            auto *box = h.find<QCheckBox>(QStringLiteral("blastLocation_%1").arg(id));
            QVERIFY(box);
            box->setChecked(on);
        };
        tick(311, true);
        QVERIFY(save->isEnabled());
        QVERIFY(!h.find(QStringLiteral("blastLocation_111"))); // another site's place
        tick(312, true);
        tick(311, false);
        tick(311, true);
        // The list follows the order of ticking. After 311 and 312, taking 311 off and ticking it
        // again puts it last, which gives 312, 311.
        QCOMPARE(dialog->ticked(), (QList<qint64>{312, 311}));

        // The times must run start < blast < end.
        const QDateTime blast = dialog->time(QStringLiteral("BLAST"));
        dialog->setTime(QStringLiteral("START"), blast);
        QVERIFY(!save->isEnabled());
        dialog->setTime(QStringLiteral("START"), blast.addSecs(-60));
        QVERIFY(save->isEnabled());
        dialog->setTime(QStringLiteral("END"), blast);
        QVERIFY(!save->isEnabled());
        dialog->setTime(QStringLiteral("END"), blast.addSecs(3600));
        QVERIFY(save->isEnabled());

        // A site change clears the ticks and the assembly point.
        auto *assembly = h.find<QComboBox>(QStringLiteral("blastAssemblyCombo"));
        QVERIFY(assembly && assembly->count() > 0);
        assembly->setCurrentIndex(1);
        emit assembly->activated(1);
        // Ticked places and the assembly point belong to one site, so keeping them would send ids
        // of the old site along with the new one.
        site->setCurrentIndex(1);
        emit site->activated(1);
        QVERIFY(dialog->ticked().isEmpty());
        QVERIFY(!save->isEnabled());
        // The combo box is looked up again on every try instead of reusing the earlier pointer,
        // which may no longer be the one on show after the site change.
        QTRY_COMPARE_WITH_TIMEOUT(h.find<QComboBox>(QStringLiteral("blastAssemblyCombo"))->currentIndex(), -1, Wait);
        QVERIFY(dialog->body()["assemblyLocationId"].is_null());
        site->setCurrentIndex(0);
        emit site->activated(0);
        // Back on the first site the ticks start from nothing: 312 from the earlier round must not
        // turn up in the body.
        tick(313, true);
        tick(311, true);
        // Moves the clock between opening and saving, so the request id checked below can match
        // only if it is made at the moment of saving.
        h.clock->advanceSeconds(5);
        save->click();

        QTRY_COMPARE_WITH_TIMEOUT(h.posts(Notices).size(), 1, Wait);
        Json body = h.posts(Notices).first().json();
        QCOMPARE(keysOf(body), (QStringList{"siteId", "title", "description", "severity", "plannedBlastAt", "warningStartAt",
                                            "warningEndAt", "assemblyLocationId", "restrictedLocationIds", "clientRequestId"}));
        QCOMPARE(body["siteId"], Json(3));
        QCOMPARE(body["title"], Json("北山爆破"));
        QCOMPARE(body["description"], Json(""));
        QCOMPARE(body["severity"], Json("HIGH"));
        // Ticking order again, not numeric order: 313 was ticked first.
        QCOMPARE(body["restrictedLocationIds"], Json::array({313, 311}));
        // The dialog works in local time, while the body carries the same instant as UTC text.
        QCOMPARE(body["plannedBlastAt"], Json(toStd(formatIsoUtc(blast.toUTC()))));
        QCOMPARE(QString::fromStdString(body["clientRequestId"].get<std::string>()),
                 QStringLiteral("blast-%1-windows").arg(h.clock->nowMicros()));
        QTRY_COMPARE_WITH_TIMEOUT(h.snack(), QStringLiteral("爆破警戒草稿已创建，下一步由属地安环经理现场确认"), Wait);
        // Five sample notices and the new draft, so the page has read the list again after saving.
        QTRY_COMPARE_WITH_TIMEOUT(h.page->overview()->notices().size(), 6, Wait);
    }

    // Picks a start time through the date and time dialogs, dismisses a second picker, then saves
    // the draft without a connection.
    void pickedTimesAndQueuedCreation()
    {
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        h.find<QPushButton>(QStringLiteral("hseCreateButton"))->click();
        detail::CreateBlastDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = h.find<detail::CreateBlastDialog>(QStringLiteral("createBlastDialog"))), Wait);
        // The date picker offers yesterday to a year ahead; a picked time has no seconds.
        h.find<QPushButton>(QStringLiteral("blastTime_START"))->click();
        QCalendarWidget *calendar = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((calendar = h.find<QCalendarWidget>(QStringLiteral("blastDatePicker"))), Wait);
        const QDate today = h.clock->now().date();
        // The limits are counted in seconds from now: 86400 is 24 hours and 31536000 is 365 days.
        // The date chosen below is the earliest one allowed.
        QCOMPARE(calendar->minimumDate(), h.clock->now().addSecs(-86400).date());
        QCOMPARE(calendar->maximumDate(), h.clock->now().addSecs(31536000).date());
        calendar->setSelectedDate(today.addDays(-1));
        h.find<QPushButton>(QStringLiteral("blastDateOk"))->click();
        QTimeEdit *edit = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((edit = h.find<QTimeEdit>(QStringLiteral("blastTimePicker"))), Wait);
        edit->setTime(QTime(7, 45));
        h.find<QPushButton>(QStringLiteral("blastClockOk"))->click();
        // The start changes after both dialogs are confirmed, and its seconds are zero whatever
        // the default time had.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->time(QStringLiteral("START")), QDateTime(today.addDays(-1), QTime(7, 45, 0)), Wait);
        // A dismissed picker changes nothing.
        h.find<QPushButton>(QStringLiteral("blastTime_END"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(h.find(QStringLiteral("blastDateCancel")), Wait);
        // Read before the dialog is cancelled, to have the value that must survive.
        const QDateTime end = dialog->time(QStringLiteral("END"));
        h.find<QPushButton>(QStringLiteral("blastDateCancel"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("blastDateDialog")), Wait);
        QCOMPARE(dialog->time(QStringLiteral("END")), end);

        auto *site = h.find<QComboBox>(QStringLiteral("blastSiteCombo"));
        site->setCurrentIndex(0);
        emit site->activated(0);
        h.find<QLineEdit>(QStringLiteral("blastTitleField"))->setText(QStringLiteral("离线草稿"));
        h.find<QCheckBox>(QStringLiteral("blastLocation_315"))->setChecked(true);
        // The site, the title, one place and the times are complete by now, with yesterday's start
        // still before the blast, so saving is allowed and only the connection is missing.
        h.backend.stop();
        h.find<QPushButton>(QStringLiteral("blastSaveButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.snack(), QStringLiteral("草稿已离线保存，联网后自动提交；当前还没有发布警戒。"), Wait);
        QCOMPARE(h.rows().size(), 1);
        // The queued row has the creation path itself, without a notice id, because the draft does
        // not exist on the backend yet.
        QCOMPARE(h.rows().first().path, Notices);
    }

    // A time that the computer's clock skips on the picked day (daylight saving starting) is
    // refused under the time picker, which stays open with the day chosen; nothing changes until
    // a time of that day is confirmed. It would go out hours off.
    void pickedTimeSkippedByDaylightSaving()
    {
        // Set before the fixture is built, so that its local times are taken in this zone. New
        // York skips from 02:00 to 03:00 when daylight saving starts, which makes 02:30 a missing
        // time on that day.
        TimeZoneScope zone("America/New_York");
        Hse h;
        h.open(QStringLiteral("hse01"), TestBackendHse::HseManagerId);
        h.find<QPushButton>(QStringLiteral("hseCreateButton"))->click();
        detail::CreateBlastDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = h.find<detail::CreateBlastDialog>(QStringLiteral("createBlastDialog"))), Wait);
        const QDate today = h.clock->now().date();
        // The date of the change differs from year to year, so it is searched for from the test
        // clock's today, within the year that the date picker covers.
        const std::optional<QDate> day = firstDaySkipping(QTime(2, 30), today, today.addDays(365));
        QVERIFY(day);
        const QDateTime before = dialog->time(QStringLiteral("BLAST"));
        h.find<QPushButton>(QStringLiteral("blastTime_BLAST"))->click();
        QCalendarWidget *calendar = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((calendar = h.find<QCalendarWidget>(QStringLiteral("blastDatePicker"))), Wait);
        calendar->setSelectedDate(*day);
        h.find<QPushButton>(QStringLiteral("blastDateOk"))->click();
        QTimeEdit *edit = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((edit = h.find<QTimeEdit>(QStringLiteral("blastTimePicker"))), Wait);
        edit->setTime(QTime(2, 30));
        h.find<QPushButton>(QStringLiteral("blastClockOk"))->click();
        QLabel *line = nullptr;
        // Waits for the label to be visible and not just to exist, since it may be in the dialog
        // but hidden while there is no error.
        QTRY_VERIFY_WITH_TIMEOUT((line = h.find<QLabel>(QStringLiteral("blastTimePickerError"))) && line->isVisible(), Wait);
        QCOMPARE(line->text(), QStringLiteral("所填时间因夏令时调整当天不存在，请核对"));
        QVERIFY(h.find(QStringLiteral("blastClockDialog")));
        // The refused time stays in the field for the user to correct; it is not silently moved to
        // a valid one.
        QCOMPARE(edit->time(), QTime(2, 30));
        QVERIFY(!SnackBar::current(dialog));
        QCOMPARE(dialog->time(QStringLiteral("BLAST")), before);
        edit->setTime(QTime(3, 30));
        // Editing the time hides the error at once, before OK is clicked again.
        QVERIFY(!line->isVisible());
        h.find<QPushButton>(QStringLiteral("blastClockOk"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!h.find(QStringLiteral("blastClockDialog")), Wait);
        // Daylight saving time in New York is four hours behind UTC, so 03:30 on that day is 07:30
        // UTC. Comparing UTC text checks the instant that would be sent and not just the clock
        // reading.
        QTRY_COMPARE_WITH_TIMEOUT(formatIsoUtc(dialog->time(QStringLiteral("BLAST"))),
                                  formatIsoUtc(QDateTime(*day, QTime(7, 30), Qt::UTC)), Wait);
    }
};

QTEST_MAIN(TestHsePage)
#include "tst_hse_page.moc"
