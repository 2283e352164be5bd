// Screens reached from the home page and the rail, with the development backend's sample data, at
// laptop and narrow window sizes in Chinese, English and French: nothing is cut, clipped or out of
// reach, and a dialog's action can always be reached.
#include "features/shell/layout_faults.h"
#include "features/shell/layout_sweep_fixture.h"

#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// The faults once the posted layout passes have run: a fault that stays is real.
QStringList lastingFaults(QWidget *root)
{
    (void)QTest::qWaitFor([root] { return layoutFaults(root).isEmpty(); }, 5000);
    return layoutFaults(root);
}

QString joined(const QStringList &faults)
{
    return faults.mid(0, 12).join(QStringLiteral("\n  "));
}

} // namespace

class TestLayoutSweep : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;

    static void data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        for (const QSize size : {QSize(1366, 690), QSize(600, 620), QSize(1400, 900)}) {
            for (const char *language : {"zh", "en", "fr"}) {
                const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height()) + " " + language;
                QTest::newRow(name.constData()) << size << QString::fromLatin1(language);
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScreenshotDir().prepare(true);
        f = std::make_unique<LayoutSweepFixture>();
    }

    void cleanupTestCase() { f.reset(); }

    void homePane_data() { data(); }
    void homePane()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QVERIFY2(f->showShell(size, language, QStringLiteral("HOME")), "the window does not take the size");
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && settled(f->modulePage()), 10000);
        const QStringList faults = lastingFaults(f->modulePage());
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    void warehouseHub_data() { data(); }
    void warehouseHub()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QVERIFY2(f->showShell(size, language, QStringLiteral("WAREHOUSE")), "the window does not take the size");
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->objectName() == QLatin1String("warehousePage")
                                     && settled(f->modulePage()),
                                 10000);
        const QStringList faults = lastingFaults(f->modulePage());
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // The equipment list's pane with its action buttons.
    void equipmentList_data() { data(); }
    void equipmentList()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QVERIFY2(f->showShell(size, language, QStringLiteral("EQUIPMENT")), "the window does not take the size");
        QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && f->modulePage()->findChild<QWidget *>(QStringLiteral("archiveTaskHall"))
                                     && settled(f->modulePage()),
                                 10000);
        const QStringList faults = lastingFaults(f->modulePage());
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // Every module of the bottom bar, as the equipment list above.
    void everyModule_data() { data(); }
    void everyModule()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        const QStringList codes = f->shell->moduleCodes();
        QVERIFY(codes.size() >= 4);
        for (const QString &code : codes) {
            QVERIFY2(f->showShell(size, language, code), "the window does not take the size");
            QTRY_VERIFY_WITH_TIMEOUT(f->modulePage() && settled(f->modulePage()), 10000);
            const QStringList faults = lastingFaults(f->modulePage());
            QVERIFY2(faults.isEmpty(), qPrintable(code + QStringLiteral(":\n  ") + joined(faults)));
        }
    }

    // Narrowing a wide window with a detail page open: the window takes the narrow size at once
    // and the page, now over the compact layout, fits it.
    void narrowingWithADetailPage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"zh", "en", "fr"}) QTest::newRow(language) << QString::fromLatin1(language);
    }
    void narrowingWithADetailPage()
    {
        QFETCH(QString, language);
        QVERIFY2(f->showShell(QSize(1400, 900), language, QStringLiteral("HOME")), "the window does not take the size");
        auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(hall));
        f->window->resize(600, 620);
        QTRY_COMPARE(f->window->size(), QSize(600, 620));
        QTRY_VERIFY(hall->isVisible() && hall->width() <= 600);
        const QStringList faults = lastingFaults(hall);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    void taskHall_data() { data(); }
    void taskHall()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QVERIFY2(f->showShell(size, language, QStringLiteral("HOME")), "the window does not take the size");
        auto *hall = new TaskHallPage(f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(hall));
        // The finished orders with their posts.
        if (auto *toggle = hall->findChild<QAbstractButton *>(QStringLiteral("completedToggle"))) {
            toggle->click();
            QTRY_VERIFY_WITH_TIMEOUT(settled(hall) && !hall->findChildren<QWidget *>(QStringLiteral("completedOrderRow")).isEmpty(), 10000);
        }
        const QStringList faults = lastingFaults(hall);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    void orderWithLongComment_data() { data(); }
    void orderWithLongComment()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        const qint64 id = f->lengthenFirstOrder();
        QVERIFY(id);
        QVERIFY2(f->showShell(size, language, QStringLiteral("HOME")), "the window does not take the size");
        const auto order = MaintenanceOrderSummary::fromJson(*f->dev->maintenance().order(id));
        auto *detail = new MaintenanceOrderDetailPage(order, f->client->session.get(), f->client->api.get());
        QVERIFY(f->openDetail(detail));
        const QStringList faults = lastingFaults(detail);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
    }

    // The alarm dialog fits the window or scrolls, and its slide can always be reached.
    void alarmDialog_data() { data(); }
    void alarmDialog()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QVERIFY2(f->showShell(size, language, QStringLiteral("HOME")), "the window does not take the size");
        QWidget *dialog = f->openAlarmDialog();
        QVERIFY(dialog);
        const QStringList faults = lastingFaults(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(joined(faults)));
        // The slide is on screen, or its scroll area brings it there.
        QWidget *window = dialog->window();
        auto *slide = dialog->findChild<QWidget *>(QStringLiteral("raiseSlide"));
        QVERIFY(slide);
        for (QWidget *p = slide->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) area->ensureWidgetVisible(slide, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(slide->isVisible()
                                     && window->rect().contains(QRect(slide->mapTo(window, QPoint(0, 0)), slide->size())),
                                 5000);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget *>(QStringLiteral("raiseAlarmDialog")) || !dialog->isVisible(), 5000);
    }
};

QTEST_MAIN(TestLayoutSweep)
#include "tst_layout_sweep.moc"
