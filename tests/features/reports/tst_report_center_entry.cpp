// The home page's entry "生产数据中心" opens the report center in the desktop detail pane, and
// on the window's navigator in the compact shell.
#include "features/home/home_page.h"
#include "features/reports/report_center_page.h"
#include "features/shell/app_shell.h"
#include "features/shell/desktop_app_shell.h"
#include "support/signed_in_client.h"
#include "support/test_backend_reports.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Takes a signed-in account with the view right through a real click on the home page, once in a
// wide window and once in a narrow one. The slot waits for the home page to finish loading before
// it looks for the card, then waits for the report page to load. Which navigator is inspected
// follows from the shell's layout, so the layout is asserted first.
class TestReportCenterEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensThroughTheDetailScope_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1280;
        QTest::newRow("compact") << 500;
    }
    void opensThroughTheDetailScope()
    {
        QFETCH(int, width);
        SignedInClient c;
        TestBackendReports reports(c.backend, c.auth);
        c.addAccount(900, QStringLiteral("report01"), {QStringLiteral("HOME")}, {QStringLiteral("report.center.view")});
        c.signIn(QStringLiteral("report01"));
        Navigator window;
        auto *shell = new AppShell(c.session.get(), c.client.get());
        window.setFirstPage(shell);
        window.resize(width, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The switch lies at 900: width 1280 must give the desktop layout and 500 the compact one.
        QCOMPARE(shell->isDesktopLayout(), width >= 900);

        HomePage *home = nullptr;
        // The window may hold more than one home page, so the visible one is taken.
        for (HomePage *h : window.findChildren<HomePage *>())
            if (h->isVisible()) home = h;
        QVERIFY(home);
        QTRY_VERIFY(home->completedLoads() > 0 && !home->hasPendingSections());
        const auto visibleEntry = [home]() -> OpsCard * {
            for (OpsCard *b : home->findChildren<OpsCard *>(QStringLiteral("homeDashboard_生产数据中心")))
                if (b->isVisible()) return b;
            return nullptr;
        };
        OpsCard *entry = nullptr;
        QTRY_VERIFY((entry = visibleEntry()));
        QTest::mouseClick(entry, Qt::LeftButton);
        Navigator *target = shell->isDesktopLayout() ? shell->desktopShell()->detailNavigator() : &window;
        QVERIFY(target);
        QTRY_VERIFY(qobject_cast<ReportCenterPage *>(target->currentPage()));
        auto *page = qobject_cast<ReportCenterPage *>(target->currentPage());
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(page->overview().has_value());
        // On the desktop the shell stays the window's current page and both sides are true; in
        // compact the report page covers it and both are false.
        QCOMPARE(window.currentPage() == shell, shell->isDesktopLayout());
    }
};

QTEST_MAIN(TestReportCenterEntry)
#include "tst_report_center_entry.moc"
