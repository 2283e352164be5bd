/*
 * Shows the permission applications waiting for this account and sends its approve or return
 * decisions. load() reads the actionable list into m_items and m_error, and rebuild() draws a
 * fresh body from those two fields, so they must be set before it runs. A button on a card starts
 * decide(), which asks for a note in a dialog, posts the decision and loads the list again. The
 * page may be destroyed while a coroutine waits on the network or a dialog, so each holds a
 * PageGuard and tests it before touching members again.
 */
#include "features/auth/permission_application_approval_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/auth/admin/admin_lists.h"
#include "l10n/list_text.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace tavik {

namespace {

// A missing key gives an empty list, so callers can loop over the result without a null check.
QList<Json> listOf(const Json &object, const char *key)
{
    const Json *value = jsonread::member(object, key);
    return value ? admin::maps(*value) : QList<Json>();
}

QStringList permissionNames(const Json &application)
{
    QStringList names;
    for (const Json &p : listOf(application, "permissions")) names.append(admin::text(p, "name"));
    return names;
}

// CUSTOM is shown as the bare code; other codes take their wording from dataScopeLabel().
QString scopeLabel(const QString &code)
{
    return code == QLatin1String("CUSTOM") ? code : admin::dataScopeLabel(code);
}

} // namespace

PermissionApplicationApprovalPage::PermissionApplicationApprovalPage(ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("额外权限审批"), QStringLiteral("先由业务上级审核，再由权限管理员最终复核"), parent), m_api(api)
{
    setObjectName(QStringLiteral("permissionApprovalPage"));
    // Drawn before loading starts: both fields are still unset here, so the first body is the
    // progress indicator.
    rebuild();
    startDetached(load());
}

void PermissionApplicationApprovalPage::refresh()
{
    startDetached(load());
}

QCoro::Task<> PermissionApplicationApprovalPage::load()
{
    PageGuard<PermissionApplicationApprovalPage> guard(this);
    const admin::ListReply reply = co_await admin::readObjects(m_api, QStringLiteral("/api/v1/admin/permission-applications/actionable"));
    // The page may be gone after the wait, and applyTo() writes into its members.
    if (!guard) co_return;
    reply.applyTo(m_items, m_error);
    rebuild();
}

// Decides whether a card carries the own-application note instead of its buttons. Without a
// client, a session or a signed-in user there is nobody to compare with, and the answer is false.
bool PermissionApplicationApprovalPage::isOwn(const Json &application) const
{
    const SessionController *session = m_api ? m_api->session() : nullptr;
    if (!session || !session->user()) return false;
    // The applicant's id where the record carries it; the employee number, which may be
    // absent, only adds to it.
    if (admin::integer(application, "applicantId") == std::optional<qint64>(session->user()->id)) return true;
    // An empty number must not match, or a record and a user that both lack one would pass for the
    // same person.
    const QString employeeNo = admin::text(application, "employeeNo");
    return !employeeNo.isEmpty() && employeeNo == session->user()->employeeNo;
}

// Takes the application by value because it is needed across several waits, during which a refresh
// may replace m_items. A status other than PENDING_ADMIN counts as the superior's review.
QCoro::Task<> PermissionApplicationApprovalPage::decide(Json application, bool approve)
{
    PageGuard<PermissionApplicationApprovalPage> guard(this);
    const bool finalStage = admin::text(application, "status") == QLatin1String("PENDING_ADMIN");
    // approve is tested first, so a return has the same title at both stages. With approve true,
    // PENDING_ADMIN gives the final-approval title and PENDING_MANAGER the superior's.
    auto *dialog = new PromptDialog(!approve ? QStringLiteral("退回权限申请")
                                             : finalStage ? QStringLiteral("最终批准额外权限") : QStringLiteral("上级审核通过"));
    dialog->setObjectName(QStringLiteral("decisionDialog"));
    auto *who = new RawText(admin::text(application, "applicantName") + QStringLiteral(" · ") +
                            admin::text(application, "organizationName") + QLatin1Char('\n') +
                            ListText::joinActive(permissionNames(application)));
    who->setWordWrap(true);
    dialog->contentLayout()->addWidget(who);
    dialog->contentLayout()->addWidget(
        admin::label(approve ? QStringLiteral("审核说明") : QStringLiteral("退回原因（必填）"), 12, 600, Theme::Muted));
    QPlainTextEdit *note = admin::noteField(QStringLiteral("decisionNote"));
    dialog->contentLayout()->addWidget(note);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("decisionCancel"), 0);
    QPushButton *confirm = dialog->addButton(approve ? QStringLiteral("确认通过") : QStringLiteral("确认退回"), ButtonVariant::Filled,
                                             QStringLiteral("decisionConfirm"), 1);
    if (!approve) {
        // A return needs its reason: the button does nothing while the field is blank.
        const auto update = [confirm, note] { confirm->setEnabled(!note->toPlainText().trimmed().isEmpty()); };
        // Called once by hand because textChanged reports only later edits, and the field starts
        // out empty.
        update();
        connect(note, &QPlainTextEdit::textChanged, confirm, update);
    }
    // Stays unset unless the dialog ends with code 1, the value given to the confirm button. This
    // keeps a cancel apart from an approval with a blank note, which is an empty but present
    // comment and is still sent.
    std::optional<QString> comment;
    // The callback copies the text out of the field, so nothing after the wait needs the dialog's
    // widgets. comment can be captured by reference because it lives in this coroutine's frame,
    // which is suspended while the dialog is open.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&comment, note](int code) {
        if (code == 1) comment = note->toPlainText().trimmed();
        return QVariant(code);
    });
    co_await std::move(shown);
    co_await QCoro::sleepFor(std::chrono::milliseconds(admin::dialogReleaseDelayMs));
    if (!guard || !comment) co_return;
    Json body = Json::object();
    body["approved"] = approve;
    body["comment"] = toStd(*comment);
    const QString path = QStringLiteral("/api/v1/admin/permission-applications/") +
                         apipath::segment(admin::text(application, "id")) + QStringLiteral("/decision");
    const QString success = !approve     ? QStringLiteral("权限申请已退回")
                            : finalStage ? QStringLiteral("权限已批准并自动生效")
                                         : QStringLiteral("上级审核已通过，等待权限管理员复核");
    const bool done = co_await admin::postAndReport(this, m_api, path, std::move(body), success);
    // When done is false the list stays as it was. Otherwise it is read again, since the decision
    // may have changed what this account still has to decide.
    if (!done || !guard) co_return;
    co_await load();
}

QWidget *PermissionApplicationApprovalPage::applicationCard(const Json &application)
{
    const QString id = admin::text(application, "id");
    const bool finalStage = admin::text(application, "status") == QLatin1String("PENDING_ADMIN");
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    auto *title = admin::raw(admin::text(application, "applicantName") + QStringLiteral(" · ") + admin::text(application, "employeeNo"),
                             15, 800);
    // The id ends each object name on the card, so the same widget can be told apart between
    // cards.
    title->setObjectName(QStringLiteral("approvalTitle_") + id);
    head->addWidget(title, 1);
    auto *stage = new StatusPill(finalStage ? QStringLiteral("权限终审") : QStringLiteral("上级初审"),
                                 finalStage ? QColor(0xFF, 0x8F, 0x00) : QColor(Theme::BrandBlue));
    stage->setObjectName(QStringLiteral("approvalStage_") + id);
    head->addWidget(stage);
    column->addLayout(head);
    column->addWidget(admin::raw(admin::text(application, "organizationName"), 12, 400, Theme::Muted));
    for (const Json &p : listOf(application, "permissions"))
        column->addWidget(admin::raw(QStringLiteral("• ") + admin::text(p, "moduleName") + QStringLiteral("：") + admin::text(p, "name"),
                                     13, 700));
    column->addWidget(admin::mixed({MixedText::ui(QStringLiteral("申请范围：")),
                                    MixedText::ui(scopeLabel(admin::text(application, "requestedDataScopeType")))},
                                   12, 400, Theme::Muted));
    auto *reason = admin::mixed({MixedText::ui(QStringLiteral("申请原因：")), MixedText::raw(admin::text(application, "reason"))}, 12,
                                400, Theme::Muted);
    reason->setWordWrap(true);
    column->addWidget(reason);
    if (isOwn(application)) {
        auto *own = admin::label(QStringLiteral("这是你本人的申请，不能由申请人自己审批"), 12, 600, 0xFFE65100);
        own->setObjectName(QStringLiteral("approvalOwn_") + id);
        own->setWordWrap(true);
        column->addWidget(own);
    } else {
        // Both callbacks hold their own copy of the application, because the reference passed in
        // belongs to m_items and may not outlive the next load.
        column->addLayout(admin::decisionButtons(
            this, QStringLiteral("approvalReturn_") + id, QStringLiteral("approvalApprove_") + id,
            finalStage ? QStringLiteral("最终批准") : QStringLiteral("初审通过"),
            [this, application] { startDetached(decide(application, false)); },
            [this, application] { startDetached(decide(application, true)); }));
    }
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("approval_") + id);
    return card;
}

// Draws one of four states, tested in this order: an error, still loading, an empty list, the
// cards. The error comes first, so it hides applications still held in m_items. An unset m_items
// means that no list has been stored yet, while a set but empty one means there is nothing to
// decide.
void PermissionApplicationApprovalPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        auto *text = admin::raw(*m_error, 13, 600, Theme::AlarmRed);
        text->setObjectName(QStringLiteral("approvalError"));
        text->setWordWrap(true);
        column->addWidget(new OpsCard(text));
    } else if (!m_items) {
        column->addWidget(admin::progress());
    } else if (m_items->isEmpty()) {
        column->addWidget(admin::allClearNote(QStringLiteral("没有需要当前账号处理的权限申请"), QStringLiteral("approvalEmpty")));
    } else {
        for (const Json &a : *m_items) column->addWidget(applicationCard(a));
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
