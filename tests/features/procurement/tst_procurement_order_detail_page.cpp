// The procurement order detail page: its buttons and menu by status and role, its cards and the
// lifecycle actions against the test backend.
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/procurement/transport_info_form_page.h"
#include "procurement_test_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::procurementtest;

namespace {

// Tests the order page on two levels. The rule functions in detail are called directly with a
// request summary and a hand-made viewer, which needs no page and no sign-in. The page tests build
// an Env, which signs a user in, stores a request in the test backend and pushes the page for it;
// they then click widgets by object name and compare what was posted, the snack bar text and the
// page's own copy of the request. Both levels build their requests with order(). Server answers
// arrive through the event loop, so results are awaited with the QTRY macros before anything that
// depends on them is checked.
constexpr qint64 Me = 42;
constexpr qint64 Other = 77;

// A request as the backend stores it; `extra` replaces or adds keys.
Json order(qint64 id, const QString &status, const Json &extra = Json::object())
{
    // The defaults give the request to Other and name no purchaser, route, logistics assignee or
    // shipping mode, so a test has to pass each role it wants the signed-in user to have. Item ids
    // follow from the request id: request 501 gets item 5011.
    Json r{{"id", id},
           {"requestNo", toStd(QStringLiteral("CG-T-%1").arg(id))},
           {"status", toStd(status)},
           {"urgency", "NORMAL"},
           {"requesterId", Other},
           {"requesterName", "张工"},
           {"createdAt", "2026-03-01T08:00:00Z"},
           {"items", Json::array({Json{{"id", id * 10 + 1},
                                       {"materialId", 301},
                                       {"materialCode", "M-301"},
                                       {"materialName", "球磨机衬板"},
                                       {"unit", "件"},
                                       {"requestedQuantity", 4.0},
                                       {"approvedQuantity", 4.0},
                                       {"priceHistory", Json::array()}}})},
           {"events", Json::array()}};
    // A key is replaced as a whole: passing items drops the default item rather than adding to it.
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// Turns the role words of the data tables into user ids. Anything else, the empty string included,
// gives nullopt, and the tests then leave the key out of the request. menuRule dereferences the
// requester without asking, so that column has to hold me or other.
std::optional<qint64> who(const QString &code)
{
    if (code == QLatin1String("me")) return Me;
    if (code == QLatin1String("other")) return Other;
    return std::nullopt;
}

// The signed-in surroundings of one page test. Permissions are fixed when it is built, so a test
// that needs other rights needs another Env.
struct Env : PageEnv {
    explicit Env(const QStringList &permissions, bool superAdmin = false)
    {
        TestAccount a;
        a.id = Me;
        a.employeeNo = QStringLiteral("buyer01");
        a.password = QStringLiteral("pw");
        a.displayName = QStringLiteral("采购员小周");
        a.modules = {QStringLiteral("procurement")};
        a.permissions = permissions;
        a.superAdmin = superAdmin;
        // The account has to exist in the backend before the sign-in below uses it.
        c.auth.addAccount(a);
        signInAndShow(1100);
    }

    // Stores the request, pushes a page for its id and runs the event loop until the page has
    // loaded. Gives nullptr if it hasn't loaded within the time limit, so callers verify the
    // pointer first. A second call pushes a further page on the same navigator and doesn't close
    // the earlier one.
    ProcurementOrderDetailPage *open(const Json &request)
    {
        // Stored before the page is made, so that the page's first read finds it.
        p.addOrder(request);
        auto *page = new ProcurementOrderDetailPage(c.client.get(), c.session.get(), request["id"].get<qint64>(),
                                                    navigator.pageParent());
        // Held in a member so that it outlives this function while the page stays open; the next
        // open() replaces it.
        result = test::start(navigator.push(page));
        // The wait runs events, which may delete the page. The guard then turns null and the
        // condition stays false, where the bare pointer would dangle.
        QPointer<ProcurementOrderDetailPage> guard(page);
        if (!QTest::qWaitFor([&] { return guard && !guard->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return page;
    }
    // Searches the whole window and not just the page, because sheets and dialogs are looked up
    // through it too. With several pages pushed, the first match may belong to an earlier one, so
    // parts of a page are looked up from the page itself.
    template <typename W>
    W *find(const QString &name) const
    {
        return navigator.window()->findChild<W *>(name);
    }
    // Waits until the widget both exists and is visible, since callers go on to click it or type
    // into it. Gives nullptr at the time limit.
    template <typename W>
    W *waitFor(const QString &name) const
    {
        W *w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = find<W>(name)) && w->isVisible(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return w;
    }
    // The POSTs the backend recorded for one request and step. One whose answer was lost counts as
    // well: queuedStepStandsUntilSent finds two, the first try and the replay.
    QList<TestRequest> posts(qint64 id, const QString &suffix) const
    {
        return c.backend.requests("POST", QStringLiteral("/api/v1/procurement/requests/%1%2").arg(id).arg(suffix));
    }
    // The texts of the offered buttons, in child order. isHidden() asks only whether the button
    // itself was hidden, so the answer doesn't depend on whether its parents are on screen.
    QStringList buttons(ProcurementOrderDetailPage *page) const
    {
        QStringList out;
        auto *box = page->findChild<QWidget *>(QStringLiteral("orderActions"));
        // A marker text instead of an empty list, or a page without the box would pass for one
        // that offers no buttons.
        if (!box) return {QStringLiteral("no action box")};
        for (QPushButton *b : box->findChildren<QPushButton *>())
            if (!b->isHidden()) out.append(b->text());
        return out;
    }
    // Presses an action by its key, not its text, because the text can change with the request's
    // state. It waits for the button to exist, as the page may still be building it.
    bool click(ProcurementOrderDetailPage *page, const QString &key) const
    {
        QPushButton *b = nullptr;
        if (!QTest::qWaitFor([&] { return (b = page->findChild<QPushButton *>(QStringLiteral("orderAction_") + key)); }, ::tavik::testing::kHangGuardMs))
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    // Chooses a card in a sheet. True means the card was pressed, not that anything was sent.
    bool tap(const QString &name) const
    {
        OpsCard *card = waitFor<OpsCard>(name);
        if (!card) return false;
        QTest::mouseClick(card, Qt::LeftButton);
        return true;
    }
    // Presses the confirm button that the order dialogs share under one object name. True says
    // only that it was pressed: the dialog may refuse the input and stay open, as it does for a
    // blank reason. The withdraw dialog has a button name of its own and doesn't go through here.
    bool confirmDialog() const
    {
        QPushButton *ok = waitFor<QPushButton>(QStringLiteral("orderDialogConfirm"));
        if (!ok) return false;
        QTest::mouseClick(ok, Qt::LeftButton);
        return true;
    }
    // Reads the backend's copy, which can be ahead of the page's request(). The id has to be one
    // that was stored before.
    QString status(qint64 id) { return toQString(p.storedRequest(id)->value("status", std::string())); }

    std::shared_ptr<test::Outcome<QVariant>> result;
};

// The texts of the labels inside a widget, in order, joined.
QString textsOf(const QWidget *w)
{
    QStringList out;
    // An absent row then fails as a plain text mismatch instead of ending the run on a null
    // pointer.
    if (!w) return QStringLiteral("<missing>");
    for (const QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty()) out.append(l->text());
    // Nothing is put between the parts, so a row with caption 紧急程度 and value 加急 reads 紧急程度加急.
    return out.join(QString());
}

} // namespace

// The object names are the contract with the page: orderAction_ plus the action key, row_ plus the
// caption as shown, stage0 to stage7 for the chips. A change to a caption therefore also changes
// the name its row is found by.
class TestProcurementOrderDetailPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and each data row. Both values are static and shared by
    // all bars and barriers.
    void init()
    {
        // Ten minutes: a message mustn't vanish before the test has read it.
        SnackBar::defaultDurationMs = 600000;
        // Without animation a dialog's state can be checked right after a click.
        ModalBarrier::animationMs = 0;
    }

    // An empty route, purchaser or assignee leaves that key out of the request. Permissions are
    // split at commas. The last column joins the expected labels with a bar in the order offered,
    // and an empty text means no buttons at all.
    void buttonsByStatusRoleAndPermission_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("purchaser");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<bool>("shipping");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("buttons");
        const QString exec = QStringLiteral("procurement.task.execute");
        // Accepting goes by status and key alone; a purchaser already named on the request doesn't
        // take the button away.
        QTest::newRow("approved, purchaser already set") << "APPROVED" << "" << "other" << "" << false << false
                                                         << "procurement.task.accept" << "接单";
        // The execute key doesn't stand in for the accept key.
        QTest::newRow("partly approved, no key") << "PARTIALLY_APPROVED" << "" << "" << "" << false << false << exec << "";
        // Only an overseas purchase can be turned into a domestic one; the domestic row below
        // lacks that button.
        QTest::newRow("accepted overseas") << "ACCEPTED" << "OVERSEAS" << "me" << "" << false << false << exec
                                           << "国外买不到，转国内采购|填写采购价格和数量";
        QTest::newRow("accepted domestic") << "ACCEPTED" << "DOMESTIC" << "me" << "" << false << false << exec
                                           << "填写采购价格和数量";
        QTest::newRow("accepted, not the purchaser") << "ACCEPTED" << "OVERSEAS" << "other" << "" << false << false
                                                     << exec << "";
        // The role and the key are both needed: this row has the role alone, the one above the key
        // alone.
        QTest::newRow("accepted, purchaser without key") << "ACCEPTED" << "OVERSEAS" << "me" << "" << false << false
                                                         << "procurement.task.accept" << "";
        QTest::newRow("info filled overseas") << "PURCHASE_INFO_FILLED" << "OVERSEAS" << "me" << "" << false << false
                                              << exec << "国外买不到，转国内采购|修改采购信息|确认采购完成";
        // Two rights act side by side: the logistics key offers the job because nobody has taken
        // it, and being the purchaser with the execute key offers the form. Domestic purchases get
        // no skip button, and the label says that the details are required.
        QTest::newRow("completed domestic, no skip")
            << "PURCHASE_COMPLETED" << "DOMESTIC" << "me" << "" << false << false
            << "procurement.task.execute,logistics.task.accept" << "接收物流任务|填写物流信息（国内必填）";
        QTest::newRow("completed overseas") << "PURCHASE_COMPLETED" << "OVERSEAS" << "me" << "other" << false << false
                                            << exec << "填写物流信息|暂不填写，进入运输中";
        // Skipping is tied to the overseas route. Without a route there is no skip, but the label
        // doesn't call the details required either.
        QTest::newRow("completed without route") << "PURCHASE_COMPLETED" << "" << "me" << "" << false << false << exec
                                                 << "填写物流信息";
        // A super admin needs neither role nor key, yet the state still counts: logistics has an
        // assignee, so taking the job isn't offered.
        QTest::newRow("super admin, assignee set") << "PURCHASE_COMPLETED" << "OVERSEAS" << "other" << "other" << false
                                                   << true << "" << "填写物流信息|暂不填写，进入运输中";
        QTest::newRow("transit, assignee edits without arrival key")
            << "IN_TRANSIT" << "OVERSEAS" << "other" << "me" << false << false << "logistics.transport.edit"
            << "补充物流信息";
        // With a shipping mode set the label changes from 补充 to 更新; the action is still the
        // editing of transport details.
        QTest::newRow("transit, assignee with both keys")
            << "IN_TRANSIT" << "DOMESTIC" << "other" << "me" << true << false
            << "logistics.transport.edit,logistics.transport.complete" << "更新物流信息|确认货物到达";
        // Arrival is the logistics assignee's: the key alone offers nothing.
        QTest::newRow("transit, arrival key but another assignee")
            << "IN_TRANSIT" << "DOMESTIC" << "other" << "other" << true << false
            << "logistics.transport.edit,logistics.transport.complete" << "";
        // An open logistics job doesn't free the arrival button for whoever holds its key; this
        // user has to take the job first.
        QTest::newRow("transit, arrival key and nobody took logistics")
            << "IN_TRANSIT" << "DOMESTIC" << "other" << "" << false << false
            << "logistics.task.accept,logistics.transport.complete" << "接收物流任务";
        QTest::newRow("transit, nobody took logistics") << "IN_TRANSIT" << "OVERSEAS" << "other" << "" << false << false
                                                        << "logistics.task.accept" << "接收物流任务";
        // With nobody on logistics a super admin gets all three steps at once, including arrival.
        QTest::newRow("transit, super admin") << "IN_TRANSIT" << "OVERSEAS" << "other" << "" << false << true << ""
                                              << "接收物流任务|补充物流信息|确认货物到达";
        // The transfer belongs to the purchaser; the next row has the same key and gets nothing.
        QTest::newRow("arrived, purchaser") << "ARRIVED" << "DOMESTIC" << "me" << "" << true << false << exec
                                            << "生成采购转入库单";
        QTest::newRow("arrived, another purchaser") << "ARRIVED" << "DOMESTIC" << "other" << "" << true << false << exec
                                                    << "";
        // The status is decided first: here, and in the two rows below, even a super admin is
        // offered nothing.
        QTest::newRow("inbound pending") << "INBOUND_PENDING" << "DOMESTIC" << "me" << "" << true << true << "" << "";
        QTest::newRow("cancelled") << "CANCELLED" << "" << "me" << "" << false << true << "" << "";
        QTest::newRow("outside the track") << "PURCHASING" << "" << "me" << "" << false << true << "" << "";
    }
    void buttonsByStatusRoleAndPermission()
    {
        QFETCH(QString, status);
        QFETCH(QString, route);
        QFETCH(QString, purchaser);
        QFETCH(QString, assignee);
        QFETCH(bool, shipping);
        QFETCH(bool, superAdmin);
        QFETCH(QString, permissions);
        QFETCH(QString, buttons);
        Json extra = Json::object();
        if (!route.isEmpty()) extra["procurementChannel"] = toStd(route);
        // A role that isn't filled is left out of the JSON rather than sent as null or 0.
        if (who(purchaser)) extra["purchaserId"] = *who(purchaser);
        if (who(assignee)) extra["logisticsAssigneeId"] = *who(assignee);
        if (shipping) extra["shippingMode"] = "ROAD";
        const ProcurementRequestSummary r = summaryOf(order(1, status, extra));
        // Without SkipEmptyParts an empty text would split into one empty key instead of none.
        const QStringList granted = permissions.split(QLatin1Char(','), Qt::SkipEmptyParts);
        detail::OrderViewer viewer;
        viewer.userId = Me;
        viewer.superAdmin = superAdmin;
        viewer.hasPermission = [granted](const QString &key) { return granted.contains(key); };
        QStringList labels;
        for (const detail::OrderAction &a : detail::orderActions(r, viewer)) labels.append(a.label);
        // Joined, so the order of the buttons is compared along with their words.
        QCOMPARE(labels.join(QLatin1Char('|')), buttons);
    }

    // The rule behind the rows: a completed or cancelled request has no menu for anybody.
    // Otherwise a super admin sees it, and others need the edit key plus one of three things:
    // being the requester, being the purchaser, or the right to edit all requests.
    void menuRule_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<QString>("purchaser");
        QTest::addColumn<bool>("superAdmin");
        QTest::addColumn<bool>("editKey");
        QTest::addColumn<bool>("editAll");
        QTest::addColumn<bool>("shown");
        QTest::newRow("requester") << "PENDING_APPROVAL" << "me" << "" << false << true << false << true;
        // The right to edit all doesn't replace the edit key, not even on the user's own request.
        QTest::newRow("requester without key") << "PENDING_APPROVAL" << "me" << "" << false << false << true << false;
        QTest::newRow("purchaser") << "ACCEPTED" << "other" << "me" << false << true << false << true;
        QTest::newRow("other user, edit all") << "ARRIVED" << "other" << "other" << false << true << true << true;
        QTest::newRow("other user") << "ARRIVED" << "other" << "other" << false << true << false << false;
        QTest::newRow("super admin") << "INBOUND_PENDING" << "other" << "" << true << false << false << true;
        // Every right is granted in this row and the next, so only the status can be what hides
        // the menu.
        QTest::newRow("completed") << "COMPLETED" << "me" << "me" << true << true << true << false;
        QTest::newRow("cancelled") << "CANCELLED" << "me" << "" << true << true << true << false;
    }
    void menuRule()
    {
        QFETCH(QString, status);
        QFETCH(QString, requester);
        QFETCH(QString, purchaser);
        QFETCH(bool, superAdmin);
        QFETCH(bool, editKey);
        QFETCH(bool, editAll);
        QFETCH(bool, shown);
        Json extra{{"requesterId", *who(requester)}};
        if (who(purchaser)) extra["purchaserId"] = *who(purchaser);
        detail::OrderViewer viewer;
        viewer.userId = Me;
        viewer.superAdmin = superAdmin;
        // Answers to this one key only, so a rule asking for another key would fail the rows that
        // expect a menu.
        viewer.hasPermission = [editKey](const QString &key) { return editKey && key == QLatin1String("procurement.request.edit"); };
        // Grants nothing unless the rule passes 77 as the owner. Passing the viewer's own 42 would
        // fail the edit all row.
        viewer.canAccessOwnedRecord = [editAll](const QString &key, qint64 owner) {
            return editAll && key == QLatin1String("procurement.request.edit_all") && owner == Other;
        };
        QCOMPARE(detail::canEditRequest(summaryOf(order(1, status, extra)), viewer), shown);
        // Before a request has loaded nobody may edit, super admin included.
        QVERIFY(!detail::canEditRequest(std::nullopt, viewer));
    }

    // Stage 0 is both the first step and the fallback: a status outside the track, such as
    // PURCHASING, or one in lower case lands there as well. The index alone therefore doesn't
    // prove that a request is approved.
    void stagesAndWords()
    {
        const QList<QPair<QString, int>> stages = {{"APPROVED", 0},           {"PARTIALLY_APPROVED", 0},
                                                   {"ACCEPTED", 1},           {"PURCHASE_INFO_FILLED", 2},
                                                   {"PURCHASE_COMPLETED", 3}, {"IN_TRANSIT", 4},
                                                   {"ARRIVED", 5},            {"INBOUND_PENDING", 6},
                                                   {"COMPLETED", 7},          {"PURCHASING", 0},
                                                   {"completed", 0},          {"PENDING_APPROVAL", 0}};
        for (const auto &[status, stage] : stages) QCOMPARE(detail::orderStageIndex(status), stage);
        QCOMPARE(detail::orderUrgencyLabel(QStringLiteral("EMERGENCY")), QStringLiteral("紧急"));
        QCOMPARE(detail::orderUrgencyLabel(QStringLiteral("URGENT")), QStringLiteral("加急"));
        QCOMPARE(detail::orderUrgencyLabel(QStringLiteral("NORMAL")), QStringLiteral("普通"));
        // An unknown urgency reads as normal and is not shown raw, unlike an unknown route, where
        // BARTER comes back as it is.
        QCOMPARE(detail::orderUrgencyLabel(QStringLiteral("urgent")), QStringLiteral("普通"));
        // No route yet is an ordinary state, since it is chosen on accepting.
        QCOMPARE(detail::purchaseRouteLabel(std::nullopt), QStringLiteral("接单时选择"));
        QCOMPARE(detail::purchaseRouteLabel(QStringLiteral("DOMESTIC")), QStringLiteral("国内采购"));
        QCOMPARE(detail::purchaseRouteLabel(QStringLiteral("BARTER")), QStringLiteral("BARTER"));
    }

    // Opens three pages one after the other in the same Env: a cancelled request, one still
    // awaiting approval and a completed one.
    void cards()
    {
        // The user holds the edit key and is the requester, so it is the cancelled status that
        // hides the menu below.
        Env e({QStringLiteral("procurement.request.edit")});
        // Withdrawn without withdrawer or reason.
        ProcurementOrderDetailPage *page = e.open(order(501, QStringLiteral("CANCELLED"), Json{{"requesterId", Me}}));
        QVERIFY(page);
        // With neither name nor reason in the request, the notice falls back to 操作人 and 未填写原因. The
        // sentences run together because textsOf() puts nothing between labels.
        QCOMPARE(textsOf(page->findChild<QWidget *>(QStringLiteral("withdrawnNotice"))),
                 QStringLiteral("已撤销 · 操作人未填写原因记录已保留，仅供查看。"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("orderStatusPill"))->text(), QStringLiteral("已取消"));
        QCOMPARE(e.buttons(page), QStringList());
        // isVisibleTo() asks whether the button would show if the page did, so the window's state
        // plays no part.
        QVERIFY(!page->findChild<QToolButton *>(QStringLiteral("orderMenuButton"))->isVisibleTo(page));

        // Outside the track: the first chip is current, the rest to come.
        Json events = Json::array({Json{{"id", 1}, {"eventType", "SUBMITTED"}, {"title", "提交采购申请"},
                                        {"actorName", "张工"}, {"occurredAt", "2026-03-01T08:05:00Z"}},
                                   Json{{"id", 2}, {"eventType", "REMIND"}, {"title", "系统提醒"},
                                        {"detail", "等待审批"}, {"occurredAt", "2026-03-02T09:30:00Z"}}});
        page = e.open(order(502, QStringLiteral("PENDING_APPROVAL"),
                            Json{{"requesterId", Me}, {"urgency", "URGENT"}, {"events", events},
                                 {"inboundOrderNo", "RK-1"}}));
        QVERIFY(page);
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("orderMenuButton"))->isVisibleTo(page));
        // Captures the page pointer by reference, so the same helper looks at the new page after
        // the pointer is set again.
        auto stage = [&page](int i) { return page->findChild<QLabel *>(QStringLiteral("stage%1").arg(i)); };
        QVERIFY(stage(0) && stage(7));
        // The chips carry their colours as dynamic properties, so the test needs no painting or
        // style sheet parsing.
        QCOMPARE(stage(0)->property("stageBackground").toString(), QStringLiteral("#2479F2"));
        QCOMPARE(stage(0)->property("stageColour").toString(), QStringLiteral("#FFFFFF"));
        for (int i = 1; i < 8; ++i) QCOMPARE(stage(i)->property("stageBackground").toString(), QStringLiteral("#F1F3F5"));
        QCOMPARE(textsOf(page->findChild<QWidget *>(QStringLiteral("row_紧急程度"))), QStringLiteral("紧急程度加急"));
        // The request carries an inbound order number but no warehouse status, and the row then
        // reads 待审批.
        QCOMPARE(textsOf(page->findChild<QWidget *>(QStringLiteral("row_仓库状态"))), QStringLiteral("仓库状态待审批"));
        const QList<QLabel *> titles = page->findChildren<QLabel *>(QStringLiteral("timelineTitle"));
        QCOMPARE(titles.size(), 2);
        // The timeline starts with the latest event: the reminder of 2 March stands first although
        // it is second in the JSON.
        QCOMPARE(titles[0]->text(), QStringLiteral("系统提醒"));
        const QList<QWidget *> metas = page->findChildren<QWidget *>(QStringLiteral("timelineMeta"));
        QCOMPARE(metas.size(), 2);
        // An event without actorName is put down to 系统. The time keeps the UTC clock of its text,
        // 09:30.
        QCOMPARE(textsOf(metas[0]), QStringLiteral("系统 · 2026-03-02 09:30"));
        QCOMPARE(textsOf(metas[1]), QStringLiteral("张工 · 2026-03-01 08:05"));

        // Completed: seven chips done, the last current.
        page = e.open(order(503, QStringLiteral("COMPLETED")));
        QVERIFY(page);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(stage(i)->property("stageBackground").toString(), QStringLiteral("#E2F4ED"));
            // Done chips use as text colour the blue that the current chip has as background.
            QCOMPARE(stage(i)->property("stageColour").toString(), QStringLiteral("#2479F2"));
        }
        QCOMPARE(stage(7)->property("stageBackground").toString(), QStringLiteral("#2479F2"));
        // The default request has no events, so a placeholder stands in for the timeline.
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("timelineEmpty")));
    }

    // The user has no permissions at all, which shows that prices, quantities and transport rows
    // don't hang on a right. The first item leaves out the approved quantity and the second the
    // actual one, to tell apart how each gap is shown.
    void itemAndTransportRows()
    {
        Env e({});
        Json items = Json::array(
            {Json{{"id", 1}, {"materialId", 301}, {"materialCode", "M-301"}, {"materialName", "衬板"}, {"unit", "件"},
                  {"requestedQuantity", 5.0}, {"actualQuantity", 3.0}, {"actualUnitPrice", 12.5},
                  {"supplierName", ""}, {"archiveApprovalStatus", "REJECTED"},
                  {"priceHistory", Json::array({Json{{"unitPrice", 11.0}, {"purchasedAt", "2026-01-01T00:00:00Z"}}})}},
             Json{{"id", 2}, {"materialId", 302}, {"materialCode", "M-302"}, {"materialName", "钢球"}, {"unit", "吨"},
                  {"specification", "Φ80"}, {"requestedQuantity", 2.5}, {"approvedQuantity", 2.0},
                  {"archiveApprovalStatus", "PENDING"}, {"priceHistory", Json::array()}}});
        ProcurementOrderDetailPage *page = e.open(order(510, QStringLiteral("IN_TRANSIT"), Json{{"items", items}}));
        QVERIFY(page);
        const QList<QWidget *> boxes = page->findChildren<QWidget *>(QStringLiteral("orderItem"));
        QCOMPARE(boxes.size(), 2);
        // A missing approved quantity is written as 0, not left out. Whole numbers lose their
        // decimals, so 5.0 reads 5, while 2.5 reads 2.50 in the second item.
        QCOMPARE(textsOf(boxes[0]->findChild<QWidget *>(QStringLiteral("row_数量"))),
                 QStringLiteral("数量申请 5 件 · 批准 0 件 · 实采 3 件"));
        // The price paid always has two decimals, 12.5 becoming 12.50, whereas the last price
        // below shows 11.0 as 11.
        QCOMPARE(textsOf(boxes[0]->findChild<QWidget *>(QStringLiteral("row_成交"))), QStringLiteral("成交CNY 12.50 / 件"));
        QVERIFY(boxes[0]->findChild<QWidget *>(QStringLiteral("row_供应商"))); // an empty name still shows
        QCOMPARE(textsOf(boxes[0]->findChild<QWidget *>(QStringLiteral("orderItemLastPrice"))),
                 QStringLiteral("最近采购：CNY 11 · 未知供应商"));
        QCOMPARE(textsOf(boxes[0]->findChild<QWidget *>(QStringLiteral("orderItemName"))), QStringLiteral("衬板"));
        QVERIFY(boxes[0]->graphicsEffect()); // dimmed: not approved
        // Only a pending archive adds words to the name; the rejected one above keeps the bare
        // name.
        QCOMPARE(textsOf(boxes[1]->findChild<QWidget *>(QStringLiteral("orderItemName"))), QStringLiteral("钢球 · 档案审核中"));
        // Nothing has been bought yet, so the 实采 part is left out altogether instead of reading 0.
        QCOMPARE(textsOf(boxes[1]->findChild<QWidget *>(QStringLiteral("row_数量"))),
                 QStringLiteral("数量申请 2.50 吨 · 批准 2 吨"));
        // In transit without shipping mode: the yellow notice and nobody on logistics.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("transportMissingNotice")));
        QCOMPARE(textsOf(page->findChild<QWidget *>(QStringLiteral("row_物流负责人"))),
                 QStringLiteral("物流负责人等待物流员接单"));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("orderInboundCard")));
    }

    // Follows an arrival from button to next step. The purchaser with the execute key may confirm
    // it here although nobody has taken logistics and no logistics key is held.
    void arriveSendsNoBody()
    {
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page =
            e.open(order(520, QStringLiteral("IN_TRANSIT"), Json{{"purchaserId", Me}, {"procurementChannel", "DOMESTIC"}}));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("arrive")));
        QVERIFY(e.confirmDialog());
        QTRY_COMPARE(e.snack(), QStringLiteral("已确认到货，可转入库"));
        const QList<TestRequest> sent = e.posts(520, QStringLiteral("/arrive"));
        QCOMPARE(sent.size(), 1);
        // The step has no input, so the request goes out without a body and without a content
        // type, not with an empty JSON object.
        QVERIFY(sent[0].body.isEmpty());
        QVERIFY(!sent[0].hasHeader("Content-Type"));
        // The page's copy has to move on by itself; the new status then changes which button is
        // offered.
        QTRY_COMPARE(page->request()->status, QStringLiteral("ARRIVED"));
        QTRY_COMPARE(e.buttons(page), QStringList{QStringLiteral("生成采购转入库单")});
    }

    void acceptChoosesTheRoute()
    {
        Env e({QStringLiteral("procurement.task.accept")});
        ProcurementOrderDetailPage *page = e.open(order(521, QStringLiteral("APPROVED")));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("accept")));
        // Tapping a route sends the step at once, with no confirm dialog in between.
        QVERIFY(e.tap(QStringLiteral("acceptDomestic")));
        QTRY_COMPARE(e.posts(521, QStringLiteral("/accept")).size(), 1);
        QCOMPARE(e.posts(521, QStringLiteral("/accept"))[0].bodyText(), QStringLiteral(R"({"channel":"DOMESTIC"})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("采购任务已接单"));
        // The backend entered the purchaser, so this shows that the page took over the server's
        // state.
        QTRY_COMPARE(page->request()->purchaserId, std::optional<qint64>(Me));
        // A dismissed sheet sends nothing (the request is accepted now: a new one).
        page = e.open(order(522, QStringLiteral("APPROVED")));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("accept")));
        QVERIFY(e.waitFor<QWidget>(QStringLiteral("acceptSheet")));
        // Escape goes to the widget that has the focus; the page is only the fallback when nothing
        // has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Escape);
        QTRY_VERIFY(!e.find<QWidget>(QStringLiteral("acceptSheet")));
        // Counted after the sheet has gone, when a wrongly sent step would have been started.
        QCOMPARE(e.posts(522, QStringLiteral("/accept")).size(), 0);
    }

    // A step whose answer was lost waits on the page with nothing more offered; replayed to a
    // backend that ignores the key, its refusal is read back as the request taken by this user.
    void queuedStepStandsUntilSent()
    {
        Env e({QStringLiteral("procurement.task.accept")});
        // With keys honoured the replay could be answered as a repeat. Ignoring them makes the
        // backend judge it afresh, and the request is already accepted by then.
        e.c.backend.setHonoursIdempotencyKeys(false);
        ProcurementOrderDetailPage *page = e.open(order(523, QStringLiteral("APPROVED")));
        QVERIFY(page);
        // The backend carries out the step but its answer breaks off, so the client can't know the
        // outcome and queues the step. Set before the click, and only for this path, so that
        // reading the request still works.
        e.c.backend.injectFault(QStringLiteral("/api/v1/procurement/requests/523/accept"), TestFault::dropMidBody());
        QVERIFY(e.click(page, QStringLiteral("accept")));
        QVERIFY(e.tap(QStringLiteral("acceptOverseas")));
        QTRY_COMPARE(e.snack(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QTRY_COMPARE(page->queuedStep(), QStringLiteral("accept"));
        // While a step waits, neither buttons nor menu are offered, so no second step can be
        // started on a state that is still unsettled.
        QVERIFY(page->actions().isEmpty());
        QVERIFY(!page->menuShown());
        QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("orderQueuedStep")));

        test::awaitTask(e.c.client->syncPending(true));
        // The refused replay leaves the queue too; otherwise it would be sent again on each sync.
        QCOMPARE(test::awaitTask(e.c.client->queueEntries()).size(), 0);
        // One for the try that lost its answer, one for the replay.
        QCOMPARE(e.posts(523, QStringLiteral("/accept")).size(), 2);
        QCOMPARE(e.status(523), QStringLiteral("ACCEPTED"));
        // Nothing reloads the page here: it has to notice the end of the sync and read the request
        // again by itself.
        QTRY_VERIFY(page->queuedStep().isEmpty());
        QTRY_COMPARE(page->request()->purchaserId, std::optional<qint64>(Me));
    }

    // A domestic purchase can't skip its transport details, so completing it leads straight to the
    // form with no choice offered.
    void completingADomesticPurchaseOpensTheTransportForm()
    {
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page = e.open(
            order(530, QStringLiteral("PURCHASE_INFO_FILLED"), Json{{"purchaserId", Me}, {"procurementChannel", "DOMESTIC"}}));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("completePurchase")));
        QVERIFY(e.confirmDialog());
        QTRY_VERIFY(qobject_cast<TransportInfoFormPage *>(e.navigator.currentPage()));
        QCOMPARE(e.snack(), QStringLiteral("国内采购必须填写物流信息后才能进入运输中"));
        QVERIFY(!e.find<QWidget>(QStringLiteral("transportChoiceSheet")));
        // Only the purchase was completed. The request doesn't enter transit until the form has
        // been sent.
        QCOMPARE(e.status(530), QStringLiteral("PURCHASE_COMPLETED"));
    }

    // The same path twice: once the backend takes the step, once it answers 503 and the step is
    // queued. The choice has to come up either way.
    void completingAnOverseasPurchaseOffersFillOrSkip_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("sent") << false;
        QTest::newRow("queued") << true;
    }
    void completingAnOverseasPurchaseOffersFillOrSkip()
    {
        QFETCH(bool, queued);
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page = e.open(
            order(531, QStringLiteral("PURCHASE_INFO_FILLED"), Json{{"purchaserId", Me}, {"procurementChannel", "OVERSEAS"}}));
        QVERIFY(page);
        // A 503 is handled like being offline: the step is kept for later and no error is shown,
        // as the snack text below proves.
        if (queued)
            e.c.backend.injectFault(QStringLiteral("/api/v1/procurement/requests/531/purchase-complete"),
                                    TestFault::status(503, Json{{"message", "维护中"}}));
        QVERIFY(e.click(page, QStringLiteral("completePurchase")));
        QVERIFY(e.confirmDialog());
        QVERIFY(e.waitFor<QWidget>(QStringLiteral("transportChoiceSheet")));
        QCOMPARE(e.snack(), queued ? QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步")
                                   : QStringLiteral("采购已完成，正在进入物流流程"));
        if (queued) {
            // Decided on the copy read after queueing; fill opens the form.
            QVERIFY(e.tap(QStringLiteral("transportFill")));
            QTRY_VERIFY(qobject_cast<TransportInfoFormPage *>(e.navigator.currentPage()));
            return;
        }
        QVERIFY(e.tap(QStringLiteral("transportSkip")));
        // Skipping is a request of its own that takes the order from PURCHASE_COMPLETED to
        // IN_TRANSIT without any transport details.
        QTRY_COMPARE(e.posts(531, QStringLiteral("/transport/skip")).size(), 1);
        QTRY_COMPARE(page->request()->status, QStringLiteral("IN_TRANSIT"));
        QCOMPARE(e.snack(), QStringLiteral("已进入运输中，物流信息可稍后补充"));
    }

    void transferPreselectsTheFirstWarehouse()
    {
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page =
            e.open(order(540, QStringLiteral("ARRIVED"), Json{{"purchaserId", Me}, {"procurementChannel", "DOMESTIC"}}));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("transferInbound")));
        auto *field = e.waitFor<QComboBox>(QStringLiteral("targetWarehouseField"));
        QVERIFY(field);
        QCOMPARE(field->count(), 3);
        // The first of the three warehouses is chosen beforehand, so confirming without touching
        // the field sends id 1.
        QCOMPARE(field->currentData().toLongLong(), 1);
        QVERIFY(e.confirmDialog());
        QTRY_COMPARE(e.posts(540, QStringLiteral("/transfer-inbound")).size(), 1);
        QCOMPARE(e.posts(540, QStringLiteral("/transfer-inbound"))[0].bodyText(), QStringLiteral(R"({"targetWarehouseId":1})"));
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("orderInboundCard")));
        QCOMPARE(e.snack(), QStringLiteral("已生成采购转入库工单"));

        // No warehouses: nothing shown, nothing sent.
        e.p.warehouses().clear();
        page = e.open(order(541, QStringLiteral("ARRIVED"), Json{{"purchaserId", Me}}));
        QVERIFY(page);
        // The first transfer already read the warehouses, so the test compares with the count
        // before the click and not with a fixed number.
        const qsizetype reads = e.c.backend.requests("GET", QStringLiteral("/api/v1/warehouse/warehouses")).size();
        QVERIFY(e.click(page, QStringLiteral("transferInbound")));
        QTRY_COMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/warehouse/warehouses")).size(), reads + 1);
        // Waits for the action to end; before that, a field that isn't there would prove nothing.
        QTRY_VERIFY(!page->isBusy());
        QVERIFY(!e.find<QComboBox>(QStringLiteral("targetWarehouseField")));
        QCOMPARE(e.posts(541, QStringLiteral("/transfer-inbound")).size(), 0);
    }

    // The page and the backend disagree about the status. The refusal is shown as a message, while
    // the page keeps its copy and its buttons.
    void refusedActionKeepsTheRequest()
    {
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page =
            e.open(order(550, QStringLiteral("IN_TRANSIT"), Json{{"purchaserId", Me}}));
        QVERIFY(page);
        // Changes the backend's copy behind the page's back, so the page still offers arrival.
        e.p.storedRequest(550)->operator[]("status") = "ARRIVED"; // someone else was quicker
        QVERIFY(e.click(page, QStringLiteral("arrive")));
        QVERIFY(e.confirmDialog());
        QTRY_COMPARE(e.snack(), QStringLiteral("当前状态不能执行此操作"));
        QTRY_VERIFY(!page->isBusy());
        // IN_TRANSIT is out of date by now; this shows that a refusal doesn't change the page's
        // request.
        QCOMPARE(page->request()->status, QStringLiteral("IN_TRANSIT"));
        QCOMPARE(e.buttons(page), (QStringList{QStringLiteral("补充物流信息"), QStringLiteral("确认货物到达")}));
    }

    // Withdraws as the requester who holds the edit key. The menu's action is triggered directly,
    // so no popup has to be opened.
    void withdrawFromTheMenu()
    {
        Env e({QStringLiteral("procurement.request.edit")});
        ProcurementOrderDetailPage *page = e.open(order(560, QStringLiteral("PENDING_APPROVAL"), Json{{"requesterId", Me}}));
        QVERIFY(page);
        QVERIFY(page->menuShown());
        QAction *withdraw = page->findChild<QAction *>(QStringLiteral("withdraw"));
        QVERIFY(withdraw);
        withdraw->trigger();
        auto *reason = e.waitFor<QPlainTextEdit>(QStringLiteral("withdrawReasonField"));
        QVERIFY(reason);
        // Blanks around the reason are cut before sending, as the body below shows.
        reason->setPlainText(QStringLiteral("  方案调整  "));
        QPushButton *confirm = e.waitFor<QPushButton>(QStringLiteral("withdrawConfirmButton"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(e.posts(560, QStringLiteral("/withdraw")).size(), 1);
        QCOMPARE(e.posts(560, QStringLiteral("/withdraw"))[0].bodyText(), QStringLiteral(R"({"reason":"方案调整"})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("采购单已撤回并留档"));
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("withdrawnNotice")));
        // With the notice in place the request is a record to look at, so the menu has to go.
        QVERIFY(!page->menuShown());
    }

    void switchToDomesticNeedsAReason()
    {
        Env e({QStringLiteral("procurement.task.execute")});
        ProcurementOrderDetailPage *page =
            e.open(order(570, QStringLiteral("ACCEPTED"), Json{{"purchaserId", Me}, {"procurementChannel", "OVERSEAS"}}));
        QVERIFY(page);
        QVERIFY(e.click(page, QStringLiteral("switchDomestic")));
        auto *reason = e.waitFor<QPlainTextEdit>(QStringLiteral("switchReasonField"));
        QVERIFY(reason);
        reason->setPlainText(QStringLiteral("   "));
        QVERIFY(e.confirmDialog());
        QVERIFY(reason->isVisible()); // blanks only: the dialog stays
        // The pointer from before is still good because the dialog never closed.
        reason->setPlainText(QStringLiteral(" 国外供应商缺货 "));
        QVERIFY(e.confirmDialog());
        // One POST after two confirmations: the blank reason was stopped in the dialog and never
        // sent.
        QTRY_COMPARE(e.posts(570, QStringLiteral("/switch-domestic")).size(), 1);
        QCOMPARE(e.posts(570, QStringLiteral("/switch-domestic"))[0].bodyText(), QStringLiteral(R"({"reason":"国外供应商缺货"})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("已转为国内采购，请重新填写采购信息"));
        QTRY_COMPARE(page->request()->procurementChannel, std::optional<QString>(QStringLiteral("DOMESTIC")));
        // With the route now domestic the switch button is gone, and only entering prices and
        // quantities is left.
        QTRY_COMPARE(e.buttons(page), QStringList{QStringLiteral("填写采购价格和数量")});
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("row_转国内原因")));
    }

    void editOpensTheApplicationWithTheRequest()
    {
        Env e({QStringLiteral("procurement.request.edit")});
        ProcurementOrderDetailPage *page = e.open(order(580, QStringLiteral("PENDING_APPROVAL"), Json{{"requesterId", Me}}));
        QVERIFY(page);
        page->findChild<QAction *>(QStringLiteral("edit"))->trigger();
        ProcurementApplicationPage *edit = nullptr;
        // The assignment is inside the retried expression, so the pointer holds the form as soon
        // as it becomes the current page.
        QTRY_VERIFY((edit = qobject_cast<ProcurementApplicationPage *>(e.navigator.currentPage())));
        // The form has to edit the request on the server, not an offline copy.
        QVERIFY(edit->editingPublished());
        QVERIFY(!edit->editingOffline());
    }

    void missingRequestAndLoadFailure()
    {
        Env e({});
        // Built by hand because open() would store the request first; 999 is in no store, so the
        // read fails.
        auto *page = new ProcurementOrderDetailPage(e.c.client.get(), e.c.session.get(), 999, e.navigator.pageParent());
        e.result = test::start(e.navigator.push(page));
        QTRY_VERIFY(!page->isLoading());
        // The page stays open and puts the message where the request would be.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("orderMessage"))->text(), QStringLiteral("记录不存在或无权查看"));
    }
};

// Starts a QApplication, which the widgets need. The moc include below belongs to it, as the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestProcurementOrderDetailPage)
#include "tst_procurement_order_detail_page.moc"
