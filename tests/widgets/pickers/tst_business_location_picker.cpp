/*
 * Runs the location picker against a local test backend through a real, signed-in client. The
 * picker loads the location tree, keeps the places of its site that are usable for its purpose,
 * and reports through a callback when the choice has to change. It does not adopt the new choice
 * itself: the form owns the selection and hands it back through setSelectedLocationId, a part the
 * tests play. Loading is asynchronous, so tests wait for isLoading to end before looking at
 * options, reports or the combo box.
 */
#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "l10n/ui/text.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_system.h"
#include "widgets/pickers/business_location_picker.h"

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tavik;
using namespace tavik::testing;

using IdList = QList<qint64>;
using OptionalId = std::optional<qint64>;
// Lets the optional id travel through the QVariant columns of the data tables.
Q_DECLARE_METATYPE(OptionalId)

namespace {

// The backend with one signed-in worker and the location tree; a client pointed at it.
struct Fixture {
    Fixture()
    {
        // Accounts have to exist and the backend has to run before the client logs in at the end
        // of this constructor.
        auth.addSampleAccounts();
        backend.start();
        ApiClientOptions o;
        o.backendOrigin = backend.origin();
        o.secureStorage = storage;
        const QString dir = supportDir.path();
        o.applicationSupportDirectory = [dir] { return dir; };
        o.connectTimeoutMs = o.openTimeoutMs = o.headTimeoutMs = o.bodyTimeoutMs = 3'000;
        o.transferTimeoutMs = 5'000;
        // One hour, so no periodic tick falls into a test.
        o.tickIntervalMs = 3'600'000;
        o.automaticPreload = false; // the preload reads the location tree too
        session = std::make_unique<SessionController>(storage);
        client = std::make_unique<ApiClient>(session.get(), o);
        test::awaitTask(client->login(QStringLiteral("maint01"), QStringLiteral("dev-password-2"), QStringLiteral("zh-CN")));
        test::awaitTask(client->syncPending(false));
    }
    // The client is disposed of while the session and backend still exist. It is also the last
    // member, so it is destroyed first, before the session it got as a raw pointer.
    ~Fixture() { client->dispose(); }

    // Tests compare this count before and after a step to tell whether the picker asked the
    // backend again.
    int treeRequests() const { return backend.count("GET", TestBackendLocations::treePath()); }

    // The order of these members matters: the helpers below are constructed from the backend and
    // from auth, so both must come first.
    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendLocations locations{backend, auth};
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    QTemporaryDir supportDir;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ApiClient> client;
};

// Site 1 holds one usable place for each purpose plus places that must not be offered.
Json treeNodes()
{
    // For equipment, places 1 and 7 of site 1 are the usable ones; the others each miss one
    // condition. The two optional flags at the end of node() are accessible and active, in that
    // order.
    const QStringList equipment{QStringLiteral("equipment")};
    Json nodes = Json::array();
    nodes.push_back(TestBackendLocations::node(1, 1, QStringLiteral("粗碎站"), QStringLiteral("一厂 / 破碎 / 粗碎站"), equipment));
    nodes.push_back(TestBackendLocations::node(2, 1, QStringLiteral("旧仓"), QStringLiteral("一厂 / 旧仓"), equipment, false));
    nodes.push_back(TestBackendLocations::node(3, 1, QStringLiteral("采场"), QStringLiteral("一厂 / 采场"),
                                               {QStringLiteral("mobileMachinery")}));
    // A capability counts only as the JSON value true. The text "true" here and the number 1 in
    // the next node must not make a place usable.
    Json textTrue = TestBackendLocations::node(4, 1, QStringLiteral("文本"), QStringLiteral("一厂 / 文本"), {});
    textTrue["capabilities"] = Json{{"equipment", "true"}};
    nodes.push_back(textTrue);
    Json numberOne = TestBackendLocations::node(5, 1, QStringLiteral("数字"), QStringLiteral("一厂 / 数字"), {});
    numberOne["capabilities"] = Json{{"equipment", 1}};
    nodes.push_back(numberOne);
    // A missing "accessible" counts as no access, so this place is not offered.
    Json noAccessible = TestBackendLocations::node(6, 1, QStringLiteral("未授权"), QStringLiteral("一厂 / 未授权"), equipment);
    noAccessible.erase("accessible");
    nodes.push_back(noAccessible);
    // A missing "active", in contrast, counts as active, so this place is offered. Without a
    // display path its item shows the name.
    Json noActiveNoPath = TestBackendLocations::node(7, 1, QStringLiteral("球磨区"), QString(), equipment);
    noActiveNoPath.erase("active");
    noActiveNoPath.erase("displayPath");
    nodes.push_back(noActiveNoPath);
    nodes.push_back(TestBackendLocations::node(8, 1, QStringLiteral("停用"), QStringLiteral("一厂 / 停用"), equipment, true, false));
    nodes.push_back(TestBackendLocations::node(9, 2, QStringLiteral("成品仓"), QStringLiteral("二厂 / 成品仓"), equipment));
    return nodes;
}

} // namespace

class TestBusinessLocationPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> m_fixture;
    // What the callback received, in order; an empty optional is a report that the choice was
    // cleared.
    QList<std::optional<BusinessLocationOption>> m_reported;

    // The picker gets a raw client pointer and a callback into this object. Tests keep it in a
    // local variable, so it is gone before cleanup() drops the fixture.
    std::unique_ptr<BusinessLocationPicker> makePicker(OptionalId siteId, const QString &capability, OptionalId selected)
    {
        return std::make_unique<BusinessLocationPicker>(
            m_fixture->client.get(), siteId, capability, selected,
            [this](const std::optional<BusinessLocationOption> &o) { m_reported << o; }, QStringLiteral("安装地点"));
    }

    static IdList optionIds(const BusinessLocationPicker &picker)
    {
        IdList ids;
        for (const auto &o : picker.options()) ids << o.id;
        return ids;
    }

    // Writes a cleared choice as -1, which no test place uses as its id, so that reports can be
    // compared as a plain list.
    IdList reportedIds() const
    {
        IdList ids;
        for (const auto &o : m_reported) ids << (o ? o->id : -1);
        return ids;
    }

private Q_SLOTS:
    // Runs before each data row as well, so each row gets a fresh login, request count and report
    // list.
    void init()
    {
        m_fixture = std::make_unique<Fixture>();
        m_fixture->locations.setNodes(treeNodes());
        m_reported.clear();
    }

    void cleanup() { m_fixture.reset(); }

    void offersUsablePlacesAndCorrectsTheChoice_data()
    {
        QTest::addColumn<OptionalId>("siteId");
        QTest::addColumn<QString>("capability");
        QTest::addColumn<OptionalId>("selected");
        QTest::addColumn<IdList>("options");
        QTest::addColumn<IdList>("reported"); // -1: none
        QTest::addColumn<OptionalId>("shown");
        const OptionalId none;
        // With two candidates and no choice the picker doesn't guess: nothing is reported.
        QTest::newRow("two places, nothing chosen") << OptionalId(1) << "equipment" << none << IdList{1, 7} << IdList{} << none;
        QTest::newRow("a valid choice stays") << OptionalId(1) << "equipment" << OptionalId(7) << IdList{1, 7} << IdList{} << OptionalId(7);
        // Place 9 is reported, but the shown value stays empty because the test, unlike a form,
        // doesn't hand the choice back.
        QTest::newRow("the only place is chosen by itself") << OptionalId(2) << "equipment" << none << IdList{9} << IdList{9} << none;
        QTest::newRow("only place, already chosen") << OptionalId(2) << "equipment" << OptionalId(9) << IdList{9} << IdList{} << OptionalId(9);
        QTest::newRow("other purpose") << OptionalId(1) << "mobileMachinery" << none << IdList{3} << IdList{3} << none;
        // Place 2 belongs to the site but isn't accessible. The report is a single -1 and the
        // picker suggests no replacement.
        QTest::newRow("inaccessible choice dropped") << OptionalId(1) << "equipment" << OptionalId(2) << IdList{1, 7} << IdList{-1} << none;
        QTest::newRow("inactive choice dropped") << OptionalId(1) << "equipment" << OptionalId(8) << IdList{1, 7} << IdList{-1} << none;
        QTest::newRow("choice of another site dropped") << OptionalId(1) << "equipment" << OptionalId(9) << IdList{1, 7} << IdList{-1} << none;
        QTest::newRow("choice without the purpose dropped") << OptionalId(1) << "equipment" << OptionalId(3) << IdList{1, 7} << IdList{-1} << none;
        QTest::newRow("site without places") << OptionalId(3) << "equipment" << none << IdList{} << IdList{} << none;
    }

    void offersUsablePlacesAndCorrectsTheChoice()
    {
        QFETCH(OptionalId, siteId);
        QFETCH(QString, capability);
        QFETCH(OptionalId, selected);
        QFETCH(IdList, options);
        QFETCH(IdList, reported);
        QFETCH(OptionalId, shown);

        auto picker = makePicker(siteId, capability, selected);
        // Loading begins in the constructor. The reply needs the event loop, so the loading state
        // can be checked here without a race.
        QVERIFY(picker->isLoading());
        // Page 0 is the loading state, 1 the error box and 2 the combo box.
        QCOMPARE(picker->findChild<QStackedWidget *>()->currentIndex(), 0);
        QTRY_VERIFY(!picker->isLoading());
        QVERIFY(!picker->errorText());
        QCOMPARE(optionIds(*picker), options);
        QCOMPARE(reportedIds(), reported);
        QCOMPARE(picker->shownValue(), shown);

        auto *combo = picker->findChild<QComboBox *>(QStringLiteral("locationCombo"));
        // One item per option and no placeholder; having no choice is shown by index -1.
        QCOMPARE(combo->count(), options.size());
        QCOMPARE(combo->isEnabled(), !options.isEmpty());
        QCOMPARE(combo->currentIndex(), shown ? int(options.indexOf(*shown)) : -1);
        QCOMPARE(picker->findChild<Text *>(QStringLiteral("locationHelper"))->source(),
                 options.isEmpty() ? BusinessLocationPicker::noLocationText() : BusinessLocationPicker::helperText());
    }

    void itemsShowThePathOrTheName()
    {
        auto picker = makePicker(1, QStringLiteral("equipment"), std::nullopt);
        QTRY_VERIFY(!picker->isLoading());
        auto *combo = picker->findChild<QComboBox *>(QStringLiteral("locationCombo"));
        QCOMPARE(combo->itemText(0), QStringLiteral("一厂 / 破碎 / 粗碎站"));
        QCOMPARE(combo->itemText(1), QStringLiteral("球磨区"));
    }

    void withoutASiteNothingIsAsked()
    {
        const int before = m_fixture->treeRequests();
        // A choice without a site is neither checked nor reported as dropped, although place 1
        // exists in the tree.
        auto picker = makePicker(std::nullopt, QStringLiteral("equipment"), 1);
        QVERIFY(!picker->isLoading());
        // Gives a stray request time to reach the backend before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(m_fixture->treeRequests(), before);
        auto *combo = picker->findChild<QComboBox *>(QStringLiteral("locationCombo"));
        QVERIFY(!combo->isEnabled());
        QCOMPARE(picker->findChild<Text *>(QStringLiteral("locationHelper"))->source(),
                 BusinessLocationPicker::noLocationText());
        QVERIFY(m_reported.isEmpty());
    }

    void selectionChangesAloneDoNotReload()
    {
        auto picker = makePicker(1, QStringLiteral("equipment"), std::nullopt);
        QTRY_VERIFY(!picker->isLoading());
        const int loads = m_fixture->treeRequests();
        auto *combo = picker->findChild<QComboBox *>(QStringLiteral("locationCombo"));

        // Options are 1 and 7, so id 7 is at index 1.
        picker->setSelectedLocationId(7);
        QCOMPARE(combo->currentIndex(), 1);
        picker->setSelectedLocationId(2); // not offered: no value shown
        QCOMPARE(combo->currentIndex(), -1);
        QTest::qWait(30);
        QCOMPARE(m_fixture->treeRequests(), loads);
        // Even setting a place that isn't offered causes no report here; it just leaves the combo
        // box empty.
        QVERIFY(m_reported.isEmpty());

        // The user's choice is reported; the picker keeps showing what the form says.
        picker->setSelectedLocationId(std::nullopt);
        // Emits the signal a user's pick would send, without moving the combo box. Index 1 stands
        // for place 7.
        combo->activated(1);
        QCOMPARE(reportedIds(), IdList{7});

        // A new site loads again; the stale choice is dropped.
        picker->setSelectedLocationId(1);
        // Place 1 belongs to site 1, so the load for site 2 must drop it.
        picker->setSiteId(2);
        QVERIFY(picker->isLoading());
        QTRY_VERIFY(!picker->isLoading());
        QCOMPARE(m_fixture->treeRequests(), loads + 1);
        QCOMPARE(optionIds(*picker), IdList{9});
        // Only the drop is reported. Place 9 is the sole place of site 2, yet it is not chosen in
        // the same load that clears a stale choice.
        QCOMPARE(reportedIds(), (IdList{7, -1}));
    }

    void validationAsksForAPlace()
    {
        auto picker = makePicker(1, QStringLiteral("equipment"), std::nullopt);
        QTRY_VERIFY(!picker->isLoading());
        auto *message = picker->findChild<Text *>(QStringLiteral("locationValidationError"));
        QTRY_VERIFY(message->isHidden());
        QCOMPARE(picker->validate(), std::optional<QString>(QStringLiteral("请选择正式地点 / 区域")));
        // isHidden tells whether the message itself was hidden. The picker is never shown here, so
        // isVisible would be false in either case.
        QVERIFY(!message->isHidden());
        // Setting a choice is followed by a new validate() call, whose success hides the message
        // again.
        picker->setSelectedLocationId(1);
        QCOMPARE(picker->validate(), std::nullopt);
        QVERIFY(message->isHidden());
    }

    void failureShowsTheErrorBoxAndATapRetries()
    {
        // Set up before the picker exists, because the constructor already starts the load. The
        // fault serves one request, so the retry below gets the real tree.
        m_fixture->backend.injectFault(TestBackendLocations::treePath(),
                                       TestFault::status(403, Json{{"message", "无权查看地点"}}));
        auto picker = makePicker(1, QStringLiteral("equipment"), 1);
        QTRY_VERIFY(!picker->isLoading());
        QCOMPARE(picker->errorText(), std::optional<QString>(QStringLiteral("无权查看地点")));
        QCOMPARE(picker->findChild<QStackedWidget *>()->currentIndex(), 1);
        // The button carries the server's own message and is also what the user taps; the hint to
        // retry is a separate line.
        auto *retry = picker->findChild<QPushButton *>(QStringLiteral("locationErrorText"));
        QCOMPARE(retry->text(), QStringLiteral("无权查看地点"));
        QCOMPARE(picker->findChild<Text *>(QStringLiteral("locationErrorLine"))->source(),
                 QStringLiteral("地点加载失败，点此重试"));
        QVERIFY(m_reported.isEmpty()); // a failed load changes no choice

        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(picker->isLoading());
        QTRY_VERIFY(!picker->isLoading());
        QVERIFY(!picker->errorText());
        QCOMPARE(picker->findChild<QStackedWidget *>()->currentIndex(), 2);
        QCOMPARE(optionIds(*picker), (IdList{1, 7}));
    }

    void malformedNodeFailsTheWholeLoad()
    {
        Json nodes = treeNodes();
        // This is place 2, which would be filtered out anyway as inaccessible. A broken node still
        // fails the whole tree instead of being skipped.
        nodes[1].erase("siteId");
        m_fixture->locations.setNodes(nodes);
        auto picker = makePicker(1, QStringLiteral("equipment"), 2);
        QTRY_VERIFY(!picker->isLoading());
        QCOMPARE(picker->errorText(), std::optional<QString>(BusinessLocationPicker::malformedReplyText()));
        QVERIFY(picker->options().isEmpty());
        // The old choice, place 2, isn't reported as dropped, since a failed load says nothing
        // about it.
        QVERIFY(m_reported.isEmpty());
    }

    void aTreeReadBeforeServesOffline()
    {
        // This first load leaves the tree with the client before the backend stops.
        auto first = makePicker(1, QStringLiteral("equipment"), std::nullopt);
        QTRY_VERIFY(!first->isLoading());
        m_fixture->backend.stop();
        // Another site than the first picker's: the tree kept from the earlier read covers all
        // sites and is filtered for each picker, so site 2 can be served without a request of its
        // own.
        auto picker = makePicker(2, QStringLiteral("equipment"), std::nullopt);
        QTRY_VERIFY(!picker->isLoading());
        QVERIFY(!picker->errorText());
        QCOMPARE(optionIds(*picker), IdList{9});
    }
};

QTEST_MAIN(TestBusinessLocationPicker)
#include "tst_business_location_picker.moc"
