/*
 * Shows temporary delegations as cards, creates new ones through a dialog and revokes active ones.
 * load() fetches delegations, users, modules and organisations together and stores them in
 * members; rebuild() draws the whole body from that state, and create() fills its dialog from it.
 * Creating and revoking both go through run(), which loads again after a successful post, so the
 * cards show what the server returns and are not patched locally. load() and create() hold a
 * PageGuard across their waits, because the page may be destroyed before they resume.
 */
#include "features/auth/admin/temporary_delegation_admin_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/ui/combo_items.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/translated_property.h"
#include "widgets/chip.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

namespace {

// Stacks a caption above an input. The layout makes the input a child of the returned box, so the
// caller only has to place the box in a layout of its own.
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

// Converts to UTC before formatting, so the text ends in "Z" and carries milliseconds: 16:00 at
// UTC+8 becomes 08:00:00.000Z.
QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// The add button has to exist before rebuild() runs, since rebuild() sets its enabled state. That
// first rebuild() finds neither an error nor a list and so draws the progress indicator; load()
// replaces it when the replies arrive.
TemporaryDelegationAdminPage::TemporaryDelegationAdminPage(ApiClient *api, bool canManage, QWidget *parent)
    : AdminPageFrame(QStringLiteral("临时授权"), QStringLiteral("不修改永久角色，到期自动取消"), parent), m_api(api),
      m_canManage(canManage)
{
    setObjectName(QStringLiteral("temporaryDelegationAdminPage"));
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("delegationAdd"));
    Theme::setButtonVariant(m_add, ButtonVariant::Text);
    m_add->setIcon(QIcon(AdminSymbols::pixmap(AdminSymbols::Shape::Plus, 20, QColor(Theme::BrandBlue))));
    TranslatedProperty::bind(m_add, "text", QStringLiteral("新增"));
    connect(m_add, &QPushButton::clicked, this, [this] { startDetached(create()); });
    appBar()->addAction(m_add);
    rebuild();
    startDetached(load());
}

// Maps the status code to its interface text. A delegation without the member reads as unknown,
// while a code not listed here is returned as it came, so a new server status still shows
// something.
QString TemporaryDelegationAdminPage::statusLabel(const Json &delegation)
{
    const Json *value = jsonread::member(delegation, "status");
    if (!value) return QStringLiteral("未知");
    const QString status = jsonTextForm(*value);
    if (status == QLatin1String("ACTIVE")) return QStringLiteral("生效中");
    if (status == QLatin1String("REVOKED")) return QStringLiteral("已撤销");
    if (status == QLatin1String("EXPIRED")) return QStringLiteral("已到期");
    if (status == QLatin1String("PENDING")) return QStringLiteral("未生效");
    return status;
}

QList<Json> TemporaryDelegationAdminPage::grantablePermissions(const QList<Json> &modules)
{
    QList<Json> out;
    for (const Json &module : modules) {
        if (admin::text(module, "code") == QLatin1String("SYSTEM")) continue;
        // The key is tested before it is indexed; a module without permissions passes a null Json
        // on instead.
        for (const Json &p : admin::maps(module.contains("permissions") ? module["permissions"] : Json())) {
            if (admin::isTrue(p, "active")) out.append(p);
        }
    }
    return out;
}

void TemporaryDelegationAdminPage::refresh()
{
    startDetached(load());
}

// Fills the four lists from one combined request and redraws. Either all of them are replaced or
// none is: on failure the earlier lists stay in the members and only the error text changes. Both
// outcomes end in rebuild().
QCoro::Task<> TemporaryDelegationAdminPage::load()
{
    PageGuard<TemporaryDelegationAdminPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        const QString base = admin::basePath();
        // The order matters: the replies are read below by position, so a path added or moved here
        // needs the matching index changed.
        const QStringList paths{base + QStringLiteral("/delegations"),
                                base + QStringLiteral("/users"),
                                base + QStringLiteral("/modules"),
                                base + QStringLiteral("/organizations")};
        const QList<Json> replies = co_await admin::getAllOnline(m_api, paths);
        if (!guard) co_return;
        // Checks every reply before the first assignment, so one malformed reply cannot leave new
        // delegations beside old users or permissions.
        for (const Json &reply : replies) {
            if (!reply.is_array()) throw JsonParseError(JsonParseError::Kind::Type, {}, QStringLiteral("请求失败，请稍后重试"));
        }
        m_delegations = admin::maps(replies[0]);
        m_users = admin::maps(replies[1]);
        m_permissions = grantablePermissions(admin::maps(replies[2]));
        m_organizations = admin::maps(replies[3]);
        // Cleared once all lists are in place. rebuild() looks at the error first, so one left
        // over from an earlier attempt would hide the fresh list.
        m_error.reset();
    } catch (...) {
        // The wait can also end by throwing after the page is gone, so the guard is tested here
        // too before a member is written.
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Posts a change and reloads only when the post reports success; otherwise the lists stay as they
// are. The arguments are taken by value because the coroutine can outlive the expressions they
// were built from.
QCoro::Task<> TemporaryDelegationAdminPage::run(QString path, Json body, QString success)
{
    const bool written =
        co_await admin::postAndReport(this, m_api, std::move(path), std::move(body), std::move(success));
    if (written) co_await load();
}

// Runs one creation from start to finish: picks the eligible users, preselects a valid pair, shows
// the dialog, and posts the body that the dialog's callback built. It works on the lists of the
// last successful load and ends with a message if they cannot yield a valid delegation.
QCoro::Task<> TemporaryDelegationAdminPage::create()
{
    PageGuard<TemporaryDelegationAdminPage> guard(this);
    QList<Json> users;
    for (const Json &user : m_users) {
        if (admin::isTrue(user, "active")) users.append(user);
    }
    // Two active users are the minimum because grantor and grantee must differ.
    if (users.size() < 2 || m_permissions.isEmpty()) {
        admin::showAdminMessage(this, QStringLiteral("需要至少两个有效用户和一项可授权的业务权限"));
        co_return;
    }
    // Nobody lends rights to the account signed in here, unless a super administrator.
    SessionController *session = m_api ? m_api->session() : nullptr;
    const bool superAdmin = session && session->user() && session->user()->superAdmin;
    // Stays empty without a signed-in user. Every user with an id then differs from it and is kept
    // as a grantee, while one without an id compares equal and is dropped.
    const std::optional<qint64> self = session && session->user() ? std::optional<qint64>(session->user()->id) : std::nullopt;
    QList<Json> grantees;
    for (const Json &user : users) {
        if (superAdmin || admin::integer(user, "id") != self) grantees.append(user);
    }
    if (grantees.isEmpty()) {
        admin::showAdminMessage(this, QStringLiteral("需要至少两个有效用户和一项可授权的业务权限"));
        co_return;
    }
    const auto idOf = [](const Json &user) { return admin::integer(user, "id").value_or(0); };
    // Proposes the second active user as grantee, falling back to the first eligible one if the
    // filter removed that user, then moves the grantor off the grantee. With users 7 and 9 and
    // ordinary account 9 signed in, only 7 is eligible: the grantee changes from 9 to 7, the
    // grantor starts as 7 too, and the loop below moves it to 9.
    qint64 grantee = idOf(users[1]);
    bool granteeAllowed = false;
    for (const Json &g : grantees) granteeAllowed = granteeAllowed || idOf(g) == grantee;
    if (!granteeAllowed) grantee = idOf(grantees.first());
    qint64 grantor = idOf(users[0]);
    if (grantor == grantee) {
        for (const Json &u : users) {
            if (idOf(u) != grantee) {
                grantor = idOf(u);
                break;
            }
        }
    }

    // Choices that cannot be read from one widget when the dialog closes. The scope box is filled
    // before its signal is connected, so its initial entry is not copied here; the starting "SELF"
    // has to agree with the first code of admin::dataScopeCodes().
    struct State {
        QString scope = QStringLiteral("SELF");
        QList<qint64> nodes;
    };
    // Shared ownership, because the signal handlers and the closing callback each keep a copy and
    // have to see the same scope and nodes.
    auto state = std::make_shared<State>();
    auto *dialog = new PromptDialog(QStringLiteral("新建临时授权"));
    dialog->setObjectName(QStringLiteral("delegationDialog"));
    // The dialog panel follows the size hint, so the width is asked for there.
    dialog->contentLayout()->addItem(new QSpacerItem(392, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    const auto userBox = [](const QString &name, const QList<Json> &list, qint64 chosen) {
        auto *box = new QComboBox;
        box->setObjectName(name);
        for (const Json &u : list) ComboItems::addRaw(box, admin::text(u, "displayName"), QVariant::fromValue(admin::integer(u, "id").value_or(0)));
        // Ids are stored as qint64 variants and looked up as the same type. An id that is not in
        // the list would give index -1 and leave nothing selected.
        box->setCurrentIndex(box->findData(QVariant::fromValue(chosen)));
        return box;
    };
    QComboBox *grantorBox = userBox(QStringLiteral("delegationGrantor"), users, grantor);
    QComboBox *granteeBox = userBox(QStringLiteral("delegationGrantee"), grantees, grantee);
    auto *permissionBox = new QComboBox;
    permissionBox->setObjectName(QStringLiteral("delegationPermission"));
    for (const Json &p : m_permissions) ComboItems::addRaw(permissionBox, admin::text(p, "name"), admin::text(p, "code"));
    auto *scopeBox = new QComboBox;
    scopeBox->setObjectName(QStringLiteral("delegationScope"));
    for (const QString &c : admin::dataScopeCodes()) scopeBox->addItem(admin::dataScopeLabel(c), c);
    auto *custom = new QWidget;
    custom->setObjectName(QStringLiteral("delegationCustom"));
    auto *customLayout = new QVBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    customLayout->addWidget(admin::label(QStringLiteral("选择自定义组织范围"), 12, 600, Theme::Muted));
    auto *chipRow = new QHBoxLayout;
    QList<Chip *> chips;
    for (const Json &node : m_organizations) {
        if (!admin::isTrue(node, "active")) continue;
        const qint64 id = admin::integer(node, "id").value_or(0);
        auto *chip = new Chip(admin::text(node, "unitName"), nullptr, true);
        chip->setObjectName(QStringLiteral("delegationNode_%1").arg(id));
        chip->elideWhenShort();
        chip->setProperty("nodeId", QVariant::fromValue(id));
        chips.append(chip);
        chipRow->addWidget(chip);
        // Closes a row after every fourth chip, counting only active nodes: ten chips give rows of
        // 4, 4 and 2. The row still open after the loop is added below, and with exactly eight
        // chips it holds nothing but the stretch.
        if (chips.size() % 4 == 0) {
            chipRow->addStretch(1);
            customLayout->addLayout(chipRow);
            chipRow = new QHBoxLayout;
        }
    }
    chipRow->addStretch(1);
    customLayout->addLayout(chipRow);
    auto *daysBox = new QComboBox;
    daysBox->setObjectName(QStringLiteral("delegationDays"));
    for (int days : {1, 3, 7, 30}) ComboItems::addCount(daysBox, days, QStringLiteral(" 天"), days);
    // Selects by value, not by position, so the default remains 7 days if the choices are
    // reordered.
    daysBox->setCurrentIndex(daysBox->findData(7));
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("delegationReason"));
    // Room for two lines of text plus 18 pixels; a line spacing of 16 gives a height of 50.
    reason->setFixedHeight(QFontMetrics(reason->font()).lineSpacing() * 2 + 18);
    dialog->contentLayout()->addWidget(field(QStringLiteral("授权人"), grantorBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("被授权人"), granteeBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("业务操作权限"), permissionBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("数据范围"), scopeBox));
    dialog->contentLayout()->addWidget(custom);
    dialog->contentLayout()->addWidget(field(QStringLiteral("有效期"), daysBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("授权原因（必填）"), reason));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("delegationCancel"), 0);
    QPushButton *confirm =
        dialog->addButton(QStringLiteral("确认授权"), ButtonVariant::Filled, QStringLiteral("delegationConfirm"), 1);

    // Single place for the dialog's rules. Confirming needs a reason that is more than whitespace,
    // two different users and, for the "CUSTOM" scope, at least one node; the node chips are
    // visible only for that scope. Each handler calls it after storing its own change.
    const auto update = [state, custom, confirm, reason, grantorBox, granteeBox] {
        custom->setVisible(state->scope == QLatin1String("CUSTOM"));
        confirm->setEnabled(!reason->toPlainText().trimmed().isEmpty() &&
                            grantorBox->currentData().toLongLong() != granteeBox->currentData().toLongLong() &&
                            (state->scope != QLatin1String("CUSTOM") || !state->nodes.isEmpty()));
    };
    // Applies the rules once before any signal fires: the chips start hidden, and the confirm
    // button starts disabled because the reason is empty.
    update();
    connect(scopeBox, &QComboBox::currentIndexChanged, dialog, [state, scopeBox, update](int) {
        // The new scope has to be stored first, since update() reads it from the state and not
        // from the box.
        state->scope = scopeBox->currentData().toString();
        update();
    });
    connect(grantorBox, &QComboBox::currentIndexChanged, dialog, update);
    connect(granteeBox, &QComboBox::currentIndexChanged, dialog, update);
    connect(reason, &QPlainTextEdit::textChanged, dialog, update);
    for (Chip *chip : chips) {
        connect(chip, &Chip::toggled, dialog, [state, chip, update](bool checked) {
            const qint64 id = chip->property("nodeId").toLongLong();
            // Keeps each id at most once, in the order ticked. Ticks survive a change to another
            // scope, so going back to "CUSTOM" finds them again.
            if (checked && !state->nodes.contains(id)) state->nodes.append(id);
            if (!checked) state->nodes.removeAll(id);
            update();
        });
    }

    std::shared_ptr<Clock> clock = m_api ? m_api->options().clock : Clock::system();
    // Lives in this coroutine's frame, which stays suspended while the dialog is open, so the
    // callback may hold a reference to it. It is filled only for result code 1; any other way of
    // closing leaves it empty, and nothing is posted.
    std::optional<Json> body;
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(
        this, dialog, [&body, clock, state, grantorBox, granteeBox, permissionBox, daysBox, reason](int code) {
            if (code == 1) {
                // Read when the user confirms, not when the dialog opens, so time spent filling in
                // the form does not shorten the delegation. The end is computed from this same
                // reading.
                const QDateTime startsAt = clock->nowUtc();
                // The multiplication has to be 64-bit: 30 days are 2,592,000,000 ms, more than a
                // 32-bit int can hold.
                const QDateTime endsAt = startsAt.addMSecs(qint64(daysBox->currentData().toInt()) * 24 * 3600 * 1000);
                Json nodes = Json::array();
                // Chips ticked before switching to another scope are left out here; the request
                // then carries an empty array.
                if (state->scope == QLatin1String("CUSTOM")) {
                    for (qint64 id : state->nodes) nodes.push_back(id);
                }
                body = Json{{"grantorId", grantorBox->currentData().toLongLong()},
                            {"granteeId", granteeBox->currentData().toLongLong()},
                            {"permissionCode", toStd(permissionBox->currentData().toString())},
                            {"dataScopeType", toStd(state->scope)},
                            {"reason", toStd(reason->toPlainText().trimmed())},
                            {"startsAt", toStd(isoUtc(startsAt))},
                            {"endsAt", toStd(isoUtc(endsAt))},
                            {"targetOrgUnitIds", nodes}};
            }
            return QVariant(code);
        });
    co_await std::move(shown);
    if (!guard || !body) co_return;
    co_await run(admin::basePath() + QStringLiteral("/delegations"), *body, QStringLiteral("临时授权已创建，到期后自动失效"));
}

// Builds one card. An active delegation gets a revoke button if the viewer may manage; in every
// other case, including an active one seen without that right, a status pill takes its place.
QWidget *TemporaryDelegationAdminPage::delegationCard(const Json &delegation)
{
    const bool active = admin::text(delegation, "status") == QLatin1String("ACTIVE");
    const QString id = admin::text(delegation, "id");
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::ClockSend, 24, QColor(active ? Theme::BrandBlue : Theme::Muted)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(admin::raw(admin::text(delegation, "grantorName") + QStringLiteral(" → ") + admin::text(delegation, "granteeName"),
                                14, 800));
    texts->addWidget(admin::mixed({MixedText::raw(admin::text(delegation, "permissionName")), MixedText::raw(QStringLiteral(" · ")),
                                   MixedText::ui(admin::dataScopeLabel(admin::text(delegation, "dataScopeType")))},
                                  12, 400, Theme::Muted));
    const Json *ends = jsonread::member(delegation, "endsAt");
    auto *endLine = admin::mixed({MixedText::ui(QStringLiteral("到期：")), MixedText::raw(admin::formatTime(ends ? *ends : Json())),
                                  MixedText::raw(QStringLiteral(" · ") + admin::text(delegation, "reason"))},
                                 12, 400, Theme::Muted);
    endLine->setObjectName(QStringLiteral("delegationEnd_") + id);
    endLine->setWordWrap(true);
    texts->addWidget(endLine);
    row->addLayout(texts, 1);
    if (active && m_canManage) {
        auto *revoke = new QPushButton;
        revoke->setObjectName(QStringLiteral("delegationRevoke_") + id);
        Theme::setButtonVariant(revoke, ButtonVariant::Text);
        TranslatedProperty::bind(revoke, "text", QStringLiteral("撤销"));
        // The id is encoded as a single path segment. The finished path is copied into the
        // handler, because the delegation it came from belongs to a list that load() replaces.
        const QString path = admin::basePath() + QStringLiteral("/delegations/") + apipath::segment(id) + QStringLiteral("/revoke");
        connect(revoke, &QPushButton::clicked, this,
                [this, path] { startDetached(run(path, Json::object(), QStringLiteral("临时授权已撤销"))); });
        row->addWidget(revoke);
    } else {
        auto *pill = new StatusPill(statusLabel(delegation), QColor(Theme::Muted));
        pill->setObjectName(QStringLiteral("delegationStatus_") + id);
        row->addWidget(pill);
    }
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("delegation_") + id);
    card->setBackgroundColour(active ? QColor(Qt::white) : QColor(0xF1, 0xF3, 0xF5));
    return card;
}

// Draws the body anew from the members, without fetching anything. The error is tested first, so a
// failed reload shows the error card even though the previous delegations are still stored.
void TemporaryDelegationAdminPage::rebuild()
{
    // Creation waits for the first successful load, which supplies the users and permissions the
    // dialog needs. A later failed load keeps those lists, so the button stays enabled.
    m_add->setEnabled(m_canManage && m_delegations.has_value());
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("加载失败"), *m_error, [this] { refresh(); }));
    } else if (!m_delegations) {
        column->addWidget(admin::progress());
    } else if (m_delegations->isEmpty()) {
        column->addWidget(admin::centredNote(QStringLiteral("暂无临时授权"), QStringLiteral("delegationsEmpty")));
    } else {
        for (const Json &d : *m_delegations) column->addWidget(delegationCard(d));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
