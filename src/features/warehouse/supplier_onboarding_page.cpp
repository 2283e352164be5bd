/*
 * Shows an entry form for supplier applications next to a list of the existing ones, and lets a
 * permitted user review them. The constructor builds the form, hands it to the shared shell and
 * starts the first load. Submitting checks the fields, asks for confirmation and posts one JSON
 * body; a successful submit or review then starts a new load. Loading, the cards and the review
 * buttons share m_state, and rebuildList() draws the list from it. The network steps are
 * coroutines, so the page may be destroyed while they wait, and they test a guard before touching
 * members again.
 */
#include "features/warehouse/supplier_onboarding_page.h"
#include "l10n/template_text.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/page_kit.h"
#include "features/warehouse/side_request_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/kit_icons.h"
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
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavik {

// Shared by the submit post, the list load and the review call.
const QString SupplierOnboardingPage::ListPath = QStringLiteral("/api/v1/warehouse/supplier-applications");

namespace {

// One row of the form. The key is used both as the JSON member name and as the suffix of the
// widget's object name, so changing it alters the request. More than one line selects a multi-line
// editor, and the start text is applied only to single-line ones.
struct FieldShape {
    const char *label;
    const char *key;
    const char *start;
    bool required;
    int lines;
    bool phone;
};

// The order here is the order on screen. Required rows come first, because form() places the
// second section header by position.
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

// Index of the first optional row, to be kept in step with kFields. It only positions the header;
// runChecks() goes by each row's own flag.
constexpr int kRequiredCount = 5;

} // namespace

SupplierOnboardingPage::SupplierOnboardingPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    QWidget *formContent = form();
    m_list = sidereq::buildShell(this,
                                 {QStringLiteral("supplierOnboardingPage"), QStringLiteral("供应商入驻"),
                                  QStringLiteral("资料申请、审核与进度追踪"), QStringLiteral("supplierTabs"),
                                  QStringLiteral("supplierForm"), QStringLiteral("supplierList")},
                                 formContent, &m_tabs, [this] { reload(); });

    // Needs m_list from the shell, and draws the initial state before the first load is started.
    rebuildList();
    sidereq::reloadWhenReviewsLeave(this, m_api, m_state, [this] { startDetached(load()); });
    startDetached(load());
}

QWidget *SupplierOnboardingPage::form()
{
    auto *content = new QWidget;
    QVBoxLayout *column = sidereq::formColumn(content);
    column->addWidget(new OpsSectionHeader(QStringLiteral("供应商基本资料")));
    int index = 0;
    for (const FieldShape &shape : kFields) {
        // With a count of 5, the header goes in before index 5, the registrationNo row.
        if (index == kRequiredCount) {
            column->addWidget(new OpsSectionHeader(QStringLiteral("审核资料"), QStringLiteral("非必填项可后续补充")));
        }
        QWidget *edit = nullptr;
        if (shape.lines > 1) {
            auto *area = new QPlainTextEdit;
            const int line = QFontMetrics(area->font()).lineSpacing();
            // Fixed height for the wanted text lines plus 16 pixels: at a line spacing of 17,
            // three lines give 3 * 17 + 16 = 67.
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
    m_submit = pagekit::button(QStringLiteral("提交入驻审核"), ButtonVariant::Filled, QStringLiteral("supplierSubmit"));
    m_submit->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(m_submit);
    column->addStretch(1);
    return content;
}

// Trimming makes a field holding only blanks count as empty, and the posted value is trimmed too.
// The static_cast relies on form() creating just these two editor types.
QString SupplierOnboardingPage::textOf(const Field &field) const
{
    if (auto *line = qobject_cast<QLineEdit *>(field.edit)) return line->text().trimmed();
    return static_cast<QPlainTextEdit *>(field.edit)->toPlainText().trimmed();
}

// Goes through all fields without stopping at the first failure, so every missing one is marked in
// a single pass. A passing field gets a null string as its error text.
bool SupplierOnboardingPage::runChecks()
{
    bool ok = true;
    for (const Field &field : m_fields) {
        const bool passes = !field.required || !textOf(field).isEmpty();
        sidereq::setFieldError(field.edit, passes ? QString() : TemplateText::fill(QStringLiteral("请填写%1"), TemplateText::ui(field.label)));
        ok = passes && ok;
    }
    return ok;
}

QCoro::Task<> SupplierOnboardingPage::submit()
{
    PageGuard self(this);
    // The running flag is tested first, so a press during a post does not touch the error marks.
    if (m_submitting || !runChecks()) co_return;
    const QStringList checks = {QStringLiteral("供应商名称、联系人和电话真实有效"),
                                QStringLiteral("经营范围与注册信息已核对"),
                                QStringLiteral("银行账户只用于审核，敏感信息不会在普通列表中公开")};
    const bool confirmed = co_await showCarefulVerificationDialog(this, QStringLiteral("确认提交审核"), checks,
                                                                  QStringLiteral("供应商入驻申请"));
    if (!confirmed || !self) co_return;

    Json body = Json::object();
    // Optional fields left blank are sent as empty strings, not omitted.
    for (const Field &field : m_fields) body[field.key] = toStd(textOf(field));

    m_submitting = true;
    sidereq::showSubmitting(m_submit, true, QStringLiteral("提交入驻审核"));
    QPointer<ApiClient> api = m_api;
    try {
        // Thrown inside the outer try, so a missing client is reported like a failed post and the
        // button is still restored below.
        if (!api) throw std::runtime_error("no backend client");
        // A queued submit is taken like an accepted one: the form empties, so a second press
        // cannot queue the same request again.
        bool queued = false;
        try {
            // Read before the body is moved; within one call the order of evaluating the arguments
            // would not be guaranteed.
            const QString name = sidereq::field(body, "supplierName");
            Json named = namedForQueue(std::move(body), name);
            co_await api->postJson(ListPath, std::move(named));
        } catch (const OfflineQueuedException &) {
            queued = true;
        }
        if (!self) co_return;
        // Reached only after an accepted or queued post, so other failures leave the input in
        // place for another try.
        for (const Field &field : m_fields) {
            if (qstrcmp(field.key, "countryRegion") == 0) continue; // the country stays
            if (auto *line = qobject_cast<QLineEdit *>(field.edit)) line->clear();
            else static_cast<QPlainTextEdit *>(field.edit)->clear();
        }
        SnackBar::showMessage(this, queued || (api && api->isOffline()) ? QStringLiteral("申请已保存，联网后自动提交")
                                                            : QStringLiteral("供应商入驻申请已提交"));
        // Not awaited, so restoring the button does not wait for the list.
        startDetached(load());
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    m_submitting = false;
    sidereq::showSubmitting(m_submit, false, QStringLiteral("提交入驻审核"));
}

// Without a session the answer is false.
bool SupplierOnboardingPage::canApprove() const
{
    return m_session && m_session->hasPermission(QStringLiteral("warehouse.supplier.approve"));
}

// While loading or after an error no cards are built, and the empty list is passed on together
// with those two states.
void SupplierOnboardingPage::rebuildList()
{
    QList<QWidget *> cards;
    if (!m_state.loading && !m_state.error)
        for (const Json &application : m_state.items) cards.append(applicationCard(application));
    sidereq::showListState(m_list, m_state.loading, m_state.error, QStringLiteral("暂无供应商入驻申请"), cards, this,
                           [this] { reload(); });
}

QWidget *SupplierOnboardingPage::applicationCard(const Json &application)
{
    using sidereq::field;
    auto *body = new QWidget;
    QVBoxLayout *column = sidereq::cardColumn(
        body, pagekit::raw(field(application, "supplierName"), 15, 700, Theme::Ink, QStringLiteral("supplierCardName")),
        application);
    column->addWidget(pagekit::raw(field(application, "applicationNo") + QStringLiteral(" · ") +
                                      field(application, "applicantName"),
                                  12, 400, Theme::Muted, QStringLiteral("supplierCardApplicant")));
    column->addWidget(sidereq::divider());
    column->addWidget(pagekit::raw(field(application, "countryRegion") + QStringLiteral(" · ") +
                                      field(application, "contactName") + QStringLiteral(" · ") +
                                      field(application, "phoneNumber"),
                                  13, 400, Theme::Ink, QStringLiteral("supplierCardContact")));
    column->addWidget(pagekit::raw(field(application, "businessScope"), 13, 400, Theme::Ink,
                                  QStringLiteral("supplierCardScope")));
    const QString reason = field(application, "reviewReason");
    if (!reason.isEmpty()) {
        QWidget *line = pagekit::mixedLine({{QStringLiteral("审核说明："), false}, {reason, true}}, 12, 400, Theme::Muted,
                                          QStringLiteral("supplierCardReview"));
        // The visible line is made of two pieces; the accessible name gives them as one filled
        // template.
        TranslatedProperty::bind(line, "accessibleName",
                                 TemplateText::fill(QStringLiteral("审核说明：%1"), reason));
        column->addWidget(line);
    }

    // The lambda holds its own copy of the application, since the parameter refers to an element
    // of m_state.items, which can change before a click.
    sidereq::addReviewButtons(column, application, canApprove(), m_session, m_api, m_state, this,
                              [this, application](bool approved) { startDetached(review(application, approved)); });
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("supplierApplicationCard"));
    return card;
}

// Takes the application by value so that it lives in the coroutine frame, and reads the name
// before moving it on. When the review is not done, the cards are redrawn from the present m_state
// without a new request.
QCoro::Task<> SupplierOnboardingPage::review(Json application, bool approved)
{
    PageGuard self(this);
    sidereq::ReviewTexts texts{QStringLiteral("通过供应商入驻"), QStringLiteral("驳回供应商入驻"), QStringLiteral("供应商申请已通过"),
                               QStringLiteral("供应商申请已驳回")};
    const QString name = sidereq::field(application, "supplierName");
    const bool done =
        co_await sidereq::review(this, m_api, ListPath, std::move(application), approved, std::move(texts), m_state, name);
    if (!self) co_return;
    if (done) startDetached(load());
    else rebuildList();
}

void SupplierOnboardingPage::reload()
{
    startDetached(load());
}

// Not a coroutine itself: it passes on the task of loadList(), with rebuildList() as the callback
// that redraws.
QCoro::Task<> SupplierOnboardingPage::load()
{
    return sidereq::loadList(this, m_api, ListPath, "supplier-applications", m_state, [this] { rebuildList(); });
}

} // namespace tavik
