/*
 * Shows the organisation tree as a flat list of indented rows and lets the user create, rename,
 * delete and switch nodes. load() fills m_nodes or m_error, and rebuild() draws the rows from
 * them. The three dialog coroutines collect input, build a request body and hand it to run(), as
 * the row's switch does directly; run() posts it and reloads the list after a successful write. A
 * table of unit types supplies labels and symbols, and parentsForType() holds the rules for which
 * node may lie under which. Nodes are passed to the coroutines by value, since a reload can
 * replace m_nodes while a dialog is open.
 */
#include "features/auth/admin/organization_admin_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/ui/combo_items.h"
#include "widgets/prompt_dialog.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/switch_button.h"
#include "widgets/theme.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/wrapping_text.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace tavik {

namespace {

using Shape = AdminSymbols::Shape;

// What the page knows about one kind of node. label names it in rows and dialogs; createLabel is
// its wording in the create dialog and also decides whether it is offered there.
struct UnitType {
    QString code;
    QString label;
    QString createLabel; // empty: not offered
    Shape symbol;
};

// The order here is the order of the create dialog's type box. COMPANY, WORKSHOP, PLANT_AREA and
// MINE_PIT have no createLabel: existing nodes of these types are shown properly, but new ones
// can't be made here. A new location type must also be added to isLocationType(), or
// parentsForType() will accept every node as its parent.
const QList<UnitType> &unitTypes()
{
    static const QList<UnitType> list{
        {QStringLiteral("COMPANY"), QStringLiteral("公司"), {}, Shape::Building},
        {QStringLiteral("SITE"), QStringLiteral("厂区"), QStringLiteral("厂区 / 业务区域"), Shape::Factory},
        {QStringLiteral("DEPARTMENT"), QStringLiteral("部门"), QStringLiteral("部门"), Shape::Apartment},
        {QStringLiteral("WORKSHOP"), QStringLiteral("车间"), {}, Shape::Machine},
        {QStringLiteral("TEAM"), QStringLiteral("班组"), QStringLiteral("班组"), Shape::Group},
        {QStringLiteral("PLANT_AREA"), QStringLiteral("选厂区域"), {}, Shape::CityBlock},
        {QStringLiteral("MINE_PIT"), QStringLiteral("矿山采坑"), {}, Shape::Terrain},
        {QStringLiteral("PRODUCTION_WORKSHOP"), QStringLiteral("生产车间"), QStringLiteral("生产车间"), Shape::Factory},
        {QStringLiteral("MAINTENANCE_WORKSHOP"), QStringLiteral("维修车间"), QStringLiteral("维修 / 汽修车间"), Shape::Repair},
        {QStringLiteral("POWER_WORKSHOP"), QStringLiteral("动力车间"), QStringLiteral("柴发 / 动力车间"), Shape::Bolt},
        {QStringLiteral("PIT"), QStringLiteral("采坑"), QStringLiteral("矿山采坑"), Shape::Terrain},
        {QStringLiteral("DUMP_SITE"), QStringLiteral("排土场"), QStringLiteral("排土场"), Shape::Landscape},
        {QStringLiteral("WAREHOUSE"), QStringLiteral("仓库"), QStringLiteral("仓库"), Shape::Warehouse},
        {QStringLiteral("WAREHOUSE_ZONE"), QStringLiteral("库区"), QStringLiteral("库区"), Shape::Grid},
        {QStringLiteral("SHELF"), QStringLiteral("货架"), QStringLiteral("货架"), Shape::Columns},
        {QStringLiteral("BIN"), QStringLiteral("库位"), QStringLiteral("库位"), Shape::Box},
        {QStringLiteral("PRODUCTION_LINE"), QStringLiteral("生产线"), QStringLiteral("生产线"), Shape::Machine},
        {QStringLiteral("EQUIPMENT_POSITION"), QStringLiteral("设备安装位"), QStringLiteral("设备安装位"), Shape::Pin},
        {QStringLiteral("LOADING_POINT"), QStringLiteral("装车点"), QStringLiteral("装车点"), Shape::ArrowUp},
        {QStringLiteral("UNLOADING_POINT"), QStringLiteral("卸车点"), QStringLiteral("卸车点"), Shape::ArrowDown},
        {QStringLiteral("STOCKPILE"), QStringLiteral("堆场"), QStringLiteral("堆场"), Shape::Layers},
        {QStringLiteral("ROAD"), QStringLiteral("道路"), QStringLiteral("道路"), Shape::Route},
        {QStringLiteral("CHECKPOINT"), QStringLiteral("核对 / 巡检点"), QStringLiteral("核对 / 巡检点"), Shape::QrScanner},
        {QStringLiteral("FUEL_POINT"), QStringLiteral("加油点"), QStringLiteral("加油点"), Shape::Fuel},
        {QStringLiteral("OFFICE"), QStringLiteral("办公 / 值班地点"), QStringLiteral("办公 / 值班地点"), Shape::Building},
        {QStringLiteral("PORT"), QStringLiteral("港口"), QStringLiteral("港口"), Shape::Boat},
        {QStringLiteral("OTHER"), QStringLiteral("其他作业地点"), QStringLiteral("其他作业地点"), Shape::Place},
    };
    return list;
}

// Returns null for a type the table doesn't know, and callers must handle that. The pointer stays
// valid because it points into the static list.
const UnitType *findType(const QString &code)
{
    for (const UnitType &t : unitTypes()) {
        if (t.code == code) return &t;
    }
    return nullptr;
}

QString typeOf(const Json &node)
{
    return admin::text(node, "unitType");
}

// There is no flag for a mine, so code and name are searched together. Upper-casing makes the
// Latin match ignore case: unitCode "mine-01" becomes "MINE-01" and matches. The space keeps a
// match from forming across the end of the code and the start of the name.
bool isMineSite(const Json &site)
{
    const QString text = (admin::text(site, "unitCode") + QLatin1Char(' ') + admin::text(site, "unitName")).toUpper();
    return text.contains(QLatin1String("MINE")) || text.contains(QStringLiteral("矿山")) || text.contains(QStringLiteral("矿区"));
}

QComboBox *combo(const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    return box;
}

// Stacks a caption over an input. The layout makes the returned box the parent of both, so the
// caller only has to place the box.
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

// Waits for dialogReleaseDelayMs after a dialog has closed, before the caller goes on to post and
// report.
QCoro::Task<> releaseDelay()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(admin::dialogReleaseDelayMs));
}

} // namespace

// An empty type gives the text for "unknown"; a type missing from the table gives its own code, so
// the row still says something useful.
QString OrganizationAdminPage::typeLabel(const QString &type)
{
    if (type.isEmpty()) return QStringLiteral("未知");
    const UnitType *t = findType(type);
    return t ? t->label : type;
}

QStringList OrganizationAdminPage::createTypes()
{
    QStringList out;
    for (const UnitType &t : unitTypes()) {
        if (!t.createLabel.isEmpty()) out.append(t.code);
    }
    return out;
}

// Prefers the longer wording of the create dialog: SITE gives "厂区 / 业务区域" here but "厂区" from
// typeLabel(). Types that aren't offered fall back to typeLabel().
QString OrganizationAdminPage::createLabel(const QString &type)
{
    const UnitType *t = findType(type);
    return t && !t->createLabel.isEmpty() ? t->createLabel : typeLabel(type);
}

// Tells places of work from purely organisational units. SITE isn't in the list, so callers that
// mean both test for it separately. WORKSHOP, PLANT_AREA and MINE_PIT aren't in it either, so
// parentsForType() doesn't accept such nodes as parents of a location.
bool OrganizationAdminPage::isLocationType(const QString &type)
{
    static const QStringList locations{
        QStringLiteral("PIT"),           QStringLiteral("DUMP_SITE"),      QStringLiteral("PRODUCTION_WORKSHOP"),
        QStringLiteral("MAINTENANCE_WORKSHOP"), QStringLiteral("POWER_WORKSHOP"), QStringLiteral("WAREHOUSE"),
        QStringLiteral("WAREHOUSE_ZONE"), QStringLiteral("SHELF"),         QStringLiteral("BIN"),
        QStringLiteral("PRODUCTION_LINE"), QStringLiteral("EQUIPMENT_POSITION"), QStringLiteral("LOADING_POINT"),
        QStringLiteral("UNLOADING_POINT"), QStringLiteral("STOCKPILE"),    QStringLiteral("ROAD"),
        QStringLiteral("CHECKPOINT"),    QStringLiteral("FUEL_POINT"),     QStringLiteral("OFFICE"),
        QStringLiteral("PORT"),          QStringLiteral("OTHER"),
    };
    return locations.contains(type);
}

// Counts the parts of pathCode below the root: "/A/B/C" has three parts and gives 2. An empty path
// would give -1 and is raised to 0; very deep paths stop at MaxDepth, so rows don't run out of
// width.
int OrganizationAdminPage::depth(const Json &node)
{
    const QStringList segments = admin::text(node, "pathCode").split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::clamp(int(segments.size()) - 1, 0, MaxDepth);
}

// Filters the nodes that may be the parent of a new node of the given type, keeping their order.
// The result depends on the list passed in: create() passes only active nodes, so an inactive node
// is never offered.
QList<Json> OrganizationAdminPage::parentsForType(const QList<Json> &nodes, const QString &type)
{
    QList<Json> out;
    // Finds the SITE node that shares the candidate's siteId, or null if the list has none. As
    // create() passes active nodes only, a place whose site is switched off finds no site and
    // can't take a pit or dump site.
    const auto siteOf = [&nodes](const Json &candidate) -> const Json * {
        const QString siteId = admin::text(candidate, "siteId");
        for (const Json &n : nodes) {
            if (typeOf(n) == QLatin1String("SITE") && admin::text(n, "siteId") == siteId) return &n;
        }
        return nullptr;
    };
    for (const Json &node : nodes) {
        const QString t = typeOf(node);
        bool allowed = false;
        if (type == QLatin1String("SITE")) {
            allowed = t == QLatin1String("COMPANY");
        } else if (type == QLatin1String("DEPARTMENT")) {
            allowed = t == QLatin1String("COMPANY") || t == QLatin1String("SITE") || t == QLatin1String("DEPARTMENT");
        } else if (type == QLatin1String("TEAM")) {
            // A team may lie under anything but the company itself or another team, including node
            // types missing from the table.
            allowed = t != QLatin1String("COMPANY") && t != QLatin1String("TEAM");
        } else if (isLocationType(type)) {
            // Locations nest under a site or another location. BIN and EQUIPMENT_POSITION are the
            // ends of the tree: nothing of a location type may lie below them, though a team still
            // may.
            allowed = (t == QLatin1String("SITE") || isLocationType(t)) && t != QLatin1String("BIN") &&
                      t != QLatin1String("EQUIPMENT_POSITION");
            // Pits and dump sites have one more condition: the site they would belong to must look
            // like a mine. A warehouse under a site without a mine name passes the first test and
            // is rejected here.
            if (allowed && (type == QLatin1String("PIT") || type == QLatin1String("DUMP_SITE"))) {
                const Json *site = siteOf(node);
                allowed = site && isMineSite(*site);
            }
        } else {
            // Reached by types without a rule of their own, such as COMPANY or WORKSHOP. The
            // create dialog offers none of these.
            allowed = true;
        }
        if (allowed) out.append(node);
    }
    return out;
}

OrganizationAdminPage::OrganizationAdminPage(ApiClient *api, bool canManage, bool superAdmin, QWidget *parent)
    : AdminPageFrame(QStringLiteral("组织架构"), QStringLiteral("公司、厂区、车间、采坑、仓库、作业地点和班组的唯一管理入口"),
                     parent),
      m_api(api), m_canManage(canManage), m_superAdmin(superAdmin)
{
    setObjectName(QStringLiteral("organizationAdminPage"));
    // The button must exist before rebuild() is called below, because rebuild() sets its enabled
    // state.
    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("orgAdd"));
    Theme::setButtonVariant(m_add, ButtonVariant::Text);
    m_add->setIcon(QIcon(AdminSymbols::pixmap(Shape::Plus, 20, QColor(Theme::BrandBlue))));
    TranslatedProperty::bind(m_add, "text", QStringLiteral("新增"));
    connect(m_add, &QPushButton::clicked, this, [this] { startDetached(create()); });
    appBar()->addAction(m_add);
    rebuild();
    startDetached(load());
}

void OrganizationAdminPage::refresh()
{
    startDetached(load());
}

QCoro::Task<> OrganizationAdminPage::load()
{
    PageGuard<OrganizationAdminPage> guard(this);
    const admin::ListReply reply = co_await admin::readObjects(m_api, admin::basePath() + QStringLiteral("/organizations"));
    if (!guard) co_return;
    reply.applyTo(m_nodes, m_error);
    rebuild();
}

// The common end of every change: post, report, then reload. With renewSnapshot, a step that calls
// refreshOrganizationIdentity() is handed to postAndReport(); otherwise afterWrite stays an empty
// function. A write that isn't confirmed skips the reload, so the rows stay as they were. The
// arguments are taken by value because the coroutine may outlive the caller's variables.
QCoro::Task<> OrganizationAdminPage::run(QString path, Json body, QString success, bool renewSnapshot)
{
    std::function<QCoro::Task<>(ApiClient *)> afterWrite;
    if (renewSnapshot) afterWrite = [](ApiClient *api) { return api->refreshOrganizationIdentity(); };
    const bool written = co_await admin::postAndReport(this, m_api, std::move(path), std::move(body),
                                                       std::move(success), afterWrite);
    if (written) co_await load();
}

// Asks for type, parent, name and code of a new node, then posts them. The choices live in a
// shared State that the signal handlers and this coroutine both hold; the parent box is refilled
// whenever the type changes.
QCoro::Task<> OrganizationAdminPage::create()
{
    PageGuard<OrganizationAdminPage> guard(this);
    QList<Json> active;
    for (const Json &node : m_nodes.value_or(QList<Json>())) {
        if (admin::isTrue(node, "active")) active.append(node);
    }
    // Every new node needs a parent, so without an active node no dialog is opened.
    if (active.isEmpty()) co_return;

    struct State {
        QString type = QStringLiteral("DEPARTMENT");
        std::optional<qint64> parent;
        QList<Json> parents;
    };
    auto state = std::make_shared<State>();
    // Only a starting value: the first refill() replaces it if this node can't hold a department.
    state->parent = admin::integer(active.first(), "id");

    auto *dialog = new PromptDialog(QStringLiteral("新增组织节点"));
    dialog->setObjectName(QStringLiteral("orgCreateDialog"));
    // The dialog panel follows the size hint, so the width is asked for there.
    dialog->contentLayout()->addItem(new QSpacerItem(392, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    QComboBox *parentBox = combo(QStringLiteral("orgParent"));
    QComboBox *typeBox = combo(QStringLiteral("orgType"));
    for (const QString &type : createTypes()) typeBox->addItem(createLabel(type), type);
    // Set before the handlers are connected, so choosing the default type doesn't trigger a
    // refill.
    typeBox->setCurrentIndex(typeBox->findData(state->type));
    auto *notice = admin::label(QString(), 12, 500, Theme::BrandBlue);
    notice->setObjectName(QStringLiteral("orgTypeNotice"));
    notice->setWordWrap(true);
    auto *nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("orgName"));
    auto *codeEdit = new QLineEdit;
    codeEdit->setObjectName(QStringLiteral("orgCode"));
    codeEdit->setInputMethodHints(Qt::ImhPreferUppercase);
    dialog->contentLayout()->addWidget(field(QStringLiteral("上级组织"), parentBox));
    dialog->contentLayout()->addWidget(field(QStringLiteral("组织类型"), typeBox));
    dialog->contentLayout()->addWidget(notice);
    dialog->contentLayout()->addWidget(field(QStringLiteral("名称"), nameEdit));
    dialog->contentLayout()->addWidget(field(QStringLiteral("编码"), codeEdit));
    dialog->contentLayout()->addWidget(admin::label(QStringLiteral("大写字母、数字、下划线或短横线"), 11, 400, Theme::Muted));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("orgCreateCancel"), 0);
    QPushButton *confirm = dialog->addButton(QStringLiteral("新增"), ButtonVariant::Filled, QStringLiteral("orgCreateConfirm"), 1);

    // Brings parent box, notice and confirm button in line with the chosen type. A parent that is
    // still allowed is kept, otherwise the first allowed one is taken. For example, going from
    // DEPARTMENT under a company to WAREHOUSE drops the company and selects the first site or
    // location. Without any allowed parent, confirm is disabled.
    const auto refill = [state, active, parentBox, notice, confirm] {
        state->parents = parentsForType(active, state->type);
        if (!state->parents.isEmpty()) {
            bool found = false;
            for (const Json &p : state->parents) found = found || admin::integer(p, "id") == state->parent;
            if (!found) state->parent = admin::integer(state->parents.first(), "id");
        }
        // Refilling would otherwise fire currentIndexChanged: the first item added to an empty box
        // becomes current, and the handler would overwrite state->parent with it before the kept
        // parent is selected again below.
        const QSignalBlocker blocker(parentBox);
        parentBox->clear();
        for (const Json &p : state->parents) {
            ComboItems::addRaw(parentBox, admin::text(p, "unitName") + QStringLiteral(" · ") + typeLabel(typeOf(p)),
                               QVariant::fromValue(admin::integer(p, "id").value_or(0)));
        }
        // Selects by id and not by position, since the same parent can stand at another index once
        // the list was filtered for a new type.
        if (state->parent) parentBox->setCurrentIndex(parentBox->findData(QVariant::fromValue(*state->parent)));
        if (state->type == QLatin1String("SITE")) {
            notice->setText(TranslationRuntime::translateActive(QStringLiteral(
                "新增厂区后会自动成为业务区域根节点，并用于账号授权、设备、工单、打卡和数据中心。")));
        } else if (isLocationType(state->type)) {
            notice->setText(TranslationRuntime::translateActive(QStringLiteral(
                "这是正式业务地点。保存后设备、工单、打卡、司机、物流、安保、安环和数据中心会共同使用，不需要在其他模块重复新增。")));
        }
        // Departments and teams have no notice. The label is hidden for them, so a text left from
        // the type chosen before doesn't show.
        notice->setVisible(state->type == QLatin1String("SITE") || isLocationType(state->type));
        confirm->setEnabled(!state->parents.isEmpty());
    };
    refill();
    // Stores the type first, because refill() reads it from the state.
    connect(typeBox, &QComboBox::currentIndexChanged, dialog, [state, typeBox, refill](int) {
        state->type = typeBox->currentData().toString();
        refill();
    });
    // Index -1 means an empty box and holds no id, so it is ignored.
    connect(parentBox, &QComboBox::currentIndexChanged, dialog, [state, parentBox](int index) {
        if (index >= 0) state->parent = parentBox->itemData(index).toLongLong();
    });

    // Filled by the callback below when the dialog closes with code 1, the value of the confirm
    // button. It lives in the coroutine's frame, so the input is still there after the wait and
    // the edits needn't be touched again. If it stays unset, the dialog was cancelled.
    std::optional<Json> body;
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&body, state, nameEdit, codeEdit](int code) {
        if (code == 1 && state->parent) {
            body = Json{{"parentId", *state->parent},
                        {"unitType", toStd(state->type)},
                        {"unitCode", toStd(codeEdit->text())},
                        {"unitName", toStd(nameEdit->text())}};
        }
        return QVariant(code);
    });
    co_await std::move(shown);
    co_await releaseDelay();
    // Both must hold: the page still exists and the user confirmed. Any other way of closing ends
    // here without a request.
    if (!guard || !body) co_return;
    const QString type = state->type;
    const bool siteOrLocation = type == QLatin1String("SITE") || isLocationType(type);
    // Only a new SITE asks for the organisation identity to be refreshed; other types just reload
    // the list. The success text also differs, as sites and locations are announced as business
    // places too.
    co_await run(admin::basePath() + QStringLiteral("/organizations"), *body,
                 siteOrLocation ? QStringLiteral("组织与业务地点已同步新增") : QStringLiteral("组织节点已新增"),
                 type == QLatin1String("SITE"));
}

// Changes only the displayed name. The body holds nothing but unitName, and the node is addressed
// by its id, so code and parent aren't sent at all.
QCoro::Task<> OrganizationAdminPage::rename(Json node)
{
    PageGuard<OrganizationAdminPage> guard(this);
    const QString type = typeOf(node);
    auto *dialog = new PromptDialog(TemplateText::fill(QStringLiteral("修改%1名称"), TemplateText::ui(typeLabel(type))));
    dialog->setObjectName(QStringLiteral("orgRenameDialog"));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("orgNewName"));
    // Sites have a length limit of their own. It is set before the text, so setText() already
    // obeys it: an existing name above the limit is cut when shown.
    edit->setMaxLength(type == QLatin1String("SITE") ? SiteNameLimit : NameLimit);
    edit->setText(admin::text(node, "unitName"));
    dialog->contentLayout()->addWidget(field(QStringLiteral("新名称"), edit));
    auto *note = admin::label(QStringLiteral("只修改显示名称；组织编码、人员归属、数据范围、设备和工单关联都不会改变。"), 12, 400,
                              Theme::Muted);
    note->setWordWrap(true);
    dialog->contentLayout()->addWidget(note);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("orgRenameCancel"), 0);
    QPushButton *save = dialog->addButton(QStringLiteral("保存名称"), ButtonVariant::Filled, QStringLiteral("orgRenameSave"), 1);
    // An empty name leaves the dialog open: the button does nothing then.
    const auto update = [edit, save] { save->setEnabled(!edit->text().trimmed().isEmpty()); };
    update();
    connect(edit, &QLineEdit::textChanged, dialog, update);
    // The Enter key doesn't pass through the save button, so the test for an empty name is
    // repeated here; done(1) then gives the same code as that button.
    connect(edit, &QLineEdit::returnPressed, dialog, [dialog, edit] {
        if (!edit->text().trimmed().isEmpty()) dialog->done(1);
    });
    std::optional<QString> name;
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&name, edit](int code) {
        // The name is taken out trimmed: " Pit 2 " is sent as "Pit 2".
        if (code == 1 && !edit->text().trimmed().isEmpty()) name = edit->text().trimmed();
        return QVariant(code);
    });
    edit->setFocus();
    co_await std::move(shown);
    co_await releaseDelay();
    if (!guard || !name) co_return;
    const QString id = apipath::segment(admin::text(node, "id"));
    Json body = Json::object();
    body["unitName"] = toStd(*name);
    co_await run(admin::basePath() + QStringLiteral("/organizations/") + id + QStringLiteral("/rename"),
                 std::move(body), QStringLiteral("组织名称已修改，原有关联保持不变"), true);
}

// Deletes a node after its name has been typed in. No check for children or users is made here;
// the warning tells the user that the system refuses nodes in use, and such a refusal comes back
// through run().
QCoro::Task<> OrganizationAdminPage::remove(Json node)
{
    PageGuard<OrganizationAdminPage> guard(this);
    const QString name = admin::text(node, "unitName");
    auto *dialog = new PromptDialog(TemplateText::fill(QStringLiteral("删除%1"), TemplateText::ui(typeLabel(typeOf(node)))));
    dialog->setObjectName(QStringLiteral("orgDeleteDialog"));
    auto *warning = admin::label(QStringLiteral("只允许删除尚未使用的空节点。有下级组织、人员、权限、设备、工单或历史数据时，系统会拒绝删除，请改用停用。"),
                                 13, 500, Theme::AlarmRed);
    warning->setWordWrap(true);
    dialog->contentLayout()->addWidget(warning);
    dialog->contentLayout()->addWidget(admin::raw(name + QStringLiteral(" · ") + admin::text(node, "unitCode"), 14, 800));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("orgDeleteName"));
    edit->setPlaceholderText(name);
    dialog->contentLayout()->addWidget(field(QStringLiteral("输入完整名称确认删除"), edit));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("orgDeleteCancel"), 0);
    QPushButton *confirm =
        dialog->addButton(QStringLiteral("确认永久删除"), ButtonVariant::Danger, QStringLiteral("orgDeleteConfirm"), 1);
    // The delete button follows the text on each change: it is enabled while the input, without
    // outer spaces, equals the node's name, with case taken into account.
    const auto update = [edit, confirm, name] { confirm->setEnabled(edit->text().trimmed() == name); };
    update();
    connect(edit, &QLineEdit::textChanged, dialog, update);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [](int code) { return QVariant(code); });
    edit->setFocus();
    // Nothing but the closing code is needed, since the name to send is already held in this
    // coroutine. Any code other than 1 leaves the node alone.
    const QVariant result = co_await std::move(shown);
    if (!guard || result.toInt() != 1) co_return;
    const QString id = apipath::segment(admin::text(node, "id"));
    Json body = Json::object();
    body["confirmedName"] = toStd(name);
    co_await run(admin::basePath() + QStringLiteral("/organizations/") + id + QStringLiteral("/delete"),
                 std::move(body), QStringLiteral("空组织节点已删除"), true);
}

// Builds one row: symbol, name with type, code and user count, then the controls this user may
// use. Nothing in it is updated later; a change shows up when the list is reloaded and the rows
// are made again.
QWidget *OrganizationAdminPage::row(const Json &node)
{
    const QString id = admin::text(node, "id");
    const QString type = typeOf(node);
    const bool active = admin::isTrue(node, "active");
    const UnitType *known = findType(type);
    // A type missing from the table still gets a row, with the general tree symbol.
    const Shape symbol = known ? known->symbol : Shape::Tree;

    auto *inner = new QWidget;
    auto *line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(symbol, 24, QColor(active ? Theme::BrandBlue : Theme::Muted)));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name or code wraps (breaking a word longer than the room): the row's controls keep
    // their place at the trailing end.
    auto *name = new WrappingText(admin::text(node, "unitName"));
    Theme::setTextSize(name, 14, 800);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Ink).name()));
    name->setObjectName(QStringLiteral("orgName_") + id);
    texts->addWidget(name);
    // Kept in parts because only the type label and the unit of the count are interface text; the
    // code and the separators are passed as raw. A missing userCount counts as 0.
    auto *sub = new MixedText({MixedText::ui(typeLabel(type)), MixedText::raw(QStringLiteral(" · ")),
                               MixedText::raw(admin::text(node, "unitCode")), MixedText::raw(QStringLiteral(" · ")),
                               MixedText::count(admin::integer(node, "userCount").value_or(0), QStringLiteral(" 人"))});
    sub->setWordWrap(true);
    Theme::setTextSize(sub, 12, 400);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    sub->setObjectName(QStringLiteral("orgLine_") + id);
    texts->addWidget(sub);
    line->addLayout(texts, 1);

    const auto toolButton = [](const QString &name, Shape shape, QRgb colour, const QString &tip) {
        auto *b = new QToolButton;
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(QIcon(AdminSymbols::pixmap(shape, 20, QColor(colour))));
        b->setIconSize(QSize(20, 20));
        TranslatedProperty::bind(b, "toolTip", tip);
        return b;
    };
    QToolButton *edit = toolButton(QStringLiteral("orgRename_") + id, Shape::Edit, Theme::BrandBlue, QStringLiteral("修改名称"));
    edit->setEnabled(m_canManage);
    // The handler holds its own copy of the node, since the reference passed to row() isn't sure
    // to be valid by the time of a click.
    connect(edit, &QToolButton::clicked, this, [this, node] { startDetached(rename(node)); });
    line->addWidget(edit);
    // Unlike the other controls, which are shown disabled without the right to manage, the delete
    // button is left out entirely. It needs a super admin and is never offered for a company.
    if (m_superAdmin && type != QLatin1String("COMPANY")) {
        QToolButton *del = toolButton(QStringLiteral("orgDelete_") + id, Shape::Delete, Theme::AlarmRed, QStringLiteral("删除空节点"));
        connect(del, &QToolButton::clicked, this, [this, node] { startDetached(remove(node)); });
        line->addWidget(del);
    }
    auto *toggle = new SwitchButton;
    toggle->setFixedSize(toggle->sizeHint()); // the whole box is the switch
    toggle->setObjectName(QStringLiteral("orgSwitch_") + id);
    // Named with the unit it switches on or off.
    TranslatedProperty::bind(toggle, "accessibleName", TemplateText::fill(QStringLiteral("启用组织：%1"), admin::text(node, "unitName")));
    toggle->setChecked(active);
    toggle->setEnabled(m_canManage);
    // The click has flipped the switch already, so it is set back until the backend confirms. The
    // state posted is the opposite of the one drawn: an active node sends {"active": false}. This
    // change doesn't renew the organisation identity.
    connect(toggle, &SwitchButton::clicked, this, [this, toggle, node, id, active] {
        toggle->setChecked(active); // the switch moves with the reload
        startDetached(run(admin::basePath() + QStringLiteral("/organizations/") + apipath::segment(id) +
                              QStringLiteral("/active"),
                          Json{{"active", !active}}, active ? QStringLiteral("组织已停用") : QStringLiteral("组织已启用"),
                          false));
    });
    line->addWidget(toggle);

    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("orgRow_") + id);
    auto *indent = new QWidget;
    auto *h = new QHBoxLayout(indent);
    // Even a root is moved in by one step; each level adds another, so depth 2 starts from three
    // steps. The card's default padding is taken off this sum.
    h->setContentsMargins(IndentStep + IndentStep * depth(node) - OpsCard::DefaultPadding, 0, 0, 0);
    h->addWidget(card);
    // Records the indentation before the padding is taken off, so the value is a whole multiple of
    // IndentStep.
    indent->setProperty("indent", IndentStep + IndentStep * depth(node));
    return indent;
}

void OrganizationAdminPage::rebuild()
{
    // Adding needs the right to manage and a list that was loaded at least once, because create()
    // picks the parent from m_nodes.
    m_add->setEnabled(m_canManage && m_nodes.has_value());
    setBody(admin::loadingList([this](const Json &node) { return row(node); }, m_error, m_nodes, [this] { refresh(); }));
}

} // namespace tavik
