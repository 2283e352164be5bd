/*
 * Builds the page that shows how much offline data the device holds and offers commands to
 * refresh, optimise or clear it. The constructor lays out the cards, then load() reads the figures
 * quietly in the background. Each command wraps its work in a step and hands it to run(), which
 * locks the buttons, reports the outcome and reads the figures again. Figures reach the labels
 * only through render(), which draws from m_stats, m_busy and the client's last refresh time. The
 * page can be destroyed while a coroutine is suspended, so load(), run() and clearDownloaded()
 * hold a QPointer to it and test it before touching members again.
 */
#include "features/settings/offline_storage_page.h"

#include "core/api/api_client.h"
#include "core/api/failure_text.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_page_kit.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/snack_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

namespace tavik {

namespace {

QLabel *cardHeading(const QString &source)
{
    auto *heading = new Text(source);
    Theme::setTextSize(heading, 17, 900);
    return heading;
}

// One usage row: a round tinted mark, title and detail, the value at the right.
QWidget *usageRow(KitIcons::Shape shape, QRgb colour, const QString &title, const QString &name, QLabel **detail,
                  QLabel **value)
{
    // The detail and value labels are created empty and handed back through the pointers; render()
    // fills them later, so both rows must exist before its first call.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *mark = new QLabel;
    // The name is a prefix for three objects: "storageCache" gives "storageCacheIcon",
    // "storageCacheDetail" and "storageCacheValue".
    mark->setObjectName(name + QStringLiteral("Icon"));
    mark->setPixmap(KitIcons::pixmap(shape, 20, QColor(colour)));
    mark->setAlignment(Qt::AlignCenter);
    // Half of 36 is the 18 px border radius below, which is what turns the square label into a
    // circle.
    mark->setFixedSize(36, 36);
    const QColor c(colour);
    // The tint is the icon colour at alpha 26 of 255, about 10 %. For 0xFF2479F2 the background
    // becomes rgba(36,121,242,26).
    mark->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,26); border-radius: 18px;")
                            .arg(c.name())
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue()));
    layout->addWidget(mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new Text(title);
    Theme::setTextSize(titleLabel, 14, 700);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    *detail = new Text;
    (*detail)->setObjectName(name + QStringLiteral("Detail"));
    (*detail)->setWordWrap(true);
    Theme::setTextSize(*detail, 11);
    (*detail)->setStyleSheet(QStringLiteral("color: #65798D;"));
    texts->addWidget(*detail);
    // Only the text column stretches, so it takes the spare width and pushes the value to the
    // right edge.
    layout->addLayout(texts, 1);
    *value = new QLabel;
    (*value)->setObjectName(name + QStringLiteral("Value"));
    (*value)->setTextFormat(Qt::PlainText);
    Theme::setTextSize(*value, 15, 900);
    layout->addWidget(*value);
    return row;
}

QWidget *policyLine(KitIcons::Shape shape, const QString &title, const QString &explanation)
{
    auto *line = new QWidget;
    // Every policy line gets the same object names, so a lookup by name must expect several
    // matches.
    line->setObjectName(QStringLiteral("storagePolicyLine"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("storagePolicyIcon"));
    icon->setPixmap(KitIcons::pixmap(shape, 21, QColor(Theme::BrandBlue)));
    // Top alignment keeps the icon beside the title when the explanation wraps over several lines.
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new Text(title);
    Theme::setTextSize(titleLabel, 14, 700);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(settingskit::note(explanation));
    layout->addLayout(texts, 1);
    return line;
}

} // namespace

OfflineStoragePage::OfflineStoragePage(ApiClient *client, QWidget *parent) : QWidget(parent), m_client(client)
{
    setObjectName(QStringLiteral("offlineStoragePage"));
    QVBoxLayout *column =
        settingskit::scrollingPage(this, new OpsAppBar(QStringLiteral("离线存储"), QStringLiteral("弱网可用、按变化更新、空间可控")));
    // The shortcut only reads the figures again; it does not run the refreshNow() command. It also
    // works during a command, and the buttons stay locked then because render() follows m_busy.
    addRefreshShortcut(this, [this] { startDetached(load()); }, Qt::WindowShortcut);

    // cardWithColumn() returns the card for the page and sets this pointer to the layout inside
    // it, where the rows go.
    QVBoxLayout *usage = nullptr;
    column->addWidget(settingskit::cardWithColumn(&usage, 8));
    usage->addWidget(cardHeading(QStringLiteral("当前占用")));
    usage->addWidget(usageRow(KitIcons::Shape::Storage, 0xFF2479F2, QStringLiteral("业务离线数据"), QStringLiteral("storageCache"), &m_cacheDetail,
                              &m_cacheValue));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    usage->addWidget(divider);
    usage->addWidget(usageRow(KitIcons::Shape::CloudUpload, 0xFF1565C0, QStringLiteral("待上传附件（受保护）"), QStringLiteral("storageStaged"),
                              &m_stagedDetail, &m_stagedValue));

    QVBoxLayout *policy = nullptr;
    column->addWidget(settingskit::cardWithColumn(&policy, 8));
    policy->addWidget(cardHeading(QStringLiteral("自动优化策略")));
    policy->addWidget(policyLine(KitIcons::Shape::Sync, QStringLiteral("只更新发生变化的模块"),
                                 QStringLiteral("首次建立基础缓存；以后每分钟检查小型版本清单，不重复下载全部数据。")));
    policy->addWidget(policyLine(KitIcons::Shape::Image, QStringLiteral("图片上传前压缩"),
                                 QStringLiteral("最长边 1440 像素、压缩质量 68%；本地下载图片最多保留约 250 张，14 天未使用可清理。")));
    policy->addWidget(policyLine(KitIcons::Shape::PlayCircle, QStringLiteral("视频不自动下载"),
                                 QStringLiteral("列表和离线预取只保存视频信息或封面，用户主动点击播放时才请求视频内容。")));
    policy->addWidget(policyLine(KitIcons::Shape::Shield, QStringLiteral("未同步数据永不自动清理"),
                                 QStringLiteral("离线工单、二次编辑内容和待上传照片独立保存，优化缓存不会删除。")));

    QVBoxLayout *commands = nullptr;
    column->addWidget(settingskit::cardWithColumn(&commands, 10));
    m_lastRefresh = settingskit::note(QString());
    m_lastRefresh->setObjectName(QStringLiteral("storageLastRefresh"));
    commands->addWidget(m_lastRefresh);
    // Takes the command as a member function pointer, so the three buttons share one wiring. The
    // click handler copies that pointer, because this helper is gone by the time a click arrives.
    const auto button = [commands, this](const QString &name, const QString &text, ButtonVariant variant,
                                         QCoro::Task<> (OfflineStoragePage::*command)()) {
        auto *b = new QPushButton;
        b->setObjectName(name);
        Theme::setButtonVariant(b, variant);
        TranslatedProperty::bind(b, "text", text);
        connect(b, &QPushButton::clicked, this, [this, command] { startDetached((this->*command)()); });
        commands->addWidget(b);
        return b;
    };
    m_refreshNow = button(QStringLiteral("storageRefreshNow"), QStringLiteral("立即检查数据变化"), ButtonVariant::Filled,
                          &OfflineStoragePage::refreshNow);
    m_refreshNow->setIcon(KitIcons::icon(KitIcons::Shape::Sync, 18, Qt::white));
    m_optimize = button(QStringLiteral("storageOptimize"), QStringLiteral("优化可重新下载的缓存"), ButtonVariant::Outlined,
                        &OfflineStoragePage::optimize);
    m_optimize->setIcon(KitIcons::icon(KitIcons::Shape::MagicWand, 18, QColor(Theme::Primary)));
    m_clear = button(QStringLiteral("storageClear"), QStringLiteral("清除已下载图片和非基础缓存"), ButtonVariant::Text,
                     &OfflineStoragePage::clearDownloaded);
    column->addStretch(1);

    // The label and button pointers have no initial value, so render() may run only after all of
    // them are created above. This first call shows zero figures until load() delivers real ones.
    render();
    startDetached(load());
}

// A missing size counts as 0 and gives "0 B". Above bytes the divisor is 1024: 1536 gives "1.5 KB"
// and 1048576 gives "1.0 MB". Rounding does not move a value to the next unit, so 1048575 gives
// "1024.0 KB".
QString OfflineStoragePage::bytesText(std::optional<qint64> bytes)
{
    const qint64 value = bytes.value_or(0);
    if (value < 1024) return QString::number(value) + QStringLiteral(" B");
    // Megabytes are tested before the fallthrough, which leaves 1024 to 1048575 for the KB line.
    if (value >= 1048576) return QString::number(double(value) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(value) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Does no time zone conversion itself; render() passes a time already turned into local time.
QString OfflineStoragePage::timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("MM-dd HH:mm"));
}

void OfflineStoragePage::render()
{
    // Before the first successful read m_stats is empty and a default-constructed value stands in
    // for it.
    const OfflineStorageStats stats = m_stats.value_or(OfflineStorageStats{});
    m_cacheValue->setText(bytesText(stats.cacheBytes));
    // QLabel::setText is not virtual, so the cast is needed to reach the one of Text. It holds
    // because usageRow() creates the detail labels as Text; the cast of m_lastRefresh relies on
    // settingskit::note() doing the same.
    static_cast<Text *>(m_cacheDetail)->setText(TemplateText::fill(QStringLiteral("%1 份缓存"), stats.cacheItemCount));
    m_stagedValue->setText(bytesText(stats.stagedAttachmentBytes));
    static_cast<Text *>(m_stagedDetail)->setText(TemplateText::fill(QStringLiteral("%1 项待同步操作"), stats.queuedItemCount));
    // The time is asked from the client on each render instead of being kept here, so the render
    // that ends run() picks up a refresh just made.
    const std::optional<QDateTime> last = m_client ? m_client->lastOfflineRefresh() : std::nullopt;
    static_cast<Text *>(m_lastRefresh)
        ->setText(last ? TemplateText::fill(QStringLiteral("最近数据更新：%1"), timeText(last->toLocalTime()))
                       : QStringLiteral("尚未记录最近的数据更新"));
    for (QPushButton *b : {m_refreshNow, m_optimize, m_clear}) b->setEnabled(!m_busy);
}

QCoro::Task<> OfflineStoragePage::load()
{
    QPointer<OfflineStoragePage> self(this);
    try {
        if (!m_client) co_return;
        // The result goes into a local first, because m_stats may be written only once the page is
        // known to have survived the wait.
        const OfflineStorageStats stats = co_await m_client->offlineStorageStats();
        if (!self) co_return;
        m_stats = stats;
        render();
    } catch (...) {
        // The figures keep their last values; a failed read on opening is not reported.
    }
    // Reached after success and after a caught failure alike. Without a client no read takes place
    // and the signal is not sent.
    if (self) Q_EMIT statsRead();
}

// The step is taken by value, so the coroutine frame owns it for as long as its task runs. It
// returns the text to show on success and reports failure by throwing.
QCoro::Task<> OfflineStoragePage::run(std::function<QCoro::Task<QString>()> step)
{
    QPointer<OfflineStoragePage> self(this);
    // Set before the first suspension, so no second click can pass the m_busy test of a command in
    // between.
    m_busy = true;
    render();
    try {
        const QString done = co_await step();
        if (!self) co_return;
        message(done);
        // The success message is already out at this point. If the new read fails, the failure
        // message follows it and the old figures stay.
        if (!m_client) throw ApiException(0, ApiException::fallbackMessage());
        const OfflineStorageStats stats = co_await m_client->offlineStorageStats();
        if (!self) co_return;
        m_stats = stats;
    } catch (...) {
        if (self) message(failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Both the success and the failure path arrive here, so a failed command unlocks the buttons
    // too.
    m_busy = false;
    render();
    Q_EMIT statsRead();
}

QCoro::Task<> OfflineStoragePage::refreshNow()
{
    if (m_busy) co_return;
    // The step works on its own guarded pointer to the client and never on the page, so it does
    // not depend on the page while it is suspended.
    QPointer<ApiClient> client = m_client;
    // Made outside the co_await expression: GCC 12 destroys lambda captures written inside one twice.
    std::function<QCoro::Task<QString>()> step = [client]() -> QCoro::Task<QString> { return [](QPointer<ApiClient> c) -> QCoro::Task<QString> {
        // c is a parameter of the inner coroutine and therefore lives in its frame across the
        // wait; a capture would live in the lambda object instead.
        if (!c) throw ApiException(0, ApiException::fallbackMessage());
        co_await c->refreshOfflineDataNow();
        co_return QStringLiteral("检查完成，有变化的数据已经更新");
    }(client); };
    co_await run(std::move(step));
}

QCoro::Task<> OfflineStoragePage::optimize()
{
    if (m_busy) co_return;
    QPointer<ApiClient> client = m_client;
    // Made outside the co_await expression: GCC 12 destroys lambda captures written inside one twice.
    std::function<QCoro::Task<QString>()> step = [client]() -> QCoro::Task<QString> { return [](QPointer<ApiClient> c) -> QCoro::Task<QString> {
        if (!c) throw ApiException(0, ApiException::fallbackMessage());
        const qint64 removed = co_await c->optimizeOfflineStorage();
        // The count returned by the client goes into the message, so 3 removed entries read as
        // "清理了 3 份".
        co_return TemplateText::fill(QStringLiteral("优化完成，清理了 %1 份过期缓存；待同步数据未受影响"), removed);
    }(client); };
    co_await run(std::move(step));
}

QCoro::Task<> OfflineStoragePage::clearDownloaded()
{
    // Checked here to avoid opening the dialog during a command, and again after the answer.
    if (m_busy) co_return;
    QPointer<OfflineStoragePage> self(this);
    auto *dialog = new PromptDialog(QStringLiteral("清除可重新下载的缓存？"));
    dialog->setObjectName(QStringLiteral("storageClearDialog"));
    dialog->addText(QStringLiteral("会清除已下载图片和非基础详情缓存。离线工单、待上传照片和基础业务列表不会删除。"));
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("storageClearCancel"), 0);
    dialog->addButton(QStringLiteral("确认清理"), ButtonVariant::Filled, QStringLiteral("storageClearConfirm"), 1);
    const int answer = co_await PromptDialog::present(this, dialog);
    // An open dialog does not set m_busy, so another command may have started meanwhile. Any
    // answer but 1, the confirm button's code, leaves the cache as it is.
    if (!self || answer != 1 || m_busy) co_return;
    QPointer<ApiClient> client = m_client;
    // Made outside the co_await expression: GCC 12 destroys lambda captures written inside one twice.
    std::function<QCoro::Task<QString>()> step = [client]() -> QCoro::Task<QString> { return [](QPointer<ApiClient> c) -> QCoro::Task<QString> {
        if (!c) throw ApiException(0, ApiException::fallbackMessage());
        const qint64 removed = co_await c->clearDownloadedCache();
        co_return TemplateText::fill(QStringLiteral("已清理 %1 份可重新下载的缓存"), removed);
    }(client); };
    co_await run(std::move(step));
}

void OfflineStoragePage::message(const QString &text)
{
    SnackBar::showMessage(this, text);
}

} // namespace tavik
