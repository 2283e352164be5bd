// Renders the HSE centre, a notice sheet and the creation dialog against the sample notices, and
// saves the pictures when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only checks that
// every view renders; the creation dialog is also driven from the keyboard in every language.
#include "features/safety/hse_page.h"
#include "l10n/translation_catalog.h"
#include "features/safety/safety_screenshot_fixture.h"
#include "support/screenshot_session.h"
#include "support/typing.h"
#include "widgets/labelled_button.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/segmented_button.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::safetytest;

// Drives the HSE page in a real window against a sample backend and saves pictures at chosen
// stages. Each test builds its own backend, client and window, signs in, and only then creates the
// page and waits for it to load. Sheets, dialogs and focus arrive through the event loop, so the
// steps wait with QTRY checks before acting on them. One test goes through filter, card, sheet and
// creation dialog; the other repeats per language and window size and works by key events once the
// dialog is open. The tests share the screenshot folder and the active locale, which the keyboard
// test puts back at its end.
class TestHseScreenshots : public QObject {
    Q_OBJECT

private:
    ScreenshotDir m_shots;

private Q_SLOTS:
    // Qt Test calls this once, ahead of the first test, so the folder is ready before any save.
    void initTestCase() { m_shots.prepare(true); }

    void hseCentre()
    {
        // Declared ahead of the client and the window, so at the end of the scope the window is
        // destroyed first, then the client, and the backend they talk to last.
        SafetyScreensBackend sample;
        ScreenshotClient client;
        QVERIFY(client.useBackend(sample.backend));
        client.signIn(QStringLiteral("hse01"), QStringLiteral("dev-password-71"));

        Navigator window;
        auto *page = new HsePage(client.api.get(), client.session.get());
        QVERIFY(showLoaded(window, page));
        m_shots.save(&window, QStringLiteral("hse-centre.png"));
        window.findChild<SegmentedButton *>(QStringLiteral("hseFilter"))->segment(QStringLiteral("ALL"))->click();
        m_shots.save(&window, QStringLiteral("hse-centre-all.png"));

        auto *card = window.findChild<OpsCard *>(QStringLiteral("blastCard_8003"));
        // findChild gives null when no OpsCard has this object name; the check ends the test here
        // instead of sending a click to a null widget.
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")));
        m_shots.save(&window, QStringLiteral("hse-notice-sheet.png"));
        // Escape has to close the sheet, and the wait for it to be gone keeps it from still
        // covering the page when the creation dialog is opened next.
        QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("hseNoticeSheet")));

        clickButton(&window, QStringLiteral("hseCreateButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("createBlastDialog")));
        auto *site = window.findChild<QComboBox *>(QStringLiteral("blastSiteCombo"));
        site->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user. It is emitted by hand so that slots tied to that choice run before the location
        // box 312 is looked up.
        emit site->activated(0);
        window.findChild<QLineEdit *>(QStringLiteral("blastTitleField"))->setText(QStringLiteral("北山3号台阶爆破"));
        window.findChild<QCheckBox *>(QStringLiteral("blastLocation_312"))->setChecked(true);
        m_shots.save(&window, QStringLiteral("hse-create-dialog.png"));
        client.dispose();
    }

    // The creation dialog opens at its top with the focus on its first field, in every language
    // at a laptop and a narrow window; from the keyboard alone the note lets Tab through and a
    // time is picked (the date with the arrows and Enter, the time with Enter).
    void createDialogFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        // Three languages by two sizes give six rows, named for instance "zh 1366x690" and "fr
        // 600x620".
        for (const QString &language : {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr")})
            for (const QSize size : {QSize(1366, 690), QSize(600, 620)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(language).arg(size.width()).arg(size.height())))
                    << language << size;
    }
    void createDialogFromTheKeyboard()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        SafetyScreensBackend sample;
        ScreenshotClient client;
        QVERIFY(client.useBackend(sample.backend));
        client.signInWithLocale(QStringLiteral("hse01"), QStringLiteral("dev-password-71"), language);
        // Set before the page is constructed, so that texts looked up during construction are
        // already in this row's language.
        TranslationRuntime::setActiveLocale(TranslationCatalog::localeFor(language));

        Navigator window;
        auto *page = new HsePage(client.api.get(), client.session.get());
        QVERIFY(showLoaded(window, page));
        window.resize(size);
        // The window system may apply a resize later, and the scroll and icon checks below only
        // mean something at the row's size.
        QTRY_COMPARE(window.size(), size);
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so
        // every focus check below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        clickButton(&window, QStringLiteral("hseCreateButton"));
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("createBlastDialog")));
        auto *barrier = window.findChild<ModalBarrier *>();
        auto *site = window.findChild<QComboBox *>(QStringLiteral("blastSiteCombo"));
        QTRY_COMPARE(QApplication::focusWidget(), site);
        // The risk levels are read in the dialog's language.
        auto *severity = window.findChild<QComboBox *>(QStringLiteral("blastSeverityCombo"));
        QVERIFY(severity && severity->count() == 3);
        // For zh each of the three items must contain Chinese, for en and fr none may, so a level
        // shown in the wrong language fails in either direction.
        for (int i = 0; i < severity->count(); ++i)
            QCOMPARE(TranslationCatalog::containsChinese(severity->itemText(i)), language == QStringLiteral("zh"));
        // Moving the focus can make a scroll area scroll to the focused field; a value of 0 shows
        // that the dialog still starts at its top.
        for (QScrollArea *area : barrier->findChildren<QScrollArea *>())
            QTRY_COMPARE(area->verticalScrollBar()->value(), 0);
        auto *icon = barrier->findChild<QLabel *>(QStringLiteral("dialogIcon"));
        // The icon's rectangle is mapped into the barrier's coordinates before it is compared with
        // the panel. It must lie wholly inside, so a header cut off in the 620 pixel high window
        // fails.
        QTRY_VERIFY(barrier->panelRect().contains(QRect(icon->mapTo(barrier, QPoint(0, 0)), icon->size())));
        m_shots.save(&window, QStringLiteral("hse-create-dialog-%1-%2x%3.png").arg(language).arg(size.width()).arg(size.height()));

        // Title, then the note: Tab passes through it and types nothing.
        QTest::keyClick(site, Qt::Key_Tab);
        auto *title = window.findChild<QLineEdit *>(QStringLiteral("blastTitleField"));
        QTRY_COMPARE(QApplication::focusWidget(), title);
        typeKeys(title, QStringLiteral("北山3号台阶爆破"));
        QTest::keyClick(title, Qt::Key_Tab);
        auto *note = window.findChild<QPlainTextEdit *>(QStringLiteral("blastDescriptionField"));
        QTRY_COMPARE(QApplication::focusWidget(), note);
        typeKeys(note, QStringLiteral("清场"));
        QTest::keyClick(note, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), window.findChild<QComboBox *>(QStringLiteral("blastSeverityCombo")));
        // The exact match also catches a tab character inserted before the focus moved on.
        QCOMPARE(note->toPlainText(), QStringLiteral("清场"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), window.findChild<QComboBox *>(QStringLiteral("blastAssemblyCombo")));

        // Tab on to the first time; Enter opens its date picker, the arrows move the day, Enter
        // confirms; the time picker confirms with Enter as well.
        auto *startTime = window.findChild<QPushButton *>(QStringLiteral("blastTime_START"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), startTime);
        const QString before = window.findChild<QLabel *>(QStringLiteral("blastTimeValue_START"))->text();
        QTest::keyClick(startTime, Qt::Key_Return);
        QTRY_VERIFY(window.findChild<QCalendarWidget *>(QStringLiteral("blastDatePicker")));
        auto *calendar = window.findChild<QCalendarWidget *>(QStringLiteral("blastDatePicker"));
        // QCalendarWidget hands keyboard focus to a view inside it, so a focused descendant counts
        // as well. For the same reason the keys below go to the focus widget and not to the
        // calendar.
        QTRY_VERIFY(calendar->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == calendar);
        const QDate day = calendar->selectedDate();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // addDays() carries over the end of a month, so the check holds on its last day too.
        QCOMPARE(calendar->selectedDate(), day.addDays(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(window.findChild<QTimeEdit *>(QStringLiteral("blastTimePicker")));
        auto *clock = window.findChild<QTimeEdit *>(QStringLiteral("blastTimePicker"));
        QTRY_COMPARE(QApplication::focusWidget(), clock);
        QTest::keyClick(clock, Qt::Key_Return);
        QTRY_VERIFY(!window.findChild<QTimeEdit *>(QStringLiteral("blastTimePicker")));
        // A yyyy-MM-dd date takes ten characters, so left(10) leaves out whatever the label shows
        // after it.
        QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("blastTimeValue_START"))->text().left(10),
                     day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("blastTimeValue_START"))->text() != before);
        // Back in the dialog: Escape closes it, and only it.
        QTRY_VERIFY(barrier->isAncestorOf(QApplication::focusWidget()));
        // Sent only once the focus is back under the barrier; earlier the key could still reach
        // the closing picker. The page must stay visible afterwards, which shows that Escape
        // closed one layer and did not go back a page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("createBlastDialog")));
        QTRY_VERIFY(page->isVisible());
        client.dispose();
        // Both calls are static and outlive this test, so the row's language would otherwise carry
        // over into the next one. The locale returns to Chinese.
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }
};

// Supplies main() with a QApplication. The moc output is included after it because a Q_OBJECT
// class defined in a .cpp file has no header for moc to process.
QTEST_MAIN(TestHseScreenshots)
#include "tst_hse_screenshots.moc"
