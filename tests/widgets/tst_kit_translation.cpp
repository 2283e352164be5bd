/*
 * Checks that the kit's own texts follow the display language while entered data stays as typed. A
 * test makes a locale controller, installs it as the scope, waits until it is ready and only then
 * builds widgets, whose texts are given in Chinese and looked up from there. It then switches the
 * language or reads the texts straight away. The runtime and the installed scope outlive a single
 * test, so both are reset around each one.
 */
#include "kit_test_helpers.h"

#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/app_bar_title.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_search_box.h"
#include "widgets/prompt_dialog.h"
#include "widgets/ops_card.h"
#include "widgets/slide_confirm_action.h"
#include "widgets/tap_accessible.h"
#include "widgets/tap_row.h"
#include "widgets/withdraw_order_dialog.h"
#include "widgets/wrapping_text.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <qcoro/qcorotimer.h>

using namespace tavik;
using tavik::test::start;

namespace {

// An action that does not finish while a test runs: it waits for a timer of 60 seconds. It keeps
// the slide control busy for as long as its busy text is checked.
QCoro::Task<> never()
{
    QTimer timer;
    timer.start(60'000);
    co_await timer;
}

} // namespace

// The kit's interface texts are source texts: they follow the display language at once, while
// the texts drawn by the toolkit itself stay as written.
class TestKitTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and data row. The reset drops the language left by the one before,
    // and the zero lets dialogs open without a wait.
    void init()
    {
        TranslationRuntime::reset();
        ModalBarrier::animationMs = 0;
    }
    // The controller is a local of the test, so its registration as the scope is taken back before
    // the next test installs its own.
    void cleanup()
    {
        LocaleScope::install(nullptr);
        TranslationRuntime::reset();
    }

    // A control without a text of its own is named to a screen reader by what it shows (its
    // labels, else its tool tip), as a button it presses; the names follow the display language.
    void textlessControlsAreNamedByWhatTheyShow()
    {
        // Each controller gets a new storage held in memory, so no language chosen in another test
        // is read back and the one given here counts.
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        // Must come before the first query below: Qt keeps the accessible interface it made for an
        // object, so a factory added later would not be asked for that object again.
        TapAccessible::install();

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *iconOnly = new QToolButton;
        // An empty icon leaves the button with nothing to read, so its name can only come from the
        // tool tip.
        iconOnly->setIcon(QIcon());
        Tooltip::set(iconOnly, QStringLiteral("刷新"));
        auto *labelled = new QPushButton;
        (new QVBoxLayout(labelled))->addWidget(new Text(QStringLiteral("保存")));
        auto *row = new TapRow(QStringLiteral("row"));
        (new QVBoxLayout(row))->addWidget(new Text(QStringLiteral("返回")));
        auto *card = new OpsCard(new Text(QStringLiteral("刷新")));
        // Set before the card is queried, since it is expected below to have the role of a button
        // and to answer a press.
        card->setTappable(true);
        auto *named = new QToolButton;
        // A name set by hand wins over anything the control shows.
        named->setAccessibleName(QStringLiteral("own name"));
        for (QWidget *w : {static_cast<QWidget *>(iconOnly), static_cast<QWidget *>(labelled), static_cast<QWidget *>(row),
                           static_cast<QWidget *>(card), static_cast<QWidget *>(named)})
            layout->addWidget(w);
        window.show();
        // Asks the interface afresh at each call, so the same helper serves before and after the
        // switch of language.
        const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        QCOMPARE(name(iconOnly), QStringLiteral("刷新"));
        QCOMPARE(name(labelled), QStringLiteral("保存"));
        QCOMPARE(name(row), QStringLiteral("返回"));
        QCOMPARE(name(card), QStringLiteral("刷新"));
        QCOMPARE(name(named), QStringLiteral("own name"));
        for (QWidget *w : {static_cast<QWidget *>(iconOnly), static_cast<QWidget *>(labelled), static_cast<QWidget *>(row),
                           static_cast<QWidget *>(card)})
            QCOMPARE(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::Button);

        test::awaitTask(controller.setLanguage(QStringLiteral("en")));
        // Only the first name is polled; once the switch has reached it, the others are expected
        // to have changed as well.
        QTRY_COMPARE(name(iconOnly), QStringLiteral("Refresh"));
        QCOMPARE(name(labelled), QStringLiteral("Save"));
        QCOMPARE(name(row), QStringLiteral("Back"));
        QCOMPARE(name(card), QStringLiteral("Refresh"));

        // The press action taps.
        QSignalSpy rowTaps(row, &TapRow::clicked);
        QSignalSpy cardTaps(card, &OpsCard::tapped);
        QSignalSpy buttonTaps(labelled, &QPushButton::clicked);
        for (QWidget *w : {static_cast<QWidget *>(row), static_cast<QWidget *>(card), static_cast<QWidget *>(labelled)})
            QAccessible::queryAccessibleInterface(w)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one signal each: a press that was passed on twice would count as two taps.
        QCOMPARE(rowTaps.size(), 1);
        QCOMPARE(cardTaps.size(), 1);
        QCOMPARE(buttonTaps.size(), 1);
    }

    void kitTextsFollowTheDisplayLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The texts passed in are the Chinese source texts, which serve as keys for the
        // translation. A translated text given here would no longer follow a switch.
        auto *bar = new OpsAppBar(QStringLiteral("首页"), QStringLiteral("保存"));
        auto *search = new OpsSearchBox(QStringLiteral("请选择所属区域"));
        auto *slide = new SlideConfirmAction(QStringLiteral("保存"), never, QColor(Qt::red), QIcon());
        layout->addWidget(bar);
        layout->addWidget(search);
        layout->addWidget(slide);
        window.resize(700, 600);
        window.show();
        // The dialog is already open when the language changes, so its texts must change in place
        // and not only when a dialog is built.
        auto reason = start(showWithdrawOrderDialog(&window, QString()));
        auto *cancel = window.findChild<QPushButton *>(QStringLiteral("withdrawCancelButton"));
        QCOMPARE(cancel->text(), QStringLiteral("取消"));

        test::awaitTask(controller.setLanguage(QStringLiteral("en")));
        QTRY_COMPARE(bar->titleLabel()->text(), QStringLiteral("Home"));
        QCOMPARE(bar->subtitleLabel()->text(), QStringLiteral("Save"));
        QCOMPARE(search->lineEdit()->placeholderText(), QStringLiteral("Select an area"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(bar->backButton()->toolTip(), QStringLiteral("Back"));
        QCOMPARE(bar->backButton()->accessibleName(), QStringLiteral("Back"));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("withdrawReasonLabel"))->text(),
                 QStringLiteral("Reason for Withdrawal (required)"));
        // The label is composed of a phrase of the control and the caller's text; both parts have
        // to be translated.
        QCOMPARE(slide->textLabel()->text(), QStringLiteral("Swipe right · Save"));

        // A text changed by the control is translated too.
        QTest::keyClick(slide, Qt::Key_End);
        // The End key takes the slide to its end and starts the action. Since never() stays
        // pending, the control is still busy here.
        QVERIFY(slide->isBusy());
        QVERIFY(slide->textLabel()->text().startsWith(QStringLiteral("Submitting")));
        // The label keeps the Chinese source beside the translation it shows, which is what lets
        // it be translated again later.
        QCOMPARE(slide->textLabel()->source(), QStringLiteral("正在提交…"));

        // Ends the dialog's task while the window and the controller still exist.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(reason->done);
    }

    // A count or a range a kit label shows is composed again in the language of its place at
    // each change: after a switch of the language, after a new count, and in a part of the
    // screen set to another language; singular and plural as each language says them.
    void countsAndRangesFollowTheLanguageOfTheirPlace_data()
    {
        // The unit starts with a space because in Chinese it is put straight after the number: 67
        // and " 项" give "67 项".
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("french");
        // Zero shows the difference between the plural rules: English says "0 items", French uses
        // the singular, "0 élément".
        QTest::newRow("none") << qint64(0) << QStringLiteral(" 项") << QStringLiteral("0 items") << QStringLiteral("0 élément");
        QTest::newRow("one") << qint64(1) << QStringLiteral(" 项") << QStringLiteral("1 item") << QStringLiteral("1 élément");
        QTest::newRow("many") << qint64(67) << QStringLiteral(" 项") << QStringLiteral("67 items") << QStringLiteral("67 éléments");
        // The unit chooses the noun, and this one has an irregular plural in English: 1 person, 21
        // people.
        QTest::newRow("one person") << qint64(1) << QStringLiteral(" 人") << QStringLiteral("1 person") << QStringLiteral("1 personne");
        QTest::newRow("people") << qint64(21) << QStringLiteral(" 人") << QStringLiteral("21 people") << QStringLiteral("21 personnes");
    }
    void countsAndRangesFollowTheLanguageOfTheirPlace()
    {
        QFETCH(qint64, count);
        QFETCH(QString, unit);
        QFETCH(QString, english);
        QFETCH(QString, french);
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *made = new OpsSectionHeader(QStringLiteral("档案目录"), count, unit);
        // Shown with another count first, then given the one of the row.
        auto *updated = new OpsSectionHeader(QStringLiteral("档案目录"), count + 5, unit);
        // Goes from count + 5 to count, so in the row "one" the header passes from 6 to 1 and must
        // change from plural to singular.
        updated->setSubtitleCount(count, unit);
        auto *range = pagekit::mixed(MixedText::range(QStringLiteral("08:00"), QStringLiteral("09:30")), 12);
        // A part of the screen in French, whatever the application's language.
        auto *frenchPart = new QWidget;
        // A locale set on the widget itself is handed down to its children and is not replaced
        // when the application's language changes.
        frenchPart->setLocale(QLocale(QLocale::French, QLocale::France));
        new QVBoxLayout(frenchPart);
        auto *inFrench = new OpsSectionHeader(QStringLiteral("档案目录"), count, unit);
        frenchPart->layout()->addWidget(inFrench);
        for (QWidget *w : {static_cast<QWidget *>(made), static_cast<QWidget *>(updated), static_cast<QWidget *>(range), frenchPart})
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString chinese = QString::number(count) + unit;
        // The steps come back to English and Chinese after other languages. A label that
        // translated its shown text, and not its source, could not find its way back.
        const struct {
            const char *language;
            QString shown;
            QString title;
            QString separator;
        } steps[] = {{"zh", chinese, QStringLiteral("档案目录"), QStringLiteral(" 至 ")},
                     {"en", english, QStringLiteral("Record Catalog"), QStringLiteral(" to ")},
                     {"fr", french, QStringLiteral("Catalogue des fiches"), QStringLiteral(" au ")},
                     {"en", english, QStringLiteral("Record Catalog"), QStringLiteral(" to ")},
                     {"zh", chinese, QStringLiteral("档案目录"), QStringLiteral(" 至 ")}};
        for (const auto &step : steps) {
            test::awaitTask(controller.setLanguage(QString::fromLatin1(step.language)));
            QTRY_COMPARE(made->titleLabel()->text(), step.title);
            QCOMPARE(made->subtitleLabel()->text(), step.shown);
            QCOMPARE(updated->subtitleLabel()->text(), step.shown);
            QCOMPARE(range->text(), QStringLiteral("08:00") + step.separator + QStringLiteral("09:30"));
            // The French part must read the same at every step, whichever language the rest of the
            // window has.
            QCOMPARE(inFrench->subtitleLabel()->text(), french);
        }

        // Moved out of the French part, the header reads the application's language.
        layout->addWidget(inFrench);
        // The last step left the application in Chinese, so the header, now under the window's
        // layout, must show the Chinese count at once; there is no polling here.
        QCOMPARE(inFrench->subtitleLabel()->text(), chinese);
    }

    // A line of a name and interface words wraps as one text: in a width that holds the name
    // but not the whole line, the name stays whole on the first line and nothing is cut.
    void mixedLineKeepsANameWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << "zh";
        QTest::newRow("English") << "en";
        QTest::newRow("French") << "fr";
    }
    void mixedLineKeepsANameWhole()
    {
        QFETCH(QString, language);
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), language);
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        const QString company = QStringLiteral("塔维克矿业");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Without margins the label gets the full width of the window, so the width worked out
        // below is the one it wraps in.
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *line = pagekit::mixedLine({{company, true}, {QStringLiteral(" 运营协同"), false}}, 18, 800, Theme::Ink,
                                           QStringLiteral("companyLine"));
        layout->addWidget(line);
        // The stretch takes the spare part of the 300 pixels, so the label's height reflects its
        // own need and not the size of the window.
        layout->addStretch(1);
        auto *label = line->findChild<MixedText *>();
        QVERIFY(label);
        QVERIFY(label->text().startsWith(company));
        // Room for the name, a space, one more character and 4 pixels to spare: the name fits on a
        // line but the whole text does not.
        const int width = label->fontMetrics().horizontalAdvance(company + QStringLiteral(" 运")) + 4;
        // Guards the test itself: if a translation were short enough to fit, nothing would wrap
        // and the checks below would prove nothing.
        QVERIFY(width < label->fontMetrics().horizontalAdvance(label->text()));
        window.resize(width, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The height for the wrapped text is known only after the layout has given the label its
        // width, so this is polled. A smaller height would cut off lines.
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        // Lays the text out once more with the label's own font and width, to see where its lines
        // break.
        QTextLayout lines;
        (void)breaking::layOut(lines, label->text(), label->font(), label->contentsRect().width());
        QVERIFY(lines.lineCount() > 1);
        // A first line shorter than the name would mean that the name was broken; the message then
        // shows what that line held.
        QVERIFY2(lines.lineAt(0).textLength() >= company.size(), qPrintable(label->text().left(lines.lineAt(0).textLength())));
    }

    // A title or text of interface words and entered data: the words follow the language, the
    // data (here holding the catalog's "维修" and "日报") stays as entered.
    void enteredDataInKitTitlesStaysAsEntered_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("withdraw");
        QTest::newRow("English") << "en" << "Withdraw";
        QTest::newRow("French") << "fr" << "Retirer";
    }
    void enteredDataInKitTitlesStaysAsEntered()
    {
        QFETCH(QString, language);
        QFETCH(QString, withdraw);
        // Two words in this text also exist in the catalog, so a translation that searched inside
        // the whole title would change them.
        const QString entered = QStringLiteral("三号线维修日报复核");
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), language);
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new OpsAppBar(QString());
        layout->addWidget(bar);
        window.resize(700, 600);
        window.show();

        // raw() marks entered data and ui() a source text to translate; the pieces are joined in
        // the given order with nothing between them.
        setMixedAppBarTitle(bar, {MixedText::raw(entered), MixedText::ui(QStringLiteral("撤回"))});
        QCOMPARE(shownAppBarTitle(bar), entered + withdraw);

        // The same two kinds of piece in the opposite order. The dialog is not presented, so its
        // texts must be ready as soon as they are given.
        PromptDialog prompt(QList<MixedText::Piece>{MixedText::ui(QStringLiteral("撤回")), MixedText::raw(entered)});
        prompt.addText({MixedText::raw(entered)});
        QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("promptTitle"))->text(), withdraw + entered);
        QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("promptText"))->text(), entered);

        auto reason = start(showWithdrawOrderDialog(&window, QList<MixedText::Piece>{MixedText::raw(entered)}));
        auto *title = window.findChild<QLabel *>(QStringLiteral("dialogTitle"));
        QVERIFY(title);
        // The dialog puts its own verb before the data and a question mark after it; the
        // full-width mark is expected in both languages.
        QCOMPARE(title->text(), withdraw + entered + QStringLiteral("？"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("withdrawCancelButton")), Qt::LeftButton);
        QTRY_VERIFY(reason->done);
    }
};

QTEST_MAIN(TestKitTranslation)
#include "tst_kit_translation.moc"
