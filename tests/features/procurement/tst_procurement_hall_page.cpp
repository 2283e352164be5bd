// The procurement task hall: views, filter, search, approval and rejection against the test
// backend.
#include "features/procurement/procurement_hall_page.h"
#include "features/procurement/procurement_labels.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "procurement_test_fixture.h"
#include "core/storage/secure_storage.h"
#include "support/painted_texts.h"
#include "support/signed_in_client.h"
#include "support/widget_fixture_helpers.h"
#include "support/typing.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/text.h"
#include "support/test_backend_procurement.h"
#include "widgets/card_action_keys.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_search_box.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::procurementtest;

namespace {

// The account that each Env signs in with. The "mine" tests put this id into purchaserId or
// logisticsAssigneeId; the requester built by order() is 7, so a request is never the user's own
// by default.
constexpr qint64 Me = 42;

// Builds one request line as the server would send it. Items of one order differ by id and
// quantity unless extra says otherwise; all share material 301, so a test that needs distinct
// words or states passes them in extra.
Json item(qint64 id, double requested, const Json &extra = Json::object())
{
    Json i{{"id", id},
           {"materialId", 301},
           {"materialCode", "M-301"},
           {"materialName", "球磨机衬板"},
           {"unit", "件"},
           {"requestedQuantity", requested},
           {"priceHistory", Json::array()}};
    // Copied after the defaults, so a key in extra replaces the default of the same name and an
    // unknown key is added.
    for (auto it = extra.begin(); it != extra.end(); ++it) i[it.key()] = it.value();
    return i;
}

// Builds a whole request with one line of quantity 4.0, whose id is ten times the order's: order
// 811 gets item 8110. All orders carry the same createdAt unless extra changes it, so tests that
// depend on the order of the cards ask the model for it.
Json order(qint64 id, const QString &status, const Json &extra = Json::object())
{
    Json r{{"id", id},
           {"requestNo", toStd(QStringLiteral("CG-H-%1").arg(id))},
           {"status", toStd(status)},
           {"urgency", "NORMAL"},
           {"requesterId", 7},
           {"requesterName", "张工"},
           {"createdAt", "2026-03-01T08:00:00Z"},
           {"items", Json::array({item(id * 10, 4.0)})},
           {"events", Json::array()}};
    // An "items" key in extra replaces the whole default array; the default line is not kept
    // beside the new ones.
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// Turns a task without a result into one that yields true, so that test::start has a value to hold
// and the test can wait on its done flag. The task is taken by value and so lives in the coroutine
// frame until it has been awaited.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// A signed-in client with its navigator and test backend, plus the steps the tests share: opening
// the hall, finding a painted button, and reading what was posted. Orders go into the backend
// before open(), because the page reads them while it loads.
struct Env : PageEnv {
    // By default the account may approve. Passing an empty list gives a user who can look at the
    // hall but is offered no decision.
    explicit Env(const QStringList &permissions = {QStringLiteral("procurement.request.approve")})
    {
        // The account has to be known to the backend before signInAndShow() signs in with it.
        c.addAccount(Me, QStringLiteral("buyer01"), {QStringLiteral("procurement")}, permissions);
        signInAndShow(1400);
    }
    // Pushes a new hall page and returns it once its first load has ended. Returns null when the
    // load does not end in time, so callers check the pointer before they use it. A second call
    // puts another page on top and leaves the first to the navigator.
    ProcurementHallPage *open(const QString &view = QStringLiteral("ALL"), std::optional<QString> status = std::nullopt)
    {
        auto *page = new ProcurementHallPage(c.client.get(), c.session.get(), view, status, navigator.pageParent());
        result = test::start(navigator.push(page));
        // The wait runs the event loop, in which the page could be deleted. The guard then turns
        // null and the wait fails instead of touching a dead page.
        QPointer<ProcurementHallPage> guard(page);
        if (!QTest::qWaitFor([&] { return guard && !guard->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return page;
    }
    // Finds where the delegate paints the button named by key on the card of this request. The
    // buttons are painted, not widgets, so findChild cannot reach them. An empty rectangle means
    // either that the card is not listed or that it does not offer the button.
    QRect actionRect(ProcurementHallPage *page, qint64 id, const QString &key) const
    {
        auto *model = static_cast<detail::HallModel *>(page->listView()->model());
        const QModelIndex index = model->index(model->rowOf(id));
        if (!index.isValid()) return {};
        // Scrolling comes before visualRect(), whose answer depends on the scroll position;
        // otherwise a card further down would give a point outside the viewport and a click would
        // miss it.
        page->listView()->scrollTo(index, QAbstractItemView::PositionAtTop);
        return page->delegate()->actionRect(page->listView()->visualRect(index), index, key);
    }
    // Presses a painted button with a real mouse click. False means no button was there and
    // nothing was clicked; true says only that the click was sent, so the caller still waits for
    // its effect.
    bool clickAction(ProcurementHallPage *page, qint64 id, const QString &key) const
    {
        const QRect rect = actionRect(page, id, key);
        if (rect.isEmpty()) return false;
        // The rectangle is in viewport coordinates, and an item view takes its mouse events on the
        // viewport, so the click goes there and not to the list itself.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect.center());
        return true;
    }
    // Waits for a named widget to exist and be visible. The search is repeated on each poll and
    // covers the whole window, since a dialog is built only after the click and need not be a
    // child of the page. Null after the time limit.
    template <typename W>
    W *waitFor(const QString &name) const
    {
        W *w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = navigator.window()->findChild<W *>(name)) && w->isVisible(); }, ::tavik::testing::kHangGuardMs))
            return nullptr;
        return w;
    }
    // The POST requests that reached the backend for one order; posts(811, "/approve") looks for
    // /api/v1/procurement/requests/811/approve. A decision queued offline is not counted until it
    // is sent.
    QList<TestRequest> posts(qint64 id, const QString &suffix) const
    {
        return c.backend.requests("POST", QStringLiteral("/api/v1/procurement/requests/%1%2").arg(id).arg(suffix));
    }
    // Gives the request numbers, such as CG-H-801, of the requests left by view, filter and
    // search, in the order the page holds them. The statuses themselves are not in the list.
    QStringList statusesShown(ProcurementHallPage *page) const
    {
        QStringList out;
        for (const ProcurementRequestSummary &r : page->visibleRequests()) out.append(r.requestNo);
        return out;
    }

    // The outcome of the latest push, kept here so that it outlives open(). Opening another page
    // replaces it.
    std::shared_ptr<test::Outcome<QVariant>> result;
};

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. Tests
// that need a page build their own Env, so neither orders nor recorded requests pass from one test
// or row to the next.
class TestProcurementHallPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. Both values are static and hold for the whole
    // process.
    void init()
    {
        // Ten minutes, so a message is still on screen when a slow test comes to read it with
        // snack().
        SnackBar::defaultDurationMs = 600000;
        // Without an animation, a dialog does not have to be waited out before the next click or
        // key.
        ModalBarrier::animationMs = 0;
    }

    // The filter has its own words, which may differ from the status label: INBOUND_PENDING reads
    // 待入库 in the filter and 待转入库 as a status. A change to one table must not be copied blindly
    // into the other.
    void filterWords()
    {
        QCOMPARE(detail::hallFilterLabel(QStringLiteral("INBOUND_PENDING")), QStringLiteral("待入库"));
        QCOMPARE(procurementStatusLabel(QStringLiteral("INBOUND_PENDING")), QStringLiteral("待转入库"));
        QCOMPARE(detail::hallFilterLabel(QStringLiteral("CANCELLED")), QStringLiteral("已撤销"));
        QCOMPARE(detail::hallFilterLabel(QStringLiteral("APPROVED")), QStringLiteral("待采购"));
        // The filter menu adds one entry for all requests to these, which makes the twelve that
        // statusOpensTheFullViewFiltered() counts.
        QCOMPARE(detail::hallFilterStatuses().size(), 11);
        QCOMPARE(detail::hallStatusColour(QStringLiteral("COMPLETED")), QRgb(0xFF07865F));
        QCOMPARE(detail::hallStatusColour(QStringLiteral("INBOUND_PENDING")), QRgb(0xFFF57C00));
        // A status the client does not know gets grey rather than failing, so a new server status
        // can still be drawn.
        QCOMPARE(detail::hallStatusColour(QStringLiteral("whatever")), QRgb(0xFF9E9E9E));
    }

    // "me" stands for the signed-in account, "other" for someone else, and an empty cell for a
    // role nobody has taken. The rows show that a completed purchase is open only until logistics
    // is taken, and that cancelled, completed and rejected requests are not "mine" even where the
    // user holds a role.
    void views_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("purchaser");
        QTest::addColumn<QString>("assignee");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("mine");
        QTest::newRow("approved") << "APPROVED" << "" << "" << true << false;
        QTest::newRow("partly approved, mine") << "PARTIALLY_APPROVED" << "me" << "" << true << true;
        QTest::newRow("completed purchase, no logistics") << "PURCHASE_COMPLETED" << "other" << "" << true << false;
        QTest::newRow("completed purchase, logistics taken") << "PURCHASE_COMPLETED" << "other" << "other" << false << false;
        QTest::newRow("in transit, my logistics") << "IN_TRANSIT" << "other" << "me" << false << true;
        QTest::newRow("cancelled, both roles mine") << "CANCELLED" << "me" << "me" << false << false;
        QTest::newRow("completed, mine") << "COMPLETED" << "me" << "" << false << false;
        QTest::newRow("rejected") << "REJECTED" << "me" << "" << false << false;
        QTest::newRow("accepted, mine") << "ACCEPTED" << "me" << "" << false << true;
    }
    void views()
    {
        QFETCH(QString, status);
        QFETCH(QString, purchaser);
        QFETCH(QString, assignee);
        QFETCH(bool, open);
        QFETCH(bool, mine);
        Json extra = Json::object();
        // An empty cell leaves the key out altogether, so the summary is read from JSON without
        // that field. 77 is simply an id that differs from Me.
        if (!purchaser.isEmpty()) extra["purchaserId"] = purchaser == QLatin1String("me") ? Me : 77;
        if (!assignee.isEmpty()) extra["logisticsAssigneeId"] = assignee == QLatin1String("me") ? Me : 77;
        const ProcurementRequestSummary r = summaryOf(order(1, status, extra));
        QCOMPARE(detail::hallInView(r, QStringLiteral("OPEN"), Me), open);
        QCOMPARE(detail::hallInView(r, QStringLiteral("MINE"), Me), mine);
        // "ALL" takes the request whatever its status and roles, so this holds for every row.
        QVERIFY(detail::hallInView(r, QStringLiteral("ALL"), Me));
    }

    // One request is searched through its different fields: number, requester, reason, material
    // name and code, and equipment name.
    void search()
    {
        // The material name is replaced by an English one, so 球磨机 can be found only through
        // equipmentName and the case "球磨机 2#" really tests that field.
        const ProcurementRequestSummary r = summaryOf(order(
            1, QStringLiteral("APPROVED"),
            Json{{"reason", "月底检修"},
                 {"items", Json::array({item(1, 2.0, Json{{"materialName", "liner plate"}, {"equipmentName", "球磨机 2#"}})})}}));
        // Blanks around the query and letter case do not matter. "plate m-301" takes one word from
        // the material name and one from the code, so a query may span fields. An empty query
        // matches, which leaves the list whole when the search box is cleared.
        const QList<QPair<QString, bool>> cases = {{"  LINER  ", true},    {"m-301", true}, {"球磨机 2#", true},
                                                   {"cg-h-1", true},       {"张工", true},   {"检修", true},
                                                   {"plate m-301", true},  {"挖掘机", false}, {"", true}};
        for (const auto &[query, match] : cases) QVERIFY2(detail::hallMatches(r, query) == match, qPrintable(query));
    }

    // Rows are read against a line with 4.0 requested, both ends included: "0" and "4" are
    // accepted, "-1" and "5" are out of range. The value column is compared only where problem is
    // empty.
    void approvalLines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // empty when read
        QTest::addColumn<double>("value");
        const QString range = QStringLiteral("审批数量必须在 0 与申请数量之间");
        const QString nan = QStringLiteral("请输入数字");
        QTest::newRow("above requested") << "5" << range << 0.0;
        QTest::newRow("requested") << "4" << "" << 4.0;
        QTest::newRow("requested as real") << "4.0" << "" << 4.0;
        QTest::newRow("zero") << "0" << "" << 0.0;
        QTest::newRow("blanks around") << " 2.5 " << "" << 2.5;
        QTest::newRow("letters") << "abc" << nan << 0.0;
        QTest::newRow("empty") << "" << nan << 0.0;
        QTest::newRow("negative") << "-1" << range << 0.0;
        // Many number parsers accept this word as a floating-point value; here it has to be
        // refused like any other text that is no number.
        QTest::newRow("not a number") << "nan" << nan << 0.0;
        QTest::newRow("four decimals") << "3.1234" << "" << 3.1234;
        // 3.12345 lies between 0 and 4, so it is the number of decimals alone that refuses it;
        // 3.1234 in the row above passes.
        QTest::newRow("five decimals") << "3.12345" << "最多保留 4 位小数" << 0.0;
    }
    // The rule of an approved quantity; a range sentence only for a value out of range.
    void approvalLines()
    {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        QFETCH(double, value);
        // The limit comes from the line itself, not from the order: the first line allows 4.0,
        // while the second, with 1.5, would refuse the accepted rows 2.5 and 3.1234.
        const ProcurementRequestSummary r = summaryOf(order(
            1, QStringLiteral("PENDING_APPROVAL"), Json{{"items", Json::array({item(11, 4.0), item(12, 1.5)})}}));
        const AmountReading read = readAmount(typed, detail::hallApprovedQuantityRule(r.items.first()));
        QCOMPARE(read.problem, problem);
        // A reading carries either a value or a problem, never both and never neither; callers may
        // rely on checking one of them.
        QCOMPARE(read.value.has_value(), problem.isEmpty());
        if (read.value) QCOMPARE(*read.value, value);
    }

    // Without a shipping mode the text follows the status and, for a completed purchase, the
    // channel. With a mode, the mode is named and followed by its number. The ROAD row has an
    // empty tracking number and a bill of lading "B": the bill is not used for road, and the
    // separator is dropped with the missing number.
    void logisticsText()
    {
        const QList<QPair<Json, QString>> cases = {
            {order(1, "PURCHASE_COMPLETED", Json{{"procurementChannel", "DOMESTIC"}}), "待填写（国内采购必填）"},
            {order(1, "PURCHASE_COMPLETED", Json{{"procurementChannel", "OVERSEAS"}}), "待填写（国外采购可暂不填写）"},
            {order(1, "IN_TRANSIT"), "运输中，物流信息待补充"},
            {order(1, "ARRIVED"), "已到货"},
            {order(1, "ACCEPTED"), "尚未进入物流流程"},
            {order(1, "IN_TRANSIT", Json{{"shippingMode", "SEA"}, {"billOfLadingNo", "COSU1"}}), "海运 · COSU1"},
            {order(1, "IN_TRANSIT", Json{{"shippingMode", "ROAD"}, {"trackingNo", ""}, {"billOfLadingNo", "B"}}), "公路运输"},
            {order(1, "ARRIVED", Json{{"shippingMode", "AIR"}, {"trackingNo", "CA1"}}), "空运 · CA1"},
        };
        for (const auto &[json, text] : cases) QCOMPARE(detail::hallLogisticsSummary(summaryOf(json)), text);
    }

    // A line whose material archive is still under review, or was rejected, is drawn faded at
    // 0.55; a line without an archive status is drawn in full.
    void itemLines()
    {
        const ProcurementRequestSummary r = summaryOf(order(
            1, QStringLiteral("PENDING_APPROVAL"),
            Json{{"items", Json::array({item(1, 3.0), item(2, 2.5, Json{{"archiveApprovalStatus", "PENDING"}}),
                                        item(3, 1.0, Json{{"archiveApprovalStatus", "REJECTED"}})})}}));
        QCOMPARE(detail::hallItemOpacity(r.items[0]), 1.0);
        QCOMPARE(detail::hallItemOpacity(r.items[1]), 0.55);
        QCOMPARE(detail::hallItemOpacity(r.items[2]), 0.55);
    }

    // What the card delegate paints reads in the display language: each quantity with its unit
    // of measure, the count of lines with one word or several, a label apart from its value.
    void paintedTextsReadInTheLanguage_data()
    {
        // The painted texts come from two orders: 821 has two lines, 3 块 and 1 of 2 件 approved,
        // and 822 has the default line of 4 件. That gives both the plural and the singular count
        // of lines in one painting.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("painted");
        QTest::newRow("zh") << "zh"
                            << QStringList{"张工 · 2 项采购内容", "张工 · 1 项采购内容", "3 块", "1 / 2 件", "4 件",
                                           "全部通过"};
        QTest::newRow("en") << "en"
                            << QStringList{"张工 · 2 purchase lines", "张工 · 1 purchase line", "3 pieces",
                                           "1 / 2 pieces", "4 pieces", "Approve All",
                                           "Procurement lead: Waiting"};
        // French puts a no-break space before the colon, so the label cannot be made by joining
        // the word and ": " for all languages.
        QTest::newRow("fr") << "fr"
                            << QStringList{"张工 · 2 lignes d’achat", "张工 · 1 ligne d’achat", "3 pièces",
                                           "1 / 2 pièces", "4 pièces", "Tout valider",
                                           "Responsable des achats\u00A0: En attente"};
    }
    void paintedTextsReadInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, painted);
        // The active locale belongs to the process, not to the page, so it is remembered here and
        // put back at the end for the tests that follow.
        const QLocale before = TranslationRuntime::activeLocale();
        auto locale = installChineseLocale(std::make_shared<InMemorySecureStorage>());
        {
            // The inner block destroys the page and its client before the locale scope is taken
            // away below.
            Env e;
            // The approvedQuantity of 1.0 on the second line is what makes it read "1 / 2" instead
            // of a single quantity.
            e.p.addOrder(order(821, QStringLiteral("PENDING_APPROVAL"),
                               Json{{"items", Json::array({item(8211, 3.0, Json{{"unit", "块"}}),
                                                           item(8212, 2.0, Json{{"approvedQuantity", 1.0}})})}}));
            e.p.addOrder(order(822, QStringLiteral("PENDING_APPROVAL")));
            ProcurementHallPage *page = e.open();
            QVERIFY(page);
            // The language is changed after the page has opened, so the delegate has to translate
            // when it paints; texts fixed at load time would still be Chinese.
            test::awaitTask(locale->setLanguage(language));
            // A line is painted in runs of one script each: read them joined.
            const QString texts = PaintedTexts::of(page->listView()).join(QString());
            for (const QString &text : std::as_const(painted))
                QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" is not in: ") + texts));
        }
        LocaleScope::install(nullptr);
        TranslationRuntime::setActiveLocale(before);
    }

    // A status given at opening wins over the view: the page was asked for "OPEN" but an arrived
    // request is not open, so it shows "ALL" with the filter set. Otherwise the filter would leave
    // an empty list.
    void statusOpensTheFullViewFiltered()
    {
        Env e;
        e.p.addOrder(order(801, QStringLiteral("ARRIVED")));
        e.p.addOrder(order(802, QStringLiteral("APPROVED")));
        ProcurementHallPage *page = e.open(QStringLiteral("OPEN"), QStringLiteral("ARRIVED"));
        QVERIFY(page);
        QCOMPARE(page->view(), QStringLiteral("ALL"));
        // The backend finds requests by path alone, while target still holds the query. That is
        // how the filter sent to the server can be checked.
        QCOMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).last().target,
                 QStringLiteral("/api/v1/procurement/requests?status=ARRIVED"));
        // Order 802 is approved and must be missing, which shows that the filter reached the
        // result and not only the address.
        QCOMPARE(e.statusesShown(page), QStringList{QStringLiteral("CG-H-801")});
        QCOMPARE(page->findChild<OpsAppBar *>()->subtitleLabel()->text(), QStringLiteral("已到货"));
        // The menu words and a choice in it.
        auto *menu = page->findChild<QToolButton *>(QStringLiteral("hallFilterButton"))->menu();
        QStringList words;
        for (QAction *a : menu->actions()) words.append(a->text());
        // Eleven statuses and, in first place, the entry for all requests.
        QCOMPARE(words.size(), 12);
        QCOMPARE(words.first(), QStringLiteral("全部采购"));
        // This is the filter's own word for INBOUND_PENDING, not the status label 待转入库; see
        // filterWords().
        QCOMPARE(words[9], QStringLiteral("待入库"));
        QCOMPARE(words[11], QStringLiteral("已撤销"));
        page->findChild<QAction *>(QStringLiteral("filter_ALL"))->trigger();
        // Choosing "all" loads again, so the count is waited for; the request checked next must
        // have no status in its query.
        QTRY_COMPARE(e.statusesShown(page).size(), 2);
        QCOMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).last().target,
                 QStringLiteral("/api/v1/procurement/requests"));
        // "OPEN" loads again without a filter and shows the approved one.
        page->chooseView(QStringLiteral("OPEN"));
        // Order 801 has arrived and so drops out of the open view although the server sends it.
        QTRY_COMPARE(e.statusesShown(page), QStringList{QStringLiteral("CG-H-802")});
        // Search narrows the list; nothing left shows the empty notice.
        page->chooseView(QStringLiteral("ALL"));
        page->findChild<QLineEdit *>()->setText(QStringLiteral("没有这个"));
        // The signal is emitted by hand, so the page gets the query whether or not the box reports
        // a text that was set by code.
        emit page->findChild<OpsSearchBox *>()->changed(QStringLiteral("没有这个"));
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("hallEmpty"))->isVisible());
    }

    // Order 811 is approved in one press, 812 line by line through the dialog, and 813 has a line
    // whose archive is under review and so cannot be decided at all.
    void approveInFullAndByLine()
    {
        Env e;
        e.p.addOrder(order(811, QStringLiteral("PENDING_APPROVAL")));
        e.p.addOrder(order(812, QStringLiteral("PENDING_APPROVAL"),
                           Json{{"items", Json::array({item(8121, 4.0), item(8122, 2.0)})}}));
        e.p.addOrder(order(813, QStringLiteral("PENDING_APPROVAL"),
                           Json{{"items", Json::array({item(8131, 1.0, Json{{"archiveApprovalStatus", "PENDING"}})})}}));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        // Blocked by an archive under review: no buttons even for an approver.
        QVERIFY(e.actionRect(page, 813, QStringLiteral("all")).isEmpty());
        // The counterpart of the check above: the same user does get the button on 812, so it is
        // missing on 813 because of the archive and not for want of permission.
        QVERIFY(!e.actionRect(page, 812, QStringLiteral("all")).isEmpty());

        QVERIFY(e.clickAction(page, 811, QStringLiteral("all")));
        // "all" posts at once, without a dialog. The body has approveAll set and no lines, which
        // leaves the quantities to the server.
        QTRY_COMPARE(e.posts(811, QStringLiteral("/approve")).size(), 1);
        QCOMPARE(e.posts(811, QStringLiteral("/approve"))[0].bodyText(), QStringLiteral(R"({"approveAll":true,"lines":[]})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("采购申请已全部通过"));
        // The page is busy with one request at a time, and the snack bar may show before that
        // ends. The next press waits until operatingId() is empty.
        QTRY_VERIFY(!page->operatingId());

        // Typed key by key: every key is kept; what does not read, or is out of 0..requested, is
        // refused with its own sentence under the field; the dialog stays, nothing is sent.
        QVERIFY(e.clickAction(page, 812, QStringLiteral("partial")));
        auto *first = e.waitFor<QLineEdit>(QStringLiteral("approveQuantity_0"));
        QVERIFY(first);
        // The field starts with the requested quantity, 4.0 written as "4", so confirming without
        // typing approves the line as requested.
        QCOMPARE(first->text(), QStringLiteral("4"));
        const QString range = QStringLiteral("审批数量必须在 0 与申请数量之间");
        const QString nan = QStringLiteral("请输入数字");
        // A decimal comma, an exponent, a hexadecimal prefix and full-width digits all count as no
        // number. 0.00001 is within 0..4 but has five decimals. 100000000001 is also above 4, yet
        // gets the sentence of the general limit, so that limit is reported before the range.
        const QList<std::pair<QString, QString>> refused{
            {QStringLiteral("5"), range},          {QStringLiteral("-3"), range},
            {QStringLiteral("0,2"), nan},          {QStringLiteral("1e3"), nan},
            {QStringLiteral("0x10"), nan},         {QStringLiteral("\uFF11\uFF12"), nan},
            {QString(), nan},                      {QStringLiteral("0.00001"), QStringLiteral("最多保留 4 位小数")},
            {QStringLiteral("100000000001"), QStringLiteral("数值不能超过 100000000000")}};
        for (const auto &[typed, sentence] : refused) {
            clearByKeys(first);
            typeKeys(first, typed);
            // Shows that no validator or input mask swallowed a key: the user sees just what was
            // typed, and the sentence below explains why it is refused.
            QCOMPARE(first->text(), typed);
            QTest::mouseClick(e.waitFor<QPushButton>(QStringLiteral("approveLinesConfirm")), Qt::LeftButton);
            auto *error = e.waitFor<Text>(QStringLiteral("approveQuantityError_0"));
            QVERIFY2(error && error->isVisible(), qPrintable(typed));
            QCOMPARE(error->source(), sentence);
            // The second line still holds its valid 2, so its error label exists but stays hidden.
            // An error belongs to its own field and is not shown for the whole dialog.
            QVERIFY(!e.navigator.window()->findChild<QWidget *>(QStringLiteral("approveQuantityError_1"))->isVisible());
            QVERIFY(e.navigator.window()->findChild<QWidget *>(QStringLiteral("approveLinesDialog")));
            // Checked in each round, so one refused value that slipped through would be found with
            // the text that caused it.
            QCOMPARE(e.posts(812, QStringLiteral("/approve")).size(), 0);
        }
        clearByKeys(first);
        // Blanks around a number are allowed and do not reach the server: the body below has 2.5.
        typeKeys(first, QStringLiteral(" 2.5 "));
        QTest::mouseClick(e.waitFor<QPushButton>(QStringLiteral("approveLinesConfirm")), Qt::LeftButton);
        QTRY_COMPARE(e.posts(812, QStringLiteral("/approve")).size(), 1);
        // Both lines are sent, including the second one that was not touched, with its starting
        // quantity of 2.0. The server thus gets a full decision and not only the changes.
        QCOMPARE(e.posts(812, QStringLiteral("/approve"))[0].bodyText(),
                 QStringLiteral(R"({"approveAll":false,"lines":[{"itemId":8121,"approvedQuantity":2.5},{"itemId":8122,"approvedQuantity":2.0}]})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("采购申请已部分通过"));
        // 2.5 of the 4 requested makes the stored request partly approved; this is read from the
        // backend and not from the page.
        QTRY_COMPARE(toQString(e.p.storedRequest(812)->value("status", std::string())), QStringLiteral("PARTIALLY_APPROVED"));
    }

    // A rejection needs a reason that is more than blanks; the reason is trimmed before it is
    // sent.
    void rejectNeedsAReason()
    {
        Env e;
        e.p.addOrder(order(821, QStringLiteral("PENDING_APPROVAL")));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        QVERIFY(e.clickAction(page, 821, QStringLiteral("reject")));
        auto *reason = e.waitFor<QLineEdit>(QStringLiteral("rejectReasonField"));
        QVERIFY(reason);
        reason->setText(QStringLiteral("   "));
        // The dialog stays open after the refused press, so the same button is pressed again
        // further down.
        auto *confirm = e.waitFor<QPushButton>(QStringLiteral("rejectConfirm"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(reason->isVisible()); // still open
        reason->setText(QStringLiteral(" 预算不足 "));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // A count of one also shows that the press with the blank reason sent nothing.
        QTRY_COMPARE(e.posts(821, QStringLiteral("/reject")).size(), 1);
        QCOMPARE(e.posts(821, QStringLiteral("/reject"))[0].bodyText(), QStringLiteral(R"({"reason":"预算不足"})"));
        QTRY_COMPARE(e.snack(), QStringLiteral("采购申请已驳回"));
        // Without the approval key nobody sees the buttons.
        Env viewer{QStringList()};
        // The order is in the state that offers buttons to an approver, so their absence here can
        // come only from the missing permission.
        viewer.p.addOrder(order(822, QStringLiteral("PENDING_APPROVAL")));
        ProcurementHallPage *plain = viewer.open();
        QVERIFY(plain);
        QVERIFY(viewer.actionRect(plain, 822, QStringLiteral("reject")).isEmpty());
    }

    // A decision queued offline shows as waiting and offers nothing that contradicts it, also on
    // a page opened later; a second press queues nothing; once sent, the list is read again.
    void queuedDecisionStandsUntilSent()
    {
        Env e;
        e.p.addOrder(order(831, QStringLiteral("PENDING_APPROVAL")));
        e.p.addOrder(order(832, QStringLiteral("PENDING_APPROVAL")));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        // With the backend stopped the approval cannot be delivered, and the client puts it in its
        // offline queue.
        e.c.backend.stop();
        QVERIFY(e.clickAction(page, 831, QStringLiteral("all")));
        // The queue knows the server's action, "approve", not the key of the button pressed,
        // "all". It is also what makes the card show as waiting.
        QTRY_COMPARE(page->queuedAction(831), QStringLiteral("approve"));
        QTRY_VERIFY(!page->operatingId());
        // All three buttons go, not only the one pressed: a rejection sent after a queued approval
        // would contradict it.
        for (const char *key : {"all", "partial", "reject"})
            QVERIFY(e.actionRect(page, 831, QString::fromLatin1(key)).isEmpty());
        // The queue blocks its own request only; the other card can still be decided.
        QVERIFY(!e.actionRect(page, 832, QStringLiteral("all")).isEmpty());
        // The button is gone, so the action is called directly. runAction() itself has to refuse,
        // since a press could still arrive before the card is painted again.
        test::awaitTask(page->runAction(831, QStringLiteral("all")));
        // Still one entry: a second one would approve the same request twice once the connection
        // is back.
        QCOMPARE(test::awaitTask(e.c.client->queueEntries()).size(), 1);

        // A new page has no memory of the press. It must learn of the waiting decision from the
        // client's queue, and here it does so while the backend is still stopped.
        ProcurementHallPage *later = e.open();
        QVERIFY(later);
        QCOMPARE(later->queuedAction(831), QStringLiteral("approve"));
        QVERIFY(e.actionRect(later, 831, QStringLiteral("reject")).isEmpty());

        QVERIFY(e.c.backend.resume());
        // Sends what is queued now that the backend answers again.
        test::awaitTask(e.c.client->syncPending(true));
        QTRY_VERIFY(later->queuedAction(831).isEmpty());
        // An id that is not listed gives an empty status, so the retry below goes on while the
        // list is being read.
        const auto statusOf = [later](qint64 id) {
            for (const ProcurementRequestSummary &r : later->requests())
                if (r.id == id) return r.status;
            return QString();
        };
        // The test asks for no reload: the page has to read the list again by itself after the
        // queue is sent.
        QTRY_COMPARE(statusOf(831), QStringLiteral("APPROVED"));
    }

    // From the keyboard alone: Tab reaches the list, the arrows choose a card and its buttons,
    // Enter or Space acts as a tap on the chosen one.
    void keysReachEveryDecision_data()
    {
        // The keys are sent in turn to a list of two cards. Right walks from the card to reject,
        // partial and all, in that order, and Left goes back; both stop at the ends. Return, the
        // keypad's Enter and Space all act alike.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");         // the card acted on
        QTest::addColumn<QString>("outcome"); // "open", "reject", "partial" or "all"
        const int down = Qt::Key_Down, up = Qt::Key_Up, right = Qt::Key_Right, left = Qt::Key_Left;
        const int enter = Qt::Key_Return, space = Qt::Key_Space;
        QTest::newRow("Enter opens the first card") << QList<int>{enter} << 0 << QStringLiteral("open");
        QTest::newRow("Space opens it") << QList<int>{space} << 0 << QStringLiteral("open");
        QTest::newRow("Down, Enter: the second") << QList<int>{down, int(Qt::Key_Enter)} << 1 << QStringLiteral("open");
        QTest::newRow("Down past the end stays") << QList<int>{down, down, down, enter} << 1 << QStringLiteral("open");
        QTest::newRow("Up from the first stays") << QList<int>{up, enter} << 0 << QStringLiteral("open");
        QTest::newRow("Right: reject") << QList<int>{right, enter} << 0 << QStringLiteral("reject");
        QTest::newRow("Right twice: partial") << QList<int>{right, right, space} << 0 << QStringLiteral("partial");
        QTest::newRow("Right thrice: all") << QList<int>{right, right, right, enter} << 0 << QStringLiteral("all");
        QTest::newRow("past the last button stays") << QList<int>{right, right, right, right, enter} << 0 << QStringLiteral("all");
        QTest::newRow("Left back to the card") << QList<int>{right, left, enter} << 0 << QStringLiteral("open");
        // Right chooses reject on the first card, then Down leaves it. Enter opens the second
        // card, so a chosen button is not carried over to another request.
        QTest::newRow("another card starts at the card") << QList<int>{right, down, enter} << 1 << QStringLiteral("open");
        QTest::newRow("second card's all") << QList<int>{down, right, right, right, enter} << 1 << QStringLiteral("all");
    }
    void keysReachEveryDecision()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(QString, outcome);
        Env e;
        e.p.addOrder(order(841, QStringLiteral("PENDING_APPROVAL")));
        e.p.addOrder(order(842, QStringLiteral("PENDING_APPROVAL")));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        auto *model = static_cast<detail::HallModel *>(page->listView()->model());
        QCOMPARE(model->rowCount(), 2);
        // Both orders have the same creation time, so the test does not assume which comes first
        // and takes the id from the row.
        const qint64 id = model->at(row)->id;
        // Each card names itself and its buttons to a screen reader.
        const QModelIndex index = model->index(row);
        QVERIFY(index.data(Qt::AccessibleTextRole).toString().startsWith(model->at(row)->requestNo));
        const QString described = index.data(Qt::AccessibleDescriptionRole).toString();
        // The buttons are only painted, so a screen reader learns of them through this
        // description. The words are looked up in the active language, as on the card.
        for (const char *button : {"驳回", "部分通过", "全部通过"})
            QVERIFY2(described.contains(TranslationRuntime::translateActive(QString::fromUtf8(button))), qPrintable(described));

        // Keyboard focus is given only within an active window, so this comes before the focus is
        // set.
        e.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e.navigator));
        // Starting from the search field and pressing Tab checks the tab order itself; setting the
        // focus on the list would hide a list that Tab cannot reach.
        page->findChild<OpsSearchBox *>(QStringLiteral("hallSearch"))->lineEdit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), page->listView());
        for (int key : keys) QTest::keyClick(page->listView(), Qt::Key(key));

        if (outcome == QLatin1String("open")) {
            ProcurementOrderDetailPage *detailPage = nullptr;
            // The cast gives null while another page is current, so the check repeats until the
            // detail page has been pushed.
            QTRY_VERIFY((detailPage = qobject_cast<ProcurementOrderDetailPage *>(e.navigator.currentPage())));
            QCOMPARE(detailPage->requestId(), id);
        } else if (outcome == QLatin1String("reject")) {
            // It is enough that the dialog opens; what it does then is covered by
            // rejectNeedsAReason().
            QVERIFY(e.waitFor<QLineEdit>(QStringLiteral("rejectReasonField")));
        } else if (outcome == QLatin1String("partial")) {
            QVERIFY(e.waitFor<QLineEdit>(QStringLiteral("approveQuantity_0")));
        } else {
            // The last button approves at once, so here the request itself is the outcome.
            QTRY_COMPARE(e.posts(id, QStringLiteral("/approve")).size(), 1);
            QCOMPARE(e.posts(id, QStringLiteral("/approve"))[0].bodyText(), QStringLiteral(R"({"approveAll":true,"lines":[]})"));
        }
        // Nothing was done to the other card.
        const qint64 other = model->rowCount() > 1 ? (id == 841 ? 842 : 841) : 0;
        QCOMPARE(e.posts(other, QStringLiteral("/approve")).size(), 0);
    }

    // A rebuild between choosing a button and pressing Enter: the button is forgotten and the
    // same record stays current by its id; where it has gone, the card in its place is current
    // and ringed, and the first Enter only chooses it. Never does the key act on another card.
    void keysAfterARebuild_data()
    {
        // Each way to rebuild the list is tried with the card staying or going. In the full view a
        // decided card stays listed with its new status; in the view filtered to PENDING_APPROVAL
        // it no longer matches and disappears.
        QTest::addColumn<QString>("rebuild");
        QTest::addColumn<bool>("pendingView"); // the view of requests waiting for approval
        QTest::addColumn<bool>("stays");       // the chosen card is still listed after the rebuild
        // Where it stays Enter opens it; where it has gone the card that came after it is current,
        // and Enter only chooses it.
        QTest::newRow("the action's own reload keeps the card") << QStringLiteral("own") << false << true;
        QTest::newRow("the action's own reload takes it away") << QStringLiteral("own") << true << false;
        // The decision is only queued, but the card has to be drawn anew as waiting, which
        // rebuilds the list without any answer from the server.
        QTest::newRow("an offline rebuild") << QStringLiteral("offline") << false << true;
        QTest::newRow("another account's change") << QStringLiteral("other") << false << true;
        QTest::newRow("another account takes it away") << QStringLiteral("gone") << true << false;
    }
    void keysAfterARebuild()
    {
        QFETCH(QString, rebuild);
        QFETCH(bool, pendingView);
        QFETCH(bool, stays);
        Env e;
        // Three orders, so that the chosen one in the middle has a neighbour on either side that a
        // misplaced key could hit.
        e.p.addOrder(order(851, QStringLiteral("PENDING_APPROVAL")));
        e.p.addOrder(order(852, QStringLiteral("PENDING_APPROVAL")));
        e.p.addOrder(order(853, QStringLiteral("PENDING_APPROVAL")));
        ProcurementHallPage *page = pendingView ? e.open(QStringLiteral("ALL"), QStringLiteral("PENDING_APPROVAL")) : e.open();
        QVERIFY(page);
        QListView *list = page->listView();
        auto *model = static_cast<detail::HallModel *>(list->model());
        CardActionKeys *keys = CardActionKeys::of(list);
        QVERIFY(keys);
        e.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e.navigator));
        page->findChild<OpsSearchBox *>(QStringLiteral("hallSearch"))->lineEdit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // The second card's "approve all".
        QTest::keyClick(list, Qt::Key_Down);
        // One step each for reject, partial and all.
        for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Right);
        // UserRole holds the request's id. With 852 in the middle, one Down from the first card
        // reaches it.
        QCOMPARE(keys->current().data(Qt::UserRole).toLongLong(), qint64(852));
        QCOMPARE(keys->chosen(), QStringLiteral("all"));
        // Read before the rebuild, because afterwards the model can no longer tell what followed
        // the card that has gone.
        const qint64 after = model->at(model->rowOf(852) + 1)->id;
        const qint64 current = stays ? 852 : after;
        // A screen reader is told which button is chosen.
        QVERIFY2(list->accessibleDescription().contains(TranslationRuntime::translateActive(QStringLiteral("全部通过"))),
                 qPrintable(list->accessibleDescription()));

        // Presses F5 and waits for the load to end. Waiting for isLoading() alone could succeed
        // before the load has begun, so a new request at the backend is required as well.
        const auto reload = [&] {
            const qsizetype reads = e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).size();
            QTest::keyClick(list, Qt::Key_F5);
            return QTest::qWaitFor([&] {
                return e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).size() > reads &&
                       !page->isLoading();
            });
        };
        // How many approvals of 852 may have reached the backend by the end: one if the test
        // itself approves it online, otherwise none.
        qsizetype approvals = 0;
        if (rebuild == QLatin1String("own")) {
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_COMPARE(e.posts(852, QStringLiteral("/approve")).size(), 1);
            approvals = 1;
            // The approval is followed by a reload, and the list is rebuilt only when both are
            // over.
            QTRY_VERIFY(!page->operatingId() && !page->isLoading());
        } else if (rebuild == QLatin1String("offline")) {
            e.c.backend.stop();
            QTest::keyClick(list, Qt::Key_Return);
            // The approval stays in the queue and the backend sees no request, so approvals
            // remains 0.
            QTRY_COMPARE(page->queuedAction(852), QStringLiteral("approve"));
            QTRY_VERIFY(!page->operatingId());
        } else if (rebuild == QLatin1String("other")) {
            // Another approver decides the first card and a new request comes before the others;
            // the list is read again.
            Json *stored = e.p.storedRequest(851);
            QVERIFY(stored);
            (*stored)["status"] = "REJECTED";
            // The later createdAt puts this request before the others, so 852 moves down a row. A
            // selection kept by row number would now point at another request.
            e.p.addOrder(order(850, QStringLiteral("PENDING_APPROVAL"), {{"createdAt", "2026-03-02T08:00:00Z"}}));
            QVERIFY(reload());
        } else {
            // Another approver decides the chosen card behind the page's back.
            Json *stored = e.p.storedRequest(852);
            QVERIFY(stored);
            (*stored)["status"] = "APPROVED";
            // The page knows nothing of the change until it reads the list; then the pending
            // filter leaves 852 out.
            QVERIFY(reload());
        }
        // The list keeps the focus, with a current card ringed and no button chosen.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // The current card is found by id, either 852 itself or the one that came after it.
        QTRY_COMPARE(keys->current().data(Qt::UserRole).toLongLong(), current);
        // A button left chosen would let the next Enter decide on a card that has changed, or on a
        // different one.
        QVERIFY(keys->chosen().isEmpty());
        QCOMPARE(keys->current().row(), model->rowOf(current));

        // Kept for comparison, to show that Enter did not open another page when the chosen card
        // has gone.
        QWidget *const listPage = e.navigator.currentPage();
        QTest::keyClick(list, Qt::Key_Return);
        if (stays) {
            ProcurementOrderDetailPage *detailPage = nullptr;
            QTRY_VERIFY((detailPage = qobject_cast<ProcurementOrderDetailPage *>(e.navigator.currentPage())));
            QCOMPARE(detailPage->requestId(), qint64(852));
        } else {
            // Enter chose the card in the gone one's place, and did nothing else.
            QVERIFY(keys->confirmed());
            QCOMPARE(keys->current().data(Qt::UserRole).toLongLong(), current);
            QCOMPARE(e.navigator.currentPage(), listPage);
        }
        // Nothing was decided on a card the keys did not choose.
        QCOMPARE(e.posts(852, QStringLiteral("/approve")).size(), approvals);
        QCOMPARE(e.posts(853, QStringLiteral("/approve")).size(), 0);
        QCOMPARE(e.posts(851, QStringLiteral("/approve")).size(), 0);
        // Order 850 exists only in the "other" case; in the rest the count is 0 anyway.
        QCOMPARE(e.posts(850, QStringLiteral("/approve")).size(), 0);
    }

    // The detail page can change a request, so the hall reads the list again when the user comes
    // back.
    void cardOpensTheDetailAndReloadsOnReturn()
    {
        Env e;
        e.p.addOrder(order(831, QStringLiteral("APPROVED")));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        auto *model = static_cast<detail::HallModel *>(page->listView()->model());
        const QRect rect = page->listView()->visualRect(model->index(model->rowOf(831)));
        // The point lies near the card's top left corner, so the click goes to the card itself and
        // opens the detail page.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(30, 20));
        ProcurementOrderDetailPage *detailPage = nullptr;
        QTRY_VERIFY((detailPage = qobject_cast<ProcurementOrderDetailPage *>(e.navigator.currentPage())));
        QCOMPARE(detailPage->requestId(), 831);
        // Counted while the detail page is shown, so that what is added later comes from the
        // return and from F5.
        const qsizetype reads = e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).size();
        e.navigator.pop();
        QTRY_COMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).size(), reads + 1);
        // The reload after the return has to end first, or F5 could fall into it and the count
        // below would not tell the two apart.
        QTRY_VERIFY(!page->isLoading());
        // F5 loads again, as pulling the list down does.
        e.navigator.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&e.navigator));
        page->listView()->setFocus();
        QTest::keyClick(page->listView(), Qt::Key_F5);
        QTRY_COMPARE(e.c.backend.requests("GET", QStringLiteral("/api/v1/procurement/requests")).size(), reads + 2);
    }

    // Ties this test to the data of addSampleOrders(): twelve requests in ten different statuses,
    // one blocked by an archive under review, and seven that are the signed-in user's. A change to
    // the samples has to change these numbers too.
    void sampleOrdersCoverTheTrack()
    {
        Env e;
        e.p.addSampleOrders(Me);
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        // The label for messages exists from the start; hidden means the load had nothing to
        // report.
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("hallMessage"))->isVisible());
        QCOMPARE(page->requests().size(), 12);
        QSet<QString> statuses;
        int blocked = 0;
        for (const ProcurementRequestSummary &r : page->requests()) {
            statuses.insert(r.status);
            blocked += r.archiveApprovalBlocked ? 1 : 0;
        }
        QCOMPARE(statuses.size(), 10);
        QCOMPARE(blocked, 1);
        page->chooseView(QStringLiteral("MINE"));
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(page->visibleRequests().size(), 7);
    }

    // A slow answer to an earlier load must not overwrite the result of a later one. The first
    // load is held at the backend, a second with a filter overtakes it, and then the first is let
    // go.
    void overtakenLoadIsDropped()
    {
        Env e;
        e.p.addOrder(order(841, QStringLiteral("APPROVED")));
        e.p.addOrder(order(842, QStringLiteral("ARRIVED")));
        ProcurementHallPage *page = e.open();
        QVERIFY(page);
        const QString path = QStringLiteral("/api/v1/procurement/requests");
        const qsizetype reads = e.c.backend.requests("GET", path).size();
        // Set before the load starts, so that the next request on this path is the one held back.
        e.c.backend.injectFault(path, TestFault::holdHead());
        auto first = test::start(finished(page->load()));
        // The first request must have arrived, and so have taken the hold, before the second is
        // made; otherwise the wrong one might be held.
        QTRY_COMPARE(e.c.backend.requests("GET", path).size(), reads + 1);
        page->chooseStatus(QStringLiteral("ARRIVED"));
        // The second load ends while the first is still waiting, so isLoading() follows the newest
        // load and not the oldest.
        QTRY_VERIFY(!page->isLoading() && page->requests().size() == 1);
        // Exactly one reply was held, which shows that the filtered load went through untouched.
        QCOMPARE(e.c.backend.releaseHeldReplies(), 1);
        // Only when the first load has run to its end, late reply included, does the check below
        // mean anything.
        QTRY_VERIFY(first->done);
        // The late reply was asked for without a filter and would bring both orders; still having
        // only 842 shows that it was dropped.
        QCOMPARE(page->requests().size(), 1);
        QCOMPARE(page->requests().first().id, 842);
    }
};

// Makes a main() with a QApplication, which the widgets need. The moc file is included below
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(TestProcurementHallPage)
#include "tst_procurement_hall_page.moc"
