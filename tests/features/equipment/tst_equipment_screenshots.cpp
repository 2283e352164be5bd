// Renders the archive directory with a record in the detail pane (its top and its lower part),
// the hours dialog, the relation sheet, the edit form and the lookup, and saves the pictures
// when TAVIK_SCREENSHOT_DIR names a folder (scripts/screenshots runs it under Xvfb against the
// development backend). Without it, it only checks that every view renders.
#include "features/equipment/archive_card_delegate.h"
#include "features/equipment/archive_list_model.h"
#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_form_page.h"
#include "features/equipment/equipment_list_page.h"
#include "features/equipment/equipment_scan_page.h"
#include "features/shell/app_shell.h"
#include "l10n/translation_runtime.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_equipment.h"
#include "support/test_backend_locations.h"
#include "widgets/bottom_sheet.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// Walks the archive and the lookup page through their states against the test backend and hands
// the window to save() at each one. Each scenario builds its own Client, which seeds the backend
// and signs in as admin, then puts a window on top of its session and api. Because the pages load
// asynchronously, a step starts when the widget it needs has been found and has stopped loading.
// The scenarios share m_shots, which initTestCase() prepares before the first picture, and the
// active locale set there.
class TestEquipmentScreenshots : public QObject {
    Q_OBJECT

    struct Client : ScreenshotBackend {
        Client()
        {
            // The members below are already built when this body runs, so the sample locations are
            // in place before the sign-in and before a page asks for them.
            locations.addSampleLocations();
            static_cast<void>(client.useBackend(backend)); // a backend that did not start fails the sign-in
            client.signIn(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        }
        // Declaration order matters: equipment takes assets by reference, so assets has to come
        // first, and the client is destroyed before the backends it talks to.
        TestBackendAssets assets{backend, auth};
        TestBackendLocations locations{backend, auth};
        TestBackendEquipment equipment{backend, auth, assets};
        ScreenshotClient client;
    };

    void save(QWidget *window, const QString &name) { m_shots.save(window, name); }
    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase()
    {
        m_shots.prepare(true);
        TranslationRuntime::setActiveLocale(QLocale(QLocale::Chinese, QLocale::China));
    }

    void archive()
    {
        // Declared before the window so that it outlives it: the pages in the window are given raw
        // pointers taken from this client's session and api.
        Client c;
        Navigator window;
        auto *shell = new AppShell(c.client.session.get(), c.client.api.get());
        QVERIFY(showNavigator(window, shell, 1440, 900));
        QVERIFY(clickRail(&window, QStringLiteral("EQUIPMENT")));
        EquipmentListPage *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = window.findChild<EquipmentListPage *>()) != nullptr, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), ::tavik::testing::kHangGuardMs);
        // A pinned slurry pump, then the pump opened in the detail pane.
        test::awaitTask(c.client.session->togglePinnedEquipment(1009));
        // The pin was set through the session and not through the list page, so the list is read
        // again before its rows are searched.
        list->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), ::tavik::testing::kHangGuardMs);
        ArchiveListModel *model = list->listModel();
        int row = -1;
        // Stops at the first row that holds equipment 1009. If there is none, row stays -1 and the
        // check below ends the test before an invalid index is clicked.
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (model->itemAt(r) && model->itemAt(r)->isEquipment() && model->itemAt(r)->equipmentRecord()->id == 1009) row = r;
        QVERIFY(row >= 0);
        QListView *view = list->listView();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the view. It lands 80 pixels left of the row's centre: a row from x = 0 that is 400
        // wide is hit near x = 120.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(row)).center() - QPoint(80, 0));
        EquipmentDetailPage *detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = window.findChild<EquipmentDetailPage *>()) != nullptr, ::tavik::testing::kHangGuardMs);
        // The record, its materials and its overview are waited for together; a picture taken
        // after the first of them could still show the others loading.
        QTRY_VERIFY_WITH_TIMEOUT(detail->detail() && !detail->isMaterialsLoading() && !detail->isOverviewLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("equipment-list-detail.png"));

        auto *area = detail->findChild<QScrollArea *>(QStringLiteral("equipmentContent"));
        QVERIFY(area);
        // 55 percent of the way down in integer arithmetic: a maximum of 1000 gives 550. The
        // multiplication has to come first, since 11 / 20 alone is 0.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() * 11 / 20);
        save(&window, QStringLiteral("equipment-detail-middle.png"));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        save(&window, QStringLiteral("equipment-detail-lower.png"));

        clickButton(&window, QStringLiteral("recordHoursButton"));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog *>(QStringLiteral("operatingHoursDialog")), ::tavik::testing::kHangGuardMs);
        window.findChild<QLineEdit *>(QStringLiteral("operatingHoursValue"))->setText(QStringLiteral("8.5"));
        save(&window, QStringLiteral("equipment-hours-dialog.png"));
        // The dialog is closed and its disappearance awaited, so that it cannot cover the next
        // picture or the button clicked next.
        window.findChild<QDialog *>(QStringLiteral("operatingHoursDialog"))->reject();
        QTRY_VERIFY(!window.findChild<QDialog *>(QStringLiteral("operatingHoursDialog")));

        clickButton(&window, QStringLiteral("quickRelationButton"));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget *>(QStringLiteral("relationSheet")), ::tavik::testing::kHangGuardMs);
        window.findChild<QLineEdit *>(QStringLiteral("relationSearch"))->setText(QStringLiteral("轴承"));
        save(&window, QStringLiteral("equipment-relation-sheet.png"));
        BottomSheet::of(window.findChild<QWidget *>(QStringLiteral("relationSheet")))->finish();
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("relationSheet")));

        clickButton(&window, QStringLiteral("equipmentEdit"));
        EquipmentFormPage *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = window.findChild<EquipmentFormPage *>()) != nullptr, ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("equipment-form.png"));
        c.client.dispose();
    }

    void lookup()
    {
        Client c;
        Navigator window;
        // An empty page serves as the bottom of the stack, so the lookup is shown as a pushed page
        // like any other.
        window.setFirstPage(new QWidget);
        auto *page = new EquipmentScanPage(c.client.session.get(), c.client.api.get());
        static_cast<void>(window.push(page));
        window.resize(900, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit *>(QStringLiteral("scanField"))->setText(QStringLiteral("不存在的设备 XYZ"));
        clickButton(&window, QStringLiteral("scanSearch"));
        // Not being busy may also hold before the search has begun, so the message is required as
        // well: together they mean that the search ran and found nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && page->message().startsWith(QStringLiteral("未找到")), ::tavik::testing::kHangGuardMs);
        save(&window, QStringLiteral("equipment-lookup.png"));
        c.client.dispose();
    }
};

QTEST_MAIN(TestEquipmentScreenshots)
#include "tst_equipment_screenshots.moc"
