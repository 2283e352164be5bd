// The collection form builder against the test backend: the options text, positional keys after a
// delete, a text field's statistic flags, both refusals, an offline publish, the area choice and
// a scope reply that arrives for an area no longer chosen.
#include "collection_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using tavik::detail::CollectionFormBuilderPage;
using tavik::detail::DraftField;

namespace {

const QString kForms = QStringLiteral("/api/v1/field-operations/forms");
const QString kScopes = QStringLiteral("/api/v1/reports/production-scopes");

DraftField draft(const QString &label, const QString &type, bool statistic = false)
{
    DraftField d;
    d.label = label;
    d.type = type;
    d.statistic = statistic;
    return d;
}

} // namespace

// Each test gets its own fixture from init(), so counts of requests, forms and writes start afresh
// and can be compared with fixed numbers.
class TestCollectionBuilder : public QObject {
    Q_OBJECT

    std::unique_ptr<CollectionFixture> f;

    // Pushes a builder and returns it once its first scope read has ended, so callers can rely on
    // the scope choice being settled. Without a site the page picks one itself from the account's
    // data areas. The navigator takes the page over.
    CollectionFormBuilderPage *open(std::optional<qint64> site = std::nullopt)
    {
        auto *page = new CollectionFormBuilderPage(f->client.get(), QStringLiteral("PLANT"), f->session->dataAreas(), site);
        test::start(f->navigator->push(page));
        // The QTRY macros return without a value on failure, which a function returning a pointer
        // cannot do. The lambda gives them a void function to leave; a timeout is recorded as a
        // failure and the page is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(page->scopeReadsEnded() > 0, CollectionFixture::Wait); }();
        return page;
    }
    // Fills in the name, publishes through the button and returns the body that was sent. It waits
    // only until the request has reached the backend, not until the page has dealt with the reply,
    // so callers that check the outcome must wait for it themselves.
    Json publish(CollectionFormBuilderPage *page, const QString &name)
    {
        f->find<QLineEdit>(QStringLiteral("builderName"))->setText(name);
        // Counted first, so that the wait is for one more request, whatever was posted before.
        const int before = f->backend.count("POST", kForms);
        QSignalSpy done(page, &CollectionFormBuilderPage::saveFinished);
        f->click(QStringLiteral("builderPublish"));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(f->backend.count("POST", kForms), before + 1, CollectionFixture::Wait); }();
        const QList<TestRequest> sent = f->backend.requests("POST", kForms);
        // After a timeout there may be no request at all; an empty Json is returned then, as
        // last() on an empty list is not allowed.
        return sent.isEmpty() ? Json() : sent.last().json();
    }
    // Opens the field editor from the builder.
    void openEditor()
    {
        f->click(QStringLiteral("builderAddField"));
        QTRY_VERIFY(f->find(QStringLiteral("fieldEditorDialog")));
    }
    // Chooses by the code stored with each entry, so the test does not depend on the displayed
    // wording. An unknown code gives index -1, which leaves the box without a choice.
    void chooseType(const QString &code)
    {
        auto *type = f->find<QComboBox>(QStringLiteral("fieldEditorType"));
        QVERIFY(type);
        type->setCurrentIndex(type->findData(code));
    }

private Q_SLOTS:
    void init()
    {
        // Zero sample submissions: these tests look at forms only. The three sample forms are
        // still there.
        f = std::make_unique<CollectionFixture>(0);
        f->addCollectionAccount(51, QStringLiteral("manager"), {QStringLiteral("plant.form.manage")},
                                {{1, QStringLiteral("一号选矿厂")}, {3, QStringLiteral("北山矿区")}});
        // Has no data areas listed, which leaves it with its own site only;
        // areaChoiceAndSingleArea() signs in with it.
        f->addCollectionAccount(52, QStringLiteral("single"), {QStringLiteral("plant.form.manage")});
        f->signIn(QStringLiteral("manager"));
    }
    void cleanup() { f.reset(); }

    void optionsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        // The commas cut this into four pieces. Trimming cleans " 晚班" and "中班 ", and the empty
        // third piece is dropped, which leaves three options.
        QTest::newRow("commas, blanks, empty piece") << "白班, 晚班,,中班 " << QStringList{"白班", "晚班", "中班"};
        // Only the ASCII comma separates, so the whole text stays one option.
        QTest::newRow("full-width commas") << "白班，晚班，中班" << QStringList{"白班，晚班，中班"};
        // All three pieces are blank, so the list is empty and holds no empty strings.
        QTest::newRow("only commas") << " , ," << QStringList{};
    }
    void optionsText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        QCOMPARE(detail::collectionOptions(text), options);
    }

    // Follows one field from the editor to the stored form and compares the sent JSON in full, so
    // a renamed, added or reordered key shows up here.
    void selectFieldThroughTheEditor()
    {
        CollectionFormBuilderPage *page = open();
        QCOMPARE(page->productionScopeId(), std::optional<qint64>(110)); // the first scope of site 1
        openEditor();
        f->find<QLineEdit>(QStringLiteral("fieldEditorLabel"))->setText(QStringLiteral("  班次 "));
        chooseType(QStringLiteral("SELECT"));
        auto *options = f->find<QLineEdit>(QStringLiteral("fieldEditorOptions"));
        QVERIFY(options && options->isVisible());
        options->setText(QStringLiteral("白班, 晚班,,中班 "));
        f->find<QCheckBox>(QStringLiteral("fieldEditorRequired"))->setChecked(true);
        f->click(QStringLiteral("fieldEditorAdd"));
        // The draft appears only after the dialog has closed with a result, which can take a turn
        // of the event loop.
        QTRY_COMPARE(page->drafts().size(), 1);
        f->find<QPlainTextEdit>(QStringLiteral("builderDescription"))->setPlainText(QStringLiteral("  每班填写 "));
        const Json body = publish(page, QStringLiteral(" 班组日报 "));
        // The order counts too, not just which keys are present.
        QCOMPARE(CollectionFixture::keysOf(body), (QStringList{"siteId", "domain", "name", "description",
                                                                "defaultProductionScopeId", "scheduleFrequency", "fields"}));
        QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), QStringLiteral("班组日报"));
        QCOMPARE(QString::fromStdString(body["description"].get<std::string>()), QStringLiteral("每班填写"));
        QCOMPARE(body["siteId"].get<qint64>(), qint64(1));
        QCOMPARE(QString::fromStdString(body["scheduleFrequency"].get<std::string>()), QStringLiteral("SHIFT"));
        const Json &field = body["fields"][0];
        QCOMPARE(CollectionFixture::keysOf(field),
                 (QStringList{"key", "label", "type", "required", "workerDashboardVisible", "leaderCenterVisible",
                              "statisticEnabled", "keyMetric", "anomalyEnabled", "metricCode", "unitCode", "aggregationType",
                              "options"}));
        // Shows what an untouched field sends: leaderCenterVisible is true and the other switches
        // are false. The key comes from the position, so the first field is field_1. With the
        // statistic off, metricCode is null, while aggregationType still goes out as SUM. The
        // label and options arrive trimmed.
        QCOMPARE(QString::fromStdString(field.dump()),
                 QStringLiteral(R"({"key":"field_1","label":"班次","type":"SELECT","required":true,)"
                                R"("workerDashboardVisible":false,"leaderCenterVisible":true,"statisticEnabled":false,)"
                                R"("keyMetric":false,"anomalyEnabled":false,"metricCode":null,"unitCode":null,)"
                                R"("aggregationType":"SUM","options":["白班","晚班","中班"]})"));
        // Listed in the overview with the data center's id, and in the workspace of the scope.
        QCOMPARE(f->collection.forms().size(), 4); // after the three sample forms
        const Json &stored = f->collection.forms().last();
        QCOMPARE(QString::fromStdString(stored["name"].get<std::string>()), QStringLiteral("班组日报"));
        QCOMPARE(stored["defaultProductionScopeId"].get<qint64>(), qint64(110));
        // The same POST also reached the data-center backend, exactly once.
        QCOMPARE(f->dataCenter.appliedWrites(), 1);
    }

    // A label of three spaces counts as empty after trimming: the add button leaves the dialog
    // open, and cancelling then leaves no draft behind.
    void blankLabelAddsNothing()
    {
        CollectionFormBuilderPage *page = open();
        openEditor();
        f->find<QLineEdit>(QStringLiteral("fieldEditorLabel"))->setText(QStringLiteral("   "));
        f->click(QStringLiteral("fieldEditorAdd"));
        QVERIFY(f->find(QStringLiteral("fieldEditorDialog")));
        f->click(QStringLiteral("fieldEditorCancel"));
        QTRY_VERIFY(!f->find(QStringLiteral("fieldEditorDialog")));
        QVERIFY(page->drafts().isEmpty());
    }

    // The statistic choices are made for a NUMBER field and the type is changed to TEXT
    // afterwards, so the editor still holds ticks that must not be sent.
    void textFieldSendsNoStatistic()
    {
        CollectionFormBuilderPage *page = open();
        openEditor();
        f->find<QLineEdit>(QStringLiteral("fieldEditorLabel"))->setText(QStringLiteral("处理量"));
        chooseType(QStringLiteral("NUMBER"));
        auto *statistic = f->find<QCheckBox>(QStringLiteral("fieldEditorStatistic"));
        auto *keyMetric = f->find<QCheckBox>(QStringLiteral("fieldEditorKeyMetric"));
        QVERIFY(statistic && keyMetric);
        QVERIFY(!keyMetric->isVisible());
        statistic->setChecked(true);
        QVERIFY(keyMetric->isVisible());
        keyMetric->setChecked(true);
        // Unticking the statistic hides and clears the key metric.
        statistic->setChecked(false);
        QVERIFY(!keyMetric->isVisible());
        QVERIFY(!keyMetric->isChecked());
        // Both boxes are ticked again, or the later checks for false would pass without the change
        // of type having done anything.
        statistic->setChecked(true);
        keyMetric->setChecked(true);
        auto *aggregation = f->find<QComboBox>(QStringLiteral("fieldEditorAggregation"));
        aggregation->setCurrentIndex(aggregation->findData(QStringLiteral("MAX")));
        f->find<QLineEdit>(QStringLiteral("fieldEditorUnit"))->setText(QStringLiteral(" 吨 "));
        // From here on only the type decides that the statistic is dropped.
        chooseType(QStringLiteral("TEXT"));
        f->click(QStringLiteral("fieldEditorAdd"));
        QTRY_COMPARE(page->drafts().size(), 1);
        const Json body = publish(page, QStringLiteral("班报"));
        const Json &field = body["fields"][0];
        QCOMPARE(field["statisticEnabled"].get<bool>(), false);
        QCOMPARE(field["keyMetric"].get<bool>(), false);
        QVERIFY(field["metricCode"].is_null());
        // Only the statistic flags and the metric code are reset for a text field. The aggregation
        // and the trimmed unit go out as chosen.
        QCOMPARE(QString::fromStdString(field["aggregationType"].get<std::string>()), QStringLiteral("MAX"));
        QCOMPARE(QString::fromStdString(field["unitCode"].get<std::string>()), QStringLiteral("吨"));
    }

    // Keys and metric codes follow the position at the time of sending and are not stored with a
    // draft, so they have no gaps after a delete but can change for a field.
    void keysRenumberedAfterDelete()
    {
        CollectionFormBuilderPage *page = open();
        page->appendDraft(draft(QStringLiteral("日期"), QStringLiteral("DATE")));
        page->appendDraft(draft(QStringLiteral("备注"), QStringLiteral("TEXT")));
        page->appendDraft(draft(QStringLiteral("处理量"), QStringLiteral("NUMBER"), true));
        // Builds the body straight from the drafts without sending it, so the state before the
        // delete is checked while no form is posted. The third draft is the statistic one and gets
        // CUSTOM_3.
        const Json before = detail::collectionFormBody(1, QStringLiteral("PLANT"), QStringLiteral("x"), QString(), 110,
                                                       QStringLiteral("SHIFT"), page->drafts());
        QCOMPARE(QString::fromStdString(before["fields"][2]["metricCode"].get<std::string>()), QStringLiteral("CUSTOM_3"));
        QWidget *firstCard = f->find(QStringLiteral("draftCard_1"));
        QVERIFY(firstCard);
        auto *remove = firstCard->findChild<QAbstractButton *>(QStringLiteral("draftDelete"));
        QVERIFY(remove);
        // click() emits its signal before it returns, so the draft is already gone on the next
        // line.
        remove->click();
        QCOMPARE(page->drafts().size(), 2);
        const Json body = publish(page, QStringLiteral("班报"));
        const Json &fields = body["fields"];
        QCOMPARE(fields.size(), size_t(2));
        QCOMPARE(QString::fromStdString(fields[0]["key"].get<std::string>()), QStringLiteral("field_1"));
        QCOMPARE(QString::fromStdString(fields[1]["key"].get<std::string>()), QStringLiteral("field_2"));
        // With one card ahead of it removed, 处理量 moves from third to second place, and its code
        // from CUSTOM_3 to CUSTOM_2.
        QCOMPARE(QString::fromStdString(fields[1]["metricCode"].get<std::string>()), QStringLiteral("CUSTOM_2"));
    }

    void refusals()
    {
        // Has to happen before the page opens, since opening reads the scopes. Site 3 then has
        // none to choose.
        f->dataCenter.setScopes(3, QStringLiteral("PLANT"), Json::array());
        CollectionFormBuilderPage *page = open(3);
        QVERIFY(!page->productionScopeId());
        // With a field and a name present, the missing scope is the only thing left to refuse.
        page->appendDraft(draft(QStringLiteral("备注"), QStringLiteral("TEXT")));
        f->find<QLineEdit>(QStringLiteral("builderName"))->setText(QStringLiteral("班报"));
        QSignalSpy done(page, &CollectionFormBuilderPage::saveFinished);
        f->click(QStringLiteral("builderPublish"));
        // saveFinished is emitted for a refused publish as well, so it can be waited for where no
        // request is sent.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(f->snackText(), CollectionFormBuilderPage::MissingScopeText);
        // Site 1 brings a scope, which removes the first reason; the blank name below then causes
        // the second refusal.
        page->chooseArea(1);
        QTRY_VERIFY_WITH_TIMEOUT(page->productionScopeId().has_value(), CollectionFixture::Wait);
        f->find<QLineEdit>(QStringLiteral("builderName"))->setText(QStringLiteral("  "));
        f->click(QStringLiteral("builderPublish"));
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(f->snackText(), CollectionFormBuilderPage::MissingFieldsText);
        // Both refusals happen in the page, before anything goes to the server.
        QCOMPARE(f->backend.count("POST", kForms), 0);
    }

    void backendRefusalKeepsTheBuilder()
    {
        CollectionFormBuilderPage *page = open();
        page->appendDraft(draft(QStringLiteral("备注"), QStringLiteral("TEXT")));
        // A refusal by the server, unlike the two in refusals(): the request is sent and counted,
        // so publish() returns as usual.
        f->backend.injectFault(kForms, TestFault::status(400, Json{{"message", "表名已存在"}}));
        publish(page, QStringLiteral("班报"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("表名已存在"));
        // Saving has ended and the page is still on top, so the entries are kept and the user can
        // publish again.
        QTRY_VERIFY(!page->isSaving());
        QCOMPARE(f->navigator->currentPage(), page);
    }

    void offlinePublishClosesWithTrue()
    {
        CollectionFormBuilderPage *page = open();
        page->appendDraft(draft(QStringLiteral("备注"), QStringLiteral("TEXT")));
        f->find<QLineEdit>(QStringLiteral("builderName"))->setText(QStringLiteral("班报"));
        // Pushed from a page that waits for the result.
        f->navigator->pop();
        // The first page was pushed by open(), which does not hand out the result of the push.
        // This one is pushed directly so that its closing value can be read.
        auto *again = new CollectionFormBuilderPage(f->client.get(), QStringLiteral("PLANT"), f->session->dataAreas(), 1);
        auto result = std::make_shared<QVariant>();
        auto ended = std::make_shared<bool>(false);
        // The lambda has parameters and no captures, because the lambda object is gone at the end
        // of this statement while the coroutine is still waiting. Parameters are copied into the
        // coroutine's frame. The shared pointers keep the result and the flag alive even if the
        // test returns early.
        [](QCoro::Task<QVariant> t, std::shared_ptr<QVariant> out, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            *out = co_await std::move(t);
            *flag = true;
        }(f->navigator->push(again), result, ended);
        // The scope has to be loaded while the backend still answers. Without one, publishing
        // would be refused as in refusals() and would never reach the queue.
        QTRY_VERIFY_WITH_TIMEOUT(!again->isLoadingScopes(), CollectionFixture::Wait);
        again->appendDraft(draft(QStringLiteral("备注"), QStringLiteral("TEXT")));
        f->find<QLineEdit>(QStringLiteral("builderName"))->setText(QStringLiteral("班报"));
        f->backend.stop();
        f->click(QStringLiteral("builderPublish"));
        // The flag is set after the result is stored, so the result can be read once this holds.
        QTRY_VERIFY_WITH_TIMEOUT(*ended, CollectionFixture::Wait);
        // A queued publish closes the page with true, so the page that opened it treats it like a
        // saved one.
        QCOMPARE(*result, QVariant(true));
        QCOMPARE(f->snackText(), QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步"));
        QVERIFY(f->backend.resume());
        QCOMPARE(f->rows().size(), 1);
    }

    void areaChoiceAndSingleArea()
    {
        CollectionFormBuilderPage *page = open();
        QVERIFY(f->find(QStringLiteral("builderArea")));
        page->chooseArea(3);
        // Checked with no wait: the old scope belongs to the old area, and keeping it while the
        // new read runs could publish a form to a scope of another site.
        QVERIFY(!page->productionScopeId()); // cleared at once
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoadingScopes(), CollectionFixture::Wait);
        QCOMPARE(page->productionScopeId(), std::optional<qint64>(310));
        f->navigator->pop();

        f->signIn(QStringLiteral("single"));
        CollectionFormBuilderPage *single = open();
        // No areas are listed for this account, and the page falls back to the account's own site.
        QCOMPARE(single->siteId(), std::optional<qint64>(1));
        // Searches this page only, as a search of the whole window could still find the area box
        // of the page popped above.
        QVERIFY(!single->findChild<QWidget *>(QStringLiteral("builderArea")));
    }

    // Here the names are defaultScopeId, unit and aggregation, where the builder sends
    // defaultProductionScopeId, unitCode and aggregationType. The backend must accept both shapes
    // on the one path.
    void dataCenterCreateCallKeepsItsShape()
    {
        // The pane's create call reaches the same path and still lands in the scope's sheet.
        const Json body{{"siteId", 1}, {"domain", "PLANT"}, {"name", "电耗日报"}, {"description", ""},
                        {"defaultScopeId", TestBackendDataCenter::crushingScope}, {"scheduleFrequency", "DAY"},
                        {"fields", Json::array({Json{{"key", "power_1"}, {"label", "电耗"}, {"type", "NUMBER"},
                                                     {"required", true}, {"unit", "kWh"}, {"aggregation", "SUM"}}})}};
        const Json reply = test::awaitTask(f->client->postJson(kForms, body));
        QVERIFY(reply.contains("frequency")); // the data center's form
        QCOMPARE(f->dataCenter.appliedWrites(), 1);
        QCOMPARE(f->collection.forms().size(), 4);
        // Both backends know the form by the same id, the one given in the reply.
        QCOMPARE(f->collection.forms().last()["id"], reply["id"]);
    }

    void staleScopeReplyIsDropped()
    {
        // The read for site 1 is held back while the user chooses site 3.
        f->backend.injectFaultPrefix(kScopes + QStringLiteral("?siteId=1"), TestFault::holdHead());
        // open() cannot be used, as it waits for a scope read to end and this one is held.
        auto *page = new CollectionFormBuilderPage(f->client.get(), QStringLiteral("PLANT"), f->session->dataAreas(), 1);
        test::start(f->navigator->push(page));
        QTRY_COMPARE_WITH_TIMEOUT(f->backend.heldReplies(), 1, CollectionFixture::Wait);
        // Created while the first read is held, so it counts both replies, in whatever order they
        // come.
        QSignalSpy loaded(page, &CollectionFormBuilderPage::scopesLoaded);
        page->chooseArea(3);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, CollectionFixture::Wait);
        QCOMPARE(page->productionScopeId(), std::optional<qint64>(310));
        // Only the read for site 3 has ended; the one for site 1 is still open.
        QCOMPARE(page->scopeReadsEnded(), 1);
        QCOMPARE(f->backend.releaseHeldReplies(), 1);
        // The late reply for site 1 arrives and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(page->scopeReadsEnded(), 2, CollectionFixture::Wait);
        QCOMPARE(page->siteId(), std::optional<qint64>(3));
        QCOMPARE(page->productionScopeId(), std::optional<qint64>(310));
        // A dropped reply ends its read without emitting scopesLoaded. That is why the wait above
        // uses scopeReadsEnded(): it shows that the late reply was handled, so the unchanged
        // values mean something.
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!page->isLoadingScopes());
    }
};

QTEST_MAIN(TestCollectionBuilder)
#include "tst_collection_builder.moc"
