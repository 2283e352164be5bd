// The kit's application-wide input rules: the wheel over a value control scrolls what holds
// it unless the control has the focus; Enter activates the focused button; a calendar speaks
// the display language.
#include "l10n/translation_catalog.h"
#include "l10n/translation_runtime.h"
#include "widgets/input_rules.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace tavik;

namespace {

void wheelDown(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// A tall form in a scroll area with a drop-down and a spin box near its top.
struct Form {
    Form()
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        // The focus starts in a field above, as in a form being filled in.
        field = new QLineEdit;
        column->addWidget(field);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        spin = new QSpinBox;
        spin->setRange(0, 10);
        spin->setValue(5);
        column->addWidget(combo);
        column->addWidget(spin);
        column->addSpacing(3000);
        scroll.setWidget(body);
        scroll.setWidgetResizable(true);
        scroll.resize(400, 300);
        scroll.show();
        QApplication::setActiveWindow(&scroll);
    }
    QScrollArea scroll;
    QLineEdit *field;
    QComboBox *combo;
    QSpinBox *spin;
};

} // namespace

class TestInputRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InputRules::install();
        InputRules::install(); // once only
        QVERIFY(InputRules::isInstalled());
    }

    void wheelChangesAValueOnlyWithFocus_data()
    {
        QTest::addColumn<bool>("spinBox");
        QTest::newRow("drop-down") << false;
        QTest::newRow("spin box") << true;
    }
    void wheelChangesAValueOnlyWithFocus()
    {
        QFETCH(bool, spinBox);
        Form form;
        QWidget *control = spinBox ? static_cast<QWidget *>(form.spin) : form.combo;
        const auto value = [&] { return spinBox ? form.spin->value() : form.combo->currentIndex(); };
        QTRY_VERIFY(form.scroll.verticalScrollBar()->maximum() > 0);
        form.field->setFocus();
        QTRY_VERIFY(form.field->hasFocus());
        const int initial = value();
        // The wheel never gives the focus to the control.
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);

        wheelDown(control);
        QCOMPARE(value(), initial);
        QVERIFY(form.scroll.verticalScrollBar()->value() > 0);

        form.scroll.verticalScrollBar()->setValue(0);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        const int before = value();
        wheelDown(control);
        QVERIFY(value() != before);
        QCOMPARE(form.scroll.verticalScrollBar()->value(), 0);
    }

    void enterActivatesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("space as before") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("ctrl+return is no click") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    }
    void enterActivatesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        // A plain button, a dialog's button that is not its default, and a check box.
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *plain = new QPushButton(QStringLiteral("甲"));
        plain->setAutoDefault(false);
        auto *other = new QPushButton(QStringLiteral("乙"));
        other->setDefault(true);
        auto *check = new QCheckBox(QStringLiteral("丙"));
        layout->addWidget(plain);
        layout->addWidget(other);
        layout->addWidget(check);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(plain), static_cast<QAbstractButton *>(check)}) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QSignalSpy defaultClicked(other, &QAbstractButton::clicked);
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(clicked.count(), clicks);
            if (key != Qt::Key_Space && clicks == 1) QCOMPARE(defaultClicked.count(), 0);
        }
        QVERIFY(dialog.isVisible());
    }

    // A button that a page hides after its action (a row rebuilt) leaves the focus on its page,
    // not on the next control of the window in another pane (the rail's account button).
    void focusOfAHiddenButtonStaysOnItsPage()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *navigator = new Navigator;
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        auto *field = new QLineEdit;
        auto *claim = new QPushButton(QStringLiteral("接单"));
        pageLayout->addWidget(field);
        pageLayout->addWidget(claim);
        navigator->setFirstPage(page);
        auto *avatar = new QPushButton(QStringLiteral("账户"));
        row->addWidget(navigator);
        row->addWidget(avatar);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        claim->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), claim);
        claim->hide();
        QVERIFY(QApplication::focusWidget() != avatar);
        QVERIFY(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);
    }

    // Month and weekday names follow the display language, the week starts on Monday, and the
    // marked cell is the selected day (a Monday-first locale once marked the day after it).
    void calendarSpeaksTheDisplayLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("fr") << QStringLiteral("fr");
    }
    void calendarSpeaksTheDisplayLanguage()
    {
        QFETCH(QString, language);
        const QLocale locale = TranslationCatalog::localeFor(language);
        TranslationRuntime::setActiveLocale(locale);
        const QDate day(2026, 12, 15); // a Tuesday
        QCalendarWidget calendar;
        calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader); // as the pickers show it
        calendar.setSelectedDate(day);
        calendar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendar));
        TranslationRuntime::setActiveLocale(TranslationCatalog::localeFor(QStringLiteral("en")));

        QCOMPARE(calendar.locale().language(), locale.language());
        QCOMPARE(calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text(),
                 locale.standaloneMonthName(12));
        auto *view = calendar.findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QAbstractItemModel *model = view->model();
        QCOMPARE(model->index(0, 0).data().toString(), locale.dayName(1, QLocale::ShortFormat));
        QCOMPARE(model->index(0, 6).data().toString(), locale.dayName(7, QLocale::ShortFormat));
        QCOMPARE(calendar.selectedDate(), day);
        QCOMPARE(view->currentIndex().column(), 1); // Tuesday
        QCOMPARE(view->currentIndex().data().toInt(), 15);
        QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(view->selectionModel()->selectedIndexes().first().data().toInt(), 15);
    }
};

QTEST_MAIN(TestInputRules)
#include "tst_input_rules.moc"
