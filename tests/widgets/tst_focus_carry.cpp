// A rebuild keeps the keyboard focus on the same control of the new content.
#include "widgets/focus_carry.h"
#include "widgets/index_list_model.h"
#include "widgets/lazy_card_list_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace tavik;

namespace {

// Content with three segments of one name and one button of its own.
QWidget *content()
{
    // The widget has no parent here; the scroll area that receives it through setWidget() takes
    // ownership, and the layout makes the buttons its children.
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    for (const char *text : {"A", "B", "C"}) {
        auto *segment = new QPushButton(QString::fromLatin1(text));
        segment->setObjectName(QStringLiteral("segment"));
        layout->addWidget(segment);
    }
    auto *other = new QPushButton(QStringLiteral("other"));
    other->setObjectName(QStringLiteral("other"));
    layout->addWidget(other);
    return w;
}

// Replaces the area's content as the pages do, carrying the focus.
QWidget *rebuild(QScrollArea &area)
{
    // Made while the old content is still in place, because taking that content out of the area
    // also takes the focus from it.
    const FocusCarry focus(area.widget());
    QWidget *next = content();
    // takeWidget() gives ownership back, so the old content has to be deleted here. deleteLater()
    // puts that off until the event loop runs, so old and new buttons exist side by side while the
    // focus is restored.
    if (QWidget *old = area.takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    area.setWidget(next);
    // Comes after setWidget(), since the new content must be in the active window before one of
    // its buttons can become the application's focus widget.
    focus.restore(next);
    return next;
}

} // namespace

// Covers two ways of keeping the focus: FocusCarry wrapped around a swap of content, and a card
// list that finds the record again by its key. Each test first waits for an active window, as
// QApplication::focusWidget() reports only the focus of that window.
class TestFocusCarry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void carriesToTheNamesake_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ordinal");
        // The ordinal counts among the buttons of one name: 1 is the segment "B", 2 is "C".
        QTest::newRow("second of three") << QStringLiteral("segment") << 1;
        QTest::newRow("last of three") << QStringLiteral("segment") << 2;
        QTest::newRow("one of its own") << QStringLiteral("other") << 0;
    }
    void carriesToTheNamesake()
    {
        QFETCH(QString, name);
        QFETCH(int, ordinal);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *outside = new QPushButton(QStringLiteral("outside"));
        layout->addWidget(outside);
        auto *area = new QScrollArea;
        layout->addWidget(area);
        area->setWidget(content());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        area->widget()->findChildren<QPushButton *>(name).at(ordinal)->setFocus();
        QWidget *next = rebuild(*area);
        // Looked up in the new content, so a focus left on the old button, which is not yet
        // deleted, would fail.
        QCOMPARE(QApplication::focusWidget(), next->findChildren<QPushButton *>(name).at(ordinal));
    }

    // Focus outside the replaced content stays where it is.
    void leavesOtherFocusAlone()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *outside = new QPushButton(QStringLiteral("outside"));
        layout->addWidget(outside);
        auto *area = new QScrollArea;
        layout->addWidget(area);
        area->setWidget(content());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        outside->setFocus();
        rebuild(*area);
        QCOMPARE(QApplication::focusWidget(), outside);
    }

    // A card list read again (records renumbered, reordered, one gone): the focus goes to the same
    // control of the same record's card, found by its key; with the record gone, to the card now
    // at its row.
    void cardListCarriesByRecordKey_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("control");
        QTest::newRow("same order") << QStringList{"a", "b", "c", "d"} << QStringLiteral("b") << QStringLiteral("like");
        // Record b moves from row 1 to row 3 and row 1 now holds a, so following the row instead
        // of the key would fail.
        QTest::newRow("a record added before it") << QStringList{"n", "a", "c", "b", "d"} << QStringLiteral("b") << QStringLiteral("like");
        QTest::newRow("moved to the top") << QStringList{"b", "a", "c", "d"} << QStringLiteral("b") << QStringLiteral("like");
        // Row 1, where b was, now holds c. The focus is expected on that card's first button,
        // "open", and not on "like", where it was before.
        QTest::newRow("the record gone") << QStringList{"a", "c", "d"} << QStringLiteral("c") << QStringLiteral("open");
    }
    void cardListCarriesByRecordKey()
    {
        QFETCH(QStringList, after);
        QFETCH(QString, card);
        QFETCH(QString, control);
        QStringList records{"a", "b", "c", "d"};
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *model = new IndexListModel(&window);
        // The key function and the card builder hold the list by reference, so assigning it later
        // changes what both answer. It is declared before the window and so outlives the model and
        // the list.
        model->setRecordKey([&records](int i) { return records.value(i); });
        auto *list = new LazyCardListView([&records, model](int row, int) -> QWidget * {
            auto *c = new QWidget;
            // A row is turned into a record index through the model, then into the key that marks
            // the card for cardOf().
            c->setProperty("key", records.value(model->rows().value(row, -1)));
            auto *l = new QVBoxLayout(c);
            for (const char *name : {"open", "like"}) {
                auto *b = new QPushButton(QString::fromLatin1(name));
                b->setObjectName(QString::fromLatin1(name));
                l->addWidget(b);
            }
            return c;
        });
        list->setModel(model);
        layout->addWidget(list);
        // Row i always shows record i, so two lists of four records both give 0, 1, 2, 3, and only
        // the key tells that a record has moved.
        const auto rowsOf = [](const QStringList &r) {
            QList<int> rows;
            for (int i = 0; i < r.size(); ++i) rows << i;
            return rows;
        };
        model->setRows(rowsOf(records));
        window.resize(300, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto cardOf = [](const QWidget *w) {
            // Climbs from the focused button to the nearest widget with a key; no focus, or a
            // focus outside the cards, gives an empty string.
            for (; w; w = w->parentWidget())
                if (w->property("key").isValid()) return w->property("key").toString();
            return QString();
        };
        QTRY_VERIFY(list->card(1));
        list->card(1)->findChild<QPushButton *>(QStringLiteral("like"))->setFocus();
        QCOMPARE(cardOf(QApplication::focusWidget()), QStringLiteral("b"));

        // The records change first, because the keys and the new cards are read from them. The old
        // cards are then discarded, as they show the earlier records even where the row numbers
        // stay the same.
        records = after;
        list->discardCards();
        model->setRows(rowsOf(records));
        // Waits, since the new cards may be built later. Once a key matches, the focus widget is
        // known to exist and its name can be read.
        QTRY_COMPARE(cardOf(QApplication::focusWidget()), card);
        QCOMPARE(QApplication::focusWidget()->objectName(), control);
    }
};

QTEST_MAIN(TestFocusCarry)
#include "tst_focus_carry.moc"
