// The sync centre: its rows, and its actions against the test backend.
#include "features/maintenance/new_order_page.h"
#include "features/procurement/procurement_application_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "support/signed_in_client.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/elide_filter.h"
#include "widgets/navigator.h"
#include "features/sync/sync_centre.h"
#include "widgets/sync_status_bar.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QString WarehouseOrders = QStringLiteral("/api/v1/warehouse/orders");

QString labelText(QWidget *tile, const char *name)
{
    auto *label = tile->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("-");
}

// The application window with the sync strip on its first page.
struct Window {
    explicit Window(SignedInClient &c)
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        bar = new SyncStatusBar(c.client.get(), c.session.get(), page);
        bar->setCentreOpener(&SyncCentre::open);
        layout->addWidget(bar);
        layout->addStretch(1);
        navigator.setFirstPage(page);
        navigator.resize(900, 700);
        navigator.show();
    }
    // Opens the centre with a click on the strip.
    SyncCentre *openCentre()
    {
        bar->refresh();
        if (bar->isHidden()) qFatal("the strip has nothing to report");
        QTest::mouseClick(bar, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return centre() != nullptr; }, 5000)) return nullptr;
        return centre();
    }
    SyncCentre *centre() const { return navigator.findChild<SyncCentre *>(); }
    bool centreClosed() const { return QTest::qWaitFor([this] { return centre() == nullptr; }, 5000); }
    QWidget *tile(qint64 id) const { return centre()->findChild<QWidget *>(QStringLiteral("syncEntry_%1").arg(id)); }

    Navigator navigator;
    SyncStatusBar *bar;
};

// A void task as one with a result, so that test::start can watch it.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestSyncCentre : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowWordings_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pathLine");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<bool>("withdrawn");
        QTest::addColumn<bool>("buttons");

        QTest::newRow("maintenance order without a title")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders"
            << R"({"_payload":{"title":"","priority":"HIGH","assignmentMode":"DIRECT"}})" << "PENDING" << ""
            << "维修工单" << "-" << "较急 · 指定维修工" << "等待同步 · 已尝试 0 次" << false << true;
        QTest::newRow("maintenance order with a title")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders" << R"({"_payload":{"title":"更换皮带"}})"
            << "PENDING" << "" << "更换皮带" << "维修工单" << "普通 · 任务大厅接单" << "等待同步 · 已尝试 0 次" << false
            << true;
        QTest::newRow("warehouse order")
            << "POST" << "/api/v1/warehouse/orders" << R"({"type":"OUTBOUND","items":[{},{},{}]})" << "PENDING" << ""
            << "出库申请单" << "仓库工单操作" << "仓库工单 · 3 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        QTest::newRow("warehouse order of an unknown type")
            << "POST" << "/api/v1/warehouse/orders" << R"({"type":"SCRAP"})" << "PENDING" << "" << "SCRAP"
            << "仓库工单操作" << "仓库工单 · 0 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        QTest::newRow("warehouse order without a type")
            << "POST" << "/api/v1/warehouse/orders" << R"({})" << "PENDING" << "" << "仓库工单操作" << "-"
            << "仓库工单 · 0 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        QTest::newRow("procurement draft")
            << "POST" << "/api/v1/procurement/draft/submit" << R"({"urgency":"URGENT","items":[{},{}]})" << "PENDING"
            << "" << "采购申请 · 2 项" << "采购业务操作" << "紧急 · 等待联网提交审批" << "等待同步 · 已尝试 0 次" << false
            << true;
        QTest::newRow("withdrawn change of a published request")
            << "POST" << "/api/v1/procurement/requests/7/edit" << R"({"_withdrawQueued":true,"items":[]})" << "PENDING"
            << "" << "采购申请 · 0 项" << "采购业务操作" << "普通 · 等待联网提交审批" << "等待同步 · 已尝试 0 次" << true
            << false;
        QTest::newRow("withdrawn maintenance order")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders" << R"({"_payload":{"withdrawn":true}})"
            << "PENDING" << "" << "维修工单" << "-" << "普通 · 任务大厅接单" << "等待同步 · 已尝试 0 次" << true << false;
        QTest::newRow("progress update")
            << "MAINTENANCE_UPDATE" << "/api/v1/maintenance-orders/5/updates" << R"({"content":"x"})" << "PENDING" << ""
            << "维修动态与现场照片" << "-" << "-" << "等待同步 · 已尝试 0 次" << false << false;
        QTest::newRow("failed row without an error")
            << "POST" << "/api/v1/hse/patrols" << R"({})" << "FAILED" << "" << "业务数据操作" << "-" << "-" << "同步失败"
            << false << false;
        QTest::newRow("failed row with its error")
            << "POST" << "/api/v1/maintenance-automation/rules" << R"({})" << "FAILED" << "规则已停用" << "自动任务规则"
            << "-" << "-" << "规则已停用" << false << false;
    }

    void rowWordings()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, status);
        QFETCH(QString, lastError);
        QFETCH(QString, title);
        QFETCH(QString, pathLine);
        QFETCH(QString, detail);
        QFETCH(QString, statusLine);
        QFETCH(bool, withdrawn);
        QFETCH(bool, buttons);

        SignedInClient c;
        SyncQueueEntry row;
        row.id = 9;
        row.method = method;
        row.path = path;
        row.body = parseJson(body.toUtf8());
        row.status = status;
        if (!lastError.isEmpty()) row.lastError = lastError;
        row.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
        QWidget bar;
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        QWidget *tile = centre.findChild<QWidget *>(QStringLiteral("syncEntry_9"));
        QVERIFY(tile);
        QCOMPARE(labelText(tile, "syncEntryTitle"), title);
        QCOMPARE(labelText(tile, "syncEntryPath"), pathLine);
        QCOMPARE(labelText(tile, "syncEntryDetail"), detail);
        QCOMPARE(labelText(tile, "syncEntryStatus"), statusLine);
        QCOMPARE(labelText(tile, "syncEntryTime"), QStringLiteral("09:05"));
        QCOMPARE(labelText(tile, "syncEntryWithdrawn") != QStringLiteral("-"), withdrawn);
        QCOMPARE(tile->findChild<QPushButton *>(QStringLiteral("syncEntryEdit")) != nullptr, buttons);
        QCOMPARE(tile->findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw")) != nullptr, buttons);
        const QRgb colour = withdrawn ? 0xFFE9ECEF : status == QLatin1String("FAILED") ? 0xFFFFF5F5 : 0xFFF7FAFD;
        QCOMPARE(tile->property("cardColour").value<QColor>().rgb(), colour);
    }

    // Rows on records of one kind tell apart which record and what is done to it.
    void rowsNameTheirRecordAndAction_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("action");
        const QString check = QStringLiteral(
            R"({"kind":"STATE","readPath":"/api/v1/warehouse/orders","listPointer":"","itemId":9,"member":"/status","values":["APPROVED"],"label":"WH-0509"})");
        QTest::newRow("approval in full, numbered")
            << "/api/v1/warehouse/orders/9/approve" << QStringLiteral(R"({"approveAll":true,"_recordCheck":%1})").arg(check)
            << "WH-0509" << "全部通过";
        QTest::newRow("approval in part") << "/api/v1/warehouse/orders/9/approve" << R"({"approveAll":false})" << "#9"
                                          << "部分通过";
        QTest::newRow("rejection") << "/api/v1/warehouse/orders/9/reject" << R"({"reason":"x"})" << "#9" << "驳回";
        QTest::newRow("transition") << "/api/v1/maintenance-orders/5/start" << R"({"_noBody":true})" << "#5" << "开始维修";
        QTest::newRow("report review") << "/api/v1/reports/instances/4/action" << R"({"action":"REVIEW"})" << "#4"
                                       << "复核通过";
        QTest::newRow("driver task completion") << "/api/v1/field-operations/driver-tasks/702/action"
                                                << R"({"action":"COMPLETE"})" << "#702" << "完成任务";
        QTest::newRow("complaint handling") << "/api/v1/field-operations/support/complaints/9701/handle"
                                            << R"({"response":"x"})" << "#9701" << "处理投诉";
        QTest::newRow("no record") << "/api/v1/hse/patrols" << R"({})" << "-" << "-";
    }
    void rowsNameTheirRecordAndAction()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, record);
        QFETCH(QString, action);

        SignedInClient c;
        SyncQueueEntry row;
        row.id = 9;
        row.method = QStringLiteral("POST");
        row.path = path;
        row.body = parseJson(body.toUtf8());
        row.status = QStringLiteral("PENDING");
        row.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
        QWidget bar;
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        QWidget *tile = centre.findChild<QWidget *>(QStringLiteral("syncEntry_9"));
        QVERIFY(tile);
        QCOMPARE(labelText(tile, "syncEntryRecord"), record);
        QCOMPARE(labelText(tile, "syncEntryAction"), action);
    }

    // A failed row's long error takes at most two lines, the second cut with an ellipsis.
    void longErrorIsCutWithAnEllipsis()
    {
        SignedInClient c;
        SyncQueueEntry row;
        row.id = 9;
        row.method = QStringLiteral("POST");
        row.path = QStringLiteral("/api/v1/hse/patrols");
        row.body = Json::object();
        row.status = QStringLiteral("FAILED");
        row.lastError = QStringLiteral("巡检路线已被管理员调整，原路线中的检查点不再有效，请重新打开巡检任务并按新路线提交记录，"
                                       "已经拍摄的照片会保留在本机，重新提交时可以再次选择。");
        row.createdAt = QDateTime::currentDateTime();
        QWidget bar;
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        centre.resize(360, 600);
        centre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        auto *status = centre.findChild<QLabel *>(QStringLiteral("syncEntryStatus"));
        QVERIFY(status);
        const QStringList shown = ElideFilter::shownLines(status);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
        QVERIFY(row.lastError->startsWith(shown.first()));
        for (const QString &line : shown) QVERIFY(status->fontMetrics().horizontalAdvance(line) <= status->contentsRect().width());
        QVERIFY(status->height() <= status->fontMetrics().lineSpacing() * 2 + 2);
    }

    void sendNowSendsTheQueue()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}, {"items", Json::array()}});
        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre);
        QCOMPARE(centre->rows().size(), 1);
        QVERIFY(!centre->findChild<QPushButton *>(QStringLiteral("syncCentreDiscard"))); // nothing failed

        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreSyncNow")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        QCOMPARE(c.queue.writesTo(WarehouseOrders).size(), 1);
        QCOMPARE(c.queue.writesTo(WarehouseOrders).first().body.value("type", ""), "OUTBOUND");
        QVERIFY(c.rows().isEmpty());
        QVERIFY(w.bar->isHidden());
    }

    void discardRemovesFailedRowsAndTheirFiles()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        // A bug report with two photos, stored offline; one staged copy then goes missing.
        QStringList photos;
        for (const char *name : {"a.jpg", "b.jpg"}) {
            QFile file(c.supportDir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("jpeg");
            photos << file.fileName();
        }
        c.backend.stop();
        test::awaitTask(c.client->postBugReport(Json{{"title", "闪退"}}, photos));
        QVERIFY(c.backend.resume());
        const SyncQueueEntry report = c.rows().value(0);
        QVERIFY(report.body);
        const QStringList staged = jsonread::textFormList(report.body->at("_localFiles"), "_localFiles");
        QCOMPARE(staged.size(), 2);
        QVERIFY(QFile::remove(staged.first()));
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}});
        // The report fails for its missing photo; the order behind it waits.
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(1));

        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre);
        QVERIFY(w.tile(report.id));
        QCOMPARE(labelText(w.tile(report.id), "syncEntryStatus"),
                 QStringLiteral("本地附件丢失：") + staged.first());
        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreDiscard")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        // Only the failed row went; the waiting warehouse order stays.
        const QList<SyncQueueEntry> left = c.rows();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().path, WarehouseOrders);
        QVERIFY(!QFile::exists(staged.last()));
        QCOMPARE(c.client->failedCount(), qint64(0));
        QCOMPARE(c.queue.writesTo(QStringLiteral("/api/v1/support/bug-reports")).size(), 0);
    }

    void retrySendsTheFailedRowAgain()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        const qint64 id = c.queueRowWithMissingFile();
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(1));
        // The photo turns up again, so the retry can send the report.
        const SyncQueueEntry report = c.rows().value(0);
        QVERIFY(report.body);
        const QStringList staged = jsonread::textFormList(report.body->at("_localFiles"), "_localFiles");
        QCOMPARE(staged.size(), 1);
        QFile photo(staged.first());
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write("jpeg");
        photo.close();

        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre && w.tile(id));
        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreRetry")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        QVERIFY(c.rows().isEmpty());
        const QList<ReceivedWrite> reports = c.queue.writesTo(QStringLiteral("/api/v1/support/bug-reports"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(c.queue.uploads().size(), 1);
    }

    void offlineEditOpensTheFormOverTheWindow_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("orderType");
        QTest::newRow("warehouse order") << "POST" << WarehouseOrders << R"({"type":"TRANSFER"})"
                                         << "warehouseOrderFormPage" << "TRANSFER";
        QTest::newRow("warehouse order without a type") << "POST" << WarehouseOrders << R"({})"
                                                        << "warehouseOrderFormPage" << "OUTBOUND";
        QTest::newRow("procurement application") << "POST" << "/api/v1/procurement/draft/submit" << R"({"items":[]})"
                                                 << "procurementApplicationPage" << "";
        QTest::newRow("maintenance order") << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders"
                                           << R"({"_payload":{"title":"泵"},"_localFiles":[],"_uploadedUrls":[]})"
                                           << "newOrderPage" << "";
    }

    void offlineEditOpensTheFormOverTheWindow()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, form);
        QFETCH(QString, orderType);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        const qint64 id = test::awaitTask(c.client->offlineStore().enqueue(
            c.session->userId(), method, path, parseJson(body.toUtf8()), std::nullopt, std::nullopt));
        c.backend.stop(); // keeps the row waiting while the strip reloads its counts
        test::awaitTask(c.client->syncPending(true));
        Window w(c);
        w.openCentre();
        QTest::mouseClick(w.tile(id)->findChild<QPushButton *>(QStringLiteral("syncEntryEdit")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        QCOMPARE(w.navigator.depth(), 2);
        QWidget *page = w.navigator.currentPage();
        QCOMPARE(page->objectName(), form);
        QVERIFY(c.client->isQueueEntryHeld(id));
        if (auto *warehouse = qobject_cast<WarehouseOrderFormPage *>(page)) {
            QCOMPARE(warehouse->orderType(), orderType);
            QCOMPARE(warehouse->queuedEntry()->id, id);
        }
        w.navigator.pop();
        QTRY_VERIFY(!c.client->isQueueEntryHeld(id));
    }

    void withdrawMarksTheQueuedOrder()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}, {"items", Json::array()}});
        const qint64 id = c.rows().value(0).id;
        QVERIFY(id > 0);
        Window w(c);
        w.openCentre();
        QTest::mouseClick(w.tile(id)->findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw")), Qt::LeftButton);
        QPlainTextEdit *reason = nullptr;
        QTRY_VERIFY((reason = w.navigator.window()->findChild<QPlainTextEdit *>(QStringLiteral("withdrawReasonField"))));
        reason->setPlainText(QStringLiteral("  数量填写错误 "));
        QTest::mouseClick(w.navigator.window()->findChild<QPushButton *>(QStringLiteral("withdrawConfirmButton")),
                          Qt::LeftButton);
        QVERIFY(w.centreClosed());
        const SyncQueueEntry withdrawn = c.rows().value(0);
        QVERIFY(withdrawn.body);
        QCOMPARE(withdrawn.body->value("withdrawn", false), true);
        // The next replay sends the creation with the withdrawal.
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.queue.writesTo(WarehouseOrders).size(), 1);
        const Json sent = c.queue.writesTo(WarehouseOrders).value(0).body;
        QCOMPARE(sent.value("withdrawn", false), true);
        QCOMPARE(sent.value("withdrawalReason", ""), "数量填写错误");
    }

    void refusedWithdrawalKeepsTheCentreOpen()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}});
        const qint64 id = c.rows().value(0).id;
        QVERIFY(id > 0);
        Window w(c);
        w.openCentre();
        QTest::mouseClick(w.tile(id)->findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw")), Qt::LeftButton);
        QPlainTextEdit *reason = nullptr;
        QTRY_VERIFY((reason = w.navigator.window()->findChild<QPlainTextEdit *>(QStringLiteral("withdrawReasonField"))));
        // The row is sent while the dialog is open.
        test::awaitTask(c.client->syncPending(true));
        QVERIFY(c.rows().isEmpty());
        reason->setPlainText(QStringLiteral("重复发布"));
        QTest::mouseClick(w.navigator.window()->findChild<QPushButton *>(QStringLiteral("withdrawConfirmButton")),
                          Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(w.centre());
        QCOMPARE(c.queue.writesTo(WarehouseOrders).size(), 1);
        QCOMPARE(c.queue.writesTo(WarehouseOrders).value(0).body.value("withdrawn", false), false);
    }

    void editAndWithdrawWaitWhileAReplayRuns()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        // A slow patrol in front of the warehouse order keeps the replay running.
        const QString patrols = QStringLiteral("/api/v1/hse/patrols");
        c.queueOffline(patrols, Json::object());
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}});
        c.backend.injectFault(patrols, TestFault::holdHead());
        QWidget bar;
        auto replay = test::start(finished(c.client->syncPending(true)));
        QTRY_VERIFY(c.client->isSyncing());
        SyncCentre centre(&bar, c.client.get(), c.session.get(), c.rows());
        QCOMPARE(centre.findChildren<QPushButton *>(QStringLiteral("syncEntryEdit")).size(), 1);
        QVERIFY(!centre.findChild<QPushButton *>(QStringLiteral("syncEntryEdit"))->isEnabled());
        QVERIFY(!centre.findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw"))->isEnabled());
        QTRY_COMPARE(c.backend.heldReplies(), 1);
        QCOMPARE(c.backend.releaseHeldReplies(), 1);
        QTRY_VERIFY(replay->done);
    }
};

QTEST_MAIN(TestSyncCentre)
#include "tst_sync_centre.moc"
