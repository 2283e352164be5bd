/*
 * Shows the account m_userId and lets a permitted administrator grant or revoke its roles and
 * personal overrides. load() fetches four replies into the members, and rebuild() turns those
 * members into a new body, so a write never edits the screen directly. A grant goes from a section
 * button through a dialog coroutine to run(), which posts it and then calls load() again; a revoke
 * goes straight to run(). load() and the two dialog coroutines test a PageGuard after waiting,
 * before they touch members. The permission checks are asked anew at each rebuild.
 */
#include "features/auth/admin/user_authorization_detail_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/ui/combo_items.h"
#include "widgets/app_bar_title.h"
#include "widgets/caption_column.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/translated_property.h"
#include "widgets/chip.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace tavik::detail {

namespace {

// How a role came to the user: the grant of an administrator in words, another source as sent.
MixedText::Piece roleSourceText(const QString &sourceType)
{
    // An empty source type also counts as an administrator's grant, so the second line of a role
    // card does not end in a bare separator.
    if (sourceType.isEmpty() || sourceType == QLatin1String("ADMIN_GRANT")) return MixedText::ui(QStringLiteral("后台授权"));
    return MixedText::raw(sourceType);
}

// Stacks a caption over an input for the dialogs. The returned box has no parent yet; the layout
// takes over the input, and the caller has to add the box to a layout of its own.
QWidget *field(const QString &label, QWidget *input)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(admin::label(label, 12, 600, Theme::Muted));
    v->addWidget(input);
    return box;
}

// Makes the add button of a section header. The object name is the caller's, so the role and
// override buttons can be told apart although they share icon and text.
QPushButton *sectionButton(const QString &name)
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    Theme::setButtonVariant(b, ButtonVariant::Text);
    b->setIcon(QIcon(AdminSymbols::pixmap(AdminSymbols::Shape::Plus, 18, QColor(Theme::BrandBlue))));
    TranslatedProperty::bind(b, "text", QStringLiteral("新增"));
    return b;
}

} // namespace

// rebuild() runs before load() so that the page has a body at once: with neither m_detail nor
// m_error set, it shows the progress view until the replies are in.
UserAuthorizationDetailPage::UserAuthorizationDetailPage(ApiClient *api, qint64 userId, SessionController *session,
                                                         QWidget *parent)
    : AdminPageFrame(QStringLiteral("用户权限"), QStringLiteral("加载中"), parent), m_api(api), m_userId(userId),
      m_session(session)
{
    setObjectName(QStringLiteral("userAuthorizationDetailPage"));
    rebuild();
    startDetached(load());
}

// Nothing is cleared first, so the present content, or the error card whose retry calls this,
// stays on screen until load() has finished and rebuilds.
void UserAuthorizationDetailPage::refresh()
{
    startDetached(load());
}

// Session and signed-in user may both be absent, and either case gives false, so a page without a
// session offers no super administrator rights.
bool UserAuthorizationDetailPage::isSuperAdmin() const
{
    return m_session && m_session->user() && m_session->user()->superAdmin;
}

bool UserAuthorizationDetailPage::isOwnAccount() const
{
    return m_session && m_session->user() && m_session->user()->id == m_userId;
}

// Nobody but a super administrator changes the rights of the account signed in here.
bool UserAuthorizationDetailPage::canManageRoles() const
{
    // The permission is asked for in each case; being a super administrator only lifts the bar on
    // one's own account. A user with id 7 who holds the permission can edit account 8, but account
    // 7 only when superAdmin is set.
    return m_session && m_session->hasPermission(QStringLiteral("system.role.manage")) && (!isOwnAccount() || isSuperAdmin());
}

// Same rule as canManageRoles() with a separate permission, so a user may be able to add overrides
// without being able to assign roles, or the reverse.
bool UserAuthorizationDetailPage::canManageOverrides() const
{
    return m_session && m_session->hasPermission(QStringLiteral("system.permission.manage")) &&
           (!isOwnAccount() || isSuperAdmin());
}

// Fetches everything the page and its dialogs need in one go. The role, organization and module
// lists are kept in members, so assignRole() and addOverride() open without a request of their
// own.
QCoro::Task<> UserAuthorizationDetailPage::load()
{
    PageGuard<UserAuthorizationDetailPage> guard(this);
    try {
        // Thrown rather than returned, so that a missing client takes the same way through the
        // catch block to the error card as a failed request.
        if (!m_api) throw std::runtime_error("no backend client");
        const QString base = admin::basePath();
        // The order is fixed: the replies are read by position below, so moving or inserting a
        // path here needs the same change to the indexes there.
        const QStringList paths{base + QStringLiteral("/users/") + apipath::segment(m_userId),
                                base + QStringLiteral("/roles"),
                                base + QStringLiteral("/organizations"),
                                base + QStringLiteral("/modules")};
        const QList<Json> replies = co_await admin::getAllOnline(m_api, paths);
        if (!guard) co_return;
        // A reply that is not an object is replaced by an empty one. m_detail then still holds a
        // value, and rebuild() leaves the progress view and shows the profile with its fallbacks.
        m_detail = replies[0].is_object() ? replies[0] : Json::object();
        m_roles = admin::maps(replies[1]);
        m_organizations = admin::maps(replies[2]);
        m_modules = admin::maps(replies[3]);
        m_error.reset();
    } catch (...) {
        // The failure may arrive after the page is gone, so the guard comes before m_error is
        // written.
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Common end of grants and revocations: posts the body and, only if that was written, loads
// everything again so that the cards show the server's state. The parameters are taken by value
// because the coroutine goes on after the caller's own variables may have ended.
QCoro::Task<> UserAuthorizationDetailPage::run(QString path, Json body, QString success)
{
    const bool written =
        co_await admin::postAndReport(this, m_api, std::move(path), std::move(body), std::move(success));
    if (written) co_await load();
}

// Lets the administrator pick a role and an organization, collects the request in the dialog's
// closing callback, and posts it through run() once the dialog has closed.
QCoro::Task<> UserAuthorizationDetailPage::assignRole()
{
    PageGuard<UserAuthorizationDetailPage> guard(this);
    // The super administrator's role is handed out only by a super administrator.
    QList<Json> roles;
    for (const Json &role : m_roles) {
        if (admin::text(role, "code") == QLatin1String("SUPER_ADMIN") && !isSuperAdmin()) continue;
        roles.append(role);
    }
    // With no role left to offer, the dialog could never be confirmed, so none is opened.
    if (roles.isEmpty()) co_return;

    auto *dialog = new PromptDialog(QStringLiteral("增加角色"));
    dialog->setObjectName(QStringLiteral("assignRoleDialog"));
    // The dialog panel follows the size hint, so the width is asked for there.
    dialog->contentLayout()->addItem(new QSpacerItem(352, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *roleBox = new QComboBox;
    roleBox->setObjectName(QStringLiteral("roleTemplate"));
    // The name is what is shown; the code travels as item data and is what the request carries.
    for (const Json &role : roles) ComboItems::addRaw(roleBox, admin::text(role, "name"), admin::text(role, "code"));
    // Nothing is chosen for the user: the first template may be the super administrator's.
    roleBox->setPlaceholderText(QStringLiteral("请选择角色模板"));
    // Adding to an empty QComboBox selects its first entry, so the selection has to be cleared
    // after the filling. Without this the box would show a role while the confirm button is
    // disabled.
    roleBox->setCurrentIndex(-1);
    auto *orgBox = new QComboBox;
    orgBox->setObjectName(QStringLiteral("roleOrganization"));
    // The invalid QVariant marks "no organization"; the closing callback turns it into a JSON null
    // for orgUnitId.
    orgBox->addItem(QStringLiteral("不限定组织"), QVariant());
    for (const Json &node : m_organizations) {
        if (admin::isTrue(node, "active"))
            ComboItems::addRaw(orgBox, admin::text(node, "unitName"), QVariant::fromValue(admin::integer(node, "id").value_or(0)));
    }
    // Prefers the first active organization to the unrestricted entry. With three active units the
    // box has four entries and index 1 is chosen; with none it has one entry and stays at index 0.
    orgBox->setCurrentIndex(orgBox->count() > 1 ? 1 : 0);
    dialog->contentLayout()->addWidget(field(QStringLiteral("角色模板"), roleBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("角色生效组织"), orgBox));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("assignRoleCancel"), 0);
    QPushButton *confirm = dialog->addButton(QStringLiteral("确认授权"), ButtonVariant::Filled, QStringLiteral("assignRoleConfirm"), 1);
    // Matches the cleared role box: the button becomes usable once currentIndexChanged reports an
    // index of 0 or more.
    confirm->setEnabled(false);
    connect(roleBox, &QComboBox::currentIndexChanged, confirm, [confirm](int index) { confirm->setEnabled(index >= 0); });

    std::optional<Json> body;
    // The callback reads the boxes while the dialog is closing and writes into body by reference.
    // body lives in this coroutine's frame, so the dialog has to be awaited before the coroutine
    // returns.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&body, roleBox, orgBox](int code) {
        // Code 1 is the confirm button. For any other code body stays empty, which is how the code
        // after the wait recognises a cancelled dialog.
        if (code == 1 && roleBox->currentIndex() >= 0) {
            const QVariant org = orgBox->currentData();
            body = Json{{"roleCode", toStd(roleBox->currentData().toString())},
                        {"orgUnitId", org.isValid() ? Json(org.toLongLong()) : Json()}};
        }
        return QVariant(code);
    });
    co_await std::move(shown);
    // The page may have been destroyed while the dialog was open, so the guard is tested before
    // m_userId is read.
    if (!guard || !body) co_return;
    co_await run(admin::basePath() + QStringLiteral("/users/") + apipath::segment(m_userId) + QStringLiteral("/roles"),
                 *body, QStringLiteral("角色已增加"));
}

// Builds an override from permission, effect, data scope and reason. The confirm button follows a
// state shared by the handlers, and the finished body goes through run() as in assignRole().
QCoro::Task<> UserAuthorizationDetailPage::addOverride()
{
    PageGuard<UserAuthorizationDetailPage> guard(this);
    QList<Json> permissions;
    for (const Json &module : m_modules) {
        // Flattens the permissions of the modules into one list. A module without such a list is
        // passed on as a JSON null.
        permissions.append(admin::maps(module.contains("permissions") ? module["permissions"] : Json()));
    }
    if (permissions.isEmpty()) co_return;

    // Holds what the handlers change while the dialog is open. scope starts as SELF without asking
    // scopeBox, and the box starts on its first entry, so the first code of
    // admin::dataScopeCodes() has to be SELF for the two to agree.
    struct State {
        QString scope = QStringLiteral("SELF");
        QList<qint64> nodes;
    };
    // Shared ownership, because the signal handlers and the closing callback each keep a copy.
    auto state = std::make_shared<State>();
    auto *dialog = new PromptDialog(QStringLiteral("个人特殊权限"));
    dialog->setObjectName(QStringLiteral("overrideDialog"));
    // The dialog panel follows the size hint, so the width is asked for there.
    dialog->contentLayout()->addItem(new QSpacerItem(392, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *permissionBox = new QComboBox;
    permissionBox->setObjectName(QStringLiteral("overridePermission"));
    for (const Json &p : permissions) ComboItems::addRaw(permissionBox, admin::text(p, "name"), admin::text(p, "code"));
    auto *effectBox = new QComboBox;
    effectBox->setObjectName(QStringLiteral("overrideEffect"));
    effectBox->addItem(QStringLiteral("额外允许"), QStringLiteral("ALLOW"));
    effectBox->addItem(QStringLiteral("明确禁止"), QStringLiteral("DENY"));
    auto *scopeBox = new QComboBox;
    scopeBox->setObjectName(QStringLiteral("overrideScope"));
    for (const QString &c : admin::dataScopeCodes()) scopeBox->addItem(admin::dataScopeLabel(c), c);
    auto *custom = new QWidget;
    custom->setObjectName(QStringLiteral("overrideCustom"));
    auto *customLayout = new QVBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(admin::label(QStringLiteral("选择自定义组织范围"), 12, 600, Theme::Muted));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    QList<Chip *> chips;
    for (const Json &node : m_organizations) {
        if (!admin::isTrue(node, "active")) continue;
        const qint64 id = admin::integer(node, "id").value_or(0);
        auto *chip = new Chip(admin::text(node, "unitName"), nullptr, true);
        chip->setObjectName(QStringLiteral("overrideNode_%1").arg(id));
        chip->elideWhenShort();
        // The id is stored on the chip so that the toggle handler can read it back from the chip
        // it captured.
        chip->setProperty("nodeId", QVariant::fromValue(id));
        chips.append(chip);
        chipRow->addWidget(chip);
        // Starts a new row after each fourth chip: nine active units give rows of four, four and
        // one. Inactive units are skipped above and do not count. The stretch keeps the chips to
        // the left.
        if (chips.size() % 4 == 0) {
            chipRow->addStretch(1);
            customLayout->addLayout(chipRow);
            chipRow = new QHBoxLayout;
            chipRow->setSpacing(6);
        }
    }
    // The last row is added even when it is empty, as after exactly eight chips or none, so that
    // its layout gets an owner.
    chipRow->addStretch(1);
    customLayout->addLayout(chipRow);
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("overrideReason"));
    // Room for two lines of text plus 18 pixels: a line spacing of 16 gives 16 * 2 + 18 = 50.
    reason->setFixedHeight(QFontMetrics(reason->font()).lineSpacing() * 2 + 18);
    dialog->contentLayout()->addWidget(field(QStringLiteral("模块操作权限"), permissionBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("授权效果"), effectBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("数据范围"), scopeBox));
    dialog->contentLayout()->addWidget(custom);
    dialog->contentLayout()->addWidget(field(QStringLiteral("授权或限制原因（必填）"), reason));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("overrideCancel"), 0);
    QPushButton *confirm = dialog->addButton(QStringLiteral("确认"), ButtonVariant::Filled, QStringLiteral("overrideConfirm"), 1);

    // Single place for the dialog's rules: a reason that is more than white space is required, and
    // a CUSTOM scope also needs at least one unit. The unit chips are shown only for CUSTOM.
    const auto update = [state, custom, confirm, reason] {
        custom->setVisible(state->scope == QLatin1String("CUSTOM"));
        confirm->setEnabled(!reason->toPlainText().trimmed().isEmpty() &&
                            (state->scope != QLatin1String("CUSTOM") || !state->nodes.isEmpty()));
    };
    // Called once by hand because no signal has fired yet; it hides the chips and disables the
    // confirm button, as the reason is still empty.
    update();
    connect(scopeBox, &QComboBox::currentIndexChanged, dialog, [state, scopeBox, update](int) {
        state->scope = scopeBox->currentData().toString();
        update();
    });
    connect(reason, &QPlainTextEdit::textChanged, dialog, update);
    for (Chip *chip : chips) {
        connect(chip, &Chip::toggled, dialog, [state, chip, update](bool checked) {
            const qint64 id = chip->property("nodeId").toLongLong();
            // The test keeps each id in the list once. Ids stay in the order they were chosen, not
            // the order of the chips.
            if (checked && !state->nodes.contains(id)) state->nodes.append(id);
            if (!checked) state->nodes.removeAll(id);
            update();
        });
    }

    std::optional<Json> body;
    QCoro::Task<QVariant> shown =
        ModalBarrier::showDialog(this, dialog, [&body, state, permissionBox, effectBox, reason](int code) {
            // No index check is needed as in assignRole(): permissions is not empty here, so
            // permissionBox has had an entry selected since it was filled.
            if (code == 1) {
                Json nodes = Json::array();
                // Changing the scope leaves chosen units in the state, so they are copied only for
                // CUSTOM. Choosing two units and then going back to SELF sends an empty array.
                if (state->scope == QLatin1String("CUSTOM")) {
                    for (qint64 id : state->nodes) nodes.push_back(id);
                }
                body = Json{{"permissionCode", toStd(permissionBox->currentData().toString())},
                            {"effect", toStd(effectBox->currentData().toString())},
                            {"dataScopeType", toStd(state->scope)},
                            {"reason", toStd(reason->toPlainText().trimmed())},
                            {"targetOrgUnitIds", nodes}};
            }
            return QVariant(code);
        });
    co_await std::move(shown);
    co_await QCoro::sleepFor(std::chrono::milliseconds(admin::dialogReleaseDelayMs));
    // Tested after both waits, since the page can go away during the dialog or during the delay.
    if (!guard || !body) co_return;
    co_await run(admin::basePath() + QStringLiteral("/users/") + apipath::segment(m_userId) + QStringLiteral("/overrides"),
                 *body, QStringLiteral("个人权限已更新"));
}

// Draws one role assignment or one override; isRole selects the id key, the texts, the permission
// check and the revoke path. Everything else is shared, so a change to the layout affects both
// kinds.
QWidget *UserAuthorizationDetailPage::assignmentCard(const Json &entry, bool isRole)
{
    const bool active = admin::isTrue(entry, "active");
    const QString id = admin::text(entry, isRole ? "assignmentId" : "overrideId");
    const QString kind = isRole ? QStringLiteral("role") : QStringLiteral("override");
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    AdminSymbols::Shape shape = AdminSymbols::Shape::Badge;
    // Anything but DENY gets the shield, and the text further down falls back to the allowing
    // effect in the same way; the two tests have to stay alike.
    if (!isRole) shape = admin::text(entry, "effect") == QLatin1String("DENY") ? AdminSymbols::Shape::Block : AdminSymbols::Shape::Shield;
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(shape, 24, QColor(active ? Theme::BrandBlue : Theme::Muted)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (isRole) {
        texts->addWidget(admin::raw(admin::text(entry, "roleName"), 14, 800));
        const QString orgUnit = admin::text(entry, "orgUnitName");
        // The unit and the source as sent are marked raw, while the fixed wording goes in as
        // interface text, so one label can mix both.
        texts->addWidget(admin::mixed({orgUnit.isEmpty() ? MixedText::ui(QStringLiteral("不限定组织")) : MixedText::raw(orgUnit),
                                       MixedText::raw(QStringLiteral(" · ")),
                                       roleSourceText(admin::text(entry, "sourceType"))},
                                      12, 400, Theme::Muted));
    } else {
        const QString effect = admin::text(entry, "effect") == QLatin1String("DENY") ? QStringLiteral("明确禁止") : QStringLiteral("额外允许");
        texts->addWidget(admin::raw(admin::text(entry, "permissionName"), 14, 800));
        texts->addWidget(admin::mixed({MixedText::ui(effect), MixedText::raw(QStringLiteral(" · ")),
                                       MixedText::ui(admin::dataScopeLabel(admin::text(entry, "dataScopeType")))},
                                      12, 400, Theme::Muted));
        auto *reason = admin::raw(admin::text(entry, "reason"), 12, 400, Theme::Muted);
        reason->setWordWrap(true);
        texts->addWidget(reason);
    }
    row->addLayout(texts, 1);
    if (!active) {
        row->addWidget(new StatusPill(QStringLiteral("已撤销"), QColor(Theme::Muted)));
    } else if (isRole ? canManageRoles() : canManageOverrides()) {
        auto *revoke = new QPushButton;
        revoke->setObjectName(QStringLiteral("revoke_%1_%2").arg(kind, id));
        Theme::setButtonVariant(revoke, ButtonVariant::Text);
        TranslatedProperty::bind(revoke, "text", QStringLiteral("撤销"));
        // For user 7 and role assignment 31 the path ends in /users/7/roles/31/revoke; an override
        // has /overrides/ in the same place.
        const QString path = admin::basePath() + QStringLiteral("/users/") + apipath::segment(m_userId) +
                             (isRole ? QStringLiteral("/roles/") : QStringLiteral("/overrides/")) + apipath::segment(id) +
                             QStringLiteral("/revoke");
        const QString success = isRole ? QStringLiteral("角色已撤销") : QStringLiteral("个人权限已撤销");
        // Path and message are captured by value, because entry is only a reference into the list
        // being drawn and may be gone when the button is clicked.
        connect(revoke, &QPushButton::clicked, this, [this, path, success] { startDetached(run(path, Json::object(), success)); });
        row->addWidget(revoke);
    }
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("assignment_%1_%2").arg(kind, id));
    card->setBackgroundColour(active ? QColor(Qt::white) : QColor(0xF1, 0xF3, 0xF5));
    return card;
}

// Builds a new list from the members on each call and hands it to setBody(). No widget of an
// earlier list is reused, so anything that must survive a reload belongs in a member.
void UserAuthorizationDetailPage::rebuild()
{
    const Json user = m_detail && m_detail->contains("user") && (*m_detail)["user"].is_object() ? (*m_detail)["user"] : Json::object();
    // Before the first successful load the title and subtitle given to the constructor stay in
    // place.
    if (m_detail) {
        const QString userName = admin::textOr(user, "displayName", QString());
        if (userName.isEmpty()) setTranslatedAppBarTitle(appBar(), QStringLiteral("用户权限"));
        else setRawAppBarTitle(appBar(), userName);
        appBar()->setSubtitle(TemplateText::fill(QStringLiteral("%1 · 权限版本 %2"), admin::text(user, "employeeNo"), admin::text(user, "permissionVersion")));
    }
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    // The error is tested first, so a failed reload hides the details of an earlier one even
    // though m_detail still holds them.
    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("加载失败"), *m_error, [this] { refresh(); }));
    } else if (!m_detail) {
        column->addWidget(admin::progress());
    } else {
        auto *profile = new QWidget;
        auto *rows = new QVBoxLayout(profile);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        auto *captions = new CaptionColumn(profile);
        const auto addRow = [rows, captions](const QString &label, const QString &value, const QString &name) {
            auto *line = new QHBoxLayout;
            auto *l = admin::label(label, 13, 400, Theme::Muted);
            captions->add(l);
            line->addWidget(l, 0, Qt::AlignTop);
            auto *v = admin::raw(value, 13, 600);
            v->setObjectName(name);
            line->addWidget(v, 1);
            rows->addLayout(line);
        };
        // addRow() shows its values raw, so the fallback words have to be translated before they
        // are passed in.
        const auto tr = [](const char *text) { return TranslationRuntime::translateActive(QString::fromUtf8(text)); };
        addRow(QStringLiteral("姓名"), admin::text(user, "displayName"), QStringLiteral("profileName"));
        addRow(QStringLiteral("工号"), admin::textOr(user, "employeeNo", tr("未填")), QStringLiteral("profileEmployeeNo"));
        addRow(QStringLiteral("手机号"), admin::textOr(user, "phoneNumber", tr("未填")), QStringLiteral("profilePhone"));
        addRow(QStringLiteral("所属组织"), admin::textOr(user, "primaryOrgUnitName", tr("未归属")), QStringLiteral("profileOrg"));
        addRow(QStringLiteral("职级"), admin::textOr(user, "jobLevelCode", tr("未设置")), QStringLiteral("profileJobLevel"));
        column->addWidget(new OpsCard(profile));

        // Stays null without the right, and the header is then given no button.
        QPushButton *addRole = nullptr;
        if (canManageRoles()) {
            addRole = sectionButton(QStringLiteral("roleAdd"));
            connect(addRole, &QPushButton::clicked, this, [this] { startDetached(assignRole()); });
        }
        column->addWidget(new OpsSectionHeader(QStringLiteral("角色与组织范围"), QString(), addRole));
        for (const Json &role : admin::maps(m_detail->contains("roles") ? (*m_detail)["roles"] : Json()))
            column->addWidget(assignmentCard(role, true));

        QPushButton *addOverride = nullptr;
        if (canManageOverrides()) {
            addOverride = sectionButton(QStringLiteral("overrideAdd"));
            // The local button has the same name as the method and hides it, so the call needs
            // this->.
            connect(addOverride, &QPushButton::clicked, this, [this] { startDetached(this->addOverride()); });
        }
        column->addWidget(new OpsSectionHeader(QStringLiteral("个人权限增减"), QString(), addOverride));
        const QList<Json> overrides = admin::maps(m_detail->contains("overrides") ? (*m_detail)["overrides"] : Json());
        // Only the overrides have a card for the empty case; without roles the header simply
        // stands alone.
        if (overrides.isEmpty()) {
            auto *none = admin::label(QStringLiteral("暂无个人额外授权或限制"), 13, 400, Theme::Muted);
            none->setObjectName(QStringLiteral("noOverrides"));
            column->addWidget(new OpsCard(none));
        }
        for (const Json &entry : overrides) column->addWidget(assignmentCard(entry, false));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik::detail
