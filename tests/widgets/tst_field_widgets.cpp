// The shared field widgets: the area chip row and the paste scanner frame.
#include "widgets/area_chip_row.h"
#include "widgets/chip.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"
#include "widgets/paste_scanner_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavik;

// Drives the area chip row and the paste scanner page through their controls and checks what each
// reports. The chip row stands alone and is read through its signal, its selected id and its
// passes() filter. The scanner page is pushed on a Navigator, and the outcome of that push tells
// whether the page closed and with what value. The metatype declared here is the type in which a
// signal spy's recorded argument is read back.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestFieldWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void areaChipRow()
    {
        // The ids are given out of order, 3 before 1, and the chips are found by object name, so
        // the test does not depend on their order in the row.
        AreaChipRow row({{3, QStringLiteral("北山矿区")}, {1, QStringLiteral("一号选矿厂")}});
        Chip *all = row.findChild<Chip *>(QStringLiteral("areaChip_all"));
        Chip *mine = row.findChild<Chip *>(QStringLiteral("areaChip_3"));
        QVERIFY(all && mine && row.findChild<Chip *>(QStringLiteral("areaChip_1")));
        QCOMPARE(all->sourceLabel(), QStringLiteral("全部区域"));
        QCOMPARE(mine->label()->text(), QStringLiteral("北山矿区"));
        QVERIFY(all->isChecked());
        QCOMPARE(row.selectedSiteId(), std::nullopt);
        // With no area chosen the filter lets everything through, a record without a site
        // included; once 3 is chosen that same record is kept out.
        QVERIFY(row.passes(std::nullopt) && row.passes(1) && row.passes(3));

        QSignalSpy spy(&row, &AreaChipRow::selectionChanged);
        mine->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<std::optional<qint64>>(), std::optional<qint64>(3));
        QCOMPARE(row.selectedSiteId(), std::optional<qint64>(3));
        QVERIFY(mine->isChecked() && !all->isChecked());
        QVERIFY(row.passes(3));
        QVERIFY(!row.passes(1));
        QVERIFY(!row.passes(std::nullopt)); // a record without a site is not in the chosen area
        mine->click(); // choosing the chosen chip again changes nothing
        QCOMPARE(spy.size(), 1);

        // 99 is neither 3 nor 1, so the selection falls from 3 back to none. The spy stays at 1: a
        // selection set from code is not signalled, even when it changes.
        row.setSelectedSiteId(99); // unknown: all areas
        QCOMPARE(row.selectedSiteId(), std::nullopt);
        QVERIFY(all->isChecked());
        QCOMPARE(spy.size(), 1);
    }

    void pasteScanner_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("returnKey");
        QTest::addColumn<QVariant>("result"); // invalid: the page stays open
        // The space and tab in front and the space and newline behind are dropped; the bar inside
        // the code stays.
        QTest::newRow("trimmed") << " \tTAVIK1|x \n" << false << QVariant(QStringLiteral("TAVIK1|x"));
        QTest::newRow("return key confirms") << "abc" << true << QVariant(QStringLiteral("abc"));
        QTest::newRow("blank stays open") << "   " << false << QVariant();
        QTest::newRow("empty stays open") << "" << true << QVariant();
    }
    void pasteScanner()
    {
        QFETCH(QString, typed);
        QFETCH(bool, returnKey);
        QFETCH(QVariant, result);
        Navigator navigator;
        // The navigator needs a page beneath the scanner page, so that going back has somewhere to
        // land.
        navigator.setFirstPage(new QWidget);
        navigator.resize(500, 700);
        navigator.show();
        auto *page = new PasteScannerPage({QStringLiteral("输入趟次核对码"), QStringLiteral("副标题"), QStringLiteral("电脑端趟次核对"),
                                           QStringLiteral("说明"), QStringLiteral("提示"), QStringLiteral("核对")});
        auto outcome = test::start(navigator.push(page));
        QLineEdit *field = page->field();
        field->setText(typed);
        if (returnKey) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            page->confirmButton()->click();
        }
        // A valid expected result means that confirming closed the page by itself. Otherwise the
        // page must still be current, and only the step back ends the push, with an invalid value
        // that tells leaving from confirming.
        if (result.isValid()) {
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, ::tavik::testing::kHangGuardMs);
            QCOMPARE(outcome->value, result);
        } else {
            QCOMPARE(navigator.currentPage(), page);
            navigator.maybePop(); // back: nothing
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, ::tavik::testing::kHangGuardMs);
            QVERIFY(!outcome->value.isValid());
        }
    }

    // A heading longer than a narrow window (a French sentence) wraps: the page asks for no more
    // width than the window has, so the window keeps its size.
    void pasteScannerLongHeadingFits()
    {
        Navigator navigator;
        navigator.setFirstPage(new QWidget);
        navigator.resize(600, 620);
        navigator.show();
        auto *page = new PasteScannerPage({QStringLiteral("输入趟次核对码"), QStringLiteral("副标题"),
                                           QStringLiteral("Sur ordinateur, saisissez ou collez le contenu du QR code affiché au poste de garde"),
                                           QStringLiteral("说明"), QStringLiteral("提示"), QStringLiteral("核对")});
        // The outcome is not kept, as only the shown page matters here.
        test::start(navigator.push(page));
        QTRY_VERIFY(page->isVisible());
        // A layout holds its window to at least its minimum size, so a hint above 600 would push
        // the window wider than it was set.
        QVERIFY2(page->minimumSizeHint().width() <= 600, qPrintable(QString::number(page->minimumSizeHint().width())));
        QTRY_COMPARE(navigator.size(), QSize(600, 620));
        auto *heading = page->findChild<QLabel *>(QStringLiteral("pasteScannerHeading"));
        QVERIFY(heading);
        // The heading takes its width in the layout that the resize posts.
        QTRY_VERIFY(heading->width() <= 600 && heading->heightForWidth(heading->width()) <= heading->height() + 2);
    }
};

QTEST_MAIN(TestFieldWidgets)
#include "tst_field_widgets.moc"
