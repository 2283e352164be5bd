/*
 * Lets a new user apply for an account: verify an e-mail address, choose company, site, level,
 * origin and role, and send the application. The constructor builds a progress view, an error view
 * and the form in one stack, then loadOptions() fetches the choices into m_options. The choose
 * functions, sendCode() and submit() change member state and call showState(), which carries that
 * state into the widgets and refills the combo boxes through refreshChoices(). The three requests
 * are coroutines, so each holds a QPointer to the page and tests it after a wait before touching
 * members.
 */
#include "features/auth/registration_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "l10n/ui/combo_items.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_page_kit.h"
#include "l10n/locale_controller.h"
#include "l10n/translation_catalog.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kChinese = QStringLiteral("CHINESE");
const QString kLocal = QStringLiteral("LOCAL");
// Sent as the origin for the executive level, for which the form offers no origin to choose.
const QString kUnspecified = QStringLiteral("UNSPECIFIED");

QLineEdit *lineEdit(const QString &objectName, QLineEdit::EchoMode echo = QLineEdit::Normal,
                    Qt::InputMethodHints hints = Qt::ImhNone)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setEchoMode(echo);
    edit->setInputMethodHints(hints);
    return edit;
}

QComboBox *comboBox(const QString &objectName)
{
    auto *combo = new QComboBox;
    combo->setObjectName(objectName);
    // With this policy the box doesn't grow with its longest item, so a long company or site name
    // can't widen the form.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// The value of an option item in its text form, or none when it has no usable value.
std::optional<QString> valueOf(const Json &item, const char *key)
{
    const Json *v = jsonread::member(item, key);
    if (!v) return std::nullopt;
    // Integers and strings both become text, so an id of 12 and an id of "12" can be compared
    // alike. A fraction, a boolean or null gives no value, and list() then skips the item.
    if (v->is_number_integer() || v->is_string()) return jsonTextForm(*v);
    return std::nullopt;
}

} // namespace

RegistrationPage::RegistrationPage(ApiClient *client, LocaleController *locale, QWidget *parent)
    : QWidget(parent), m_client(client), m_locale(locale)
{
    setObjectName(QStringLiteral("registrationPage"));
    // The input fields are made here, before buildForm(), which only places them in its cards.
    m_name = lineEdit(QStringLiteral("registrationName"));
    m_employeeNo = lineEdit(QStringLiteral("registrationEmployeeNo"));
    m_email = lineEdit(QStringLiteral("registrationEmail"), QLineEdit::Normal, Qt::ImhEmailCharactersOnly);
    m_phone = lineEdit(QStringLiteral("registrationPhone"), QLineEdit::Normal, Qt::ImhDialableCharactersOnly);
    m_code = lineEdit(QStringLiteral("registrationCode"), QLineEdit::Normal, Qt::ImhDigitsOnly);
    m_password = lineEdit(QStringLiteral("registrationPassword"), QLineEdit::Password, Qt::ImhHiddenText);
    m_reason = settingskit::multiLineEdit(2, 4);
    m_reason->setObjectName(QStringLiteral("registrationReason"));

    auto *appBar = new OpsAppBar(QStringLiteral("申请账号"), QStringLiteral("验证邮箱后选择所属组织与基础角色"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);

    m_progress = new QWidget;
    auto *progressLayout = new QVBoxLayout(m_progress);
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("registrationProgress"));
    // An empty range turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_errorView = buildErrorView();
    m_stack->addWidget(m_errorView);

    m_form = buildForm();
    m_stack->addWidget(m_form);

    showState();
    // Comes last because loadOptions() calls showState() before its first wait, and that needs the
    // stack, its three views and the form's buttons to exist.
    startDetached(loadOptions());
}

void RegistrationPage::revealError()
{
    // Once the layout has placed the error, scroll it into view.
    QTimer::singleShot(0, this, [this] {
        auto *scroll = qobject_cast<QScrollArea *>(m_form);
        if (scroll && m_formError->isVisible()) scroll->ensureWidgetVisible(m_formError, 0, 24);
    });
}

// Used both by refreshChoices(), to leave these roles out for local staff, and by chooseOrigin(),
// to drop one already chosen. Sharing the list keeps a role from staying selected after it has
// left the combo box.
bool RegistrationPage::isLeadershipRole(const QString &code)
{
    static const QStringList roles = {QStringLiteral("DEPUTY_PLANT_DIRECTOR"), QStringLiteral("PLANT_DIRECTOR"),
                                      QStringLiteral("DEPUTY_GENERAL_MANAGER"), QStringLiteral("GENERAL_MANAGER")};
    return roles.contains(code);
}

QWidget *RegistrationPage::buildErrorView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->addStretch(1);
    m_errorViewText = new Text;
    m_errorViewText->setObjectName(QStringLiteral("registrationLoadError"));
    m_errorViewText->setAlignment(Qt::AlignCenter);
    m_errorViewText->setWordWrap(true);
    layout->addWidget(m_errorViewText);
    auto *retry = new QPushButton;
    retry->setObjectName(QStringLiteral("registrationRetry"));
    TranslatedProperty::bind(retry, "text", QStringLiteral("重试"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(loadOptions()); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return view;
}

// Places the fields made by the constructor, creates the combo boxes, buttons and message lines,
// and returns the scrolling page. The combo boxes stay empty here; refreshChoices() fills them
// once the options have arrived.
QWidget *RegistrationPage::buildForm()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = settingskit::scrollingBody(&column);

    // Account and contact.
    column->addWidget(new OpsSectionHeader(QStringLiteral("账号与联系方式")));
    QVBoxLayout *contact = nullptr;
    column->addWidget(settingskit::cardWithColumn(&contact));
    contact->addWidget(settingskit::labelledField(QStringLiteral("姓名"), m_name));
    contact->addWidget(settingskit::labelledField(QStringLiteral("工号"), m_employeeNo));
    QLabel *emailCaption = nullptr;
    auto *emailBox = settingskit::labelledField(QStringLiteral("邮箱（登录验证）"), m_email, &emailCaption);
    // The field and, at its end, the button that sends the code, under the caption.
    auto *emailRow = new QWidget;
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    // A widget has one place only, so adding the e-mail field to this row takes it out of the one
    // labelledField gave it. The row then goes into the same box, below the caption.
    emailLayout->addWidget(m_email, 1);
    m_sendCodeButton = new QPushButton;
    m_sendCodeButton->setObjectName(QStringLiteral("registrationSendCode"));
    Theme::setButtonVariant(m_sendCodeButton, ButtonVariant::Text);
    // Reached by the mouse; Tab goes on from the e-mail field to the phone number.
    m_sendCodeButton->setFocusPolicy(Qt::ClickFocus);
    TranslatedProperty::bind(m_sendCodeButton, "text", QStringLiteral("获取验证码"));
    connect(m_sendCodeButton, &QPushButton::clicked, this, [this] { startDetached(sendCode()); });
    emailLayout->addWidget(m_sendCodeButton);
    // The cast relies on labelledField laying out its box with a QVBoxLayout; a change there must
    // be matched here.
    static_cast<QVBoxLayout *>(emailBox->layout())->addWidget(emailRow);
    contact->addWidget(emailBox);
    contact->addWidget(settingskit::labelledField(QStringLiteral("手机号（必填）"), m_phone));
    contact->addWidget(settingskit::labelledField(QStringLiteral("邮箱验证码"), m_code));
    m_debugLine = new QLabel;
    m_debugLine->setObjectName(QStringLiteral("registrationDebugCode"));
    // The text contains a value from the server's reply, and plain text keeps it from being read
    // as markup.
    m_debugLine->setTextFormat(Qt::PlainText);
    m_debugLine->setStyleSheet(QStringLiteral("color: #E65100;"));
    m_debugLine->hide();
    contact->addWidget(m_debugLine);
    contact->addWidget(settingskit::labelledField(QStringLiteral("登录密码（至少 10 位）"), m_password));

    // Position and role.
    column->addWidget(new OpsSectionHeader(QStringLiteral("岗位与角色")));
    QVBoxLayout *role = nullptr;
    column->addWidget(settingskit::cardWithColumn(&role));
    m_companyCombo = comboBox(QStringLiteral("registrationCompany"));
    m_siteCombo = comboBox(QStringLiteral("registrationSite"));
    m_levelCombo = comboBox(QStringLiteral("registrationLevel"));
    m_originCombo = comboBox(QStringLiteral("registrationOrigin"));
    m_roleCombo = comboBox(QStringLiteral("registrationRole"));
    role->addWidget(settingskit::labelledField(QStringLiteral("公司"), m_companyCombo));
    role->addWidget(settingskit::labelledField(QStringLiteral("厂区/组织"), m_siteCombo));
    role->addWidget(settingskit::labelledField(QStringLiteral("职级"), m_levelCombo));
    // Holds the origin field together with its helper text, so that refreshChoices() can hide both
    // at once for the executive level.
    m_originBox = new QWidget;
    auto *originLayout = new QVBoxLayout(m_originBox);
    originLayout->setContentsMargins(0, 0, 0, 0);
    originLayout->addWidget(settingskit::labelledField(QStringLiteral("人员属性"), m_originCombo));
    auto *originHelper = new Text;
    originHelper->setWordWrap(true);
    originHelper->setText(QStringLiteral("中方承担现场领导与确认；属地以作业执行为主，岗位与权限仍分别控制"));
    Theme::setTextSize(originHelper, 12);
    originLayout->addWidget(originHelper);
    role->addWidget(m_originBox);
    role->addWidget(settingskit::labelledField(QStringLiteral("具体角色"), m_roleCombo));
    auto *noticeRow = new QWidget;
    auto *noticeLayout = new QHBoxLayout(noticeRow);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(10);
    auto *shield = new QLabel;
    shield->setObjectName(QStringLiteral("registrationRoleNoticeIcon"));
    shield->setPixmap(KitIcons::pixmap(KitIcons::Shape::Shield, 20, QColor(Theme::Primary)));
    noticeLayout->addWidget(shield, 0, Qt::AlignTop);
    auto *noticeText = new Text(QStringLiteral("角色会自动带入完成本岗位所需的基础权限，注册时不再自行勾选功能模块。"));
    noticeText->setWordWrap(true);
    Theme::setTextSize(noticeText, 13, 700);
    noticeLayout->addWidget(noticeText, 1);
    auto *notice = new OpsCard(noticeRow);
    notice->setObjectName(QStringLiteral("registrationRoleNotice"));
    notice->setBackgroundColour(QColor(0xFFE8F3FF));
    role->addWidget(notice);
    role->addWidget(settingskit::labelledField(QStringLiteral("申请原因（必填）"), m_reason));

    m_formError = new Text;
    m_formError->setObjectName(QStringLiteral("registrationError"));
    m_formError->setWordWrap(true);
    m_formError->setStyleSheet(QStringLiteral("color: #DE4B55;"));
    m_formError->hide();
    column->addWidget(m_formError);

    m_submitButton = new QPushButton;
    m_submitButton->setObjectName(QStringLiteral("registrationSubmit"));
    Theme::setButtonVariant(m_submitButton, ButtonVariant::Filled);
    m_submitButton->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    TranslatedProperty::bind(m_submitButton, "text", QStringLiteral("提交账号与角色申请"));
    connect(m_submitButton, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(m_submitButton);

    auto *footer = settingskit::note(QStringLiteral("邮箱验证不代表账号已开通；所属组织和角色仍需上级或管理员审批。"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    column->addStretch(1);

    // The keyboard follows the form from top to bottom.
    QWidget *order[] = {m_name, m_employeeNo, m_email, m_phone, m_code, m_password, m_companyCombo, m_siteCombo,
                        m_levelCombo, m_originCombo, m_roleCombo, m_reason, m_submitButton};
    // Links each widget to the one before it, which needs all of them placed in the form already.
    // Without this chain Tab would follow the order of creation rather than the order on screen.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    // activated is sent for a choice by the user, not for an index set in code, so refilling the
    // boxes doesn't call the choose functions back.
    connect(m_companyCombo, &QComboBox::activated, this, &RegistrationPage::chooseCompany);
    connect(m_siteCombo, &QComboBox::activated, this, &RegistrationPage::chooseSite);
    connect(m_levelCombo, &QComboBox::activated, this, &RegistrationPage::chooseLevel);
    connect(m_originCombo, &QComboBox::activated, this, &RegistrationPage::chooseOrigin);
    connect(m_roleCombo, &QComboBox::activated, this, &RegistrationPage::chooseRole);
    return page;
}

// Turns one array of the options into value, name and group, all as text. A site {"orgUnitId": 7,
// "companyId": 3, "name": "A"} gives value "7", name "A" and group "3". Without options, or
// without an array under the key, the list is empty.
QList<RegistrationPage::Option> RegistrationPage::list(const char *key, const char *valueKey, const char *groupKey) const
{
    QList<Option> out;
    if (!m_options) return out;
    const Json *items = jsonread::member(*m_options, key);
    if (!items || !items->is_array()) return out;
    for (const Json &item : *items) {
        if (!item.is_object()) continue;
        const std::optional<QString> value = valueOf(item, valueKey);
        if (!value) continue;
        const Json *name = jsonread::member(item, "name");
        Option option;
        option.value = *value;
        // An item without a name is shown by its value.
        option.name = name ? jsonTextForm(*name) : *value;
        // A missing group becomes an empty text, which equals no company number, so such a site is
        // offered under no company.
        if (groupKey) option.group = valueOf(item, groupKey).value_or(QString());
        out.append(option);
    }
    return out;
}

// Brings the widgets in line with the members and has to be called after each change to them.
// Loading wins over everything else, missing options lead to the error view, and otherwise the
// form is shown with its choices refilled.
void RegistrationPage::showState()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_progress);
    } else if (!m_options) {
        // The same m_errorText serves two places: this view while there are no options, and the
        // line in the form once there are. The cast is valid because buildErrorView() creates a
        // Text.
        static_cast<Text *>(m_errorViewText)->setText(m_errorText.value_or(QStringLiteral("无法加载注册选项")));
        m_stack->setCurrentWidget(m_errorView);
    } else {
        m_stack->setCurrentWidget(m_form);
        refreshChoices();
    }
    if (m_form) {
        TranslatedProperty::bind(m_sendCodeButton, "text",
                                 m_sendingCode ? QStringLiteral("发送中") : QStringLiteral("获取验证码"));
        m_sendCodeButton->setEnabled(!m_sendingCode);
        TranslatedProperty::bind(m_submitButton, "text",
                                 m_submitting ? QStringLiteral("正在提交") : QStringLiteral("提交账号与角色申请"));
        m_submitButton->setEnabled(!m_submitting);
        m_debugLine->setVisible(m_debugCode.has_value());
        if (m_debugCode) TranslatedProperty::bind(m_debugLine, "text", TemplateText::fill(QStringLiteral("本地测试验证码：%1"), *m_debugCode));
        static_cast<Text *>(m_formError)->setText(m_errorText.value_or(QString()));
        const bool showError = m_errorText.has_value() && m_options;
        // Must be worked out before setVisible() below changes the hidden state. Only an error
        // that was hidden or has a new text scrolls the form, so choosing a site while an old
        // error is shown doesn't move the page. isHidden() tells whether the line itself was
        // hidden, whatever its parents are doing.
        const bool newError = showError && (m_formError->isHidden() || m_shownError != *m_errorText);
        m_formError->setVisible(showError);
        m_shownError = showError ? *m_errorText : QString();
        if (newError) revealError();
    }
}

void RegistrationPage::fillCombo(QComboBox *combo, const QList<Option> &items, const std::optional<QString> &selected,
                                 bool interfaceTexts)
{
    // Clearing and refilling changes the current index several times; the blocker keeps those
    // steps from reaching listeners.
    const QSignalBlocker block(combo);
    combo->clear();
    int index = -1;
    for (const Option &item : items) {
        // count() is the index the item is about to get, since it is added just below.
        if (selected && item.value == *selected) index = combo->count();
        // Texts of the interface go in by addItem, names from the options by addRaw. Both store
        // the value as item data, which the choose functions read back.
        if (interfaceTexts) combo->addItem(item.name, item.value);
        else ComboItems::addRaw(combo, item.name, item.value);
    }
    // Needed even when nothing matched: Qt makes the first item added to an empty box current, and
    // -1 undoes this so that the box shows no choice the members don't hold.
    combo->setCurrentIndex(index);
}

void RegistrationPage::refreshChoices()
{
    // Company and site are kept as numbers while option values are text, so they are converted
    // before fillCombo() compares them.
    const auto text = [](const std::optional<qint64> &v) {
        return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
    };
    fillCombo(m_companyCombo, list("companies", "id"), text(m_company));

    QList<Option> sites;
    // Offers the sites of the chosen company only. With company 3, a site of group "3" is listed
    // and one of group "4" is not; without a company the box stays empty.
    for (const Option &site : list("sites", "orgUnitId", "companyId"))
        if (m_company && site.group == QString::number(*m_company)) sites.append(site);
    fillCombo(m_siteCombo, sites, text(m_site));

    fillCombo(m_levelCombo, list("jobLevels", "code"), m_jobLevel);

    const bool executive = m_jobLevel == kExecutiveLevel;
    m_originBox->setVisible(!executive);
    fillCombo(m_originCombo,
              {{QStringLiteral("中方（现场领导/负责人）"), kChinese, {}}, {QStringLiteral("属地（主要作业人员）"), kLocal, {}}},
              m_workforceOrigin, true);

    QList<Option> roles;
    for (const Option &role : list("roles", "code", "jobLevelCode")) {
        // No level means no roles to choose from, so the level has to be picked first.
        if (!m_jobLevel || role.group != *m_jobLevel) continue;
        // Applies only once the local origin is chosen. If PLANT_DIRECTOR and TECHNICIAN both
        // belong to the level, both are listed at first and only TECHNICIAN remains for local
        // staff.
        if (m_workforceOrigin == kLocal && isLeadershipRole(role.value)) continue;
        roles.append(role);
    }
    fillCombo(m_roleCombo, roles, m_role);
}

void RegistrationPage::chooseCompany(int index)
{
    m_company = m_companyCombo->itemData(index).toString().toLongLong();
    // The site must belong to the chosen company: keep it when it does, else take the
    // company's first site.
    std::optional<qint64> firstSite;
    bool keep = false;
    for (const Option &site : list("sites", "orgUnitId", "companyId")) {
        if (site.group != QString::number(*m_company)) continue;
        if (!firstSite) firstSite = site.value.toLongLong();
        if (m_site && site.value == QString::number(*m_site)) keep = true;
    }
    // Say company 3 has sites 7 and 8 and company 4 has 11 and 12. With site 8 chosen, picking
    // company 3 again keeps 8, and picking company 4 gives 11. A company without sites leaves no
    // site, and submit() then refuses to send.
    if (!keep) m_site = firstSite;
    showState();
}

void RegistrationPage::chooseSite(int index)
{
    m_site = m_siteCombo->itemData(index).toString().toLongLong();
    showState();
}

void RegistrationPage::chooseLevel(int index)
{
    m_jobLevel = m_levelCombo->itemData(index).toString();
    // Roles are listed by level, so a role chosen under the former level may not be in the new
    // list.
    m_role.reset();
    // The origin field is hidden for this level, so an earlier choice is dropped rather than kept
    // out of sight.
    if (m_jobLevel == kExecutiveLevel) m_workforceOrigin.reset();
    showState();
}

void RegistrationPage::chooseOrigin(int index)
{
    m_workforceOrigin = m_originCombo->itemData(index).toString();
    // Drops a role that the refill in showState() is about to leave out, so submit() can't send a
    // role the form no longer offers.
    if (m_workforceOrigin == kLocal && m_role && isLeadershipRole(*m_role)) m_role.reset();
    showState();
}

void RegistrationPage::chooseRole(int index)
{
    m_role = m_roleCombo->itemData(index).toString();
    showState();
}

void RegistrationPage::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    showState();
}

QString RegistrationPage::languageCode() const
{
    // Falls back to Chinese when the page was made without a locale controller. sendCode() sends
    // the result along with the address.
    return TranslationCatalog::normalizeLanguageCode(m_locale ? m_locale->locale().name() : QStringLiteral("zh"));
}

// Fetches the choices and preselects a company and its first site; the retry button runs it again.
// A failure is kept in an exception_ptr and handled below the try block, after the test that the
// page still exists.
QCoro::Task<> RegistrationPage::loadOptions()
{
    QPointer<RegistrationPage> self(this);
    m_loading = true;
    m_errorText.reset();
    showState();
    std::exception_ptr failure;
    try {
        // A missing client takes the same path as a failed request, so the user gets the error
        // view with its retry button.
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        Json reply = co_await m_client->getPublicJson(QStringLiteral("/api/v1/registration/options"));
        if (!self) co_return;
        // Only companies and sites are required. If the levels or roles are missing, list()
        // returns nothing for them and their boxes stay empty.
        if (!reply.is_object() || !jsonread::member(reply, "companies") || !reply["companies"].is_array()
            || !jsonread::member(reply, "sites") || !reply["sites"].is_array())
            throw ApiException(0, QStringLiteral("无法加载注册选项"));
        // Has to be stored before the calls to list() below, which read m_options.
        m_options = std::move(reply);
        m_company.reset();
        m_site.reset();
        const QList<Option> companies = list("companies", "id");
        if (!companies.isEmpty()) m_company = companies.first().value.toLongLong();
        // The first site of the preselected company, so the pair sent always belongs together.
        for (const Option &site : list("sites", "orgUnitId", "companyId")) {
            if (m_company && site.group == QString::number(*m_company)) {
                m_site = site.value.toLongLong();
                break;
            }
        }
        m_jobLevel.reset();
        m_workforceOrigin.reset();
        m_role.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // Without options showState() picks the error view, so a failed load doesn't leave a form
        // built on half-checked data.
        m_options.reset();
        m_errorText = failureText(failure);
    }
    m_loading = false;
    showState();
}

QCoro::Task<> RegistrationPage::sendCode()
{
    QPointer<RegistrationPage> self(this);
    // submit() trims the address in the same way, so surrounding spaces can't make the address
    // that gets the code differ from the one in the application.
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        setErrorText(QStringLiteral("请先填写邮箱"));
        co_return;
    }
    // Together with showState() this disables the button and changes its text until the reply is
    // in, so a second click can't start another request.
    m_sendingCode = true;
    m_errorText.reset();
    showState();
    try {
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        Json body = Json::object();
        body["emailAddress"] = toStd(email);
        body["locale"] = toStd(languageCode());
        const Json reply = co_await m_client->postPublicJson(QStringLiteral("/api/v1/registration/email-code"), body);
        if (!self) co_return;
        std::optional<QString> debugCode;
#ifdef TAVIK_DEVELOPMENT_BUILD
        // Codes handed back for debugging are shown only in development builds.
        if (const Json *code = jsonread::member(reply, "debugCode")) debugCode = jsonTextForm(*code);
#else
        Q_UNUSED(reply);
#endif
        // Assigned even when empty, so a code shown for an earlier request disappears.
        m_debugCode = debugCode;
        SnackBar::showMessage(this, debugCode ? TemplateText::fill(QStringLiteral("本地调试验证码：%1"), *debugCode)
                                              : QStringLiteral("验证码已发送，5 分钟内有效"));
    } catch (...) {
        // The request may fail after the page is gone, so the pointer is tested here too before a
        // member is written.
        if (self) m_errorText = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_sendingCode = false;
    showState();
}

// Checks the choices, posts the application, waits until the user has closed the confirmation and
// then leaves the page. On a failure the form stays as filled in, with the error below it.
QCoro::Task<> RegistrationPage::submit()
{
    QPointer<RegistrationPage> self(this);
    const bool executive = m_jobLevel == kExecutiveLevel;
    // The executive level needs no origin, as its field is hidden; every other level does. The
    // text fields are not part of this test.
    if (!m_company || !m_site || !m_jobLevel || !m_role || (!executive && !m_workforceOrigin)) {
        setErrorText(QStringLiteral("请完整选择厂区、人员属性、职级和角色"));
        co_return;
    }
    if (m_submitting) co_return;
    // Stays set while the confirmation dialog is open, so the form behind it can't be sent a
    // second time.
    m_submitting = true;
    m_errorText.reset();
    showState();
    try {
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        Json body = Json::object();
        body["displayName"] = toStd(m_name->text());
        body["employeeNo"] = toStd(m_employeeNo->text());
        body["emailAddress"] = toStd(m_email->text().trimmed());
        body["phoneNumber"] = toStd(m_phone->text());
        body["verificationCode"] = toStd(m_code->text());
        body["password"] = toStd(m_password->text());
        body["companyId"] = *m_company;
        body["orgUnitId"] = *m_site;
        body["jobLevelCode"] = toStd(*m_jobLevel);
        // An executive application sends UNSPECIFIED, any other the chosen CHINESE or LOCAL.
        body["workforceOrigin"] = toStd(executive ? kUnspecified : *m_workforceOrigin);
        // The form allows one role, but it is sent as a list: TECHNICIAN goes out as
        // ["TECHNICIAN"]. RegistrationApprovalPage reads these same two keys as arrays.
        body["requestedRoleCodes"] = Json::array({toStd(*m_role)});
        body["requestedModuleCodes"] = Json::array();
        body["reason"] = toStd(m_reason->toPlainText());
        co_await m_client->postPublicJson(QStringLiteral("/api/v1/registration/applications"), body);
        if (!self) co_return;
        auto *dialog = new PromptDialog(QStringLiteral("申请已提交"));
        dialog->setObjectName(QStringLiteral("registrationDoneDialog"));
        dialog->setIcon(KitIcons::Shape::CheckCircle, QColor(Theme::BrandBlue));
        dialog->addText(QStringLiteral("邮箱已验证。审批通过后，账号会自动获得所选角色的基础权限。登录后如需额外权限，可在个人中心单独提交申请。"));
        dialog->addButton(QStringLiteral("知道了"), ButtonVariant::Filled, QStringLiteral("registrationDoneButton"), 1);
        co_await PromptDialog::present(this, dialog, false);
        // The page may have been destroyed while the dialog was open, so it is tested again before
        // members are used.
        if (!self) co_return;
        m_submitting = false;
        // Pops only when this page is the navigator's current one, since pop() would otherwise
        // concern another page. Without a navigator, or when not on top, the page closes itself.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->currentPage() == this) {
            navigator->pop(true);
        } else {
            close();
        }
        // Leaves without showState(), because the page is being left and its form needs no update.
        co_return;
    } catch (...) {
        if (self) m_errorText = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_submitting = false;
    showState();
}

} // namespace tavik
