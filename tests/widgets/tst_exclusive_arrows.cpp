// The arrows in a group of one choice of the kit (segments, area chips) move the focus to the
// neighbour before choosing it, so a page that rebuilds on the choice finds the focus on the
// new choice; at either end they choose nothing.
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/labelled_button.h"
#include "widgets/segmented_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tavik;

namespace {

struct Row {
    std::unique_ptr<QWidget> window;
    QList<QAbstractButton *> buttons;
    int choices = 0;
    int focusedAtSignal = -1; // index of the button with the focus when the choice was told
};

void noteChoice(Row &row)
{
    ++row.choices;
    row.focusedAtSignal = int(row.buttons.indexOf(qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
}

std::unique_ptr<Row> makeRow(const QString &kind)
{
    auto row = std::make_unique<Row>();
    row->window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(row->window.get());
    Row *r = row.get();
    if (kind == QLatin1String("segments")) {
        auto *segments = new SegmentedButton;
        for (const char *v : {"a", "b", "c"}) segments->addSegment(QString::fromLatin1(v), QString::fromLatin1(v), true);
        segments->setSelected(QStringLiteral("a"));
        for (const QString &v : segments->values()) row->buttons << segments->segment(v);
        QObject::connect(segments, &SegmentedButton::selectionChanged, segments, [r] { noteChoice(*r); });
        layout->addWidget(segments);
    } else {
        auto *chips = new AreaChipRow({{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}});
        row->buttons << chips->chip(std::nullopt) << chips->chip(1) << chips->chip(3);
        QObject::connect(chips, &AreaChipRow::selectionChanged, chips, [r] { noteChoice(*r); });
        layout->addWidget(chips);
    }
    row->window->show();
    return row;
}

} // namespace

class TestExclusiveArrows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusBeforeChoice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("segments") << QStringLiteral("segments");
        QTest::newRow("area chips") << QStringLiteral("chips");
    }
    void focusBeforeChoice()
    {
        QFETCH(QString, kind);
        std::unique_ptr<Row> row = makeRow(kind);
        QVERIFY(QTest::qWaitForWindowExposed(row->window.get()));
        QCOMPARE(row->buttons.size(), 3);
        row->window->activateWindow();
        row->buttons.at(0)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->buttons.at(0)->hasFocus());

        // Left at the first end: nothing chosen.
        QTest::keyClick(row->buttons.at(0), Qt::Key_Left);
        QCOMPARE(row->choices, 0);
        QVERIFY(row->buttons.at(0)->isChecked() && row->buttons.at(0)->hasFocus());

        const struct {
            Qt::Key key;
            int chosen;
        } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}};
        int told = 0;
        for (const auto &step : steps) {
            QTest::keyClick(QApplication::focusWidget(), step.key);
            QCOMPARE(row->choices, ++told);
            QCOMPARE(row->focusedAtSignal, step.chosen);
            QVERIFY(row->buttons.at(step.chosen)->isChecked());
            QVERIFY(row->buttons.at(step.chosen)->hasFocus());
        }
        // Right at the last end after going there: nothing more.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(row->choices, told + 2);
        QVERIFY(row->buttons.at(2)->isChecked() && row->buttons.at(2)->hasFocus());
    }
};

QTEST_MAIN(TestExclusiveArrows)
#include "tst_exclusive_arrows.moc"
