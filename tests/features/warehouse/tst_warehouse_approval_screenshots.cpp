// Renders the approval progress page, the snack allowance form and records with a review dialog
// and the supplier onboarding form and records for the warehouse keeper, and saves the pictures
// when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "features/warehouse/snack_allowance_page.h"
#include "features/warehouse/supplier_onboarding_page.h"
#include "features/warehouse/warehouse_approval_progress_page.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_warehouse_approval.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Brings each approval view into a presentable state and hands the window to m_shots, which
// initTestCase() prepares once for all tests. Every test builds a Client with sample data and a
// signed-in session, then a Navigator, and lets showLoaded() wait for the page before touching it.
// The Navigator is declared after the Client, so the window and its pages are destroyed before the
// session and connection they use. A view that does not load fails its test whether or not
// pictures are saved.
class TestWarehouseApprovalScreenshots : public QObject {
    Q_OBJECT

private:
    struct Client : ScreenshotBackend {
        Client()
        {
            // The sample data goes in before the sign-in and long before any page reads, so the
            // records are there at the first load.
            approval.addSampleData();
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            client.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        }

        // The backend and auth passed here belong to the base class, which is fully constructed
        // before these members; the two helpers can therefore take them in their initialisers.
        TestBackendAssets assets{backend, auth};
        TestBackendWarehouseApproval approval{backend, auth};
        ScreenshotClient client;
    };

    template <typename T>
    static QList<T *> shown(QWidget *window, const QString &name)
    {
        QList<T *> out;
        // findChildren() also returns widgets of a tab that is not in front. isVisibleTo() drops
        // those without requiring the window itself to be on screen, so at(i) counts the fields a
        // viewer would see.
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisibleTo(window)) out.append(w);
        return out;
    }

    // Shows a page over an empty first page at the given size; true once it has loaded.
    template <typename Page>
    static bool showLoaded(Navigator &window, Page *page, const QSize &size)
    {
        window.setFirstPage(new QWidget);
        window.push(page);
        window.resize(size);
        window.show();
        // A window that does not appear gives false, not an abort, so the QVERIFY of the calling
        // test reports it. The wait for the load has its own time limit.
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        return QTest::qWaitFor([page] { return !page->isLoading(); }, ::tavik::testing::kHangGuardMs);
    }

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        // Field hints follow the active language, which the application sets at start.
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    void approvalProgress()
    {
        Client c;
        Navigator window;
        auto *page = new WarehouseApprovalProgressPage(c.client.api.get(), c.client.session.get());
        QVERIFY(showLoaded(window, page, QSize(520, 900)));
        QVERIFY(!page->error());
        m_shots.save(&window, QStringLiteral("warehouse-approval-progress.png"));
    }

    void snackAllowance()
    {
        Client c;
        Navigator window;
        auto *page = new SnackAllowancePage(c.client.api.get(), c.client.session.get());
        QVERIFY(showLoaded(window, page, QSize(520, 1250)));
        clickButton(&window, QStringLiteral("snackAddItem"));
        // The form starts with one item and the click adds the second. Waiting for both matters,
        // because the loop below uses at(1), which would be out of range before then.
        QTRY_COMPARE(shown<QLineEdit>(&window, QStringLiteral("snackItemName")).size(), 2);
        const QStringList names = {QStringLiteral("Plantain chips"), QStringLiteral("Malt drink")};
        const QStringList quantities = {QStringLiteral("6"), QStringLiteral("12")};
        const QStringList prices = {QStringLiteral("350"), QStringLiteral("180")};
        // The three lists run in parallel: index 1 is the malt drink, 12 pieces at 180. The fields
        // are looked up at every step instead of being kept.
        for (int i = 0; i < 2; ++i) {
            shown<QLineEdit>(&window, QStringLiteral("snackItemName")).at(i)->setText(names.at(i));
            shown<QLineEdit>(&window, QStringLiteral("snackItemQuantity")).at(i)->setText(quantities.at(i));
            shown<QLineEdit>(&window, QStringLiteral("snackItemUnitPrice")).at(i)->setText(prices.at(i));
        }
        shown<QLineEdit>(&window, QStringLiteral("snackItemSpecification")).at(0)->setText(QStringLiteral("150g"));
        m_shots.save(&window, QStringLiteral("snack-allowance-form.png"));

        page->tabs()->setCurrentIndex(1);
        m_shots.save(&window, QStringLiteral("snack-allowance-records.png"));
        // Needs a record in the sample data that store01 may review; without one the list is empty
        // and first() must not be reached.
        const QList<QPushButton *> reject = shown<QPushButton>(&window, QStringLiteral("sideRejectButton"));
        QVERIFY(!reject.isEmpty());
        reject.first()->click();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("sideReviewDialog")));
        // The dialog is left open and goes away with the window at the end of the test, so no
        // review is sent.
        m_shots.save(&window, QStringLiteral("snack-allowance-review.png"));
    }

    void supplierOnboarding()
    {
        Client c;
        Navigator window;
        auto *page = new SupplierOnboardingPage(c.client.api.get(), c.client.session.get());
        QVERIFY(showLoaded(window, page, QSize(520, 1100)));
        clickButton(&window, QStringLiteral("supplierSubmit")); // the required-field messages
        auto *name = window.findChild<QLineEdit *>(QStringLiteral("supplierField_supplierName"));
        QVERIFY(name);
        // Set after the failed submit, so the picture holds a filled name together with the
        // messages of that submit.
        name->setText(QStringLiteral("Abuja Hydraulics Ltd"));
        m_shots.save(&window, QStringLiteral("supplier-onboarding-form.png"));
        page->tabs()->setCurrentIndex(1);
        m_shots.save(&window, QStringLiteral("supplier-onboarding-records.png"));
    }
};

QTEST_MAIN(TestWarehouseApprovalScreenshots)
#include "tst_warehouse_approval_screenshots.moc"
