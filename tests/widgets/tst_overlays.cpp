#include "kit_test_helpers.h"

#include "core/async/async.h"
#include "widgets/bottom_sheet.h"
#include "widgets/input_rules.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/photo_preview.h"
#include "widgets/prompt_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

namespace {

// Sheet content with two answers.
QWidget *makeChoices()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto *button = new QPushButton(name);
        button->setObjectName(name);
        QObject::connect(button, &QPushButton::clicked, button,
                         [button, name] { BottomSheet::of(button)->finish(name); });
        layout->addWidget(button);
    }
    return content;
}

// A window whose navigator shows a page with a field and a button over a first page with a
// button of its own (a control of another page, where a lost focus used to land).
struct PagedWindow {
    PagedWindow()
    {
        auto *first = new QWidget;
        auto *firstLayout = new QVBoxLayout(first);
        other = new QPushButton(QStringLiteral("other"));
        firstLayout->addWidget(other);
        navigator.setFirstPage(first);
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("pageField"));
        opener = new QPushButton(QStringLiteral("open"));
        opener->setObjectName(QStringLiteral("pageOpener"));
        layout->addWidget(field);
        layout->addWidget(opener);
        pushed = start(navigator.push(page));
        navigator.resize(800, 600);
        navigator.show();
        navigator.activateWindow();
    }
    Navigator navigator;
    QPointer<QWidget> page;
    QPushButton *other;
    QLineEdit *field;
    QPushButton *opener;
    std::shared_ptr<test::Outcome<QVariant>> pushed;
};

enum class Layer { Dialog, Sheet, Overlay };

// Opens a layer of the kind over the window of `anchor`; its close control.
QAbstractButton *openLayer(Layer kind, QWidget *anchor)
{
    switch (kind) {
    case Layer::Dialog: {
        auto *dialog = new PromptDialog(QStringLiteral("填写菜单"));
        auto *dish = new QLineEdit;
        dish->setObjectName(QStringLiteral("layerField"));
        dialog->contentLayout()->addWidget(dish);
        QAbstractButton *cancel = dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("layerClose"), 0);
        start(PromptDialog::present(anchor, dialog));
        return cancel;
    }
    case Layer::Sheet: {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *dish = new QLineEdit;
        dish->setObjectName(QStringLiteral("layerField"));
        auto *close = new QPushButton(QStringLiteral("关闭"));
        close->setObjectName(QStringLiteral("layerClose"));
        QObject::connect(close, &QPushButton::clicked, close, [close] { BottomSheet::of(close)->finish(); });
        layout->addWidget(dish);
        layout->addWidget(close);
        start(BottomSheet::open(anchor, content));
        return close;
    }
    case Layer::Overlay:
        return PhotoPreview::open(anchor, nullptr, PhotoPreview::Source::file(QStringLiteral("/nowhere.jpg")))
            ->findChild<QToolButton *>(QStringLiteral("photoPreviewClose"));
    }
    return nullptr;
}

// A form taller than any window, its fields in a scroll area of its own (as the longer forms
// hold them) and a note among them; the fields and buttons in the order Tab must visit them.
struct TallForm {
    explicit TallForm(Layer kind)
    {
        auto *fields = new QWidget;
        auto *column = new QVBoxLayout(fields);
        for (int i = 0; i < 4; ++i) {
            QWidget *field = i == 1 ? static_cast<QWidget *>(new QPlainTextEdit)
                             : i == 2 ? static_cast<QWidget *>(new QComboBox)
                                      : static_cast<QWidget *>(new QLineEdit);
            field->setObjectName(QStringLiteral("tallField%1").arg(i));
            field->setMinimumHeight(180);
            column->addWidget(field);
            order.append(field);
        }
        auto *inner = new QScrollArea;
        inner->setObjectName(QStringLiteral("tallInnerScroll"));
        inner->setWidgetResizable(true);
        inner->setWidget(fields);
        inner->setMinimumHeight(900);
        if (kind == Layer::Dialog) {
            auto *dialog = new PromptDialog(QStringLiteral("新建爆破警戒草稿"));
            dialog->setIcon(KitIcons::Shape::FactCheck, QColor(Qt::red));
            dialog->contentLayout()->addWidget(inner);
            order.append(dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("tallCancel"), 0));
            order.append(dialog->addButton(QStringLiteral("保存"), ButtonVariant::Filled, QStringLiteral("tallSave"), 1));
            content = dialog;
        } else {
            content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            layout->addWidget(new QLabel(QStringLiteral("选择")));
            layout->addWidget(inner);
            auto *close = new QPushButton(QStringLiteral("关闭"));
            close->setObjectName(QStringLiteral("tallClose"));
            QObject::connect(close, &QPushButton::clicked, close, [close] { BottomSheet::of(close)->finish(); });
            layout->addWidget(close);
            order.append(close);
        }
    }
    void open(QWidget *anchor, Layer kind)
    {
        if (kind == Layer::Dialog)
            start(PromptDialog::present(anchor, static_cast<PromptDialog *>(content.data())));
        else
            start(BottomSheet::open(anchor, content, {0.9, true, true}));
    }
    QPointer<QWidget> content;
    QList<QWidget *> order;
};

} // namespace

class TestOverlays : public QObject {
    Q_OBJECT

    QWidget *m_window = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        ModalBarrier::animationMs = 0;
        InputRules::install();
    }

    void init()
    {
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        auto *below = new QPushButton(QStringLiteral("below"));
        below->setObjectName(QStringLiteral("below"));
        layout->addWidget(below);
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("belowEdit"));
        layout->addWidget(edit);
        m_window->resize(800, 600);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void snackBarShowsAndReplacesMessages()
    {
        SnackBar *first = SnackBar::showMessage(m_window, QStringLiteral("保存成功"));
        QCOMPARE(SnackBar::current(m_window), first);
        auto *text = first->findChild<QLabel *>(QStringLiteral("snackBarText"));
        QCOMPARE(text->text(), QStringLiteral("保存成功"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(first->geometry().bottom() < m_window->height());
        QVERIFY(first->geometry().top() > m_window->height() / 2);

        QPointer<SnackBar> old(first);
        SnackBar *second = SnackBar::showMessage(m_window->findChild<QWidget *>(QStringLiteral("below")),
                                          QStringLiteral("当前无网络"), 600'000);
        QCOMPARE(SnackBar::current(m_window), second);
        QCOMPARE(second->message(), QStringLiteral("当前无网络"));
        QTRY_VERIFY(!old);
        QCOMPARE(m_window->findChildren<SnackBar *>().size(), 1);

        // A message goes by itself after its time.
        QPointer<SnackBar> brief(SnackBar::showMessage(m_window, QStringLiteral("已复制"), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!brief, 60'000);
        QVERIFY(!SnackBar::current(m_window));
    }

    void bottomSheetReturnsItsResult()
    {
        auto result = start(BottomSheet::open(m_window, makeChoices()));
        auto *sheet = m_window->findChild<BottomSheet *>();
        QVERIFY(sheet && sheet->isOpen());
        // The sheet lies at the bottom of the window.
        const QRect panel(sheet->mapTo(m_window, QPoint()), sheet->size());
        QCOMPARE(panel.bottom(), m_window->height() - 1);
        QVERIFY(panel.height() <= int(m_window->height() * 9.0 / 16.0));

        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("second")), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.toString(), QStringLiteral("second"));
        QTRY_VERIFY(!m_window->findChild<BottomSheet *>());
    }

    void bottomSheetDismissedGivesNothingAndBlocksThePageBelow()
    {
        int belowClicks = 0;
        auto *below = m_window->findChild<QPushButton *>(QStringLiteral("below"));
        connect(below, &QPushButton::clicked, this, [&belowClicks] { ++belowClicks; });
        auto result = start(BottomSheet::open(m_window, makeChoices(), {0.72, true, true}));

        // Tab stays inside the sheet.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(m_window->findChild<BottomSheet *>()->isAncestorOf(QApplication::focusWidget()));
        }

        // A click on the page below lands on the scrim and dismisses the sheet.
        QTest::mouseClick(m_window->findChild<ModalBarrier *>(), Qt::LeftButton, {},
                          below->mapTo(m_window, below->rect().center()));
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.isValid());
        QCOMPARE(belowClicks, 0);
    }

    void finishingTwiceKeepsTheFirstResult()
    {
        auto *content = new QLabel(QStringLiteral("x"));
        auto result = start(BottomSheet::open(m_window, content));
        BottomSheet *sheet = BottomSheet::of(content);
        sheet->finish(1);
        sheet->finish(2);
        QVERIFY(!sheet->isOpen());
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.toInt(), 1);
    }

    // A dialog, a sheet and a full-window overlay hold the focus while they are open: a focus
    // taken by the page below comes back, no key reaches the page (Alt+Left, the back button of
    // the mouse, Space on a page control), and closing gives the focus back to the control that
    // opened the layer, or to its page when that control went meanwhile, never to another page.
    void layersHoldAndGiveBackTheFocus_data()
    {
        QTest::addColumn<Layer>("kind");
        QTest::addColumn<bool>("openerGoes");
        for (const auto &[name, kind] : {std::pair{"dialog", Layer::Dialog}, std::pair{"sheet", Layer::Sheet},
                                         std::pair{"overlay", Layer::Overlay}}) {
            QTest::newRow(name) << kind << false;
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(", opener rebuilt"))) << kind << true;
        }
    }
    void layersHoldAndGiveBackTheFocus()
    {
        QFETCH(Layer, kind);
        QFETCH(bool, openerGoes);
        PagedWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.navigator));
        w.opener->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.opener);
        QAbstractButton *close = openLayer(kind, w.opener);
        QVERIFY(close);
        const auto inLayer = [] { return WindowLayer::of(QApplication::focusWidget()) || qobject_cast<WindowLayer *>(QApplication::focusWidget()); };
        QTRY_VERIFY(inLayer());
        if (kind != Layer::Overlay) {
            auto *field = w.navigator.findChild<QLineEdit *>(QStringLiteral("layerField"));
            field->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), field);
        }
        QWidget *inside = QApplication::focusWidget();

        // Something behind takes the focus (a page moved or rebuilt): it comes back.
        w.field->setFocus();
        QCOMPARE(QApplication::focusWidget(), inside);
        w.other->setFocus();
        QCOMPARE(QApplication::focusWidget(), inside);
        // Keys that would close the page go nowhere.
        QTest::keyClick(&w.navigator, Qt::Key_Left, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        QTest::mouseClick(&w.navigator, Qt::BackButton);
        QCOMPARE(w.navigator.currentPage(), w.page.data());

        if (openerGoes) delete w.opener; // the page rebuilt its row meanwhile
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!WindowLayer::topOf(&w.navigator));
        if (openerGoes)
            QTRY_COMPARE(QApplication::focusWidget(), w.page.data());
        else
            QTRY_COMPARE(QApplication::focusWidget(), w.opener);
        QCOMPARE(w.navigator.currentPage(), w.page.data());
    }

    // A dialog or sheet taller than the window opens at its top with the focus on its first
    // field, whatever the window's size; from there Tab visits every field and button in order
    // (a note included, typing nothing into it), Shift+Tab goes back, and Escape closes only the
    // top layer.
    void tallFormOpensAtItsTopAndWalksByKeyboard_data()
    {
        QTest::addColumn<Layer>("kind");
        QTest::addColumn<QSize>("size");
        for (const auto &[name, kind] : {std::pair{"dialog", Layer::Dialog}, std::pair{"sheet", Layer::Sheet}}) {
            for (const QSize size : {QSize(1366, 690), QSize(600, 620)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(name).arg(size.width()).arg(size.height())))
                    << kind << size;
        }
    }
    void tallFormOpensAtItsTopAndWalksByKeyboard()
    {
        QFETCH(Layer, kind);
        QFETCH(QSize, size);
        m_window->resize(size);
        TallForm form(kind);
        form.open(m_window, kind);
        auto *barrier = m_window->findChild<ModalBarrier *>();
        QVERIFY(barrier);
        auto *outer = barrier->findChild<QScrollArea *>(QStringLiteral("modalScroll"));
        auto *inner = barrier->findChild<QScrollArea *>(QStringLiteral("tallInnerScroll"));
        QTRY_VERIFY(outer->verticalScrollBar()->maximum() > 0 || inner->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(QApplication::focusWidget(), form.order.first());
        QCOMPARE(outer->verticalScrollBar()->value(), 0);
        QCOMPARE(inner->verticalScrollBar()->value(), 0);

        const auto *note = barrier->findChild<QPlainTextEdit *>();
        for (int i = 1; i < form.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), form.order.at(i));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // round to the first field
        QTRY_COMPARE(QApplication::focusWidget(), form.order.first());
        for (int i = form.order.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::focusWidget(), form.order.at(i));
        }
        QVERIFY(note->toPlainText().isEmpty());

        // A second layer over it: Escape closes that one only.
        QWidget *before = QApplication::focusWidget();
        auto *top = new PromptDialog(QStringLiteral("确认"));
        top->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("topCancel"), 0);
        auto topResult = start(PromptDialog::present(before, top));
        QTRY_VERIFY(WindowLayer::topOf(m_window) != barrier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(topResult->done);
        QTRY_COMPARE(WindowLayer::topOf(m_window), barrier);
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!WindowLayer::topOf(m_window));
    }

    // A time field in a dialog is one stop: Tab leaves it for the buttons and comes round,
    // Shift+Tab goes back to it; its text part is no stop of its own.
    void tabLeavesATimeFieldInADialog()
    {
        auto *dialog = new PromptDialog(QStringLiteral("选择时间"));
        auto *clock = new QTimeEdit(QTime(8, 30));
        clock->setDisplayFormat(QStringLiteral("HH:mm"));
        dialog->contentLayout()->addWidget(clock);
        QPushButton *cancel = dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("clockCancel"), 0);
        QPushButton *ok = dialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("clockOk"), 1);
        auto answer = start(PromptDialog::present(m_window, dialog));
        QTRY_COMPARE(QApplication::focusWidget(), clock);
        const QList<QWidget *> order{cancel, ok, clock};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(clock, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(cancel, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), clock);
        QTest::keyClick(clock, Qt::Key_Escape);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, 0);
    }

    // A dialog opened over another before that one has settled (one leading to the next) keeps
    // the focus: the one below never takes it back while it is covered.
    void aLayerOpenedAboveKeepsTheFocus()
    {
        auto *lower = new QDialog;
        auto *lowerEdit = new QLineEdit(lower);
        (new QVBoxLayout(lower))->addWidget(lowerEdit);
        auto *upper = new QDialog;
        auto *upperEdit = new QLineEdit(upper);
        (new QVBoxLayout(upper))->addWidget(upperEdit);
        auto lowerAnswer = start(ModalBarrier::showDialog(m_window, lower, [](int code) { return QVariant(code); }));
        auto upperAnswer = start(ModalBarrier::showDialog(m_window, upper, [](int code) { return QVariant(code); }));
        QCOMPARE(QApplication::focusWidget(), upperEdit);
        // The lower one settles on a later pass of the event loop.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), upperEdit);
        QTest::keyClick(upperEdit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), upperEdit);
        QTest::keyClick(upperEdit, Qt::Key_Escape);
        QTRY_VERIFY(upperAnswer->done);
        QVERIFY(!lowerAnswer->done);
        QTRY_COMPARE(QApplication::focusWidget(), lowerEdit);
        QTest::keyClick(lowerEdit, Qt::Key_Escape);
        QTRY_VERIFY(lowerAnswer->done);
    }

    // A dialog that names no default button: Enter in its line field presses its one filled
    // button; a default it names stays; with two filled buttons Enter chooses neither.
    void enterSubmitsADialogFromALineField_data()
    {
        QTest::addColumn<QStringList>("variants"); // filled, text, outlined; "*" marks a named default
        QTest::addColumn<int>("expected");         // the code Enter gives, or -1 for none
        QTest::newRow("one filled") << QStringList{"text", "filled"} << 1;
        QTest::newRow("filled first") << QStringList{"filled", "outlined"} << 0;
        QTest::newRow("named default kept") << QStringList{"filled", "outlined*"} << 1;
        QTest::newRow("two filled, none chosen") << QStringList{"filled", "filled"} << -1;
        QTest::newRow("no filled button") << QStringList{"text", "outlined"} << -1;
    }
    void enterSubmitsADialogFromALineField()
    {
        QFETCH(QStringList, variants);
        QFETCH(int, expected);
        auto *dialog = new QDialog;
        auto *layout = new QVBoxLayout(dialog);
        auto *edit = new QLineEdit;
        layout->addWidget(edit);
        for (int i = 0; i < variants.size(); ++i) {
            QString variant = variants.at(i);
            auto *button = new QPushButton(QStringLiteral("按钮%1").arg(i));
            if (variant.endsWith(u'*')) {
                variant.chop(1);
                button->setDefault(true);
            }
            Theme::setButtonVariant(button, variant == QLatin1String("filled") ? ButtonVariant::Filled
                                            : variant == QLatin1String("text") ? ButtonVariant::Text
                                                                               : ButtonVariant::Outlined);
            // Each button ends the dialog with its own code, from 10 up.
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(10 + i); });
            layout->addWidget(button);
        }
        auto answer = start(ModalBarrier::showDialog(m_window, dialog, [](int code) { return QVariant(code); }));
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, "A-3");
        QTest::keyClick(edit, Qt::Key_Return);
        if (expected >= 0) {
            QTRY_VERIFY(answer->done);
            QCOMPARE(answer->value.toInt(), 10 + expected);
            return;
        }
        QVERIFY(!answer->done);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value.toInt(), int(QDialog::Rejected));
    }

    // A page that ends while its dialog is open (a module removed by new rights, a sign-out):
    // the dialog closes and says why, its opener gets nothing.
    void dialogOfAPageThatEndsSaysWhy()
    {
        SnackBar::defaultDurationMs = 600'000;
        PagedWindow w;
        auto *dialog = new PromptDialog(QStringLiteral("填写菜单"));
        dialog->addButton(QStringLiteral("发布菜单"), ButtonVariant::Filled, QStringLiteral("publish"), 1);
        auto answer = start(PromptDialog::present(w.opener, dialog));
        QTRY_VERIFY(WindowLayer::topOf(&w.navigator));
        w.navigator.pop();
        delete w.page;
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->value, 0);
        QTRY_VERIFY(!WindowLayer::topOf(&w.navigator));
        QVERIFY(SnackBar::current(&w.navigator));
        QCOMPARE(SnackBar::current(&w.navigator)->message(), ModalBarrier::openerGoneText());
    }

    // A preview deleted with its window, never closed: whoever awaits it goes on.
    void windowEndingUnderAnOpenPreviewEndsTheWait()
    {
        auto ended = std::make_shared<bool>(false);
        startDetached([](QWidget *anchor, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await PhotoPreview::showPreview(anchor, nullptr, PhotoPreview::Source::file(QStringLiteral("/nowhere.jpg")),
                                               QString());
            *ended = true;
        }(m_window, ended));
        QVERIFY(m_window->findChild<PhotoPreview *>());
        delete m_window;
        m_window = nullptr;
        QTRY_VERIFY(*ended);
    }

    void windowEndingUnderAnOpenSheetGivesNothing()
    {
        auto result = start(BottomSheet::open(m_window, makeChoices()));
        delete m_window;
        m_window = nullptr;
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value.isValid());
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
