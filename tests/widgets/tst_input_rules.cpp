// The kit's application-wide input rules: the wheel over a closed value control scrolls what
// holds it, focused or not; Enter activates the focused button; the focus of a control that
// goes stays on its page; a calendar speaks the display language; Tab leaves a note (Ctrl+Tab
// types a tab there) and a picker, and Enter confirms a picker.
#include "l10n/translation_catalog.h"
#include "support/test_waits.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/polish_hook.h"
#include "widgets/card_action_keys.h"
#include "widgets/input_rules.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QSpinBox>
#include <QListView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

using namespace tavik;

namespace {

// A wheel turn over the middle of `w`, delivered as the platform does: to the widget under the
// pointer (a drop-down's own field, say), and on to its parents while they ignore it.
void wheelDown(QWidget *w)
{
    const QPoint middle(w->width() / 2, w->height() / 2);
    QWidget *target = w->childAt(middle) ? w->childAt(middle) : w;
    const QPointF at = target->mapFrom(w, middle);
    QWheelEvent event(at, w->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event); // as QTest sends its mouse events: sendEvent() is never spontaneous
}

// A tall form in a scroll area with value controls near its top.
struct Form {
    Form()
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        // The focus starts in a field above, as in a form being filled in.
        field = new QLineEdit;
        column->addWidget(field);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        auto *spin = new QSpinBox;
        spin->setRange(0, 10);
        spin->setValue(5);
        auto *date = new QDateEdit(QDate(2026, 12, 15));
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 10);
        slider->setValue(5);
        controls = {{combo, [combo] { return combo->currentIndex(); }},
                    {spin, [spin] { return spin->value(); }},
                    {date, [date] { return int(date->date().toJulianDay()); }},
                    {slider, [slider] { return slider->value(); }}};
        for (const auto &[control, value] : controls) column->addWidget(control);
        column->addSpacing(3000);
        scroll.setWidget(body);
        scroll.setWidgetResizable(true);
        scroll.resize(400, 300);
        scroll.show();
        QApplication::setActiveWindow(&scroll);
    }
    QScrollArea scroll;
    QLineEdit *field;
    QList<std::pair<QWidget *, std::function<int()>>> controls;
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

    // A closed drop-down, spin box, date field or slider never changes under the wheel, even
    // with the focus (it keeps it after a choice): the form scrolls instead.
    void wheelScrollsTheFormOverAValueControl_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("focused");
        for (const auto &[index, name] : {std::pair{0, "drop-down"}, std::pair{1, "spin box"}, std::pair{2, "date field"},
                                          std::pair{3, "slider"}}) {
            QTest::newRow(name) << index << false;
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(" with the focus"))) << index << true;
        }
    }
    void wheelScrollsTheFormOverAValueControl()
    {
        QFETCH(int, control);
        QFETCH(bool, focused);
        Form form;
        const auto &[widget, value] = form.controls.at(control);
        QTRY_VERIFY(form.scroll.verticalScrollBar()->maximum() > 0);
        QWidget *focus = focused ? widget : static_cast<QWidget *>(form.field);
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        const int initial = value();
        // The wheel never gives the focus to the control.
        QVERIFY(widget->focusPolicy() != Qt::WheelFocus);

        wheelDown(widget);
        QCOMPARE(value(), initial);
        QVERIFY(form.scroll.verticalScrollBar()->value() > 0);
        QVERIFY(focus->hasFocus());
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

    // A button that a page hides or deletes after its action (a row rebuilt) leaves the focus on
    // its page, not on the next control of the window in another pane (the rail's account button),
    // and the list that holds it stays where it was read; the button made anew or shown again gets
    // the focus back, and a button gone for good hands it to its neighbour.
    void focusOfAControlThatGoesStaysOnItsPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden") << QStringLiteral("hidden");
        QTest::newRow("deleted") << QStringLiteral("deleted");
        QTest::newRow("rebuilt") << QStringLiteral("rebuilt");
        QTest::newRow("shown again") << QStringLiteral("shown again");
    }
    void focusOfAControlThatGoesStaysOnItsPage()
    {
        QFETCH(QString, how);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *navigator = new Navigator;
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        auto *area = new QScrollArea;
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        QPointer<QPushButton> claim;
        for (int i = 0; i < 30; ++i) {
            auto *b = new QPushButton(QStringLiteral("接单 %1").arg(i));
            b->setObjectName(i == 12 ? QStringLiteral("refreshButton") : QStringLiteral("claimButton"));
            if (i == 12) claim = b;
            rows->addWidget(b);
        }
        area->setWidget(list);
        area->setWidgetResizable(true);
        pageLayout->addWidget(area);
        navigator->setFirstPage(page);
        auto *avatar = new QPushButton(QStringLiteral("账户"));
        row->addWidget(navigator);
        row->addWidget(avatar);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        area->ensureWidgetVisible(claim);
        claim->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), claim.data());
        const int position = area->verticalScrollBar()->value();

        if (how == QLatin1String("deleted")) {
            delete claim;
        } else {
            claim->hide();
            if (how == QLatin1String("rebuilt")) {
                const int at = rows->indexOf(claim);
                claim->deleteLater();
                auto *made = new QPushButton(QStringLiteral("刷新"));
                made->setObjectName(QStringLiteral("refreshButton"));
                rows->insertWidget(at, made);
                claim = made;
            }
        }
        if (how == QLatin1String("rebuilt")) {
            QTRY_COMPARE(QApplication::focusWidget(), claim.data());
        } else if (how == QLatin1String("deleted")) {
            // Gone for good: the row next to it, on the same page.
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String("claimButton"));
            QVERIFY(list->isAncestorOf(QApplication::focusWidget()));
        } else {
            // Hidden, it may come back: the page waits for it.
            QTRY_COMPARE(QApplication::focusWidget(), page);
            QVERIFY(QApplication::focusWidget() != avatar);
            if (how == QLatin1String("shown again")) {
                claim->show();
                QTRY_COMPARE(QApplication::focusWidget(), claim.data());
            }
        }
        QCOMPARE(area->verticalScrollBar()->value(), position);
    }

    // Tab and Shift+Tab leave a table, a grid of cards made by a delegate and a plain list:
    // the arrows move inside; and whatever takes the focus below the fold of a scroll area
    // (any, not only the kit's own) is scrolled into view.
    void tabLeavesEveryTableAndTheFocusIsSeen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("table") << QStringLiteral("table");
        QTest::newRow("table acting on keys") << QStringLiteral("keys");
        QTest::newRow("list") << QStringLiteral("list");
    }
    void tabLeavesEveryTableAndTheFocusIsSeen()
    {
        QFETCH(QString, kind);
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *before = new QPushButton(QStringLiteral("前"));
        column->addWidget(before);
        QStandardItemModel model(6, 4);
        QAbstractItemView *view = nullptr;
        if (kind == QLatin1String("list")) {
            view = new QListView;
        } else {
            view = new QTableView;
            if (kind == QLatin1String("keys")) CardActionKeys::activateWithKeys(view, [](const QModelIndex &) {});
        }
        view->setModel(&model);
        view->setFixedHeight(200);
        column->addWidget(view);
        for (int i = 0; i < 12; ++i) column->addSpacing(60);
        auto *after = new QPushButton(QStringLiteral("后"));
        column->addWidget(after);
        area->setWidget(content);
        area->setWidgetResizable(true);
        outer->addWidget(area);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!view->tabKeyNavigation());

        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), after);
        // Below the fold when it took the focus: in view now.
        const QRect shown(after->mapTo(area->viewport(), QPoint(0, 0)), after->size());
        QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.y()).arg(shown.bottom())));
        QTest::keyClick(after, Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(view, Qt::Key_Backtab);
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QCOMPARE(area->verticalScrollBar()->value(), 0);
    }

    // A control given the focus in content that has just replaced the old (a page rebuilt after a
    // reload, its focus carried over) is scrolled into view once that content is laid out.
    void focusInNewContentIsSeen()
    {
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *host = new QWidget;
        auto *hostColumn = new QVBoxLayout(host);
        area->setWidget(host);
        outer->addWidget(area);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The new body goes into the shown page's layout; its focus is set before the layout runs.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < 12; ++i) column->addWidget(new QPushButton(QString::number(i)));
        auto *last = new QPushButton(QStringLiteral("后"));
        column->addWidget(last);
        hostColumn->addWidget(content);
        content->show();
        last->setFocus(Qt::OtherFocusReason);
        const auto seen = [&] {
            const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
            return last->y() > area->viewport()->height() && area->viewport()->rect().contains(shown);
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen(), ::tavik::testing::kHangGuardMs);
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

    // Tab and Shift+Tab leave a multi-line field as they leave a line; Ctrl+Tab types a tab.
    void tabLeavesANote_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain note") << false;
        QTest::newRow("rich note") << true;
    }
    void tabLeavesANote()
    {
        QFETCH(bool, rich);
        QDialog dialog;
        auto *column = new QVBoxLayout(&dialog);
        auto *before = new QLineEdit;
        QWidget *note = rich ? static_cast<QWidget *>(new QTextEdit) : static_cast<QWidget *>(new QPlainTextEdit);
        auto *after = new QPushButton(QStringLiteral("OK"));
        for (QWidget *w : {static_cast<QWidget *>(before), note, static_cast<QWidget *>(after)}) column->addWidget(w);
        const auto text = [note, rich] {
            return rich ? static_cast<QTextEdit *>(note)->toPlainText() : static_cast<QPlainTextEdit *>(note)->toPlainText();
        };
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), note);
        QTest::keyClicks(note, QStringLiteral("ab"));
        QTest::keyClick(note, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(note, QStringLiteral("c"));
        QCOMPARE(text(), QStringLiteral("ab\tc"));
        QCOMPARE(QApplication::focusWidget(), note);

        QTest::keyClick(note, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), note);
        QTest::keyClick(note, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), before);
        QCOMPARE(text(), QStringLiteral("ab\tc")); // Tab typed nothing
    }

    // A date or time picker in a dialog: the arrows move the value, Enter presses the dialog's
    // default button, Tab leaves the picker for the buttons, Escape rejects the dialog.
    void pickerConfirmsWithEnterAndLeavesWithTab_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        for (const char *kind : {"date", "time"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Enter").arg(kind))) << kind << int(Qt::Key_Return) << int(QDialog::Accepted);
            QTest::newRow(qPrintable(QStringLiteral("%1, keypad Enter").arg(kind))) << kind << int(Qt::Key_Enter) << int(QDialog::Accepted);
            QTest::newRow(qPrintable(QStringLiteral("%1, Escape").arg(kind))) << kind << int(Qt::Key_Escape) << int(QDialog::Rejected);
        }
    }
    void pickerConfirmsWithEnterAndLeavesWithTab()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, expected);
        for (const bool viaTab : {false, true}) {
            QDialog dialog;
            auto *column = new QVBoxLayout(&dialog);
            QCalendarWidget *calendar = nullptr;
            QTimeEdit *clock = nullptr;
            if (kind == QLatin1String("date")) {
                calendar = new QCalendarWidget;
                calendar->setSelectedDate(QDate(2026, 12, 15));
                column->addWidget(calendar);
            } else {
                clock = new QTimeEdit(QTime(8, 30));
                clock->setDisplayFormat(QStringLiteral("HH:mm"));
                column->addWidget(clock);
            }
            auto *cancel = new QPushButton(QStringLiteral("Cancel"));
            cancel->setAutoDefault(false);
            connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
            auto *ok = new QPushButton(QStringLiteral("OK"));
            ok->setAutoDefault(false);
            ok->setDefault(true);
            connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
            column->addWidget(cancel);
            column->addWidget(ok);
            QSignalSpy finished(&dialog, &QDialog::finished);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));

            QWidget *picker = calendar ? static_cast<QWidget *>(calendar->findChild<QTableView *>()) : clock;
            picker->setFocus();
            QTRY_VERIFY(picker->hasFocus());
            QTest::keyClick(picker, calendar ? Qt::Key_Right : Qt::Key_Up);
            if (calendar) QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 16));
            else QVERIFY(clock->time() != QTime(8, 30));

            if (viaTab) {
                // One Tab leaves for the buttons (a time field's arrows walk its sections).
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QTRY_VERIFY(cancel->hasFocus());
                QTest::keyClick(cancel, Qt::Key_Backtab, Qt::ShiftModifier);
                QWidget *holder = calendar ? static_cast<QWidget *>(calendar) : clock;
                QTRY_VERIFY(QApplication::focusWidget() == holder || holder->isAncestorOf(QApplication::focusWidget()));
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), expected);
            if (calendar) QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 16));
        }
    }

    // The kit's one application-wide hook: the handler added last runs first, each sees only its
    // event types, one that takes an event stops it there, and a handler whose owner goes while
    // an event is handed out (a key that closes a window) is not called and is removed.
    void hookHandsEventsToItsHandlersInTurn()
    {
        const int before = PolishHook::handlerCount();
        QStringList calls;
        bool take = false;
        bool dropFirst = false;
        auto *first = new QObject;
        auto *second = new QObject;
        auto *third = new QObject;
        PolishHook::add(first, {QEvent::Polish, QEvent::Hide}, [&calls](QObject *, QEvent *) {
            calls << QStringLiteral("first");
            return false;
        });
        PolishHook::add(second, {QEvent::Polish}, [&calls, &take](QObject *, QEvent *) {
            calls << QStringLiteral("second");
            return take;
        });
        PolishHook::add(third, {QEvent::Polish}, [&calls, &dropFirst, &first](QObject *, QEvent *) {
            calls << QStringLiteral("third");
            if (dropFirst) {
                delete first;
                first = nullptr;
            }
            return false;
        });
        QCOMPARE(PolishHook::handlerCount(), before + 3);
        const auto send = [&calls](QEvent::Type type) {
            calls.clear();
            QObject target;
            QEvent event(type);
            QCoreApplication::sendEvent(&target, &event);
            return calls.join(u',');
        };
        QCOMPARE(send(QEvent::Polish), QStringLiteral("third,second,first"));
        QCOMPARE(send(QEvent::Hide), QStringLiteral("first"));
        QCOMPARE(send(QEvent::Show), QString());
        take = true;
        QCOMPARE(send(QEvent::Polish), QStringLiteral("third,second"));
        take = false;
        dropFirst = true;
        QCOMPARE(send(QEvent::Polish), QStringLiteral("third,second"));
        QCOMPARE(PolishHook::handlerCount(), before + 2);
        QCOMPARE(send(QEvent::Hide), QString());
        delete second;
        delete third;
        QCOMPARE(PolishHook::handlerCount(), before);
        QCOMPARE(send(QEvent::Polish), QString());
    }
};

QTEST_MAIN(TestInputRules)
#include "tst_input_rules.moc"
