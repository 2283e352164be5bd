// The home page's quick actions and to-do tiles open their pages on the navigator.
#include "features/home/home_page.h"
#include "support/signed_in_client.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

// maint01 signed in, with the home page shown as the first page.
struct OpenHome {
    OpenHome()
    {
        // Signing in comes first, so the page is built for a user whose session already exists.
        c.signIn(QStringLiteral("maint01"), QStringLiteral("dev-password-2"));
        home = new HomePage(c.session.get(), c.client.get(), {}, {}, false);
        navigator.setFirstPage(home);
        navigator.resize(900, 700);
        navigator.show();
    }

    // Declared before the navigator, so it is destroyed after it: the home page was given raw
    // pointers to this client's session and client.
    SignedInClient c;
    Navigator navigator;
    HomePage *home = nullptr;
};

} // namespace

class TestHomePageOpeners : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs the object name of a quick action's button with the object name of the page
    // it must open.
    void quickActionsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page");
        QTest::newRow("scan") << "homeQuickAction_scan" << "equipmentScanPage";
        QTest::newRow("material scan") << "homeQuickAction_material" << "materialScanPage";
        QTest::newRow("new order") << "homeQuickAction_order" << "newOrderPage";
    }

    void quickActionsOpenTheirPages()
    {
        QFETCH(QString, action);
        QFETCH(QString, page);
        OpenHome h;
        Navigator &navigator = h.navigator;
        HomePage *home = h.home;
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());

        auto *plus = navigator.findChild<QToolButton *>(QStringLiteral("homeQuickActionsButton"));
        QVERIFY(plus);
        QTest::mouseClick(plus, Qt::LeftButton);
        QAbstractButton *button = nullptr;
        // The search starts at the window and repeats, since the action's button need not exist
        // right after the click on plus. The assignment inside the condition keeps the pointer for
        // the next click.
        QTRY_VERIFY((button = navigator.window()->findChild<QAbstractButton *>(action)));
        QTest::mouseClick(button, Qt::LeftButton);
        // Depth 2 is the home page plus the page just opened.
        QTRY_COMPARE(navigator.depth(), 2);
        QVERIFY(navigator.currentPage());
        QCOMPARE(navigator.currentPage()->objectName(), page);
    }

    void taskHallTileReloadsOnReturn()
    {
        OpenHome h;
        Navigator &navigator = h.navigator;
        HomePage *home = h.home;
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());

        auto *tile = navigator.findChild<OpsCard *>(QStringLiteral("homeTodo_taskHall"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(navigator.depth(), 2);
        QCOMPARE(navigator.currentPage()->objectName(), QStringLiteral("taskHallPage"));
        // Read while the task hall is on top, so the loads of the first showing are already
        // counted. If it is 1 here, the return must bring it to 2.
        const int before = home->completedLoads();
        QVERIFY(navigator.pop());
        QTRY_COMPARE(home->completedLoads(), before + 1);
    }
};

QTEST_MAIN(TestHomePageOpeners)
#include "tst_home_page_openers.moc"
