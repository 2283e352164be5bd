/*
 * Puts the translating widgets into real windows, switches the language and checks the texts, tool
 * tips, heights and pixels that result. A language test builds a LocaleController over in-memory
 * storage and installs it in LocaleScope; most then wait for ready() before reading any text. The
 * language changes through setLanguage() or a click or key in a LanguageSelector, and the widgets
 * are read back, with polling where the change may arrive through the event loop. The installed
 * controller and the TranslationRuntime state outlive a single test, so init() and cleanup() reset
 * them. The label height tests compare with a plain QLabel set up the same way instead of fixed
 * numbers, so they don't depend on the fonts of the machine.
 */
#include "support/test_waits.h"
#include "core/storage/secure_storage.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/label_heights.h"
#include "widgets/elide_filter.h"
#include "widgets/language_selector.h"
#include "widgets/pickers/mixed_text.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/navigation_destination.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/tab.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

using namespace tavik;

namespace {

// Chinese can wrap between characters and English wraps at spaces, so both ways of breaking a line
// count towards the measured heights.
const QString kWrappedText = QStringLiteral("北坑运输道路巡检记录 haul road inspection of the north pit, second shift");

// Sets the shown text the way each kind of label is given it.
void setShownText(QLabel &label, const QString &text)
{
    // QLabel::setText is not virtual: called through the QLabel reference it would pass by the
    // setters of Text and MixedText, so these two are cast first. A RawText and a plain QLabel
    // both take the last branch.
    if (auto *t = qobject_cast<Text *>(&label)) t->setText(text);
    else if (auto *m = qobject_cast<MixedText *>(&label)) m->setPieces({MixedText::raw(text)});
    else label.setText(text);
}

// Changes of what a label's height for a width depends on, each made the way the screens make it.
const std::map<QString, std::function<void(QLabel &)>> &labelChanges()
{
    // Each change takes a plain QLabel reference, so the same function can be applied to the label
    // under test and to its reference. The key serves both as part of the row name and for the
    // lookup with at(), which throws on a name not in the map.
    static const std::map<QString, std::function<void(QLabel &)>> changes{
        {QStringLiteral("text"), [](QLabel &l) { setShownText(l, kWrappedText + QStringLiteral(" and the ramp")); }},
        {QStringLiteral("font"),
         [](QLabel &l) {
             // font() returns a const reference, so the size is set on a copy and handed back;
             // setFont() is what tells the label of the change.
             QFont f = l.font();
             f.setPixelSize(23);
             l.setFont(f);
         }},
        {QStringLiteral("style sheet font"), [](QLabel &l) { l.setStyleSheet(QStringLiteral("font-size: 25px;")); }},
        {QStringLiteral("style sheet padding"),
         [](QLabel &l) { l.setStyleSheet(QStringLiteral("padding: 4px 26px;")); }},
        {QStringLiteral("margin"), [](QLabel &l) { l.setMargin(11); }},
        {QStringLiteral("indent"), [](QLabel &l) { l.setIndent(34); }},
        {QStringLiteral("contents margins"), [](QLabel &l) { l.setContentsMargins(28, 2, 28, 9); }},
        {QStringLiteral("frame"),
         [](QLabel &l) {
             // A line width counts only once there is a frame shape. A plain box of width 7 takes
             // 7 pixels on each side, so the text gets 14 pixels less width and the label 14 more
             // height.
             l.setFrameStyle(QFrame::Box | QFrame::Plain);
             l.setLineWidth(7);
         }},
        {QStringLiteral("minimum width"), [](QLabel &l) { l.setMinimumWidth(260); }},
        {QStringLiteral("word wrap off"), [](QLabel &l) { l.setWordWrap(false); }},
        {QStringLiteral("rich text"),
         [](QLabel &l) {
             // The format is set along with the text because a label in plain text format would
             // show the tags as characters. Here setText() is QLabel's own for each kind of label,
             // so the markup arrives unchanged.
             l.setTextFormat(Qt::RichText);
             l.setText(QStringLiteral("<p style=\"font-size:26px\">") + kWrappedText + QStringLiteral("</p>"));
         }},
    };
    return changes;
}

// The kind comes from a data row; a name other than Text or RawText gives a MixedText. The parent
// owns the label.
QLabel *makeLabel(const QString &kind, QWidget *parent)
{
    QLabel *label = nullptr;
    if (kind == QLatin1String("Text")) label = new Text(kWrappedText, parent);
    else if (kind == QLatin1String("RawText")) label = new RawText(kWrappedText, parent);
    else label = new MixedText({MixedText::raw(kWrappedText)}, parent);
    // Wrapping is what makes the height depend on the width. The "word wrap off" change takes it
    // away again, which leaves one line at every width.
    label->setWordWrap(true);
    // Selectable: a mixed text is laid out as a plain label then (breaking words applies otherwise).
    if (kind == QLatin1String("MixedText")) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A shown window with one of each translating component.
struct Screen {
    // Owns the widgets below once the layout has placed them; the pointers are valid as long as
    // this window lives.
    QWidget window;
    Text *title = nullptr;
    // A name given to the translating Text instead of a RawText. It has no translation, so it is
    // shown unchanged but is noted as an untranslated source.
    Text *userNameAsText = nullptr;
    RawText *userName = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *field = nullptr;
    QLabel *fieldLabel = nullptr;
    QLabel *fieldError = nullptr;
    QTabBar *tabs = nullptr;
    NavigationDestination *destination = nullptr;

    // The controller must already be installed and ready, as the texts are translated from the
    // first show on. In the test the Screen is declared after the controller, so it is destroyed
    // before it.
    explicit Screen(LocaleController *controller)
    {
        auto *layout = new QVBoxLayout(&window);
        title = new Text(QStringLiteral("首页"));
        userNameAsText = new Text(QStringLiteral("张三"));
        userName = new RawText(QStringLiteral("李四 <b>"));
        button = new QPushButton;
        TranslatedProperty::bind(button, "text", QStringLiteral("保存"));
        Tooltip::set(button, QStringLiteral("取消"));
        field = new QLineEdit;
        // Made without a parent and bound before it is placed, the order a form uses; addWidget()
        // below gives it its parent.
        fieldLabel = new QLabel;
        fieldError = new QLabel;
        InputDecoration::of(field)
            ->setLabelText(QStringLiteral("所属区域"))
            ->setHintText(QStringLiteral("请选择所属区域"))
            ->setErrorText(QStringLiteral("加载失败"))
            ->setHelperText(QStringLiteral("组织位置"))
            ->bind(InputDecoration::Part::Label, fieldLabel)
            ->bind(InputDecoration::Part::Error, fieldError);
        tabs = new QTabBar;
        Tab::add(tabs, QStringLiteral("日报"));
        Tab::add(tabs, QStringLiteral("月报"));
        destination = new NavigationDestination(QIcon(), QIcon(), QStringLiteral("人事"));
        // The casts give the braced list a single element type; pointers to different widget
        // classes could not be deduced as one list.
        for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(userNameAsText),
                           static_cast<QWidget *>(userName), static_cast<QWidget *>(button), static_cast<QWidget *>(field),
                           static_cast<QWidget *>(fieldLabel), static_cast<QWidget *>(fieldError),
                           static_cast<QWidget *>(tabs), static_cast<QWidget *>(destination)})
            layout->addWidget(w);
        // One selector of each form: true gives the drop-down that combo() finds, false the
        // segments that segment() finds. With both on one screen a choice in one must also show in
        // the other.
        layout->addWidget(new LanguageSelector(controller, true));
        layout->addWidget(new LanguageSelector(controller, false));
        window.show();
    }

    // The order here is the order of the expected lists in the test: title, tool tip, hint, error,
    // first tab, destination, button. A change here has to be made in the lists as well.
    QStringList shown() const
    {
        return {title->text(), button->toolTip(), field->placeholderText(), fieldError->text(), tabs->tabText(0),
                destination->text(), button->text()};
    }
    // findChild() searches the whole window by object name and gives null when there is none, so
    // the callers depend on the name the selector sets.
    QComboBox *combo() const { return window.findChild<QComboBox *>("languageSelectorCombo"); }
    QAbstractButton *segment(const char *code) const
    {
        // The name is built from the language code: "en" looks for "languageSegment_en".
        return window.findChild<QAbstractButton *>(QStringLiteral("languageSegment_") + QLatin1String(code));
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data supplies the rows
// for the slot it is named after, and init() and cleanup() run around every row.
class TestTranslatingComponents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One test compares the list of untranslated sources exactly and another replaces overrides,
    // so nothing may be carried over from the test before.
    void init() { TranslationRuntime::reset(); }
    void cleanup()
    {
        // The controller was a local of the test and is gone by now, so the scope must let go of
        // it. The test without a controller also depends on none being installed.
        LocaleScope::install(nullptr);
        TranslationRuntime::reset();
    }

    // Choosing a language in either selector re-translates every shown text at once.
    void languageSwitchRetranslatesTheShownScreen()
    {
        // The storage is new and empty, so the start language comes from the second argument;
        // "zh_CN" ends up as the language code "zh", as the checks below show.
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        Screen screen(&controller);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));

        // Kept in a variable because it is compared twice: at the start and after the round trip
        // through English and French, which shows that the sources were not lost on the way.
        const QStringList chinese{"首页", "取消", "请选择所属区域", "加载失败", "日报", "人事", "保存"};
        QCOMPARE(screen.shown(), chinese);
        QCOMPARE(screen.combo()->currentData().toString(), QStringLiteral("zh"));
        QVERIFY(screen.segment("zh")->isChecked());

        QTest::mouseClick(screen.segment("en"), Qt::LeftButton);
        // Polled because the change need not be complete when the click returns. Once the texts
        // have followed, the drop-down and the controller are compared directly.
        QTRY_COMPARE(screen.shown(),
                     (QStringList{"Home", "Cancel", "Select an area", "Failed to Load", "Daily Report", "HR", "Save"}));
        QCOMPARE(screen.combo()->currentText(), QStringLiteral("English"));
        QCOMPARE(controller.languageCode(), QStringLiteral("en"));

        // Now the drop-down makes the choice and the segments must follow. The key moves one entry
        // down, so this depends on French coming right after English in the list.
        screen.combo()->setFocus();
        QTest::keyClick(screen.combo(), Qt::Key_Down); // English -> Français
        QTRY_COMPARE(screen.shown(), (QStringList{"Accueil", "Annuler", "Choisissez une zone", "Échec du chargement",
                                                  "Rapport journalier", "RH", "Enregistrer"}));
        QVERIFY(screen.segment("fr")->isChecked());
        QCOMPARE(screen.tabs->tabText(1), QStringLiteral("Rapport mensuel"));

        // A decoration's label and helper are interface texts too (a login label such as 工号);
        // business data stays as it is.
        QCOMPARE(screen.fieldLabel->text(), QStringLiteral("Zone"));
        QCOMPARE(InputDecoration::of(screen.field)->helperText(),
                 QStringLiteral("Position dans l’organisation"));
        // The name holds "<b>" on purpose: read as markup, these characters would vanish from the
        // screen. The plain text format keeps them visible.
        QCOMPARE(screen.userName->text(), QStringLiteral("李四 <b>"));
        QCOMPARE(screen.userName->textFormat(), Qt::PlainText);
        QCOMPARE(screen.userNameAsText->text(), QStringLiteral("张三"));
        // Exactly one entry is expected: 张三 went through the translating Text and had no French
        // text. 李四 is in a RawText and so is never noted as missing.
        QCOMPARE(TranslationRuntime::untranslatedSourcesFor("fr"), QStringList{"张三"});

        // Approved overrides show at once, without a change of language.
        test::awaitTask(controller.replaceApprovedOverrides("fr", {{"首页", "Départ"}}));
        // Compared without polling: when the awaited task is done, the title already shows the
        // override in place of "Accueil".
        QCOMPARE(screen.title->text(), QStringLiteral("Départ"));

        QTest::mouseClick(screen.segment("zh"), Qt::LeftButton);
        // The override was given for French alone, so 首页 reads as its source again in Chinese.
        QTRY_COMPARE(screen.shown(), chinese);
    }

    // Drop-down entries follow the language as labels do: fixed entries are translated and
    // translated again on a switch (Chinese shows the source again), entries of data stay as
    // given, and the entries' data never changes.
    void comboEntriesFollowTheLanguage_data()
    {
        // The flag decides on which side of window.show() the entries are filled in; both orders
        // must end in the same texts.
        QTest::addColumn<bool>("addedWhileShown");
        QTest::newRow("entries added before the drop-down is shown") << false;
        QTest::newRow("entries added while it is shown") << true;
    }
    void comboEntriesFollowTheLanguage()
    {
        QFETCH(bool, addedWhileShown);
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        // A supplier named with catalog words: the catalog would change the name.
        const QString supplier = QStringLiteral("仓库 A");
        // A check on the test itself: if the catalog left this name alone, the later steps could
        // not tell an entry kept raw from one that was translated.
        QVERIFY(TranslationCatalog::translate(supplier, TranslationCatalog::localeFor("en"), {}) != supplier);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new QComboBox;
        auto *codes = new QComboBox;
        layout->addWidget(combo);
        layout->addWidget(codes);
        const auto fill = [&] {
            // This entry has an invalid QVariant as its data, which must also come through every
            // switch unchanged.
            combo->addItem(QStringLiteral("暂不指定"), QVariant());
            combo->addItem(QStringLiteral("最高"), QStringLiteral("CRITICAL"));
            ComboItems::addRaw(combo, supplier, 7);
            // The counts 1 and 3 bring out singular and plural: "1 serving" and "3 servings" in
            // English, "1 portion" and "3 portions" in French, while the Chinese unit stays the
            // same. The last argument becomes the entry's data.
            ComboItems::addCount(combo, 1, QStringLiteral(" 份"), 1);
            ComboItems::addCount(combo, 3, QStringLiteral(" 份"), 3);
            // Marks the whole drop-down as data before its entries are added. 仓库 is a catalog
            // word, so seeing it unchanged in English and French proves that the mark is
            // respected.
            ComboItems::setRaw(codes);
            codes->addItems({QStringLiteral("NGN"), QStringLiteral("仓库")});
        };
        if (!addedWhileShown) fill();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (addedWhileShown) fill();
        // Adding to an empty drop-down makes entry 0 current. Choosing entry 1 lets the loop see
        // whether a new translation moves the selection or leaves an old text in the closed
        // drop-down.
        combo->setCurrentIndex(1);

        const QVariantList data{QVariant(), QStringLiteral("CRITICAL"), 7, 1, 3};
        // Gives seven texts, the five entries of combo and then the two of codes, in the order of
        // the expected lists.
        const auto shown = [&] {
            QStringList out;
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
            return out << codes->itemText(0) << codes->itemText(1);
        };
        const QStringList chinese{"暂不指定", "最高", supplier, "1 份", "3 份", "NGN", "仓库"};
        // The first step sets the language already in use. French comes straight after English, so
        // it can only be right if each entry is translated from its source and not from the text
        // shown last.
        const QList<std::pair<QString, QStringList>> steps{
            {"zh", chinese},
            {"en", {"Assign Later", "Critical", supplier, "1 serving", "3 servings", "NGN", "仓库"}},
            {"fr", {"Désigner plus tard", "Critique", supplier, "1 portion", "3 portions", "NGN", "仓库"}},
            {"zh", chinese}};
        for (const auto &[language, expected] : steps) {
            QCoro::waitFor(controller.setLanguage(language));
            QTRY_COMPARE(shown(), expected);
            // The data is compared after every language, since code that reads a choice goes by
            // the data and not by the shown text.
            for (int i = 0; i < data.size(); ++i) QCOMPARE(combo->itemData(i), data.at(i));
            QCOMPARE(combo->currentIndex(), 1);
            QCOMPARE(combo->currentText(), expected.at(1));
        }

        // An entry the page sets anew is a new source.
        QCoro::waitFor(controller.setLanguage(QStringLiteral("en")));
        // Set while English is shown: the text reads back as "High" at once, 高 is kept as the
        // source for later switches, and the entry's data "CRITICAL" stays.
        combo->setItemText(1, QStringLiteral("高"));
        QCOMPARE(combo->itemText(1), QStringLiteral("High"));
        QCOMPARE(ComboItems::sourceText(combo, 1), QStringLiteral("高"));
        QCOMPARE(combo->itemData(1), QVariant(QStringLiteral("CRITICAL")));
        // For an entry of data the source and the shown text are the same.
        QCOMPARE(ComboItems::sourceText(combo, 2), supplier);
    }

    // The placeholder of a drop-down is an interface text, set before or after it is shown.
    void comboPlaceholderFollowsTheLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("fr"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QComboBox;
        auto *after = new QComboBox;
        layout->addWidget(before);
        layout->addWidget(after);
        before->setPlaceholderText(QStringLiteral("请选择仓库"));
        ComboItems::setRaw(after); // entries of data, the placeholder still an interface text
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The placeholder is set once the drop-down is already on the screen, so its translation
        // may arrive a little later; that is why only this one is polled below.
        after->setPlaceholderText(QStringLiteral("请选择仓库"));
        QCOMPARE(before->placeholderText(), QStringLiteral("Choisissez un entrepôt"));
        QTRY_COMPARE(after->placeholderText(), QStringLiteral("Choisissez un entrepôt"));
        QCoro::waitFor(controller.setLanguage(QStringLiteral("en")));
        QCOMPARE(before->placeholderText(), QStringLiteral("Select a warehouse"));
        QCOMPARE(after->placeholderText(), QStringLiteral("Select a warehouse"));
        QCoro::waitFor(controller.setLanguage(QStringLiteral("zh")));
        QCOMPARE(before->placeholderText(), QStringLiteral("请选择仓库"));
    }

    // A calendar names its month in the display language, made before or after the language is
    // chosen, and follows a switch; a part of the screen in another language keeps its own.
    void calendarsNameMonthsInTheLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *calendar = new QCalendarWidget;
        auto *chinesePart = new QWidget;
        // A locale set explicitly on a widget passes to its children and is not replaced by the
        // locale of the window around it. The calendar placed inside takes it over when it gets
        // its parent.
        chinesePart->setLocale(TranslationCatalog::localeFor(QStringLiteral("zh")));
        auto *inner = new QVBoxLayout(chinesePart);
        auto *chineseCalendar = new QCalendarWidget;
        inner->addWidget(chineseCalendar);
        layout->addWidget(calendar);
        layout->addWidget(chinesePart);
        // Selecting a date also turns the calendar to its month, so the month button has a known
        // month to name: December.
        for (QCalendarWidget *c : {calendar, chineseCalendar}) c->setSelectedDate(QDate(2026, 12, 18));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto month = [](QCalendarWidget *c) {
            // QCalendarWidget has no public access to its month button, so it is found by the
            // object name Qt gives it.
            return c->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text();
        };
        QTRY_COMPARE(month(calendar), QStringLiteral("December"));
        QCOMPARE(month(chineseCalendar), QStringLiteral("十二月"));
        QCoro::waitFor(controller.setLanguage(QStringLiteral("fr")));
        QTRY_COMPARE(month(calendar), QStringLiteral("décembre"));
        // The French switch reaches the outer calendar alone; this one goes by the locale of the
        // part it sits in.
        QCOMPARE(month(chineseCalendar), QStringLiteral("十二月"));
        QCoro::waitFor(controller.setLanguage(QStringLiteral("zh")));
        QTRY_COMPARE(month(calendar), QStringLiteral("十二月"));
    }

    // A data label given an interface word in a template (a record's status) reads in the display
    // language and follows a switch, until the page sets data of its own.
    void dataLabelWithATemplateFollowsTheLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // ui() marks the word as interface text inside the template. The label called name gets
        // the same characters as a plain string, so they count as data and must never be
        // translated.
        auto *status = new RawText(TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(QStringLiteral("已提交"))));
        auto *later = new RawText(TemplateText::fill(QStringLiteral("%1"), TemplateText::ui(QStringLiteral("已提交"))));
        auto *name = new RawText(QStringLiteral("已提交"));
        for (QLabel *l : {static_cast<QLabel *>(status), static_cast<QLabel *>(later), static_cast<QLabel *>(name)}) layout->addWidget(l);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A plain string replaces the template as well as the text, so no later switch may bring
        // 已提交 back into this label.
        later->setText(QStringLiteral("李四"));
        // In the Chinese step status and name read alike; the French and English steps are the
        // ones that tell a template from data.
        const QList<std::pair<QString, QString>> steps{{"fr", "Envoyé"}, {"zh", "已提交"}, {"en", "Submitted"}};
        for (const auto &[language, expected] : steps) {
            QCoro::waitFor(controller.setLanguage(language));
            QCOMPARE(status->text(), expected);
            QCOMPARE(later->text(), QStringLiteral("李四"));
            QCOMPARE(name->text(), QStringLiteral("已提交"));
        }
    }

    // A cut title's tool tip holds its whole text in the language now shown, without waiting for
    // the next paint.
    void cutTitleToolTipFollowsTheLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *title = new Text(QStringLiteral("查看维修工单提交的待领物料与仓库出库进度"));
        ElideFilter::install(title, 1);
        layout->addWidget(title);
        // At 80 pixels the title can't fit, so it is cut and needs the tool tip.
        window.resize(80, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // repaint() paints at once instead of queueing a paint, so the first tool tip is in place
        // for the next check. After the switches below no paint is forced.
        title->repaint();
        QCOMPARE(title->toolTip(), QStringLiteral("查看维修工单提交的待领物料与仓库出库进度"));
        for (const QString language : {QStringLiteral("en"), QStringLiteral("fr")}) {
            QCoro::waitFor(controller.setLanguage(language));
            // The tooltip follows once the label's new text is in (a posted update).
            QTRY_COMPARE_WITH_TIMEOUT(title->toolTip(), title->text(), ::tavik::testing::kHangGuardMs);
            // In the English step equality alone could also hold with title and tool tip both
            // still in Chinese; this makes sure that the switch has reached them.
            QVERIFY(!TranslationCatalog::containsChinese(title->toolTip()));
        }
    }

    // What the user types into an editable drop-down is never translated; an entry the user
    // chose reads in the new language.
    void typedTextOfAnEditableComboStays()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        QCoro::waitFor(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *typed = new QComboBox;
        auto *chosen = new QComboBox;
        for (QComboBox *c : {typed, chosen}) {
            c->setEditable(true);
            // With NoInsert typed text is never added to the list, so the entries stay the two
            // given here.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->addItem(QStringLiteral("白班"), QStringLiteral("DAY"));
            c->addItem(QStringLiteral("夜班"), QStringLiteral("NIGHT"));
            layout->addWidget(c);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first entry became current when it was added, so the field already reads 白班.
        // Selecting all of it makes the typed keys replace that text instead of adding to it.
        typed->lineEdit()->setFocus();
        typed->lineEdit()->selectAll();
        QTest::keyClicks(typed->lineEdit(), QStringLiteral("Shift B"));
        QCOMPARE(typed->currentText(), QStringLiteral("Shift B"));
        chosen->setCurrentIndex(1);

        QCoro::waitFor(controller.setLanguage(QStringLiteral("en")));
        // The entries of the same drop-down are translated while its field is left alone: 白班 in
        // the list turns into "Day Shift", yet "Shift B" stays.
        QCOMPARE(typed->itemText(0), QStringLiteral("Day Shift"));
        QCOMPARE(typed->lineEdit()->text(), QStringLiteral("Shift B"));
        QCOMPARE(chosen->lineEdit()->text(), QStringLiteral("Night Shift"));
        QCOMPARE(chosen->currentData(), QVariant(QStringLiteral("NIGHT")));

        // Typed again over a Chinese entry's text: kept as typed in every language.
        QCoro::waitFor(controller.setLanguage(QStringLiteral("zh")));
        // With no current entry, the 白班 set next is the user's own text, although it equals the
        // source of entry 0. After the switch the field must keep it while entry 0 reads "Poste de
        // jour".
        typed->setCurrentIndex(-1);
        typed->setEditText(QStringLiteral("白班"));
        QCoro::waitFor(controller.setLanguage(QStringLiteral("fr")));
        QCOMPARE(typed->lineEdit()->text(), QStringLiteral("白班"));
        QCOMPARE(typed->itemText(0), QStringLiteral("Poste de jour"));
    }

    // A translated "&" is shown as it is on buttons, actions, tabs and navigation destinations,
    // never read as a shortcut marker.
    void ampersandIsShownAsItIs()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        // Brings in a translation with an "&" for this test only; the reset in cleanup() removes
        // it again.
        TranslationRuntime::replaceOverrides(QStringLiteral("en"), {{QStringLiteral("审核并发布"), QStringLiteral("Approve & Publish")}});
        QWidget window;
        auto *button = new QPushButton(&window);
        TranslatedProperty::bind(button, "text", QStringLiteral("审核并发布"));
        auto *action = new QAction(&window);
        TranslatedProperty::bind(action, "text", QStringLiteral("审核并发布"));
        auto *tabs = new QTabBar(&window);
        Tab::add(tabs, QStringLiteral("审核并发布"));
        auto *destination = new NavigationDestination(QIcon(), QIcon(), QStringLiteral("审核并发布"), &window);
        // What the toolkit draws: "&&" is one "&", a single "&" marks a shortcut and is hidden.
        const auto drawn = [](QString text) {
            // The pairs are put aside under a character that isn't in the texts, then single "&"
            // are removed, then the pairs come back as one. "Approve && Publish" gives "Approve &
            // Publish", while an unescaped "Approve & Publish" would lose its "&" and fail.
            // Removing single ones first would destroy the pairs too.
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            text.remove(QLatin1Char('&'));
            return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        };
        for (const QString &text : {button->text(), action->text(), tabs->tabText(0), destination->text()}) {
            QCOMPARE(drawn(text), QStringLiteral("Approve & Publish"));
            // An empty sequence means that Qt takes no Alt shortcut from the text.
            QVERIFY(QKeySequence::mnemonic(text).isEmpty());
        }
        // A text without "&" is unchanged.
        TranslatedProperty::bind(button, "text", QStringLiteral("保存"));
        // Binding the same property again replaces its source, so the button now follows 保存.
        QCOMPARE(button->text(), QStringLiteral("Save"));
    }

    // The segmented form shows the chosen language as a selected segment; the compact form has
    // no frame around it.
    void selectorShowsTheChoiceWithoutAFrame()
    {
        // Written with a hyphen here and with an underscore in other tests; either way the Chinese
        // segment is the one selected at the start.
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh-CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        QWidget window;
        // A known white background filled behind everything is what the last check of this test
        // compares the drop-down's edges with.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
        auto *segmented = new LanguageSelector(&controller, false);
        auto *compact = new LanguageSelector(&controller, true);
        layout->addWidget(segmented);
        layout->addWidget(compact, 0, Qt::AlignRight);
        window.resize(420, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The colour just inside the left edge of a segment, away from its label.
        const auto fill = [&](const char *code) {
            QWidget *segment = window.findChild<QWidget *>(QStringLiteral("languageSegment_") + QLatin1String(code));
            // The window is grabbed anew on each call, so the polled checks below see the present
            // state and not an old picture.
            const QImage image = window.grab().toImage();
            const QPoint at = segment->mapTo(&window, QPoint(8, segment->height() / 2));
            // Widget positions are in logical pixels, the image in device pixels. At a ratio of 2
            // the point (20, 30) is read at pixel (40, 60).
            return image.pixelColor(at * image.devicePixelRatio());
        };
        QTRY_VERIFY(fill("zh") != fill("en"));
        // The two languages not chosen must look the same, so the difference found above comes
        // from the selection and not from the segment's place.
        QCOMPARE(fill("en"), fill("fr"));
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("languageSegment_fr")), Qt::LeftButton);
        QTRY_COMPARE(controller.languageCode(), QStringLiteral("fr"));
        QTRY_VERIFY(fill("fr") != fill("zh"));
        QCOMPARE(fill("zh"), fill("en"));

        // Just inside the drop-down's edges there is only the window's white.
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("languageSelectorCombo"));
        const QImage image = window.grab().toImage();
        // The drop-down's area in window coordinates. QRect's bottom() is the last row inside:
        // with top 10 and height 30 it is 39, so the check below reads row 38.
        const QRect box(combo->mapTo(&window, QPoint()), combo->size());
        for (const QPoint &p : {QPoint(box.left() + 1, box.center().y()), QPoint(box.center().x(), box.top() + 1),
                                QPoint(box.center().x(), box.bottom() - 1)})
            QCOMPARE(image.pixelColor(p * image.devicePixelRatio()), QColor(Qt::white));
    }

    // Choosing the language already shown changes nothing.
    void choosingTheCurrentLanguageStoresNothing()
    {
        // The test keeps its own reference to the storage so that it can look into it after the
        // click.
        auto storage = std::make_shared<InMemorySecureStorage>();
        LocaleController controller(storage, QStringLiteral("en"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        LanguageSelector selector(&controller, false);
        selector.show();
        // The spy starts after ready(), so signals sent while the controller starts up are not
        // counted.
        QSignalSpy changed(&controller, &LocaleController::changed);
        QTest::mouseClick(selector.findChild<QAbstractButton *>("languageSegment_en"), Qt::LeftButton);
        QCOMPARE(changed.count(), 0);
        // The start language given to the constructor isn't stored either, so the key is missing
        // altogether.
        QVERIFY(!storage->contains(LocaleController::kDeviceLanguageKey));
    }

    // A part of the screen with a locale of its own shows its texts in it; hints and errors
    // always follow the active language.
    void partOfTheScreenInAnotherLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Same source as inner below; the locale of the part is all that makes the two read
        // differently.
        auto *outer = new Text(QStringLiteral("首页"));
        auto *part = new QWidget;
        part->setLocale(TranslationCatalog::localeFor("fr"));
        auto *partLayout = new QVBoxLayout(part);
        auto *inner = new Text(QStringLiteral("首页"));
        auto *field = new QLineEdit;
        // Sits in the French part, yet must read "Cancel" and not "Annuler", because hints go by
        // the controller's language.
        InputDecoration::of(field)->setHintText(QStringLiteral("取消"));
        partLayout->addWidget(inner);
        partLayout->addWidget(field);
        layout->addWidget(outer);
        layout->addWidget(part);
        window.show();

        QCOMPARE(outer->text(), QStringLiteral("Home"));
        QCOMPARE(inner->text(), QStringLiteral("Accueil"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Cancel"));

        // The controller stays in English; Qt passes the new locale on to the children within this
        // call, so the text can be compared right after it.
        part->setLocale(TranslationCatalog::localeFor("zh"));
        QCOMPARE(inner->text(), QStringLiteral("首页"));
    }

    // A form binds its labels before it places them: a bound label is never shown as a window of
    // its own (one would take the focus from the application's window); placed, it shows while
    // its part has a text.
    void boundLabelsShowOnlyOnceTheyArePlaced()
    {
        QWidget window;
        window.show();
        auto *field = new QLineEdit(&window);
        // Has no parent yet, so showing it now would open a window of its own.
        auto *label = new QLabel;
        auto *error = new QLabel;
        InputDecoration::of(field)
            ->setLabelText(QStringLiteral("所属区域"))
            ->bind(InputDecoration::Part::Label, label)
            ->bind(InputDecoration::Part::Error, error);
        QVERIFY(!label->isVisible() && !error->isVisible());
        // A text that arrives before the label is placed must be kept without showing the label.
        InputDecoration::of(field)->setErrorText(QStringLiteral("加载失败"));
        QVERIFY(!error->isVisible());
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(error);
        // Polled because a layout shows widgets added to a visible window only when the event loop
        // runs.
        QTRY_VERIFY(label->isVisible() && error->isVisible());
        InputDecoration::of(field)->setErrorText(QString());
        // An empty error hides its label within the call, although the label stays in the layout.
        QVERIFY(!error->isVisible());
    }

    // A Text must work with no controller installed: it shows its source and reports a Chinese
    // locale. LocaleScope::of() throws instead, so code that calls it directly needs a controller
    // in place.
    void withoutAControllerTextsStayChinese()
    {
        Text text(QStringLiteral("首页"));
        QCOMPARE(text.displayLocale().language(), QLocale::Chinese);
        QCOMPARE(text.text(), QStringLiteral("首页"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, LocaleScope::of());
    }

    // A label keeps its heights for the widths asked only while nothing they depend on changes:
    // after each change it answers what a plain label set up the same way answers.
    void labelHeightsFollowEveryChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        // Three kinds with eleven changes each give 33 rows, with names such as "Text font" or
        // "MixedText margin". A new entry in labelChanges() adds three rows by itself.
        for (const char *kind : {"Text", "RawText", "MixedText"})
            for (const auto &entry : labelChanges())
                QTest::newRow(qPrintable(QLatin1String(kind) + u' ' + entry.first)) << QString::fromLatin1(kind)
                                                                                      << entry.first;
    }

    void labelHeightsFollowEveryChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QWidget window;
        QLabel *label = makeLabel(kind, &window);
        QLabel reference(&window);
        reference.setWordWrap(true);
        // Format, interaction flags and shown text are copied from the label, so any difference in
        // height can only come from how the label answers, not from its setup.
        reference.setTextFormat(label->textFormat());
        reference.setTextInteractionFlags(label->textInteractionFlags());
        reference.setText(label->text());
        const QList<int> widths{70, 150, 420};
        const auto heights = [&widths](const QLabel &l) {
            // The window is never shown, so fonts and style sheets might not be applied yet;
            // polishing first makes sure that they count in the heights.
            l.ensurePolished();
            QList<int> out;
            for (int w : widths) out.append(l.heightForWidth(w));
            return out;
        };
        const QList<int> before = heights(reference);
        QCOMPARE(heights(*label), before);
        QCOMPARE(heights(*label), before); // asked again: kept

        // Applied once to each label and after both were measured, so heights kept from before the
        // change would show up as a difference from the reference.
        labelChanges().at(change)(*label);
        labelChanges().at(change)(reference);
        const QList<int> after = heights(reference);
        // One differing width is enough: the minimum width, for example, changes the answers for
        // 70 and 150 but not for 420.
        QVERIFY2(after != before, "the change leaves every height as it was: the row tests nothing");
        QCOMPARE(heights(*label), after);
    }

    // On a shown screen a wrapped text keeps the height a plain label with the same text gets, as
    // the window narrows and widens and after the language is chosen in the selector.
    void wrappedTextFollowsTheWindowAndTheLanguage()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(&controller);
        test::awaitTask(controller.ready());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *selector = new LanguageSelector(&controller, false);
        auto *text = new Text(QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步，本地内容已保留"));
        text->setWordWrap(true);
        // A plain label in the same layout gets the same width as the text, so its height is the
        // right one at each window size, whatever the font.
        auto *reference = new QLabel;
        reference->setWordWrap(true);
        reference->setTextFormat(Qt::PlainText);
        layout->addWidget(selector);
        layout->addWidget(text);
        layout->addWidget(reference);
        // The stretch takes the spare height of the window; without it the labels could be given
        // more height than their text needs.
        layout->addStretch();
        window.resize(420, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto followsAtEachWidth = [&] {
            // Goes down to 120 and then up to 300, so a height has to shrink again as well as
            // grow.
            for (int width : {420, 180, 120, 300}) {
                window.resize(width, 640);
                // Copied at each width because the second call, after the switch, runs with the
                // English text.
                reference->setText(text->text());
                QTRY_COMPARE(text->height(), reference->height());
            }
        };
        followsAtEachWidth();
        // Remembered for the same width after the switch: if the label still gave its Chinese
        // height then, the comparison below would fail.
        const int chineseAtNarrowest = text->heightForWidth(120);
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("languageSegment_en")), Qt::LeftButton);
        QTRY_VERIFY(text->text().startsWith(QStringLiteral("You are offline")));
        QVERIFY(text->heightForWidth(120) != chineseAtNarrowest);
        followsAtEachWidth();
    }

    // Widths asked again are answered without laying the text out again, until the label changes;
    // rich text is always laid out afresh.
    void labelHeightsAskedAgainAreNotLaidOutAgain()
    {
        QLabel label(kWrappedText);
        label.setWordWrap(true);
        LabelHeights heights;
        int laidOut = 0;
        const auto ask = [&](int width) {
            // The callback stands for the costly layout and is called only when there is no kept
            // height to give, so laidOut counts the real layouts.
            return heights.heightForWidth(label, width, [&](int w) {
                ++laidOut;
                return label.QLabel::heightForWidth(w);
            });
        };
        const int narrow = ask(90);
        QCOMPARE(ask(90), narrow);
        ask(300);
        QCOMPARE(ask(90), narrow);
        // Four questions but two layouts, one for 90 and one for 300. Asking for 300 in between
        // must not push out the height kept for 90.
        QCOMPARE(laidOut, 2);
        for (int w : {100, 110, 120, 130}) ask(w); // the oldest widths make room
        QCOMPARE(ask(90), narrow);
        // The four new widths bring the count from 2 to 6. By then 90 has been dropped, so asking
        // for it again is the seventh layout, with the same height as before.
        QCOMPARE(laidOut, 7);
        label.setText(QStringLiteral("短"));
        QVERIFY(ask(90) < narrow);
        // The new text makes the kept height for 90 invalid, so it is laid out once more: 8. A
        // single character needs fewer lines, hence the smaller height.
        QCOMPARE(laidOut, 8);
        label.setTextFormat(Qt::RichText);
        ask(90);
        ask(90);
        // Both questions are laid out, although the width is the same and nothing changed between
        // them: 8 and 2 make 10.
        QCOMPARE(laidOut, 10);
    }

    // A span has a text, a style and children, and becomes nested span tags. 说明 turns into "Notes"
    // with its style; in the child ": <i>取消</i>" the word is translated and the tags are escaped
    // to &lt;i&gt;, so they show as characters. A span without a style gets no style attribute,
    // and one without text still gives its pair of tags.
    void richTextTranslatesEverySpanAndEscapes()
    {
        LocaleController controller(std::make_shared<InMemorySecureStorage>(), QStringLiteral("en"));
        LocaleScope::install(&controller);
        const TextSpan span{QStringLiteral("说明"), QStringLiteral("font-weight:700"),
                            {TextSpan{QStringLiteral(": <i>取消</i>"), QString(), {}}, TextSpan{}}};
        Text text(span);
        QCOMPARE(text.textFormat(), Qt::RichText);
        QCOMPARE(text.text(), QStringLiteral("<span style=\"font-weight:700\">Notes<span>: &lt;i&gt;Cancel&lt;/i&gt;</span>"
                                             "<span></span></span>"));
        // The translated tree keeps the shape of the source, so child 1 here answers to child 1 of
        // span.
        QCOMPARE(Text::translateSpan(span, controller.locale()).children.at(1).text, QString());
    }
};

// Supplies main() with a QApplication, which the widgets need. The Q_OBJECT class is defined in a
// .cpp file, so its moc file has to be included after it.
QTEST_MAIN(TestTranslatingComponents)
#include "tst_translating_components.moc"
