#include "widgets/chip.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/segmented_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace tavik;

class TestKitControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchBoxEmitsEveryEditAndTheSearchAction()
    {
        OpsSearchBox box(QStringLiteral("搜索设备"));
        box.show();
        QSignalSpy changed(&box, &OpsSearchBox::changed);
        QSignalSpy submitted(&box, &OpsSearchBox::submitted);
        QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("ab"));
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("a"));
        // A text set by the program is not an edit.
        box.setText(QStringLiteral("preset"));
        QCOMPARE(changed.count(), 3);
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toString(), QStringLiteral("preset"));
    }

    void readOnlySearchBoxIsAnEntryThatReportsTaps()
    {
        OpsSearchBox box(QStringLiteral("搜索"));
        box.setReadOnly(true);
        box.show();
        QSignalSpy tapped(&box, &OpsSearchBox::tapped);
        QSignalSpy changed(&box, &OpsSearchBox::changed);
        QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(tapped.count(), 3);
        QCOMPARE(changed.count(), 0);
        QVERIFY(box.text().isEmpty());
    }

    void cardReactsToTapsOnlyWhenTappable()
    {
        OpsCard card(new QLabel(QStringLiteral("卡片")));
        card.resize(200, 80);
        card.show();
        QSignalSpy tapped(&card, &OpsCard::tapped);
        QTest::mouseClick(&card, Qt::LeftButton);
        QCOMPARE(tapped.count(), 0);
        card.setTappable(true);
        QTest::mouseClick(&card, Qt::LeftButton);
        QTest::keyClick(&card, Qt::Key_Return);
        QCOMPARE(tapped.count(), 2);
        // A press that leaves the card before the release is no tap.
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(500, 500));
        QCOMPARE(tapped.count(), 2);
    }

    void segmentedButtonKeepsExactlyOneSelected()
    {
        SegmentedButton segments;
        segments.addSegment(QStringLiteral("zh"), QStringLiteral("简体中文"), true);
        segments.addSegment(QStringLiteral("en"), QStringLiteral("English"), true);
        segments.addSegment(QStringLiteral("fr"), QStringLiteral("Français"), true);
        segments.setSelected(QStringLiteral("zh"));
        segments.show();
        QSignalSpy chosen(&segments, &SegmentedButton::selectionChanged);

        QTest::mouseClick(segments.segment(QStringLiteral("fr")), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("fr"));
        // Clicking the selected segment again neither unselects it nor announces anything.
        QTest::mouseClick(segments.segment(QStringLiteral("fr")), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(segments.selected(), QStringLiteral("fr"));
        int checked = 0;
        for (const QString &value : segments.values()) checked += segments.segment(value)->isChecked();
        QCOMPARE(checked, 1);

        segments.setSelected(QStringLiteral("en"));
        QCOMPARE(chosen.count(), 1);
        QVERIFY(segments.segment(QStringLiteral("en"))->isChecked());
        QVERIFY(!segments.segment(QStringLiteral("fr"))->isChecked());
    }

    void chipTogglesItsSelection()
    {
        Chip chip(QStringLiteral("待审批"));
        chip.show();
        QSignalSpy toggled(&chip, &Chip::toggled);
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(chip.isChecked());
        QTest::keyClick(&chip, Qt::Key_Space);
        QVERIFY(!chip.isChecked());
        QCOMPARE(toggled.count(), 2);
    }
};

QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
