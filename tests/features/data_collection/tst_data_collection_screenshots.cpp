// Renders the plant data collection page, the form builder with two drafted fields, the fill
// page of 破碎班报 and a submission detail, and saves the pictures when TAVIK_SCREENSHOT_DIR names
// a folder. Without it, it only checks that every view renders.
#include "features/data_collection/collection_fill_page.h"
#include "features/data_collection/collection_form_builder_page.h"
#include "features/data_collection/data_collection_page.h"
#include "support/await_task.h"
#include "support/screenshot_session.h"
#include "support/test_backend_collection.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_field_operations.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

// One test walks a single window through four views in turn: the plant page, the form builder, the
// fill page and a submission detail. The plant page stays at the bottom of the navigator
// throughout, because its loaded forms and submissions supply the data for the fill and detail
// pages. The builder and the fill page are pushed on top, filled in, saved as a picture and
// popped; the detail comes last and stays.
class TestDataCollectionScreenshots : public QObject {
    Q_OBJECT

    ScreenshotDir m_shots;

private Q_SLOTS:
    void initTestCase() { m_shots.prepare(true); }

    void collection()
    {
        // The order of these locals matters: collection is built from fieldOps and dataCenter, and
        // reverse destruction takes it down before them.
        ScreenshotBackend core;
        TestBackendFieldOperations fieldOps(core.backend, core.auth);
        TestBackendDataCenter dataCenter(core.backend, core.auth);
        TestBackendCollection collection(core.backend, core.auth, fieldOps, &dataCenter);
        ScreenshotClient client;
        QVERIFY(client.useBackend(core.backend));
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        SessionController &session = *client.session;
        ApiClient &api = *client.api;

        // Declared after the client, the window is destroyed first, while the ApiClient and
        // SessionController whose addresses the pages received still exist.
        Navigator window;
        QVERIFY(showNavigator(window, new QWidget, 980, 1200));

        auto *page = new DataCollectionPage(&api, &session, QStringLiteral("PLANT"));
        test::start(window.push(page));
        // The push was only started, not awaited, so this wait runs the event loop until the page
        // has its answers.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(page->overview().has_value());
        m_shots.save(&window, QStringLiteral("data-collection-plant.png"));

        // The builder with two drafts.
        auto *builder = new detail::CollectionFormBuilderPage(&api, QStringLiteral("PLANT"), session.dataAreas(), std::nullopt);
        test::start(window.push(builder));
        QTRY_VERIFY_WITH_TIMEOUT(builder->scopeReadsEnded() > 0, ::tavik::testing::kHangGuardMs);
        // Fields are looked up by object name and widget class, so both must match what the
        // builder creates.
        builder->findChild<QLineEdit *>(QStringLiteral("builderName"))->setText(QStringLiteral("浮选班报"));
        builder->findChild<QPlainTextEdit *>(QStringLiteral("builderDescription"))
            ->setPlainText(QStringLiteral("每班记录浮选给矿量与精矿品位"));
        detail::DraftField tons;
        tons.label = QStringLiteral("给矿量");
        tons.type = QStringLiteral("NUMBER");
        tons.required = true;
        tons.statistic = true;
        tons.workerDashboard = true;
        builder->appendDraft(tons);
        detail::DraftField crew;
        crew.label = QStringLiteral("班次");
        crew.type = QStringLiteral("SELECT");
        // The options travel as one comma-separated string, here for two choices.
        crew.optionsText = QStringLiteral("白班, 夜班");
        crew.required = true;
        builder->appendDraft(crew);
        m_shots.save(&window, QStringLiteral("data-collection-builder.png"));
        window.pop();

        // The fill page of the crushing report.
        std::optional<CollectionFormView> crushing;
        // Without a matching form the optional stays empty, and the check after the loop ends the
        // test before it is dereferenced.
        for (const CollectionFormView &f : page->forms())
            if (f.id() == TestBackendCollection::CrushingFormId) crushing = f;
        QVERIFY(crushing);
        auto *fill = new detail::CollectionFillPage(&api, *crushing);
        test::start(window.push(fill));
        fill->findChild<QLineEdit *>(QStringLiteral("collectionInput_field_1"))->setText(QStringLiteral("865"));
        fill->findChild<QLineEdit *>(QStringLiteral("collectionInput_field_2"))->setText(QStringLiteral("7.5"));
        // Combo box indexes count from 0, so this picks the second entry.
        fill->findChild<QComboBox *>(QStringLiteral("collectionSelect_field_3"))->setCurrentIndex(1);
        m_shots.save(&window, QStringLiteral("data-collection-fill.png"));
        window.pop();

        // The detail of the newest crushing submission.
        std::optional<CollectionSubmissionView> submission;
        // The !submission test keeps the first match, which is the newest one as long as
        // submissions() lists the newest first.
        for (const CollectionSubmissionView &s : page->submissions())
            if (!submission && s.formId() == TestBackendCollection::CrushingFormId) submission = s;
        QVERIFY(submission);
        // The detail page receives its data and no client, so there is no load to wait for before
        // the picture.
        test::start(window.push(new detail::CollectionSubmissionDetailPage(*submission, crushing)));
        m_shots.save(&window, QStringLiteral("data-collection-detail.png"));
    }
};

QTEST_MAIN(TestDataCollectionScreenshots)
#include "tst_data_collection_screenshots.moc"
