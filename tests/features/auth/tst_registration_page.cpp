// The registration page against the test backend: options, the e-mail code, the rules of the
// role choice and the application.
#include "features/settings/settings_fixture.h"

#include "features/auth/registration_page.h"
#include "l10n/ui/text.h"
#include "widgets/input_rules.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;

namespace {

// These paths serve both to inject faults and to look up recorded requests. They have to match
// what the page calls: with a wrong path, a check for zero requests would pass without proving
// anything.
const QString kOptions = QStringLiteral("/api/v1/registration/options");
const QString kCode = QStringLiteral("/api/v1/registration/email-code");
const QString kApply = QStringLiteral("/api/v1/registration/applications");

} // namespace

// Each test runs on its own fixture: init() builds one with a fresh backend, openPage() puts the
// page on it and waits for the options, and the test then drives widgets found by object name.
// Checks read either what the page shows or what the backend recorded, so a rule can be tested
// from both sides.
class TestRegistrationPage : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsFixture> f;
    // Borrowed pointer, set by openPage() and not deleted by the tests. cleanup() clears it once
    // the fixture is gone, so a test that has not opened the page yet does not start with a stale
    // one.
    RegistrationPage *page = nullptr;

    // Looks the widget up by object name at each call. The object names are therefore part of what
    // the tests rely on: renaming one in the page breaks them.
    QComboBox *combo(const char *name) { return f->find<QComboBox>(QString::fromLatin1(name)); }
    QLineEdit *edit(const char *name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    // A hidden label counts as no error, whatever text it may still hold, so an empty result means
    // that the user sees none.
    QString errorShown()
    {
        // The source text: the page may be shown in another language.
        auto *label = f->find<Text>(QStringLiteral("registrationError"));
        return label->isVisible() ? label->source() : QString();
    }

    // Waits until loading has ended, with success or failure: the load failure test uses it too.
    // Faults for the options request must be injected before this call.
    void openPage()
    {
        page = f->open(new RegistrationPage(f->client.get(), f->locale.get()));
        QTRY_VERIFY(!page->isLoading());
    }

    // Fills the text fields and leaves the drop-downs alone. Company and site are preselected, but
    // level and role are not, so a submit right after this call is refused for the missing
    // choices. The spaces around the name and the e-mail address are deliberate: the request must
    // keep the first and drop the second.
    void fillTexts(const QString &password = QStringLiteral("long-enough-pw"))
    {
        edit("registrationName")->setText(QStringLiteral(" 赵六 "));
        edit("registrationEmployeeNo")->setText(QStringLiteral("E1024"));
        edit("registrationEmail")->setText(QStringLiteral("  zhao@dev.invalid "));
        edit("registrationPhone")->setText(QStringLiteral("+86 138"));
        // The same code the test backend returns in emailCode(). The application tests type it
        // without asking for one first.
        edit("registrationCode")->setText(QStringLiteral("135790"));
        edit("registrationPassword")->setText(password);
        f->find<QPlainTextEdit>(QStringLiteral("registrationReason"))->setPlainText(QStringLiteral("新入职"));
    }

    QScrollArea *scroll() { return f->find<QScrollArea>(QStringLiteral("pageScroll")); }
    // Sends one wheel notch downwards at the middle of the widget; Qt counts 120 units of angle to
    // a notch, negative towards the user. sendEvent() delivers it at once, and a wheel event the
    // widget ignores goes on to its parents, which is how it can reach the scroll area.
    static void wheelDown(QWidget *w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

private Q_SLOTS:
    // Runs once before the first test, unlike init(), which runs again for each test and each data
    // row.
    void initTestCase() { InputRules::install(); }

    void init()
    {
        // A new backend comes with the fixture, so request counts start at zero in each test and
        // settings changed by one test do not reach the next.
        f = std::make_unique<SettingsFixture>();
    }
    void cleanup()
    {
        f.reset();
        page = nullptr;
    }

    // The refused row shows the message from the reply's body. The other two answer 200 with
    // nothing to choose from and carry no message, so the page has to show a text of its own.
    void loadFailureShowsErrorViewThenRetryLoads_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused") << QByteArray(R"({"message":"注册暂未开放"})") << 503 << "注册暂未开放";
        QTest::newRow("no sites") << QByteArray(R"({"companies":[]})") << 200 << "无法加载注册选项";
        QTest::newRow("not an object") << QByteArray("[]") << 200 << "无法加载注册选项";
    }
    void loadFailureShowsErrorViewThenRetryLoads()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, shown);
        // Must be in place before the page opens, as opening starts the load. It is used up by
        // that one request: nothing removes it, yet the retry below gets the real options.
        f->backend.injectFault(kOptions, TestFault::respond(TestResponse::jsonText(status, reply)));
        openPage();
        auto *error = f->find<QLabel>(QStringLiteral("registrationLoadError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), shown);

        QTest::mouseClick(f->button(QStringLiteral("registrationRetry")), Qt::LeftButton);
        QTRY_VERIFY(combo("registrationCompany")->isVisible());
        // The first company and its first site are chosen; nothing else.
        QCOMPARE(combo("registrationCompany")->currentText(), QStringLiteral("塔维克矿业"));
        QCOMPARE(combo("registrationSite")->currentText(), QStringLiteral("一号选矿厂"));
        // Index -1 means no choice. The level must come from the user, which is what the missing
        // choice tests build on.
        QCOMPARE(combo("registrationLevel")->currentIndex(), -1);
        // Registration is unsigned.
        for (const TestRequest &r : f->backend.requests("GET", kOptions)) QVERIFY(!r.hasHeader("Authorization"));
    }

    // Scrolling the form over a drop-down scrolls the form, also while the drop-down has the focus
    // (as it keeps it after a choice): the choice never changes under the wheel.
    void wheelScrollsTheFormNotTheChoice()
    {
        // A low window makes the form taller than its viewport. If the whole form fitted, the
        // scroll bar's maximum would be 0 and the wheel could not be seen to move anything.
        f->window->resize(900, 520);
        openPage();
        QComboBox *company = combo("registrationCompany");
        QTRY_VERIFY(scroll()->verticalScrollBar()->maximum() > 0);
        // The first round runs without giving the drop-down the focus, the second with it, because
        // a combo box may treat the wheel differently once focused.
        for (const bool focused : {false, true}) {
            if (focused) {
                company->setFocus();
                QTRY_VERIFY(company->hasFocus());
            }
            // Back to the top in each round, so that a value above 0 afterwards comes from this
            // round's wheel step and not from the one before.
            scroll()->verticalScrollBar()->setValue(0);
            wheelDown(company);
            // The first company is chosen and there is another to move to, so a wheel step taken
            // by the drop-down would show here, and in the site that follows the company.
            QCOMPARE(company->currentText(), QStringLiteral("塔维克矿业"));
            QCOMPARE(combo("registrationSite")->currentText(), QStringLiteral("一号选矿厂"));
            QVERIFY(scroll()->verticalScrollBar()->value() > 0);
        }
    }

    // The code button sits at the end of the e-mail field; Tab goes down the form past it.
    void keyboardFollowsTheForm()
    {
        openPage();
        QLineEdit *email = edit("registrationEmail");
        QWidget *send = f->button(QStringLiteral("registrationSendCode"));
        QTRY_VERIFY(send->isVisible());
        // Both rectangles are in page coordinates, so they can be compared whatever the parents of
        // the two widgets are. QRect::right() is the last column inside: a field at 0 with a width
        // of 300 ends at 299, and a button starting at 300 passes.
        const QRect field(email->mapTo(page, QPoint()), email->size());
        const QRect button(send->mapTo(page, QPoint()), send->size());
        QVERIFY(button.left() > field.right());
        // The two vertical spans must overlap, which puts the button on the field's row and not
        // merely somewhere to its right.
        QVERIFY(button.top() < field.bottom() && button.bottom() > field.top());

        // The send button is left out on purpose. If Tab stopped on it, the step after the e-mail
        // field would find registrationSendCode where registrationPhone is expected.
        const QStringList order = {"registrationName",     "registrationEmployeeNo", "registrationEmail",
                                   "registrationPhone",    "registrationCode",       "registrationPassword",
                                   "registrationCompany",  "registrationSite",       "registrationLevel"};
        edit("registrationName")->setFocus();
        QTRY_VERIFY(edit("registrationName")->hasFocus());
        for (qsizetype i = 1; i < order.size(); ++i) {
            // The key goes to whatever has the focus now, so each step starts where the last one
            // ended. The loop begins at 1 because the first field got its focus by hand.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.at(i));
        }
        // Digits typed after a Tab from the e-mail field land in the phone number.
        email->setFocus();
        QTRY_VERIFY(email->hasFocus());
        QTest::keyClick(email, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("13800138000"));
        QCOMPARE(edit("registrationPhone")->text(), QStringLiteral("13800138000"));
    }

    // An error shown under the form is scrolled into view.
    void errorScrollsIntoView()
    {
        f->window->resize(900, 520);
        openPage();
        fillTexts();
        QTRY_VERIFY(scroll()->verticalScrollBar()->maximum() > 0);
        scroll()->verticalScrollBar()->setValue(0);
        // click() needs no pointer position and does not move the scroll bar itself, so the bar
        // stays at 0 until the page scrolls to its error.
        static_cast<QAbstractButton *>(f->button(QStringLiteral("registrationSubmit")))->click();
        QCOMPARE(errorShown(), QStringLiteral("请完整选择厂区、人员属性、职级和角色"));
        auto *error = f->find<QLabel>(QStringLiteral("registrationError"));
        QWidget *viewport = scroll()->viewport();
        // contains() asks for the whole label: an error line cut off at the viewport's edge does
        // not pass. The check is repeated for a while because layout and scrolling may finish
        // after the click returns.
        QTRY_VERIFY(viewport->rect().contains(QRect(error->mapTo(viewport, QPoint()), error->size())));
    }

    void sitesFollowTheChosenCompany()
    {
        openPage();
        QVERIFY(f->choose(combo("registrationCompany"), QStringLiteral("港口物流公司")));
        // The list is replaced, not extended: a site of the first company left here could be sent
        // with the second company's id.
        QCOMPARE(f->items(combo("registrationSite")), QStringList{QStringLiteral("北港码头")});
        QCOMPARE(combo("registrationSite")->currentText(), QStringLiteral("北港码头"));
    }

    // One continuous walk through the form: each step relies on the level, origin and role left by
    // the one before, so the steps cannot be reordered freely.
    void roleRules()
    {
        openPage();
        QComboBox *level = combo("registrationLevel");
        QComboBox *origin = combo("registrationOrigin");
        QComboBox *role = combo("registrationRole");
        const QStringList managerRoles = {QStringLiteral("厂长"), QStringLiteral("副厂长"), QStringLiteral("班组长")};

        QVERIFY(f->choose(level, QStringLiteral("厂级管理")));
        QVERIFY(origin->isVisible());
        // The roles are offered before an origin is chosen, and the comparison covers their order
        // as well.
        QCOMPARE(f->items(role), managerRoles);
        QVERIFY(f->choose(origin, QStringLiteral("中方（现场领导/负责人）")));
        QVERIFY(f->choose(role, QStringLiteral("厂长")));

        // Local staff are not offered leadership roles; a chosen one is cleared.
        QVERIFY(f->choose(origin, QStringLiteral("属地（主要作业人员）")));
        QCOMPARE(f->items(role), QStringList{QStringLiteral("班组长")});
        // The single role left is not picked for the user: the index goes to -1, not to 0.
        QCOMPARE(role->currentIndex(), -1);
        QVERIFY(f->choose(origin, QStringLiteral("中方（现场领导/负责人）")));
        // The roles return once the origin allows them again, so the filter works from the full
        // list of the level and not from what was left before.
        QCOMPARE(f->items(role), managerRoles);

        // A change of level clears the role even when the same role exists at the new level.
        QVERIFY(f->choose(role, QStringLiteral("班组长")));
        QVERIFY(f->choose(level, QStringLiteral("一线员工")));
        QCOMPARE(role->currentIndex(), -1);
        // Unlike the role, the origin survives a change between levels that both have the field.
        QCOMPARE(origin->currentText(), QStringLiteral("中方（现场领导/负责人）"));

        // Executives have no workforce origin: the field goes and the chosen origin is cleared.
        QVERIFY(f->choose(level, QStringLiteral("公司高管")));
        QVERIFY(!origin->isVisible());
        // Hiding alone would not be enough: a choice left in the hidden field could come back
        // unnoticed with the next level that shows it.
        QCOMPARE(origin->currentIndex(), -1);
    }

    // An empty string means that the test leaves that drop-down untouched. The row without an
    // origin still picks a role, which works because roles are offered as soon as a level is set.
    void missingChoiceIsRefusedLocally_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("role");
        QTest::newRow("no level") << "" << "" << "";
        QTest::newRow("no origin") << "一线员工" << "" << "维修工";
        QTest::newRow("no role") << "一线员工" << "属地（主要作业人员）" << "";
    }
    void missingChoiceIsRefusedLocally()
    {
        QFETCH(QString, level);
        QFETCH(QString, origin);
        QFETCH(QString, role);
        openPage();
        fillTexts();
        // The order matters: the level decides which roles are offered and clears the role when it
        // changes, and the origin can clear it too, so the role comes last.
        if (!level.isEmpty()) QVERIFY(f->choose(combo("registrationLevel"), level));
        if (!origin.isEmpty()) QVERIFY(f->choose(combo("registrationOrigin"), origin));
        if (!role.isEmpty()) QVERIFY(f->choose(combo("registrationRole"), role));
        QTest::mouseClick(f->button(QStringLiteral("registrationSubmit")), Qt::LeftButton);
        // Read without waiting: the refusal comes from the page itself and is there when the click
        // returns. The count of 0 below confirms that nothing was posted.
        QCOMPARE(errorShown(), QStringLiteral("请完整选择厂区、人员属性、职级和角色"));
        QCOMPARE(f->backend.count("POST", kApply), 0);
    }

    void emailCode()
    {
        openPage();
        auto *send = f->button(QStringLiteral("registrationSendCode"));
        // Spaces alone count as an empty address, so the page asks for one and sends no request.
        edit("registrationEmail")->setText(QStringLiteral("   "));
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(errorShown(), QStringLiteral("请先填写邮箱"));
        QCOMPARE(f->backend.count("POST", kCode), 0);

        f->settings.setReturnDebugCode(true);
        // The language is changed so that the request's locale differs from the one the page
        // opened with; the body below must carry fr.
        f->locale->setLanguage(QStringLiteral("fr"));
        QTRY_COMPARE(f->locale->languageCode(), QStringLiteral("fr"));
        edit("registrationEmail")->setText(QStringLiteral("  zhao@dev.invalid  "));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(f->backend.count("POST", kCode), 1);
        // The backend counts the request before the page has handled the reply. The snack and the
        // debug line may be checked once sending has ended.
        QTRY_VERIFY(!page->isSendingCode());
        const TestRequest request = f->backend.requests("POST", kCode).first();
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(request.bodyText(), QStringLiteral(R"({"emailAddress":"zhao@dev.invalid","locale":"fr"})"));
        // The earlier request for an address is gone after a successful send.
        QVERIFY(errorShown().isEmpty());
        auto *debugLine = f->find<QLabel>(QStringLiteral("registrationDebugCode"));
#ifdef TAVIK_DEVELOPMENT_BUILD
        QCOMPARE(f->snackText(), QStringLiteral("本地调试验证码：135790"));
        QVERIFY(debugLine->isVisible());
        // The label holds the translated text, so the expected line takes the same way: the
        // template is filled first, giving 本地测试验证码：135790, and the result is translated for the
        // locale at the label.
        QCOMPARE(debugLine->text(), TranslationRuntime::translate(TemplateText::fill(QStringLiteral("本地测试验证码：%1"), QStringLiteral("135790")),
                                                                  LocaleScope::localeAt(debugLine)));
#else
        // Release builds never show a code handed back for debugging.
        QCOMPARE(f->snackText(), QStringLiteral("验证码已发送，5 分钟内有效"));
        QVERIFY(!debugLine->isVisible());
#endif
        // A later reply without a code removes the line; the button works again at once.
        f->settings.setReturnDebugCode(false);
        QVERIFY(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(f->backend.count("POST", kCode), 2);
        QTRY_VERIFY(!page->isSendingCode());
        QCOMPARE(f->snackText(), QStringLiteral("验证码已发送，5 分钟内有效"));
        QVERIFY(!debugLine->isVisible());

        // A refusal is shown under the form.
        edit("registrationEmail")->setText(QStringLiteral("not-an-address"));
        QTest::mouseClick(send, Qt::LeftButton);
        // The page is still in French here; the comparison with the Chinese text works because
        // errorShown() returns the source.
        QTRY_COMPARE(errorShown(), QStringLiteral("邮箱格式不正确"));
    }

    void applicationIsSentAsTypedAndClosesThePage()
    {
        openPage();
        fillTexts(QStringLiteral("abc"));
        // An executive has no workforce origin, so level and role complete the choices.
        QVERIFY(f->choose(combo("registrationLevel"), QStringLiteral("公司高管")));
        QVERIFY(f->choose(combo("registrationRole"), QStringLiteral("总经理")));

        // Only the backend judges the password.
        QTest::mouseClick(f->button(QStringLiteral("registrationSubmit")), Qt::LeftButton);
        QTRY_COMPARE(errorShown(), QStringLiteral("登录密码至少 10 位"));
        QVERIFY(!page->isSubmitting());
        // value(0) gives an empty request instead of failing an assertion when the list is empty.
        // The three characters must arrive unchanged, which shows that the page did not hold the
        // short password back.
        QCOMPARE(f->backend.requests("POST", kApply).value(0).json().value("password", std::string()), "abc");

        edit("registrationPassword")->setText(QStringLiteral("long-enough-pw"));
        QTest::mouseClick(f->button(QStringLiteral("registrationSubmit")), Qt::LeftButton);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("registrationDoneDialog")));
        // Two applications were posted, but the one refused for its password was not kept.
        QCOMPARE(f->settings.registrationApplications().size(), 1);
        const QList<TestRequest> applications = f->backend.requests("POST", kApply);
        QVERIFY(!applications.isEmpty());
        const TestRequest request = applications.last();
        QVERIFY(!request.hasHeader("Authorization"));
        // Compares the whole body, key order included. The name keeps its spaces while the address
        // is trimmed, the ids 1 and 11 are the preselected company and site, and a missing origin
        // is sent as UNSPECIFIED.
        QCOMPARE(request.bodyText(),
                 QStringLiteral(R"({"displayName":" 赵六 ","employeeNo":"E1024","emailAddress":"zhao@dev.invalid",)"
                                R"("phoneNumber":"+86 138","verificationCode":"135790","password":"long-enough-pw",)"
                                R"("companyId":1,"orgUnitId":11,"jobLevelCode":"EXECUTIVE","workforceOrigin":"UNSPECIFIED",)"
                                R"("requestedRoleCodes":["GENERAL_MANAGER"],"requestedModuleCodes":[],"reason":"新入职"})"));

        // A tap beside the dialog does not close it; its button closes it and the page.
        QTest::mouseClick(f->window->findChild<ModalBarrier *>(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(f->find<QWidget>(QStringLiteral("registrationDoneDialog")));
        // The depth is still 2 with the dialog open, so the page has not been closed beneath it;
        // it falls to 1 after the button.
        QCOMPARE(f->navigator->depth(), 2);
        QTest::mouseClick(f->button(QStringLiteral("registrationDoneButton")), Qt::LeftButton);
        QTRY_COMPARE(f->navigator->depth(), 1);
    }

    // The counterpart to the executive's application: another company, and a level that needs an
    // origin.
    void localStaffApplicationCarriesTheOrigin()
    {
        openPage();
        fillTexts();
        QVERIFY(f->choose(combo("registrationCompany"), QStringLiteral("港口物流公司")));
        QVERIFY(f->choose(combo("registrationLevel"), QStringLiteral("一线员工")));
        QVERIFY(f->choose(combo("registrationOrigin"), QStringLiteral("属地（主要作业人员）")));
        QVERIFY(f->choose(combo("registrationRole"), QStringLiteral("维修工")));
        QTest::mouseClick(f->button(QStringLiteral("registrationSubmit")), Qt::LeftButton);
        QTRY_VERIFY(f->find<QWidget>(QStringLiteral("registrationDoneDialog")));
        const Json body = f->settings.registrationApplications().first();
        QCOMPARE(body["companyId"].get<int>(), 2);
        // No site was chosen by hand: 21 is the site that was selected together with the company.
        QCOMPARE(body["orgUnitId"].get<int>(), 21);
        QCOMPARE(body["workforceOrigin"].get<std::string>(), "LOCAL");
        QCOMPARE(body["requestedRoleCodes"], Json::array({"MAINTENANCE_WORKER"}));
    }
};

// Supplies main() with the application object and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRegistrationPage)
#include "tst_registration_page.moc"
