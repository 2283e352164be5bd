/*
 * Checks the names that assistive technology reads, and the tooltips of buttons and cut texts,
 * while the display language changes under living widgets. Each test gets its own LocaleController
 * with empty storage, installed through LocaleScope. The language tests build their widgets once,
 * then walk through the languages and compare with what TranslationRuntime gives for the same
 * source text. Names and tooltips may follow a switch only after events have run, so these
 * comparisons poll. The last test stands apart and counts widgets left without a parent.
 */
#include "kit_test_helpers.h"

#include "core/storage/secure_storage.h"
#include "features/safety/safety_kit.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/accessible_names.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_search_box.h"
#include "widgets/page_kit.h"
#include "widgets/prompt_dialog.h"
#include "widgets/switch_button.h"
#include "widgets/tap_accessible.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

namespace {

// Asks the accessibility interface as a screen reader would, so it sees names worked out on
// request and not just the accessibleName property. The widget must be alive and have an
// interface.
QString nameOf(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

// A kit dialog of the test: a title and one field.
class TitledDialog : public KitDialog {
public:
    explicit TitledDialog(const QString &title) : KitDialog(KitIcons::Shape::FactCheck, 32, QColor(Qt::blue), title)
    {
        // The field gives the dialog content besides its title, which must still be what names it.
        contentLayout()->addWidget(new QLineEdit);
    }
};

// Chinese comes first and last, so the names are also checked on the way back from a translation
// to the source language.
const char *const kLanguages[] = {"zh", "en", "fr", "zh"};

} // namespace

// The kit names what a screen reader reads (fields, dialogs, the refresh button) in the display
// language and keeps the names, and the texts shown on demand, current after a switch.
class TestAccessibleNameRules : public QObject {
    Q_OBJECT

    std::unique_ptr<LocaleController> m_controller;

    // Returns once the language is set. Widgets may still catch up through the event loop
    // afterwards, so callers poll for their texts.
    void switchTo(const char *language)
    {
        test::awaitTask(m_controller->setLanguage(QString::fromLatin1(language)));
    }
    // Turns a language code into the locale used for the expected text: "zh" becomes zh_CN, while
    // "en" and "fr" are taken as they are.
    static QLocale localeOf(const char *language)
    {
        return QLocale(QString::fromLatin1(language) == QLatin1String("zh") ? QStringLiteral("zh_CN")
                                                                             : QString::fromLatin1(language));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These hooks are put in once for the whole run; only the locale is set up anew for each
        // test.
        AccessibleNames::install();
        TapAccessible::install();
        ModalBarrier::animationMs = 0;
    }
    void init()
    {
        // Clears what an earlier test left in the process-wide runtime before a new controller
        // starts to use it.
        TranslationRuntime::reset();
        // Fresh in-memory storage holds no saved language, so a choice made in one test cannot
        // reach the next.
        m_controller = std::make_unique<LocaleController>(std::make_shared<InMemorySecureStorage>(), QStringLiteral("zh_CN"));
        LocaleScope::install(m_controller.get());
        // The tests start only when the controller is ready, so its start-up cannot overlap with
        // the first switch of language.
        test::awaitTask(m_controller->ready());
    }
    void cleanup()
    {
        // The scope was given a plain pointer, so it has to let go of the controller before that
        // is destroyed.
        LocaleScope::install(nullptr);
        m_controller.reset();
        TranslationRuntime::reset();
    }

    // A field is named by its label, its buddy, the caption above or before it, else its hint;
    // a name given by the page stays. Each in the display language, after every switch.
    void fieldsAreNamedByTheirLabels_data()
    {
        // The kind selects the layout built in the test, and the source is both the text put into
        // it and the key for its translation.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::newRow("decoration label") << QStringLiteral("decoration") << QStringLiteral("工号");
        QTest::newRow("buddy of a note") << QStringLiteral("buddy") << QStringLiteral("审批意见");
        // The star belongs to the source text and so to the translation key; it is cut from the
        // expected name only after translating.
        QTest::newRow("caption above a drop-down") << QStringLiteral("caption") << QStringLiteral("申请调入组织 *");
        QTest::newRow("caption above the box of a drop-down") << QStringLiteral("boxed") << QStringLiteral("备注");
        QTest::newRow("caption before a spin box") << QStringLiteral("beside") << QStringLiteral("开始日期");
        QTest::newRow("check box beside its text") << QStringLiteral("check") << QStringLiteral("审批意见");
        QTest::newRow("switch after a title and a subtitle") << QStringLiteral("switch") << QStringLiteral("事件类型");
        QTest::newRow("field below a caption with an icon") << QStringLiteral("iconCaption") << QStringLiteral("备注");
        QTest::newRow("hint only") << QStringLiteral("hint") << QStringLiteral("填写驳回原因");
        QTest::newRow("editable search box") << QStringLiteral("search") << QStringLiteral("请选择所属区域");
        // This kind has no branch of its own and ends in the final else.
        QTest::newRow("named by the page") << QStringLiteral("own") << QStringLiteral("刷新");
    }
    void fieldsAreNamedByTheirLabels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Another caption and field before: a field is never named by its neighbour's caption.
        layout->addWidget(new Text(QStringLiteral("密码")));
        layout->addWidget(new QLineEdit);
        QWidget *field = nullptr;
        if (kind == QLatin1String("decoration")) {
            auto *edit = new QLineEdit;
            InputDecoration::of(edit)->setLabelText(source);
            // Stands directly above the field, yet must lose to the label set through the
            // decoration.
            layout->addWidget(new QLabel(QStringLiteral("not a caption")));
            layout->addWidget(edit);
            field = edit;
        } else if (kind == QLatin1String("buddy")) {
            auto *note = new QPlainTextEdit;
            auto *label = new Text(source);
            // The label is placed below its field, so position cannot explain the name and only
            // the buddy link can.
            label->setBuddy(note);
            layout->addWidget(note);
            layout->addWidget(label);
            field = note;
        } else if (kind == QLatin1String("caption")) {
            layout->addWidget(new Text(source));
            // The spacing is an item of the layout too, so the search for a caption has to step
            // over it.
            layout->addSpacing(4);
            field = new QComboBox;
            layout->addWidget(field);
        } else if (kind == QLatin1String("boxed")) {
            layout->addWidget(new Text(source));
            // The field is alone in the box's own layout; its caption is a neighbour of the box,
            // one level further up.
            auto *box = new QWidget;
            field = new QComboBox;
            (new QVBoxLayout(box))->addWidget(field);
            layout->addWidget(box);
        } else if (kind == QLatin1String("beside")) {
            auto *row = new QHBoxLayout;
            row->addWidget(new Text(source));
            field = new QSpinBox;
            row->addWidget(field);
            layout->addLayout(row);
        } else if (kind == QLatin1String("check")) {
            auto *row = new QHBoxLayout;
            field = new QCheckBox;
            row->addWidget(field);
            // For a check box the text comes after the control, the reverse of the spin box case.
            row->addWidget(new Text(source));
            layout->addLayout(row);
        } else if (kind == QLatin1String("switch")) {
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->addWidget(new Text(source));
            // The subtitle is nearer to the switch in reading order, but the name must come from
            // the title above it.
            texts->addWidget(new QLabel(QStringLiteral("MO-1")));
            row->addLayout(texts);
            field = new SwitchButton;
            row->addWidget(field);
            layout->addLayout(row);
        } else if (kind == QLatin1String("iconCaption")) {
            auto *captionRow = new QWidget;
            auto *h = new QHBoxLayout(captionRow);
            auto *icon = new QLabel;
            // The icon is a label with a picture and no text, so it must not be taken for the
            // caption.
            icon->setPixmap(QPixmap(8, 8));
            h->addWidget(icon);
            h->addWidget(new Text(source));
            layout->addWidget(captionRow);
            field = new QPlainTextEdit;
            layout->addWidget(field);
        } else if (kind == QLatin1String("hint")) {
            auto *edit = new QLineEdit;
            // The caption and field added at the top also stand above this one, and the hint must
            // win over that other field's caption.
            InputDecoration::of(edit)->setHintText(source);
            layout->addWidget(edit);
            field = edit;
        } else if (kind == QLatin1String("search")) {
            auto *search = new OpsSearchBox(source);
            layout->addWidget(search);
            // The name is expected on the inner line edit, which takes the typing, and not on the
            // box around it.
            field = search->lineEdit();
        } else {
            auto *edit = new QLineEdit;
            // Binding the property, instead of setting it, lets the page's own name follow the
            // language. The caption added next must not replace it.
            TranslatedProperty::bind(edit, "accessibleName", source);
            layout->addWidget(new Text(QStringLiteral("事件类型")));
            layout->addWidget(edit);
            field = edit;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char *language : kLanguages) {
            switchTo(language);
            // A caption's required-field star is not read.
            QString expected = TranslationRuntime::translate(source, localeOf(language));
            // Without a translation the expected text would equal the source, and a name that
            // never changed would pass. In Chinese the two are rightly the same.
            QVERIFY2(QLatin1String(language) == QLatin1String("zh") || expected != source, "the source has a translation");
            // Removes two characters, the space and the star: "申请调入组织 *" is expected as "申请调入组织".
            if (expected.endsWith(QStringLiteral(" *"))) expected.chop(2);
            QTRY_COMPARE(nameOf(field), expected);
        }
    }

    // The refresh button of an app bar is named and has a tooltip, in the display language; the
    // read-only search box is named by its hint and presses like a button.
    void refreshButtonAndSearchEntryAreNamed()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QToolButton *refresh = pagekit::refreshButton(QStringLiteral("refresh"));
        auto *search = new OpsSearchBox(QStringLiteral("请选择所属区域"));
        // Read-only turns the box into an entry that opens something when tapped, hence the button
        // role checked below.
        search->setReadOnly(true);
        layout->addWidget(refresh);
        layout->addWidget(search);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(QAccessible::queryAccessibleInterface(search)->role(), QAccessible::Button);
        QSignalSpy taps(search, &OpsSearchBox::tapped);
        // Presses through the accessibility action, as a screen reader does, with no mouse event
        // involved. It must raise the same signal as a tap, exactly once.
        QAccessible::queryAccessibleInterface(search)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps.size(), 1);
        for (const char *language : kLanguages) {
            switchTo(language);
            const QLocale locale = localeOf(language);
            QTRY_COMPARE(nameOf(refresh), TranslationRuntime::translate(QStringLiteral("刷新"), locale));
            // Compared without polling: once the name has followed the switch, the tooltip must
            // have done so too.
            QCOMPARE(refresh->toolTip(), TranslationRuntime::translate(QStringLiteral("刷新"), locale));
            QCOMPARE(nameOf(search), TranslationRuntime::translate(QStringLiteral("请选择所属区域"), locale));
        }
    }

    // Every dialog shown over a window is named by its title in the display language: a kit
    // dialog, a prompt, a plain dialog titled by its first text, a dialog with a window title, a
    // sheet with an app bar.
    void dialogsAreNamedByTheirTitles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("kit dialog") << QStringLiteral("kit") << QStringLiteral("选择日期");
        QTest::newRow("prompt") << QStringLiteral("prompt") << QStringLiteral("退回人事申请");
        QTest::newRow("plain dialog") << QStringLiteral("plain") << QStringLiteral("驳回采购申请");
        QTest::newRow("window title") << QStringLiteral("windowTitle") << QStringLiteral("一键报警");
        QTest::newRow("sheet with an app bar") << QStringLiteral("sheet") << QStringLiteral("首页");
    }
    void dialogsAreNamedByTheirTitles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QWidget window;
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both pointers turn null when their object is deleted, which lets the end of the test see
        // that the content is gone.
        QPointer<QWidget> content;
        QPointer<ModalBarrier> barrier;
        if (kind == QLatin1String("sheet")) {
            auto *sheet = new QWidget;
            auto *column = new QVBoxLayout(sheet);
            // The text ahead of the app bar would name the sheet if the first text were taken, so
            // the bar's title has to come before it in rank.
            column->addWidget(new Text(QStringLiteral("备注")));
            column->addWidget(new OpsAppBar(title, QString()));
            barrier = new ModalBarrier(&window, ModalBarrier::Placement::Bottom);
            barrier->setContent(sheet);
            barrier->open();
            content = sheet;
        } else {
            QDialog *dialog = nullptr;
            if (kind == QLatin1String("kit")) {
                dialog = new TitledDialog(title);
            } else if (kind == QLatin1String("prompt")) {
                dialog = new PromptDialog(title);
            } else if (kind == QLatin1String("plain")) {
                dialog = new QDialog;
                auto *column = new QVBoxLayout(dialog);
                // An empty label comes first, so the name must be the first text that is not
                // empty; the smaller one after it must not be used.
                column->addWidget(new QLabel);
                column->addWidget(pagekit::text(title, 17, 700));
                column->addWidget(pagekit::text(QStringLiteral("备注"), 12));
            } else {
                dialog = new QDialog;
                // The window title is bound to the language, and it has to win over the text
                // inside the dialog.
                TranslatedProperty::bind(dialog, "windowTitle", title);
                (new QVBoxLayout(dialog))->addWidget(pagekit::text(QStringLiteral("备注"), 12));
            }
            content = dialog;
            // The handle is dropped and the result mapped to an empty QVariant, as only the open
            // dialog matters here. The barrier is looked up right after, so the dialog must
            // already be on it when start returns.
            start(ModalBarrier::showDialog(&window, dialog, [](int) { return QVariant(); }));
            barrier = ModalBarrier::of(dialog);
        }
        QVERIFY(barrier);
        for (const char *language : kLanguages) {
            switchTo(language);
            QTRY_COMPARE(nameOf(content), TranslationRuntime::translate(title, localeOf(language)));
        }
        barrier->closeBarrier();
        // Closing the barrier also disposes of its content, though maybe not at once, so this
        // polls for the null pointer.
        QTRY_VERIFY(!content);
    }

    // A text cut with an ellipsis has its whole text as its tooltip, in the display language,
    // whether it was drawn again after the switch or not (a tile scrolled out of view).
    void cutTextTooltipFollowsTheLanguageUndrawn()
    {
        // Never shown: nothing draws it but the grab.
        QWidget tile;
        auto *layout = new QVBoxLayout(&tile);
        auto *label = new Text(QStringLiteral("当前离线缓存中没有组织架构，请联网同步后再提交人员调动。"));
        // One line at a width of 90 pixels is far too short for this sentence, so it is cut.
        ElideFilter::install(label, 1);
        layout->addWidget(label);
        tile.resize(90, 60);
        (void)tile.grab();
        // text() still gives the whole sentence, because the cut is made in drawing only.
        QCOMPARE(label->toolTip(), label->text());
        QVERIFY(label->toolTip().startsWith(QStringLiteral("当前")));
        // Starts with English because the controller begins in Chinese, so each step is a real
        // change.
        for (const char *language : {"en", "fr", "zh"}) {
            switchTo(language);
            // There is no new grab after the switch, so the tooltip must follow the language
            // without a paint event.
            QTRY_COMPARE(label->toolTip(), label->text());
            QCOMPARE(label->text(), TranslationRuntime::translate(label->source(), localeOf(language)));
        }
    }

    // The error state of a safety page shows the refresh icon without leaving a window-less
    // button behind each time it is drawn.
    void errorStateLeavesNoStrayButton()
    {
        // A tool button without a parent is a top-level widget even when it was never shown, so it
        // turns up in this list.
        const auto strays = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QToolButton *>(w)) ++n;
            return n;
        };
        // Only the difference counts, so tool buttons that were there before do not disturb the
        // test.
        const int before = strays();
        for (int i = 0; i < 3; ++i) {
            // The state has no parent to delete it, so the pointer does so at the end of each
            // round. One button left behind per round would raise the count by 3.
            std::unique_ptr<QWidget> state(safety::loadState(false, QStringLiteral("加载失败"), QStringLiteral("x"), [] {}));
            auto *button = qobject_cast<QPushButton *>(state.get());
            QVERIFY(button);
            // The icon must really be there, or the unchanged count would prove nothing about how
            // it was made.
            QVERIFY(!button->icon().isNull());
        }
        QCOMPARE(strays(), before);
    }
};

QTEST_MAIN(TestAccessibleNameRules)
#include "tst_accessible_name_rules.moc"
