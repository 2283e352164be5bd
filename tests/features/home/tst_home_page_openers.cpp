// The home page's entries into the maintenance and warehouse pages.
#include "features/home/home_page.h"
#include "features/maintenance/task_hall_page.h"
#include "features/warehouse/material_scan_page.h"
#include "support/signed_in_client.h"
#include "widgets/navigator.h"

#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestHomePageOpeners : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortcutsOpenTheirPagesOnTheNavigator_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("page");
        QTest::newRow("task hall") << "homeTaskHallShortcut" << "taskHallPage";
        QTest::newRow("material scan") << "homeMaterialScanShortcut" << "materialScanPage";
    }

    void shortcutsOpenTheirPagesOnTheNavigator()
    {
        QFETCH(QString, shortcut);
        QFETCH(QString, page);
        SignedInClient c;
        c.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        Navigator navigator;
        navigator.setFirstPage(new HomePage(c.session.get(), c.client.get(), {}, {}, false));
        navigator.resize(900, 700);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));

        auto *button = navigator.findChild<QPushButton *>(shortcut);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(navigator.depth(), 2);
        QVERIFY(navigator.currentPage());
        QCOMPARE(navigator.currentPage()->objectName(), page);
        QVERIFY(navigator.pop());
        QCOMPARE(navigator.depth(), 1);
    }
};

QTEST_MAIN(TestHomePageOpeners)
#include "tst_home_page_openers.moc"
