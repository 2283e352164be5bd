/*
 * Edits the permissions of one role; each ticked permission has a data scope and, for the scope
 * CUSTOM, a list of organisation nodes. load fills the state from the backend: m_selection holds
 * pairs of code and scope, m_customNodes the node ids by code, m_expanded the open modules. User
 * actions change that state and call rebuild, which makes the widgets anew from it, so nothing
 * worth keeping may live in a widget. save checks the state, posts the whole selection and leaves
 * the page on success. m_selection is none until a load succeeds, and until then there is nothing
 * to edit or save.
 */
#include "features/auth/admin/role_permission_editor_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_bar_title.h"
#include "widgets/chip.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::detail {

namespace {

// A row is closed with a stretch when the next one starts, and the last row after the loop, so
// chips stay at the left. Six widgets give a row of four and a row of two; an empty list gives an
// empty box, with row still null.
QWidget *flow(const QList<QWidget *> &widgets)
{
    // Chips in rows of four; the list of nodes is short.
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QHBoxLayout *row = nullptr;
    for (int i = 0; i < widgets.size(); ++i) {
        if (i % 4 == 0) {
            if (row) row->addStretch(1);
            row = new QHBoxLayout;
            row->setSpacing(6);
            v->addLayout(row);
        }
        row->addWidget(widgets[i]);
    }
    if (row) row->addStretch(1);
    return box;
}

} // namespace

// A lock overrides canEdit, so a caller that passes both still gets a read-only page. The role
// name is read from m_role because the parameter has been moved from by then. It is shown raw, as
// data, while the fallback title is translated.
RolePermissionEditorPage::RolePermissionEditorPage(ApiClient *api, Json role, QList<Json> modules,
                                                   QList<Json> organizations, bool canEdit, std::optional<QString> lock,
                                                   QWidget *parent)
    : AdminPageFrame(QString(), QStringLiteral("选择模块操作，并为每项设置数据范围"), parent), m_api(api),
      m_role(std::move(role)), m_modules(std::move(modules)), m_organizations(std::move(organizations)),
      m_canEdit(canEdit && !lock), m_lock(std::move(lock))
{
    setObjectName(QStringLiteral("rolePermissionEditorPage"));
    const QString roleName = admin::textOr(m_role, "name", QString());
    if (roleName.isEmpty()) setTranslatedAppBarTitle(appBar(), QStringLiteral("角色权限"));
    else setRawAppBarTitle(appBar(), roleName);
    // Must exist before the first rebuild, which uses the button without a null test.
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("roleSave"));
    Theme::setButtonVariant(m_save, ButtonVariant::Text);
    TranslatedProperty::bind(m_save, "text", QStringLiteral("保存"));
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
    appBar()->addAction(m_save);
    rebuild();
    startDetached(load());
}

// None means that the permission is not ticked, or that nothing is loaded yet; the tiles and the
// module counts rely on this.
std::optional<QString> RolePermissionEditorPage::scopeOf(const QString &code) const
{
    if (!m_selection) return std::nullopt;
    for (const auto &[permission, scope] : *m_selection) {
        if (permission == code) return scope;
    }
    return std::nullopt;
}

// Builds the selection in a local list and stores it only after every entry has been read, so a
// reply that fails halfway does not become a partial selection that could be saved. Also serves as
// the retry action of the error card.
QCoro::Task<> RolePermissionEditorPage::load()
{
    PageGuard<RolePermissionEditorPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        Json reply = co_await m_api->getOnlineJson(admin::basePath() + QStringLiteral("/roles/") +
                                                   apipath::segment(admin::text(m_role, "id")));
        if (!guard) co_return;
        Selection selection;
        const QList<Json> entries = admin::maps(reply.is_object() && reply.contains("permissions") ? reply["permissions"] : Json());
        for (const Json &entry : entries) {
            const QString code = admin::text(entry, "permissionCode");
            const QString scope = admin::textOr(entry, "dataScopeType", QStringLiteral("SELF"));
            bool replaced = false;
            // Keeps codes unique, which tick relies on when it stops at the first match. The last
            // entry wins, for the scope here and for the nodes below: entries for one code with
            // SELF and then CUSTOM and ids 3, 3, 5 leave a single item with CUSTOM and nodes 3, 5.
            for (auto &item : selection) {
                if (item.first == code) {
                    item.second = scope;
                    replaced = true;
                }
            }
            if (!replaced) selection.append({code, scope});
            QList<qint64> nodes;
            if (const Json *ids = jsonread::member(entry, "targetOrgUnitIds"); ids && ids->is_array()) {
                for (const Json &id : *ids) {
                    if (!id.is_number()) continue;
                    // An id written as a floating-point number is accepted too and cut to a whole
                    // number, so 7.0 becomes 7.
                    const qint64 value = id.is_number_integer() ? id.get<qint64>() : qint64(id.get<double>());
                    if (!nodes.contains(value)) nodes.append(value);
                }
            }
            m_customNodes.insert(code, nodes);
        }
        m_selection = selection;
        m_error.reset();
        // A module starts open when one of its permissions is ticked; later ticks leave it be.
        m_expanded.clear();
        for (const Json &module : m_modules) {
            for (const Json &p : admin::maps(module.contains("permissions") ? module["permissions"] : Json())) {
                if (scopeOf(admin::text(p, "code"))) m_expanded.insert(admin::text(module, "code"));
            }
        }
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Removes the old entry before adding a new one, so a code is never listed twice. Its nodes go as
// well: unticking and ticking again starts over with SELF, without the earlier nodes, at the end
// of the selection.
void RolePermissionEditorPage::tick(const QString &code, bool ticked)
{
    if (!m_selection) return;
    for (qsizetype i = 0; i < m_selection->size(); ++i) {
        if ((*m_selection)[i].first == code) {
            m_selection->removeAt(i);
            break;
        }
    }
    m_customNodes.remove(code);
    if (ticked) m_selection->append({code, QStringLiteral("SELF")});
    rebuild();
}

// Leaving CUSTOM drops the chosen nodes, so coming back to it starts with none. Choosing CUSTOM
// while it is already set keeps them.
void RolePermissionEditorPage::chooseScope(const QString &code, const QString &scope)
{
    if (!m_selection) return;
    for (auto &item : *m_selection) {
        if (item.first == code) item.second = scope;
    }
    if (scope != QLatin1String("CUSTOM")) m_customNodes.remove(code);
    rebuild();
}

// The index operator creates the list on first use, and the contains test keeps an id from being
// stored twice. Removing the last node leaves an empty list, which save refuses while the scope is
// CUSTOM.
void RolePermissionEditorPage::toggleNode(const QString &code, qint64 node, bool selected)
{
    QList<qint64> &nodes = m_customNodes[code];
    if (selected && !nodes.contains(node)) nodes.append(node);
    if (!selected) nodes.removeAll(node);
    rebuild();
}

// Refuses before any request when the page is read-only, when nothing is ticked, or when a CUSTOM
// scope has no node. On a failed post the page stays open with the selection as it was, so the
// user can try again.
QCoro::Task<> RolePermissionEditorPage::save()
{
    PageGuard<RolePermissionEditorPage> guard(this);
    if (!m_canEdit) co_return;
    if (!m_selection || m_selection->isEmpty()) {
        admin::showAdminMessage(this, QStringLiteral("每个角色至少保留一项权限"));
        co_return;
    }
    for (const auto &[code, scope] : *m_selection) {
        if (scope == QLatin1String("CUSTOM") && m_customNodes.value(code).isEmpty()) {
            admin::showAdminMessage(this, QStringLiteral("自定义范围至少选择一个组织节点"));
            co_return;
        }
    }
    Json permissions = Json::array();
    // Sends every ticked permission, not just the changes. Node ids go along only for CUSTOM:
    // scope CUSTOM with nodes 3 and 5 sends [3,5], while any other scope sends an empty array even
    // if load stored ids for that code.
    for (const auto &[code, scope] : *m_selection) {
        Json nodes = Json::array();
        if (scope == QLatin1String("CUSTOM")) {
            for (qint64 id : m_customNodes.value(code)) nodes.push_back(id);
        }
        permissions.push_back(Json{{"permissionCode", toStd(code)}, {"dataScopeType", toStd(scope)}, {"targetOrgUnitIds", nodes}});
    }
    // The rebuild that follows disables the button, so a second post cannot be started from it
    // while this one runs. Both outcomes reach the reset after the try block.
    m_saving = true;
    rebuild();
    bool saved = false;
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        Json body = Json::object();
        body["permissions"] = permissions;
        co_await m_api->postOnlineJson(admin::basePath() + QStringLiteral("/roles/") +
                                           apipath::segment(admin::text(m_role, "id")) + QStringLiteral("/permissions"),
                                       std::move(body));
        if (!guard) co_return;
        admin::showAdminMessage(this, QStringLiteral("角色权限已更新，相关账号的旧离线权限已失效"));
        saved = true;
    } catch (...) {
        if (!guard) co_return;
        admin::showAdminMessage(this, failureText(std::current_exception()));
    }
    m_saving = false;
    rebuild();
    // Leaving comes last, because nothing after the pop may count on the page still being there.
    if (saved) {
        if (Navigator *navigator = Navigator::of(this)) navigator->pop();
    }
}

// The scope row exists only for a ticked permission and the node chips only for CUSTOM, so tick
// and chooseScope need a rebuild to show their effect. The box and the list are wired to clicked
// and activated, which Qt emits for user actions only; setting their start values here therefore
// does not call back into the state.
QWidget *RolePermissionEditorPage::permissionTile(const Json &permission)
{
    const QString code = admin::text(permission, "code");
    const std::optional<QString> scope = scopeOf(code);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("permTile_") + code);
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *tickBox = new QCheckBox;
    tickBox->setFixedSize(tickBox->sizeHint()); // the whole box is the switch
    tickBox->setObjectName(QStringLiteral("perm_") + code);
    tickBox->setChecked(scope.has_value());
    tickBox->setEnabled(m_canEdit);
    connect(tickBox, &QCheckBox::clicked, this, [this, code](bool checked) { tick(code, checked); });
    head->addWidget(tickBox, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(admin::raw(admin::text(permission, "name"), 13, 600));
    names->addWidget(admin::raw(code, 11, 400, Theme::Muted));
    head->addLayout(names, 1);
    if (admin::isTrue(permission, "sensitive")) head->addWidget(new StatusPill(QStringLiteral("敏感"), QColor(Theme::AlarmRed)));
    v->addLayout(head);
    if (scope) {
        auto *scopeBox = new QComboBox;
        scopeBox->setObjectName(QStringLiteral("scope_") + code);
        for (const QString &c : admin::dataScopeCodes()) scopeBox->addItem(admin::dataScopeLabel(c), c);
        // A scope that is not among the offered codes gives index -1, so the list shows no choice.
        // The stored scope stays unchanged and is what save sends, unless the user picks another.
        scopeBox->setCurrentIndex(scopeBox->findData(*scope));
        scopeBox->setEnabled(m_canEdit);
        connect(scopeBox, &QComboBox::activated, this, [this, code, scopeBox](int index) {
            chooseScope(code, scopeBox->itemData(index).toString());
        });
        auto *scopeRow = new QHBoxLayout;
        scopeRow->setContentsMargins(30, 0, 0, 0);
        scopeRow->addWidget(admin::label(QStringLiteral("数据范围"), 12, 600, Theme::Muted));
        scopeRow->addWidget(scopeBox, 1);
        v->addLayout(scopeRow);
        if (*scope == QLatin1String("CUSTOM")) {
            auto *line = admin::label(QStringLiteral("选择可访问的厂区 / 车间 / 班组 / 区域："), 12, 400, Theme::Muted);
            line->setContentsMargins(30, 0, 0, 0);
            v->addWidget(line);
            QList<QWidget *> chips;
            const QList<qint64> chosen = m_customNodes.value(code);
            for (const Json &node : m_organizations) {
                if (!admin::isTrue(node, "active")) continue;
                const qint64 id = admin::integer(node, "id").value_or(0);
                auto *chip = new Chip(admin::text(node, "unitName"), nullptr, true);
                chip->setObjectName(QStringLiteral("node_%1_%2").arg(code).arg(id));
                chip->elideWhenShort();
                chip->setChecked(chosen.contains(id));
                chip->setEnabled(m_canEdit);
                connect(chip, &Chip::clicked, this, [this, code, id, chip] { toggleNode(code, id, chip->isChecked()); });
                chips.append(chip);
            }
            QWidget *chipBox = flow(chips);
            chipBox->setContentsMargins(30, 0, 0, 0);
            v->addWidget(chipBox);
        }
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    v->addWidget(divider);
    return tile;
}

// The count is worked out from the selection at each rebuild: with 3 of 8 permissions ticked the
// line starts with "3 / 8". It covers closed modules too, whose tiles are not built at all.
QWidget *RolePermissionEditorPage::moduleCard(const Json &module)
{
    const QString code = admin::text(module, "code");
    const QList<Json> permissions = admin::maps(module.contains("permissions") ? module["permissions"] : Json());
    int ticked = 0;
    for (const Json &p : permissions) ticked += scopeOf(admin::text(p, "code")).has_value() ? 1 : 0;
    const bool expanded = m_expanded.contains(code);

    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto *head = new QToolButton;
    head->setObjectName(QStringLiteral("moduleHead_") + code);
    head->setAutoRaise(true);
    head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(4, 4, 4, 4);
    headLayout->setSpacing(2);
    headLayout->addWidget(admin::raw(admin::text(module, "name"), 15, 800));
    auto *count =
        admin::label(TemplateText::fill(QStringLiteral("%1 / %2 项已选"), ticked, permissions.size()), 12,
                     400, Theme::Muted);
    count->setObjectName(QStringLiteral("moduleSelected_") + code);
    headLayout->addWidget(count);
    // A tool button takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the two lines need this height reserved.
    head->setMinimumHeight(48);
    // The captured value stays right because the changes to m_expanded, here and in load, are
    // followed by a rebuild that makes a new button.
    connect(head, &QToolButton::clicked, this, [this, code, expanded] {
        if (expanded) m_expanded.remove(code);
        else m_expanded.insert(code);
        rebuild();
    });
    v->addWidget(head);
    if (expanded) {
        for (const Json &permission : permissions) v->addWidget(permissionTile(permission));
    }
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("moduleCard_") + code);
    card->setProperty("expanded", expanded);
    return card;
}

// Shows one of three states, tested in this order: an error with a retry, waiting while there is
// no selection, or the notice and the modules. The button follows the same state, so it stays
// disabled until a selection is loaded and while a save runs.
void RolePermissionEditorPage::rebuild()
{
    m_save->setEnabled(m_canEdit && !m_saving && m_selection.has_value());
    TranslatedProperty::bind(m_save, "text", m_saving ? QStringLiteral("保存中") : QStringLiteral("保存"));
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("加载失败"), *m_error, [this] { startDetached(load()); }));
    } else if (!m_selection) {
        column->addWidget(admin::progress());
    } else {
        // The number is put in after the translation lookup, so one template serves every count.
        // It counts the whole selection, including codes that no module lists, and can therefore
        // exceed the sum of the module counts.
        auto *notice = admin::raw(TranslationRuntime::translateActive(QStringLiteral("当前已选 %1 项。高层“可查看全公司”不代表可修改或删除原始记录。"))
                                      .arg(m_selection->size()),
                                  13, 500, 0xFF8A5A00);
        notice->setObjectName(QStringLiteral("roleSelectedNotice"));
        notice->setWordWrap(true);
        auto *noticeCard = new OpsCard(notice);
        noticeCard->setBackgroundColour(QColor(0xFF, 0xF8, 0xE1));
        noticeCard->setBorderColour(QColor(0xFF, 0xE0, 0x82));
        column->addWidget(noticeCard);
        // Tells the user why the page is read-only; a user who merely lacks the manage permission
        // has no lock and sees no such card.
        if (m_lock) {
            auto *lockText = admin::label(*m_lock, 13, 600, Theme::AlarmRed);
            lockText->setObjectName(QStringLiteral("roleLockedNotice"));
            lockText->setWordWrap(true);
            column->addWidget(new OpsCard(lockText));
        }
        for (const Json &module : m_modules) column->addWidget(moduleCard(module));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik::detail
