/*
 * Lets a user pick extra permissions, a data scope and a reason, submits them as one application,
 * and lists the applications already made. load() fetches the options and the user's own
 * applications, and rebuild() recreates the body from the fields. Ticking a box or choosing a
 * module changes a field and calls rebuild(); submit() checks the input, posts it and loads again.
 * The reason editor is the exception: one instance is moved into each new form, so typed text
 * survives. It must have left the old body before setBody() replaces it.
 */
#include "features/auth/permission_application_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "l10n/list_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/combo_items.h"
#include "l10n/template_text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/chip.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Submitting posts to this path itself; the options and the user's own list are read from /options
// and /mine below it.
const QString kBase = QStringLiteral("/api/v1/permission-applications");
constexpr int kSubmittedMessageMs = 4000;

// An absent key reads as an empty list, so the loops over it simply do nothing.
QList<Json> listOf(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? admin::maps(*value) : QList<Json>();
}

// Amber is the fallback, shared by both pending stages and by a status not named here.
QColor pillColour(const QString &status)
{
    if (status == QLatin1String("APPROVED")) return QColor(Theme::BrandBlue);
    if (status == QLatin1String("REJECTED")) return QColor(Theme::AlarmRed);
    return QColor(0xFF, 0x8F, 0x00);
}

} // namespace

// A code without an entry is returned unchanged, so an unfamiliar action shows its code rather
// than a blank. The table is built on the first call and then kept. CLAIM and ACCEPT have the same
// label.
QString PermissionApplicationPage::actionLabel(const QString &code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("VIEW"), QStringLiteral("查看")},       {QStringLiteral("VIEW_ALL"), QStringLiteral("查看全部")},
        {QStringLiteral("CREATE"), QStringLiteral("新增")},     {QStringLiteral("ADD"), QStringLiteral("添加")},
        {QStringLiteral("EDIT"), QStringLiteral("编辑")},       {QStringLiteral("EDIT_ALL"), QStringLiteral("修改全部")},
        {QStringLiteral("DELETE"), QStringLiteral("删除")},     {QStringLiteral("SUBMIT"), QStringLiteral("提交")},
        {QStringLiteral("APPROVE"), QStringLiteral("审核")},    {QStringLiteral("FINAL"), QStringLiteral("终审")},
        {QStringLiteral("TRANSFER"), QStringLiteral("转交")},   {QStringLiteral("MANAGE"), QStringLiteral("管理")},
        {QStringLiteral("VOID"), QStringLiteral("作废")},       {QStringLiteral("EXPORT"), QStringLiteral("导出")},
        {QStringLiteral("PRINT"), QStringLiteral("打印")},      {QStringLiteral("CLAIM"), QStringLiteral("接单")},
        {QStringLiteral("ACCEPT"), QStringLiteral("接单")},     {QStringLiteral("EXECUTE"), QStringLiteral("执行")},
        {QStringLiteral("ASSIGN"), QStringLiteral("指派")},     {QStringLiteral("WITHDRAW"), QStringLiteral("撤回")},
        {QStringLiteral("CONFIRM"), QStringLiteral("确认")},    {QStringLiteral("COMPLETE"), QStringLiteral("完成")},
        {QStringLiteral("POST"), QStringLiteral("发布")},       {QStringLiteral("COMMENT"), QStringLiteral("评论")},
        {QStringLiteral("LIKE"), QStringLiteral("点赞")},       {QStringLiteral("RESTORE"), QStringLiteral("恢复")},
    };
    return labels.value(code, code);
}

// The two pending codes are successive stages, the superior first and the permission administrator
// second. An unknown status comes back as its own code.
QString PermissionApplicationPage::statusLabel(const QString &status)
{
    if (status == QLatin1String("PENDING_MANAGER")) return QStringLiteral("等待上级审核");
    if (status == QLatin1String("PENDING_ADMIN")) return QStringLiteral("等待权限复核");
    if (status == QLatin1String("APPROVED")) return QStringLiteral("已通过");
    if (status == QLatin1String("REJECTED")) return QStringLiteral("已退回");
    return status;
}

PermissionApplicationPage::PermissionApplicationPage(ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("申请额外权限"), QStringLiteral("角色提供基础权限，额外需求单独申请并逐级审批"), parent), m_api(api)
{
    setObjectName(QStringLiteral("permissionApplicationPage"));
    // Must exist before the first rebuild(), which reparents and hides it while the options are
    // missing. The page is its parent until a form takes it in.
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("applicationReason"));
    TranslatedProperty::bind(m_reason, "placeholderText", QStringLiteral("例如：临时负责本车间采购，需要查看采购任务并填写采购信息"));
    // The height is counted in lines of the editor's own font plus 16 pixels: a line spacing of 20
    // gives a minimum of 76 and a maximum of 136.
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setMinimumHeight(line * 3 + 16);
    m_reason->setMaximumHeight(line * 6 + 16);
    m_reason->hide();
    rebuild();
    startDetached(load());
}

void PermissionApplicationPage::refresh()
{
    startDetached(load());
}

// Lists the module codes that still have something to apply for, once each, in the order the
// options first name them. With permissions in modules A (already granted), B, B and C the result
// is B, C. It is empty until the options are loaded.
QStringList PermissionApplicationPage::modules() const
{
    QStringList out;
    if (!m_options) return out;
    for (const Json &p : listOf(*m_options, "permissions")) {
        if (admin::isTrue(p, "alreadyGranted")) continue;
        const QString module = admin::text(p, "moduleCode");
        if (!out.contains(module)) out.append(module);
    }
    return out;
}

// Names come from the loaded options, so an earlier application whose scope is no longer offered
// shows the bare code.
QString PermissionApplicationPage::scopeLabel(const QString &code) const
{
    if (m_options) {
        for (const Json &s : listOf(*m_options, "dataScopes")) {
            if (admin::text(s, "code") == code) return admin::text(s, "name");
        }
    }
    return code;
}

// The fields change only after the wait for both replies, so a request that throws leaves the
// earlier form and list in place, with the error shown above them.
QCoro::Task<> PermissionApplicationPage::load()
{
    PageGuard<PermissionApplicationPage> guard(this);
    try {
        const QStringList paths{kBase + QStringLiteral("/options"), kBase + QStringLiteral("/mine")};
        QList<Json> replies = co_await admin::getAllOnline(m_api, paths);
        if (!guard) co_return;
        // Read before m_options is overwritten. The default scope is chosen only when no options
        // were held before, so a later refresh keeps the user's choice.
        const bool first = !m_options;
        // Replies are matched to paths by position. A reply that is not an object becomes an empty
        // one, which still counts as loaded: the form appears but offers no permissions.
        m_options = replies[0].is_object() ? replies[0] : Json::object();
        m_mine = admin::maps(replies[1]);
        m_error.reset();
        if (first) {
            // Starts on "SELF"; on the first offered scope when "SELF" is not among them.
            const QList<Json> scopes = listOf(*m_options, "dataScopes");
            bool hasSelf = false;
            for (const Json &s : scopes) hasSelf = hasSelf || admin::text(s, "code") == QLatin1String("SELF");
            if (!hasSelf && !scopes.isEmpty()) m_scope = admin::text(scopes.first(), "code");
        }
    } catch (...) {
        // The exception may arrive after the page is gone, so the guard is tested before m_error
        // is written.
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Missing input is reported through m_error and rebuild(), just as a failed post is, and nothing
// is sent. The selection is checked first, so a form empty in both respects asks for a permission
// before a reason.
QCoro::Task<> PermissionApplicationPage::submit()
{
    PageGuard<PermissionApplicationPage> guard(this);
    if (m_selected.isEmpty()) {
        m_error = QStringLiteral("请至少选择一项需要申请的权限");
        rebuild();
        co_return;
    }
    // A reason made only of spaces trims to empty and is refused; the trimmed text is also what
    // gets sent.
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        m_error = QStringLiteral("请填写申请原因，说明为什么需要这些权限");
        rebuild();
        co_return;
    }
    // Set before the rebuild so that the new button is drawn disabled with its sending text, which
    // blocks a second click while the post is under way.
    m_submitting = true;
    m_error.reset();
    rebuild();
    Json codes = Json::array();
    // Codes go out in the order the boxes were ticked, since each tick appends to m_selected.
    for (const QString &c : m_selected) codes.push_back(toStd(c));
    Json body = Json::object();
    body["permissionCodes"] = codes;
    body["requestedDataScopeType"] = toStd(m_scope);
    body["reason"] = toStd(reason);
    bool sent = false;
    try {
        // A missing client is thrown as an error so that it takes the same route as a failed post.
        if (!m_api) throw std::runtime_error("no backend client");
        co_await m_api->postOnlineJson(kBase, std::move(body));
        sent = true;
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    if (!guard) co_return;
    // Cleared after success and failure alike, and before the next rebuild, or the new button
    // would be drawn disabled.
    m_submitting = false;
    // On failure the ticked permissions and the reason are left alone, so the user can send again
    // without filling in the form a second time.
    if (!sent) {
        rebuild();
        co_return;
    }
    // Only a successful post empties the form. The rebuild below shows that at once, without
    // waiting for the load that then refreshes the list of applications.
    m_selected.clear();
    m_reason->clear();
    if (SnackBar *shown = SnackBar::current(this)) shown->dismiss();
    SnackBar::showMessage(this, QStringLiteral("权限申请已提交，将先由上级审核，再由权限管理员复核"), kSubmittedMessageMs);
    rebuild();
    co_await load();
}

QWidget *PermissionApplicationPage::permissionTile(const Json &permission)
{
    const QString code = admin::text(permission, "code");
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("permissionTile_") + code);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *box = new QCheckBox;
    box->setObjectName(QStringLiteral("permissionBox_") + code);
    // Set before the signal is connected. Otherwise a ticked box would emit toggled while being
    // built, and the handler's rebuild would create this tile again, without end.
    box->setChecked(m_selected.contains(code));
    // Keeps m_selected free of duplicates, then redraws the page because the submit button's text
    // carries the count. The code is captured by value, as the permission belongs to a list local
    // to formCard().
    connect(box, &QCheckBox::toggled, this, [this, code](bool checked) {
        if (checked && !m_selected.contains(code)) m_selected.append(code);
        if (!checked) m_selected.removeAll(code);
        rebuild();
    });
    layout->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(admin::raw(admin::text(permission, "name"), 14, 700));
    if (admin::isTrue(permission, "sensitive")) {
        auto *sensitive = admin::label(QStringLiteral("敏感"), 11, 700, 0xFFE65100);
        sensitive->setObjectName(QStringLiteral("permissionSensitive_") + code);
        titleRow->addWidget(sensitive);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // The action label is translated before joining, because the combined string, which also holds
    // the server's module name, goes into a raw label.
    texts->addWidget(admin::raw(admin::text(permission, "moduleName") + QStringLiteral(" · ") +
                                    TranslationRuntime::translateActive(actionLabel(admin::text(permission, "actionCode"))),
                                12, 400, Theme::Muted));
    layout->addLayout(texts, 1);
    return row;
}

// Dereferences m_options without a check, so it may be called only once the options are loaded;
// rebuild() sees to that.
QWidget *PermissionApplicationPage::formCard()
{
    const QList<Json> permissions = listOf(*m_options, "permissions");
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(admin::label(QStringLiteral("按功能筛选"), 14, 800));
    auto *chipBox = new QWidget;
    auto *chips = new QHBoxLayout(chipBox);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // A chip takes its checked state from m_filter: a click stores the value, and the rebuild then
    // draws the matching chip as checked. ALL shares this field with the module codes and stands
    // for no filter.
    const auto addChip = [this, chips](const QString &value, Chip *chip) {
        chip->setObjectName(QStringLiteral("moduleChip_") + value);
        chip->setCheckable(true);
        chip->setChecked(m_filter == value);
        connect(chip, &Chip::clicked, this, [this, value] {
            m_filter = value;
            rebuild();
        });
        chips->addWidget(chip);
    };
    addChip(QStringLiteral("ALL"), new Chip(QStringLiteral("全部")));
    for (const QString &module : modules()) {
        // The caption is the moduleName of the first permission with this code, so the code itself
        // is only a starting value.
        QString name = module;
        for (const Json &p : permissions) {
            if (admin::text(p, "moduleCode") == module) {
                name = admin::text(p, "moduleName");
                break;
            }
        }
        addChip(module, new Chip(name, nullptr, true));
    }
    chips->addStretch(1);
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidget(chipBox);
    // Measured after the chips are added, since the height comes from their size hint: a hint of
    // 32 gives 44.
    chipScroll->setFixedHeight(chipBox->sizeHint().height() + 12);
    column->addWidget(chipScroll);

    bool anyOpen = false;
    for (const Json &p : permissions) {
        if (admin::isTrue(p, "alreadyGranted")) continue;
        // Set before the filter is applied, so the note that nothing is left depends on what is
        // granted and not on the chosen module.
        anyOpen = true;
        if (m_filter != QLatin1String("ALL") && admin::text(p, "moduleCode") != m_filter) continue;
        column->addWidget(permissionTile(p));
    }
    if (!anyOpen) {
        auto *none = admin::label(QStringLiteral("当前账号已拥有全部可申请权限"), 13, 400, Theme::Muted);
        none->setObjectName(QStringLiteral("applicationNothingLeft"));
        column->addWidget(none);
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E6ED;"));
    column->addWidget(divider);
    column->addWidget(admin::label(QStringLiteral("申请的数据范围"), 12, 600, Theme::Muted));
    auto *scope = new QComboBox;
    scope->setObjectName(QStringLiteral("applicationScope"));
    for (const Json &s : listOf(*m_options, "dataScopes")) ComboItems::addRaw(scope, admin::text(s, "name"), admin::text(s, "code"));
    // findData() gives -1 when m_scope is not among the offered codes, and the box then shows no
    // selection.
    scope->setCurrentIndex(scope->findData(m_scope));
    // activated reports user choices only, so setting the index above does not write m_scope. No
    // rebuild is needed, because the box already shows the new choice.
    connect(scope, &QComboBox::activated, this, [this, scope](int) {
        const QString code = scope->currentData().toString();
        m_scope = code.isEmpty() ? QStringLiteral("SELF") : code;
    });
    column->addWidget(scope);
    column->addWidget(admin::label(QStringLiteral("审批人会根据岗位和负责区域核对范围"), 11, 400, Theme::Muted));
    column->addWidget(admin::label(QStringLiteral("申请原因（必填）"), 12, 600, Theme::Muted));
    // Adding the editor moves it here from its previous parent, either the page or the last form,
    // so it does not go away with the old body. It may have been hidden until now, hence the
    // show().
    column->addWidget(m_reason);
    m_reason->show();
    auto *send = new QPushButton;
    send->setObjectName(QStringLiteral("applicationSubmit"));
    Theme::setButtonVariant(send, ButtonVariant::Filled);
    send->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    // With three boxes ticked the text offers to submit 3 items. The count is fixed when the
    // button is built, so a change to m_selected needs a rebuild to show.
    TranslatedProperty::bind(send, "text",
                             m_submitting ? QStringLiteral("正在提交")
                                          : TemplateText::fill(QStringLiteral("提交 %1 项权限申请"), m_selected.size()));
    // Stays enabled with nothing selected, because submit() then tells the user what is missing.
    send->setEnabled(!m_submitting);
    connect(send, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(send);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("applicationForm"));
    return card;
}

QWidget *PermissionApplicationPage::applicationCard(const Json &application) const
{
    QStringList names;
    for (const Json &p : listOf(application, "permissions")) names.append(admin::text(p, "name"));
    const QString status = admin::text(application, "status");
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    auto *title = admin::raw(ListText::joinActive(names), 14, 800);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    auto *pill = new StatusPill(statusLabel(status), pillColour(status));
    pill->setObjectName(QStringLiteral("applicationStatus"));
    head->addWidget(pill, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(admin::mixed({MixedText::ui(QStringLiteral("范围：")),
                                    MixedText::raw(scopeLabel(admin::text(application, "requestedDataScopeType")))},
                                   12, 400, Theme::Muted));
    auto *reason = admin::mixed({MixedText::ui(QStringLiteral("原因：")), MixedText::raw(admin::text(application, "reason"))}, 12,
                                400, Theme::Muted);
    reason->setWordWrap(true);
    column->addWidget(reason);
    // Needs both the REJECTED status and the field itself; a returned application without a stored
    // reason gets no such line.
    if (status == QLatin1String("REJECTED") && jsonread::member(application, "rejectionReason")) {
        auto *returned = admin::mixed({MixedText::ui(QStringLiteral("退回原因：")),
                                       MixedText::raw(admin::text(application, "rejectionReason"))},
                                      12, 600, Theme::AlarmRed);
        returned->setObjectName(QStringLiteral("applicationReturnReason"));
        returned->setWordWrap(true);
        column->addWidget(returned);
    }
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("myApplication"));
    return card;
}

// Gives three layouts: a progress indicator alone while there are neither options nor an error, an
// error card without a form when no options could be loaded, and otherwise the form with any error
// above it. In each case the reason editor is moved out of the old body before setBody() runs.
void PermissionApplicationPage::rebuild()
{
    if (!m_options && !m_error) {
        m_reason->setParent(this);
        m_reason->hide();
        setBody(admin::progress());
        return;
    }
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        auto *text = admin::raw(*m_error, 13, 600, Theme::AlarmRed);
        text->setObjectName(QStringLiteral("applicationError"));
        text->setWordWrap(true);
        auto *card = new OpsCard(text);
        card->setObjectName(QStringLiteral("applicationErrorCard"));
        card->setBackgroundColour(QColor(0xFF, 0xEB, 0xEE));
        column->addWidget(card);
    }
    if (m_options) {
        column->addWidget(new OpsSectionHeader(QStringLiteral("选择需要增加的权限")));
        column->addWidget(formCard());
    } else {
        m_reason->setParent(this);
        m_reason->hide();
    }
    column->addWidget(new OpsSectionHeader(QStringLiteral("我的申请记录")));
    // An unset m_mine means the user's list has not been stored yet; a set but empty one means
    // there are no applications.
    if (!m_mine) {
        column->addWidget(admin::progress());
    } else if (m_mine->isEmpty()) {
        auto *none = admin::label(QStringLiteral("还没有提交过额外权限申请"), 13, 400, Theme::Muted);
        auto *card = new OpsCard(none);
        card->setObjectName(QStringLiteral("applicationNone"));
        column->addWidget(card);
    } else {
        for (const Json &a : *m_mine) column->addWidget(applicationCard(a));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
