#include "features/warehouse/supplier_onboarding_page.h"

#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/operations/ops_page_kit.h"
#include "features/warehouse/side_request_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/tab.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavik {

const QString SupplierOnboardingPage::ListPath = QStringLiteral("/api/v1/warehouse/supplier-applications");

namespace {

struct FieldShape {
    const char *label;
    const char *key;
    const char *start;
    bool required;
    int lines;
    bool phone;
};

const FieldShape kFields[] = {
    {"供应商名称", "supplierName", "", true, 1, false},
    {"联系人", "contactName", "", true, 1, false},
    {"联系电话", "phoneNumber", "", true, 1, true},
    {"国家 / 地区", "countryRegion", "Nigeria", true, 1, false},
    {"经营范围与可供物料", "businessScope", "", true, 3, false},
    {"注册号 / 纳税识别号（可选）", "registrationNo", "", false, 1, false},
    {"银行账户名称（可选）", "bankAccountName", "", false, 1, false},
    {"银行账号（可选）", "bankAccountNo", "", false, 1, false},
};

constexpr int kRequiredCount = 5;

} // namespace

SupplierOnboardingPage::SupplierOnboardingPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    opskit::pageBackground(this, QStringLiteral("supplierOnboardingPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("供应商入驻"), QStringLiteral("资料申请、审核与进度追踪")));

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("supplierTabs"));
    m_tabs->setDocumentMode(true);
    QScrollArea *formArea = opskit::scrollArea(QStringLiteral("supplierForm"));
    formArea->setWidget(form());
    Tab::add(m_tabs, formArea, QStringLiteral("新申请"));
    m_list = opskit::scrollArea(QStringLiteral("supplierList"));
    Tab::add(m_tabs, m_list, QStringLiteral("申请记录"));
    layout->addWidget(m_tabs, 1);

    // F5 stands for pulling the list down.
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, m_list);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &SupplierOnboardingPage::reload);

    rebuildList();
    startDetached(load());
}

QWidget *SupplierOnboardingPage::form()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(10);
    column->addWidget(new OpsSectionHeader(QStringLiteral("供应商基本资料")));
    int index = 0;
    for (const FieldShape &shape : kFields) {
        if (index == kRequiredCount) {
            column->addWidget(new OpsSectionHeader(QStringLiteral("审核资料"), QStringLiteral("非必填项可后续补充")));
        }
        QWidget *edit = nullptr;
        if (shape.lines > 1) {
            auto *area = new QPlainTextEdit;
            area->setTabChangesFocus(true);
            const int line = QFontMetrics(area->font()).lineSpacing();
            area->setFixedHeight(shape.lines * line + 16);
            edit = area;
        } else {
            auto *line = new QLineEdit(QString::fromUtf8(shape.start));
            if (shape.phone) line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            edit = line;
        }
        edit->setObjectName(QStringLiteral("supplierField_") + QLatin1String(shape.key));
        column->addWidget(sidereq::labelledField(QString::fromUtf8(shape.label), edit));
        m_fields.push_back({QString::fromUtf8(shape.label), shape.key, shape.required, edit});
        ++index;
    }
    m_submit = opskit::button(QStringLiteral("提交入驻审核"), ButtonVariant::Filled, QStringLiteral("supplierSubmit"));
    m_submit->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(m_submit);
    column->addStretch(1);
    return content;
}

QString SupplierOnboardingPage::textOf(const Field &field) const
{
    if (auto *line = qobject_cast<QLineEdit *>(field.edit)) return line->text().trimmed();
    return static_cast<QPlainTextEdit *>(field.edit)->toPlainText().trimmed();
}

bool SupplierOnboardingPage::runChecks()
{
    bool ok = true;
    for (const Field &field : m_fields) {
        const bool passes = !field.required || !textOf(field).isEmpty();
        sidereq::setFieldError(field.edit, passes ? QString() : QStringLiteral("请填写") + field.label);
        ok = passes && ok;
    }
    return ok;
}

QCoro::Task<> SupplierOnboardingPage::submit()
{
    PageGuard self(this);
    if (m_submitting || !runChecks()) co_return;
    const QStringList checks = {QStringLiteral("供应商名称、联系人和电话真实有效"),
                                QStringLiteral("经营范围与注册信息已核对"),
                                QStringLiteral("银行账户只用于审核，敏感信息不会在普通列表中公开")};
    const bool confirmed = co_await showCarefulVerificationDialog(this, QStringLiteral("确认提交审核"), checks,
                                                                  QStringLiteral("供应商入驻申请"));
    if (!confirmed || !self) co_return;

    Json body = Json::object();
    for (const Field &field : m_fields) body[field.key] = toStd(textOf(field));

    m_submitting = true;
    m_submit->setEnabled(false);
    TranslatedProperty::bind(m_submit, "text", QStringLiteral("正在提交"));
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("no backend client");
        co_await api->postJson(ListPath, std::move(body));
        if (!self) co_return;
        for (const Field &field : m_fields) {
            if (qstrcmp(field.key, "countryRegion") == 0) continue; // the country stays
            if (auto *line = qobject_cast<QLineEdit *>(field.edit)) line->clear();
            else static_cast<QPlainTextEdit *>(field.edit)->clear();
        }
        SnackBar::showMessage(this, api && api->isOffline() ? QStringLiteral("申请已保存，联网后自动提交")
                                                            : QStringLiteral("供应商入驻申请已提交"));
        startDetached(load());
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_submitting = false;
    m_submit->setEnabled(true);
    TranslatedProperty::bind(m_submit, "text", QStringLiteral("提交入驻审核"));
}

bool SupplierOnboardingPage::canApprove() const
{
    return m_session && m_session->hasPermission(QStringLiteral("warehouse.supplier.approve"));
}

void SupplierOnboardingPage::rebuildList()
{
    QList<QWidget *> cards;
    if (!m_loading && !m_error)
        for (const Json &application : m_applications) cards.append(applicationCard(application));
    QWidget *content = sidereq::listState(m_loading, m_error, QStringLiteral("暂无供应商入驻申请"), cards, this,
                                          [this] { reload(); });
    // The old content may hold the button being clicked: it goes once the event is over.
    if (QWidget *old = m_list->takeWidget()) old->deleteLater();
    m_list->setWidget(content);
}

QWidget *SupplierOnboardingPage::applicationCard(const Json &application)
{
    using sidereq::field;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->addWidget(opskit::raw(field(application, "supplierName"), 15, 700, Theme::Ink, QStringLiteral("supplierCardName")), 1);
    head->addWidget(sidereq::statusPill(application), 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(opskit::raw(field(application, "applicationNo") + QStringLiteral(" · ") +
                                      field(application, "applicantName"),
                                  12, 400, Theme::Muted, QStringLiteral("supplierCardApplicant")));
    column->addWidget(sidereq::divider());
    column->addWidget(opskit::raw(field(application, "countryRegion") + QStringLiteral(" · ") +
                                      field(application, "contactName") + QStringLiteral(" · ") +
                                      field(application, "phoneNumber"),
                                  13, 400, Theme::Ink, QStringLiteral("supplierCardContact")));
    column->addWidget(opskit::raw(field(application, "businessScope"), 13, 400, Theme::Ink,
                                  QStringLiteral("supplierCardScope")));
    const QString reason = field(application, "reviewReason");
    if (!reason.isEmpty()) {
        QWidget *line = opskit::mixedLine({{QStringLiteral("审核说明："), false}, {reason, true}}, 12, 400, Theme::Muted,
                                          QStringLiteral("supplierCardReview"));
        line->setAccessibleName(QStringLiteral("审核说明：") + reason);
        column->addWidget(line);
    }

    const std::optional<qint64> userId =
        m_session && m_session->user() ? std::optional<qint64>(m_session->user()->id) : std::nullopt;
    if (sidereq::canReview(application, canApprove(), userId)) {
        QPushButton *reject = nullptr;
        QPushButton *approve = nullptr;
        column->addWidget(sidereq::reviewButtons(&reject, &approve));
        connect(reject, &QPushButton::clicked, this, [this, application] { startDetached(review(application, false)); });
        connect(approve, &QPushButton::clicked, this, [this, application] { startDetached(review(application, true)); });
    }
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("supplierApplicationCard"));
    return card;
}

QCoro::Task<> SupplierOnboardingPage::review(Json application, bool approved)
{
    PageGuard self(this);
    const std::optional<qint64> id = sidereq::reviewId(application);
    if (!id) co_return;
    const QString title = approved ? QStringLiteral("通过供应商入驻") : QStringLiteral("驳回供应商入驻");
    const std::optional<QString> reason = co_await sidereq::showReviewDialog(this, title, approved);
    if (!reason || !self) co_return;
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("no backend client");
        Json body{{"approved", approved}, {"reason", toStd(*reason)}};
        const QString path = sidereq::reviewPath(ListPath, *id);
        co_await api->postJson(path, std::move(body));
        if (!self) co_return;
        SnackBar::showMessage(this, approved ? QStringLiteral("供应商申请已通过") : QStringLiteral("供应商申请已驳回"));
        startDetached(load());
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

void SupplierOnboardingPage::reload()
{
    startDetached(load());
}

QCoro::Task<> SupplierOnboardingPage::load()
{
    PageGuard self(this);
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuildList();
    QPointer<ApiClient> api = m_api;
    std::vector<Json> applications;
    std::optional<QString> error;
    try {
        if (!api) throw std::runtime_error("no backend client");
        const Json reply = co_await api->getJson(ListPath);
        if (!reply.is_array()) jsonread::failType("supplier-applications", "list");
        for (const Json &element : reply) {
            if (!element.is_object()) jsonread::failType("supplier-applications", "list of objects");
            applications.push_back(element);
        }
    } catch (...) {
        error = failureText(std::current_exception());
    }
    if (!self || !ticket) co_return;
    if (error) m_error = error;
    else m_applications = std::move(applications);
    m_loading = false;
    rebuildList();
}

} // namespace tavik
