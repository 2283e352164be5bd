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

// Exercises the sync centre, the window that lists writes still waiting in or refused from the
// offline queue. The wording tests build a SyncCentre straight from one hand-made SyncQueueEntry
// and compare its tile's labels, buttons and colour. The action tests put rows into the queue of a
// SignedInClient, open the centre through the strip in Window, press a button, and then check two
// ends: the rows left in the queue and the writes the test backend received. Tiles are found by
// object name, syncEntry_ plus the row's id, so that id ties queue, widget and assertion together.
const QString WarehouseOrders = QStringLiteral("/api/v1/warehouse/orders");

// Returns "-" when no such label exists, so a data table can state "this line is absent" in the
// same column as an expected text, and an absent label differs from one with empty text. The tile
// itself is dereferenced, so callers check it for null first.
QString labelText(QWidget *tile, const char *name)
{
    auto *label = tile->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("-");
}

// The application window with the sync strip on its first page.
struct Window {
    // The strip receives raw pointers to the client and session of c, so c has to outlive the
    // window. The tests declare c before w, and reverse destruction order then takes the widgets
    // down first.
    explicit Window(SignedInClient &c)
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        bar = new SyncStatusBar(c.client.get(), c.session.get(), page);
        // The strip is given the opener as a function, so the click in openCentre() ends in
        // SyncCentre::open.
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
        // Refreshes first so that the hidden check and the click work on the strip's state for the
        // current queue.
        bar->refresh();
        // isHidden() reads the widget's own hide flag, so the check does not depend on the window
        // being on screen yet. qFatal ends the whole test program: QVERIFY returns without a value
        // and cannot be used in a function that returns a pointer.
        if (bar->isHidden()) qFatal("the strip has nothing to report");
        QTest::mouseClick(bar, Qt::LeftButton);
        // The centre may appear some time after the click, so this runs the event loop until it is
        // found. On timeout the result is null.
        if (!QTest::qWaitFor([this] { return centre() != nullptr; }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return centre();
    }
    // Searches the navigator's widget tree anew on each call instead of keeping a pointer, so it
    // turns null by itself once the centre is destroyed.
    SyncCentre *centre() const { return navigator.findChild<SyncCentre *>(); }
    // findChild also finds hidden widgets, so this waits until the centre is really out of the
    // navigator's tree, not merely invisible. After it returns true, a SyncCentre or tile pointer
    // taken earlier must not be used again.
    bool centreClosed() const { return QTest::qWaitFor([this] { return centre() == nullptr; }, ::tavik::testing::kHangGuardMs); }
    // Usable only while the centre is open, since centre() is dereferenced. The result is null
    // when the row has no tile, which the tests use to check that a row is listed.
    QWidget *tile(qint64 id) const { return centre()->findChild<QWidget *>(QStringLiteral("syncEntry_%1").arg(id)); }

    Navigator navigator;
    SyncStatusBar *bar;
};

// A void task as one with a result, so that test::start can watch it.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    // The task is a by-value parameter and so lives in this coroutine's frame across the
    // suspension. The result is true whenever the task ends normally; what counts for the caller
    // is that it has ended.
    co_await std::move(task);
    co_return true;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per table row. Each run creates its own
// SignedInClient, so no queue rows or received writes carry over from one case to the next.
class TestSyncCentre : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowWordings_data()
    {
        // The values streamed into each row below must follow this order and these types, and the
        // QFETCH names must match. In the expected texts "-" means that the label is absent, and
        // an empty lastError means that the row has none.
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

        // An empty title falls back to the general name 维修工单, and the path line is then left out.
        // HIGH and DIRECT are shown as 较急 and 指定维修工.
        QTest::newRow("maintenance order without a title")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders"
            << R"({"_payload":{"title":"","priority":"HIGH","assignmentMode":"DIRECT"}})" << "PENDING" << ""
            << "维修工单" << "-" << "较急 · 指定维修工" << "等待同步 · 已尝试 0 次" << false << true;
        // With a title of its own, the general name moves down to the path line. Priority and
        // assignment mode are missing here, which gives the default wording 普通 · 任务大厅接单.
        QTest::newRow("maintenance order with a title")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders" << R"({"_payload":{"title":"更换皮带"}})"
            << "PENDING" << "" << "更换皮带" << "维修工单" << "普通 · 任务大厅接单" << "等待同步 · 已尝试 0 次" << false
            << true;
        // The item count comes from the length of the array and not from its contents: three empty
        // objects give 3 项物料.
        QTest::newRow("warehouse order")
            << "POST" << "/api/v1/warehouse/orders" << R"({"type":"OUTBOUND","items":[{},{},{}]})" << "PENDING" << ""
            << "出库申请单" << "仓库工单操作" << "仓库工单 · 3 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        // A type without a known wording is shown as its raw code, so the row can still be told
        // apart. A missing items array counts as 0.
        QTest::newRow("warehouse order of an unknown type")
            << "POST" << "/api/v1/warehouse/orders" << R"({"type":"SCRAP"})" << "PENDING" << "" << "SCRAP"
            << "仓库工单操作" << "仓库工单 · 0 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        // Without a type the kind of action takes the title's place, and the path line is dropped
        // so that the same text does not appear twice.
        QTest::newRow("warehouse order without a type")
            << "POST" << "/api/v1/warehouse/orders" << R"({})" << "PENDING" << "" << "仓库工单操作" << "-"
            << "仓库工单 · 0 项物料" << "等待同步 · 已尝试 0 次" << false << true;
        // For a procurement draft the item count is part of the title, and the detail line carries
        // the urgency: two items and URGENT give 2 项 and 紧急.
        QTest::newRow("procurement draft")
            << "POST" << "/api/v1/procurement/draft/submit" << R"({"urgency":"URGENT","items":[{},{}]})" << "PENDING"
            << "" << "采购申请 · 2 项" << "采购业务操作" << "紧急 · 等待联网提交审批" << "等待同步 · 已尝试 0 次" << false
            << true;
        // A procurement change is marked as withdrawn by _withdrawQueued at the top level of the
        // body. The mark adds the withdrawn label and removes both buttons, although the row is
        // still PENDING.
        QTest::newRow("withdrawn change of a published request")
            << "POST" << "/api/v1/procurement/requests/7/edit" << R"({"_withdrawQueued":true,"items":[]})" << "PENDING"
            << "" << "采购申请 · 0 项" << "采购业务操作" << "普通 · 等待联网提交审批" << "等待同步 · 已尝试 0 次" << true
            << false;
        // For a maintenance order the mark sits inside _payload under the name withdrawn, unlike
        // the procurement case above, with the same effect on the label and the buttons.
        QTest::newRow("withdrawn maintenance order")
            << "MAINTENANCE_CREATE" << "/api/v1/maintenance-orders" << R"({"_payload":{"withdrawn":true}})"
            << "PENDING" << "" << "维修工单" << "-" << "普通 · 任务大厅接单" << "等待同步 · 已尝试 0 次" << true << false;
        // A waiting row does not get buttons merely for being PENDING: a progress update offers
        // neither edit nor withdraw.
        QTest::newRow("progress update")
            << "MAINTENANCE_UPDATE" << "/api/v1/maintenance-orders/5/updates" << R"({"content":"x"})" << "PENDING" << ""
            << "维修动态与现场照片" << "-" << "-" << "等待同步 · 已尝试 0 次" << false << false;
        // A failed row shows its error where a waiting one shows the attempt count. With no stored
        // error the text 同步失败 stands in.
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
        // lastError is optional. An empty column leaves it unset, so the case without an error
        // tests a missing value and not an empty string.
        if (!lastError.isEmpty()) row.lastError = lastError;
        // Built in local time, so the expected "09:05" holds in whatever time zone the test runs.
        // The single-digit hour and minute also check the zero padding.
        row.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
        QWidget bar;
        // The rows are handed to the constructor, so this entry needs no place in the client's
        // queue to get a tile.
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        QWidget *tile = centre.findChild<QWidget *>(QStringLiteral("syncEntry_9"));
        QVERIFY(tile);
        QCOMPARE(labelText(tile, "syncEntryTitle"), title);
        QCOMPARE(labelText(tile, "syncEntryPath"), pathLine);
        QCOMPARE(labelText(tile, "syncEntryDetail"), detail);
        QCOMPARE(labelText(tile, "syncEntryStatus"), statusLine);
        QCOMPARE(labelText(tile, "syncEntryTime"), QStringLiteral("09:05"));
        // Only the presence of the withdrawn label is compared, not its wording: labelText gives
        // "-" exactly when the label is missing or says "-".
        QCOMPARE(labelText(tile, "syncEntryWithdrawn") != QStringLiteral("-"), withdrawn);
        QCOMPARE(tile->findChild<QPushButton *>(QStringLiteral("syncEntryEdit")) != nullptr, buttons);
        QCOMPARE(tile->findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw")) != nullptr, buttons);
        // Withdrawn takes precedence over failed, and any other state gets the waiting colour.
        // QColor::rgb() reports full alpha, so each constant starts with FF.
        const QRgb colour = withdrawn ? 0xFFE9ECEF : status == QLatin1String("FAILED") ? 0xFFFFF5F5 : 0xFFF7FAFD;
        QCOMPARE(tile->property("cardColour").value<QColor>().rgb(), colour);
    }

    // A refused cell edit shows the user's value, and the stored one once the data center has
    // read the sheet again; a waiting edit and other failed rows show no such line.
    void refusedCellEditShowsItsValue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        const QString cells = QStringLiteral("/api/v1/smart-tables/1111/sheets/2111/cells");
        // The second half of the line comes from _storedValue in the queued body: value 650 and
        // stored value 700 give 未保存的值：650 · 当前值：700. Without that key, as in the next case, just
        // the user's value is shown.
        QTest::newRow("refused, sheet read again") << cells << R"({"value":"650","baseVersion":1,"_storedValue":"700"})"
                                                   << "FAILED" << "未保存的值：650 · 当前值：700";
        QTest::newRow("refused, not read yet") << cells << R"({"value":"650","baseVersion":0})" << "FAILED"
                                               << "未保存的值：650";
        // The body is the same as in the case before, so here the status alone keeps the line
        // away.
        QTest::newRow("waiting") << cells << R"({"value":"650","baseVersion":0})" << "PENDING" << "-";
        // This row is FAILED and has a value too, but its path ends in /rows and not in /cells. It
        // pins down that the path decides whether a failure is a refused cell edit.
        QTest::newRow("another failed write") << QStringLiteral("/api/v1/smart-tables/1111/sheets/2111/rows")
                                              << R"({"value":"650"})" << "FAILED" << "-";
    }
    void refusedCellEditShowsItsValue()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, status);
        QFETCH(QString, line);
        SignedInClient c;
        SyncQueueEntry row;
        row.id = 9;
        row.method = QStringLiteral("POST");
        row.path = path;
        row.body = parseJson(body.toUtf8());
        row.status = status;
        // Set for the waiting row as well, so that the missing line there is due to the status and
        // not to a missing error.
        row.lastError = QStringLiteral("该单元格已被其他人修改，请刷新后重试");
        row.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
        QWidget bar;
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        QWidget *tile = centre.findChild<QWidget *>(QStringLiteral("syncEntry_9"));
        QVERIFY(tile);
        // The name belongs to a container widget, and the text is in a label inside it. A null
        // container means that the row shows no such line.
        QWidget *shown = tile->findChild<QWidget *>(QStringLiteral("syncEntryRefusedValue"));
        QCOMPARE(shown ? shown->findChild<QLabel *>()->text() : QStringLiteral("-"), line);
    }

    // One row per queued write family: each names its record (as its page named it, or as the
    // user named a new one) and its action. Rows stored before records were named show the
    // record's number their check kept, or its id.
    void rowsNameTheirRecordAndAction_data()
    {
        // Keys with a leading underscore are notes kept with the queued row, such as _record for
        // the record's name and _action for the wording of the action.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("record"); // "-": a write that acts on no record of its own
        QTest::addColumn<QString>("action");
        // Holds plain C strings so that the table can be a static array of literals. They are
        // turned into QString when the rows are created below.
        struct Family {
            const char *method, *path, *body, *record, *action;
        };
        // One path can stand for several actions, and then the body decides: approveAll true gives
        // 全部通过 and false gives 部分通过, approved picks between 通过 and a refusal, and an explicit
        // _action names the wording itself. A new record has no _record yet and is named by a
        // field the user filled in, such as title, name or ruleName. An entry with "-" expects no
        // record line even when its body has such a field, as with the plate number of a vehicle.
        // A new write family needs its entry here.
        static const Family families[] = {
            {"MAINTENANCE_CREATE", "/api/v1/maintenance-orders", R"({"_payload":{"title":"泵漏水"}})", "泵漏水", "发布工单"},
            {"MAINTENANCE_CREATE", "/api/v1/maintenance-orders/5/edit", R"({"_payload":{"title":"泵漏水"},"_record":"WO-5"})", "WO-5", "修改"},
            {"MAINTENANCE_UPDATE", "/api/v1/maintenance-orders/5/updates", R"({"content":"换轴承","_record":"WO-5"})", "WO-5", "发布维修动态"},
            {"POST", "/api/v1/maintenance-orders/5/claim", R"({"_noBody":true,"_record":"WO-5"})", "WO-5", "接单"},
            {"POST", "/api/v1/maintenance-orders/5/start", R"({"_noBody":true,"_record":"WO-5"})", "WO-5", "开始维修"},
            {"POST", "/api/v1/maintenance-orders/5/withdraw", R"({"reason":"误报","_record":"WO-5"})", "WO-5", "撤回"},
            {"POST", "/api/v1/maintenance-orders/updates/7/like", R"({"_noBody":true,"_record":"WO-5"})", "WO-5", "点赞"},
            {"POST", "/api/v1/maintenance-orders/updates/7/comments", R"({"content":"收到","_record":"WO-5"})", "WO-5", "评论"},
            {"POST", "/api/v1/maintenance-automation", R"({"ruleName":"月度点检"})", "月度点检", "新建自动任务规则"},
            {"POST", "/api/v1/maintenance-automation/3/run-now", R"({"_noBody":true,"_record":"月度点检"})", "月度点检", "立即执行"},
            {"POST", "/api/v1/maintenance-automation/3/active", R"({"active":false,"_record":"月度点检","_action":"停用"})", "月度点检", "停用"},
            {"POST", "/api/v1/equipment/3/update", R"({"name":"一号渣浆泵","_record":"一号渣浆泵"})", "一号渣浆泵", "修改档案"},
            {"POST", "/api/v1/equipment/3/aliases", R"({"name":"老泵","_record":"一号渣浆泵"})", "一号渣浆泵", "添加模糊名称"},
            {"POST", "/api/v1/equipment/3/operating-records", R"({"operatingHours":8,"_record":"一号渣浆泵"})", "一号渣浆泵", "记录运行时长"},
            {"POST", "/api/v1/equipment/3/relations", R"({"relatedMaterialId":4,"_record":"一号渣浆泵 · 叶轮"})", "一号渣浆泵 · 叶轮", "添加关联档案"},
            {"ARCHIVE_IMAGE_ADD", "/api/v1/equipment/3/images", R"({"_localFiles":[],"_record":"一号渣浆泵"})", "一号渣浆泵", "上传照片"},
            {"POST", "/api/v1/equipment/3/images/31/delete", R"({"_noBody":true,"_record":"一号渣浆泵"})", "一号渣浆泵", "删除照片"},
            {"EQUIPMENT_MANUAL_ADD", "/api/v1/equipment/3/manuals", R"({"fileName":"泵手册.pdf","_record":"一号渣浆泵"})", "一号渣浆泵", "上传维修手册"},
            {"POST", "/api/v1/equipment/3/manuals/8/delete", R"({"_noBody":true,"_record":"泵手册.pdf"})", "泵手册.pdf", "删除维修手册"},
            {"POST", "/api/v1/equipment/archive-options/categories", R"({"name":"泵类","code":"PUMP"})", "泵类", "新增档案类别"},
            {"POST", "/api/v1/equipment/archive-options/categories/4/update", R"({"name":"泵类","code":"PUMP"})", "泵类", "修改档案类别"},
            {"POST", "/api/v1/warehouse/orders", R"({"type":"OUTBOUND","items":[]})", "出库申请单", "提交申请"},
            {"POST", "/api/v1/warehouse/orders/9/edit", R"({"type":"OUTBOUND","_record":"WH-9"})", "WH-9", "修改"},
            {"POST", "/api/v1/warehouse/orders/9/approve", R"({"approveAll":true,"lines":[],"_record":"WH-9"})", "WH-9", "全部通过"},
            {"POST", "/api/v1/warehouse/orders/9/approve", R"({"approveAll":false,"lines":[],"_record":"WH-9"})", "WH-9", "部分通过"},
            {"POST", "/api/v1/warehouse/orders/9/reject", R"({"reason":"库存不足","_record":"WH-9"})", "WH-9", "驳回"},
            {"POST", "/api/v1/warehouse/orders/9/execute", R"({"_noBody":true,"_record":"WH-9"})", "WH-9", "执行库存变更"},
            {"POST", "/api/v1/warehouse/orders/9/withdraw", R"({"reason":"重复","_record":"WH-9"})", "WH-9", "撤回"},
            {"POST", "/api/v1/warehouse/materials/4/aliases", R"({"name":"油","_record":"润滑油 · 油"})", "润滑油 · 油", "添加模糊名称"},
            {"ARCHIVE_IMAGE_ADD", "/api/v1/warehouse/materials/4/images", R"({"_localFiles":[],"_record":"润滑油"})", "润滑油", "上传照片"},
            {"POST", "/api/v1/warehouse/materials/4/images/3/delete", R"({"_noBody":true,"_record":"润滑油"})", "润滑油", "删除照片"},
            {"POST", "/api/v1/warehouse/snack-allowances", R"({"allowanceMonth":"2026-05","_record":"2026-05 零食补助"})", "2026-05 零食补助", "提交零食补助申请"},
            {"POST", "/api/v1/warehouse/snack-allowances/6/review", R"({"approved":true,"reason":"","_record":"2026-05 零食补助"})", "2026-05 零食补助", "通过"},
            {"POST", "/api/v1/warehouse/supplier-applications", R"({"supplierName":"华星","_record":"华星"})", "华星", "提交入驻审核"},
            {"POST", "/api/v1/warehouse/supplier-applications/2/review", R"({"approved":false,"reason":"资质不全","_record":"华星"})", "华星", "驳回"},
            {"POST", "/api/v1/procurement/draft/items", R"({"materialId":4,"_record":"轴承"})", "轴承", "加入采购申请"},
            {"POST", "/api/v1/procurement/draft/save", R"({"items":[]})", "-", "保存草稿"},
            {"POST", "/api/v1/procurement/draft/submit", R"({"items":[{}],"urgency":"NORMAL"})", "采购申请 · 1 项", "提交审批"},
            {"POST", "/api/v1/procurement/requests/5/edit", R"({"items":[],"_record":"PR-5"})", "PR-5", "修改"},
            {"POST", "/api/v1/procurement/requests/5/approve", R"({"approveAll":true,"lines":[],"_record":"PR-5"})", "PR-5", "全部通过"},
            {"POST", "/api/v1/procurement/requests/5/reject", R"({"reason":"预算不足","_record":"PR-5"})", "PR-5", "驳回"},
            {"POST", "/api/v1/procurement/requests/5/withdraw", R"({"reason":"不再需要","_record":"PR-5"})", "PR-5", "撤回"},
            {"POST", "/api/v1/procurement/requests/5/accept", R"({"channel":"DOMESTIC","_record":"PR-5"})", "PR-5", "接单"},
            {"POST", "/api/v1/procurement/requests/5/switch-domestic", R"({"reason":"交期","_record":"PR-5"})", "PR-5", "转国内采购"},
            {"POST", "/api/v1/procurement/requests/5/purchase-info", R"({"lines":[],"_record":"PR-5"})", "PR-5", "填写采购信息"},
            {"POST", "/api/v1/procurement/requests/5/purchase-complete", R"({"_noBody":true,"_record":"PR-5"})", "PR-5", "采购完成"},
            {"POST", "/api/v1/procurement/requests/5/transport", R"({"shippingMode":"ROAD","_record":"PR-5"})", "PR-5", "填写物流信息"},
            {"POST", "/api/v1/procurement/requests/5/transport/skip", R"({"_noBody":true,"_record":"PR-5"})", "PR-5", "暂不填写物流信息"},
            {"POST", "/api/v1/procurement/requests/5/logistics/accept", R"({"_noBody":true,"_record":"PR-5"})", "PR-5", "物流接单"},
            {"POST", "/api/v1/procurement/requests/5/arrive", R"({"_noBody":true,"_record":"PR-5"})", "PR-5", "确认到货"},
            {"POST", "/api/v1/procurement/requests/5/transfer-inbound", R"({"targetWarehouseId":2,"_record":"PR-5"})", "PR-5", "转入库"},
            {"POST", "/api/v1/procurement/archives/4/relations", R"({"relatedMaterialId":5,"_record":"润滑油 · 轴承"})", "润滑油 · 轴承", "添加关联档案"},
            {"POST", "/api/v1/procurement/material-requests", R"({"name":"新型渣浆泵"})", "新型渣浆泵", "提交档案申请"},
            {"POST", "/api/v1/procurement/material-requests/4/approve", R"({"_noBody":true,"_record":"设备 · 新型渣浆泵"})", "设备 · 新型渣浆泵", "批准并建档"},
            {"POST", "/api/v1/procurement/material-requests/4/reject", R"({"reason":"资料不全","_record":"设备 · 新型渣浆泵"})", "设备 · 新型渣浆泵", "驳回"},
            {"POST", "/api/v1/smart-tables/1/sheets/2/cells", R"({"value":"12","_record":"浮选日报 · 精矿品位"})", "浮选日报 · 精矿品位", "修改单元格"},
            {"POST", "/api/v1/smart-tables/1/sheets/2/rows", R"({"_record":"浮选日报"})", "浮选日报", "新增行"},
            {"POST", "/api/v1/smart-tables/1/sheets/2/fields", R"({"name":"品位","_record":"浮选日报"})", "浮选日报", "新增字段"},
            {"POST", "/api/v1/smart-tables/1/sheets/2/fields/3/archive", R"({"_record":"浮选日报"})", "浮选日报", "归档字段"},
            {"POST", "/api/v1/data-center/workspaces/1/my-layout", R"({"_record":"浮选日报"})", "浮选日报", "保存我的布局"},
            {"POST", "/api/v1/data-center/workspaces/1/administrator-layout", R"({"_record":"浮选日报"})", "浮选日报", "保存默认布局"},
            {"POST", "/api/v1/data-center/workspaces/1/excel-zoom", R"({"percent":90,"_record":"浮选日报"})", "浮选日报", "保存缩放"},
            {"POST", "/api/v1/data-center/target-tasks/plans/7/draft", R"({"_record":"2026 精矿产量"})", "2026 精矿产量", "保存年度目标"},
            {"POST", "/api/v1/data-center/target-tasks/plans/7/submit", R"({"_record":"2026 精矿产量"})", "2026 精矿产量", "提交年度目标"},
            {"POST", "/api/v1/data-center/target-tasks/plans/7/periods/2/adjust", R"({"_record":"2026 精矿产量 · 5 月"})", "2026 精矿产量 · 5 月", "调整周期目标"},
            {"POST", "/api/v1/field-operations/forms", R"({"name":"班组日报"})", "班组日报", "保存采集表单"},
            {"POST", "/api/v1/field-operations/forms/3/submissions", R"({"values":{},"_record":"班组日报"})", "班组日报", "提交采集数据"},
            {"POST", "/api/v1/reports/generate", R"({"templateId":2,"_record":"生产日报 2026-05-10"})", "生产日报 2026-05-10", "生成报表"},
            {"POST", "/api/v1/reports/instances/4/action", R"({"action":"REVIEW","comment":null,"_record":"生产日报 2026-05-10"})", "生产日报 2026-05-10", "复核通过"},
            {"POST", "/api/v1/reports/instances/4/reopen", R"({"_noBody":true,"_record":"生产日报 2026-05-10"})", "生产日报 2026-05-10", "发起更正"},
            {"POST", "/api/v1/field-operations/vehicle-categories", R"({"name":"自卸车"})", "自卸车", "申请车辆类别"},
            {"POST", "/api/v1/field-operations/vehicle-categories/3/decision", R"({"approved":false,"_record":"自卸车"})", "自卸车", "退回"},
            {"POST", "/api/v1/field-operations/fleet-partners", R"({"name":"顺达车队"})", "顺达车队", "新增车队伙伴"},
            {"POST", "/api/v1/field-operations/vehicles", R"({"plateNo":"蒙A12345"})", "-", "保存车辆"},
            {"POST", "/api/v1/field-operations/driver-tasks", R"({"title":"矿石转运"})", "矿石转运", "指派任务"},
            {"POST", "/api/v1/field-operations/driver-tasks/702/action", R"({"action":"COMPLETE","_record":"DT-702"})", "DT-702", "完成任务"},
            {"POST", "/api/v1/field-operations/driver-work-sessions", R"({})", "-", "开始工作"},
            {"POST", "/api/v1/field-operations/driver-work-sessions/end", R"({})", "-", "结束工作"},
            {"POST", "/api/v1/field-operations/driver-load-events", R"({})", "-", "记录装车"},
            {"POST", "/api/v1/field-operations/driver-haul-events", R"({})", "-", "记录运输"},
            {"POST", "/api/v1/field-operations/driver-haul-events/verify", R"({})", "-", "核验运输"},
            {"POST", "/api/v1/field-operations/logistics-orders", R"({"title":"精矿外运"})", "精矿外运", "创建物流任务"},
            {"POST", "/api/v1/field-operations/logistics-orders/5/action", R"({"status":"SEA_TRANSPORT","_record":"LO-5"})", "LO-5", "保存物流节点"},
            {"POST", "/api/v1/field-operations/hr/requests", R"({"type":"LEAVE","_record":"请假申请"})", "请假申请", "提交申请"},
            {"POST", "/api/v1/field-operations/hr/requests/8/decision", R"({"approved":true,"comment":"","_record":"请假申请 · HR-8"})", "请假申请 · HR-8", "通过"},
            {"POST", "/api/v1/field-operations/hr/attendance/corrections", R"({})", "-", "提交考勤修正"},
            {"POST", "/api/v1/field-operations/hr/payroll/adjustments", R"({})", "-", "提交工资奖扣变更"},
            {"POST", "/api/v1/field-operations/hr/salary-plans", R"({})", "-", "提交工资方案"},
            {"POST", "/api/v1/field-operations/hr/attendance/qr-sessions", R"({})", "-", "生成考勤码"},
            {"POST", "/api/v1/field-operations/hr/attendance/qr-scans", R"({})", "-", "扫码打卡"},
            {"POST", "/api/v1/field-operations/hr/attendance/qr-scans/decision", R"({"scanIds":[41,42],"approved":false,"_record":"Kwame Mensah、Yaw Asante"})", "Kwame Mensah、Yaw Asante", "驳回"},
            {"POST", "/api/v1/hse/blast-notices", R"({"title":"东帮爆破"})", "东帮爆破", "发布爆破通知"},
            {"POST", "/api/v1/hse/blast-notices/3/actions", R"({"action":"CONFIRM","_record":"BN-3 · 东帮爆破","_action":"现场确认"})", "BN-3 · 东帮爆破", "现场确认"},
            {"POST", "/api/v1/hse/blast-notices/3/acknowledge", R"({"_record":"BN-3 · 东帮爆破"})", "BN-3 · 东帮爆破", "确认已知悉"},
            {"POST", "/api/v1/security/alarms", R"({"title":"围栏破损"})", "围栏破损", "发出报警"},
            {"POST", "/api/v1/security/alarms/3/actions", R"({"action":"RESOLVE","_record":"AL-3 · 围栏破损","_action":"处置完成"})", "AL-3 · 围栏破损", "处置完成"},
            {"POST", "/api/v1/security/patrol-checkpoints", R"({"name":"东门"})", "东门", "新增巡更点"},
            {"POST", "/api/v1/security/patrol-scans", R"({})", "-", "巡更打卡"},
            {"POST", "/api/v1/field-operations/support/meal-plans", R"({})", "-", "保存餐食清单"},
            {"POST", "/api/v1/field-operations/support/meal-orders", R"({})", "-", "订餐"},
            {"POST", "/api/v1/field-operations/support/complaints", R"({"title":"饭菜偏咸"})", "饭菜偏咸", "提交投诉"},
            {"POST", "/api/v1/field-operations/support/complaints/9701/handle", R"({"response":"已调整","_record":"CP-9701"})", "CP-9701", "处理投诉"},
            {"POST", "/api/v1/communication/messages", R"({"content":"到了"})", "-", "发送消息"},
            {"POST", "/api/v1/work-feed/MAINTENANCE/5/like", R"({"liked":true,"_record":"泵漏水"})", "泵漏水", "点赞"},
            {"POST", "/api/v1/work-feed/MAINTENANCE/5/comments", R"({"content":"好","_record":"泵漏水"})", "泵漏水", "评论"},
            {"POST", "/api/v1/localization/corrections", R"({})", "-", "提交纠错"},
            {"BUG_REPORT_CREATE", "/api/v1/support/bug-reports", R"({"_payload":{"title":"崩溃"}})", "-", "提交问题反馈"},
        };
        // The action is part of the row's tag because method and path alone are not unique: the
        // two approve entries for warehouse order 9 differ only in their body and action.
        for (const Family &f : families)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(QLatin1String(f.method), QString::fromUtf8(f.path),
                                                                    QString::fromUtf8(f.action))))
                << QString::fromLatin1(f.method) << QString::fromUtf8(f.path) << QString::fromUtf8(f.body)
                << QString::fromUtf8(f.record) << QString::fromUtf8(f.action);
        // The label WH-0509 differs from "#9" on purpose, so the case passes only if the number
        // kept in the check is preferred to the bare id.
        const QString check = QStringLiteral(
            R"({"kind":"STATE","readPath":"/api/v1/warehouse/orders","listPointer":"","itemId":9,"member":"/status","values":["APPROVED"],"label":"WH-0509"})");
        QTest::newRow("stored before: number in its check")
            << "POST" << "/api/v1/warehouse/orders/9/approve" << QStringLiteral(R"({"approveAll":true,"_recordCheck":%1})").arg(check)
            << "WH-0509" << "全部通过";
        // With neither _record nor _recordCheck in the body, the row falls back to "#9".
        QTest::newRow("stored before: id only") << "POST" << "/api/v1/warehouse/orders/9/reject" << R"({"reason":"x"})" << "#9"
                                                << "驳回";
    }
    void rowsNameTheirRecordAndAction()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, record);
        QFETCH(QString, action);

        SignedInClient c;
        SyncQueueEntry row;
        row.id = 9;
        row.method = method;
        row.path = path;
        row.body = parseJson(body.toUtf8());
        row.status = QStringLiteral("PENDING");
        row.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
        QWidget bar;
        SyncCentre centre(&bar, c.client.get(), c.session.get(), {row});
        QWidget *tile = centre.findChild<QWidget *>(QStringLiteral("syncEntry_9"));
        QVERIFY(tile);
        QCOMPARE(labelText(tile, "syncEntryAction"), action);
        // The record is named on the row's own line, or as its title (orders and applications).
        const QString shown = labelText(tile, "syncEntryRecord");
        // For "-" the record line must be missing altogether. Otherwise the name may stand on that
        // line or in the title, so 出库申请单 as the title is enough for a new warehouse order.
        if (record == QLatin1String("-")) QCOMPARE(shown, QStringLiteral("-"));
        else QVERIFY2(shown == record || labelText(tile, "syncEntryTitle") == record, qPrintable(shown));
        // A title that matches lets the check above pass whatever the record line says. This one
        // still catches a bare id there: title 出库申请单 with the line "#9" would fail here.
        QVERIFY(!shown.startsWith(QLatin1Char('#')) || record.startsWith(QLatin1Char('#')));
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
        // Narrow enough that the error needs more than two lines, which is what forces the cut.
        centre.resize(360, 600);
        centre.show();
        // The label's width is settled by the layout once the window is shown, so the measurements
        // below have to come after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&centre));
        auto *status = centre.findChild<QLabel *>(QStringLiteral("syncEntryStatus"));
        QVERIFY(status);
        // Takes the lines as they are displayed. The label's text() would not show where the text
        // was wrapped or cut.
        const QStringList shown = ElideFilter::shownLines(status);
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
        // The first line must be an untouched beginning of the error, so the cut can only show on
        // the second.
        QVERIFY(row.lastError->startsWith(shown.first()));
        // Each line must also fit in the label's contents, or it would be clipped at the edge
        // despite the ellipsis.
        for (const QString &line : shown) QVERIFY(status->fontMetrics().horizontalAdvance(line) <= status->contentsRect().width());
        // Two line spacings plus 2 pixels of tolerance: the tile must not reserve room for the
        // lines that were cut.
        QVERIFY(status->height() <= status->fontMetrics().lineSpacing() * 2 + 2);
    }

    void sendNowSendsTheQueue()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        // Puts the order into the queue as one waiting row, which gives the strip something to
        // report. With an empty queue openCentre() would abort on a hidden strip.
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}, {"items", Json::array()}});
        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre);
        QCOMPARE(centre->rows().size(), 1);
        QVERIFY(!centre->findChild<QPushButton *>(QStringLiteral("syncCentreDiscard"))); // nothing failed

        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreSyncNow")), Qt::LeftButton);
        // Waiting for the centre to close is also waiting for the send it started, so the queue
        // and the backend are inspected only after this.
        QVERIFY(w.centreClosed());
        QCOMPARE(c.queue.writesTo(WarehouseOrders).size(), 1);
        QCOMPARE(c.queue.writesTo(WarehouseOrders).first().body.value("type", ""), "OUTBOUND");
        QVERIFY(c.rows().isEmpty());
        // The strip was visible when the centre opened, and the test does not refresh it again, so
        // being hidden now shows that it followed the send by itself.
        QVERIFY(w.bar->isHidden());
    }

    void discardRemovesFailedRowsAndTheirFiles()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        // A bug report with two photos, stored offline; one staged copy then goes missing.
        QStringList photos;
        // Each QFile goes out of scope at the end of its pass, which closes it and writes the
        // bytes to disk before the report is posted.
        for (const char *name : {"a.jpg", "b.jpg"}) {
            QFile file(c.supportDir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("jpeg");
            photos << file.fileName();
        }
        // With the backend down the report cannot be delivered and ends up in the queue. The
        // backend has to be back before the replay further down.
        c.backend.stop();
        test::awaitTask(c.client->postBugReport(Json{{"title", "闪退"}}, photos));
        QVERIFY(c.backend.resume());
        // value(0) returns a default entry when the list is empty, where first() would be invalid.
        // Its body is then unset, so the next check fails cleanly.
        const SyncQueueEntry report = c.rows().value(0);
        QVERIFY(report.body);
        // The queued body lists the staged copies of the photos under _localFiles. Removing one of
        // these, and not an original in supportDir, is what makes the replay fail.
        const QStringList staged = jsonread::textFormList(report.body->at("_localFiles"), "_localFiles");
        QCOMPARE(staged.size(), 2);
        // The second copy stays on disk on purpose. The discard has to delete it, which is checked
        // at the end.
        QVERIFY(QFile::remove(staged.first()));
        c.queueOffline(WarehouseOrders, Json{{"type", "OUTBOUND"}});
        // The report fails for its missing photo; the order behind it waits.
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(1));

        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre);
        QVERIFY(w.tile(report.id));
        // The stored error is shown in full, prefix and missing path together, so the user can see
        // which attachment is gone.
        QCOMPARE(labelText(w.tile(report.id), "syncEntryStatus"),
                 QStringLiteral("本地附件丢失：") + staged.first());
        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreDiscard")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        // Only the failed row went; the waiting warehouse order stays.
        const QList<SyncQueueEntry> left = c.rows();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().path, WarehouseOrders);
        // Dropping a row must also remove the attachments staged for it, or they would stay on
        // disk with nothing left that refers to them.
        QVERIFY(!QFile::exists(staged.last()));
        QCOMPARE(c.client->failedCount(), qint64(0));
        // The report was never sent, not even without its missing photo.
        QCOMPARE(c.queue.writesTo(QStringLiteral("/api/v1/support/bug-reports")).size(), 0);
    }

    void retrySendsTheFailedRowAgain()
    {
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        const qint64 id = c.queueRowWithMissingFile();
        // The first replay turns the waiting row into a failed one, which is what the retry acts
        // on.
        test::awaitTask(c.client->syncPending(true));
        QCOMPARE(c.client->failedCount(), qint64(1));
        // The photo turns up again, so the retry can send the report.
        const SyncQueueEntry report = c.rows().value(0);
        QVERIFY(report.body);
        const QStringList staged = jsonread::textFormList(report.body->at("_localFiles"), "_localFiles");
        QCOMPARE(staged.size(), 1);
        // The photo has to reappear at exactly the staged path, because that is the path the
        // queued row refers to.
        QFile photo(staged.first());
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write("jpeg");
        // The variable lives until the end of the test, so the file is closed by hand. Otherwise
        // the bytes could still be in its buffer when the retry reads the photo.
        photo.close();

        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre && w.tile(id));
        QTest::mouseClick(centre->findChild<QPushButton *>(QStringLiteral("syncCentreRetry")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        QVERIFY(c.rows().isEmpty());
        const QList<ReceivedWrite> reports = c.queue.writesTo(QStringLiteral("/api/v1/support/bug-reports"));
        QCOMPARE(reports.size(), 1);
        // The photo is counted as an upload of its own, apart from the write that carries the
        // report.
        QCOMPARE(c.queue.uploads().size(), 1);
    }

    // A refused cell edit offers its own choice in its row: "用我的值覆盖" sends it again as a
    // new write (a new request id and key) against the version the data center last saw;
    // "放弃我的值" drops that row only. "重试" sends it as it was and it meets the same refusal.
    // A later edit of the cell that built on the refused one (a chain) is never sent by itself:
    // the choice on the refused row applies to both, an overwrite sends the newest value once.
    void refusedCellRowOffersOverwriteAndDiscard_data()
    {
        // Holds the object name of the button to press. The test also branches on it to choose
        // which outcome to check.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("chained");
        // Three buttons, each without and with a later edit behind the refused one, give six
        // cases.
        for (const bool chained : {false, true}) {
            const QString suffix = chained ? QStringLiteral(", a later edit held behind it") : QString();
            QTest::newRow(qPrintable(QStringLiteral("overwrite") + suffix)) << "syncEntryOverwrite" << chained;
            QTest::newRow(qPrintable(QStringLiteral("discard the value") + suffix)) << "syncEntryDiscardValue" << chained;
            QTest::newRow(qPrintable(QStringLiteral("retry") + suffix)) << "syncCentreRetry" << chained;
        }
    }
    void refusedCellRowOffersOverwriteAndDiscard()
    {
        QFETCH(QString, button);
        QFETCH(bool, chained);
        SignedInClient c;
        c.signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3"));
        const QString cells = QStringLiteral("/api/v1/smart-tables/1111/sheets/2111/cells");
        // The cell holds another user's value at version 1.
        c.backend.route("POST", cells, [](const TestRequest &request) {
            const Json body = request.json();
            if (body.value("baseVersion", qint64(-1)) != 1)
                return TestResponse::error(409, QStringLiteral("该单元格已被其他人修改，请刷新后重试"));
            return TestResponse::json(200, Json{{"value", body.value("value", Json())}, {"version", 2}});
        });
        // Names the cell that both edits belong to. Both rows carry it as _chain, and the later
        // one also lists it in _after, which marks it as built on the earlier edit.
        const std::string chain = "cell:/api/v1/smart-tables/1111/sheets/2111/#5/7";
        // _storedValue and _storedVersion are what the data center saw last: 700 at version 1. The
        // overwrite must take its base version from here and not from the row's own baseVersion 0.
        Json first{{"rowId", 5}, {"fieldId", 7}, {"value", "650"}, {"baseVersion", 0},
                   {"clientRequestId", "CELL-3-1"}, {"_storedValue", "700"}, {"_storedVersion", 1}, {"_chain", chain}};
        if (chained) first["_newestValue"] = "670";
        c.queueOffline(cells, first);
        // Its base version is the refused one's: the backend would take it over the other value.
        if (chained)
            c.queueOffline(cells, Json{{"rowId", 5}, {"fieldId", 7}, {"value", "670"}, {"baseVersion", 1},
                                       {"clientRequestId", "CELL-3-2"}, {"_chain", chain}, {"_after", Json::array({chain})}});
        // Another record's failed row, which no choice on the cell touches.
        c.queueRowWithMissingFile();
        // Replays twice, and the counts below hold for both rounds together. A single post to the
        // cell means that the refused edit was not repeated by itself, and that the held edit,
        // which the backend would accept, was never sent.
        test::awaitTask(c.client->syncPending(true));
        test::awaitTask(c.client->syncPending(true));
        // The refused edit and the row with the missing file make two. With a chain the held edit
        // counts as failed too, which makes three.
        QCOMPARE(c.client->failedCount(), qint64(chained ? 3 : 2));
        QCOMPARE(c.backend.count("POST", cells), 1);
        // The refused edit was queued first, so it is row 0, and the edit held behind it is row 1.
        const qint64 id = c.rows().value(0).id;
        // Kept as a copy before the button is pressed, so that the request sent afterwards can be
        // compared with its idempotency key.
        const TestRequest refused = c.backend.requests("POST", cells).last();

        Window w(c);
        SyncCentre *centre = w.openCentre();
        QVERIFY(centre && w.tile(id));
        if (chained) {
            // The held edit is shown with the refused one, which names the newest value.
            const qint64 held = c.rows().value(1).id;
            QVERIFY(w.tile(held));
            auto *heldStatus = w.tile(held)->findChild<QLabel *>(QStringLiteral("syncEntryStatus"));
            QVERIFY(heldStatus && heldStatus->text().contains(QStringLiteral("未发送")));
            // The choice belongs to the refused row alone. A button here would allow the later
            // edit to be settled apart from the one it builds on.
            QVERIFY(!w.tile(held)->findChild<QPushButton *>(QStringLiteral("syncEntryOverwrite")));
            auto *value = w.tile(id)->findChild<QWidget *>(QStringLiteral("syncEntryRefusedValue"));
            QVERIFY(value);
            bool named = false;
            for (QLabel *l : value->findChildren<QLabel *>()) named = named || l->text().contains(QStringLiteral("670"));
            QVERIFY(named);
        }
        // Retry belongs to the centre as a whole, while the other two buttons sit in the refused
        // row's tile, so the search has to start in a different widget.
        auto *pressed = (button == QLatin1String("syncCentreRetry") ? static_cast<QWidget *>(centre) : w.tile(id))
                            ->findChild<QPushButton *>(button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QVERIFY(w.centreClosed());
        const QList<SyncQueueEntry> left = c.rows();
        // Read after the centre has closed, so that a request caused by the button is included.
        // After a discard this is still the refused request.
        const TestRequest last = c.backend.requests("POST", cells).last();
        if (button == QLatin1String("syncEntryOverwrite")) {
            // The row that remains is the one with the missing file. In the chained case a single
            // overwrite has therefore cleared both edits of the cell.
            QCOMPARE(left.size(), 1);
            QVERIFY(left.first().path != cells);
            // Traced for the chain: the row held value 650 on version 0, and the request carries
            // 670, the newest value, on version 1, the version last seen. Without a chain the
            // value stays 650.
            QCOMPARE(last.json().value("baseVersion", qint64(-1)), qint64(1));
            QCOMPARE(last.json().value("value", std::string()), std::string(chained ? "670" : "650"));
            // The refused request and the overwrite make two. A third would mean that the held
            // edit was sent on its own as well.
            QCOMPARE(c.backend.count("POST", cells), 2);
            // The user has made a new decision, so the request gets a new id and a new idempotency
            // key. Under the old ones it would count as a repeat of the refused write.
            QVERIFY(last.json().value("clientRequestId", std::string()) != "CELL-3-1");
            // The note _storedVersion serves the client and must be gone from the body before
            // sending.
            QVERIFY(!last.json().contains("_storedVersion"));
            QVERIFY(last.header("idempotency-key") != refused.header("idempotency-key"));
        } else if (button == QLatin1String("syncEntryDiscardValue")) {
            QCOMPARE(left.size(), 1);
            QVERIFY(left.first().path != cells);
            // Still the one refused request: discarding is purely local and leaves the other
            // user's value in the cell.
            QCOMPARE(c.backend.count("POST", cells), 1);
        } else {
            // Every row is still there and still failed, since the retry met the same refusal and
            // the file is still missing.
            QCOMPARE(left.size(), chained ? 3 : 2);
            QCOMPARE(left.first().status, QStringLiteral("FAILED"));
            if (chained) QCOMPARE(left[1].status, QStringLiteral("FAILED"));
            // Just one more post: the held edit stays unsent even when the retry covers all failed
            // rows.
            QCOMPARE(c.backend.count("POST", cells), 2);
            // The retry is the same write as before, with base version 0 and the same idempotency
            // key, which is what sets it apart from the overwrite.
            QCOMPARE(last.json().value("baseVersion", qint64(-1)), qint64(0));
            QCOMPARE(last.header("idempotency-key"), refused.header("idempotency-key"));
        }
    }

    void offlineEditOpensTheFormOverTheWindow_data()
    {
        // The form column is the object name of the page that must open. orderType is compared for
        // the warehouse form alone, so the other cases leave it empty.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("orderType");
        QTest::newRow("warehouse order") << "POST" << WarehouseOrders << R"({"type":"TRANSFER"})"
                                         << "warehouseOrderFormPage" << "TRANSFER";
        // A queued order without a type opens the form as OUTBOUND.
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
        // Enqueues through the store itself, because the cases need different methods, among them
        // MAINTENANCE_CREATE, and because the returned id is needed to find the tile and to ask
        // about the hold.
        const qint64 id = test::awaitTask(c.client->offlineStore().enqueue(
            c.session->userId(), method, path, parseJson(body.toUtf8()), std::nullopt, std::nullopt));
        c.backend.stop(); // keeps the row waiting while the strip reloads its counts
        test::awaitTask(c.client->syncPending(true));
        Window w(c);
        w.openCentre();
        QTest::mouseClick(w.tile(id)->findChild<QPushButton *>(QStringLiteral("syncEntryEdit")), Qt::LeftButton);
        QVERIFY(w.centreClosed());
        // The first page plus the form: the edit page is pushed on top of the page with the strip
        // and does not replace it.
        QCOMPARE(w.navigator.depth(), 2);
        QWidget *page = w.navigator.currentPage();
        QCOMPARE(page->objectName(), form);
        // While its form is open the row is held by the client. The hold has to end with the form,
        // which the pop below checks.
        QVERIFY(c.client->isQueueEntryHeld(id));
        // The cast is null for the other forms, so these two checks apply to the warehouse cases
        // only. The id shows that the form edits the queued row and does not start a new order.
        if (auto *warehouse = qobject_cast<WarehouseOrderFormPage *>(page)) {
            QCOMPARE(warehouse->orderType(), orderType);
            QCOMPARE(warehouse->queuedEntry()->id, id);
        }
        w.navigator.pop();
        // Polls because the hold may end only after pop() has returned, once the event loop has
        // run.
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
        // The dialog is looked up from the top-level window and not from the centre's own
        // children. It may also appear later than the click, hence the polling.
        QTRY_VERIFY((reason = w.navigator.window()->findChild<QPlainTextEdit *>(QStringLiteral("withdrawReasonField"))));
        // The spaces on both sides are there for the last check, which expects the reason trimmed
        // to 数量填写错误.
        reason->setPlainText(QStringLiteral("  数量填写错误 "));
        QTest::mouseClick(w.navigator.window()->findChild<QPushButton *>(QStringLiteral("withdrawConfirmButton")),
                          Qt::LeftButton);
        QVERIFY(w.centreClosed());
        // The row is still queued, now with the withdrawn mark in its body. Withdrawing does not
        // delete it.
        const SyncQueueEntry withdrawn = c.rows().value(0);
        QVERIFY(withdrawn.body);
        QCOMPARE(withdrawn.body->value("withdrawn", false), true);
        // The next replay sends the creation with the withdrawal.
        test::awaitTask(c.client->syncPending(true));
        // Creation and withdrawal reach the backend as a single write, with the mark and the
        // reason in the same body as the order.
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
        // A fixed wait, because the test checks that something does not happen: there is no change
        // to poll for, and the centre must still be open after this time.
        QTest::qWait(100);
        QVERIFY(w.centre());
        QCOMPARE(c.queue.writesTo(WarehouseOrders).size(), 1);
        // The order went out as a plain creation, and the late confirmation neither changed it nor
        // sent a second write.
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
        // Set up before the replay starts, so that the patrol's reply is already caught when the
        // first request arrives.
        c.backend.injectFault(patrols, TestFault::holdHead());
        QWidget bar;
        // Started without waiting for it to end: awaitTask would not return here, since the reply
        // is released only further down. finished() gives the void task the result that
        // test::start needs.
        auto replay = test::start(finished(c.client->syncPending(true)));
        QTRY_VERIFY(c.client->isSyncing());
        // Built only once the client reports that it is syncing, because the buttons are expected
        // to be disabled from the start.
        SyncCentre centre(&bar, c.client.get(), c.session.get(), c.rows());
        // Two rows are listed but there is one edit button: the patrol offers none, so the buttons
        // below belong to the warehouse order.
        QCOMPARE(centre.findChildren<QPushButton *>(QStringLiteral("syncEntryEdit")).size(), 1);
        QVERIFY(!centre.findChild<QPushButton *>(QStringLiteral("syncEntryEdit"))->isEnabled());
        QVERIFY(!centre.findChild<QPushButton *>(QStringLiteral("syncEntryWithdraw"))->isEnabled());
        // The reply has to be held before it can be released. Without this wait the release could
        // come too early and find nothing.
        QTRY_COMPARE(c.backend.heldReplies(), 1);
        QCOMPARE(c.backend.releaseHeldReplies(), 1);
        // Lets the replay end before the test returns, since the coroutine still uses the client
        // that is destroyed with c.
        QTRY_VERIFY(replay->done);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestSyncCentre)
#include "tst_sync_centre.moc"
