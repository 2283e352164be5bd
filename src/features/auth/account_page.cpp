/*
 * Builds the signed-in user's account page and runs the dialogs and requests started from it. The
 * constructor draws the page at once and, for a user manager, starts load(), which fetches the
 * accounts and draws the page again. A tap on a tile or a menu entry starts a detached coroutine
 * that shows a dialog or pushes another page. Confirmed writes pass through runOnline(), which
 * reports the outcome and can end in a new load(). The drawing depends on the session's rights
 * plus m_users and m_error, so a change to those two shows only after rebuild(). The coroutines
 * check a PageGuard after an await before they touch the page again.
 */
#include "features/auth/account_page.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/text/avatar_character.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "features/auth/admin/authorization_admin_page.h"
#include "features/auth/login_devices_page.h"
#include "features/auth/operation_history_page.h"
#include "features/auth/permission_application_approval_page.h"
#include "features/auth/registration_approval_page.h"
#include "features/auth/permission_application_page.h"
#include "features/communication/contacts_page.h"
#include "widgets/session_names.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHash>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace tavik {

namespace {

// Awaited after a dialog with text fields has closed and before the request is sent. toggleUser()
// has no fields to read and goes on without this pause.
QCoro::Task<> releaseDelay()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(admin::dialogReleaseDelayMs));
}

// Appends a caption and a line edit to the dialog's content. Adding them to the layout puts them
// under the dialog's ownership, so the returned pointer is good only while the dialog exists.
// Callers therefore copy the text out in the closing callback and don't read the field after the
// await.
QLineEdit *dialogField(PromptDialog *dialog, const QString &label, const QString &objectName, bool obscured)
{
    auto *title = admin::label(label, 12, 600, Theme::Muted);
    dialog->contentLayout()->addWidget(title);
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    if (obscured) edit->setEchoMode(QLineEdit::Password);
    dialog->contentLayout()->addWidget(edit);
    return edit;
}

// Draws the name's character on a round ground. The radius is half the fixed size: 52 gives a
// radius of 26 and text of 21.84, 40 gives 20 and 16.8.
QLabel *avatar(const QString &name, const QColor &ground, const QColor &ink, int size)
{
    auto *l = new RawText(avatarCharacter(name, QStringLiteral("?")));
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    Theme::setTextSize(l, size * 0.42, 800);
    // The two-argument arg() fills %1 and %2 in one pass, which leaves %3 for the radius.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                         .arg(ground.name(), ink.name())
                         .arg(size / 2));
    return l;
}

// The keys must match those in tiles(); a key without an entry here gets the Info symbol.
AdminSymbols::Shape tileShape(const QString &key)
{
    using S = AdminSymbols::Shape;
    static const QHash<QString, S> shapes{
        {QStringLiteral("contacts"), S::People},   {QStringLiteral("registrations"), S::Badge},
        {QStringLiteral("apply"), S::Shield},      {QStringLiteral("approvals"), S::Check},
        {QStringLiteral("authorization"), S::Admin}, {QStringLiteral("history"), S::History},
        {QStringLiteral("devices"), S::Machine},   {QStringLiteral("password"), S::Edit},
    };
    return shapes.value(key, S::Info);
}

} // namespace

// The list order is the order on the page. A key is also looked up in tileShape(),
// visibleTileKeys() and makePage(), so a new tile needs a look at all three: left out of them, it
// gets the Info symbol, is shown to everybody and opens nothing.
const QList<AccountPage::Tile> &AccountPage::tiles()
{
    static const QList<Tile> list{
        {QStringLiteral("contacts"), QStringLiteral("工作通讯录与消息"), QStringLiteral("查看同厂联系人手机号，发送简单工作消息")},
        {QStringLiteral("registrations"), QStringLiteral("注册与角色审批"), QStringLiteral("核对手机号、所属组织和基础角色")},
        {QStringLiteral("apply"), QStringLiteral("申请额外权限"), QStringLiteral("查看自己已有权限，对额外需求单独申请")},
        {QStringLiteral("approvals"), QStringLiteral("额外权限审批"), QStringLiteral("业务上级初审，权限管理员最终复核后生效")},
        {QStringLiteral("authorization"), QStringLiteral("权限与组织架构后台"),
         QStringLiteral("用户、角色、模块、数据范围、临时授权和操作日志")},
        {QStringLiteral("history"), QStringLiteral("我的操作记录"), QStringLiteral("维修、仓库、采购及物料申请历史")},
        {QStringLiteral("devices"), QStringLiteral("登录设备与地址"), QStringLiteral("查看设备、网络地址、登录位置并撤销陌生设备")},
        {QStringLiteral("password"), QStringLiteral("修改登录密码"), QStringLiteral("修改后所有设备需要重新登录")},
    };
    return list;
}

AccountPage::AccountPage(SessionController *session, ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("账号与安全"), QStringLiteral("个人资料、操作记录和账号管理"), parent),
      m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("accountPage"));
    // Draws the profile and tiles before any reply has arrived; with m_users still unset, a user
    // manager sees the progress indicator in the account section.
    rebuild();
    // Only user managers get the account section, so nobody else sends the request for the list.
    if (isAdmin()) startDetached(load());
}

// Without a session no permission is held, so the checks built on this one fail closed. The codes
// are plain ASCII, which fromLatin1() converts unchanged.
bool AccountPage::has(const char *permission) const
{
    return m_session && m_session->hasPermission(QString::fromLatin1(permission));
}

// This one right decides three things together: whether the accounts are fetched, whether
// refresh() does anything and whether rebuild() adds the account section.
bool AccountPage::isAdmin() const { return has("system.user.manage"); }

// Either right is enough. A user manager who lacks the approval right still gets the registrations
// tile, but not the approvals tile through this right.
bool AccountPage::canApproveRegistration() const
{
    return has("system.user.manage") || has("approval.center.approve");
}

bool AccountPage::canApprovePermissionApplications() const
{
    return has("approval.center.approve") || has("system.permission.manage");
}

// Any one of these rights opens the authorization tile, view-only ones included; the loop stops at
// the first that is held.
bool AccountPage::canManageAuthorization() const
{
    for (const char *p : {"system.authorization.view", "system.organization.manage", "system.user.manage", "system.role.manage",
                          "system.permission.manage", "system.module.manage", "system.audit.view"}) {
        if (has(p)) return true;
    }
    return false;
}

// Keeps the order of tiles(). Four keys depend on rights; the others, such as "apply" and
// "password", have no branch and stay visible to everyone, which is also what happens to a new key
// until it gets a branch here.
QStringList AccountPage::visibleTileKeys() const
{
    QStringList keys;
    for (const Tile &tile : tiles()) {
        bool shown = true;
        if (tile.key == QLatin1String("contacts")) shown = has("communication.contact.view");
        else if (tile.key == QLatin1String("registrations")) shown = canApproveRegistration();
        else if (tile.key == QLatin1String("approvals")) shown = canApprovePermissionApplications();
        else if (tile.key == QLatin1String("authorization")) shown = canManageAuthorization();
        if (shown) keys.append(tile.key);
    }
    return keys;
}

// Refused when nobody is signed in and for the own account. A super administrator's password can
// be reset only by another super administrator; for other accounts this check adds no limit, since
// the card is drawn for user managers only.
bool AccountPage::canResetPassword(const ManagedUser &user) const
{
    const SessionUser *me = m_session && m_session->user() ? &*m_session->user() : nullptr;
    if (!me) return false;
    // The own password is changed with the current one (the change-password tile).
    if (user.id == me->id) return false;
    return !user.isSuperAdministrator() || me->superAdmin;
}

// Follows the same rule as canResetPassword(). Refusing the own account keeps users from disabling
// the account they are signed in with.
bool AccountPage::canToggle(const ManagedUser &user) const
{
    const SessionUser *me = m_session && m_session->user() ? &*m_session->user() : nullptr;
    if (!me || user.id == me->id) return false;
    return !user.isSuperAdministrator() || me->superAdmin;
}

bool AccountPage::isValidPhone(const QString &phone)
{
    // The pattern is compiled once and anchored at both ends, so letters or a second "+" make the
    // match fail.
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,20}$"));
    // Works on a copy, so the field keeps its spaces and hyphens. "+12 345-678" becomes
    // "+12345678", which has 8 digits and passes; "1234-567" has 7 and fails.
    QString stripped = phone;
    stripped.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    return pattern.match(stripped).hasMatch();
}

void AccountPage::refresh()
{
    if (isAdmin()) startDetached(load());
}

// Fetches the accounts and redraws the page on success and on failure alike. A missing client is
// thrown as an error too, so it ends up on the error card like a failed request.
QCoro::Task<> AccountPage::load()
{
    PageGuard<AccountPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        Json reply = co_await m_api->getOnlineJson(QStringLiteral("/api/v1/admin/users"));
        if (!guard) co_return;
        if (!reply.is_array()) jsonread::failType("users", "list");
        // Collected in a local list first: if a later entry throws, m_users keeps the result of
        // the previous load instead of half a new one.
        QList<ManagedUser> users;
        for (const Json &item : reply) {
            if (!item.is_object()) jsonread::failType("users", "list of objects");
            users.append(ManagedUser::fromJson(item));
        }
        m_users = std::move(users);
        // An earlier error is dropped only after a complete read. rebuild() looks at m_error
        // before m_users, so a leftover error would hide the new accounts.
        m_error.reset();
    } catch (...) {
        // The failure may arrive after the page has gone, so the guard is checked here as well
        // before m_error is written.
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Shared last step of the writes on this page. The action is a parameter by value, so it lives in
// this coroutine's frame until the work is done. That matters because the actions are lambda
// coroutines: they read their captures from the lambda object, which must outlive their own
// suspension.
QCoro::Task<> AccountPage::runOnline(std::function<QCoro::Task<>(ApiClient *)> action, QString success, bool reload)
{
    PageGuard<AccountPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        co_await action(m_api.data());
        if (!guard) co_return;
        admin::showAdminMessage(this, success);
    } catch (...) {
        if (!guard) co_return;
        admin::showAdminMessage(this, failureText(std::current_exception()));
        // A failed write ends here, without a reload, so the accounts on screen stay as they were.
        co_return;
    }
    // Runs after the success message. load() puts its own failure on the page, so a failed reload
    // doesn't turn the reported success into an error.
    if (reload) co_await load();
}

// Creates the page behind a tile without a parent, so the caller is responsible for it. Returns
// nullptr for "password", which openTile() handles as a dialog, and for unknown keys.
QWidget *AccountPage::makePage(const QString &key) const
{
    if (key == QLatin1String("contacts")) return new ContactsPage(m_api, m_session);
    if (key == QLatin1String("authorization")) return new AuthorizationAdminPage(m_api, m_session);
    if (key == QLatin1String("apply")) return new PermissionApplicationPage(m_api);
    if (key == QLatin1String("approvals")) return new PermissionApplicationApprovalPage(m_api);
    if (key == QLatin1String("registrations")) return new RegistrationApprovalPage(m_api);
    if (key == QLatin1String("devices")) return new LoginDevicesPage(m_api);
    if (key == QLatin1String("history")) return new OperationHistoryPage(m_session, m_api);
    return nullptr;
}

QCoro::Task<> AccountPage::openTile(QString key)
{
    // The password entry has no page of its own and must be taken out before makePage(), which
    // would return nullptr for it.
    if (key == QLatin1String("password")) {
        co_await changePassword();
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    QWidget *page = makePage(key);
    if (!navigator || !page) {
        // Without a navigator the new page has no owner and has to be deleted here; when
        // makePage() returned nullptr, the delete does nothing.
        delete page;
        co_return;
    }
    co_await navigator->push(page);
}

// Takes the account by value: the coroutine waits for an answer and a request, and a reload in
// that time may replace the list the card was drawn from.
QCoro::Task<> AccountPage::toggleUser(ManagedUser user)
{
    PageGuard<AccountPage> guard(this);
    // Fixes the direction once, so the question, the request and the success message agree. For an
    // active account the dialog asks about disabling and the body carries "active": false.
    const bool wasActive = user.active;
    auto *dialog = new PromptDialog(wasActive ? QStringLiteral("停用账号？") : QStringLiteral("启用账号？"));
    dialog->setObjectName(QStringLiteral("userToggleDialog"));
    auto *text = new RawText(TemplateText::fill(wasActive ? QStringLiteral("停用后 %1 不能登录，现有刷新令牌也会被撤销。")
                                                          : QStringLiteral("启用后 %1 可以继续登录。"),
                                                user.displayName));
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("userToggleCancel"), 0);
    dialog->addButton(QStringLiteral("确认"), ButtonVariant::Filled, QStringLiteral("userToggleConfirm"), 1);
    const int code = co_await PromptDialog::present(this, dialog);
    // Only the confirm button yields 1; cancel gives 0, and any other code is treated as a refusal
    // as well.
    if (!guard || code != 1) co_return;
    const QString path = QStringLiteral("/api/v1/admin/users/") + apipath::segment(user.id) + QStringLiteral("/active");
    Json body = Json::object();
    body["active"] = !wasActive;
    // Path and body are captured by value because the action is moved into runOnline() and runs
    // from there.
    std::function<QCoro::Task<>(ApiClient *)> action = [path, body](ApiClient *api) -> QCoro::Task<> {
        co_await api->postOnlineJson(path, body);
    };
    co_await runOnline(std::move(action), wasActive ? QStringLiteral("账号已停用") : QStringLiteral("账号已启用"), true);
}

// Asks for a new password for another account and posts it. The account is held by value, since
// the page may be redrawn while the dialog is open.
QCoro::Task<> AccountPage::resetPassword(ManagedUser user)
{
    PageGuard<AccountPage> guard(this);
    auto *dialog = new PromptDialog(QList<MixedText::Piece>{
        MixedText::ui(TemplateText::fill(QStringLiteral("重置 %1 的密码"), user.displayName))});
    dialog->setObjectName(QStringLiteral("resetPasswordDialog"));
    QLineEdit *password = dialogField(dialog, QStringLiteral("新密码（至少10位）"), QStringLiteral("resetPasswordField"), true);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("resetPasswordCancel"), 0);
    dialog->addButton(QStringLiteral("确认重置"), ButtonVariant::Filled, QStringLiteral("resetPasswordConfirm"), 1);
    // An empty text means the field is valid. The length is taken from the untrimmed text: 9
    // characters give the message, 10 pass, and spaces count.
    dialog->checkField(password, [password] {
        return password->text().size() < MinPasswordLength ? QStringLiteral("新密码至少需要 10 位") : QString();
    });
    QString typed;
    // The callback writes to a local of this coroutine. The reference holds because the coroutine
    // stays suspended in its frame until the dialog's task is done. Copying the text here means
    // the field isn't needed after closing.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&typed, password](int code) {
        if (code == 1) typed = password->text();
        return QVariant(code);
    });
    const QVariant code = co_await std::move(shown);
    co_await releaseDelay();
    // The guard comes first: the page may have gone during the dialog or the delay that followed.
    // An answer other than 1 sends nothing.
    if (!guard || code.toInt() != 1) co_return;
    const QString path = QStringLiteral("/api/v1/admin/users/") + apipath::segment(user.id) + QStringLiteral("/reset-password");
    Json body = Json::object();
    body["newPassword"] = toStd(typed);
    std::function<QCoro::Task<>(ApiClient *)> action = [path, body](ApiClient *api) -> QCoro::Task<> {
        co_await api->postOnlineJson(path, body);
    };
    // No reload, because the account cards show nothing that depends on the password.
    co_await runOnline(std::move(action), QStringLiteral("密码已重置，该账号需要重新登录"), false);
}

// Collects the data of a new account in one dialog, posts it, and reloads so that the new account
// appears in the list.
QCoro::Task<> AccountPage::createUser()
{
    PageGuard<AccountPage> guard(this);
    auto *dialog = new PromptDialog(QStringLiteral("新建账号"));
    dialog->setObjectName(QStringLiteral("createUserDialog"));
    QLineEdit *employeeNo = dialogField(dialog, QStringLiteral("工号（唯一）"), QStringLiteral("createUserEmployeeNo"), false);
    QLineEdit *name = dialogField(dialog, QStringLiteral("姓名"), QStringLiteral("createUserName"), false);
    QLineEdit *email = dialogField(dialog, QStringLiteral("邮箱（新设备登录验证）"), QStringLiteral("createUserEmail"), false);
    // A hint for input methods such as on-screen keyboards; it doesn't validate what is typed.
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QLineEdit *phone = dialogField(dialog, QStringLiteral("手机号（必填）"), QStringLiteral("createUserPhone"), false);
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *phoneHelp = admin::label(QStringLiteral("手机号仅用于联系，登录验证只使用邮箱"), 11, 400, Theme::Muted);
    dialog->contentLayout()->addWidget(phoneHelp);
    dialog->contentLayout()->addWidget(admin::label(QStringLiteral("人员属性（必选）"), 12, 600, Theme::Muted));
    auto *origin = new QComboBox;
    origin->setObjectName(QStringLiteral("createUserOrigin"));
    // The visible text is for the user, while the second argument is the code sent as
    // "workforceOrigin". A combo box selects its first entry by itself, so CHINESE is the value if
    // the user changes nothing.
    origin->addItem(QStringLiteral("中方（现场领导/负责人）"), QStringLiteral("CHINESE"));
    origin->addItem(QStringLiteral("属地（主要作业人员）"), QStringLiteral("LOCAL"));
    dialog->contentLayout()->addWidget(origin);
    dialog->contentLayout()->addWidget(admin::label(QStringLiteral("角色"), 12, 600, Theme::Muted));
    auto *role = new QComboBox;
    role->setObjectName(QStringLiteral("createUserRole"));
    // The same split as above: the label is shown and the code is sent as "role".
    for (const QString &c : ManagedUser::roleCodes()) role->addItem(ManagedUser::roleLabelOf(c), c);
    dialog->contentLayout()->addWidget(role);
    QLineEdit *password = dialogField(dialog, QStringLiteral("初始密码（至少10位）"), QStringLiteral("createUserPassword"), true);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("createUserCancel"), 0);
    dialog->addButton(QStringLiteral("创建"), ButtonVariant::Filled, QStringLiteral("createUserConfirm"), 1);
    // Of the typed fields, only the phone and the password are checked in this dialog. The phone
    // check ignores spaces and hyphens, but the text is sent as it was typed.
    dialog->checkField(phone, [phone] {
        return isValidPhone(phone->text()) ? QString() : QStringLiteral("请填写正确的手机号，可包含国际区号");
    });
    dialog->checkField(password, [password] {
        return password->text().size() < MinPasswordLength ? QStringLiteral("初始密码至少需要 10 位") : QString();
    });

    struct Values {
        QString employeeNo, name, email, phone, origin, role, password;
    };
    // Stays empty unless the dialog closes with 1, so a single test afterwards tells a
    // confirmation from any other way of closing.
    std::optional<Values> values;
    QCoro::Task<QVariant> shown =
        ModalBarrier::showDialog(this, dialog, [&values, employeeNo, name, email, phone, origin, role, password](int code) {
            // Reads all inputs at closing time, so nothing after the await uses the dialog's
            // widgets. The combo boxes supply their codes through currentData(), not their visible
            // labels.
            if (code == 1)
                values = Values{employeeNo->text(), name->text(), email->text(), phone->text(),
                                origin->currentData().toString(), role->currentData().toString(), password->text()};
            return QVariant(code);
        });
    co_await std::move(shown);
    co_await releaseDelay();
    if (!guard || !values) co_return;
    Json body = Json::object();
    body["employeeNo"] = toStd(values->employeeNo);
    body["displayName"] = toStd(values->name);
    body["emailAddress"] = toStd(values->email);
    body["phoneNumber"] = toStd(values->phone);
    body["role"] = toStd(values->role);
    body["workforceOrigin"] = toStd(values->origin);
    body["password"] = toStd(values->password);
    std::function<QCoro::Task<>(ApiClient *)> action = [body](ApiClient *api) -> QCoro::Task<> {
        co_await api->postOnlineJson(QStringLiteral("/api/v1/admin/users"), body);
    };
    co_await runOnline(std::move(action), QStringLiteral("账号已创建"), true);
}

// Changes the own password, for which the current one has to be given. It goes through the
// client's changePassword() call instead of a path built here, and it is the route for the own
// account, which canResetPassword() refuses.
QCoro::Task<> AccountPage::changePassword()
{
    PageGuard<AccountPage> guard(this);
    auto *dialog = new PromptDialog(QStringLiteral("修改登录密码"));
    dialog->setObjectName(QStringLiteral("changePasswordDialog"));
    QLineEdit *current = dialogField(dialog, QStringLiteral("当前密码"), QStringLiteral("changePasswordCurrent"), true);
    QLineEdit *next = dialogField(dialog, QStringLiteral("新密码（至少10位）"), QStringLiteral("changePasswordNew"), true);
    QLineEdit *again = dialogField(dialog, QStringLiteral("再次输入新密码"), QStringLiteral("changePasswordAgain"), true);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("changePasswordCancel"), 0);
    dialog->addButton(QStringLiteral("确认修改"), ButtonVariant::Filled, QStringLiteral("changePasswordConfirm"), 1);
    // One sentence for both rules: under the new password when it is short, else under a
    // repetition that differs.
    static const QString mismatch = QStringLiteral("新密码至少 10 位，且两次输入必须一致");
    // The static text needs no capture. The two checks exclude each other: with 9 characters here
    // the message stands under this field alone, even if the repetition differs.
    dialog->checkField(next, [next] { return next->text().size() < MinPasswordLength ? mismatch : QString(); });
    // With 10 characters above and 9 of them repeated below, the first field passes and the
    // message appears here.
    dialog->checkField(again, [next, again] {
        return next->text().size() >= MinPasswordLength && again->text() != next->text() ? mismatch : QString();
    });
    struct Values {
        QString current, next;
    };
    std::optional<Values> values;
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&values, current, next](int code) {
        if (code == 1) values = Values{current->text(), next->text()};
        return QVariant(code);
    });
    co_await std::move(shown);
    co_await releaseDelay();
    if (!guard || !values) co_return;
    // Plain copies for the action to capture by value, because it runs inside runOnline() and must
    // not refer to the locals of this function.
    const QString oldPassword = values->current;
    const QString newPassword = values->next;
    std::function<QCoro::Task<>(ApiClient *)> action = [oldPassword, newPassword](ApiClient *api) -> QCoro::Task<> {
        co_await api->changePassword(oldPassword, newPassword);
    };
    co_await runOnline(std::move(action), QStringLiteral("密码已修改，请重新登录"), false);
}

// Also works without a signed-in user: the name is then empty, the line with number, origin and
// role is left out, and the phone row shows its placeholder.
QWidget *AccountPage::profileCard() const
{
    const SessionUser *me = m_session && m_session->user() ? &*m_session->user() : nullptr;
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QString name = me ? me->displayName : QString();
    row->addWidget(avatar(name, QColor(Theme::BrandBlue), Qt::white, 52), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameLabel = admin::raw(name, 18, 800);
    nameLabel->setObjectName(QStringLiteral("accountName"));
    texts->addWidget(nameLabel);
    if (me) {
        // Split into pieces so that entered data, such as the employee number, is marked raw and
        // labels are marked as interface text.
        auto *line = new MixedText({MixedText::raw(me->employeeNo + QStringLiteral(" · ")),
                                    MixedText::ui(ManagedUser::workforceOriginLabel(me->workforceOrigin)),
                                    MixedText::raw(QStringLiteral(" · ")), sessionnames::role(*m_session)});
        Theme::setTextSize(line, 13, 400);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
        line->setObjectName(QStringLiteral("accountLine"));
        texts->addWidget(line);
    }
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(6);
    auto *phoneIcon = new QLabel;
    phoneIcon->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Info, 16, QColor(Theme::Muted)));
    phoneRow->addWidget(phoneIcon);
    // An unset number and an empty one both count as missing.
    const bool hasPhone = me && me->phoneNumber && !me->phoneNumber->isEmpty();
    QLabel *phone = hasPhone ? admin::raw(*me->phoneNumber, 13) : admin::label(QStringLiteral("手机号待补充"), 13, 400, Theme::Muted);
    phone->setObjectName(QStringLiteral("accountPhone"));
    // Only a real number can be selected for copying; the placeholder cannot.
    if (hasPhone) phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    phoneRow->addWidget(phone, 1);
    texts->addLayout(phoneRow);
    row->addLayout(texts, 1);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("accountProfile"));
    return card;
}

QWidget *AccountPage::tileCard(const Tile &tile)
{
    OpsCard *card = admin::linkCard(tileShape(tile.key), 24, tile.title, 700, tile.subtitle,
                                    QStringLiteral("accountTile_") + tile.key);
    // The handler keeps its own copy of the key and doesn't depend on the tile reference after
    // this function returns.
    const QString key = tile.key;
    connect(card, &OpsCard::tapped, this, [this, key] { startDetached(openTile(key)); });
    return card;
}

// Draws one account with its action menu. The id is part of the object names, so account 42 gives
// "user_42" and "userMenu_42", and widgets of different accounts can be told apart.
QWidget *AccountPage::userCard(const ManagedUser &user)
{
    const QString id = QString::number(user.id);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // An active account gets a green avatar, a disabled one a grey avatar.
    row->addWidget(avatar(user.displayName, user.active ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xE0, 0xE0, 0xE0),
                          user.active ? QColor(0x2E, 0x7D, 0x32) : QColor(Theme::Muted), 40),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(admin::raw(user.displayName, 15, 800));
    auto *line = admin::mixed({MixedText::raw(user.employeeNo + QStringLiteral(" · ")),
                               MixedText::ui(ManagedUser::workforceOriginLabel(user.workforceOrigin)), MixedText::raw(QStringLiteral(" · ")),
                               MixedText::ui(user.roleLabel())},
                              12, 400, Theme::Muted);
    line->setObjectName(QStringLiteral("userLine_") + id);
    texts->addWidget(line);
    // "未填写" stands for a value that wasn't filled in and is interface text; a real address or
    // number is data and is passed on raw.
    const auto shownValue = [](const QString &value) {
        return value == QStringLiteral("未填写") ? MixedText::ui(value) : MixedText::raw(value);
    };
    auto *email = admin::mixed({MixedText::ui(QStringLiteral("邮箱：")), shownValue(user.emailAddress)}, 12, 400, Theme::Muted);
    email->setObjectName(QStringLiteral("userEmail_") + id);
    texts->addWidget(email);
    auto *phone = admin::mixed({MixedText::ui(QStringLiteral("手机号：")), shownValue(user.phoneNumber)}, 12, 400, Theme::Muted);
    phone->setObjectName(QStringLiteral("userPhone_") + id);
    texts->addWidget(phone);
    row->addLayout(texts, 1);

    auto *more = new QToolButton;
    more->setObjectName(QStringLiteral("userMenu_") + id);
    more->setAutoRaise(true);
    more->setText(QStringLiteral("⋮"));
    Tooltip::set(more, QStringLiteral("更多操作"));
    // Named with the account it acts on.
    TranslatedProperty::bind(more, "accessibleName", TemplateText::fill(QStringLiteral("账号操作：%1"), user.displayName));
    more->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu() doesn't take ownership, so the button is made the parent to delete
    // the menu along with the card.
    auto *menu = new QMenu(more);
    QAction *reset = menu->addAction(TranslationRuntime::translateActive(QStringLiteral("重置密码")));
    reset->setObjectName(QStringLiteral("userReset_") + id);
    // A forbidden action stays in the menu but is disabled. The state is worked out when the card
    // is built and changes only with the next rebuild().
    reset->setEnabled(canResetPassword(user));
    // Captures a copy of the account, because the reference passed in belongs to a list that
    // load() replaces.
    connect(reset, &QAction::triggered, this, [this, user] { startDetached(resetPassword(user)); });
    QAction *toggle =
        menu->addAction(TranslationRuntime::translateActive(user.active ? QStringLiteral("停用账号") : QStringLiteral("启用账号")));
    toggle->setObjectName(QStringLiteral("userToggle_") + id);
    toggle->setEnabled(canToggle(user));
    connect(toggle, &QAction::triggered, this, [this, user] { startDetached(toggleUser(user)); });
    more->setMenu(menu);
    row->addWidget(more, 0, Qt::AlignTop);

    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("user_") + id);
    return card;
}

// Builds the entire content anew from the session's current rights, m_users and m_error, then
// hands it to setBody() in one step. Pointers to widgets of an earlier build should not be kept
// across a call.
void AccountPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    column->addWidget(profileCard());
    const QStringList visible = visibleTileKeys();
    for (const Tile &tile : tiles()) {
        if (visible.contains(tile.key)) column->addWidget(tileCard(tile));
    }
    if (isAdmin()) {
        auto *add = new QPushButton;
        add->setObjectName(QStringLiteral("userCreate"));
        Theme::setButtonVariant(add, ButtonVariant::Filled);
        add->setIcon(QIcon(AdminSymbols::pixmap(AdminSymbols::Shape::Plus, 18, Qt::white)));
        TranslatedProperty::bind(add, "text", QStringLiteral("新建"));
        connect(add, &QPushButton::clicked, this, [this] { startDetached(createUser()); });
        auto *header = new OpsSectionHeader(QStringLiteral("账号管理"), QString(), add);
        header->setObjectName(QStringLiteral("userSection"));
        column->addWidget(header);
        // The order matters: after a failed reload m_users can still hold the earlier accounts,
        // yet the error card with its retry is shown in their place. Neither an error nor a list
        // means that the first load is still running.
        if (m_error) {
            column->addWidget(admin::errorCard(QStringLiteral("账号管理必须联网"), *m_error, [this] { refresh(); }));
        } else if (!m_users) {
            column->addWidget(admin::progress());
        } else {
            for (const ManagedUser &user : *m_users) column->addWidget(userCard(user));
        }
    }
    // Takes up the spare height, so that a short page keeps its cards at the top.
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
