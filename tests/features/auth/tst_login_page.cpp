/*
 * Drives the login page with clicks and keys against a test backend, then checks both what the
 * page shows and which requests arrived. The objects are built afresh for each test, from the
 * backend up to the window, and taken down starting with the window. A sign-in passes a field
 * check and then sends a login request; an account that needs an email code goes on to a
 * device-code request, a dialog and a second login request. Tests that need a fault or a special
 * reply arrange it before the click, then wait for the attempt to end before comparing.
 */
#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "core/storage/secure_storage.h"
#include "features/auth/login_page.h"
#include "features/auth/new_device_verification_dialog.h"
#include "l10n/locale_controller.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "support/await_task.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

// Expected once the backend has refused the login, whereas kFieldCheck is expected with no request
// sent.
const QString kWrongCredentials = QStringLiteral("工号或密码错误");
// JSON values compared through their text.
QString js(const Json &value)
{
    // The dump keeps the JSON type visible: the text 246810 comes out with quotes and the number
    // without, so a value sent with the wrong type does not compare equal.
    return QString::fromStdString(value.dump());
}

const QString kFieldCheck = QStringLiteral("请输入工号和至少 8 位密码");

} // namespace

// The helpers below look widgets up by object name at each call, so they follow the current page
// and return null when a widget does not exist.
class TestLoginPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<TestBackendAuth> auth;
    std::unique_ptr<QTemporaryDir> dir;
    // One store serves the session, the API client and the locale controller, hence the shared
    // pointer.
    std::shared_ptr<InMemorySecureStorage> storage;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<LocaleController> locale;
    std::unique_ptr<Navigator> window;
    // Does not own the page; it turns null once the page is destroyed.
    QPointer<LoginPage> page;

    QLineEdit *employeeNo() const { return page->findChild<QLineEdit *>(QStringLiteral("employeeNoField")); }
    QLineEdit *password() const { return page->findChild<QLineEdit *>(QStringLiteral("passwordField")); }
    QPushButton *loginButton() const { return page->findChild<QPushButton *>(QStringLiteral("loginButton")); }
    QPushButton *registrationButton() const
    {
        return page->findChild<QPushButton *>(QStringLiteral("registrationButton"));
    }
    QWidget *errorBox() const { return page->findChild<QWidget *>(QStringLiteral("loginErrorBox")); }
    // The placeholder keeps a missing error apart from an empty error text in a comparison.
    QString errorShown() const { return page->errorText().value_or(QStringLiteral("<none>")); }
    Text *errorLabel() const { return page->findChild<Text *>(QStringLiteral("loginErrorText")); }
    // Searched from the window, not from the page. Null means that no dialog exists, and the tests
    // use that as the sign that it is closed.
    NewDeviceVerificationDialog *dialog() const { return window->findChild<NewDeviceVerificationDialog *>(); }
    int loginCalls() const { return backend->count("POST", QStringLiteral("/api/v1/auth/login")); }

    void fill(const QString &no, const QString &pw)
    {
        employeeNo()->setText(no);
        password()->setText(pw);
    }

    // Waits until the sign-in attempt has ended.
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!page->isSubmitting(), ::tavik::testing::kHangGuardMs); }

    // Serves a device-code reply of the given shape.
    void serveDeviceCode(const Json &reply)
    {
        // The reply is captured by value because the handler runs later, after this function has
        // returned.
        backend->route("POST", QStringLiteral("/api/v1/auth/device-code"),
                       [reply](const TestRequest &) { return TestResponse::json(200, reply); });
    }

    void addNewDeviceAccount()
    {
        TestAccount account;
        account.id = 40;
        account.employeeNo = QStringLiteral("verify01");
        account.password = QStringLiteral("password-40");
        account.displayName = QStringLiteral("王强");
        account.emailAddress = QStringLiteral("verify01@dev.invalid");
        // This flag is what leads a login with the right password to the code dialog instead of
        // straight into the session.
        account.requiresEmailCode = true;
        auth->addAccount(account);
    }

private Q_SLOTS:
    // A static setting, so once for the whole run is enough. With no animation, opening and
    // closing a dialog adds no delay to the checks.
    void initTestCase() { ModalBarrier::animationMs = 0; }

    void init()
    {
        backend = std::make_unique<TestBackend>();
        // Has to be running before its origin is handed to the API client below.
        QVERIFY(backend->start());
        auth = std::make_unique<TestBackendAuth>(*backend);
        TestAccount account;
        account.id = 7;
        // The account used by the tests that need no email code; its password has ten characters,
        // well past the minimum of eight.
        account.employeeNo = QStringLiteral("E007");
        account.password = QStringLiteral("password-7");
        account.displayName = QStringLiteral("赵敏");
        auth->addAccount(account);

        dir = std::make_unique<QTemporaryDir>();
        storage = std::make_shared<InMemorySecureStorage>();
        session = std::make_unique<SessionController>(storage);
        ApiClientOptions options;
        options.backendOrigin = backend->origin();
        options.secureStorage = storage;
        options.applicationSupportDirectory = [path = dir->path()] { return path; };
        // One hour in milliseconds, so no periodic tick falls into the middle of a test.
        options.tickIntervalMs = 3'600'000;
        api = std::make_unique<ApiClient>(session.get(), options);
        locale = std::make_unique<LocaleController>(storage, QStringLiteral("zh-CN"));
        // Installed before the page is created, so its texts find the locale controller from the
        // start.
        LocaleScope::install(locale.get());
        // Both start-up tasks finish before the page exists, so no start-up work overlaps with the
        // sign-in under test.
        awaitTask(locale->ready());
        awaitTask(api->ready());

        window = std::make_unique<Navigator>();
        window->resize(900, 760);
        page = new LoginPage(api.get(), locale.get());
        window->setFirstPage(page);
        window->show();
        // Clicks, focus and visibility checks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The order matters: the page was given raw pointers to the API client and the locale
        // controller, so the window goes first. The scope is cleared before the locale controller
        // dies, the client goes before the session it points to, and auth goes before the backend
        // it was built on.
        window.reset();
        LocaleScope::install(nullptr);
        api.reset();
        session.reset();
        locale.reset();
        auth.reset();
        backend.reset();
        dir.reset();
    }

    void fieldCheck_data()
    {
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("pw");
        // Chooses the Return key in the password field instead of a click on the button; the next
        // column tells whether a login request is expected.
        QTest::addColumn<bool>("enter");
        QTest::addColumn<bool>("sent");

        QTest::newRow("empty") << QString() << QString() << false << false;
        // Three spaces count as an empty number, although the password alone would pass.
        QTest::newRow("blank employee number") << QStringLiteral("   ") << QStringLiteral("password-7") << false << false;
        QTest::newRow("seven characters") << QStringLiteral("E007") << QStringLiteral("passwor") << false << false;
        QTest::newRow("seven characters, Enter") << QStringLiteral("E007") << QStringLiteral("passwor") << true << false;
        // The spaces around the number are harmless here; the seven-character password is what
        // stops the attempt.
        QTest::newRow("seven characters and spaces around the number")
            << QStringLiteral(" E007 ") << QStringLiteral("1234567") << false << false;
        // The password is not trimmed: eight spaces count as eight characters and are sent.
        QTest::newRow("eight spaces") << QStringLiteral("E007") << QStringLiteral("        ") << false << true;
        // Eight is the smallest length that passes, one more than in the refused rows above.
        QTest::newRow("eight characters, Enter") << QStringLiteral("E007") << QStringLiteral("12345678") << true << true;
    }

    // The check runs before anything is sent, for the button and for Enter alike.
    void fieldCheck()
    {
        QFETCH(QString, no);
        QFETCH(QString, pw);
        QFETCH(bool, enter);
        QFETCH(bool, sent);
        fill(no, pw);
        if (enter) {
            password()->setFocus();
            QTest::keyClick(password(), Qt::Key_Return);
        } else {
            QTest::mouseClick(loginButton(), Qt::LeftButton);
        }
        waitIdle();
        // Holds for both outcomes, since the passwords that pass the field check are wrong for
        // E007 and the backend refuses them.
        QVERIFY(errorBox()->isVisibleTo(page));
        if (!sent) {
            QCOMPARE(errorShown(), kFieldCheck);
            QCOMPARE(errorLabel()->source(), kFieldCheck);
            // Gives a request sent by mistake time to arrive; a count of zero taken at once would
            // prove little.
            QTest::qWait(20);
            QCOMPARE(loginCalls(), 0);
        } else {
            QCOMPARE(loginCalls(), 1);
            QCOMPARE(errorShown(), kWrongCredentials);
            // The password goes out exactly as typed.
            QCOMPARE(js(backend->requests("POST", QStringLiteral("/api/v1/auth/login")).value(0).json()["password"]), js(Json(toStd(pw))));
        }
        // A refused attempt must leave the password in the field, spaces included.
        QCOMPARE(password()->text(), pw);
    }

    // The field labels are interface texts (the first words a newcomer reads): they read in the
    // display language and follow a switch of it.
    void fieldLabelsFollowTheLanguage()
    {
        auto *employee = page->findChild<QLabel *>(QStringLiteral("employeeNoLabel"));
        auto *pass = page->findChild<QLabel *>(QStringLiteral("passwordLabel"));
        QVERIFY(employee && pass);
        QCOMPARE(employee->text(), QStringLiteral("工号"));
        QCOMPARE(pass->text(), QStringLiteral("密码"));
        awaitTask(locale->setLanguage(QStringLiteral("en")));
        // The first label is polled and the second compared at once, so both have to change in the
        // same update.
        QTRY_COMPARE(employee->text(), QStringLiteral("Employee ID"));
        QCOMPARE(pass->text(), QStringLiteral("Password"));
        // A second switch, from English to French, shows that the labels go on following and do
        // not just change once.
        awaitTask(locale->setLanguage(QStringLiteral("fr")));
        QTRY_COMPARE(employee->text(), QStringLiteral("Matricule"));
        QCOMPARE(pass->text(), QStringLiteral("Mot de passe"));
    }

    void signInFillsTheSessionWithTheDisplayLanguage()
    {
        // Chosen before signing in, so that both the button text and the locale in the request can
        // show it.
        awaitTask(locale->setLanguage(QStringLiteral("fr")));
        fill(QStringLiteral(" E007 "), QStringLiteral("password-7"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        // These checks follow the click without waiting, so the page must enter the submitting
        // state and lock its controls at once, not when the request goes out.
        QVERIFY(page->isSubmitting());
        QVERIFY(!loginButton()->isEnabled());
        QVERIFY(!registrationButton()->isEnabled());
        QVERIFY(!employeeNo()->isEnabled() && !password()->isEnabled());
        QCOMPARE(loginButton()->text(), QStringLiteral("Connexion en cours"));
        QTRY_VERIFY(session->isSignedIn());
        // The default user keeps the comparison defined even when the session holds none.
        QCOMPARE(session->user().value_or(SessionUser()).id, 7);
        const Json body = backend->requests("POST", QStringLiteral("/api/v1/auth/login")).first().json();
        // Typed as " E007 " and sent as "E007": the number is trimmed, unlike the password.
        QCOMPARE(js(body["employeeNo"]), js(Json("E007")));
        QCOMPARE(js(body["locale"]), js(Json("fr")));
        // The session is filled before the attempt has fully ended, so the controls are checked
        // after this wait.
        waitIdle();
        QVERIFY(!page->errorText());
        QVERIFY(loginButton()->isEnabled());
    }

    void failuresShowTheirMessage_data()
    {
        QTest::addColumn<int>("fault"); // 0 wrong password, 1 backend message with another code, 2 no network, 3 dropped
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << 0 << kWrongCredentials;
        QTest::newRow("other code") << 1 << QStringLiteral("账号已停用");
        // A failed connection reads as a sentence of ours, never the toolkit's English text.
        QTest::newRow("no network") << 2 << QStringLiteral("网络连接失败，请检查网络后重试");
        QTest::newRow("connection dropped mid-reply") << 3 << QStringLiteral("网络连接失败，请检查网络后重试");
    }

    void failuresShowTheirMessage()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        // Hides the helper of the same name, which is why the field is reached through this->
        // further down.
        QString password = QStringLiteral("password-7");
        if (fault == 0) password = QStringLiteral("password-x");
        // The message is shown as the backend sent it, whatever code comes with it.
        if (fault == 1)
            backend->injectFault(QStringLiteral("/api/v1/auth/login"),
                                 TestFault::status(403, Json{{"message", "账号已停用"}, {"code", "ACCOUNT_DISABLED"}}));
        // Stopped after init has finished, so the client is ready and it is the login request
        // itself that fails to connect.
        if (fault == 2) backend->stop();
        // The reply starts and then breaks off; the user should read the same sentence as with no
        // connection at all.
        if (fault == 3) backend->injectFault(QStringLiteral("/api/v1/auth/login"), TestFault::dropMidBody());
        fill(QStringLiteral("E007"), password);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        waitIdle();
        QVERIFY(page->errorText());
        QCOMPARE(errorShown(), message);
        // The source stays in the Chinese original, while text() gives the wording in the display
        // language, as the English check below shows.
        QCOMPARE(errorLabel()->source(), message);
        if (fault == 3) {
            // Translated like every other interface text.
            awaitTask(locale->setLanguage(QStringLiteral("en")));
            QTRY_COMPARE(errorLabel()->text(), QStringLiteral("Network connection failed. Check your network and try again."));
        }
        QVERIFY(!session->isSignedIn());
        // None of these failures may be taken for a request to confirm a new device.
        QVERIFY(!dialog());
        // Fields keep their contents; a new attempt clears the box while it runs.
        QCOMPARE(employeeNo()->text(), QStringLiteral("E007"));
        QCOMPARE(this->password()->text(), password);
    }

    void newDeviceIsConfirmedWithTheEmailCode()
    {
        addNewDeviceAccount();
        // The code is a JSON number here, yet the field has to show it as the text 246810, and
        // just in development builds.
        serveDeviceCode(Json{{"destination", "v***@dev.invalid"}, {"debugCode", 246810}});
        fill(QStringLiteral("verify01"), QStringLiteral("password-40"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        // Appears after two round trips: the login that asks for a code, then the device-code
        // request.
        QTRY_VERIFY(dialog());
        // The attempt is still under way while the dialog is open.
        QVERIFY(page->isSubmitting());
        QVERIFY(!loginButton()->isEnabled());
        QCOMPARE(loginButton()->text(), QStringLiteral("正在登录"));
        // The destination from the reply is put into the message; plain() turns the template into
        // the text a user reads.
        QCOMPARE(TemplateText::plain(dialog()->findChild<Text *>(QStringLiteral("deviceDialogMessage"))->source()),
                 QStringLiteral("验证码已发送至 v***@dev.invalid。"));
        const Json codeRequest = backend->requests("POST", QStringLiteral("/api/v1/auth/device-code")).value(0).json();
        QCOMPARE(js(codeRequest["employeeNo"]), js(Json("verify01")));
        // The interface runs in zh-CN, but the request carries the short form zh.
        QCOMPARE(js(codeRequest["locale"]), js(Json("zh")));
#ifdef TAVIK_DEVELOPMENT_BUILD
        QCOMPARE(dialog()->codeField()->text(), QStringLiteral("246810"));
#else
        QVERIFY(dialog()->codeField()->text().isEmpty());
#endif
        // The surrounding spaces must be trimmed, since the request is later compared with
        // "246810".
        dialog()->codeField()->setText(QStringLiteral(" 246810 "));
        QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("deviceDialogConfirmButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(session->isSignedIn());
        waitIdle();
        QVERIFY(!page->errorText());
        const auto logins = backend->requests("POST", QStringLiteral("/api/v1/auth/login"));
        // The first login goes without a code and the second repeats it with emailCode added as
        // text.
        QCOMPARE(logins.size(), 2);
        QVERIFY(!logins.first().json().contains("emailCode"));
        QCOMPARE(js(logins.last().json()["emailCode"]), js(Json("246810")));
    }

    void endingTheDialogWithoutACodeIsSilent_data()
    {
        QTest::addColumn<int>("how"); // 0 cancel, 1 click beside, 2 confirm with spaces
        QTest::newRow("cancel") << 0;
        QTest::newRow("click beside") << 1;
        QTest::newRow("blank code") << 2;
    }

    void endingTheDialogWithoutACodeIsSilent()
    {
        QFETCH(int, how);
        addNewDeviceAccount();
        serveDeviceCode(Json{{"sent", true}});
        fill(QStringLiteral("verify01"), QStringLiteral("password-40"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog());
        // The reply names no destination, so the message falls back to a general word for the
        // account's mailbox.
        QCOMPARE(TemplateText::plain(dialog()->findChild<Text *>(QStringLiteral("deviceDialogMessage"))->source()),
                 QStringLiteral("验证码已发送至 账号邮箱。"));
        QVERIFY(dialog()->codeField()->text().isEmpty());
        if (how == 0) {
            QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("deviceDialogCancelButton")),
                              Qt::LeftButton);
        } else if (how == 1) {
            QWidget *barrier = ModalBarrier::of(dialog());
            QVERIFY(barrier);
            // A point near the corner of the barrier lies beside the dialog, not on it.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // Spaces alone count as no code, so confirming ends the attempt like a cancel and
            // sends no second login.
            dialog()->codeField()->setText(QStringLiteral("   "));
            QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("deviceDialogConfirmButton")),
                              Qt::LeftButton);
        }
        waitIdle();
        // The attempt may end before the dialog object is deleted, hence the polling.
        QTRY_VERIFY(!dialog());
        QVERIFY(!page->errorText());
        QVERIFY(!errorBox()->isVisibleTo(page));
        QVERIFY(loginButton()->isEnabled());
        QCOMPARE(loginButton()->text(), QStringLiteral("登录"));
        // Just the login that asked for the code; ending the dialog must not send another.
        QCOMPARE(loginCalls(), 1);
        QVERIFY(!session->isSignedIn());
    }

    void wrongCodeAndFailedCodeRequestShowTheBackendMessage()
    {
        addNewDeviceAccount();
        fill(QStringLiteral("verify01"), QStringLiteral("password-40"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog());
        dialog()->codeField()->setText(QStringLiteral("000000"));
        QTest::mouseClick(dialog()->findChild<QPushButton *>(QStringLiteral("deviceDialogConfirmButton")),
                          Qt::LeftButton);
        waitIdle();
        QCOMPARE(errorShown(), QStringLiteral("邮箱验证码错误"));
        QCOMPARE(employeeNo()->text(), QStringLiteral("verify01"));

        // The next attempt asks for a new code; this time the request itself is refused.
        backend->injectFault(QStringLiteral("/api/v1/auth/device-code"),
                             TestFault::status(429, Json{{"message", "验证码发送过于频繁"}}));
        // The fields are not filled in again: this attempt relies on the number and password
        // having survived the failed one.
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        waitIdle();
        QCOMPARE(errorShown(), QStringLiteral("验证码发送过于频繁"));
        // One code request for each attempt, the refused one included.
        QCOMPARE(backend->count("POST", QStringLiteral("/api/v1/auth/device-code")), 2);
        // Without a code on its way there is nothing to type in, so the dialog must not open.
        QVERIFY(!dialog());
    }

    void eyeButtonWorksWhileSigningIn()
    {
        auto *eye = page->findChild<QToolButton *>(QStringLiteral("passwordVisibilityButton"));
        QCOMPARE(password()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(password()->echoMode(), QLineEdit::Normal);
        // From the keyboard as well: Tab from the password reaches it, Space toggles it.
        QVERIFY(eye->focusPolicy() & Qt::TabFocus);
        // Depends on the tab order of the page; a widget placed between the two would break it.
        QCOMPARE(password()->nextInFocusChain(), eye);
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(password()->echoMode(), QLineEdit::Password);
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(password()->echoMode(), QLineEdit::Normal);

        // Keeps the sign-in open so that the eye button can be tried in the middle of it.
        backend->injectFault(QStringLiteral("/api/v1/auth/login"), TestFault::holdHead());
        fill(QStringLiteral("E007"), QStringLiteral("password-7"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QVERIFY(page->isSubmitting());
        QVERIFY(eye->isEnabled());
        QTest::mouseClick(eye, Qt::LeftButton);
        QCOMPARE(password()->echoMode(), QLineEdit::Password);
        // A second press of the button while submitting starts nothing.
        page->submit();
        // Waits until the login has arrived and is held. The release then reports one reply, which
        // shows that the extra submit() sent nothing.
        QTRY_COMPARE(backend->heldReplies(), 1);
        QCOMPARE(backend->releaseHeldReplies(), 1);
        QTRY_VERIFY(session->isSignedIn());
        waitIdle();
        QCOMPARE(loginCalls(), 1);
    }

    void registrationOpensOnTheNavigator()
    {
        QTest::mouseClick(registrationButton(), Qt::LeftButton);
        // The login page plus the registration page on top of it.
        QCOMPARE(window->depth(), 2);
        QCOMPARE(window->currentPage()->objectName(), QStringLiteral("registrationPage"));
        QVERIFY(window->pop());
        // Going back must reveal the same login page object, not a new one.
        QCOMPARE(window->currentPage(), page.data());
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
