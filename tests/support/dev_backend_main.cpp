// The development backend: the test backend started standalone with sample accounts.
#include "support/test_backend.h"
#include "support/test_backend_accounts.h"
#include "support/test_backend_admin.h"
#include "support/test_backend_archive_media.h"
#include "support/test_backend_assets.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_collection.h"
#include "support/test_backend_data_center.h"
#include "support/test_backend_equipment.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_fleet.h"
#include "support/test_backend_hr_requests.h"
#include "support/test_backend_home.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_preload.h"
#include "support/test_backend_procurement.h"
#include "support/test_backend_localization.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_maintenance.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_reports.h"
#include "support/test_backend_security.h"
#include "support/test_backend_settings.h"
#include "support/test_backend_stock.h"
#include "support/test_backend_support.h"
#include "support/test_backend_system.h"
#include "support/test_backend_warehouse_orders.h"
#include "support/test_backend_warehouse_approval.h"
#include "support/test_backend_workforce.h"
#include "support/test_backend_work_feed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace tavik::testing;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavik_dev_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development backend with sample data (127.0.0.1 only)."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("port")}, QStringLiteral("Port to listen on."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    parser.addOption(portOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!ok || port > 65535) {
        err << "invalid port: " << parser.value(portOption) << "\n";
        return 2;
    }

    TestBackend backend;
    TestBackendAuth auth(backend);
    auth.addSampleAccounts();
    TestBackendSystem system(backend, auth);
    TestBackendPreload preload(backend, auth);
    TestBackendAssets assets(backend, auth); // after the preload: its sample replies take over those paths
    // Applications and archive requests over the sample archive, whose reads stay with the assets.
    TestBackendProcurement procurement(backend, auth, TestBackendProcurement::Options{.archiveReads = false});
    procurement.useArchives(assets.data().materials(std::nullopt), assets.data().equipmentList(std::nullopt));
    procurement.useWarehouses(assets.data().warehouses(std::nullopt));
    procurement.useRequests(assets.data().procurementRequests(std::nullopt)); // the ones other pages open
    procurement.addSampleOrders(1); // admin buys several of them
    TestBackendLocalization localization(backend, auth);
    TestBackendLocations locations(backend, auth);
    locations.addSampleLocations();
    TestBackendQueue queue(backend, auth);
    TestBackendSettings settings(backend, auth);
    TestBackendFieldOperations fieldOperations(backend, auth);
    TestBackendFieldOperations::addSampleAccounts(auth);
    fieldOperations.addSampleWorkspaces();
    TestBackendFleet fleet(backend, auth, fieldOperations);
    TestBackendFleet::addSampleAccounts(auth);
    TestBackendWorkforce::addSampleAccounts(auth);
    TestBackendWorkforce workforce(backend, auth, fieldOperations);
    TestBackendHrRequests hrRequests(backend, auth, fieldOperations); // after the workforce lists
    TestBackendAdmin::addSampleAccount(auth);
    TestBackendAdmin admin(backend, auth);
    admin.addSampleData();
    // After the preload: its report routes give way to these.
    TestBackendReports reports(backend, auth);
    TestBackendEquipment equipment(backend, auth, assets);
    TestBackendWarehouseOrders warehouseOrders(backend, auth, assets.data());
    TestBackendWarehouseApproval warehouseApproval(backend, auth); // after the preload's placeholders
    warehouseApproval.addSampleData();
    TestBackendHse hse(backend, auth);
    hse.addSampleData(locations);
    TestBackendSecurity security(backend, auth);
    security.addSampleData();
    TestBackendSupport siteServices(backend, auth, fieldOperations);
    siteServices.addSampleData();
    TestBackendMaintenance maintenance(backend, auth, assets); // after the assets: takes over the order paths
    locations.setNodes(TestBackendMaintenance::withEquipmentLocations(locations.nodes(), assets.data()));
    TestBackendWorkFeed::addSampleAccount(auth);
    TestBackendWorkFeed workFeed(backend, auth);
    // After the preload: its placeholder scope, workspace and market replies give way to these.
    TestBackendDataCenter dataCenter(backend, auth);
    TestBackendAccounts accounts(backend, auth);
    accounts.feedRegistrationsFrom(&settings);
    accounts.addSampleData();
    TestBackendStock stock(backend, auth, assets.data(), &warehouseOrders);
    TestBackendHome home(backend, auth, true); // the procurement and production-worker dashboards
    TestBackendArchiveMedia archiveMedia(backend, auth, assets, &queue); // after the equipment writes
    // After the data center: takes over its form creation and keeps it through the data center.
    TestBackendCollection collection(backend, auth, fieldOperations, &dataCenter);
    // A data-center form's submission also becomes a raw row of its smart table.
    collection.setSubmissionListener(
        [&dataCenter](qint64 formId, const tavik::Json &body) { dataCenter.recordFormSubmission(formId, body); });
    if (!backend.start(quint16(port))) {
        err << "cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }

    out << "Development backend listening on " << backend.origin() << "\n";
    out << "Start the client with TAVIK_BACKEND_ORIGIN=" << backend.origin() << "\n";
    out << "Development-only accounts (employee number / password):\n";
    for (const TestAccount &a : auth.accounts()) {
        out << "  " << a.employeeNo << " / " << a.password << "  " << a.role;
        if (a.superAdmin) out << ", super administrator";
        if (a.requiresEmailCode) out << ", new devices need the e-mail code " << auth.emailCode();
        out << "\n";
    }
    out.flush();
    return app.exec();
}
