// The snack allowance page: the field checks, the total against the amount, the request body
// and the form after it, the offline path, the review buttons and the review dialog.
#include "widgets/kit_test_helpers.h"
#include "core/text/user_amount.h"
#include "l10n/translation_runtime.h"
#include "features/warehouse/side_request_kit.h"
#include "features/warehouse/snack_allowance_page.h"
#include "warehouse_approval_fixture.h"
#include "widgets/ops_card.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Serves both the list read and the submit, and is the prefix of the review path, as in List +
// "/8001/review".
const QString List = QStringLiteral("/api/v1/warehouse/snack-allowances");
// Shown for a queued review. A queued submit has a text of its own, checked in
// offlineSubmitEmptiesForm.
const QString OfflineText = QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");

// Signs in on construction. The default account, store01, may review other people's requests;
// reviewButtons passes clerk01 for the case without that right.
struct Snack : WarehouseApproval {
    explicit Snack(const QString &employeeNo = QStringLiteral("store01"),
                   const QString &password = QStringLiteral("dev-password-3"))
    {
        signIn(employeeNo, password);
    }

    // The page member is set through openLoaded, so helpers and tests that use page need this call
    // first.
    SnackAllowancePage *openPage()
    {
        return openLoaded(new SnackAllowancePage(client.get(), session.get()), page);
    }
    // Item lines repeat the same object names, so a field is addressed by name and position. An
    // index past the last line gives null instead of reading out of range.
    QLineEdit *edit(const QString &name, int index = 0) const
    {
        const QList<QLineEdit *> edits = all<QLineEdit>(name);
        return index < edits.size() ? edits.at(index) : nullptr;
    }
    // A missing field gives a marker instead of an empty string, since an empty string means no
    // error and a lost field would otherwise pass as a fine one.
    QString error(QWidget *field) const { return field ? sidereq::fieldError(field) : QStringLiteral("<none>"); }
    // A missing field only logs a warning and the test runs on, so look for that warning first
    // when a later comparison fails unexpectedly.
    void set(const QString &name, const QString &text, int index = 0) const
    {
        if (QLineEdit *e = edit(name, index)) e->setText(text);
        else qWarning("no field %s", qPrintable(name));
    }
    // Leaves the specification alone; a test that needs one sets snackItemSpecification itself.
    void fillItem(int index, const QString &name, const QString &quantity, const QString &price) const
    {
        set(QStringLiteral("snackItemName"), name, index);
        set(QStringLiteral("snackItemQuantity"), quantity, index);
        set(QStringLiteral("snackItemUnitPrice"), price, index);
    }
    QStringList checks() const
    {
        QStringList out;
        for (QLabel *l : all<QLabel>(QStringLiteral("verificationCheck"))) out.append(l->text());
        return out;
    }
    // Submits and confirms the check list.
    bool submitConfirmed() { return WarehouseApproval::submitConfirmed(QStringLiteral("snackSubmit")); }
    QList<OpsCard *> cards() const { return all<OpsCard>(QStringLiteral("snackRequestCard")); }
    // The card of a request, by its order number.
    OpsCard *card(const QString &orderNo) const
    {
        return cardWith<OpsCard>(QStringLiteral("snackRequestCard"), QStringLiteral("snackCardApplicant"), orderNo);
    }
    // The page opens on the form; the request cards are on the second tab, so call this before
    // looking for a card.
    void showList() { page->tabs()->setCurrentIndex(1); }

    QPointer<SnackAllowancePage> page;
};

} // namespace

// A field message as the active display language shows it.
QString shownAs(const QString &text)
{
    // An empty text means that no error is expected, so it is returned as it is and not looked up
    // as a message.
    return text.isEmpty() ? text : TranslationRuntime::translateActive(text);
}

class TestSnackAllowancePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each failing row spoils one field and leaves the other four fine, so a message at the wrong
    // field fails the row just as a missing one does.
    void checks_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("errors"); // month, amount, name, quantity, price
        const QString fine;
        const QString positive = QStringLiteral("必须大于 0");
        const QString month = QStringLiteral("请按 YYYY-MM 填写");
        QTest::newRow("all fine") << "2024-03" << "5000" << "饼干" << "2" << "10.5"
                                  << QStringList{fine, fine, fine, fine, fine};
        QTest::newRow("month without its zero") << "2024-3" << "5000" << "饼干" << "1" << "10"
                                                << QStringList{month, fine, fine, fine, fine};
        // The shape YYYY-MM is right here, so only a range check on the month refuses 13, and
        // likewise 00 in the next row.
        QTest::newRow("month 13") << "2024-13" << "5000" << "饼干" << "1" << "10"
                                  << QStringList{month, fine, fine, fine, fine};
        QTest::newRow("month 00") << "2024-00" << "5000" << "饼干" << "1" << "10"
                                  << QStringList{month, fine, fine, fine, fine};
        // An empty amount gets the same message as a zero, so there is no separate text for a
        // field left blank.
        QTest::newRow("empty amount") << "2024-03" << "" << "饼干" << "1" << "10"
                                      << QStringList{fine, positive, fine, fine, fine};
        QTest::newRow("quantity 0") << "2024-03" << "5000" << "饼干" << "0" << "10"
                                    << QStringList{fine, fine, fine, positive, fine};
        QTest::newRow("price 0") << "2024-03" << "5000" << "饼干" << "1" << "0"
                                 << QStringList{fine, fine, fine, fine, positive};
        QTest::newRow("price not a number") << "2024-03" << "5000" << "饼干" << "1" << "abc"
                                            << QStringList{fine, fine, fine, fine, positive};
        // 1e999 is beyond the range of a double. It must be refused as a quantity and not travel
        // on as infinity into the total.
        QTest::newRow("quantity overflows") << "2024-03" << "5000" << "饼干" << "1e999" << "1"
                                            << QStringList{fine, fine, fine, positive, fine};
        // A comma is not taken as a decimal sign. The whole amount is refused instead of being
        // read as 5000 or 50005.
        QTest::newRow("decimal comma") << "2024-03" << "5000,5" << "饼干" << "1" << "1"
                                       << QStringList{fine, positive, fine, fine, fine};
        // The bound itself is still allowed; the next row goes a hundredth past it and gets the
        // too-large message instead of the general one.
        QTest::newRow("amount at the bound") << "2024-03" << "100000000000" << "饼干" << "1" << "10"
                                             << QStringList{fine, fine, fine, fine, fine};
        QTest::newRow("amount past the bound") << "2024-03" << "100000000000.01" << "饼干" << "1" << "10"
                                               << QStringList{fine, amountRefusalText(AmountRefusal::TooLarge), fine, fine, fine};
        QTest::newRow("price with five decimals") << "2024-03" << "5000" << "饼干" << "1" << "0.12345"
                                                  << QStringList{fine, fine, fine, fine, amountRefusalText(AmountRefusal::TooManyDecimals)};
        // The name is trimmed before the check, so three blanks count as no name.
        QTest::newRow("blank name") << "2024-03" << "5000" << "   " << "1" << "10"
                                    << QStringList{fine, fine, QStringLiteral("请填写零食名称"), fine, fine};
    }
    void checks()
    {
        QFETCH(QString, month);
        QFETCH(QString, amount);
        QFETCH(QString, name);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QStringList, errors);
        Snack f;
        f.openPage();
        f.set(QStringLiteral("snackMonth"), month);
        f.set(QStringLiteral("snackAmount"), amount);
        f.fillItem(0, name, quantity, price);
        QVERIFY(f.press(QStringLiteral("snackSubmit")));
        // All five fields are compared after a single press, so the form has to mark its fields in
        // one go and leave the fine ones without a message.
        QCOMPARE(f.error(f.edit(QStringLiteral("snackMonth"))), shownAs(errors.value(0)));
        QCOMPARE(f.error(f.edit(QStringLiteral("snackAmount"))), shownAs(errors.value(1)));
        QCOMPARE(f.error(f.edit(QStringLiteral("snackItemName"))), shownAs(errors.value(2)));
        QCOMPARE(f.error(f.edit(QStringLiteral("snackItemQuantity"))), shownAs(errors.value(3)));
        QCOMPARE(f.error(f.edit(QStringLiteral("snackItemUnitPrice"))), shownAs(errors.value(4)));
        // The joined list is empty only if no field expects an error, and in that case the check
        // list must open.
        const bool passes = errors.join(QString()).isEmpty();
        if (passes) {
            QTRY_VERIFY_WITH_TIMEOUT(f.verificationShown(), Wait);
            // Going back from the check list must leave the request unsent, which the count of
            // posts at the end confirms for this branch too.
            QVERIFY(f.press(QStringLiteral("verificationBackButton")));
            QTRY_VERIFY_WITH_TIMEOUT(!f.verificationShown(), Wait);
        } else {
            QVERIFY(!f.verificationShown());
        }
        QCOMPARE(f.posts(List).size(), 0);
    }

    // A total equal to the amount is sent; a hundredth more is refused before the check list.
    void totalAgainstAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("sent");
        QTest::newRow("equal") << "5000" << "2" << "2500" << true;
        // In doubles 3 × 0.1 is 0.30000000000000004, slightly more than 0.3. A plain comparison
        // would refuse this row, so it guards the tolerance or rounding in the total check.
        QTest::newRow("equal but for binary rounding") << "0.3" << "3" << "0.1" << true;
        QTest::newRow("a hundredth above") << "5000" << "1" << "5000.01" << false;
    }
    void totalAgainstAmount()
    {
        QFETCH(QString, amount);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(bool, sent);
        Snack f;
        f.openPage();
        // The month is left as the page fills it in, so the rows that are sent also depend on that
        // default passing the month check.
        f.set(QStringLiteral("snackAmount"), amount);
        f.fillItem(0, QStringLiteral("饼干"), quantity, price);
        QVERIFY(f.press(QStringLiteral("snackSubmit")));
        if (!sent) {
            // The refusal appears as a message of the page, not at a field, and comes before the
            // check list opens.
            QCOMPARE(f.snack(), QStringLiteral("申请合计不能超过本月个人额度"));
            QVERIFY(!f.verificationShown());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.verificationShown(), Wait);
        QVERIFY(f.press(QStringLiteral("verificationConfirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(List).size(), 1, Wait);
    }

    // The body in key order with reals and trimmed texts; afterwards one empty line remains and
    // month, amount and currency stay.
    // From a form scrolled to its end, each added item comes in above the add button, which stays
    // under the pointer for the next click.
    void addedItemsKeepTheButtonUnderThePointer()
    {
        Snack f;
        // The low window makes the form longer than the view, so that it has to scroll for the
        // button to be reached.
        f.navigator.resize(900, 620);
        f.openPage();
        // Reads the cards afresh at each call, because every click on the add button changes the
        // list.
        const auto items = [&f] {
            QList<QWidget *> out;
            for (OpsCard *card : f.all<OpsCard>(QStringLiteral("snackItemCard"))) out.append(card);
            return out;
        };
        QVERIFY(test::addsKeepTheButtonUnderThePointer(f.find<QAbstractButton>(QStringLiteral("snackAddItem")), items, 3));
        // The form starts with one line and three are added.
        QCOMPARE(f.page->itemCount(), 4);
    }

    void submitBodyAndForm()
    {
        Snack f;
        f.openPage();
        f.set(QStringLiteral("snackMonth"), QStringLiteral("2026-12"));
        // The blanks around 300 are deliberate. The body must carry 300.0, while the field keeps
        // the text exactly as typed, which is compared after the submit.
        f.set(QStringLiteral("snackAmount"), QStringLiteral(" 300 "));
        auto *currency = f.find<QComboBox>(QStringLiteral("snackCurrency"));
        QVERIFY(currency);
        // Index 1 is CNY, as the summary, the check list and the body show below.
        currency->setCurrentIndex(1);
        f.fillItem(0, QStringLiteral("  苏打饼干 "), QStringLiteral("4"), QStringLiteral("15.5"));
        f.set(QStringLiteral("snackItemSpecification"), QStringLiteral(" 500g "));
        QVERIFY(f.press(QStringLiteral("snackAddItem")));
        QCOMPARE(f.page->itemCount(), 2);
        // The page's item count is right at once, but the fields of the new line may appear later,
        // so wait for them before filling the second line.
        QTRY_COMPARE_WITH_TIMEOUT(f.all(QStringLiteral("snackItemName")).size(), 2, Wait);
        f.fillItem(1, QStringLiteral("速溶咖啡"), QStringLiteral("3"), QStringLiteral("45"));
        auto *remark = f.find<QPlainTextEdit>(QStringLiteral("snackRemark"));
        QVERIFY(remark);
        remark->setPlainText(QStringLiteral(" 办公室共用 "));
        QTRY_COMPARE_WITH_TIMEOUT(f.all(QStringLiteral("snackSummary")).size(), 1, Wait);
        // 4 × 15.5 is 62 and 3 × 45 is 135, which makes 197. The total is shown without decimals
        // when it has none.
        QCOMPARE(f.find(QStringLiteral("snackSummary"))->accessibleName(), QStringLiteral("2 项 · 合计 CNY 197"));

        QVERIFY(f.press(QStringLiteral("snackSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(f.verificationShown(), Wait);
        QCOMPARE(f.checks(), (QStringList{QStringLiteral("补助月份：2026-12"), QStringLiteral("共 2 项，合计 CNY 197"),
                                          QStringLiteral("申请合计未超过个人额度 CNY 300")}));
        QVERIFY(f.press(QStringLiteral("verificationConfirmButton")));
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(List).size(), 1, Wait);
        // Compared as text, not as parsed JSON, so key order and the form of the numbers count:
        // 300.0 and 4.0 must stay reals. The second item's specification was never filled in and
        // is still sent, as an empty string.
        QCOMPARE(f.posts(List).first().bodyText(),
                 QStringLiteral(R"({"allowanceMonth":"2026-12","currencyCode":"CNY","allowanceAmount":300.0,)"
                                R"("remark":"办公室共用","items":[{"itemName":"苏打饼干","specification":"500g",)"
                                R"("quantity":4.0,"unitPrice":15.5},{"itemName":"速溶咖啡","specification":"",)"
                                R"("quantity":3.0,"unitPrice":45.0}]})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("零食补助申请已提交"), Wait);
        // The submit is followed by a new read of the list; both must have ended before the form
        // and the requests are compared.
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isSubmitting() && !f.page->isLoading(), Wait);
        QCOMPARE(f.page->itemCount(), 1);
        QCOMPARE(f.edit(QStringLiteral("snackItemName"))->text(), QString());
        // A fresh line starts with quantity 1 but with no name and no price, so the emptied form
        // cannot be submitted as it stands.
        QCOMPARE(f.edit(QStringLiteral("snackItemQuantity"))->text(), QStringLiteral("1"));
        QCOMPARE(f.edit(QStringLiteral("snackItemUnitPrice"))->text(), QString());
        QCOMPARE(remark->toPlainText(), QString());
        QCOMPARE(f.edit(QStringLiteral("snackMonth"))->text(), QStringLiteral("2026-12"));
        QCOMPARE(f.edit(QStringLiteral("snackAmount"))->text(), QStringLiteral(" 300 "));
        QCOMPARE(currency->currentText(), QStringLiteral("CNY"));
        // The list was read again and holds the new request.
        QCOMPARE(f.page->requests().size(), size_t(6));
    }

    // One line has no delete button; two lines both have one; removing renumbers.
    void itemLines()
    {
        Snack f;
        f.openPage();
        QCOMPARE(f.all(QStringLiteral("snackItemRemove")).size(), 0);
        QVERIFY(f.press(QStringLiteral("snackAddItem")));
        QTRY_COMPARE_WITH_TIMEOUT(f.all(QStringLiteral("snackItemRemove")).size(), 2, Wait);
        // Naming the second line shows which one goes: the press removes the first, so this text
        // must move up to position 0.
        f.set(QStringLiteral("snackItemName"), QStringLiteral("第二项"), 1);
        QVERIFY(f.press(QStringLiteral("snackItemRemove")));
        QCOMPARE(f.page->itemCount(), 1);
        QCOMPARE(f.all(QStringLiteral("snackItemRemove")).size(), 0);
        QCOMPARE(f.edit(QStringLiteral("snackItemName"))->text(), QStringLiteral("第二项"));
        auto *heading = f.find<QLabel>(QStringLiteral("snackItemHeading"));
        QVERIFY(heading);
        QCOMPARE(heading->accessibleName(), QStringLiteral("零食 1"));
    }

    // Offline the write is queued and taken like an accepted one: the form empties, so a second
    // press cannot queue the same request again.
    void offlineSubmitEmptiesForm()
    {
        Snack f;
        f.openPage();
        // The amount is left as the page fills it in, so this total of 20 has to fit within that
        // default.
        f.fillItem(0, QStringLiteral("饼干"), QStringLiteral("2"), QStringLiteral("10"));
        // Stopped after the page has loaded, so only the submit meets the missing connection.
        f.backend.stop();
        QVERIFY(f.submitConfirmed());
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("补助申请已保存，联网后自动提交"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isSubmitting(), Wait);
        // The emptied form's new line is shown by a queued event of its layout.
        QTRY_VERIFY_WITH_TIMEOUT(f.edit(QStringLiteral("snackItemName")), Wait);
        QCOMPARE(f.edit(QStringLiteral("snackItemName"))->text(), QString());
        // One entry in the sync queue shows that the request was kept once, not dropped or stored
        // twice.
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(f.backend.resume());
    }

    void reviewButtons_data()
    {
        QTest::addColumn<QString>("employeeNo");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("applicant"); // "other", "own", "ownText"
        // Kept as JSON text so that the type survives: 8001, "8001" and 8001.0 reach the page as
        // integer, string and real.
        QTest::addColumn<QString>("id");        // JSON text of the id
        QTest::addColumn<bool>("shown");
        QTest::newRow("approver, pending, other's") << "store01" << "PENDING_APPROVAL" << "other" << "8001" << true;
        QTest::newRow("no right") << "clerk01" << "PENDING_APPROVAL" << "other" << "8001" << false;
        QTest::newRow("approved") << "store01" << "APPROVED" << "other" << "8001" << false;
        QTest::newRow("rejected") << "store01" << "REJECTED" << "other" << "8001" << false;
        QTest::newRow("no status") << "store01" << "" << "other" << "8001" << false;
        QTest::newRow("own") << "store01" << "PENDING_APPROVAL" << "own" << "8001" << false;
        // The applicant's id comes as a string here. It must still be recognised as the user's
        // own, or the page would offer a review of their own request.
        QTest::newRow("own, id as text") << "store01" << "PENDING_APPROVAL" << "ownText" << "8001" << false;
        // Only an integer id gets review buttons. The id becomes part of the review path, so a
        // string such as "../8001" must not get that far, and a real is refused as well.
        QTest::newRow("id as text") << "store01" << "PENDING_APPROVAL" << "other" << "\"8001\"" << false;
        QTest::newRow("id with a path in it") << "store01" << "PENDING_APPROVAL" << "other" << "\"../8001\"" << false;
        QTest::newRow("id as a real") << "store01" << "PENDING_APPROVAL" << "other" << "8001.0" << false;
    }
    void reviewButtons()
    {
        QFETCH(QString, employeeNo);
        QFETCH(QString, status);
        QFETCH(QString, applicant);
        QFETCH(QString, id);
        QFETCH(bool, shown);
        Snack f(employeeNo, employeeNo == QLatin1String("store01") ? QStringLiteral("dev-password-3") : QStringLiteral("pw"));
        Json request{{"id", parseJson(id.toUtf8())}, {"orderNo", "SA-1"}, {"applicantName", "某人"}, {"items", Json::array()}};
        // An empty status leaves the key out altogether, so this row covers a request without a
        // status, not one with an empty text.
        if (!status.isEmpty()) request["status"] = toStd(status);
        // The own rows need the id of the signed-in user, which is known only after the fixture
        // has signed in.
        const qint64 me = f.session->userId();
        request["applicantId"] = applicant == QLatin1String("other") ? Json(500)
                                 : applicant == QLatin1String("own") ? Json(me)
                                                                     : Json(toStd(QString::number(me)));
        // Replaces the seeded requests, so the single card and its buttons can be counted without
        // looking anything up.
        f.approval.allowances() = {request};
        if (employeeNo != QLatin1String("store01")) {
            // The backend lists only the caller's own requests to people without the right.
            f.backend.route("GET", List, [request](const TestRequest &) {
                return TestResponse::json(200, Json::array({request}));
            });
        }
        f.openPage();
        f.showList();
        QTRY_COMPARE_WITH_TIMEOUT(f.cards().size(), 1, Wait);
        // Approve and reject are shown or hidden together; no row expects just one of them.
        QCOMPARE(f.all(QStringLiteral("sideApproveButton")).size(), shown ? 1 : 0);
        QCOMPARE(f.all(QStringLiteral("sideRejectButton")).size(), shown ? 1 : 0);
    }

    // A rejection needs a reason (the dialog stays without one); an approval sends "reason" "";
    // each success reloads the list.
    void review()
    {
        Snack f;
        f.openPage();
        f.showList();
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SA-210601")), Wait);
        OpsCard *first = f.card(QStringLiteral("SA-210601"));
        auto *reject = first->findChild<QPushButton *>(QStringLiteral("sideRejectButton"));
        QVERIFY(reject);
        reject->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("sideReviewDialog")), Wait);
        // Confirms with the reason still empty. The dialog must stay open, and the single post
        // counted later shows that this press sent nothing.
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        QVERIFY(f.find(QStringLiteral("sideReviewDialog")));
        auto *reason = f.find<QPlainTextEdit>(QStringLiteral("sideReviewReason"));
        QVERIFY(reason);
        reason->setPlainText(QStringLiteral("  超出额度  "));
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        const QString path = List + QStringLiteral("/8001/review");
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(path).size(), 1, Wait);
        // The reason is trimmed before sending, so the blanks typed around it must not be in the
        // body.
        QCOMPARE(f.posts(path).first().bodyText(), QStringLiteral(R"({"approved":false,"reason":"超出额度"})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("补助申请已驳回"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading() && f.card(QStringLiteral("SA-210601")), Wait);
        // Looks the card up again after the reload instead of using first, which was taken from
        // the list before the review.
        QCOMPARE(f.card(QStringLiteral("SA-210601"))->findChildren<QPushButton *>(QStringLiteral("sideRejectButton")).size(), 0);

        OpsCard *other = f.card(QStringLiteral("SA-210605"));
        QVERIFY(other);
        auto *approve = other->findChild<QPushButton *>(QStringLiteral("sideApproveButton"));
        QVERIFY(approve);
        approve->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("sideReviewDialog")), Wait);
        // Unlike a rejection, an approval goes through with the reason left empty, and the key is
        // still sent.
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        const QString approvePath = List + QStringLiteral("/8005/review");
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(approvePath).size(), 1, Wait);
        QCOMPARE(f.posts(approvePath).first().bodyText(), QStringLiteral(R"({"approved":true,"reason":""})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("补助申请已通过"), Wait);

        // Nobody reviews their own request.
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading() && f.card(QStringLiteral("SA-210602")), Wait);
        QCOMPARE(f.card(QStringLiteral("SA-210602"))->findChildren<QPushButton *>(QStringLiteral("sideApproveButton")).size(), 0);
    }

    // Offline a review is queued: its text is shown and the list is not read again.
    void offlineReview()
    {
        Snack f;
        f.openPage();
        f.showList();
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SA-210605")), Wait);
        auto *approve = f.card(QStringLiteral("SA-210605"))->findChild<QPushButton *>(QStringLiteral("sideApproveButton"));
        QVERIFY(approve);
        // Taken before the connection drops. The later comparisons need it to tell a queued
        // review, which reads nothing, from a sent one, which reads the list again.
        const int reads = f.backend.count("GET", List);
        f.backend.stop();
        approve->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("sideReviewDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), OfflineText, Wait);
        QVERIFY(f.backend.resume());
        QVERIFY(!f.page->isLoading());
        // A read after merely queueing would show the request as still undecided, so the count
        // must not have moved.
        QCOMPARE(f.backend.count("GET", List), reads);
        const QList<SyncQueueEntry> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().path, List + QStringLiteral("/8005/review"));
        // The card shows the review waiting and offers no other.
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SA-210605")) &&
                                     f.card(QStringLiteral("SA-210605"))->findChild<QLabel *>(QStringLiteral("sideReviewQueued")),
                                 Wait);
        // The reject button must go as well as the approve button, otherwise a second, contrary
        // review could be queued for the same request.
        QVERIFY(!f.card(QStringLiteral("SA-210605"))->findChild<QPushButton *>(QStringLiteral("sideRejectButton")));
        // Once sent, the list is read again and shows the request decided.
        test::awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(f.backend.count("GET", List) > reads, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SA-210605")) &&
                                     !f.card(QStringLiteral("SA-210605"))->findChild<QLabel *>(QStringLiteral("sideReviewQueued")),
                                 Wait);
    }

    // A backend refusal (a request decided meanwhile) is shown with its own message.
    void decidedMeanwhile()
    {
        Snack f;
        f.openPage();
        f.showList();
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SA-210605")), Wait);
        // Index 4 is SA-210605. It changes in the backend after the page has read it, so the card
        // still offers the approve button and the refusal comes only with the post.
        f.approval.allowances()[4]["status"] = "APPROVED";
        auto *approve = f.card(QStringLiteral("SA-210605"))->findChild<QPushButton *>(QStringLiteral("sideApproveButton"));
        QVERIFY(approve);
        approve->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("sideReviewDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("该申请已处理，请刷新后查看"), Wait);
    }
};

QTEST_MAIN(TestSnackAllowancePage)
#include "tst_snack_allowance_page.moc"
