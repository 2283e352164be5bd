// Pictures of the screens that must hold at laptop sizes and in every language: the alarm
// dialog, the English home pane, the French warehouse hub, a maintenance order with a long
// comment and the task hall's finished orders.
#include "features/shell/layout_sweep_fixture.h"

#include <QScrollArea>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

class TestLayoutScreenshots : public QObject {
    Q_OBJECT

    ScreenshotDir m_shots;
    std::unique_ptr<LayoutSweepFixture> f;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
    }

    void cleanupTestCase() { f.reset(); }

    void alarmDialog()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        QWidget *dialog = f->openAlarmDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(settled(dialog), 10000);
        m_shots.save(dialog->window(), QStringLiteral("layout-alarm-dialog-1366x690.png"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
    }

    void englishHome()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("en"), QStringLiteral("HOME"));
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && settled(f->modulePage()), 10000);
        m_shots.save(f->window.get(), QStringLiteral("layout-home-en-1366x690.png"));
    }

    void frenchWarehouse()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("fr"), QStringLiteral("WAREHOUSE"));
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->objectName() == QLatin1String("warehousePage")
                                     && settled(f->modulePage()),
                                 10000);
        m_shots.save(f->window.get(), QStringLiteral("layout-warehouse-fr-1366x690.png"));
    }

    void orderWithLongComment()
    {
        const qint64 id = f->lengthenFirstOrder();
        QVERIFY(id);
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        const auto order = MaintenanceOrderSummary::fromJson(*f->dev->maintenance().order(id));
        QVERIFY(f->openDetail(new MaintenanceOrderDetailPage(order, f->client->session.get(), f->client->api.get())));
        m_shots.save(f->window.get(), QStringLiteral("layout-order-long-comment-1366x690.png"));
    }

    void taskHallPosts()
    {
        f->showShell(QSize(1366, 690), QStringLiteral("zh"), QStringLiteral("HOME"));
        auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(hall));
        if (auto *toggle = hall->findChild<QAbstractButton *>(QStringLiteral("completedToggle"))) {
            toggle->click();
            QTRY_VERIFY_WITH_TIMEOUT(!hall->findChildren<QWidget *>(QStringLiteral("completedOrderRow")).isEmpty(), 10000);
            if (auto *row = hall->findChild<QWidget *>(QStringLiteral("completedOrderRow"))) {
                for (QWidget *p = row->parentWidget(); p; p = p->parentWidget())
                    if (auto *area = qobject_cast<QScrollArea *>(p)) {
                        area->ensureWidgetVisible(row, 0, 200);
                        break;
                    }
            }
        }
        m_shots.save(f->window.get(), QStringLiteral("layout-task-hall-posts-1366x690.png"));
    }
};

QTEST_MAIN(TestLayoutScreenshots)
#include "tst_layout_screenshots.moc"
