// The language settings page against the test backend: corrections proposed online and
// offline, the review by an approver (online only), the untranslated list and the rights.
#include "settings_fixture.h"

#include "features/settings/language_settings_page.h"
#include "l10n/ui/text.h"
#include "widgets/ops_section_header.h"
#include "l10n/template_text.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Paths are written out here rather than taken from the page, so a changed address in the page
// shows up as a failing test.
const QString kMine = QStringLiteral("/api/v1/localization/corrections/mine");
const QString kActionable = QStringLiteral("/api/v1/localization/corrections/actionable");
const QString kNoNetworkReview = QStringLiteral("当前无网络，审核必须联网后再操作");

} // namespace

// Each test starts from a new fixture, signs in, opens the page and then works it through its
// widgets, found by object name. Outcomes are checked on both sides: what the page shows, and what
// the test backend received or the client still holds in its queue. Accounts and corrections that
// the page is to show on opening have to be added before openPage().
class TestLanguageSettingsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    // Set by openPage() and not deleted here; it is usable only while the fixture it was opened in
    // exists.
    LanguageSettingsPage *page = nullptr;

    // Adds an account that holds the approval right. Call it before signIn() with "lang01", since
    // the sign-in uses this employee number and password. Its id 40 differs from user 2, under
    // whom the tests file their corrections, so the reviewer decides on somebody else's proposals.
    void addReviewer()
    {
        TestAccount reviewer;
        reviewer.id = 40;
        reviewer.employeeNo = QStringLiteral("lang01");
        reviewer.password = QStringLiteral("dev-password-40");
        reviewer.displayName = QStringLiteral("翻译审核 陈静");
        reviewer.modules = {QStringLiteral("HOME")};
        reviewer.permissions = {QStringLiteral("home.dashboard.view"), LanguageSettingsPage::kApprovePermission};
        f->auth.addAccount(reviewer);
    }
    // Opens the page on the fixture's client, session and locale and waits for the first load to
    // end, so that callers can check the lists without waiting again.
    void openPage()
    {
        page = f->open(new LanguageSettingsPage(f->client.get(), f->session.get(), f->locale.get()));
        QTRY_VERIFY(!page->isLoading());
    }
    QPlainTextEdit *edit(const char *name) { return f->find<QPlainTextEdit>(QString::fromLatin1(name)); }
    // Gives the message only while its label is visible, so an empty result means that no error is
    // shown. It reads the source text, not the translation, which lets the Chinese expectations
    // hold in a test that runs with English as display language.
    QString errorShown()
    {
        auto *error = f->find<Text>(QStringLiteral("languageError"));
        return error->isVisible() ? error->source() : QString();
    }
    // The shown card's button, scrolled into view and laid out where a click finds it: the
    // lists are built anew when the client notifies.
    QPushButton *shownButton(const char *name) const
    {
        // Every card has a button of the same name, so the name alone does not decide. The first
        // one that is visible and hit at its centre is returned.
        for (QPushButton *b : f->window->findChildren<QPushButton *>(QString::fromLatin1(name))) {
            if (auto *scroll = f->find<QScrollArea>(QStringLiteral("pageScroll")); scroll && b->isVisible())
                scroll->ensureWidgetVisible(b);
            // Taken after the scrolling, which moves the button within the window. childAt()
            // yields the widget a click at that point would reach, so a button that is covered,
            // clipped or not yet laid out is passed over.
            const QPoint centre = b->mapTo(f->window.get(), b->rect().center());
            if (b->isVisible() && f->window->childAt(centre) == b) return b;
        }
        // Null is a normal answer while the cards are being rebuilt; callers therefore ask again
        // through QTRY_VERIFY.
        return nullptr;
    }
    // Answers the decision dialog of the first review card.
    void decideFirst(const char *button, const QString &comment)
    {
        // The assignment stands inside the retried expression, so every attempt looks the button
        // up anew and the click goes to the one found last, not to one from a list since replaced.
        QPushButton *shown = nullptr;
        QTRY_VERIFY((shown = shownButton(button)));
        QTest::mouseClick(shown, Qt::LeftButton);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("decisionDialog")));
        edit("decisionComment")->setPlainText(comment);
        // Returns right after the click. The outcome arrives later, so each caller waits for its
        // own sign of it: an error text, fewer cards or the empty note.
        QTest::mouseClick(f->button(QStringLiteral("decisionConfirm")), Qt::LeftButton);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        // The fixture goes first and the pointer is cleared with it, so the next test cannot reach
        // a page from this one.
        f.reset();
        page = nullptr;
    }

    // Covers a local refusal, then a successful proposal, on the same page. The second half
    // thereby also shows that success removes the earlier error.
    void proposalIsSentAndListed()
    {
        f->signIn();
        openPage();
        QVERIFY(f->find<Text>(QStringLiteral("mineEmpty")));
        // Empty texts are refused locally.
        edit("correctionSource")->setPlainText(QStringLiteral("   "));
        // The source holds three spaces and the proposal a real word, so the refusal shows that
        // blank text counts as empty. The message is compared without waiting because it must be
        // there when the click returns.
        edit("correctionProposed")->setPlainText(QStringLiteral("Save"));
        QTest::mouseClick(f->button(QStringLiteral("correctionSubmit")), Qt::LeftButton);
        QCOMPARE(errorShown(), QStringLiteral("请填写原文和建议译文"));

        QVERIFY(f->choose(f->find<QComboBox>(QStringLiteral("correctionLocale")), QStringLiteral("English")));
        // Both texts carry a space at the edge on purpose: " 保存草稿 " has to arrive as "保存草稿" and
        // "Save draft " as "Save draft".
        edit("correctionSource")->setPlainText(QStringLiteral(" 保存草稿 "));
        edit("correctionProposed")->setPlainText(QStringLiteral("Save draft "));
        QTest::mouseClick(f->button(QStringLiteral("correctionSubmit")), Qt::LeftButton);
        QTRY_COMPARE(f->snackText(), QStringLiteral("纠错建议已提交，审核发布后全公司生效"));
        QVERIFY(errorShown().isEmpty());
        // Takes the newest POST. With no request recorded the index is -1, for which value()
        // returns a default request instead of reading outside the list.
        const ReceivedWrite write = [&] {
            const QList<TestRequest> r = f->backend.requests("POST", QStringLiteral("/api/v1/localization/corrections"));
            ReceivedWrite w;
            w.body = r.value(r.size() - 1).json();
            return w;
        }();
        // The body is compared as one string, so the order of the keys counts, and so does the
        // reason, which is sent as "" when left blank.
        QCOMPARE(QString::fromStdString(dumpJson(write.body)),
                 QStringLiteral(R"({"locale":"en","sourceText":"保存草稿","proposedText":"Save draft","reason":""})"));
        QVERIFY(edit("correctionSource")->toPlainText().isEmpty());
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("correctionCard")).size(), 1);
        // Without the right the review list is neither shown nor read.
        QVERIFY(!f->find<QWidget>(QStringLiteral("reviewHeader")));
        QCOMPARE(f->backend.count("GET", kActionable), 0);
    }

    // The page is opened online and the network is lost afterwards, so the proposal is the only
    // write that has to wait in the client's queue.
    void proposalOfflineIsReplayedLater()
    {
        f->signIn();
        openPage();
        f->goOffline();
        edit("correctionSource")->setPlainText(QStringLiteral("设备详情"));
        edit("correctionProposed")->setPlainText(QStringLiteral("Détails de l'équipement"));
        edit("correctionReason")->setPlainText(QStringLiteral("更准确"));
        f->choose(f->find<QComboBox>(QStringLiteral("correctionLocale")), QStringLiteral("Français"));
        QTest::mouseClick(f->button(QStringLiteral("correctionSubmit")), Qt::LeftButton);
        QTRY_COMPARE(f->snackText(), QStringLiteral("当前离线，纠错建议已保存在本机，联网后自动提交"));
        // The message can appear before the submission has fully ended; the fields are checked
        // only once the page has settled.
        QTRY_VERIFY(!page->isSubmitting());
        // The fields keep their texts; nothing has reached the backend.
        QCOMPARE(edit("correctionSource")->toPlainText(), QStringLiteral("设备详情"));
        QVERIFY(f->settings.corrections().isEmpty());
        QCOMPARE(f->client->pendingCount(), 1);

        f->goOnline();
        // Waits for the replay itself, so the backend can be checked directly afterwards. One
        // stored correction shows that the queued write arrived once and not twice.
        test::awaitTask(f->client->syncPending(true));
        QCOMPARE(f->settings.corrections().size(), 1);
        const Json sent = f->settings.corrections().first().json;
        QCOMPARE(sent["locale"], Json("fr"));
        QCOMPARE(sent["proposedText"], Json("Détails de l'équipement"));
        QCOMPARE(sent["reason"], Json("更准确"));
    }

    // Takes two proposals through three decisions: an approval refused offline, the same approval
    // online, and a return of the one left over. The order matters, as each step relies on the
    // cards the step before has left.
    void reviewerDecisions()
    {
        addReviewer();
        f->signIn(QStringLiteral("lang01"), QStringLiteral("dev-password-40"));
        // The display language has to be the one the corrections are for, since the check with
        // Text further down sees an approved correction only in that language.
        test::awaitTask(f->locale->setLanguage(QStringLiteral("en")));
        // Added first, so it is the first card and also the first entry in the backend's list; the
        // id is kept to prove that this one was decided.
        const qint64 approveId = f->settings.addCorrection(2, QStringLiteral("en"), QStringLiteral("待审核文字甲"),
                                                           QStringLiteral("Text A reviewed"), QStringLiteral("术语统一"));
        f->settings.addCorrection(2, QStringLiteral("en"), QStringLiteral("待审核文字乙"), QStringLiteral("Text B"));
        openPage();
        auto *reviewHeader = f->find<OpsSectionHeader>(QStringLiteral("reviewHeader"));
        QVERIFY(reviewHeader);
        QCOMPARE(TemplateText::plain(qobject_cast<Text *>(reviewHeader->titleLabel())->source()), QStringLiteral("待我审核（2）"));
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reviewCard")).size(), 2);

        // Offline the decision is refused at once and nothing is queued.
        f->goOffline();
        decideFirst("correctionApprove", QString());
        QTRY_COMPARE(errorShown(), kNoNetworkReview);
        QCOMPARE(f->client->pendingCount(), 0);
        // The refused decision must leave both proposals open, as the online half decides the
        // first card again.
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reviewCard")).size(), 2);

        // Online the approval is published and in force on this device at once.
        f->goOnline();
        // Makes sure the correction is not in force yet, neither from the start nor through the
        // refused attempt; otherwise the same check after the approval would prove nothing.
        QVERIFY(Text(QStringLiteral("待审核文字甲")).text() != QStringLiteral("Text A reviewed"));
        decideFirst("correctionApprove", QStringLiteral(" 通过 "));
        QTRY_COMPARE(f->window->findChildren<QWidget *>(QStringLiteral("reviewCard")).size(), 1);
        const Json approved = f->settings.corrections().first().json;
        QCOMPARE(approved["id"], Json(approveId));
        QCOMPARE(approved["status"], Json("APPROVED"));
        QCOMPARE(approved["reviewComment"], Json("通过"));
        // Waited for separately, because the card can be gone before the new overrides are in
        // place. Once the entry is there, a newly made Text must show it without further waiting.
        QTRY_COMPARE(TranslationRuntime::overridesFor(QStringLiteral("en")).value(QStringLiteral("待审核文字甲")),
                     QStringLiteral("Text A reviewed"));
        QCOMPARE(Text(QStringLiteral("待审核文字甲")).text(), QStringLiteral("Text A reviewed"));

        // Returning reloads nothing but the lists.
        const int overrideReads = f->backend.count("GET", QStringLiteral("/api/v1/localization/overrides"));
        // Only the second proposal still has a card, so "first" now means that one; its record is
        // at index 1 in the backend.
        decideFirst("correctionReturn", QString());
        QTRY_VERIFY(f->find<Text>(QStringLiteral("reviewEmpty")));
        QCOMPARE(f->settings.corrections().at(1).json["status"], Json("REJECTED"));
        QCOMPARE(f->backend.count("GET", QStringLiteral("/api/v1/localization/overrides")), overrideReads);
    }

    void cancelledDecisionSendsNothing()
    {
        addReviewer();
        f->signIn(QStringLiteral("lang01"), QStringLiteral("dev-password-40"));
        f->settings.addCorrection(2, QStringLiteral("fr"), QStringLiteral("文字"), QStringLiteral("Texte"));
        openPage();
        QPushButton *approve = nullptr;
        QTRY_VERIFY((approve = shownButton("correctionApprove")));
        QTest::mouseClick(approve, Qt::LeftButton);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("decisionDialog")));
        QTest::mouseClick(f->button(QStringLiteral("decisionCancel")), Qt::LeftButton);
        // Waits until the dialog is gone before looking at the backend, so a decision sent on
        // closing would have had its chance to show.
        QTRY_VERIFY(!f->find<QWidget>(QStringLiteral("decisionDialog")));
        QCOMPARE(f->settings.corrections().first().json["status"], Json("PENDING"));
    }

    // Fills the list of missing translations through the runtime, then takes one entry over into
    // the form.
    void untranslatedTextsAreOfferedForCorrection()
    {
        f->signIn();
        openPage();
        QVERIFY(!f->find<QWidget>(QStringLiteral("untranslatedHeader"))); // never in Chinese

        QStringList logged;
        for (int i = 0; i < 120; ++i) {
            // The number is padded to three digits, as in "007", so sorting by text gives the same
            // order as counting.
            const QString source = QStringLiteral("未收录的界面文字%1").arg(i, 3, 10, QLatin1Char('0'));
            // Translating a text without an entry is what records it as missing; the result itself
            // is of no interest.
            TranslationRuntime::translate(source, QLocale(QStringLiteral("en")));
            logged.append(source);
        }
        std::sort(logged.begin(), logged.end());
        // The list belongs to the display language, so the header appears on the open page after
        // the switch.
        test::awaitTask(f->locale->setLanguage(QStringLiteral("en")));
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("untranslatedHeader")));
        auto *header = f->find<OpsSectionHeader>(QStringLiteral("untranslatedHeader"));
        // The heading counts all 120 texts, while the rows stop at UntranslatedShown. The exact
        // number also means that no other missing English text may have been recorded.
        QCOMPARE(TemplateText::plain(qobject_cast<Text *>(header->titleLabel())->source()),
                 QStringLiteral("待补翻译（本机检测 · 120）"));
        const QList<QWidget *> rows = f->window->findChildren<QWidget *>(QStringLiteral("untranslatedRow"));
        QCOMPARE(rows.size(), LanguageSettingsPage::UntranslatedShown);

        // Another form language chosen, then "纠正": the display language wins.
        f->choose(f->find<QComboBox>(QStringLiteral("correctionLocale")), QStringLiteral("Français"));
        // A leftover proposal for some other text, which has to disappear when a new source is
        // taken over.
        edit("correctionProposed")->setPlainText(QStringLiteral("old"));
        // All rows use the same button name, so the search starts from the row. Row 3 must carry
        // the fourth text in sorted order, "未收录的界面文字003".
        QTest::mouseClick(rows.at(3)->findChild<QPushButton *>(QStringLiteral("untranslatedTake")), Qt::LeftButton);
        QCOMPARE(page->correctionLocale(), QStringLiteral("en"));
        QCOMPARE(f->find<QComboBox>(QStringLiteral("correctionLocale"))->currentText(), QStringLiteral("English"));
        QCOMPARE(edit("correctionSource")->toPlainText(), logged.at(3));
        QVERIFY(edit("correctionProposed")->toPlainText().isEmpty());
        QCOMPARE(f->snackText(), QStringLiteral("原文已带入，请填写建议译文后提交"));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("statusText");
        QTest::newRow("approved fr") << "fr" << "APPROVED" << "Français" << "已发布";
        QTest::newRow("rejected en") << "en" << "REJECTED" << "English" << "已退回";
        QTest::newRow("superseded zh") << "zh" << "SUPERSEDED" << "简体中文" << "已被新版替代";
        // Pins the fallbacks: an empty locale reads as Chinese and an unfamiliar status as still
        // waiting for review.
        QTest::newRow("unknown") << "" << "WHATEVER" << "简体中文" << "待审核";
    }
    void labels()
    {
        QFETCH(QString, locale);
        QFETCH(QString, status);
        QFETCH(QString, language);
        QFETCH(QString, statusText);
        QCOMPARE(LanguageSettingsPage::languageName(locale), language);
        QCOMPARE(LanguageSettingsPage::statusText(status), statusText);
    }

    // The network goes before the page is opened for the first time, so its lists have never been
    // read and there is no cached copy to fall back on.
    void listsReadOfflineWithoutCacheShowTheError()
    {
        f->signIn();
        f->goOffline();
        openPage();
        QCOMPARE(errorShown(), QStringLiteral("当前无网络，且本机还没有这部分缓存数据"));
    }
};

QTEST_MAIN(TestLanguageSettingsPage)
#include "tst_language_settings_page.moc"
