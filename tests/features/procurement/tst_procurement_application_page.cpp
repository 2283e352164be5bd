// The procurement application form in its three modes, against the test backend.
#include "features/procurement/procurement_application_page.h"
#include "features/procurement/procurement_number_text.h"
#include "procurement_test_fixture.h"
#include "support/typing.h"
#include "support/signed_in_client.h"
#include "support/test_backend_procurement.h"
#include "widgets/kit_test_helpers.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::procurementtest;

namespace {

// Drives the real form page inside a navigator, signed in against the test backend. A page test
// builds its own Env, seeds drafts, requests, prices or faults, and only then calls open(),
// because the page loads on opening. What open() is given picks the mode: nothing for the draft, a
// request summary for a published edit, a queue row for offline editing. The test then acts on
// widgets found by object name and checks three places: the widgets, the requests the backend
// recorded and the rows of the offline queue. Stopping the backend gives the offline cases, and
// resuming it lets the queue drain. A few table tests call the number and JSON helpers directly,
// without a page.
const QString DraftSave = QStringLiteral("/api/v1/procurement/draft/save");
// Serves both as a request path at the backend and as the path of an offline queue row, so
// writes() and the row counts compare against the same string.
const QString DraftSubmit = QStringLiteral("/api/v1/procurement/draft/submit");

// Builds one line as the backend and the queue store it. Absent options leave their key out
// instead of writing null: item(301, {}, 2) gives materialId and quantity only.
Json item(qint64 material, std::optional<qint64> equipment, double quantity, std::optional<double> price = {},
          const QString &remark = {})
{
    // The quantity is a double, so a whole number is stored as a JSON real: 3 becomes 3.0. The
    // field text "3.0" expected for a queued row rests on this.
    Json i{{"materialId", material}, {"quantity", quantity}};
    if (equipment) i["equipmentId"] = *equipment;
    if (price) i["expectedUnitPrice"] = *price;
    if (!remark.isEmpty()) i["remark"] = toStd(remark);
    return i;
}

// Adds to PageEnv the opening of this page and the shortcuts for reading its widgets, dialogs,
// sent requests and queue rows. It follows one page at a time, the last one opened.
struct Env : PageEnv {
    Env()
    {
        // The user id 42 is the one the tests pass to setDraft() and addRequest(), so what they
        // seed belongs to the signed-in user. The account has to exist before the sign-in below.
        c.addAccount(42, QStringLiteral("buyer01"), {QStringLiteral("procurement")},
                     {QStringLiteral("procurement.request.create")});
        signInAndShow(1000);
    }

    // Opens the page and waits until its first load has ended.
    ProcurementApplicationPage *open(std::optional<SyncQueueEntry> queued = std::nullopt,
                                     std::optional<ProcurementRequestSummary> request = std::nullopt)
    {
        auto *page = new ProcurementApplicationPage(c.client.get(), c.session.get(), std::move(queued),
                                                    std::move(request), navigator.pageParent());
        // Kept before the wait, so closed() watches this page. A second open() in the same test
        // replaces the outcome of the first.
        result = test::start(navigator.push(page));
        // The wait runs the event loop, in which the page may be deleted. The guarded pointer then
        // turns null and the wait runs out instead of reading a dead page.
        QPointer<ProcurementApplicationPage> guard(page);
        // Only the end of loading is awaited, not its success: a page whose load failed is
        // returned too, and leaving() reads its loadError(). Null means that the page went away or
        // never finished.
        if (!QTest::qWaitFor([&] { return guard && !guard->isLoading(); }, ::tavik::testing::kHangGuardMs)) return nullptr;
        return page;
    }
    // Waits for the pushed page to deliver its result. False when nothing was opened or the time
    // limit passed.
    bool closed() const { return QTest::qWaitFor([this] { return result && result->done; }, ::tavik::testing::kHangGuardMs); }

    template <typename W>
    W *child(QWidget *in, const char *name) const
    {
        // A null parent gives null, so lookups can be chained on a card that may not exist.
        return in ? in->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    // Confirms the verification dialog and returns its checks.
    QStringList confirm(const char *button = "verificationConfirmButton")
    {
        // Set inside the wait condition below, which searches the window again on each try, since
        // the dialog appears some time after the submit starts.
        QPushButton *b = nullptr;
        // Without a dialog the caller gets a list of one odd entry. The count check in
        // submitChecks() then fails with a visible reason, and no null button is clicked.
        if (!QTest::qWaitFor([&] { return (b = navigator.window()->findChild<QPushButton *>(QString::fromLatin1(button))); }, ::tavik::testing::kHangGuardMs))
            return {QStringLiteral("no dialog")};
        // The texts are read before the click, because confirming may close the dialog and take
        // its labels with it.
        QStringList checks;
        for (QLabel *l : navigator.window()->findChildren<QLabel *>(QStringLiteral("verificationCheck")))
            checks.append(l->text());
        QTest::mouseClick(b, Qt::LeftButton);
        return checks;
    }
    // Does nothing when the button never appears. The page then stays open and the closed() check
    // that follows reports it.
    void clickDone()
    {
        QPushButton *done = nullptr;
        if (QTest::qWaitFor([&] { return (done = navigator.window()->findChild<QPushButton *>(QStringLiteral("procurementDoneButton"))); }, ::tavik::testing::kHangGuardMs))
            QTest::mouseClick(done, Qt::LeftButton);
    }
    // Returns the bodies of the POST requests the backend recorded for this path. A request
    // answered with an injected error counts as well: the refused draft save in leaving() is
    // expected here once.
    QList<Json> writes(const QString &path) const
    {
        QList<Json> out;
        for (const TestRequest &r : c.backend.requests("POST", path)) out.append(r.json());
        return out;
    }
    // Puts a row straight into the offline store under the signed-in user, past the page and its
    // checks, and returns the id that row() looks up.
    qint64 queue(const QString &path, const Json &body)
    {
        return test::awaitTask(c.client->offlineStore().enqueue(c.session->userId(), QStringLiteral("POST"), path,
                                                                body, std::nullopt, std::nullopt));
    }
    // Reads the queue afresh and returns a copy, so a test must call it again to see a change. A
    // row that is gone gives a default entry; callers notice by comparing the id or testing the
    // body.
    SyncQueueEntry row(qint64 id)
    {
        for (const SyncQueueEntry &r : c.rows())
            if (r.id == id) return r;
        return {};
    }

    // Null until the first open(). The value is valid only when the page closed as accepted: true
    // after a submit, an invalid QVariant after leaving.
    std::shared_ptr<test::Outcome<QVariant>> result;
};

} // namespace

// Qt Test runs each private slot as a test, feeds a slot from the _data slot of the same name and
// calls init() before every row. The class holds no state of its own, so tests share nothing
// through it.
class TestProcurementApplicationPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Ten minutes, so a message cannot expire before snack() reads it, even after long waits.
        SnackBar::defaultDurationMs = 600000;
        // The barrier behind dialogs takes no time to animate, so confirm() and clickDone() can
        // click as soon as their button is found.
        ModalBarrier::animationMs = 0;
    }

    // Two texts for one number: "shown" is for reading and has two decimals or none, "field" is
    // for editing and must lose nothing.
    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("field");
        QTest::newRow("whole") << 12.0 << "12" << "12";
        QTest::newRow("half") << 2.5 << "2.50" << "2.50";
        QTest::newRow("cents") << 0.1 << "0.10" << "0.10";
        // The row where both texts differ. 0.125 is exact in binary and lies midway between 0.12
        // and 0.13, so it also pins that the shown text rounds the half up.
        QTest::newRow("three decimals") << 0.125 << "0.13" << "0.125";
        QTest::newRow("negative") << -3.0 << "-3" << "-3";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, field);
        QCOMPARE(procurementNumberText(value), shown);
        QCOMPARE(procurementFieldText(value), field);
        // The field text must parse back to the identical double. Otherwise opening a form and
        // saving it untouched would change a stored number.
        QCOMPARE(procurementFieldText(value).toDouble(), value);
    }

    // The json column stays empty for incomplete lines, because itemBody() returns before it
    // builds a body for them.
    void itemBody_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("withEquipment");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("json");
        // Spaces around both numbers are ignored and the whole number 3 goes out as 3.0.
        QTest::newRow("all set") << " 3 " << " 12.5 " << true << true
                                 << R"({"materialId":301,"equipmentId":101,"quantity":3.0,"expectedUnitPrice":12.5,"remark":"急用"})";
        QTest::newRow("no equipment, no price") << "2" << "" << false << true
                                                << R"({"materialId":301,"quantity":2.0,"remark":"急用"})";
        // A price that cannot be read only drops its key; the line still counts as complete.
        // Refusing such a price is the job of expectedPriceProblem(), which priceRule() covers.
        QTest::newRow("price not a number") << "2" << "abc" << false << true
                                            << R"({"materialId":301,"quantity":2.0,"remark":"急用"})";
        QTest::newRow("zero") << "0" << "" << false << false << "";
        QTest::newRow("negative") << "-1" << "" << false << false << "";
        // The comma is not taken as a decimal point or as grouping: "2,5" is neither 2.5 nor 25,
        // so the line has no usable quantity.
        QTest::newRow("decimal comma") << "2,5" << "" << false << false << "";
        QTest::newRow("blank") << "  " << "" << false << false << "";
    }
    void itemBody()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(bool, withEquipment);
        QFETCH(bool, complete);
        QFETCH(QString, json);
        QCOMPARE(detail::isCompleteLine(301, quantity), complete);
        // A good quantity is not enough, the line needs a material too.
        QVERIFY(!detail::isCompleteLine(std::nullopt, QStringLiteral("1")));
        if (!complete) return;
        // The remark is passed with spaces around it, and the expected JSON holds it trimmed.
        const Json body = detail::applicationItemJson(301, withEquipment ? std::optional<qint64>(101) : std::nullopt,
                                                      quantity, price, QStringLiteral("  急用 "));
        // Compared as text and not as objects, so the key order and the written form of the
        // numbers (2.0, not 2) are fixed as well.
        QCOMPARE(QString::fromStdString(body.dump()), json);
    }

    // An empty barButton means that the app bar has no save button at all.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("barButton");
        QTest::addColumn<QString>("submit");
        QTest::newRow("draft") << "draft" << "采购申请单" << "已加入内容汇总为一张采购单 · 自动保存草稿" << "保存草稿"
                               << "提交采购审批";
        QTest::newRow("published edit") << "published" << "修改采购申请"
                                        << "申请人、接单采购员和管理人员可纠错 · 完结后锁定" << "" << "保存采购申请修改";
        QTest::newRow("queued application") << "queued" << "编辑离线采购申请" << "未同步前可反复修改全部采购内容"
                                             << "保存修改" << "保存离线修改";
        QTest::newRow("queued correction") << "queuedEdit" << "编辑离线采购申请" << "未同步前可反复修改全部采购内容"
                                           << "" << "保存离线修改";
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, barButton);
        QFETCH(QString, submit);
        Env e;
        ProcurementApplicationPage *page = nullptr;
        if (mode == QLatin1String("draft")) {
            page = e.open();
        } else if (mode == QLatin1String("published")) {
            // A published edit starts from a request the backend already holds, so it is added
            // there first and its summary handed to the page.
            const Json r = e.p.addRequest(42, Json{{"siteId", 1}, {"urgency", "URGENT"}, {"items", Json::array({item(301, {}, 2)})}});
            page = e.open(std::nullopt, summaryOf(r));
        } else {
            // Both offline cases open from a queue row, and its path alone tells them apart: the
            // draft submit is a new application, an edit path is a correction of an existing
            // request.
            const QString path = mode == QLatin1String("queued") ? DraftSubmit : QStringLiteral("/api/v1/procurement/requests/7/edit");
            const qint64 id = e.queue(path, Json{{"siteId", 1}, {"urgency", "NORMAL"}, {"reason", "x"}, {"items", Json::array()}});
            page = e.open(e.row(id));
        }
        QVERIFY(page);
        auto *bar = page->findChild<OpsAppBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->titleLabel()->text(), title);
        QCOMPARE(bar->subtitleLabel()->text(), subtitle);
        auto *save = e.child<QPushButton>(page, "procurementSaveButton");
        // A missing button is read as an empty text, which matches the rows with an empty
        // barButton.
        QCOMPARE(save ? save->text() : QString(), barButton);
        auto *button = e.child<QPushButton>(page, "procurementSubmitButton");
        QVERIFY(button);
        QCOMPARE(button->text(), submit);
        QVERIFY(button->isEnabled());
        auto *site = e.child<QComboBox>(page, "procurementSiteField");
        QVERIFY(site);
        // The site can be chosen only for an application that is not yet a request. Both ways of
        // editing an existing request, direct or queued, keep it fixed.
        QCOMPARE(site->isEnabled(), mode != QLatin1String("published") && mode != QLatin1String("queuedEdit"));
    }

    void emptyDraftShowsOneLineAndCountsZero()
    {
        Env e;
        // A wrong count is planted, so the 0 checked below shows that opening the page replaced
        // it. The one empty line the form offers is not counted.
        e.c.session->setProcurementCartCount(5);
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        QCOMPARE(page->lineCount(), 1);
        QCOMPARE(e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->text(), QStringLiteral("1"));
        // The form keeps at least one line, so a single line offers no remove button.
        QVERIFY(e.child<QWidget>(page->lineCard(0), "lineRemoveButton")->isHidden());
        QCOMPARE(e.c.session->draftItemCount(), 0);
        QCOMPARE(page->siteId(), std::optional<qint64>(1)); // the first site of the materials
    }

    // From a form scrolled to its end, each added line comes in above the add button, which stays
    // under the pointer for the next click.
    void addedLinesKeepTheButtonUnderThePointer()
    {
        Env e;
        // A small window, so that the form is higher than its view and has to scroll when lines
        // are added.
        e.navigator.resize(900, 620);
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        // Collects the cards anew on each call, because every click adds one. Three clicks on top
        // of the first empty line make the 4 checked at the end.
        const auto lines = [page] {
            QList<QWidget *> out;
            for (int i = 0; i < page->lineCount(); ++i) out.append(page->lineCard(i));
            return out;
        };
        QVERIFY(test::addsKeepTheButtonUnderThePointer(e.child<QAbstractButton>(page, "procurementAddLineButton"), lines, 3));
        QCOMPARE(page->lineCount(), 4);
    }

    void saveSendsCompleteLinesInKeyOrder()
    {
        Env e;
        // Three kinds of line: one with every value set, one with a fraction finer than cents, and
        // one with only material and quantity.
        e.p.setDraft(42, 2, QStringLiteral("URGENT"), QStringLiteral("更换"),
                     {item(316, 111, 2, 15.5, QStringLiteral("原厂")), item(318, {}, 0.125), item(320, {}, 1)});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        QCOMPARE(page->lineCount(), 3);
        // A stored quantity that two decimals cannot hold is shown as it is.
        QCOMPARE(e.child<QLineEdit>(page->lineCard(1), "lineQuantityField")->text(), QStringLiteral("0.125"));
        page->addLine(); // no material: left out
        e.child<QPlainTextEdit>(page, "procurementReason")->setPlainText(QStringLiteral("  更换磨损件 "));
        QVERIFY(test::awaitTask(page->save()));
        const QList<Json> sent = e.writes(DraftSave);
        QCOMPARE(sent.size(), 1);
        const Json body = sent.value(0);
        QStringList keys;
        // Json keeps the order in which keys were added, so walking the body shows the order in
        // which it was sent.
        for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
        QCOMPARE(keys, QStringList({"siteId", "urgency", "reason", "items"}));
        QVERIFY(body["siteId"] == 2);
        QVERIFY(body["urgency"] == "URGENT");
        QVERIFY(body["reason"] == "更换磨损件");
        // Four lines are on the form, but the one without a material is dropped from a draft save
        // without an error. submit() is stricter: submitValidates() expects an error under the
        // missing material.
        QCOMPARE(body["items"].size(), 3u);
        QCOMPARE(QString::fromStdString(body["items"][0].dump()),
                 QStringLiteral(R"({"materialId":316,"equipmentId":111,"quantity":2.0,"expectedUnitPrice":15.5,"remark":"原厂"})"));
        // Checked as a real number with all its decimals; rounding to the two decimals used for
        // display would send 0.13.
        QVERIFY(body["items"][1]["quantity"].is_number_float());
        QCOMPARE(body["items"][1]["quantity"].get<double>(), 0.125);
        // The cart count follows the lines that were sent, so it is 3 and not the 4 on the form.
        QCOMPARE(e.c.session->draftItemCount(), 3);
        QCOMPARE(e.snack(), QStringLiteral("采购草稿已保存"));
    }

    void siteChangeClearsChoicesKeepsTexts()
    {
        Env e;
        e.p.setDraft(42, 1, QStringLiteral("NORMAL"), {}, {item(302, 102, 4, 9.0, QStringLiteral("加急")), item(303, {}, 1)});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        QWidget *card = page->lineCard(0);
        QVERIFY(card);
        // More than one label means that the price history has arrived. Waiting for it makes the
        // later return to the hint text a real change, and leaves no price answer open when the
        // site changes.
        QTRY_VERIFY(e.child<QWidget>(card, "linePriceSummary")->findChildren<QLabel *>().size() > 1);
        auto *site = e.child<QComboBox>(page, "procurementSiteField");
        QCOMPARE(site->count(), 2);
        site->setCurrentIndex(1);
        // QComboBox emits activated() only for a choice made by the user, not for
        // setCurrentIndex(), so the test sends it itself.
        Q_EMIT site->activated(1);
        QCOMPARE(page->siteId(), std::optional<qint64>(2));
        // Fetched again, so the checks do not depend on the page keeping the same card widgets
        // through a site change.
        card = page->lineCard(0);
        // Materials and equipment belong to a site, so the choices are emptied, while quantity,
        // price and remark, which the user typed, stay.
        QCOMPARE(e.child<QComboBox>(card, "lineMaterialField")->currentIndex(), -1);
        QCOMPARE(e.child<QComboBox>(card, "lineMaterialField")->count(), 15); // the second site's materials
        QCOMPARE(e.child<QLineEdit>(card, "lineQuantityField")->text(), QStringLiteral("4"));
        QCOMPARE(e.child<QLineEdit>(card, "linePriceField")->text(), QStringLiteral("9"));
        QCOMPARE(e.child<QLineEdit>(card, "lineRemarkField")->text(), QStringLiteral("加急"));
        QCOMPARE(e.child<QLabel>(card, "linePriceSummary")->text(), QStringLiteral("选择物料后显示最近采购价格"));
        QCOMPARE(e.child<QLabel>(card, "lineMaterialLabel")->text(), QStringLiteral("采购物料")); // no equipment
        // With the materials cleared no line is complete, so the body has no items although
        // quantities are still on the form.
        QVERIFY(page->applicationBody()["items"].empty());
    }

    void equipmentWithoutArchivesShowsTheNote()
    {
        Env e;
        // Two machines side by side: 104 has no linked materials, 105 has two. Switching from one
        // to the other must show the note and then take it away again.
        e.p.setEquipmentMaterials(104, {});
        e.p.setEquipmentMaterials(105, {301, 303});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        page->chooseEquipment(0, 104);
        QWidget *card = page->lineCard(0);
        // isVisibleTo() asks whether the note would show if its card did, so the result does not
        // depend on the state of the window around it.
        QTRY_VERIFY(e.child<QWidget>(card, "lineNoArchiveNote")->isVisibleTo(card));
        QCOMPARE(e.child<QLabel>(card, "lineNoArchiveNote")->text(), QStringLiteral("该设备暂无关联档案，请先提交新建档案申请。"));
        QCOMPARE(e.child<QLabel>(card, "lineMaterialLabel")->text(), QStringLiteral("设备关联物料"));
        // With equipment chosen, the list holds only the materials linked to it. It stays empty
        // here instead of falling back to the materials of the site.
        QCOMPARE(e.child<QComboBox>(card, "lineMaterialField")->count(), 0);
        page->chooseEquipment(0, 105);
        QTRY_COMPARE(e.child<QComboBox>(card, "lineMaterialField")->count(), 2);
        QVERIFY(!e.child<QWidget>(card, "lineNoArchiveNote")->isVisibleTo(card));
    }

    void priceAutofillAndLateAnswers()
    {
        Env e;
        e.p.setPrices(302, {TestBackendProcurement::price(12.5, QStringLiteral("鞍山重工"), 3),
                            TestBackendProcurement::price(11, QString(), 40)});
        // This material has a price on purpose: if its late answer were used, it would show in the
        // summary and fill the empty field.
        e.p.setPrices(303, {TestBackendProcurement::price(0.125, QString(), 3)});
        e.p.setPrices(304, {});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        page->addLine();
        QWidget *first = page->lineCard(0);
        QWidget *second = page->lineCard(1);
        // Into an empty price only.
        e.child<QLineEdit>(second, "linePriceField")->setText(QStringLiteral("8"));
        // Both lines get the same material, so the only difference between them is the price
        // already typed in the second.
        page->chooseMaterial(0, 302);
        page->chooseMaterial(1, 302);
        // The first entry of the history, 12.5, fills the field as "12.50"; the second entry, 11,
        // only counts towards the 2 kept prices.
        QTRY_COMPARE(e.child<QLineEdit>(first, "linePriceField")->text(), QStringLiteral("12.50"));
        auto *summary = e.child<QWidget>(first, "linePriceSummary");
        QStringList texts;
        for (QLabel *l : summary->findChildren<QLabel *>()) texts.append(l->text());
        // The sentence may be spread over several labels, so their texts are joined without a
        // separator before the search.
        QVERIFY2(texts.join(QString()).contains(QStringLiteral("最近采购：¥12.50 / 鞍山重工")), qPrintable(texts.join('|')));
        QVERIFY(texts.join(QString()).contains(QStringLiteral("共保留 2 条历史价格")));
        // The second line's history must have arrived before its price is checked. Without this
        // wait the "8" would also pass if the answer were merely slow.
        QTRY_VERIFY(e.child<QWidget>(second, "linePriceSummary")->findChildren<QLabel *>().size() > 1);
        QCOMPARE(e.child<QLineEdit>(second, "linePriceField")->text(), QStringLiteral("8"));

        // A late answer for a material that was replaced meanwhile is dropped.
        const QString slow = QStringLiteral("/api/v1/procurement/materials/303/prices");
        // Holds back the answer for 303, so the test decides when it arrives: after the line has
        // moved on to 304.
        e.c.backend.injectFault(slow, TestFault::holdHead());
        // The field has to be empty, because autofill leaves a filled one alone and a wrongly used
        // late answer would go unnoticed.
        e.child<QLineEdit>(first, "linePriceField")->clear();
        page->chooseMaterial(0, 303);
        // Waits until the request for 303 has really reached the backend. Changing the material
        // earlier could mean that there is no late answer to test.
        QTRY_COMPARE(e.c.backend.heldReplies(), 1);
        page->chooseMaterial(0, 304);
        QTRY_COMPARE(e.child<QLabel>(first, "linePriceSummary")->text(), QStringLiteral("暂无历史采购价格"));
        QCOMPARE(e.c.backend.releaseHeldReplies(), 1);
        QTRY_COMPARE(e.c.backend.count("GET", slow), 1);
        // That nothing changes cannot be waited for with a condition, so the page gets a short
        // fixed time to handle the released answer.
        QTest::qWait(50);
        QCOMPARE(e.child<QLabel>(first, "linePriceSummary")->text(), QStringLiteral("暂无历史采购价格"));
        QCOMPARE(e.child<QLineEdit>(first, "linePriceField")->text(), QString());
    }

    // draftSaves is the number of draft save requests that leaving the page must cause, counting a
    // refused one.
    void leaving_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<bool>("loadFails");
        QTest::addColumn<int>("draftSaves");
        QTest::newRow("draft") << "draft" << false << false << 1;
        // A refused save does not hold the user back: one request goes out, its message is shown
        // and the page closes all the same.
        QTest::newRow("draft, save refused") << "draft" << true << false << 1;
        // After a failed load the form does not hold the stored draft, so saving on the way out
        // would overwrite that draft with an incomplete one.
        QTest::newRow("draft after a failed load") << "draft" << false << true << 0;
        // Edits of an existing request are dropped on leaving; they are sent only by an explicit
        // submit.
        QTest::newRow("published edit") << "published" << false << false << 0;
        QTest::newRow("queued correction") << "queuedEdit" << false << false << 0;
        QTest::newRow("queued after a failed load") << "queued" << false << true << 0;
    }
    void leaving()
    {
        QFETCH(QString, mode);
        QFETCH(bool, saveFails);
        QFETCH(bool, loadFails);
        QFETCH(int, draftSaves);
        Env e;
        qint64 rowId = 0;
        const Json queuedBody{{"siteId", 1}, {"urgency", "URGENT"}, {"reason", "原因"},
                              {"items", Json::array({item(301, {}, 2)})}};
        // Has to be in place before open(), since the equipment is read during the first load.
        if (loadFails) e.c.backend.injectFault(QStringLiteral("/api/v1/equipment"), TestFault::status(403, Json{{"message", "无权查看设备"}}));
        // Status 400 is an answer from the server and not a lost connection, so the save counts as
        // refused and is not a case for the offline queue.
        if (saveFails) e.c.backend.injectFault(DraftSave, TestFault::status(400, Json{{"message", "草稿已锁定"}}));
        ProcurementApplicationPage *page = nullptr;
        if (mode == QLatin1String("draft")) {
            page = e.open();
        } else if (mode == QLatin1String("published")) {
            const Json r = e.p.addRequest(42, queuedBody);
            page = e.open(std::nullopt, summaryOf(r));
        } else {
            rowId = e.queue(mode == QLatin1String("queued") ? DraftSubmit : QStringLiteral("/api/v1/procurement/requests/9/edit"),
                            queuedBody);
            page = e.open(e.row(rowId));
        }
        QVERIFY(page);
        QCOMPARE(page->loadError().has_value(), loadFails);
        if (loadFails) QCOMPARE(e.child<QLabel>(page, "procurementLoadError")->text(), QStringLiteral("无权查看设备"));
        if (rowId) e.c.backend.stop(); // the replay after the release must not send the row away
        // False means only that the navigator did not close the page itself. The page finishes its
        // own saving first and then closes, which the next line waits for.
        QVERIFY(!e.navigator.maybePop()); // the page decides
        QVERIFY(e.closed());
        // No value, in contrast to the true of a submit, so the caller can tell that nothing was
        // accepted.
        QVERIFY(!e.result->value.isValid());
        QCOMPARE(e.writes(DraftSave).size(), draftSaves);
        int posts = 0;
        // Every POST outside the sign-in is counted, so a write to an unexpected path, such as a
        // submit or an edit, fails the test too.
        for (const TestRequest &r : e.c.backend.journal()) posts += r.method == "POST" && !r.path.startsWith(QLatin1String("/api/v1/auth/")) ? 1 : 0;
        QCOMPARE(posts, draftSaves);
        if (saveFails) QCOMPARE(e.snack(), QStringLiteral("草稿已锁定"));
        else QVERIFY(e.snack().isEmpty());
        // A missing row is read as null JSON, which differs from the body, so a lost row fails the
        // same check as a changed one.
        if (rowId) QVERIFY(e.row(rowId).body.value_or(Json()) == queuedBody); // kept as it was
    }

    void leavingAQueuedApplicationRewritesItsRow()
    {
        Env e;
        // Otherwise autofill could put a price into the empty field and the rewritten row would
        // hold an expectedUnitPrice.
        e.p.setPrices(301, {}); // no price to fill in
        const qint64 id = e.queue(DraftSubmit, Json{{"siteId", 1}, {"urgency", "URGENT"}, {"reason", "原因"},
                                                    {"items", Json::array({item(301, {}, 3)})}});
        ProcurementApplicationPage *page = e.open(e.row(id));
        QVERIFY(page);
        // The open page holds its row, so a replay cannot send the old content while it is being
        // edited.
        QVERIFY(e.c.client->isQueueEntryHeld(id));
        // A stored 3 is the real 3.0 and reads back as the same number.
        QCOMPARE(e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->text(), QStringLiteral("3.0"));
        e.child<QLineEdit>(page->lineCard(0), "lineRemarkField")->setText(QStringLiteral("备用"));
        e.c.backend.stop(); // keeps the row after its release
        QVERIFY(!e.navigator.maybePop());
        QVERIFY(e.closed());
        // The hold may end a little after the page has closed, hence the retry.
        QTRY_VERIFY(!e.c.client->isQueueEntryHeld(id));
        const SyncQueueEntry row = e.row(id);
        QVERIFY(row.body);
        // The row keeps its id and takes the new remark. The quantity is still 3.0, and no price
        // or equipment key has appeared.
        QCOMPARE(QString::fromStdString((*row.body)["items"].dump()),
                 QStringLiteral(R"([{"materialId":301,"quantity":3.0,"remark":"备用"}])"));
        QVERIFY(e.c.backend.resume());
        // A replay started by the release may still be failing; the next forced one sends the row.
        for (int i = 0; i < 50 && e.writes(DraftSubmit).isEmpty(); ++i) test::awaitTask(e.c.client->syncPending(true));
        // Exactly one request, however many rounds the loop above needed: a delivered row is not
        // sent again.
        QCOMPARE(e.writes(DraftSubmit).size(), 1);
        QVERIFY(e.writes(DraftSubmit).value(0)["items"][0]["quantity"] == Json(3.0));
    }

    void heldRowStopsReplay()
    {
        Env e;
        const qint64 id = e.queue(DraftSubmit, Json{{"siteId", 1}, {"urgency", "NORMAL"}, {"reason", ""},
                                                    {"items", Json::array({item(301, {}, 1)})}});
        ProcurementApplicationPage *page = e.open(e.row(id));
        QVERIFY(page);
        // The forced replay must pass over the row: nothing is sent and the row is still in the
        // queue.
        test::awaitTask(e.c.client->syncPending(true));
        QCOMPARE(e.writes(DraftSubmit).size(), 0);
        QVERIFY(e.row(id).id == id);
        e.navigator.pop();
        // No replay is asked for here. Closing the page releases the row, and that alone must get
        // it sent.
        QTRY_COMPARE(e.writes(DraftSubmit).size(), 1);
    }

    void offlineDraftSavesKeepOneRow()
    {
        Env e;
        e.p.setDraft(42, 1, QStringLiteral("NORMAL"), {}, {item(301, {}, 1), item(302, {}, 2)});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        // A third line without a material. It stays out of both draft saves, hence the count of 2,
        // until it is completed for the submit.
        page->addLine();
        e.c.backend.stop();
        // Offline, save() still reports success, because the draft is safely in the queue; the
        // message says that it waits there.
        QVERIFY(test::awaitTask(page->save()));
        QCOMPARE(e.snack(), OfflineQueuedException::text());
        QCOMPARE(e.c.session->draftItemCount(), 2);
        // A line of quantity 0 is refused under its field, not left out; corrected, it is saved.
        e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->setText(QStringLiteral("0"));
        // Refused by the form before anything is queued. A line with a material but no usable
        // quantity is an error, unlike a line without a material.
        QVERIFY(!test::awaitTask(page->save()));
        QCOMPARE(e.child<QLabel>(page->lineCard(0), "lineQuantityError")->text(), QStringLiteral("填写大于 0 的数量"));
        e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->setText(QStringLiteral("3"));
        QVERIFY(test::awaitTask(page->save()));
        QCOMPARE(e.c.session->draftItemCount(), 2);
        int saves = 0;
        for (const SyncQueueEntry &r : e.c.rows())
            if (r.path == DraftSave) ++saves;
        // Two saves succeeded offline but only one row remains. A later draft save takes the place
        // of the earlier one, so old drafts do not pile up for the replay.
        QCOMPARE(saves, 1);

        // Submitting offline closes the page as accepted.
        e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->setText(QStringLiteral("1"));
        // Completes the third line, whose quantity is the preset 1. The queued submit must
        // therefore hold 3 items.
        page->chooseMaterial(2, 303);
        // submit() does not finish until the verification dialog is answered. Waiting for it here
        // would never reach confirm(), so it runs detached.
        startDetached(page->submit());
        e.confirm();
        // Offline the page closes straight after the confirmation; there is no closing dialog and
        // no clickDone(), unlike the online submit in submitChecks().
        QVERIFY(e.closed());
        QCOMPARE(e.result->value, QVariant(true));
        QCOMPARE(e.snack(), OfflineQueuedException::text());
        QCOMPARE(e.c.session->draftItemCount(), 0);
        bool submitQueued = false;
        for (const SyncQueueEntry &r : e.c.rows())
            if (r.path == DraftSubmit) submitQueued = r.body && (*r.body)["items"].size() == 3;
        QVERIFY(submitQueued);
    }

    // A queued submit takes the cart with it: reopened offline the cart is empty and says the
    // submit waits, no draft save follows the submit, and the replay makes one request.
    void queuedSubmitEmptiesTheCart()
    {
        Env e;
        e.p.setDraft(42, 1, QStringLiteral("NORMAL"), QStringLiteral("备件"), {item(301, {}, 1), item(302, {}, 2)});
        const QString dashboard = QStringLiteral("/api/v1/procurement/dashboard");
        // Read once while online, so there is an answer to fall back on when the same address is
        // read offline below. The 2 there must then have become 0.
        QCOMPARE(test::awaitTask(e.c.client->getJson(dashboard))["draftItemCount"].get<int>(), 2);
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        QCOMPARE(page->lineCount(), 2);
        e.c.backend.stop();
        QVERIFY(test::awaitTask(page->save())); // a save queued before the submit
        startDetached(page->submit());
        e.confirm();
        QVERIFY(e.closed());
        QCOMPARE(e.c.session->draftItemCount(), 0);
        // Reads the queue on every call, so QTRY_COMPARE can poll it until the rows have changed.
        const auto rowsOf = [&e](const QString &path) {
            int n = 0;
            for (const SyncQueueEntry &r : e.c.rows())
                if (r.path == path) ++n;
            return n;
        };
        // The submit contains the whole draft, so the save queued before it has to leave the
        // queue. This may finish after the page has closed, hence the retry.
        QTRY_COMPARE(rowsOf(DraftSave), 0);
        QCOMPARE(rowsOf(DraftSubmit), 1);
        QCOMPARE(test::awaitTask(e.c.client->getJson(dashboard))["draftItemCount"].get<int>(), 0);

        page = e.open();
        QVERIFY(page);
        QCOMPARE(page->lineCount(), 1); // one empty line, as for an empty draft
        // Tells the user why the cart is empty although the backend has not received the submit
        // yet.
        QVERIFY(e.child<QLabel>(page, "procurementSubmitPending")->isVisibleTo(page));
        QVERIFY(e.child<QPlainTextEdit>(page, "procurementReason")->toPlainText().isEmpty());
        e.navigator.pop();
        QVERIFY(e.closed());
        // Leaving an empty, reopened cart must not queue a draft save behind the waiting submit.
        QCOMPARE(rowsOf(DraftSave), 0);
        QCOMPARE(e.c.session->draftItemCount(), 0);

        QVERIFY(e.c.backend.resume());
        test::awaitTask(e.c.client->syncPending(true));
        QTRY_COMPARE(rowsOf(DraftSubmit), 0);
        QCOMPARE(e.writes(DraftSubmit).size(), 1);
        // The submit carries the two lines from before the cart was emptied, so emptying it did
        // not touch the queued body.
        QCOMPARE(e.writes(DraftSubmit).first()["items"].size(), size_t(2));
        QVERIFY(e.writes(DraftSave).isEmpty());
    }

    // A draft save, and leaving the cart, read every typed quantity and price under the shared
    // rule, typed key by key: a text the rule refuses stops the save with a sentence under its
    // field and keeps the page open, and is never sent as 1e+20, 100000.0 or 1e-05; a usable
    // number goes out as typed; a line with a material and a quantity of 0 or less, or none, is
    // refused the same way, never left out in silence.
    void draftNumbers_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("problem"); // under the quantity or price field; empty when saved
        QTest::addColumn<QString>("sent");    // the sent item, "-" when the line is left out
        const QString positive = QStringLiteral("填写大于 0 的数量");
        // The remark key is sent even when empty, whereas a missing price or missing equipment
        // leaves its key out.
        QTest::newRow("plain") << "2.5" << "" << "" << R"({"materialId":316,"quantity":2.5,"remark":""})";
        // The upper bound is inclusive: 100000000000 passes and goes out in plain digits, while
        // half a unit more, in the next row, is refused.
        QTest::newRow("at the bound") << "100000000000" << "" << "" << R"({"materialId":316,"quantity":100000000000.0,"remark":""})";
        QTest::newRow("over the bound") << "100000000000.5" << "" << "数值不能超过 100000000000" << "";
        QTest::newRow("twenty digits") << "99999999999999999999.99" << "" << "数值不能超过 100000000000" << "";
        QTest::newRow("exponent") << "1e5" << "" << positive << "";
        QTest::newRow("grouping") << "1,000" << "" << positive << "";
        // Five decimals where four are allowed. The value is above 0, so the message is about
        // precision and not about the sign.
        QTest::newRow("too many decimals") << "0.00001" << "" << "最多保留 4 位小数" << "";
        // Minus zero equals zero, so it fails the "greater than 0" rule like a plain 0.
        QTest::newRow("negative zero") << "-0" << "" << positive << "";
        QTest::newRow("negative") << "-3" << "" << positive << "";
        QTest::newRow("zero") << "0" << "" << positive << "";
        QTest::newRow("empty") << " " << "" << positive << "";
        QTest::newRow("decimal comma") << "0,2" << "" << positive << "";
        QTest::newRow("hexadecimal") << "0x10" << "" << positive << "";
        // Digits of other scripts are not converted: full-width "12" is refused, and so is the
        // Arabic decimal separator in the next row.
        QTest::newRow("full-width digits") << "\uFF11\uFF12" << "" << positive << "";
        QTest::newRow("arabic decimal separator") << "5\u066B5" << "" << positive << "";
        QTest::newRow("price exponent") << "2" << "1e5" << "请输入数字" << "";
        QTest::newRow("price too many decimals") << "2" << "0.00001" << "最多保留 4 位小数" << "";
        QTest::newRow("price at the bound") << "2" << "100000000000" << ""
                                            << R"({"materialId":316,"quantity":2.0,"expectedUnitPrice":100000000000.0,"remark":""})";
    }
    void draftNumbers()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, problem);
        QFETCH(QString, sent);
        Env e;
        e.p.setDraft(42, 2, QStringLiteral("NORMAL"), QString(), {item(316, {}, 1)});
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        auto *quantityField = e.child<QLineEdit>(page->lineCard(0), "lineQuantityField");
        auto *priceField = e.child<QLineEdit>(page->lineCard(0), "linePriceField");
        clearByKeys(quantityField);
        // Real key presses, so whatever the field does to typed input takes part in the test;
        // setText() would go around it.
        typeKeys(quantityField, quantity);
        clearByKeys(priceField);
        typeKeys(priceField, price);
        // The field keeps the text exactly as typed, bad characters included. The refusal must
        // therefore come from save() and not from keys being swallowed.
        QCOMPARE(quantityField->text(), quantity);
        QCOMPARE(priceField->text(), price);
        const bool kept = test::awaitTask(page->save());
        QCOMPARE(kept, problem.isEmpty());
        if (!problem.isEmpty()) {
            QCOMPARE(e.writes(DraftSave).size(), 0);
            // The two error texts are joined, so the comparison also proves that the other field
            // shows no error.
            const QString shown = e.child<QLabel>(page->lineCard(0), "lineQuantityError")->text() +
                                  e.child<QLabel>(page->lineCard(0), "linePriceError")->text();
            QCOMPARE(shown, problem);
            QCOMPARE(e.snack(), QStringLiteral("请先改正采购内容中的数量或单价"));
            // Leaving keeps the page and what was typed; nothing goes out.
            QVERIFY(!e.navigator.maybePop());
            QCOMPARE(e.navigator.currentPage(), page);
            // The page must still be waiting for the user. This is where a bad number differs from
            // a save refused by the server, after which leaving() expects the page to close.
            QVERIFY(!e.result->done);
            QCOMPARE(e.writes(DraftSave).size(), 0);
            QCOMPARE(e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->text(), quantity);
            return;
        }
        QCOMPARE(e.writes(DraftSave).size(), 1);
        const Json items = e.writes(DraftSave).first()["items"];
        QCOMPARE(items.empty() ? QStringLiteral("-") : QString::fromStdString(items[0].dump()), sent);
    }

    // The expected unit price: empty passes, a negative, non-finite, too large or too precise
    // price is refused and never stored in the body.
    void priceRule_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("sent"); // the body's expectedUnitPrice, "-" when absent
        QTest::newRow("empty") << " " << "" << "-";
        // Zero is a valid price and is stored as 0.0. Only an empty text means that no price was
        // given.
        QTest::newRow("zero") << "0" << "" << "0.0";
        QTest::newRow("cents") << " 12.50 " << "" << "12.5";
        QTest::newRow("negative") << "-5" << "预计单价不能小于 0" << "-";
        QTest::newRow("infinity") << "inf" << "请输入数字" << "-";
        QTest::newRow("not a number") << "nan" << "请输入数字" << "-";
        QTest::newRow("exponent") << "1e3" << "请输入数字" << "-";
        QTest::newRow("at the bound") << "100000000000" << "" << "100000000000.0";
        QTest::newRow("above the bound") << "100000000000.01" << "数值不能超过 100000000000" << "-";
        QTest::newRow("huge") << "99999999999999999999.99" << "数值不能超过 100000000000" << "-";
        // Fifteen significant digits, which a double still holds, so the largest value with four
        // decimals is written back unchanged.
        QTest::newRow("four decimals") << "99999999999.9999" << "" << "99999999999.9999";
        QTest::newRow("five decimals") << "0.00001" << "最多保留 4 位小数" << "-";
    }
    void priceRule()
    {
        QFETCH(QString, price);
        QFETCH(QString, problem);
        QFETCH(QString, sent);
        QCOMPARE(detail::expectedPriceProblem(price), problem);
        // The body is built even for a refused price and must leave the key out. Both guards are
        // tested apart, so neither relies on the other.
        const Json item = detail::applicationItemJson(301, std::nullopt, QStringLiteral("1"), price, {});
        QCOMPARE(item.contains("expectedUnitPrice") ? QString::fromStdString(dumpJson(item["expectedUnitPrice"]))
                                                    : QStringLiteral("-"),
                 sent);
    }

    void submitChecks_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("checks");
        QTest::addColumn<QString>("dialogTitle");
        QTest::newRow("draft") << "draft" << DraftSubmit << 2 << "采购申请已提交";
        // "edit" only fills the column: submitChecks() replaces it with the real path once the
        // request has its id. The queued row has no path, because it is checked in the queue and
        // not at the backend.
        QTest::newRow("published edit") << "published" << "edit" << 3 << "采购申请已修改";
        QTest::newRow("queued application") << "queued" << "" << 2 << "离线采购申请已更新";
    }
    void submitChecks()
    {
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(int, checks);
        QFETCH(QString, dialogTitle);
        Env e;
        e.p.setDraft(42, 1, QStringLiteral("NORMAL"), {}, {item(301, {}, 2), item(302, {}, 1)});
        const Json body{{"siteId", 1}, {"urgency", "NORMAL"}, {"reason", ""}, {"items", Json::array({item(301, {}, 2), item(302, {}, 1)})}};
        ProcurementApplicationPage *page = nullptr;
        qint64 rowId = 0;
        qint64 requestId = 0;
        if (mode == QLatin1String("draft")) {
            page = e.open();
        } else if (mode == QLatin1String("published")) {
            const Json r = e.p.addRequest(42, body);
            requestId = r["id"].get<qint64>();
            path = QStringLiteral("/api/v1/procurement/requests/%1/edit").arg(requestId);
            page = e.open(std::nullopt, summaryOf(r));
        } else {
            rowId = e.queue(DraftSubmit, body);
            page = e.open(e.row(rowId));
        }
        QVERIFY(page);
        // Planted before the submit, so the end can tell the outcomes apart: a submit that reaches
        // the server leaves 0, a change to a queued row leaves the 2 alone.
        e.c.session->setProcurementCartCount(2);
        // Detached, since submit() waits for two dialogs that this test has to answer itself.
        startDetached(page->submit());
        const QStringList shown = e.confirm();
        QCOMPARE(shown.size(), checks);
        QCOMPARE(shown.value(0), QStringLiteral("紧急程度和用途说明正确"));
        // The number in the sentence is the count of lines on the form, 2 in each mode. The third
        // check belongs to the published edit alone.
        QCOMPARE(shown.value(1), QStringLiteral("共 2 项采购内容，每项设备、物料、数量和预计价格均已核对"));
        if (checks == 3) QCOMPARE(shown.value(2), QStringLiteral("改变物料或数量会自动重新进入审批，原审批和接单信息不再沿用"));
        QLabel *title = nullptr;
        // The closing dialog comes only after the submit has been answered, so the search is
        // repeated until it is there.
        QTRY_VERIFY((title = e.navigator.window()->findChild<QWidget *>(QStringLiteral("procurementDoneDialog"))
                                 ? e.navigator.window()->findChild<QWidget *>(QStringLiteral("procurementDoneDialog"))->findChild<QLabel *>()
                                 : nullptr));
        QVERIFY(e.navigator.window()->findChild<QWidget *>(QStringLiteral("procurementDoneDialog"))->findChildren<QLabel *>().size() > 0);
        // The title may be any of the labels in the dialog, so one match among them is enough.
        bool titled = false;
        for (QLabel *l : e.navigator.window()->findChild<QWidget *>(QStringLiteral("procurementDoneDialog"))->findChildren<QLabel *>())
            titled = titled || l->text() == dialogTitle;
        QVERIFY(titled);
        QVERIFY(!e.result->done); // waits for "完成"
        e.clickDone();
        QVERIFY(e.closed());
        // True tells whoever opened the page that the application was accepted, for a rewritten
        // queue row as well.
        QCOMPARE(e.result->value, QVariant(true));
        if (rowId) {
            QCOMPARE(e.c.session->draftItemCount(), 2); // untouched
            QCOMPARE((*e.row(rowId).body)["items"].size(), 2u);
        } else {
            QCOMPARE(e.writes(path).size(), 1);
            QCOMPARE(e.writes(path).value(0)["items"].size(), 2u);
            QCOMPARE(e.c.session->draftItemCount(), 0);
        }
    }

    void submitValidates()
    {
        Env e;
        ProcurementApplicationPage *page = e.open();
        QVERIFY(page);
        e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->setText(QStringLiteral("0"));
        // Can be awaited directly: the checks fail before any dialog opens, so submit() returns by
        // itself.
        test::awaitTask(page->submit());
        // Both errors appear after one attempt, so the checks do not stop at the first bad field.
        QCOMPARE(e.child<QLabel>(page->lineCard(0), "lineMaterialError")->text(), QStringLiteral("请选择采购物料"));
        QCOMPARE(e.child<QLabel>(page->lineCard(0), "lineQuantityError")->text(), QStringLiteral("填写大于 0 的数量"));
        QVERIFY(!e.navigator.window()->findChild<QWidget *>(QStringLiteral("carefulVerificationDialog")));
        // A failed submit keeps the page open with its content.
        e.child<QLineEdit>(page->lineCard(0), "lineQuantityField")->setText(QStringLiteral("2"));
        page->chooseMaterial(0, 301);
        // The form is valid now and the refusal comes from the server, after the confirmation. The
        // message of the answer must reach the user word for word.
        e.c.backend.injectFault(DraftSubmit, TestFault::status(409, Json{{"message", "采购单已提交"}}));
        startDetached(page->submit());
        e.confirm();
        QTRY_COMPARE(e.snack(), QStringLiteral("采购单已提交"));
        // The saving state has to end after a refusal too, or the user could not try again on the
        // page that stays open.
        QTRY_VERIFY(!page->isSaving());
        QVERIFY(!e.result->done);
        QCOMPARE(page->lineCount(), 1);
    }
};

// Supplies main() and runs the slots. The class is declared with Q_OBJECT inside a .cpp, so the
// .moc include has to follow its definition.
QTEST_MAIN(TestProcurementApplicationPage)
#include "tst_procurement_application_page.moc"
