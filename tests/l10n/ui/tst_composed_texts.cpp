// Texts composed of interface words and values, and names for screen readers, read in the display
// language and follow a switch of it.
#include "core/storage/secure_storage.h"
#include "l10n/list_text.h"
#include "l10n/locale_controller.h"
#include "l10n/template_text.h"
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "support/await_task.h"
#include "widgets/kit_icons.h"
#include "widgets/network_image_view.h"
#include "widgets/ops_app_bar.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/segmented_button.h"
#include "widgets/slide_confirm_action.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace tavik;

namespace {

// A window in the scope of a Chinese controller.
struct Screen {
    // The order of these steps matters. The translation runtime is reached through static calls
    // and outlives a Screen, so it is reset before anything else. The controller is then awaited
    // and put in scope before a test can create its first widget.
    Screen()
    {
        TranslationRuntime::reset();
        // Blocks until the controller's start-up task has finished, so no widget is built while
        // the language is still being settled.
        test::awaitTask(controller.ready());
        LocaleScope::install(&controller);
        // Giving the window as parent installs the layout on it and hands over ownership, so
        // column is never deleted here.
        column = new QVBoxLayout(&window);
    }
    // The destructor body runs before the members are destroyed, so the scope lets go of its raw
    // pointer while the controller still exists.
    ~Screen() { LocaleScope::install(nullptr); }

    // Returns the pointer with its own type, so a test can create, place and keep a widget in one
    // expression.
    template <typename W> W *add(W *widget)
    {
        // The layout belongs to the window, so adding a widget makes it a child of the window.
        // That is why the tests call new without a matching delete.
        column->addWidget(widget);
        return widget;
    }
    void show()
    {
        window.show();
        // QVERIFY leaves the function with a plain return when it fails, which is why this helper
        // returns void.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Waits for the language change itself, while widgets may refresh a little later. The first
    // check after each switch is therefore QTRY_COMPARE, which keeps running the event loop until
    // the values match or time runs out. The checks after it can compare at once.
    void switchTo(const char *language)
    {
        test::awaitTask(controller.setLanguage(QString::fromLatin1(language)));
    }

    // Every Screen gets its own in-memory storage, so a language chosen in one test is not carried
    // into the next. The tests expect Chinese texts until they switch.
    LocaleController controller{std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN")};
    // Declared after the controller and so destroyed before it: the widgets inside are gone by the
    // time the controller is.
    QWidget window;
    QVBoxLayout *column = nullptr;
};

} // namespace

// Qt Test runs a slot ending in _data first, then the slot of the same name once per row. Each run
// builds a new Screen, so a row starts in Chinese whatever language the previous one ended in.
class TestComposedTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Counts in their sentences, with the word for one or several of each language.
    void countsInSentences_data()
    {
        // QFETCH finds columns by name and type, while rows fill them by position, so the values
        // of a row must keep this order. Plain literals are read as UTF-8 and stored as QString.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("fr");
        const QString hall = QStringLiteral("任务大厅有 %1 个待接工单");
        // Zero separates the two plural rules: English takes the plural, "0 work orders", and
        // French the singular, "0 ordre de travail".
        QTest::newRow("hall, none") << hall << 0 << "任务大厅有 0 个待接工单"
                                    << "Task Hall has 0 work orders awaiting acceptance"
                                    << "Le centre des missions contient 0 ordre de travail à accepter";
        QTest::newRow("hall, one") << hall << 1 << "任务大厅有 1 个待接工单"
                                   << "Task Hall has 1 work order awaiting acceptance"
                                   << "Le centre des missions contient 1 ordre de travail à accepter";
        // With 4 both languages use the plural, while the Chinese sentence changes only in its
        // number.
        QTest::newRow("hall, several") << hall << 4 << "任务大厅有 4 个待接工单"
                                       << "Task Hall has 4 work orders awaiting acceptance"
                                       << "Le centre des missions contient 4 ordres de travail à accepter";
        QTest::newRow("in progress") << QStringLiteral("%1 个进行中") << 4 << "4 个进行中"
                                     << "4 in progress"
                                     << "4 en cours";
        // Only the count is filled in. The "/9" belongs to the pattern and must come through
        // unchanged, so 0 gives "0/9".
        QTest::newRow("photos") << QStringLiteral("照片 %1/9") << 0 << "照片 0/9"
                                << "Photos 0/9"
                                << "Photos 0/9";
        QTest::newRow("completed, one")
            << QStringLiteral("%1 条已完成记录，可点赞和评论") << 1 << "1 条已完成记录，可点赞和评论"
            << "1 completed record; like and comment"
            << "1 enregistrement terminé ; j’aime et commentaires";
        // In French the noun and its participle both change with the count: "1 enregistrement
        // terminé" becomes "2 enregistrements terminés".
        QTest::newRow("completed, several")
            << QStringLiteral("%1 条已完成记录，可点赞和评论") << 2 << "2 条已完成记录，可点赞和评论"
            << "2 completed records; like and comment"
            << "2 enregistrements terminés ; j’aime et commentaires";
        QTest::newRow("days") << QStringLiteral("%1 天") << 1 << "1 天"
                              << "1 day"
                              << "1 jour";
    }
    void countsInSentences()
    {
        QFETCH(QString, pattern);
        QFETCH(int, count);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QFETCH(QString, fr);
        Screen s;
        // The filled template must stay recomposable: neither widget is given a new text after a
        // switch, yet both have to show the sentence in the new language.
        auto *label = s.add(new Text(TemplateText::fill(pattern, count)));
        auto *button = s.add(new QPushButton);
        // A plain QPushButton knows nothing of translation, so the binding has to rewrite its
        // "text" property on each switch. This covers the second route by which a composed text
        // reaches a widget.
        TranslatedProperty::bind(button, "text", TemplateText::fill(pattern, count));
        s.show();
        QCOMPARE(label->text(), zh);
        s.switchTo("en");
        QTRY_COMPARE(label->text(), en);
        QCOMPARE(button->text(), en);
        s.switchTo("fr");
        QTRY_COMPARE(label->text(), fr);
        QCOMPARE(button->text(), fr);
        // Untranslated sources are recorded per language. An empty list for French means that
        // neither the pattern nor the number was logged as missing.
        QVERIFY(TranslationRuntime::untranslatedSourcesFor(QStringLiteral("fr")).isEmpty());
    }

    // A value is data: never looked up, and a "%2" in it stays as typed. An interface text given
    // as a value is translated, including an exact entry inside a composed label.
    void valuesAreDataUnlessMarked()
    {
        Screen s;
        // The pattern's "%1" is replaced by a value that itself contains "%2". The value must not
        // be taken for a pattern, so the banner ends in "北山采场 %2" in all three languages.
        auto *banner = s.add(
            new Text(TemplateText::fill(QStringLiteral("禁止进入：%1"), QStringLiteral("北山采场 %2"))));
        // TemplateText::ui marks the value as interface text, so it is translated as well as the
        // pattern around it: "Swipe right · " and "Confirm Response" in English.
        auto *slide = s.add(new Text(TemplateText::fill(QStringLiteral("向右滑动 · %1"),
                                                        TemplateText::ui(QStringLiteral("确认接警")))));
        s.show();
        QCOMPARE(banner->text(), QStringLiteral("禁止进入：北山采场 %2"));
        QCOMPARE(slide->text(), QStringLiteral("向右滑动 · 确认接警"));
        s.switchTo("en");
        QTRY_COMPARE(banner->text(), QStringLiteral("No entry: 北山采场 %2"));
        QCOMPARE(slide->text(), QStringLiteral("Swipe right · Confirm Response"));
        // The location name is data: the log of untranslated texts does not hold it.
        QVERIFY(TranslationRuntime::untranslatedSourcesFor(QStringLiteral("en")).isEmpty());
        s.switchTo("fr");
        // French puts a no-break space before the colon. It is written as an escape because it
        // looks like an ordinary space, which would not compare equal.
        QTRY_COMPARE(banner->text(), QStringLiteral("Accès interdit\u00A0: 北山采场 %2"));
        QCOMPARE(slide->text(), QStringLiteral("Glisser vers la droite · Confirmer la prise en charge"));
    }

    // The slide control's label and its name for a screen reader translate both halves.
    void slideLabelAndName()
    {
        Screen s;
        // The test never slides the control, so the action only has to fit the constructor. Colour
        // and icon play no part in the checks.
        auto *slide = s.add(new SlideConfirmAction(
            QStringLiteral("确认接警"), [] { return QCoro::Task<>(); }, QColor(Qt::red), QIcon()));
        s.show();
        QCOMPARE(slide->accessibleName(), QStringLiteral("向右滑动 · 确认接警"));
        s.switchTo("fr");
        QTRY_COMPARE(slide->textLabel()->text(),
                     QStringLiteral("Glisser vers la droite · Confirmer la prise en charge"));
        QCOMPARE(slide->accessibleName(),
                 QStringLiteral("Glisser vers la droite · Confirmer la prise en charge"));
    }

    // Names for screen readers follow the display language: the back button, a segment.
    void accessibleNamesFollowTheLanguage()
    {
        Screen s;
        auto *bar = s.add(new OpsAppBar(QStringLiteral("后勤")));
        auto *tabs = s.add(new SegmentedButton);
        tabs->addSegment(QStringLiteral("0"), QStringLiteral("一周菜单"));
        s.show();
        // value(0) gives a null pointer for an empty list, which the next check reports instead of
        // crashing. The pointer is used again after both switches, so the segment has to be
        // renamed in place and not rebuilt.
        auto *segment = tabs->findChildren<QAbstractButton *>().value(0);
        QVERIFY(segment);
        // The test passes only a title to the bar, so the back button's name comes from the bar
        // itself.
        QCOMPARE(bar->backButton()->accessibleName(), QStringLiteral("返回"));
        QCOMPARE(segment->accessibleName(), QStringLiteral("一周菜单"));
        s.switchTo("en");
        QTRY_COMPARE(bar->backButton()->accessibleName(), QStringLiteral("Back"));
        QCOMPARE(bar->backButton()->toolTip(), QStringLiteral("Back"));
        QCOMPARE(segment->accessibleName(), QStringLiteral("Weekly Menu"));
        s.switchTo("fr");
        QTRY_COMPARE(bar->backButton()->accessibleName(), QStringLiteral("Retour"));
        QCOMPARE(segment->accessibleName(), QStringLiteral("Menu de la semaine"));
    }

    // Lists joined for display take the language's separator, in a composed text that follows a
    // switch of language and where a list is joined once; items are data unless marked.
    void listsJoinInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("joined");
        // The Chinese row joins with "、" and the other two with a comma and a space. Place names
        // stay Chinese in every row, while the roles are translated.
        QTest::newRow("zh") << "zh"
                            << "禁止进入：北山采场、南坡"
                            << "维修工、采购员"
                            << "北山采场、南坡";
        QTest::newRow("en") << "en"
                            << "No entry: 北山采场, 南坡"
                            << "Maintenance Worker, Purchaser"
                            << "北山采场, 南坡";
        QTest::newRow("fr") << "fr"
                            << "Accès interdit\u00A0: 北山采场, 南坡"
                            << "Agent de maintenance, Acheteur"
                            << "北山采场, 南坡";
    }
    void listsJoinInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, banner);
        QFETCH(QString, roles);
        QFETCH(QString, joined);
        Screen s;
        const QStringList places{QStringLiteral("北山采场"), QStringLiteral("南坡")};
        auto *line = s.add(new Text(TemplateText::fill(QStringLiteral("禁止进入：%1"), TemplateText::list(places))));
        // The true argument marks the items as interface texts, unlike the places above. A pattern
        // of just "%1" adds no words, so the result is the joined list alone.
        auto *roleLine = s.add(new Text(TemplateText::fill(
            QStringLiteral("%1"), TemplateText::list({QStringLiteral("维修工"), QStringLiteral("采购员")}, true))));
        s.show();
        // qPrintable points into a temporary that lives until the end of this statement. That is
        // long enough, because switchTo waits for the change before it returns.
        s.switchTo(qPrintable(language));
        QTRY_COMPARE(line->text(), banner);
        QCOMPARE(roleLine->text(), roles);
        // A single join returns a finished string for the locale it is given, so the row's
        // language is passed in explicitly.
        QCOMPARE(ListText::join(places, TranslationCatalog::localeFor(language)), joined);
        // The places are data: never logged as untranslated.
        QVERIFY(!TranslationRuntime::untranslatedSourcesFor(language).contains(places.first()));
    }

    // A picture is named for screen readers in the display language: "图片" by default, a photo
    // of a series by its place; one that answers a tap is a button, any other a graphic.
    void pictureNames_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("second");
        QTest::newRow("zh") << "zh" << "图片" << "照片 2/3";
        QTest::newRow("en") << "en" << "Picture" << "Photo 2 of 3";
        QTest::newRow("fr") << "fr" << "Image" << "Photo 2 sur 3";
    }
    void pictureNames()
    {
        QFETCH(QString, language);
        QFETCH(QString, plain);
        QFETCH(QString, second);
        Screen s;
        auto *picture = s.add(new NetworkImageView);
        auto *photo = s.add(new NetworkImageView);
        // The index counts from zero and the name from one: place 1 in a series of 3 is read as
        // "Photo 2 of 3".
        photo->setPlaceInSeries(1, 3);
        int taps = 0;
        // Only this view has a receiver for its click; the other stays a plain picture, so the two
        // roles can be compared below.
        connect(photo, &NetworkImageView::clicked, photo, [&taps] { ++taps; });
        s.show();
        s.switchTo(qPrintable(language));
        QTRY_COMPARE(picture->accessibleName(), plain);
        QCOMPARE(photo->accessibleName(), second);
        QAccessibleInterface *still = QAccessible::queryAccessibleInterface(picture);
        QAccessibleInterface *tappable = QAccessible::queryAccessibleInterface(photo);
        // The query returns null for an object without an accessible interface, so both are
        // checked before use. Qt owns the interfaces and the test must not delete them.
        QVERIFY(still && tappable);
        QCOMPARE(still->role(), QAccessible::Graphic);
        QCOMPARE(still->text(QAccessible::Name), plain);
        QCOMPARE(tappable->role(), QAccessible::Button);
        QCOMPARE(tappable->text(QAccessible::Name), second);
        // Presses the photo through its accessibility action, as a screen reader would, with no
        // mouse event. The count is read straight afterwards, so the click has to arrive during
        // the call.
        tappable->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
    }

    // Words of two pieces never run together, and a colon left after a translated word is the
    // language's own.
    void piecesAndColons_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("responders");
        QTest::addColumn<QString>("label");
        // Chinese sets the number directly against the word, "2人接警", while the English and French
        // rows need a space between the two pieces.
        QTest::newRow("zh") << "zh"
                            << "2人接警"
                            << "工号：E-7";
        QTest::newRow("en") << "en"
                            << "2 responding"
                            << "Employee ID: E-7";
        QTest::newRow("fr") << "fr"
                            << "2 intervenants"
                            << "Matricule\u00A0: E-7";
    }
    void piecesAndColons()
    {
        QFETCH(QString, language);
        QFETCH(QString, responders);
        QFETCH(QString, label);
        Screen s;
        // The raw piece is shown as it is and the ui piece is translated, so "2" and "人接警" become
        // "2 responding" in English.
        auto *line = s.add(
            new MixedText({MixedText::raw(QStringLiteral("2")), MixedText::ui(QStringLiteral("人接警"))}));
        // This is a plain string, not a filled template. The word before the colon is translated,
        // the colon takes the language's form, and "E-7" stays as it is.
        auto *employee = s.add(new Text(QStringLiteral("工号：E-7")));
        s.show();
        s.switchTo(qPrintable(language));
        QTRY_COMPARE(line->text(), responders);
        QCOMPARE(employee->text(), label);
    }

    // A field's label is an interface text like its hint.
    void fieldLabelFollowsTheLanguage()
    {
        Screen s;
        auto *field = s.add(new QLineEdit);
        auto *caption = s.add(new QLabel);
        // The decoration belongs to the field, but its label is shown by a separate QLabel bound
        // to the Label part. The text is set before the binding, so the caption must pick up a
        // label that already exists.
        InputDecoration::of(field)
            ->setLabelText(QStringLiteral("密码"))
            ->bind(InputDecoration::Part::Label, caption);
        s.show();
        QCOMPARE(caption->text(), QStringLiteral("密码"));
        s.switchTo("en");
        QTRY_COMPARE(caption->text(), QStringLiteral("Password"));
        s.switchTo("fr");
        QTRY_COMPARE(caption->text(), QStringLiteral("Mot de passe"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestComposedTexts)
#include "tst_composed_texts.moc"
