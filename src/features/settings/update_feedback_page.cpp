/*
 * Shows whether a newer app version is available and lists the bug reports the user has sent. The
 * two sections load independently: refresh() resets both, raises m_generation and starts
 * runUpdate() and runReports(). Each of these stores a result or an exception, clears its loading
 * flag and has its section rebuilt, but a result from an older generation is dropped.
 * settleIfDone() then emits loadsSettled, which reload() waits for. The bug form opens through the
 * Navigator and leads to another refresh() when it returns true.
 */
#include "features/settings/update_feedback_page.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/time/iso_time.h"
#include "features/settings/app_info_channel.h"
#include "features/settings/bug_report_page.h"
#include "core/api/failure_text.h"
#include "widgets/image_picker.h"
#include "widgets/settings_page_kit.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace tavik {

namespace {

constexpr QRgb kLightOrange = 0xFFFFF3E0;

// Empties a section before it is rebuilt. takeAt() hands over ownership of the item, so it is
// deleted here, but its widget is deleted later: the rebuild can start from a click on a button
// inside that very card, which must outlive its own signal. Nested layouts are not handled; the
// two section layouts hold only widgets.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
}

QWidget *progressCard()
{
    auto *bar = new QProgressBar;
    // Equal minimum and maximum put a QProgressBar into its busy state, which shows activity
    // without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return new OpsCard(box);
}

QLabel *greyText(const QString &source, const QString &objectName)
{
    QLabel *label = settingskit::note(source, 13);
    label->setObjectName(objectName);
    return label;
}

// A number of the reply taken as an integer; none when absent or not a number.
std::optional<qint64> integerOf(const Json &object, const char *key)
{
    const Json *v = jsonread::member(object, key);
    // A value of another type counts as absent, so the card falls back to a default. loadUpdate()
    // is stricter and fails on a versionCode that is not a number.
    if (!v || !v->is_number()) return std::nullopt;
    return jsonread::wholeNumber(*v, key);
}

// Accepts a value of any type and leaves the conversion to jsonTextForm(), so callers need not
// know whether a field such as "id" arrives as a number or a string.
std::optional<QString> textOf(const Json &object, const char *key)
{
    const Json *v = jsonread::member(object, key);
    if (!v) return std::nullopt;
    return jsonTextForm(*v);
}

// Only a JSON boolean true counts. A missing key, the number 1 or the string "true" all give
// false, and the type test keeps get<bool>() from throwing on them.
bool isTrue(const Json &object, const char *key)
{
    const Json *v = jsonread::member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

// A null channel or picker is replaced by the platform's shared instance, so m_channel and
// m_picker are never null. The client gets no such replacement and is tested before use.
UpdateFeedbackPage::UpdateFeedbackPage(ApiClient *client, AppInfoChannel *channel, ImagePicker *picker, QWidget *parent)
    : QWidget(parent), m_client(client), m_channel(channel ? channel : &AppInfoChannel::platform()),
      m_picker(picker ? picker : &ImagePicker::platform())
{
    setObjectName(QStringLiteral("updateFeedbackPage"));
    auto *refreshButton = new QToolButton;
    refreshButton->setObjectName(QStringLiteral("updateRefresh"));
    refreshButton->setIcon(KitIcons::icon(KitIcons::Shape::Refresh, 22, QColor(Theme::Ink)));
    refreshButton->setIconSize(QSize(22, 22));
    refreshButton->setAutoRaise(true);
    Tooltip::set(refreshButton, QStringLiteral("重新检查"));
    connect(refreshButton, &QToolButton::clicked, this, [this] { startDetached(reload()); });
    auto *appBar = new OpsAppBar(QStringLiteral("更新与反馈"), QStringLiteral("检查版本、下载更新、提交和跟踪 Bug"),
                                 {refreshButton});
    QVBoxLayout *column = settingskit::scrollingPage(this, appBar);
    addRefreshShortcut(this, [this] { startDetached(reload()); }, Qt::WindowShortcut);

    column->addWidget(new OpsSectionHeader(QStringLiteral("App 更新")));
    // The holder gives the section a fixed place in the page. Later renders replace only what is
    // inside m_updateSlot, and the headers and cards around it stay put.
    auto *updateHolder = new QWidget;
    updateHolder->setObjectName(QStringLiteral("updateSection"));
    m_updateSlot = new QVBoxLayout(updateHolder);
    m_updateSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(updateHolder);

    auto *submit = new QPushButton;
    submit->setObjectName(QStringLiteral("feedbackSubmit"));
    Theme::setButtonVariant(submit, ButtonVariant::Text);
    submit->setIcon(KitIcons::icon(KitIcons::Shape::Comment, 18, QColor(Theme::Primary)));
    TranslatedProperty::bind(submit, "text", QStringLiteral("提交 Bug"));
    connect(submit, &QPushButton::clicked, this, [this] { startDetached(openBugForm()); });
    column->addWidget(new OpsSectionHeader(QStringLiteral("问题反馈"), QStringLiteral("所有角色都可以提交"), submit));

    auto *invite = new QWidget;
    auto *inviteLayout = new QHBoxLayout(invite);
    inviteLayout->setContentsMargins(0, 0, 0, 0);
    auto *bug = new QLabel;
    bug->setPixmap(KitIcons::pixmap(KitIcons::Shape::Bug, 20, QColor(0xFFF57C00)));
    bug->setAlignment(Qt::AlignCenter);
    bug->setFixedSize(32, 32);
    bug->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
    inviteLayout->addWidget(bug);
    auto *inviteTexts = new QVBoxLayout;
    auto *inviteTitle = new Text(QStringLiteral("发现功能、数据或页面问题？"));
    Theme::setTextSize(inviteTitle, 15, 700);
    inviteTexts->addWidget(inviteTitle);
    auto *inviteLine = new Text(QStringLiteral("可附 5 张截图；断网提交会在联网后自动同步。"));
    inviteLine->setWordWrap(true);
    inviteTexts->addWidget(inviteLine);
    inviteLayout->addLayout(inviteTexts, 1);
    auto *arrow = new QLabel;
    arrow->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, QColor(Theme::Muted)));
    inviteLayout->addWidget(arrow);
    auto *inviteCard = new OpsCard(invite);
    inviteCard->setObjectName(QStringLiteral("feedbackCard"));
    inviteCard->setBackgroundColour(QColor(kLightOrange));
    inviteCard->setTappable(true);
    // Tapping the card and pressing the button in the section header both lead to openBugForm().
    connect(inviteCard, &OpsCard::tapped, this, [this] { startDetached(openBugForm()); });
    column->addWidget(inviteCard);

    column->addWidget(new OpsSectionHeader(QStringLiteral("我提交的 Bug")));
    auto *reportsHolder = new QWidget;
    reportsHolder->setObjectName(QStringLiteral("reportsSection"));
    m_reportsSlot = new QVBoxLayout(reportsHolder);
    m_reportsSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(reportsHolder);
    column->addStretch(1);

    // Must come last: it renders into m_updateSlot and m_reportsSlot at once, so both have to
    // exist.
    refresh();
}

// Puts the installed version code into the query, so 42 ends it with currentVersionCode=42.
// loadUpdate() passes 0 when the app info holds no code.
QString UpdateFeedbackPage::releasePath(qint64 versionCode)
{
    return QStringLiteral("/api/v1/support/app-releases/latest?platform=ANDROID&currentVersionCode=")
           + QString::number(versionCode);
}

// Converts to local time before formatting: 16:30 UTC appears as 00:30 of the next day on a device
// at UTC+8.
QString UpdateFeedbackPage::dateTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString UpdateFeedbackPage::statusLabel(const QString &status)
{
    if (status == QStringLiteral("CONFIRMED")) return QStringLiteral("已确认");
    if (status == QStringLiteral("IN_PROGRESS")) return QStringLiteral("处理中");
    if (status == QStringLiteral("RESOLVED")) return QStringLiteral("已解决");
    if (status == QStringLiteral("CLOSED")) return QStringLiteral("已关闭");
    // "NEW" and any status not listed above share this label, so an unfamiliar value still gets a
    // readable text.
    return QStringLiteral("待确认");
}

void UpdateFeedbackPage::refresh()
{
    // Results still under way for earlier generations stop matching m_generation from here on.
    // After two quick refreshes numbered 1 and 2, the answer to 1 is ignored even if it arrives
    // last.
    const quint64 generation = ++m_generation;
    // Both flags go up before either load starts. A load can finish without suspending, and with
    // the other flag still down loadsSettled would be sent too early.
    m_updateLoading = true;
    m_reportsLoading = true;
    m_update.reset();
    m_updateError = nullptr;
    m_reports.reset();
    m_reportsError = nullptr;
    // The progress cards are drawn before the loads start; drawn afterwards, they could cover the
    // result of a load that ended at once.
    renderUpdate();
    renderReports();
    startDetached(runUpdate(generation));
    startDetached(runReports(generation));
}

QCoro::Task<> UpdateFeedbackPage::reload()
{
    QPointer<UpdateFeedbackPage> self(this);
    // If both loads finish inside this call, loadsSettled has already been sent and waiting for it
    // could hang, hence the isLoading() test that follows. If another refresh starts during the
    // wait, the signal comes from that newer round.
    refresh();
    // Failures are shown by the sections themselves.
    if (isLoading()) co_await qCoro(this, &UpdateFeedbackPage::loadsSettled);
    Q_UNUSED(self);
}

QCoro::Task<UpdateFeedbackPage::UpdateBundle> UpdateFeedbackPage::loadUpdate()
{
    const std::optional<Json> info = co_await m_channel->getAppInfo();
    // Missing app info, or info that is not an object, becomes an empty object. The check then
    // goes on with version code 0, and the card shows its placeholder name.
    Json appInfo = info && info->is_object() ? *info : Json::object();
    qint64 versionCode = 0;
    if (const Json *code = jsonread::member(appInfo, "versionCode")) {
        // An absent code is accepted as 0, but one of the wrong type ends the check with an error.
        if (!code->is_number()) jsonread::failType("versionCode", "number");
        versionCode = jsonread::wholeNumber(*code, "versionCode");
    }
    // Thrown instead of returned, so runUpdate() catches it and the section shows it like any
    // other failure.
    if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
    Json release = co_await m_client->getPublicJson(releasePath(versionCode));
    if (!release.is_object()) throw ApiException(0, QStringLiteral("服务器返回的数据无法识别"));
    // The app info travels with the release, so the card compares the reply with the same
    // installed version that was sent in the query.
    co_return UpdateBundle{std::move(appInfo), std::move(release)};
}

QCoro::Task<QList<Json>> UpdateFeedbackPage::loadReports()
{
    if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
    const Json reply = co_await m_client->getJson(QStringLiteral("/api/v1/support/bug-reports/mine"));
    if (!reply.is_array()) jsonread::failType("reports", "list");
    QList<Json> reports;
    for (const Json &item : reply) {
        // One entry that is not an object fails the whole list, so reportTile() can count on
        // receiving objects.
        if (!item.is_object()) jsonread::failType("reports", "list of objects");
        reports.append(item);
    }
    co_return reports;
}

// Receives its generation as a parameter because m_generation may have moved on by the time
// loadUpdate() returns.
QCoro::Task<> UpdateFeedbackPage::runUpdate(quint64 generation)
{
    QPointer<UpdateFeedbackPage> self(this);
    std::optional<UpdateBundle> bundle;
    std::exception_ptr error;
    try {
        bundle = co_await loadUpdate();
    } catch (...) {
        // The exception is kept instead of being handled here, so that success and failure pass
        // through the same page and generation test below.
        error = std::current_exception();
    }
    // The order matters: m_generation may be read only after self has shown that the page still
    // exists. An outdated load leaves without touching flags, section or signal, since the newer
    // load takes care of them.
    if (!self || generation != m_generation) co_return;
    m_update = std::move(bundle);
    m_updateError = error;
    // Cleared before rendering, because renderUpdate() draws only the progress card while the flag
    // is set. The signal comes last, so its receivers find the section already rebuilt.
    m_updateLoading = false;
    renderUpdate();
    settleIfDone();
}

// Follows the same pattern as runUpdate(). An empty list is stored as a value, which lets
// renderReports() tell "no reports yet" from a failed load.
QCoro::Task<> UpdateFeedbackPage::runReports(quint64 generation)
{
    QPointer<UpdateFeedbackPage> self(this);
    std::optional<QList<Json>> reports;
    std::exception_ptr error;
    try {
        reports = co_await loadReports();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || generation != m_generation) co_return;
    m_reports = std::move(reports);
    m_reportsError = error;
    m_reportsLoading = false;
    renderReports();
    settleIfDone();
}

// Called at the end of each current load. The one that finishes first normally finds the other
// still loading and sends nothing; the last one sends the signal.
void UpdateFeedbackPage::settleIfDone()
{
    if (!isLoading()) Q_EMIT loadsSettled();
}

// Draws one of three states: loading, a finished check, or a failure. Having no bundle while not
// loading means the check failed, and m_updateError then holds the reason.
void UpdateFeedbackPage::renderUpdate()
{
    clearLayout(m_updateSlot);
    if (m_updateLoading) {
        m_updateSlot->addWidget(progressCard());
        return;
    }
    if (m_update) {
        m_updateSlot->addWidget(updateCard(*m_update));
        return;
    }
    QVBoxLayout *column = nullptr;
    OpsCard *card = settingskit::cardWithColumn(&column, 6);
    auto *title = new Text(QStringLiteral("暂时无法检查更新"));
    Theme::setTextSize(title, 15, 700);
    column->addWidget(title);
    // The offline state is read while rendering, not when the request failed. When offline, its
    // text takes the place of the actual error.
    column->addWidget(greyText(m_client && m_client->isOffline() ? QStringLiteral("当前没有网络，联网后点击重新检查。")
                                                                 : failureText(m_updateError),
                               QStringLiteral("updateError")));
    m_updateSlot->addWidget(card);
}

QWidget *UpdateFeedbackPage::updateCard(const UpdateBundle &bundle)
{
    const Json &info = bundle.appInfo;
    const Json &release = bundle.release;
    const QString installedName = textOf(info, "versionName").value_or(QStringLiteral("未知"));
    const qint64 installedCode = integerOf(info, "versionCode").value_or(0);
    // Whether an update exists is decided by the server's flag alone. The version codes are only
    // displayed and not compared here.
    const bool available = isTrue(release, "updateAvailable");
    const bool mandatory = isTrue(release, "mandatory");
    // Missing release fields fall back to the installed ones. With 1.2.0 (12) installed and an
    // empty reply, the line shows 1.2.0（12） for both the current and the latest version.
    const QString latestName = textOf(release, "latestVersionName").value_or(installedName);
    const qint64 latestCode = integerOf(release, "latestVersionCode").value_or(installedCode);
    const std::optional<QString> downloadUrl = textOf(release, "downloadUrl");

    QVBoxLayout *column = nullptr;
    OpsCard *card = settingskit::cardWithColumn(&column, 10);
    auto *head = new QHBoxLayout;
    auto *badge = new QLabel;
    badge->setPixmap(available ? KitIcons::pixmap(KitIcons::Shape::SystemUpdate, 22, QColor(0xFFF57C00))
                               : KitIcons::pixmap(KitIcons::Shape::CheckCircle, 22, QColor(0xFF2479F2)));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(available ? QStringLiteral("color: #F57C00; background: #FFF3E0; border-radius: 20px;")
                                   : QStringLiteral("color: #2479F2; background: #E8F3FF; border-radius: 20px;"));
    head->addWidget(badge);
    auto *titles = new QVBoxLayout;
    auto *title = new Text(available ? TemplateText::fill(QStringLiteral("发现新版本 %1"), latestName) : QStringLiteral("当前已经是最新版本"));
    title->setObjectName(QStringLiteral("updateTitle"));
    Theme::setTextSize(title, 16, 700);
    titles->addWidget(title);
    auto *versions = new Text(TemplateText::fill(QStringLiteral("当前 %1（%2） · 最新 %3（%4）"), installedName,
                                                 installedCode, latestName, latestCode));
    versions->setObjectName(QStringLiteral("updateVersions"));
    versions->setStyleSheet(QStringLiteral("color: #65798D;"));
    versions->setWordWrap(true);
    titles->addWidget(versions);
    head->addLayout(titles, 1);
    // The mandatory flag only adds this chip; the buttons and the rest of the page behave the
    // same.
    if (mandatory) {
        auto *chip = new Text(QStringLiteral("必须更新"));
        chip->setObjectName(QStringLiteral("updateMandatory"));
        chip->setStyleSheet(QStringLiteral("color: #D32F2F; background: #FDECEA; border-radius: 10px; padding: 2px 8px;"));
        head->addWidget(chip, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    auto *notesHead = new Text(QStringLiteral("更新说明"));
    Theme::setTextSize(notesHead, 14, 700);
    column->addWidget(notesHead);
    const std::optional<QString> notes = textOf(release, "releaseNotes");
    // Notes from the server go into a RawText and the built-in placeholder into a Text. The cast
    // gives both branches the common type QLabel.
    QLabel *notesText = notes ? static_cast<QLabel *>(new RawText(*notes)) : new Text(QStringLiteral("暂无更新说明"));
    notesText->setObjectName(QStringLiteral("updateNotes"));
    notesText->setWordWrap(true);
    column->addWidget(notesText);

    auto *button = new QPushButton;
    // An update that comes without a download address gets the recheck button, as there is nothing
    // to open.
    if (available && downloadUrl) {
        button->setObjectName(QStringLiteral("updateDownload"));
        Theme::setButtonVariant(button, ButtonVariant::Filled);
        button->setIcon(KitIcons::icon(KitIcons::Shape::Download, 18, Qt::white));
        TranslatedProperty::bind(button, "text", QStringLiteral("下载最新版安装包"));
        // Copied into the click handler, because the bundle passed in belongs to m_update and is
        // replaced by the next refresh.
        const QString url = *downloadUrl;
        connect(button, &QPushButton::clicked, this, [this, url] { startDetached(openDownload(url)); });
    } else {
        button->setObjectName(QStringLiteral("updateRecheck"));
        Theme::setButtonVariant(button, ButtonVariant::Outlined);
        button->setIcon(KitIcons::icon(KitIcons::Shape::Refresh, 18, QColor(Theme::Primary)));
        TranslatedProperty::bind(button, "text", QStringLiteral("重新检查更新"));
        // The reload clears the section that holds this button, which is why clearLayout() defers
        // the deletion of widgets.
        connect(button, &QPushButton::clicked, this, [this] { startDetached(reload()); });
    }
    column->addWidget(button);
    if (available) column->addWidget(settingskit::note(QStringLiteral("下载完成后由 Android 显示安装确认。安装新版不会删除本机待同步数据。")));
    return card;
}

// Takes the address by value, so the coroutine frame keeps it while the channel is working.
QCoro::Task<> UpdateFeedbackPage::openDownload(QString url)
{
    QPointer<UpdateFeedbackPage> self(this);
    // Only an https address goes to the host; the client itself downloads and runs nothing.
    if (!isSafeDownloadUrl(url)) {
        message(QStringLiteral("下载地址不是安全的 https 地址，已拒绝打开"));
        co_return;
    }
    try {
        co_await m_channel->openUrl(url);
    } catch (const AppInfoChannelError &e) {
        // The page may have gone while the channel was busy, so it is tested before the message is
        // shown. An error without a text of its own gets the general one.
        if (self) message(e.message().value_or(QStringLiteral("无法打开下载地址")));
    } catch (...) {
        // Other failures (no handler on this platform) are not reported on the page.
    }
}

void UpdateFeedbackPage::message(const QString &text)
{
    SnackBar::showMessage(this, text);
}

void UpdateFeedbackPage::renderReports()
{
    clearLayout(m_reportsSlot);
    if (m_reportsLoading) {
        m_reportsSlot->addWidget(progressCard());
        return;
    }
    // Failure and empty list share this card, so both texts are found under the object name
    // "reportsMessage".
    const auto messageCard = [this](const QString &text) {
        QVBoxLayout *column = nullptr;
        OpsCard *card = settingskit::cardWithColumn(&column);
        column->addWidget(greyText(text, QStringLiteral("reportsMessage")));
        m_reportsSlot->addWidget(card);
    };
    // No list while not loading means that the request failed. This test has to precede isEmpty(),
    // which needs a list to look at.
    if (!m_reports) {
        messageCard(m_client && m_client->isOffline() ? QStringLiteral("离线状态下暂时没有可显示的历史反馈。")
                                                      : failureText(m_reportsError));
        return;
    }
    if (m_reports->isEmpty()) {
        messageCard(QStringLiteral("还没有提交过 Bug。"));
        return;
    }
    QVBoxLayout *column = nullptr;
    OpsCard *card = settingskit::cardWithColumn(&column, 0);
    // The rows bring their own margins; without card padding the separator lines reach from edge
    // to edge.
    card->setPadding(0);
    for (qsizetype i = 0; i < m_reports->size(); ++i) {
        // A line goes before each row but the first, so three reports get two lines and none
        // trails at the end.
        if (i > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
            column->addWidget(line);
        }
        column->addWidget(reportTile(m_reports->at(i)));
    }
    m_reportsSlot->addWidget(card);
}

QWidget *UpdateFeedbackPage::reportTile(const Json &report)
{
    // A report without a status is treated as "NEW", which gives it the bug icon and the label for
    // unconfirmed reports.
    const QString status = textOf(report, "status").value_or(QStringLiteral("NEW"));
    const bool done = status == QStringLiteral("RESOLVED") || status == QStringLiteral("CLOSED");
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("reportRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("reportIcon"));
    // Stores the state next to the pixmap, from which it could not be read back.
    icon->setProperty("done", done);
    icon->setPixmap(done ? KitIcons::pixmap(KitIcons::Shape::CheckCircle, 20, QColor(0xFF2479F2))
                         : KitIcons::pixmap(KitIcons::Shape::Bug, 20, QColor(0xFFF57C00)));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    const std::optional<QString> title = textOf(report, "title");
    QLabel *titleLabel = title ? static_cast<QLabel *>(new RawText(*title)) : new Text(QStringLiteral("未命名问题"));
    titleLabel->setObjectName(QStringLiteral("reportTitle"));
    titleLabel->setMinimumWidth(40);
    // With the Ignored policy the width of the text no longer counts in the layout, so a long
    // title cannot widen the row and push the id out. The minimum of 40 px keeps the label from
    // collapsing.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Theme::setTextSize(titleLabel, 14, 700);
    texts->addWidget(titleLabel);
    QString detail = statusLabel(status);
    // A time that is missing, not a string or not parseable is left out, and the detail line then
    // consists of the status label alone.
    if (const Json *created = jsonread::member(report, "createdAt"); created && created->is_string()) {
        if (const std::optional<QDateTime> time = parseIsoDateTime(toQString(created->get<std::string>())))
            detail += QStringLiteral(" · ") + dateTimeText(*time);
    }
    auto *detailLabel = new Text(detail);
    detailLabel->setObjectName(QStringLiteral("reportDetail"));
    detailLabel->setStyleSheet(QStringLiteral("color: #65798D;"));
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    // A report without an id shows just "#".
    auto *id = new RawText(QStringLiteral("#") + textOf(report, "id").value_or(QString()));
    id->setObjectName(QStringLiteral("reportId"));
    id->setStyleSheet(QStringLiteral("color: #65798D;"));
    layout->addWidget(id);
    return row;
}

QCoro::Task<> UpdateFeedbackPage::openBugForm()
{
    QPointer<UpdateFeedbackPage> self(this);
    Navigator *navigator = Navigator::of(this);
    // Without a Navigator above this page there is nowhere to push the form, so the call ends
    // without effect.
    if (!navigator) co_return;
    const QVariant result = co_await navigator->push(new BugReportPage(m_client, m_channel, m_picker));
    // Only a true result reloads the page, so that a new report can appear in the list. An empty
    // QVariant converts to false, so a form closed without a result changes nothing.
    if (self && result.toBool()) refresh();
}

} // namespace tavik
