/*
 * Shows the pending self-registrations as cards and lets an approver accept or return each one.
 * load() fetches the list into m_items and m_error, and rebuild() draws the whole body anew from
 * those two members. A card's buttons start decide(), which opens a dialog, builds the request
 * body when the dialog is confirmed, posts it and then loads the list again. load() and decide()
 * are coroutines that outlast the call that starts them, so they check a PageGuard after waiting
 * and before they touch the page again.
 */
#include "features/auth/registration_approval_page.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/list_text.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "l10n/template_text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace tavik {

namespace {

// Common root of both requests: load() adds the query for pending applications, decide() adds
// "/decision".
const QString kBase = QStringLiteral("/api/v1/admin/registration-applications");

// The text forms of an array member, each once, in order.
QStringList uniqueTexts(const Json &object, const char *key)
{
    QStringList out;
    const Json *value = jsonread::member(object, key);
    // A missing member, or one that is not an array, counts as an empty list. For the roles this
    // leaves the approve button in decide() disabled; for the modules it drops the module section
    // of the card and the dialog.
    if (!value || !value->is_array()) return out;
    for (const Json &v : *value) {
        const QString text = jsonTextForm(v);
        // ["TEAM_LEADER", "TECHNICIAN", "TEAM_LEADER"] gives two entries, the first occurrence
        // keeping its place. decide() makes one row or check box per entry and names it after the
        // code, so a repeated code would give two widgets the same object name.
        if (!out.contains(text)) out.append(text);
    }
    return out;
}

// Takes a plain function pointer, so the static functions roleLabel and moduleLabel can be passed
// as they are. The result has one label per code, in the same order.
QStringList labels(const QStringList &codes, QString (*label)(const QString &))
{
    QStringList out;
    for (const QString &c : codes) out.append(label(c));
    return out;
}

} // namespace

QString RegistrationApprovalPage::jobLevelLabel(const QString &code)
{
    static const QHash<QString, QString> table{{QStringLiteral("EXECUTIVE"), QStringLiteral("高层")},
                                               {QStringLiteral("SENIOR_MANAGEMENT"), QStringLiteral("中高层")},
                                               {QStringLiteral("MIDDLE_MANAGEMENT"), QStringLiteral("中层")},
                                               {QStringLiteral("FRONTLINE"), QStringLiteral("基层")}};
    // The second argument is the fallback: a code missing from the table is shown as it came, so
    // "FRONTLINE" gives its label while an unknown "OTHER" stays "OTHER". roleLabel() and
    // moduleLabel() work the same way.
    return table.value(code, code);
}

QString RegistrationApprovalPage::roleLabel(const QString &code)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("EMPLOYEE"), QStringLiteral("普工")},
        {QStringLiteral("MAINTENANCE_WORKER"), QStringLiteral("维修工")},
        {QStringLiteral("WAREHOUSE_KEEPER"), QStringLiteral("仓库员")},
        {QStringLiteral("PURCHASER"), QStringLiteral("采购员")},
        {QStringLiteral("LOGISTICS_WORKER"), QStringLiteral("物流员")},
        {QStringLiteral("DATA_CLERK"), QStringLiteral("数据员")},
        {QStringLiteral("TEAM_LEADER"), QStringLiteral("班长")},
        {QStringLiteral("TECHNICIAN"), QStringLiteral("技术员")},
        {QStringLiteral("WORKSHOP_DIRECTOR"), QStringLiteral("车间主任")},
        {QStringLiteral("SUPERVISOR"), QStringLiteral("主管")},
        {QStringLiteral("MANAGER"), QStringLiteral("经理")},
        {QStringLiteral("DEPUTY_PLANT_DIRECTOR"), QStringLiteral("副厂长")},
        {QStringLiteral("PLANT_DIRECTOR"), QStringLiteral("厂长")},
        {QStringLiteral("DEPUTY_GENERAL_MANAGER"), QStringLiteral("副总经理")},
        {QStringLiteral("GENERAL_MANAGER"), QStringLiteral("总经理")},
    };
    return table.value(code, code);
}

QString RegistrationApprovalPage::moduleLabel(const QString &code)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("EQUIPMENT"), QStringLiteral("设备")},   {QStringLiteral("MAINTENANCE"), QStringLiteral("维修")},
        {QStringLiteral("WAREHOUSE"), QStringLiteral("仓库")},   {QStringLiteral("PROCUREMENT"), QStringLiteral("采购")},
        {QStringLiteral("LOGISTICS"), QStringLiteral("物流")},   {QStringLiteral("WORKFEED"), QStringLiteral("工作动态")},
    };
    return table.value(code, code);
}

RegistrationApprovalPage::RegistrationApprovalPage(ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("注册与角色审批"), QStringLiteral("核对手机号、组织和基础角色后开通账号"), parent), m_api(api)
{
    setObjectName(QStringLiteral("registrationApprovalPage"));
    // Neither items nor an error exist yet, so this first rebuild shows the progress indicator
    // until load() has its reply.
    rebuild();
    startDetached(load());
}

void RegistrationApprovalPage::refresh()
{
    startDetached(load());
}

// Neither clears m_items nor redraws before the reply, so during a refresh the present list stays
// on screen. The reply sets the items and the error together, and one rebuild() then shows the
// outcome.
QCoro::Task<> RegistrationApprovalPage::load()
{
    PageGuard<RegistrationApprovalPage> guard(this);
    const admin::ListReply reply = co_await admin::readObjects(m_api, kBase + QStringLiteral("?status=PENDING"));
    if (!guard) co_return;
    reply.applyTo(m_items, m_error);
    rebuild();
}

// Runs one decision from dialog to reload. The application is taken by value: the coroutine keeps
// its own copy while it waits, so a refresh that replaces m_items in the meantime doesn't change
// what is decided.
QCoro::Task<> RegistrationApprovalPage::decide(Json application, bool approve)
{
    PageGuard<RegistrationApprovalPage> guard(this);
    const QStringList roles = uniqueTexts(application, "requestedRoleCodes");
    const QStringList modules = uniqueTexts(application, "requestedModuleCodes");
    // Ticked modules in tick order: a module ticked again goes last.
    auto ticked = std::make_shared<QStringList>(modules);

    auto *dialog = new PromptDialog(approve ? QStringLiteral("审批账号与角色") : QStringLiteral("退回注册申请"));
    dialog->setObjectName(QStringLiteral("registrationDialog"));
    auto *who = new RawText(admin::text(application, "displayName") + QStringLiteral(" · ") + admin::text(application, "employeeNo") +
                            QLatin1Char('\n') + admin::text(application, "organizationName") + QStringLiteral(" · ") +
                            admin::text(application, "phoneNumber"));
    who->setWordWrap(true);
    dialog->contentLayout()->addWidget(who);
    if (approve) {
        dialog->contentLayout()->addWidget(admin::label(QStringLiteral("申请的基础角色"), 14, 800));
        for (const QString &role : roles) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("registrationRole_") + role);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto *icon = new QLabel;
            icon->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Shield, 20, QColor(Theme::BrandBlue)));
            h->addWidget(icon, 0, Qt::AlignTop);
            auto *v = new QVBoxLayout;
            v->setSpacing(0);
            v->addWidget(admin::label(roleLabel(role), 13, 700));
            v->addWidget(admin::label(QStringLiteral("通过后自动带入该角色的基础权限"), 11, 400, Theme::Muted));
            h->addLayout(v, 1);
            dialog->contentLayout()->addWidget(row);
        }
        if (!modules.isEmpty()) {
            dialog->contentLayout()->addWidget(admin::label(QStringLiteral("旧版申请的限定模块"), 14, 800));
            for (const QString &module : modules) {
                auto *box = new QCheckBox(TranslationRuntime::translateActive(moduleLabel(module)));
                box->setObjectName(QStringLiteral("registrationModule_") + module);
                // Set before the connection below, so this first tick doesn't run the handler; the
                // code is already in the shared list.
                box->setChecked(true);
                QObject::connect(box, &QCheckBox::toggled, box, [ticked, module](bool checked) {
                    // Removing before appending keeps a code from appearing twice. With EQUIPMENT
                    // and WAREHOUSE, unticking EQUIPMENT leaves WAREHOUSE, and ticking it again
                    // gives WAREHOUSE, EQUIPMENT.
                    ticked->removeAll(module);
                    if (checked) ticked->append(module);
                });
                dialog->contentLayout()->addWidget(box);
            }
        }
    }
    dialog->contentLayout()->addWidget(
        admin::label(approve ? QStringLiteral("审批说明") : QStringLiteral("退回原因（必填）"), 12, 600, Theme::Muted));
    QPlainTextEdit *note = admin::noteField(QStringLiteral("registrationNote"));
    dialog->contentLayout()->addWidget(note);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("registrationCancel"), 0);
    QPushButton *confirm = dialog->addButton(approve ? QStringLiteral("确认通过") : QStringLiteral("确认退回"), ButtonVariant::Filled,
                                             QStringLiteral("registrationConfirm"), 1);
    // Approval needs a requested role; a return needs its reason.
    const auto update = [confirm, note, approve, hasRoles = !roles.isEmpty()] {
        confirm->setEnabled(approve ? hasRoles : !note->toPlainText().trimmed().isEmpty());
    };
    // textChanged fires only on an edit, so the first state of the button must be set by hand: a
    // return starts disabled because its note is empty, an approval starts enabled if there are
    // roles.
    update();
    QObject::connect(note, &QPlainTextEdit::textChanged, confirm, update);

    // Stays empty unless the dialog ends with code 1, and that is how the code after the wait
    // tells a confirmed dialog from a cancelled one.
    std::optional<Json> body;
    // The callback reads the note and the ticks itself, so nothing below needs the dialog's
    // widgets any more. It holds body and application by reference, which works because both live
    // in this coroutine's frame and the frame waits for the dialog.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&body, &application, approve, roles, modules, ticked, note](int code) {
        if (code != 1) return QVariant(code);
        Json roleCodes = Json::array();
        for (const QString &r : roles) roleCodes.push_back(toStd(r));
        Json moduleCodes = Json::array();
        // Roles are sent as requested for either answer. Modules are the ticked ones on approval
        // and the full requested list on a return, where no check boxes exist.
        for (const QString &m : approve ? *ticked : modules) moduleCodes.push_back(toStd(m));
        Json b = Json::object();
        // An application without an id is sent with a null id; the key is present in either case.
        b["applicationId"] = application.contains("id") ? application["id"] : Json();
        b["approved"] = approve;
        b["approvedRoleCodes"] = roleCodes;
        b["approvedModuleCodes"] = moduleCodes;
        b["decisionReason"] = toStd(note->toPlainText().trimmed());
        body = std::move(b);
        return QVariant(code);
    });
    co_await std::move(shown);
    co_await QCoro::sleepFor(std::chrono::milliseconds(admin::dialogReleaseDelayMs));
    // Checked after both waits, so it also covers a page that went away during the delay. An empty
    // body means the dialog was not confirmed, and nothing is posted.
    if (!guard || !body) co_return;
    const bool done = co_await admin::postAndReport(this, m_api, kBase + QStringLiteral("/decision"), std::move(*body),
                                                    approve ? QStringLiteral("账号已开通并生成权限") : QStringLiteral("注册申请已退回"));
    // After a post that did not succeed the list is left as it is, so the application keeps its
    // card and can be decided again.
    if (!done || !guard) co_return;
    co_await load();
}

// Builds one card from the JSON of one application. The id is part of the object names of the
// card, its role and module lines and its buttons, which tells the cards of a list apart.
QWidget *RegistrationApprovalPage::applicationCard(const Json &application)
{
    const QString id = admin::text(application, "id");
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(admin::raw(admin::text(application, "displayName") + QStringLiteral(" · ") + admin::text(application, "employeeNo"),
                                 15, 800));
    column->addWidget(admin::raw(admin::text(application, "phoneNumber") + QStringLiteral(" · ") +
                                     admin::text(application, "organizationName"),
                                 12, 400, Theme::Muted));
    column->addWidget(admin::mixed({MixedText::ui(QStringLiteral("职级：")),
                                    MixedText::ui(jobLevelLabel(admin::text(application, "jobLevelCode")))},
                                   12, 400, Theme::Muted));
    auto *roles = admin::mixed({MixedText::ui(QStringLiteral("角色：")),
                                MixedText::ui(TemplateText::fill(QStringLiteral("%1"), TemplateText::list(
                                    labels(uniqueTexts(application, "requestedRoleCodes"), roleLabel), true)))},
                               12, 600);
    roles->setObjectName(QStringLiteral("registrationRoles_") + id);
    column->addWidget(roles);
    const QStringList modules = uniqueTexts(application, "requestedModuleCodes");
    // The module line appears only for applications that name modules; those sent by
    // RegistrationPage carry an empty list.
    if (!modules.isEmpty()) {
        auto *line = admin::mixed({MixedText::ui(QStringLiteral("旧版限定模块：")),
                                   MixedText::ui(TemplateText::fill(QStringLiteral("%1"),
                                                                    TemplateText::list(labels(modules, moduleLabel), true)))},
                                  12, 400, 0xFFE65100);
        line->setObjectName(QStringLiteral("registrationModules_") + id);
        column->addWidget(line);
    }
    auto *reason = admin::mixed({MixedText::ui(QStringLiteral("原因：")), MixedText::raw(admin::text(application, "reason"))}, 12,
                                400, Theme::Muted);
    reason->setWordWrap(true);
    column->addWidget(reason);
    column->addLayout(admin::decisionButtons(
        this, QStringLiteral("registrationReturn_") + id, QStringLiteral("registrationApprove_") + id,
        QStringLiteral("审批"),
        [this, application] { startDetached(decide(application, false)); },
        [this, application] { startDetached(decide(application, true)); }));
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("registration_") + id);
    return card;
}

// Draws exactly one of four states, and the order of the tests matters: an error hides items that
// may still be held, and missing items mean "not loaded yet", which must be ruled out before the
// list is tested for being empty.
void RegistrationApprovalPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        column->addSpacing(60);
        auto *text = admin::raw(*m_error, 14, 400, Theme::AlarmRed);
        text->setObjectName(QStringLiteral("registrationError"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    } else if (!m_items) {
        column->addWidget(admin::progress());
    } else if (m_items->isEmpty()) {
        column->addWidget(admin::allClearNote(QStringLiteral("没有待审批的注册申请"), QStringLiteral("registrationEmpty")));
    } else {
        for (const Json &a : *m_items) column->addWidget(applicationCard(a));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
