/*
 * Shows the backend's operation log as a list of cards, with a combo box above it that narrows the
 * list to one module. Control runs in one loop: a filter choice or a refresh starts load(), which
 * reads the entries, stores list or error, and has rebuild() draw the body anew from m_error,
 * m_entries and m_module. The static helpers turn an entry's codes into labels and fall back to
 * the code itself, so an unlisted code stays readable. Loads can overlap, and m_generation decides
 * which answer may still change the page.
 */
#include "features/auth/admin/authorization_audit_page.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "l10n/translation_runtime.h"
#include "widgets/ops_card.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Module codes with their labels, in the order the filter offers them. The filter, moduleCodes()
// and moduleLabel() all read this one list, so a module added here reaches all three.
const QList<std::pair<QString, QString>> &modules()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("SYSTEM"), QStringLiteral("系统管理")},      {QStringLiteral("APPROVAL"), QStringLiteral("审批中心")},
        {QStringLiteral("EQUIPMENT"), QStringLiteral("设备管理")},   {QStringLiteral("MAINTENANCE"), QStringLiteral("维修管理")},
        {QStringLiteral("WAREHOUSE"), QStringLiteral("仓库管理")},   {QStringLiteral("PROCUREMENT"), QStringLiteral("采购管理")},
        {QStringLiteral("OFFLINE"), QStringLiteral("离线同步")},
    };
    return list;
}

} // namespace

AuthorizationAuditPage::AuthorizationAuditPage(ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("操作日志"), QStringLiteral("敏感操作保留操作人、时间、对象和结果"), parent), m_api(api)
{
    setObjectName(QStringLiteral("authorizationAuditPage"));
    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("auditModuleFilter"));
    m_filter->setFrame(false);
    // Index 0 carries an invalid QVariant, which the handler below turns into "no module".
    // rebuild() relies on this entry staying first.
    m_filter->addItem(QStringLiteral("全部模块"), QVariant());
    for (const auto &[code, label] : modules()) m_filter->addItem(label, code);
    // activated fires only for a choice made by the user, not for setCurrentIndex(). With
    // currentIndexChanged, the call in rebuild() would start another load.
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        const QVariant code = m_filter->itemData(index);
        chooseModule(code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt);
    });
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(admin::label(QStringLiteral("按模块筛选"), 13, 600, Theme::Muted));
    h->addWidget(m_filter, 1);
    auto *card = new OpsCard(row);
    auto *holder = new QWidget;
    auto *hv = new QVBoxLayout(holder);
    hv->setContentsMargins(16, 10, 16, 0);
    hv->addWidget(card);
    setHeaderWidget(holder);
    // Drawn once before the request: m_entries is still unset, so the page shows progress until
    // load() answers.
    rebuild();
    startDetached(load());
}

// With WAREHOUSE the query ends in "limit=200&module=WAREHOUSE"; without a module the parameter is
// left out altogether, which asks for all of them. The code goes through queryValue() because it
// becomes part of a URL.
QString AuthorizationAuditPage::path(const std::optional<QString> &module)
{
    QString out = admin::basePath() + QStringLiteral("/audit-logs?limit=%1").arg(Limit);
    if (module) out += QStringLiteral("&module=") + apipath::queryValue(*module);
    return out;
}

QStringList AuthorizationAuditPage::moduleCodes()
{
    QStringList out;
    for (const auto &m : modules()) out.append(m.first);
    return out;
}

// An entry without moduleCode is labelled as unclassified, while a code missing from modules() is
// returned unchanged. The result is still untranslated; entryCard() translates it.
QString AuthorizationAuditPage::moduleLabel(const Json &entry)
{
    const Json *value = jsonread::member(entry, "moduleCode");
    if (!value) return QStringLiteral("未分类");
    const QString code = jsonTextForm(*value);
    for (const auto &[c, label] : modules()) {
        if (c == code) return label;
    }
    return code;
}

QString AuthorizationAuditPage::actionLabel(const Json &entry)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("CREATE"), QStringLiteral("新增")},  {QStringLiteral("UPDATE"), QStringLiteral("修改")},
        {QStringLiteral("DELETE"), QStringLiteral("删除")},  {QStringLiteral("APPROVE"), QStringLiteral("审批通过")},
        {QStringLiteral("REJECT"), QStringLiteral("退回")},  {QStringLiteral("REVOKE"), QStringLiteral("撤销")},
        {QStringLiteral("LOGIN"), QStringLiteral("登录")},   {QStringLiteral("EXPORT"), QStringLiteral("导出")},
        {QStringLiteral("MANAGE"), QStringLiteral("管理")},
    };
    const Json *value = jsonread::member(entry, "actionCode");
    if (!value) return QStringLiteral("操作");
    const QString code = jsonTextForm(*value);
    // The second argument is the default: "CREATE" gives its label, a code missing from the table
    // gives itself.
    return labels.value(code, code);
}

void AuthorizationAuditPage::refresh()
{
    startDetached(load());
}

// Clears the entries before drawing, so rows of the former filter are not shown under the new one
// while the request runs.
void AuthorizationAuditPage::chooseModule(const std::optional<QString> &module)
{
    m_module = module;
    m_entries.reset();
    rebuild();
    startDetached(load());
}

QCoro::Task<> AuthorizationAuditPage::load()
{
    PageGuard<AuthorizationAuditPage> guard(this);
    // Each load takes its own number. If load 2 is still waiting when a new filter starts load 3,
    // the answer to load 2 finds m_generation at 3 and is dropped, whether it carries a list or an
    // error.
    const quint64 generation = ++m_generation;
    const admin::ListReply reply = co_await admin::readObjects(m_api, path(m_module));
    // An answer for an older filter is dropped: the list shows the filter on screen.
    if (!guard || generation != m_generation) co_return;
    reply.applyTo(m_entries, m_error);
    rebuild();
}

QWidget *AuthorizationAuditPage::entryCard(const Json &entry)
{
    const bool success = admin::isTrue(entry, "success");
    // The title and detail lines mix server text with fixed words, so the fixed words are
    // translated one by one before joining; the joined string would match no translation key.
    const auto tr = [](const QString &text) { return TranslationRuntime::translateActive(text); };
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *mark = new QLabel;
    mark->setFixedSize(36, 36);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(AdminSymbols::pixmap(success ? AdminSymbols::Shape::Check : AdminSymbols::Shape::Cross, 20,
                                         QColor(success ? Theme::BrandBlue : Theme::AlarmRed)));
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(success ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE")));
    mark->setObjectName(success ? QStringLiteral("auditMarkSuccess") : QStringLiteral("auditMarkFailure"));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = admin::raw(admin::textOr(entry, "actorName", tr(QStringLiteral("系统"))) + QStringLiteral(" · ") +
                                 tr(actionLabel(entry)),
                             14, 800);
    title->setObjectName(QStringLiteral("auditTitle"));
    texts->addWidget(title);
    auto *object = admin::raw(tr(moduleLabel(entry)) + QStringLiteral(" · ") + admin::textOr(entry, "objectType", QStringLiteral("-")) +
                                  QStringLiteral(" #") + admin::textOr(entry, "objectId", QStringLiteral("-")),
                              12, 400, Theme::Muted);
    object->setObjectName(QStringLiteral("auditObject"));
    texts->addWidget(object);
    // A missing serverTime is passed on as a null Json, so formatTime() decides what is shown for
    // it.
    const Json *time = jsonread::member(entry, "serverTime");
    auto *when = admin::raw(admin::formatTime(time ? *time : Json()) + QStringLiteral(" · ") +
                                tr(admin::isTrue(entry, "offlineSource") ? QStringLiteral("离线同步来源") : QStringLiteral("联网操作")),
                            12, 400, Theme::Muted);
    when->setObjectName(QStringLiteral("auditTime"));
    texts->addWidget(when);
    // Only a failed entry gets this extra line; without a failureReason it shows a general failure
    // text.
    if (!success) {
        auto *reason = admin::raw(admin::textOr(entry, "failureReason", tr(QStringLiteral("操作失败"))), 12, 500, Theme::AlarmRed);
        reason->setObjectName(QStringLiteral("auditFailure"));
        reason->setWordWrap(true);
        texts->addWidget(reason);
    }
    row->addLayout(texts, 1);
    auto *pill = new StatusPill(success ? QStringLiteral("成功") : QStringLiteral("失败"),
                                QColor(success ? Theme::BrandBlue : Theme::AlarmRed));
    pill->setObjectName(QStringLiteral("auditPill"));
    row->addWidget(pill, 0, Qt::AlignTop);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("auditEntry"));
    card->setBackgroundColour(success ? QColor(Qt::white) : QColor(0xFF, 0xF1, 0xF1));
    return card;
}

void AuthorizationAuditPage::rebuild()
{
    // The combo follows m_module, with index 0 for no filter. If findData() gives -1 for an
    // unlisted module, the current selection is left alone.
    const int index = m_module ? m_filter->findData(*m_module) : 0;
    if (index >= 0 && m_filter->currentIndex() != index) m_filter->setCurrentIndex(index);
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    // The order of these tests matters: an error is shown even when older entries are held, unset
    // entries mean still loading, and only a set but empty list means there are no records.
    if (m_error) {
        column->addWidget(admin::errorCard(QStringLiteral("日志加载失败"), *m_error, [this] { refresh(); }));
    } else if (!m_entries) {
        column->addWidget(admin::progress());
    } else if (m_entries->isEmpty()) {
        column->addWidget(admin::centredNote(QStringLiteral("当前筛选下暂无记录"), QStringLiteral("auditEmpty")));
    } else {
        for (const Json &entry : *m_entries) column->addWidget(entryCard(entry));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
