// Renders the stock query, the warning centre with its low-stock sheet, the material label
// dialog, the inventory ledger, the material scan with collected materials and both material
// pages, and saves the pictures when TAVIK_SCREENSHOT_DIR names a folder. Without it, it only
// checks that every view renders.
#include "features/warehouse/material_archive_detail_page.h"
#include "features/warehouse/material_detail_page.h"
#include "features/warehouse/material_scan_page.h"
#include "features/warehouse/stock_list_page.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_preload.h"
#include "support/test_backend_stock.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

// Walks a single window through the stock, scan and material pages and hands a picture of each
// stop to the screenshot helper. One backend, one signed-in client and one navigator serve the
// whole walk; a page is pushed, awaited, pictured and popped before the next takes its place. The
// order matters, because rows taken from the stock query and the warning centre supply the codes
// and materials for the later pages.
class TestStockScreenshots : public QObject {
    Q_OBJECT

private:
    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }

    ScreenshotDir m_shots;

private Q_SLOTS:
    // Qt Test runs this slot before the others, so the picture folder is settled before the first
    // save.
    void initTestCase() { m_shots.prepare(true); }

    void stock()
    {
        ScreenshotBackend core;
        TestBackendPreload preload(core.backend, core.auth);
        TestBackendAssets assets(core.backend, core.auth);
        // Built after the assets because it takes their data, and kept as a local so it lasts for
        // the whole walk.
        TestBackendStock stock(core.backend, core.auth, assets.data());

        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        // Both raw pointers are borrowed from the client, which keeps ownership, so the pages
        // below may use them only while it holds these objects.
        ApiClient *api = client.api.get();
        SessionController *session = client.session.get();

        Navigator window;
        // An empty widget serves as the root page, so popping a pushed page always leaves
        // something beneath it.
        QVERIFY(showNavigator(window, new QWidget, 900, 1300));

        auto *query = new StockListPage(api, session, false);
        test::start(window.push(query));
        QTRY_VERIFY_WITH_TIMEOUT(!query->isLoading(), ::tavik::testing::kHangGuardMs);
        // The end of loading does not by itself show that the cards exist, so a row is awaited
        // before the picture is taken.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<OpsCard *>(QStringLiteral("stockRow")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("stock-query.png"));
        window.findChild<QToolButton *>(QStringLiteral("stockRowQr"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("materialQrCode")), ::tavik::testing::kHangGuardMs);
        QTest::qWait(100);
        save(&window, QStringLiteral("stock-material-qr.png"));
        QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("materialQrClose")), Qt::LeftButton);
        // The dialog has to be gone before the ledger button behind it is used.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QWidget *>(QStringLiteral("materialQrCode")), ::tavik::testing::kHangGuardMs);
        window.findChild<QToolButton *>(QStringLiteral("stockLedgerButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<InventoryLedgerPage *>(window.currentPage()), ::tavik::testing::kHangGuardMs);
        auto *ledger = qobject_cast<InventoryLedgerPage *>(window.currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(!ledger->isLoading(), ::tavik::testing::kHangGuardMs);
        QTest::qWait(50);
        save(&window, QStringLiteral("stock-ledger.png"));
        window.pop();

        // Taken by value while the query page is still open, because the scan step needs it after
        // that page has been popped. value(0) yields a default row, not an invalid access, if the
        // list is empty.
        const StockSummary first = query->rows().value(0);
        // Waits until the ledger has made way for the query page, so that the next pop removes the
        // query and not the ledger.
        QTRY_VERIFY_WITH_TIMEOUT(window.currentPage() == query, ::tavik::testing::kHangGuardMs);
        window.pop();

        auto *warnings = new StockListPage(api, session, true);
        test::start(window.push(warnings));
        QTRY_VERIFY_WITH_TIMEOUT(!warnings->isLoading(), ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QToolButton *>(QStringLiteral("stockRowActions")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("stock-warning-centre.png"));
        window.findChild<QToolButton *>(QStringLiteral("stockRowActions"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<OpsCard *>(QStringLiteral("lowStockDraft")), ::tavik::testing::kHangGuardMs);
        // Finding the card only proves that the sheet exists; the pause gives it time to settle
        // before the picture.
        QTest::qWait(300);
        save(&window, QStringLiteral("stock-low-stock-sheet.png"));
        // Escape is sent to a card inside the sheet and must close the sheet, which the next wait
        // confirms before the page is popped.
        QTest::keyClick(window.findChild<OpsCard *>(QStringLiteral("lowStockDraft")), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<OpsCard *>(QStringLiteral("lowStockDraft")), ::tavik::testing::kHangGuardMs);
        // Copied before the pop for the same reason as the first row; the scan and both material
        // pages use it.
        const StockSummary low = warnings->rows().value(0);
        window.pop();

        auto *scan = new MaterialScanPage(api);
        test::start(window.push(scan));
        QTRY_VERIFY_WITH_TIMEOUT(!scan->isLoading(), ::tavik::testing::kHangGuardMs);
        // The first code is passed twice, so the picture also covers a material that is scanned
        // again.
        for (const QString &code : {first.materialCode, low.materialCode, first.materialCode, QStringLiteral("SP-0015")})
            scan->resolve(code);
        QTest::qWait(50);
        save(&window, QStringLiteral("material-scan.png"));
        window.pop();

        auto *detail = new MaterialDetailPage(api, low, session);
        test::start(window.push(detail));
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading(), ::tavik::testing::kHangGuardMs);
        QTest::qWait(100);
        save(&window, QStringLiteral("material-stock-detail.png"));
        window.pop();

        // The archive page gets only id, code and name, the fields a stock row can supply. The
        // other fields keep their defaults, so the picture waits for the page's own loading to
        // finish.
        MaterialSummary partial;
        partial.id = low.materialId;
        partial.code = low.materialCode;
        partial.name = low.materialName;
        auto *archive = new MaterialArchiveDetailPage(api, session, partial);
        test::start(window.push(archive));
        QTRY_VERIFY_WITH_TIMEOUT(!archive->isLoading(), ::tavik::testing::kHangGuardMs);
        QTest::qWait(100);
        save(&window, QStringLiteral("material-archive-detail.png"));
        window.pop();

        // The locale scope is cleared before the client is disposed. Both steps run while the
        // window and the backend still exist, since locals are destroyed only when the function
        // returns, in reverse order of declaration.
        LocaleScope::install(nullptr);
        client.dispose();
    }
};

QTEST_MAIN(TestStockScreenshots)
#include "tst_stock_screenshots.moc"
