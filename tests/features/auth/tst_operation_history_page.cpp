// Operation history: the four reads merged, other requesters left out, newest first, the
// status and type wording, the date form, a malformed reply failing the load, and the cache.
#include "features/auth/admin/admin_fixture.h"

#include "features/auth/operation_history_page.h"
#include "support/test_backend_accounts.h"
#include "l10n/template_text.h"

#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

// Every test signs in as hs97, whose id 97 marks the entries that count as the user's own. The
// sample history is in place before the page opens, and tests add to it or replace it before
// calling openPage.
class TestOperationHistoryPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminFixture> f;
    std::unique_ptr<TestBackendAccounts> accounts;

    OperationHistoryPage *openPage()
    {
        auto *page = f->open(new OperationHistoryPage(f->session.get(), f->client.get()));
        // Ends on success and on failure alike, so callers still have to look at failure(). Null
        // means that the load did not end within the guard time.
        return QTest::qWaitFor([page] { return !page->isLoading(); }, ::tavik::testing::kHangGuardMs) ? page : nullptr;
    }
    // Keeps the order of the page, so a comparison also checks the sorting. Titles are stored as
    // templates and are turned into plain text first.
    QStringList titles(const OperationHistoryPage *page) const
    {
        QStringList out;
        for (const auto &item : page->items()) out.append(TemplateText::plain(item.title));
        return out;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AdminFixture>();
        accounts = std::make_unique<TestBackendAccounts>(f->backend, f->auth);
        accounts->routeHistory();
        f->account(97, QStringLiteral("hs97"), {});
        // The id is passed on so that the samples belong to the account that signs in below.
        accounts->addSampleHistory(97);
        f->signInAs(QStringLiteral("hs97"));
    }
    void cleanup()
    {
        f.reset();
        accounts.reset();
    }

    void mergedFilteredNewestFirst()
    {
        // Carries no requesterId and must therefore be missing from the titles below, even with
        // its late date.
        accounts->history["warehouse"].push_back(
            Json{{"id", 14}, {"orderNo", "WH-X"}, {"type", "TRANSFER"}, {"status", "OPEN"}, {"createdAt", "2026-12-14T00:00:00Z"}});
        // Belongs to the signed-in user and dates from 1 November, so it lands at the very end.
        // Its title is built from the request number.
        accounts->history["procurement"].push_back(
            Json{{"id", 23}, {"requestNo", "PR-C"}, {"status", "CANCELLED"}, {"requesterId", 97}, {"createdAt", "2026-11-01T00:00:00Z"}});
        OperationHistoryPage *page = openPage();
        QVERIFY(page && !page->failure());
        // Seven entries: the six samples and PR-C.
        QCOMPARE(titles(page), (QStringList{QStringLiteral("维修领料申请"), QStringLiteral("2号破碎机主轴异响"),
                                            QStringLiteral("采购申请 PR-2026-0157"), QStringLiteral("新建物料：耐磨衬板 HX-400"),
                                            QStringLiteral("浮选机叶轮更换"), QStringLiteral("柴油领用申请"),
                                            QStringLiteral("采购申请 PR-C")}));
        QCOMPARE(TemplateText::plain(page->items()[0].statusLine), QStringLiteral("WH-OUT-0412 · 待审批"));
        QCOMPARE(TemplateText::plain(page->items()[1].statusLine), QStringLiteral("WO-20261212-003 · 进行中"));
        // A purchase already has its number in the title, so this line holds the status alone,
        // while the two above start with the order number.
        QCOMPARE(TemplateText::plain(page->items()[2].statusLine), QStringLiteral("运输中"));
        // A status without a wording is shown as its raw code.
        QCOMPARE(TemplateText::plain(page->items()[6].statusLine), QStringLiteral("CANCELLED"));
        QCOMPARE(f->labelText(QStringLiteral("historyCount")), QStringLiteral("共 7 条记录，断网时显示最近缓存"));
        QCOMPARE(f->window->findChildren<QWidget *>(QStringLiteral("historyItem")).size(), 7);
    }

    void wording()
    {
        // Known codes are translated, an unknown one passes through unchanged, and null gets a
        // wording of its own.
        const QList<QPair<Json, QString>> statuses{{Json("OPEN"), QStringLiteral("待接单")},
                                                   {Json("WAITING_CONFIRMATION"), QStringLiteral("待验收")},
                                                   {Json("PARTIALLY_APPROVED"), QStringLiteral("部分通过")},
                                                   {Json("PURCHASE_INFO_FILLED"), QStringLiteral("采购信息已填写")},
                                                   {Json("INBOUND_PENDING"), QStringLiteral("待转入库")},
                                                   {Json("REJECTED"), QStringLiteral("已驳回")},
                                                   {Json("CANCELLED"), QStringLiteral("CANCELLED")},
                                                   {Json(), QStringLiteral("未知状态")}};
        for (const auto &[code, label] : statuses) QCOMPARE(OperationHistoryPage::statusLabel(code), label);
        // Follows the same pattern, except that null falls back to the general word for the
        // warehouse.
        const QList<QPair<Json, QString>> types{{Json("PURCHASE_INBOUND"), QStringLiteral("采购入库")},
                                                {Json("SUPPLIER_RETURN"), QStringLiteral("供应商退货")},
                                                {Json("STOCKTAKE"), QStringLiteral("盘点")},
                                                {Json("DIESEL_INBOUND"), QStringLiteral("柴油入库")},
                                                {Json("SCRAP"), QStringLiteral("SCRAP")},
                                                {Json(), QStringLiteral("仓库")}};
        for (const auto &[code, label] : types) QCOMPARE(OperationHistoryPage::warehouseTypeLabel(code), label);
    }

    void dateFormAndYearEnd()
    {
        // The month has no leading zero but day and time do, and a line break parts them: 2 May,
        // 9:03 gives 5-02 above 09:03.
        QCOMPARE(OperationHistoryPage::formatDate(QDateTime(QDate(2026, 5, 2), QTime(9, 3), Qt::LocalTime)), QStringLiteral("5-02\n09:03"));
        // Sent as UTC, this may fall on another day or even in another year: at UTC-5 it becomes
        // 04:59 on 1 January 2027. The page has to turn it back into local time.
        const QString late = QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::LocalTime).toUTC().toString(Qt::ISODate);
        const QString early = QDateTime(QDate(2026, 12, 31), QTime(8, 0), Qt::LocalTime).toUTC().toString(Qt::ISODate);
        accounts->history = Json::object();
        // The earlier entry comes first in the reply, so the expected order can only come from
        // sorting. Neither has a requesterId, yet both are shown: maintenance orders are not
        // filtered by it.
        accounts->history["maintenance"] = Json::array({
            Json{{"orderNo", "A"}, {"title", "早"}, {"status", "OPEN"}, {"createdAt", toStd(early)}},
            Json{{"orderNo", "B"}, {"title", "晚"}, {"status", "OPEN"}, {"createdAt", toStd(late)}},
        });
        OperationHistoryPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(titles(page), (QStringList{QStringLiteral("晚"), QStringLiteral("早")}));
        QCOMPARE(f->window->findChildren<QLabel *>(QStringLiteral("historyDate")).first()->text(), QStringLiteral("12-31\n23:59"));
    }

    void malformedFailsTheLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("not an object") << QStringLiteral("warehouse") << QByteArray("5");
        QTest::newRow("title not text") << QStringLiteral("maintenance") << QByteArray(R"({"title": 5, "createdAt": "2026-12-01T00:00:00Z"})");
        // This row and the next carry requesterId 97, so the entry counts as the user's own and
        // the date is what is wrong with it.
        QTest::newRow("createdAt missing") << QStringLiteral("material") << QByteArray(R"({"requesterId": 97, "materialName": "x"})");
        QTest::newRow("createdAt unreadable") << QStringLiteral("procurement") << QByteArray(R"({"requesterId": 97, "createdAt": "soon"})");
    }
    void malformedFailsTheLoad()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, element);
        // Added to the valid samples, so a single bad element must fail the whole load.
        accounts->history[toStd(key)].push_back(Json::parse(element.toStdString()));
        OperationHistoryPage *page = openPage();
        QVERIFY(page && page->failure());
        QCOMPARE(f->labelText(QStringLiteral("adminErrorTitle")), QStringLiteral("加载失败"));
        // The good entries must not appear as a partial list beside the error.
        QVERIFY(!f->find<QWidget>(QStringLiteral("historyItem")));
    }

    void emptyThenCachedOffline()
    {
        // With no lists at all the load still succeeds and shows the empty state.
        accounts->history = Json::object();
        OperationHistoryPage *page = openPage();
        QVERIFY(page && page->items().isEmpty());
        QVERIFY(f->find<QWidget>(QStringLiteral("historyEmpty")));
        accounts->addSampleHistory(97);
        QTest::keyClick(page, Qt::Key_F5);
        // Both conditions are needed: the loading flag alone could be read before the reload has
        // begun, while the list is still empty.
        QTRY_VERIFY(!page->isLoading() && page->items().size() == 6);
        f->goOffline();
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_VERIFY(!page->isLoading());
        // Offline, the reload must fall back on the six entries of the last successful load and
        // report no failure.
        QVERIFY(!page->failure());
        QCOMPARE(page->items().size(), 6);
    }
};

QTEST_MAIN(TestOperationHistoryPage)
#include "tst_operation_history_page.moc"
