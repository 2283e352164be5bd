// The supplier onboarding page: the required fields, the body and the form after it, the
// offline path, the review line and the review of another person's application.
#include "features/warehouse/side_request_kit.h"
#include "features/warehouse/supplier_onboarding_page.h"
#include "warehouse_approval_fixture.h"
#include "widgets/ops_card.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/translation_catalog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Drives the page the way a user would and judges it from outside. Each test builds its own
// Supplier fixture, which signs in as store01, and the tests that need the page then open it with
// openPage(). Input goes into widgets found by object name; results are read back from those
// widgets, from the snack text and from the POST bodies that the test backend recorded. Changes to
// the sample applications have to be made before openPage(), because the page reads its list while
// it opens.
const QString List = QStringLiteral("/api/v1/warehouse/supplier-applications");

// The country belongs here although the page prefills it. requiredFields() walks this whole list,
// so it also notices an error shown on a field that was filled in.
const QStringList Required = {QStringLiteral("supplierName"), QStringLiteral("contactName"),
                              QStringLiteral("phoneNumber"), QStringLiteral("countryRegion"),
                              QStringLiteral("businessScope")};

struct Supplier : WarehouseApproval {
    // The signed-in user matters to the review tests: SUP-210612 is store01's own application, the
    // others used here come from other people.
    Supplier() { signIn(QStringLiteral("store01"), QStringLiteral("dev-password-3")); }

    SupplierOnboardingPage *openPage()
    {
        return openLoaded(new SupplierOnboardingPage(client.get(), session.get()), page);
    }
    // The key is the same word the request body uses, so "phoneNumber" finds the widget named
    // supplierField_phoneNumber.
    QWidget *field(const QString &key) const { return find(QStringLiteral("supplierField_") + key); }
    QString text(const QString &key) const
    {
        QWidget *w = field(key);
        if (auto *line = qobject_cast<QLineEdit *>(w)) return line->text();
        if (auto *area = qobject_cast<QPlainTextEdit *>(w)) return area->toPlainText();
        return QStringLiteral("<none>");
    }
    // A wrong key prints a warning and leaves the test running; the failure then shows at a later
    // comparison.
    void set(const QString &key, const QString &value) const
    {
        QWidget *w = field(key);
        if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(value);
        else if (auto *area = qobject_cast<QPlainTextEdit *>(w)) area->setPlainText(value);
        else qWarning("no field %s", qPrintable(key));
    }
    // Leaves the country alone, so it keeps the value the page put there. The blanks around the
    // name and the line break in the scope are deliberate input: submit() expects the first
    // trimmed and the second escaped in the body.
    void fillRequired() const
    {
        set(QStringLiteral("supplierName"), QStringLiteral(" Abuja Hydraulics "));
        set(QStringLiteral("contactName"), QStringLiteral("Ngozi Obi"));
        set(QStringLiteral("phoneNumber"), QStringLiteral("+234 809 555 0100"));
        set(QStringLiteral("businessScope"), QStringLiteral("液压油管\n密封件"));
    }
    // The base class name has to be spelled out: this overload without parameters hides the
    // inherited one, so an unqualified call with an argument would not compile.
    bool submitConfirmed() { return WarehouseApproval::submitConfirmed(QStringLiteral("supplierSubmit")); }
    // Looks the card up anew on each call. Keep it that way rather than storing the pointer, since
    // a reload of the list may replace the cards.
    OpsCard *card(const QString &applicationNo) const
    {
        return cardWith<OpsCard>(QStringLiteral("supplierApplicationCard"), QStringLiteral("supplierCardApplicant"),
                                 applicationNo);
    }
    void showList() { page->tabs()->setCurrentIndex(1); }

    QPointer<SupplierOnboardingPage> page;
};

} // namespace

class TestSupplierOnboardingPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty required field (the cleared country included) stops the submit with its message.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("key");
        // Every message must start with the three characters 请填写. requiredFields() cuts them off
        // with mid(3), for example 请填写联系人 gives 联系人, and puts the translated field name back into
        // the translated template.
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << "supplierName" << "请填写供应商名称";
        QTest::newRow("contact") << "contactName" << "请填写联系人";
        QTest::newRow("phone") << "phoneNumber" << "请填写联系电话";
        QTest::newRow("country cleared") << "countryRegion" << "请填写国家 / 地区";
        QTest::newRow("scope, blanks only") << "businessScope" << "请填写经营范围与可供物料";
    }
    void requiredFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        Supplier f;
        f.openPage();
        // Fixes the prefilled country before anything is typed. fillRequired() relies on it, and
        // the "country cleared" row has something to clear.
        QCOMPARE(f.text(QStringLiteral("countryRegion")), QStringLiteral("Nigeria"));
        f.fillRequired();
        // Must follow fillRequired(), which would otherwise overwrite the field. Two blanks
        // instead of an empty text show that the check looks at the trimmed value.
        f.set(key, QStringLiteral("  "));
        QVERIFY(f.press(QStringLiteral("supplierSubmit")));
        // The message reads in the active language (English here), the field's name translated too.
        for (const QString &k : Required)
            QCOMPARE(sidereq::fieldError(f.field(k)),
                     k == key ? TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("请填写%1"), TemplateText::ui(message.mid(3))))
                              : QString());
        // Under a Chinese locale the message is rightly Chinese, so this check applies to English
        // alone.
        if (TranslationRuntime::activeLocale().language() == QLocale::English)
            QVERIFY(!TranslationCatalog::containsChinese(sidereq::fieldError(f.field(key))));
        // The field checks come before the confirmation dialog. With no dialog open, no submit is
        // waiting for an answer, and the number of posts can be compared at once.
        QVERIFY(!f.verificationShown());
        QCOMPARE(f.posts(List).size(), 0);
    }

    // The eight keys in order, trimmed, optional ones empty; afterwards only the country stays.
    void submit()
    {
        Supplier f;
        f.openPage();
        f.fillRequired();
        // The blanks serve two checks: the body must carry "Ghana" without them, while the field
        // afterwards still holds the text exactly as typed.
        f.set(QStringLiteral("countryRegion"), QStringLiteral(" Ghana "));
        QVERIFY(f.submitConfirmed());
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(List).size(), 1, Wait);
        // Compares the raw text, so key order and escaping count as well as the values. In a raw
        // string literal \n stays a backslash and an n, which is how JSON writes the line break of
        // the scope.
        QCOMPARE(f.posts(List).first().bodyText(),
                 QStringLiteral(R"({"supplierName":"Abuja Hydraulics","contactName":"Ngozi Obi",)"
                                R"("phoneNumber":"+234 809 555 0100","countryRegion":"Ghana",)"
                                R"("businessScope":"液压油管\n密封件","registrationNo":"","bankAccountName":"",)"
                                R"("bankAccountNo":""})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("供应商入驻申请已提交"), Wait);
        // Waits for the end of the submit and of the reload after it; otherwise the count of
        // applications below could still be taken from the list read at opening.
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isSubmitting() && !f.page->isLoading(), Wait);
        QCOMPARE(f.text(QStringLiteral("countryRegion")), QStringLiteral(" Ghana "));
        for (const QString &k : {QStringLiteral("supplierName"), QStringLiteral("contactName"),
                                 QStringLiteral("phoneNumber"), QStringLiteral("businessScope")})
            QCOMPARE(f.text(k), QString());
        // Five includes the application just posted, so the page has read its list again.
        QCOMPARE(f.page->applications().size(), size_t(5));
    }

    // A queued submit is taken like an accepted one: the form empties, so a second press
    // cannot queue the same application again.
    void offlineSubmitEmptiesForm()
    {
        Supplier f;
        f.openPage();
        f.fillRequired();
        // The stop comes after the page has loaded and the form is filled, so the submit is the
        // request that meets the dead connection.
        f.backend.stop();
        QVERIFY(f.submitConfirmed());
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("申请已保存，联网后自动提交"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isSubmitting(), Wait);
        QCOMPARE(f.text(QStringLiteral("supplierName")), QString());
        QVERIFY(f.backend.resume());
    }

    // The review line only with a non-empty reason; review buttons only on another person's
    // pending application.
    void cards()
    {
        Supplier f;
        // A copy of a sample application with its own id and number, so the card lookup stays
        // unambiguous. It has to be in the backend's list before openPage() reads it.
        Json noReason = f.approval.suppliers()[0];
        noReason["id"] = 8020;
        noReason["applicationNo"] = "SUP-EMPTY";
        noReason["reviewReason"] = "";
        f.approval.suppliers().push_back(noReason);
        f.openPage();
        f.showList();
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SUP-210614")), Wait);
        // The line's text is taken from its accessible name. A card without the line gives an
        // empty string, which is the expected result for a missing or empty reason.
        const auto reviewLine = [&f](const QString &no) {
            OpsCard *c = f.card(no);
            QWidget *line = c ? c->findChild<QWidget *>(QStringLiteral("supplierCardReview")) : nullptr;
            return line ? line->accessibleName() : QString();
        };
        QCOMPARE(reviewLine(QStringLiteral("SUP-210614")), QStringLiteral("审核说明：营业执照已过期，请补充后重新提交"));
        QCOMPARE(reviewLine(QStringLiteral("SUP-210611")), QString());
        QCOMPARE(reviewLine(QStringLiteral("SUP-EMPTY")), QString());
        // Returns -1 for a missing card, so that "no such card" is not mistaken for "a card
        // without an approve button".
        const auto buttons = [&f](const QString &no) {
            OpsCard *c = f.card(no);
            return c ? int(c->findChildren<QPushButton *>(QStringLiteral("sideApproveButton")).size()) : -1;
        };
        QCOMPARE(buttons(QStringLiteral("SUP-210611")), 1); // another person's, pending
        QCOMPARE(buttons(QStringLiteral("SUP-210612")), 0); // store01's own
        QCOMPARE(buttons(QStringLiteral("SUP-210613")), 0); // approved
        QCOMPARE(buttons(QStringLiteral("SUP-210614")), 0); // rejected
    }

    // Walks one rejection through the dialog twice: the first confirm has no reason and must
    // change nothing, the second sends the reason. The new review line on the card then proves
    // that the list was read again.
    void reject()
    {
        Supplier f;
        f.openPage();
        f.showList();
        QTRY_VERIFY_WITH_TIMEOUT(f.card(QStringLiteral("SUP-210611")), Wait);
        auto *button = f.card(QStringLiteral("SUP-210611"))->findChild<QPushButton *>(QStringLiteral("sideRejectButton"));
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("sideReviewDialog")), Wait);
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        QVERIFY(f.find(QStringLiteral("sideReviewDialog"))); // no reason: stays open
        auto *reason = f.find<QPlainTextEdit>(QStringLiteral("sideReviewReason"));
        QVERIFY(reason);
        // The blanks must be gone in the request body and in the review line.
        reason->setPlainText(QStringLiteral(" 缺少营业执照 "));
        QVERIFY(f.press(QStringLiteral("sideReviewConfirm")));
        // 8011 is the id behind SUP-210611, the card whose button was pressed.
        const QString path = List + QStringLiteral("/8011/review");
        QTRY_COMPARE_WITH_TIMEOUT(f.posts(path).size(), 1, Wait);
        QCOMPARE(f.posts(path).first().bodyText(), QStringLiteral(R"({"approved":false,"reason":"缺少营业执照"})"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snack(), QStringLiteral("供应商申请已驳回"), Wait);
        // The card is fetched again after the reload instead of being kept from before the click,
        // because the old pointer may no longer be valid.
        QTRY_VERIFY_WITH_TIMEOUT(!f.page->isLoading() && f.card(QStringLiteral("SUP-210611")), Wait);
        QWidget *line = f.card(QStringLiteral("SUP-210611"))->findChild<QWidget *>(QStringLiteral("supplierCardReview"));
        QVERIFY(line);
        QCOMPARE(line->accessibleName(), QStringLiteral("审核说明：缺少营业执照"));
    }

    // The backend refuses a review of one's own application whatever the client shows.
    void backendRefusesOwnReview()
    {
        Supplier f;
        try {
            // Goes straight through the client with no page open, since the page offers no approve
            // button here. The refusal arrives as an ApiException; if none is thrown, the next
            // statement fails the test.
            test::awaitTask(f.client->postJson(List + QStringLiteral("/8012/review"),
                                               Json{{"approved", true}, {"reason", ""}}));
            QFAIL("the review of one's own application was accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 403);
            QCOMPARE(e.message(), QStringLiteral("不能审核自己提交的申请"));
        }
        // Index 1 is the application with id 8012 and depends on the order of the sample data. Its
        // status shows that the refused review changed nothing.
        QCOMPARE(f.approval.suppliers()[1].value("status", std::string()), std::string("PENDING_APPROVAL"));
    }
};

QTEST_MAIN(TestSupplierOnboardingPage)
#include "tst_supplier_onboarding_page.moc"
