/*
 * Drives the two screens for yearly target plans, the desktop data center pane and the annual
 * target page, against a test backend, and checks labels, offered controls, request bodies,
 * offline queueing and switching of site and year. Each test builds its own Fixture, which signs
 * in one planner account and creates sample plans before a screen opens; tests that need another
 * starting state change the plans directly in the backend's TargetPlanBook. Controls are found by
 * object name, and outcomes are read from the widgets, the snack bar and the backend's record of
 * requests. Loads and writes finish through the event loop, so an action is followed by a bounded
 * wait before its result is compared.
 */
#include "core/async/async.h"
#include "core/data_center/data_center_controller.h"
#include "features/data_center/annual_target_tasks_page.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/target_plan_section.h"
#include "support/await_task.h"
#include "support/data_center_fixture.h"
#include "support/typing.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Path of the plan list; the writes hang below it as "/<plan>/draft", "/<plan>/submit",
// "/<plan>/review" and "/<plan>/periods/<period>/adjust".
const QString kPlans = QStringLiteral("/api/v1/data-center/target-tasks/plans");
const QString kOffline = QStringLiteral("当前无网络，审核必须联网后再操作");
// This sentence and the next replace the word "bad" in the rows of typedValues(), because the same
// rows serve the yearly field and the period field, which word this refusal differently.
const QString kBadYearly = QStringLiteral("请填写正确的年度任务值");
const QString kBadPeriod = QStringLiteral("请填写正确的周期任务值");

// Sample plan ids of the crushing workshop: output (approved), recovery (submitted), grade (pending).
constexpr qint64 kOutput = 9001;
constexpr qint64 kRecovery = 9002;
constexpr qint64 kGrade = 9003;
// A month's id is the plan id times 100 plus the month: 9001 * 100 + 3 = 900103. The tests build
// January and April ids the same way, so they depend on the backend numbering periods like this.
constexpr qint64 kMarch = kOutput * 100 + 3;

// Returns the names in iteration order. The lists compared with it are not alphabetical, so those
// tests also pin the order in which a request body is written, and they need Json to keep that
// order.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

// One signed-in client with its backend and up to two open screens. The screens are created on
// demand, so a test can first arrange rights, plan states or faults that the initial load is to
// see.
struct Fixture : DataCenterFixture {
    // Two areas by default, which gives the page a site to choose; pageSiteAndYear() passes a
    // single one to see the choice disappear.
    explicit Fixture(QList<std::pair<qint64, QString>> areas = {{1, QStringLiteral("一号选厂")}, {3, QStringLiteral("北山矿区")}})
    {
        useChinese();
        // The account id 80 comes back in expectations: the pane's request ids begin with
        // "ANNUAL-TARGET-80-", and the offline cache key is built from it. Changing it here means
        // changing it there.
        addDataCenterAccount(80, QStringLiteral("dc05"), QStringLiteral("计划员"),
                             {QStringLiteral("plant.data.view"), QStringLiteral("plant.target.view")}, std::move(areas));
        signIn(QStringLiteral("dc05"));
        // The crushing workshop's plans exist before the first read, so tests can set them up.
        samplePlans = dataCenter.targetPlans().plansOf(TestBackendDataCenter::crushingScope, QStringLiteral("破碎车间"),
                                                      QDate::currentDate().year());
    }
    // The screens are built on raw pointers to the client, the session and the controller, so they
    // are torn down first, while those still exist.
    ~Fixture()
    {
        pane.reset();
        page.reset();
    }
    // Gives a live reference into the backend's own book: a change through it takes effect on the
    // server side without any request, and a read shows what a write really stored. The id must
    // name an existing plan, since the result of find() is dereferenced directly.
    TargetPlanBook::Plan &plan(qint64 id) { return *dataCenter.targetPlans().find(id); }

    // Builds controller and pane, starts the load and waits for its end. A QTRY macro that fails
    // returns from the function it stands in, so a timeout here is recorded as a failure but the
    // calling test still continues with its next line.
    void openPane()
    {
        controller = std::make_unique<DataCenterController>(client.get(), session.get());
        pane = std::make_unique<DesktopDataCenterNavigation>(client.get(), session.get(), controller.get());
        pane->resize(420, 900);
        pane->show();
        startDetached(controller->initialize());
        // Both conditions are needed: annualTargets says that data has arrived, and loading being
        // false says that the controller has finished with it.
        QTRY_VERIFY_WITH_TIMEOUT(controller->annualTargets && !controller->loading, ::tavik::testing::kHangGuardMs);
    }
    void openPage()
    {
        // The last argument is the site the page starts on; pageSiteAndYear() reads it back as
        // siteId() 1.
        page = std::make_unique<AnnualTargetTasksPage>(client.get(), session.get(), 1);
        page->resize(900, 1000);
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), ::tavik::testing::kHangGuardMs);
    }

    // Looks through the whole widget tree below the pane, dialogs included. Null means either that
    // the pane is not open or that no such widget of type T exists, which is what the tests use to
    // prove that a control is not offered.
    template <typename T = QWidget>
    T *inPane(const QString &name) const
    {
        return pane ? pane->findChild<T *>(name) : nullptr;
    }
    // The page's counterpart of inPane(). Some object names, such as targetPeriodAdjust_<period>,
    // exist on both screens, so the choice of helper decides which screen is examined.
    template <typename T = QWidget>
    T *inPage(const QString &name) const
    {
        return page ? page->findChild<T *>(name) : nullptr;
    }
    // Looked up afresh on each call, as is sheet(). A dialog counts as closed once it is gone from
    // the widget tree, so tests wait for null and not for a hidden window.
    QDialog *planDialog() const { return inPane<QDialog>(QStringLiteral("targetPlanDialog")); }
    QWidget *sheet() const { return inPage(QStringLiteral("annualPlanSheet")); }

    // Reports failure as a bool because a QVERIFY in here would leave just this helper; callers
    // wrap the call in QVERIFY so that the test itself stops. False means that the card is missing
    // or that no dialog appeared in time.
    bool openPlanDialog(qint64 id)
    {
        auto *card = inPane<OpsCard>(QStringLiteral("targetPlanCard_%1").arg(id));
        if (!card) return false;
        QTest::mouseClick(card, Qt::LeftButton);
        return QTest::qWaitFor([this] { return planDialog() != nullptr; }, ::tavik::testing::kHangGuardMs);
    }
    // Same contract as openPlanDialog(), for the page: clicks the plan's card and waits until its
    // sheet exists.
    bool openSheet(qint64 id)
    {
        auto *card = inPage<OpsCard>(QStringLiteral("annualPlanCard_%1").arg(id));
        if (!card) return false;
        QTest::mouseClick(card, Qt::LeftButton);
        return QTest::qWaitFor([this] { return sheet() != nullptr; }, ::tavik::testing::kHangGuardMs);
    }
    // The sentence shown under the field `name`, or nothing.
    static QString problemOf(const QWidget *w, const QString &name)
    {
        // The label is named after its field, for example "targetPlanValueError" for
        // "targetPlanValue". An existing but hidden label counts as no problem, and a label inside
        // a hidden parent is not visible either.
        const auto *line = w ? w->findChild<QLabel *>(name + QStringLiteral("Error")) : nullptr;
        return line && line->isVisible() ? line->text() : QString();
    }
    // An empty string stands for "no bar", which lets the refusal tests compare with QString() to
    // show that nothing was announced.
    static QString barOf(const QWidget *w)
    {
        const SnackBar *bar = w ? SnackBar::current(w) : nullptr;
        return bar ? bar->message() : QString();
    }
    // Bars stay up for ten minutes in these tests, so a test that performs several writes on one
    // screen can clear the old message before it reads the next one.
    static void dismissBar(const QWidget *w)
    {
        if (SnackBar *bar = w ? SnackBar::current(w) : nullptr) bar->dismiss();
    }
    // The POSTs the backend received for exactly this path. A size of 0 therefore proves that the
    // screen held the input back before sending anything.
    QList<TestRequest> posts(const QString &path) const { return backend.requests("POST", path); }

    QList<TargetPlanBook::Plan *> samplePlans;
    // Declared before the pane that is built on it: members are destroyed in reverse order, so the
    // controller outlives the pane. queuedWriteFollowsTheQueue() keeps the same order when it
    // resets them by hand.
    std::unique_ptr<DataCenterController> controller;
    std::unique_ptr<DesktopDataCenterNavigation> pane;
    std::unique_ptr<AnnualTargetTasksPage> page;
};

// The yearly and period values typed key by key on both screens, under the one rule of a target
// (typed numbers with "," between thousands, never below 0), and what each sends: the pane sends
// an empty value as null, the page refuses it. A refusal names the rule's reason, or the screen's
// own sentence ("bad") for text that is no number or a negative value, under the field.
void typedValues()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paneSends");
    QTest::addColumn<bool>("pageSends");
    QTest::addColumn<Json>("sent");       // what the pane sends; the page sends it too when it sends
    QTest::addColumn<QString>("refusal"); // the bar's sentence when not sent
    // The one row in which the screens disagree. The pane posts null and shows the backend's
    // refusal; the page stops the empty field itself with its own sentence. In rows that neither
    // screen sends, the "sent" column is a null that no check reads.
    QTest::newRow("empty") << "" << true << false << Json(nullptr) << "bad";
    QTest::newRow("negative") << "-1" << false << false << Json() << "bad";
    // The grouping is correct here, so the sign is what gets refused, and the sentence is the
    // screen's own instead of the one about commas.
    QTest::newRow("negative, grouped") << "-3,000" << false << false << Json() << "bad";
    // Minus zero is not below 0, so it passes and goes out as plain zero.
    QTest::newRow("negative zero") << "-0" << true << true << Json(0.0) << "";
    // A comma must be followed by groups of three digits. "2,5" has one digit after it and is
    // refused instead of being read as 25 or 2.5.
    QTest::newRow("decimal comma") << "2,5" << false << false << Json() << "逗号只能用于千位分隔，小数请用小数点";
    // The last group has its three digits, but a leading group of zero cannot start a grouped
    // number: "0,125" could be meant as 0.125, so it is refused and not taken for 125.
    QTest::newRow("first group zero") << "0,125" << false << false << Json() << "逗号只能用于千位分隔，小数请用小数点";
    QTest::newRow("first group double zero") << "00,001" << false << false << Json() << "逗号只能用于千位分隔，小数请用小数点";
    QTest::newRow("short last group") << "1,00" << false << false << Json() << "逗号只能用于千位分隔，小数请用小数点";
    QTest::newRow("thousands") << "1,200" << true << true << Json(1200.0) << "";
    QTest::newRow("zero") << "0" << true << true << Json(0.0) << "";
    QTest::newRow("words") << "abc" << false << false << Json() << "bad";
    QTest::newRow("exponent") << "1e5" << false << false << Json() << "bad";
    // The grouping is valid and the value is 0.5 above the bound of 100000000000, so the sentence
    // has to name the bound and not the commas.
    QTest::newRow("over the bound") << "100,000,000,000.5" << false << false << Json() << "数值不能超过 100000000000";
    // Five decimals where four are allowed; the value is refused and not rounded to zero.
    QTest::newRow("too many decimals") << "0.00001" << false << false << Json() << "最多保留 4 位小数";
}

} // namespace

// Qt Test runs each private slot as a test, and one that has a twin ending in _data once per row
// of that twin. No plan, client or screen is kept in the class, so tests and rows do not depend on
// their order.
class TestAnnualTargets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Ten minutes, so that a message cannot time out between the action and the comparison of
        // its text, even on a slow machine.
        SnackBar::defaultDurationMs = 600'000;
        // Without the barrier's animation, opening and closing sheets and dialogs does not have to
        // wait for it to play.
        ModalBarrier::animationMs = 0;
    }

    // ---- both screens -------------------------------------------------------------------------

    void controlsByRightsAndStatus_data()
    {
        QTest::addColumn<bool>("canFill");
        QTest::addColumn<bool>("canReview");
        QTest::addColumn<QString>("status");
        // The screens word some states differently, hence a label for each of them.
        QTest::addColumn<QString>("paneLabel");
        QTest::addColumn<QString>("pageLabel");
        QTest::addColumn<bool>("filling");   // fields editable and save/submit offered
        QTest::addColumn<bool>("reviewing"); // return/approve (and the pane's comment field)
        QTest::addColumn<bool>("adjusting");
        // The last three columns follow from the first three. Filling needs canFill and a status
        // other than SUBMITTED, reviewing needs canReview and exactly SUBMITTED, and adjusting
        // needs canFill alone, whatever the status.
        QTest::newRow("filler, pending") << true << false << "PENDING" << "待填写" << "待填写" << true << false << true;
        QTest::newRow("filler, submitted") << true << false << "SUBMITTED" << "待审核" << "待审核" << false << false << true;
        QTest::newRow("reviewer, submitted") << false << true << "SUBMITTED" << "待审核" << "待审核" << false << true << false;
        // Holding both rights does not open the fields of a submitted plan: it can be reviewed and
        // its periods adjusted, but the yearly value stays fixed until the review is decided.
        QTest::newRow("both, submitted") << true << true << "SUBMITTED" << "待审核" << "待审核" << false << true << true;
        // An approved plan can still be filled in again. The label differs by screen: the pane
        // says that the plan is in force, the page that it has passed.
        QTest::newRow("both, approved") << true << true << "APPROVED" << "已生效" << "已通过" << true << false << true;
        QTest::newRow("filler, returned") << true << false << "RETURNED" << "已退回" << "已退回" << true << false << true;
        // The pane has a word for VOID, while the page shows the status code as it came.
        QTest::newRow("filler, void") << true << false << "VOID" << "已作废" << "VOID" << true << false << true;
        // The review right gives nothing on a draft, because there is nothing submitted to decide
        // on.
        QTest::newRow("reviewer, draft") << false << true << "DRAFT" << "草稿" << "草稿" << false << false << false;
        QTest::newRow("neither, void") << false << false << "VOID" << "已作废" << "VOID" << false << false << false;
    }
    void controlsByRightsAndStatus()
    {
        QFETCH(bool, canFill);
        QFETCH(bool, canReview);
        QFETCH(QString, status);
        QFETCH(QString, paneLabel);
        QFETCH(QString, pageLabel);
        QFETCH(bool, filling);
        QFETCH(bool, reviewing);
        QFETCH(bool, adjusting);
        Fixture f;
        // Rights and status are set in the backend before either screen opens, so the first load
        // already carries them.
        f.dataCenter.targetPlans().canFill = canFill;
        f.dataCenter.targetPlans().canReview = canReview;
        f.plan(kOutput).status = status;
        // January of the output plan, 9001 * 100 + 1 = 900101. The same name is looked up in the
        // pane and on the page.
        const QString adjustJanuary = QStringLiteral("targetPeriodAdjust_%1").arg(kOutput * 100 + 1);

        f.openPane();
        auto *pill = f.inPane<StatusPill>(QStringLiteral("targetPlanStatus_%1").arg(kOutput));
        QVERIFY(pill);
        QCOMPARE(pill->label(), paneLabel);
        QVERIFY(f.openPlanDialog(kOutput));
        auto *value = f.inPane<QLineEdit>(QStringLiteral("targetPlanValue"));
        QVERIFY(value); // always shown
        QCOMPARE(value->isReadOnly(), !filling);
        // A combo box has no read-only state, so the method is disabled where the value field next
        // to it becomes read-only.
        QCOMPARE(f.inPane<QComboBox>(QStringLiteral("targetPlanMethod"))->isEnabled(), filling);
        // From here on presence is compared, not the enabled state: a control the user has no
        // right to is absent from the dialog altogether.
        QCOMPARE(f.inPane(QStringLiteral("targetPlanSaveDraft")) != nullptr, filling);
        QCOMPARE(f.inPane(QStringLiteral("targetPlanSubmit")) != nullptr, filling);
        QCOMPARE(f.inPane(QStringLiteral("targetPlanReviewComment")) != nullptr, reviewing);
        QCOMPARE(f.inPane(QStringLiteral("targetPlanReturn")) != nullptr, reviewing);
        QCOMPARE(f.inPane(QStringLiteral("targetPlanApprove")) != nullptr, reviewing);
        QCOMPARE(f.inPane(adjustJanuary) != nullptr, adjusting);
        QVERIFY(f.inPane(QStringLiteral("targetPlanClose")));

        // The pane and its dialog stay open behind the page. This works because each lookup starts
        // at its own screen.
        f.openPage();
        auto *chip = f.inPage<Chip>(QStringLiteral("annualPlanStatus_%1").arg(kOutput));
        QVERIFY(chip);
        QCOMPARE(chip->sourceLabel(), pageLabel);
        QVERIFY(f.openSheet(kOutput));
        QCOMPARE(f.inPage(QStringLiteral("annualPlanValue")) != nullptr, filling); // not shown when not editable
        QCOMPARE(f.inPage(QStringLiteral("annualPlanSaveDraft")) != nullptr, filling);
        QCOMPARE(f.inPage(QStringLiteral("annualPlanSubmit")) != nullptr, filling);
        QCOMPARE(f.inPage(QStringLiteral("annualPlanReturn")) != nullptr, reviewing);
        QCOMPARE(f.inPage(QStringLiteral("annualPlanApprove")) != nullptr, reviewing);
        QCOMPARE(f.inPage(adjustJanuary) != nullptr, adjusting);
    }

    void undistributedLine_data()
    {
        QTest::addColumn<QString>("undistributed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("zero with decimals") << "0.00" << false;
        // Text that is no number is treated like zero: the line is left out instead of showing the
        // raw text.
        QTest::newRow("not a number") << "abc" << false;
        QTest::newRow("twelve") << "12" << true;
    }
    void undistributedLine()
    {
        QFETCH(QString, undistributed);
        QFETCH(bool, shown);
        Fixture f;
        // Set as text and not as a number, since "abc" and the difference between "0" and "0.00"
        // could not be expressed otherwise.
        f.plan(kOutput).undistributedText = undistributed;
        f.openPane();
        auto *card = f.inPane<QLabel>(QStringLiteral("targetPlanCardUndistributed_%1").arg(kOutput));
        QCOMPARE(card != nullptr, shown);
        // Guarded because null is the expected result in the rows where the line is hidden; the
        // comparison above has already failed the test if it is missing where it should be shown.
        if (card) QCOMPARE(card->text(), QStringLiteral("待分配 12t"));
        QVERIFY(f.openPlanDialog(kOutput));
        QCOMPARE(f.inPane(QStringLiteral("targetPlanUndistributed")) != nullptr, shown);

        f.openPage();
        QVERIFY(f.openSheet(kOutput));
        auto *line = f.inPage<QLabel>(QStringLiteral("annualPlanUndistributed"));
        QCOMPARE(line != nullptr, shown);
        if (line) QCOMPARE(line->text(), QStringLiteral("待分配 12t"));
    }

    void yearlyValues_data() { typedValues(); }
    void yearlyValues()
    {
        QFETCH(QString, typed);
        QFETCH(bool, paneSends);
        QFETCH(bool, pageSends);
        QFETCH(Json, sent);
        QFETCH(QString, refusal);
        // The row "words" gives kBadYearly here, while "decimal comma" keeps the sentence about
        // commas from its own row.
        const QString refused = refusal == QLatin1String("bad") ? kBadYearly : refusal;
        // The pending grade plan has no yearly value yet, so what arrives at the backend can come
        // from nothing but the typing.
        const QString draft = kPlans + QStringLiteral("/%1/draft").arg(kGrade);
        {
            // Pane and page get a fixture each. The draft saved from the pane would otherwise
            // change the plan's status and add to the posts counted for the page.
            Fixture f;
            f.openPane();
            QVERIFY(f.openPlanDialog(kGrade));
            {
                auto *edit = f.inPane<QLineEdit>(QStringLiteral("targetPlanValue"));
                // Real key events and not setText(), so the input passes through whatever the
                // field does while typing. The comparison below then shows that no character was
                // dropped or reformatted, and that a refusal comes from saving.
                clearByKeys(edit);
                typeKeys(edit, typed);
                QCOMPARE(edit->text(), typed);
            }
            QTest::mouseClick(f.inPane(QStringLiteral("targetPlanSaveDraft")), Qt::LeftButton);
            if (!paneSends) {
                QTRY_COMPARE_WITH_TIMEOUT(Fixture::problemOf(f.pane.get(), QStringLiteral("targetPlanValue")), refused, ::tavik::testing::kHangGuardMs);
                QVERIFY(f.planDialog()); // the input stays
                // A refused value is explained under its field; a bar as well would mean that the
                // save had gone further than the check.
                QCOMPARE(Fixture::barOf(f.pane.get()), QString());
                QCOMPARE(f.posts(draft).size(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(f.posts(draft).size(), 1, ::tavik::testing::kHangGuardMs);
                const Json body = f.posts(draft).first().json();
                JSON_COMPARE(body["annualTargetValue"], sent);
                // The rest of the id varies from call to call, so just its fixed part with the
                // account id is compared.
                QVERIFY(QString::fromStdString(body["clientRequestId"].get<std::string>()).startsWith(QStringLiteral("ANNUAL-TARGET-80-")));
                // The outcome is shown: saved, or the backend's refusal with the dialog still open.
                const bool accepted = !sent.is_null() && sent.get<double>() >= 0;
                // Waits for any message first and compares the exact text afterwards, so a wrong
                // message is reported at once with its wording instead of running into the
                // timeout.
                QTRY_VERIFY_WITH_TIMEOUT(!Fixture::barOf(f.pane.get()).isEmpty(), ::tavik::testing::kHangGuardMs);
                QCOMPARE(Fixture::barOf(f.pane.get()), accepted ? QStringLiteral("年度目标草稿已保存并自动分配")
                                                                : QStringLiteral("请填写有效的年度目标值"));
                // Works in both directions: after a save the dialog has to disappear, and after
                // the backend's refusal of null "is closed" has to equal false, so the dialog is
                // still there to correct the input.
                QTRY_COMPARE_WITH_TIMEOUT(f.planDialog() == nullptr, accepted, ::tavik::testing::kHangGuardMs);
            }
        }
        {
            Fixture f;
            f.openPage();
            QVERIFY(f.openSheet(kGrade));
            {
                auto *edit = f.inPage<QLineEdit>(QStringLiteral("annualPlanValue"));
                clearByKeys(edit);
                typeKeys(edit, typed);
                QCOMPARE(edit->text(), typed);
            }
            // The page's half mirrors the pane's, except that the empty field is now among the
            // refused rows, with the expected sentence kBadYearly.
            QTest::mouseClick(f.inPage(QStringLiteral("annualPlanSaveDraft")), Qt::LeftButton);
            if (!pageSends) {
                QTRY_COMPARE_WITH_TIMEOUT(Fixture::problemOf(f.page.get(), QStringLiteral("annualPlanValue")), refused, ::tavik::testing::kHangGuardMs);
                QVERIFY(f.sheet());
                QCOMPARE(Fixture::barOf(f.page.get()), QString());
                QCOMPARE(f.posts(draft).size(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(f.posts(draft).size(), 1, ::tavik::testing::kHangGuardMs);
                JSON_COMPARE(f.posts(draft).first().json()["annualTargetValue"], sent);
                QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
                QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("年度任务已保存并自动分配"));
                // Saving makes the page load its plans again. The chip is looked up after that
                // load, so it belongs to the rebuilt card and shows the new status.
                QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
                auto *status = f.inPage<Chip>(QStringLiteral("annualPlanStatus_%1").arg(kGrade));
                QVERIFY(status);
                // The plan started as PENDING, so the draft label proves that the saved state came
                // back from the backend.
                QCOMPARE(status->sourceLabel(), QStringLiteral("草稿"));
            }
        }
    }

    void periodValues_data() { typedValues(); }
    void periodValues()
    {
        QFETCH(QString, typed);
        QFETCH(bool, paneSends);
        QFETCH(bool, pageSends);
        QFETCH(Json, sent);
        QFETCH(QString, refusal);
        const QString refused = refusal == QLatin1String("bad") ? kBadPeriod : refusal;
        // The output plan is used because the pending grade plan has no periods to adjust. The
        // path reads ".../9001/periods/900103/adjust".
        const QString adjust = kPlans + QStringLiteral("/%1/periods/%2/adjust").arg(kOutput).arg(kMarch);
        const QString button = QStringLiteral("targetPeriodAdjust_%1").arg(kMarch);
        {
            Fixture f;
            f.openPane();
            QVERIFY(f.openPlanDialog(kOutput));
            // The adjustment opens on top of the plan dialog, so from here two dialogs are open,
            // and the checks below look at both.
            QTest::mouseClick(f.inPane(button), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(f.inPane(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
            {
                auto *edit = f.inPane<QLineEdit>(QStringLiteral("adjustTargetValue"));
                clearByKeys(edit);
                typeKeys(edit, typed);
                QCOMPARE(edit->text(), typed);
            }
            QTest::mouseClick(f.inPane(QStringLiteral("adjustTargetConfirm")), Qt::LeftButton);
            if (!paneSends) {
                QTRY_COMPARE_WITH_TIMEOUT(Fixture::problemOf(f.pane.get(), QStringLiteral("adjustTargetValue")), refused, ::tavik::testing::kHangGuardMs);
                QVERIFY(f.inPane(QStringLiteral("adjustTargetDialog"))); // kept open with its input
                QCOMPARE(Fixture::barOf(f.pane.get()), QString());
                QCOMPARE(f.posts(adjust).size(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(f.posts(adjust).size(), 1, ::tavik::testing::kHangGuardMs);
                JSON_COMPARE(f.posts(adjust).first().json()["targetValue"], sent);
                // Both dialogs close, whatever the outcome, and the outcome is in the bar.
                QTRY_VERIFY_WITH_TIMEOUT(!f.planDialog() && !f.inPane(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
                // The null test comes first, so get<double>() is not reached for the empty row.
                // That row is posted, refused by the backend and reported in the bar, but unlike
                // the yearly value it does not keep the dialog open.
                const bool accepted = !sent.is_null() && sent.get<double>() >= 0;
                QCOMPARE(Fixture::barOf(f.pane.get()), accepted ? QStringLiteral("周期目标已调整；下级任务已重新分配，历史锁定项未被覆盖")
                                                                : QStringLiteral("请填写有效的目标值"));
            }
        }
        {
            Fixture f;
            f.openPage();
            QVERIFY(f.openSheet(kOutput));
            QTest::mouseClick(f.inPage(button), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("adjustPeriodDialog")), ::tavik::testing::kHangGuardMs);
            {
                auto *edit = f.inPage<QLineEdit>(QStringLiteral("adjustPeriodValue"));
                clearByKeys(edit);
                typeKeys(edit, typed);
                QCOMPARE(edit->text(), typed);
            }
            QTest::mouseClick(f.inPage(QStringLiteral("adjustPeriodConfirm")), Qt::LeftButton);
            if (!pageSends) {
                QTRY_COMPARE_WITH_TIMEOUT(Fixture::problemOf(f.page.get(), QStringLiteral("adjustPeriodValue")), refused, ::tavik::testing::kHangGuardMs);
                QVERIFY(f.inPage(QStringLiteral("adjustPeriodDialog"))); // kept open with its input
                // The refusal leaves both layers in place: the adjustment dialog and the plan's
                // sheet beneath it.
                QVERIFY(f.sheet());
                QCOMPARE(Fixture::barOf(f.page.get()), QString());
                QCOMPARE(f.posts(adjust).size(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(f.posts(adjust).size(), 1, ::tavik::testing::kHangGuardMs);
                JSON_COMPARE(f.posts(adjust).first().json()["targetValue"], sent);
                // An accepted adjustment closes the sheet too, since the figures it shows are out
                // of date once the lower periods have been recalculated.
                QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
                QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("周期任务已调整，下级任务已自动重算"));
            }
        }
    }

    // Approvals are tried on both screens with the backend stopped. Unlike drafts and adjustments,
    // which are kept for later, a review has to be refused on the spot.
    void reviewsNeedTheNetwork()
    {
        Fixture f;
        f.openPane();
        f.openPage();
        // The recovery plan is the submitted one, so the approve button is offered on both
        // screens. The backend stops after both are open, so that the approval itself meets the
        // outage.
        QVERIFY(f.openPlanDialog(kRecovery));
        QVERIFY(f.openSheet(kRecovery));
        f.backend.stop();
        QTest::mouseClick(f.inPane(QStringLiteral("targetPlanApprove")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::barOf(f.pane.get()), kOffline, ::tavik::testing::kHangGuardMs);
        QVERIFY(f.planDialog());
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanApprove")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::barOf(f.page.get()), kOffline, ::tavik::testing::kHangGuardMs);
        QVERIFY(f.sheet());
        QVERIFY(f.rows().isEmpty()); // never queued
        QVERIFY(f.backend.resume());
    }

    // A plan write queued offline on either screen: the plan reads as waiting and takes no second
    // write, also on a screen opened anew; refused on replay, it shows the failure with retry and
    // discard; once discarded the plan's writes are offered again.
    void queuedWriteFollowsTheQueue_data()
    {
        QTest::addColumn<bool>("onPage");
        QTest::addColumn<bool>("adjust");
        QTest::newRow("page draft") << true << false;
        QTest::newRow("page adjustment") << true << true;
        QTest::newRow("pane draft") << false << false;
        QTest::newRow("pane adjustment") << false << true;
    }
    void queuedWriteFollowsTheQueue()
    {
        QFETCH(bool, onPage);
        QFETCH(bool, adjust);
        // An adjustment needs a plan with periods, a draft an unfilled one; this choice has to
        // agree with the path below it.
        const qint64 plan = adjust ? kOutput : kGrade;
        const QString path = adjust ? kPlans + QStringLiteral("/%1/periods/%2/adjust").arg(kOutput).arg(kMarch)
                                    : kPlans + QStringLiteral("/%1/draft").arg(kGrade);
        const QString adjustName = QStringLiteral("targetPeriodAdjust_%1").arg(kMarch);
        Fixture f;
        const auto open = [&] {
            if (onPage) f.openPage();
            else f.openPane();
        };
        // The two screens are unrelated pointer types, so one branch is cast to QWidget * to give
        // the conditional expression a common type.
        const auto screen = [&]() -> QWidget * { return onPage ? static_cast<QWidget *>(f.page.get()) : f.pane.get(); };
        // Searches again on each call, because cards are rebuilt while the queue changes and a
        // kept pointer could refer to a deleted widget.
        const auto find = [&](const QString &name) { return screen() ? screen()->findChild<QWidget *>(name) : nullptr; };
        // Asks the screen for its own view of the queue, separately from the notice on the card.
        // In the pane the plans live in a TargetPlanSection, so that is looked up first.
        const auto queued = [&] {
            return onPage ? f.page->hasQueuedWrite(plan) : f.pane->findChild<TargetPlanSection *>()->hasQueuedWrite(plan);
        };
        const QString cardNotice = (onPage ? QStringLiteral("annualPlanQueued_%1") : QStringLiteral("targetPlanQueued_%1")).arg(plan);
        const QString saveDraft = onPage ? QStringLiteral("annualPlanSaveDraft") : QStringLiteral("targetPlanSaveDraft");
        const auto openPlan = [&] { return onPage ? f.openSheet(plan) : f.openPlanDialog(plan); };
        const auto closePlan = [&] {
            QTest::mouseClick(find(onPage ? QStringLiteral("annualPlanSheetClose") : QStringLiteral("targetPlanClose")), Qt::LeftButton);
            return QTest::qWaitFor([&] { return onPage ? !f.sheet() : !f.planDialog(); }, ::tavik::testing::kHangGuardMs);
        };
        // The plan's own write offered (true) or held back (false) in its opened sheet or dialog.
        const auto offered = [&] {
            return find(adjust ? adjustName : saveDraft) != nullptr;
        };
        // Destroys the screen and builds a new one on the same client. What the new screen knows
        // about the waiting write must therefore come from the stored queue and not from the old
        // widgets. The pane goes before its controller, which it is built on.
        const auto reopen = [&] {
            if (onPage) f.page.reset();
            else {
                f.pane.reset();
                f.controller.reset();
            }
            open();
        };

        open();
        QVERIFY(openPlan());
        // The starting point for the later checks: without it, "not offered" could be true for a
        // reason that has nothing to do with the queue.
        QVERIFY(offered());
        f.backend.stop();
        if (adjust) {
            QTest::mouseClick(find(adjustName), Qt::LeftButton);
            const QString value = onPage ? QStringLiteral("adjustPeriodValue") : QStringLiteral("adjustTargetValue");
            QTRY_VERIFY_WITH_TIMEOUT(find(value), ::tavik::testing::kHangGuardMs);
            // setText() is enough here, because yearlyValues() and periodValues() cover the
            // typing. The value has to pass the screen's own check, or nothing would be queued.
            static_cast<QLineEdit *>(find(value))->setText(QStringLiteral("90000"));
            QTest::mouseClick(find(onPage ? QStringLiteral("adjustPeriodConfirm") : QStringLiteral("adjustTargetConfirm")), Qt::LeftButton);
        } else {
            static_cast<QLineEdit *>(find(onPage ? QStringLiteral("annualPlanValue") : QStringLiteral("targetPlanValue")))
                ->setText(QStringLiteral("65.5"));
            QTest::mouseClick(find(saveDraft), Qt::LeftButton);
        }
        // The sheet or dialog closes although nothing has reached the backend: storing the write
        // in the queue counts as done for the user, and the single row is that write.
        QTRY_VERIFY_WITH_TIMEOUT(onPage ? !f.sheet() : !f.planDialog(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.rows().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(queued() && find(cardNotice), ::tavik::testing::kHangGuardMs);

        // Opened anew, still offline: waiting, and the write is not offered a second time.
        reopen();
        QTRY_VERIFY_WITH_TIMEOUT(queued() && find(cardNotice), ::tavik::testing::kHangGuardMs);
        QCOMPARE(static_cast<QLabel *>(find(cardNotice))->text(), QStringLiteral("操作已保存，等待同步"));
        QVERIFY(!find(QStringLiteral("queuedActionFailed")));
        QVERIFY(openPlan());
        QVERIFY(!offered());
        QVERIFY(closePlan());

        // Refused on replay: the failure with retry and discard instead of the waiting words.
        QVERIFY(f.backend.resume());
        // The fault is set before the replay starts and stays in force, so a repeated attempt is
        // refused as well and the row cannot slip through.
        f.backend.injectFault(path, TestFault::status(409, Json{{"message", "目标任务已锁定"}}), FaultScope::Always);
        test::awaitTask(f.client->syncPending(true));
        // A refused write stays in the queue. It is neither lost nor dropped silently, because
        // retry and discard need it.
        QCOMPARE(f.rows().size(), 1);
        // The failure replaces the waiting words once the card has been rebuilt (the old notice may
        // still await its deletion when the failure first shows).
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("queuedActionFailed")) && find(cardNotice)
                                     && static_cast<QLabel *>(find(cardNotice))->text() != QStringLiteral("操作已保存，等待同步"),
                                 ::tavik::testing::kHangGuardMs);
        QVERIFY(find(QStringLiteral("queuedActionRetry")));
        // A failed write still blocks the plan: as long as it could be retried, a second write for
        // the same plan is not offered.
        QVERIFY(queued());
        QVERIFY(openPlan());
        QVERIFY(!offered());
        QVERIFY(closePlan());

        // Discarded: the plan takes its writes again.
        QTest::mouseClick(find(QStringLiteral("queuedActionDiscard")), Qt::LeftButton);
        // The row goes first and the screen follows, hence two waits. The second one covers the
        // flag, the notice and the failure together, as all of them must be gone before the plan
        // is opened again.
        QTRY_VERIFY_WITH_TIMEOUT(f.rows().isEmpty(), ::tavik::testing::kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(!queued() && !find(cardNotice) && !find(QStringLiteral("queuedActionFailed")),
                                 ::tavik::testing::kHangGuardMs);
        QVERIFY(openPlan());
        QVERIFY(offered());
    }

    // ---- the pane -----------------------------------------------------------------------------

    void paneSectionAndTree()
    {
        Fixture f;
        f.plan(kOutput).undistributed = 0;
        f.openPane();
        auto *header = f.inPane<QWidget>(QStringLiteral("annualTargetHeader"));
        QVERIFY(header);
        QVERIFY(header->findChildren<QLabel *>().size() >= 2);
        QCOMPARE(f.inPane<QLabel>(QStringLiteral("targetPlanCardValue_%1").arg(kOutput))->text(),
                 QStringLiteral("年目标 1150000t · 自动拆到日"));
        // A plan without a yearly value shows a request to fill it in, where the output plan above
        // shows its figure.
        QCOMPARE(f.inPane<QLabel>(QStringLiteral("targetPlanCardValue_%1").arg(kGrade))->text(), QStringLiteral("年度目标待填写"));

        // The pending plan has no periods yet.
        QVERIFY(f.openPlanDialog(kGrade));
        QVERIFY(f.inPane(QStringLiteral("targetPlanNoPeriods")));
        QCOMPARE(f.inPane<QLineEdit>(QStringLiteral("targetPlanValue"))->text(), QString());
        QTest::mouseClick(f.inPane(QStringLiteral("targetPlanClose")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.planDialog(), ::tavik::testing::kHangGuardMs);

        // Months, the fixed weeks of January, its first days; New Year's Day is locked.
        QVERIFY(f.openPlanDialog(kOutput));
        // With plan 9001 these are 900101 for January, 90015011 for its first week and 90010001
        // for 1 January. Weeks and days use the plan id times 10000, so they cannot collide with
        // the months.
        const qint64 january = kOutput * 100 + 1, firstWeek = kOutput * 10'000 + 5'011, newYear = kOutput * 10'000 + 1;
        QVERIFY(!f.inPane(QStringLiteral("targetPeriod_%1").arg(firstWeek))); // closed at first
        QTest::mouseClick(f.inPane(QStringLiteral("targetPeriodExpand_%1").arg(january)), Qt::LeftButton);
        QTRY_VERIFY(f.inPane(QStringLiteral("targetPeriod_%1").arg(firstWeek)));
        // January's 31 days make four weeks of seven, which is 28 days, and a fifth with the three
        // left over. A sixth week must not exist, as the next line checks.
        QVERIFY(f.inPane(QStringLiteral("targetPeriod_%1").arg(kOutput * 10'000 + 5'015))); // 29-31
        QVERIFY(!f.inPane(QStringLiteral("targetPeriod_%1").arg(kOutput * 10'000 + 5'016)));
        QTest::mouseClick(f.inPane(QStringLiteral("targetPeriodExpand_%1").arg(firstWeek)), Qt::LeftButton);
        // Days appear once their week is opened. The locked day carries a lock in place of the
        // adjust button, while 2 January, the next id, can be adjusted.
        QTRY_VERIFY(f.inPane(QStringLiteral("targetPeriodLock_%1").arg(newYear)));
        QVERIFY(!f.inPane(QStringLiteral("targetPeriodAdjust_%1").arg(newYear)));
        QVERIFY(f.inPane(QStringLiteral("targetPeriodAdjust_%1").arg(newYear + 1)));
        QCOMPARE(f.inPane<QLabel>(QStringLiteral("targetPeriodText_%1").arg(newYear))->text(), QStringLiteral("1月1日 · 2800t"));

        // Cancelling the adjustment keeps the plan dialog.
        QTest::mouseClick(f.inPane(QStringLiteral("targetPeriodAdjust_%1").arg(kMarch)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPane(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
        QTest::mouseClick(f.inPane(QStringLiteral("adjustTargetCancel")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.inPane(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
        QVERIFY(f.planDialog());
        // Cancelling has to leave no trace on the backend: no adjustment was posted.
        QCOMPARE(f.posts(kPlans + QStringLiteral("/%1/periods/%2/adjust").arg(kOutput).arg(kMarch)).size(), 0);
    }

    void paneAdjustmentMovesTheDifference_data()
    {
        QTest::addColumn<QString>("mode");
        // The position in the dialog's mode list; "mode" is the code expected in the request for
        // it. Position 1, REMAINING, is covered on the page by pageBodiesAndRequestIds().
        QTest::addColumn<int>("modeIndex");
        QTest::newRow("next period") << "NEXT_PERIOD" << 0;
        QTest::newRow("hold") << "HOLD" << 2;
    }
    void paneAdjustmentMovesTheDifference()
    {
        QFETCH(QString, mode);
        QFETCH(int, modeIndex);
        Fixture f;
        f.openPane();
        // Both values are copied before the write, because the plan is the backend's own object
        // and will have changed by the time of the comparison.
        const double march = f.plan(kOutput).period(kMarch)->value.value_or(0);
        const double april = f.plan(kOutput).period(kMarch + 1)->value.value_or(0);
        QVERIFY(f.openPlanDialog(kOutput));
        QTest::mouseClick(f.inPane(QStringLiteral("targetPeriodAdjust_%1").arg(kMarch)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPane(QStringLiteral("adjustTargetDialog")), ::tavik::testing::kHangGuardMs);
        // Typed with a thousands comma, so the value stored later also shows that the comma was
        // removed: 80000 and not 80.
        f.inPane<QLineEdit>(QStringLiteral("adjustTargetValue"))->setText(QStringLiteral("80,000"));
        f.inPane<QComboBox>(QStringLiteral("adjustTargetMode"))->setCurrentIndex(modeIndex);
        f.inPane<QPlainTextEdit>(QStringLiteral("adjustTargetReason"))->setPlainText(QStringLiteral("球磨机检修"));
        QTest::mouseClick(f.inPane(QStringLiteral("adjustTargetConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.planDialog(), ::tavik::testing::kHangGuardMs);
        // value(0) gives an empty request if none was recorded, where first() would assert; the
        // comparisons below then fail in the normal way.
        const Json body = f.posts(kPlans + QStringLiteral("/%1/periods/%2/adjust").arg(kOutput).arg(kMarch)).value(0).json();
        JSON_COMPARE(body["transferMode"], Json(mode.toStdString()));
        JSON_COMPARE(body["note"], Json("球磨机检修"));

        // The reloaded plan: March marked manual, the difference moved or held.
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading, ::tavik::testing::kHangGuardMs);
        // What March gave up. If March had held 97000, the difference would be 17000: April would
        // gain it under NEXT_PERIOD, and under HOLD the card would show it as "17000.00t" still to
        // be assigned.
        const double difference = march - 80'000;
        QCOMPARE(f.plan(kOutput).period(kMarch)->value.value_or(-1), 80'000.0);
        if (mode == QLatin1String("HOLD")) {
            // HOLD must leave April untouched. The -1 stands for a missing value and cannot equal
            // a target, so an absent value fails the check.
            QCOMPARE(f.plan(kOutput).period(kMarch + 1)->value.value_or(-1), april);
            auto *open = f.inPane<QLabel>(QStringLiteral("targetPlanCardUndistributed_%1").arg(kOutput));
            QVERIFY(open);
            QCOMPARE(open->text(), QStringLiteral("待分配 %1t").arg(QString::number(difference, 'f', 2)));
        } else {
            // Rounded to two decimals, as the stored value is; comparing the raw sum could fail on
            // the last binary digits.
            QCOMPARE(f.plan(kOutput).period(kMarch + 1)->value.value_or(-1), std::round((april + difference) * 100) / 100);
        }
        QVERIFY(f.openPlanDialog(kOutput));
        QVERIFY(f.inPane(QStringLiteral("targetPeriodManual_%1").arg(kMarch)));
    }

    void paneWriteDisablesItsButtons()
    {
        Fixture f;
        f.openPane();
        QVERIFY(f.openPlanDialog(kGrade));
        f.inPane<QLineEdit>(QStringLiteral("targetPlanValue"))->setText(QStringLiteral("65.5"));
        const QString draft = kPlans + QStringLiteral("/%1/draft").arg(kGrade);
        // Keeps the backend's answer back, so the write stays under way for as long as the test
        // needs to look at the buttons.
        f.backend.injectFault(draft, TestFault::holdHead());
        QTest::mouseClick(f.inPane(QStringLiteral("targetPlanSaveDraft")), Qt::LeftButton);
        // One held reply proves that the request has arrived. Checking the buttons earlier could
        // catch the moment before the click took effect.
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(!f.inPane(QStringLiteral("targetPlanSaveDraft"))->isEnabled());
        QVERIFY(!f.inPane(QStringLiteral("targetPlanSubmit"))->isEnabled());
        // A click on the disabled button during the write must do nothing; the count of 0 submits
        // below confirms it.
        QTest::mouseClick(f.inPane(QStringLiteral("targetPlanSubmit")), Qt::LeftButton);
        f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!f.planDialog(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.posts(draft).size(), 1);
        QCOMPARE(f.posts(kPlans + QStringLiteral("/%1/submit").arg(kGrade)).size(), 0);
        QCOMPARE(Fixture::barOf(f.pane.get()), QStringLiteral("年度目标草稿已保存并自动分配"));
        // Regenerated: the grade plan now has its periods and the new version.
        QCOMPARE(f.plan(kGrade).version, 2);
        // Both plans cover the same year, so once the grade plan is divided up it has as many
        // months, weeks and days as the output plan.
        QCOMPARE(f.plan(kGrade).periods.size(), f.plan(kOutput).periods.size());
    }

    void paneStaleVersionIsShown()
    {
        Fixture f;
        f.openPane();
        QVERIFY(f.openPlanDialog(kOutput));
        // The dialog has already read version 2, and the backend now holds 3, so the submit
        // carries an outdated base version and is refused.
        ++f.plan(kOutput).version; // someone else saved meanwhile
        QTest::mouseClick(f.inPane(QStringLiteral("targetPlanSubmit")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Fixture::barOf(f.pane.get()), QStringLiteral("年度目标已被他人修改，请刷新后重试"), ::tavik::testing::kHangGuardMs);
        // The refusal costs the user nothing: the dialog stays open and its button is usable again
        // after the failed write.
        QVERIFY(f.planDialog());
        QVERIFY(f.inPane(QStringLiteral("targetPlanSubmit"))->isEnabled());
    }

    // ---- the page -----------------------------------------------------------------------------

    void pageBodiesAndRequestIds()
    {
        Fixture f;
        f.openPage();
        // Read once and expected in three request ids written at different moments, so the
        // fixture's clock has to stand still throughout the test.
        const qint64 micros = f.clock->nowMicros();

        QVERIFY(f.openSheet(kOutput));
        // The blanks around the number and its commas have to go: " 1,200,000 " is sent as the
        // number 1200000. The note below is trimmed in the same way, keeping its inner text.
        f.inPage<QLineEdit>(QStringLiteral("annualPlanValue"))->setText(QStringLiteral(" 1,200,000 "));
        // Position 1 in the method list is the one sent as CALENDAR_DAYS; reordering the list
        // breaks the check below.
        f.inPage<QComboBox>(QStringLiteral("annualPlanMethod"))->setCurrentIndex(1);
        f.inPage<QPlainTextEdit>(QStringLiteral("annualPlanNote"))->setPlainText(QStringLiteral("  8月检修  "));
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanSubmit")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("年度任务已提交审核"));
        const Json save = f.posts(kPlans + QStringLiteral("/%1/submit").arg(kOutput)).value(0).json();
        QCOMPARE(keysOf(save), (QStringList{"annualTargetValue", "allocationMethod", "note", "baseVersion",
                                            "clientRequestId", "offlineSource"}));
        JSON_COMPARE(save["annualTargetValue"], Json(1200000.0));
        JSON_COMPARE(save["allocationMethod"], Json("CALENDAR_DAYS"));
        JSON_COMPARE(save["note"], Json("8月检修"));
        // The version the plan had when the page loaded it. It lets the backend notice a change
        // made in between, the case paneStaleVersionIsShown() plays through.
        JSON_COMPARE(save["baseVersion"], Json(2));
        JSON_COMPARE(save["clientRequestId"], Json(QStringLiteral("ANNUAL-%1-%2").arg(kOutput).arg(micros).toStdString()));
        JSON_COMPARE(save["offlineSource"], Json(false));
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.inPage<Chip>(QStringLiteral("annualPlanStatus_%1").arg(kOutput))->sourceLabel(), QStringLiteral("待审核"));

        // The submit's message would still be up; with it gone, the next bar read belongs to the
        // approval.
        Fixture::dismissBar(f.page.get());
        QVERIFY(f.openSheet(kRecovery));
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanApprove")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("年度任务已审核通过"));
        const Json review = f.posts(kPlans + QStringLiteral("/%1/review").arg(kRecovery)).value(0).json();
        // A review carries no offlineSource, unlike the save above and the adjustment below, which
        // may be queued offline.
        QCOMPARE(keysOf(review), (QStringList{"approved", "comment", "baseVersion", "clientRequestId"}));
        JSON_COMPARE(review["approved"], Json(true));
        // An approval without remarks sends an empty string, so the key is there and is not null.
        JSON_COMPARE(review["comment"], Json(""));
        JSON_COMPARE(review["baseVersion"], Json(3));
        JSON_COMPARE(review["clientRequestId"], Json(QStringLiteral("ANNUAL-REVIEW-%1-%2").arg(kRecovery).arg(micros).toStdString()));
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.inPage<Chip>(QStringLiteral("annualPlanStatus_%1").arg(kRecovery))->sourceLabel(), QStringLiteral("已通过"));

        // April of the recovery plan, 9002 * 100 + 4 = 900204. The approval has just gone through,
        // which shows that an approved plan can still have its periods adjusted.
        const qint64 april = kRecovery * 100 + 4;
        QVERIFY(f.openSheet(kRecovery));
        QTest::mouseClick(f.inPage(QStringLiteral("targetPeriodAdjust_%1").arg(april)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("adjustPeriodDialog")), ::tavik::testing::kHangGuardMs);
        f.inPage<QLineEdit>(QStringLiteral("adjustPeriodValue"))->setText(QStringLiteral("7.5"));
        f.inPage<QComboBox>(QStringLiteral("adjustPeriodMode"))->setCurrentIndex(1);
        f.inPage<QPlainTextEdit>(QStringLiteral("adjustPeriodReason"))->setPlainText(QStringLiteral(" 浮选柱更换 "));
        QTest::mouseClick(f.inPage(QStringLiteral("adjustPeriodConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        const Json adjust = f.posts(kPlans + QStringLiteral("/%1/periods/%2/adjust").arg(kRecovery).arg(april)).value(0).json();
        QCOMPARE(keysOf(adjust), (QStringList{"targetValue", "transferMode", "note", "baseVersion", "clientRequestId",
                                              "offlineSource"}));
        JSON_COMPARE(adjust["targetValue"], Json(7.5));
        JSON_COMPARE(adjust["transferMode"], Json("REMAINING"));
        JSON_COMPARE(adjust["note"], Json("浮选柱更换"));
        // The review of this same plan sent 3, so the 1 expected here is not the plan's version.
        JSON_COMPARE(adjust["baseVersion"], Json(1));
        JSON_COMPARE(adjust["clientRequestId"], Json(QStringLiteral("PERIOD-%1-%2").arg(april).arg(micros).toStdString()));
        // The difference spread over May to December.
        double rest = 0;
        // May to December are the months after the adjusted one, over which REMAINING spreads the
        // difference. A missing value counts as 0.
        for (qint64 m = 5; m <= 12; ++m) rest += f.plan(kRecovery).period(kRecovery * 100 + m)->value.value_or(0);
        double year = 0;
        for (qint64 m = 1; m <= 12; ++m) year += f.plan(kRecovery).period(kRecovery * 100 + m)->value.value_or(0);
        QVERIFY(rest > 0);
        // The yearly total must survive the adjustment: whatever April loses or gains is balanced
        // by the later months. The tolerance allows for sums of rounded decimals.
        QVERIFY(std::abs(year - 88) < 0.001);
    }

    void pageReturnNeedsAReason()
    {
        Fixture f;
        f.openPage();
        QVERIFY(f.openSheet(kRecovery));
        const QString review = kPlans + QStringLiteral("/%1/review").arg(kRecovery);
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanReturn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("returnPlanDialog")), ::tavik::testing::kHangGuardMs);
        // Blanks alone count as no reason. The dialog closes, but the sheet stays and nothing is
        // posted, so the plan remains under review.
        f.inPage<QPlainTextEdit>(QStringLiteral("returnPlanReason"))->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(f.inPage(QStringLiteral("returnPlanConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.inPage(QStringLiteral("returnPlanDialog")), ::tavik::testing::kHangGuardMs);
        QVERIFY(f.sheet());
        QCOMPARE(f.posts(review).size(), 0);

        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanReturn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("returnPlanDialog")), ::tavik::testing::kHangGuardMs);
        f.inPage<QPlainTextEdit>(QStringLiteral("returnPlanReason"))->setPlainText(QStringLiteral(" 回收率目标偏低 "));
        QTest::mouseClick(f.inPage(QStringLiteral("returnPlanConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("年度任务已退回"));
        const Json body = f.posts(review).value(0).json();
        JSON_COMPARE(body["approved"], Json(false));
        JSON_COMPARE(body["comment"], Json("回收率目标偏低"));
        // The reason is read back from a sheet opened after the reload, so it has made the trip
        // through the backend and is not left over from the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        QVERIFY(f.openSheet(kRecovery));
        QCOMPARE(f.inPage<QLabel>(QStringLiteral("annualPlanReturnComment"))->text(), QStringLiteral("退回原因：回收率目标偏低"));
    }

    void pageQueuedAdjustmentClosesWithoutReload()
    {
        Fixture f;
        f.openPage();
        QVERIFY(f.openSheet(kOutput));
        // Counted before the outage, as the baseline for the last line of the test.
        const int reads = f.backend.count("GET", kPlans);
        f.backend.stop();
        QTest::mouseClick(f.inPage(QStringLiteral("targetPeriodAdjust_%1").arg(kMarch)), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("adjustPeriodDialog")), ::tavik::testing::kHangGuardMs);
        f.inPage<QLineEdit>(QStringLiteral("adjustPeriodValue"))->setText(QStringLiteral("90000"));
        QTest::mouseClick(f.inPage(QStringLiteral("adjustPeriodConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(Fixture::barOf(f.page.get()), QStringLiteral("调整已离线保存，联网后自动同步"));
        QVERIFY(!f.page->isLoading());
        // The message alone could be wrong; the row shows that the adjustment was really stored
        // for later.
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(f.backend.resume());
        // Still the same number of reads: a write that was just queued has changed nothing on the
        // backend, so fetching the plans again would show the old values.
        QCOMPARE(f.backend.count("GET", kPlans), reads);
    }

    void pageWriteDisablesItsButtons()
    {
        Fixture f;
        f.openPage();
        QVERIFY(f.openSheet(kRecovery));
        const QString review = kPlans + QStringLiteral("/%1/review").arg(kRecovery);
        // Holds the answer to the approval, so that the buttons can be examined while the write is
        // under way.
        f.backend.injectFault(review, TestFault::holdHead());
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanApprove")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        QVERIFY(!f.inPage(QStringLiteral("annualPlanApprove"))->isEnabled());
        QVERIFY(!f.inPage(QStringLiteral("annualPlanReturn"))->isEnabled());
        // A running review blocks the period buttons as well, here January of the recovery plan,
        // 900201, so no adjustment can start beside it.
        QVERIFY(!f.inPage(QStringLiteral("targetPeriodAdjust_%1").arg(kRecovery * 100 + 1))->isEnabled());
        // A second click during the write. The single POST counted at the end shows that it was
        // ignored.
        QTest::mouseClick(f.inPage(QStringLiteral("annualPlanApprove")), Qt::LeftButton);
        f.backend.releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.posts(review).size(), 1);
    }

    void pageSiteAndYear()
    {
        {
            // With a single area there is nothing to choose, so the site box is left out and the
            // page stays on site 1.
            Fixture f({{1, QStringLiteral("一号选厂")}});
            f.openPage();
            QVERIFY(!f.inPage(QStringLiteral("annualTargetSite")));
            QCOMPARE(f.page->siteId(), 1);
        }
        Fixture f;
        f.openPage();
        const int year = QDate::currentDate().year();
        auto *site = f.inPage<QComboBox>(QStringLiteral("annualTargetSite"));
        QVERIFY(site);
        QCOMPARE(site->currentText(), QStringLiteral("一号选厂"));
        QCOMPARE(f.inPage<QLabel>(QStringLiteral("annualTargetYear"))->text(), QStringLiteral("%1年").arg(year));
        // Both workshops' plans of the site.
        QVERIFY(f.inPage(QStringLiteral("annualPlanCard_%1").arg(kOutput)));
        // Six cards: the crushing workshop's three sample plans and three of the other workshop.
        // The anchored pattern counts the cards themselves and not other widgets of a plan, such
        // as annualPlanStatus_.
        QCOMPARE(f.page->findChildren<OpsCard *>(QRegularExpression(QStringLiteral("^annualPlanCard_"))).size(), 6);

        // Each step waits for its load to end before the next click; overlapping loads are the
        // subject of pageDropsAnOvertakenLoad().
        for (int step = 0; step < 3; ++step) {
            QTest::mouseClick(f.inPage(QStringLiteral("annualTargetPreviousYear")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        }
        QCOMPARE(f.inPage<QLabel>(QStringLiteral("annualTargetYear"))->text(), QStringLiteral("%1年").arg(year - 3));
        // The label could change without a request, so the query of the last read is compared as
        // well, with site and year.
        QCOMPARE(f.backend.requests("GET", kPlans).last().target,
                 QStringLiteral("%1?siteId=1&year=%2").arg(kPlans).arg(year - 3));

        // A site without plant workshops.
        f.dataCenter.setScopes(3, QStringLiteral("PLANT"), Json::array());
        // Setting the index from code does not emit activated(), which Qt reserves for a choice by
        // the user, so the test emits it to make the page react.
        site->setCurrentIndex(1);
        Q_EMIT site->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        QCOMPARE(f.backend.requests("GET", kPlans).last().target,
                 QStringLiteral("%1?siteId=3&year=%2").arg(kPlans).arg(year - 3));
        QVERIFY(f.inPage(QStringLiteral("annualTargetEmpty")));

        // A load failure replaces the list; the next load clears it.
        f.backend.injectFault(kPlans, TestFault::status(500, Json{{"message", "服务暂不可用"}}));
        f.backend.stop();
        QTest::mouseClick(f.inPage(QStringLiteral("annualTargetNextYear")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("annualTargetError")), ::tavik::testing::kHangGuardMs);
        QVERIFY(f.backend.resume());
        // The faults are cleared along with the restart, or the refresh would run into the 500
        // prepared above and the error would stay.
        f.backend.clearFaults();
        QTest::mouseClick(f.inPage(QStringLiteral("annualTargetTasksRefresh")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.inPage(QStringLiteral("annualTargetEmpty")), ::tavik::testing::kHangGuardMs);
    }

    void pageDropsAnOvertakenLoad()
    {
        Fixture f;
        f.openPage();
        const int year = QDate::currentDate().year();
        // The fault takes the next read, the one for year + 1. The read for year + 2 is answered
        // normally and so overtakes it.
        f.backend.injectFault(kPlans, TestFault::holdHead());
        QTest::mouseClick(f.inPage(QStringLiteral("annualTargetNextYear")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.backend.heldReplies(), 1, ::tavik::testing::kHangGuardMs);
        // The next year's plans come back first; the held answer for year + 1 then lands late.
        f.dataCenter.targetPlans().plansOf(TestBackendDataCenter::crushingScope, QStringLiteral("破碎车间"), year + 2);
        QTest::mouseClick(f.inPage(QStringLiteral("annualTargetNextYear")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading(), ::tavik::testing::kHangGuardMs);
        // Collects the card names as they stand before the late answer arrives. Sorting makes the
        // later comparison independent of the order in which the widget tree is searched.
        const QStringList shown = [&] {
            QStringList ids;
            for (const OpsCard *card : f.page->findChildren<OpsCard *>(QRegularExpression(QStringLiteral("^annualPlanCard_"))))
                ids << card->objectName();
            ids.sort();
            return ids;
        }();
        // Exactly one answer was being held, which confirms that the overtaken read was still open
        // up to this point.
        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        // The late answer is cached just before it is handed to the page: once the cache holds
        // it, the page has had it.
        const QString late = ApiClient::cacheKey(80, QStringLiteral("%1?siteId=1&year=%2").arg(kPlans).arg(year + 1));
        QTRY_VERIFY_WITH_TIMEOUT(test::awaitTask(f.client->offlineStore().readCache(late)).has_value(), ::tavik::testing::kHangGuardMs);
        // Lets events that are already queued run, so that the page gets its chance to react to
        // the late answer; checking sooner could pass before anything had happened.
        QCoreApplication::processEvents();
        QCOMPARE(f.inPage<QLabel>(QStringLiteral("annualTargetYear"))->text(), QStringLiteral("%1年").arg(year + 2));
        QStringList after;
        for (const OpsCard *card : f.page->findChildren<OpsCard *>(QRegularExpression(QStringLiteral("^annualPlanCard_"))))
            after << card->objectName();
        after.sort();
        // Card names contain the plan id, so plans of year + 1 taken over by mistake would show up
        // as different names even if their number were the same.
        QCOMPARE(after, shown);
        QVERIFY(!f.page->isLoading());
    }
};

// Supplies main() with an application object for the widgets. The class with Q_OBJECT is defined
// in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestAnnualTargets)
#include "tst_annual_targets.moc"
