/*
 * Lists the user's login devices and lets a trusted one be revoked. JSON entries become
 * LoginDevice values through fromJson(), and rebuild() draws a new body from m_error, m_devices
 * and m_revoking. When load() fails, an error card takes the place of the list; revoke() asks
 * first, deletes, reads the list again, and reports a failure as a message while the list stays.
 * Both coroutines test their PageGuard after every wait, because the page may be gone by then.
 */
#include "features/auth/login_devices_page.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/auth/admin/admin_lists.h"
#include "features/auth/admin/admin_symbols.h"
#include "widgets/prompt_dialog.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/translated_property.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

// Used as it stands to read the list, and with a slash and the device id added to delete one
// entry.
const QString kDevices = QStringLiteral("/api/v1/auth/devices");

// Does not test the type: whatever value is found is turned into text by jsonTextForm().
std::optional<QString> optionalText(const Json &json, const char *key)
{
    const Json *value = jsonread::member(json, key);
    if (!value) return std::nullopt;
    return jsonTextForm(*value);
}

// Drops what cannot be read as a time: a value that is not a string or not valid ISO text gives
// nullopt, and the card shows its fallback instead of the whole list failing.
std::optional<QDateTime> optionalTime(const Json &json, const char *key)
{
    const Json *value = jsonread::member(json, key);
    if (!value || !value->is_string()) return std::nullopt;
    const QDateTime time = QDateTime::fromString(jsonTextForm(*value), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

} // namespace

// Only the id is strict, since revoking depends on it. Every other field may be missing and then
// keeps its default or stays empty.
LoginDevice LoginDevice::fromJson(const Json &json)
{
    LoginDevice device;
    const Json *id = jsonread::member(json, "id");
    // The fail functions must not return, as the next line already dereferences id.
    if (!id) jsonread::failMissing("id");
    if (!id->is_number()) jsonread::failType("id", "number");
    const double value = id->get<double>();
    if (!std::isfinite(value)) jsonread::failType("id", "number");
    // An integer is read directly because a double is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992. A fractional id loses its fraction, so 12.7 becomes 12.
    device.id = id->is_number_integer() ? id->get<qint64>() : qint64(std::trunc(value));
    device.deviceName = optionalText(json, "deviceName").value_or(device.deviceName);
    device.platform = optionalText(json, "platform").value_or(device.platform);
    device.trustStatus = optionalText(json, "trustStatus").value_or(device.trustStatus);
    device.lastNetworkAddress = optionalText(json, "lastNetworkAddress");
    device.lastLocationLabel = optionalText(json, "lastLocationLabel");
    device.firstSeenAt = optionalTime(json, "firstSeenAt");
    device.lastSeenAt = optionalTime(json, "lastSeenAt");
    return device;
}

// A status other than the two named ones, including an unknown or empty one, is shown as waiting
// for verification.
QString LoginDevice::trustLabel(const QString &status)
{
    if (status == QLatin1String("TRUSTED")) return QStringLiteral("已验证");
    if (status == QLatin1String("REVOKED")) return QStringLiteral("已撤销");
    return QStringLiteral("待验证");
}

// The first rebuild() shows the progress view, since neither devices nor an error are set before
// load() has finished.
LoginDevicesPage::LoginDevicesPage(ApiClient *api, QWidget *parent)
    : AdminPageFrame(QStringLiteral("登录设备与地址"), QStringLiteral("查看每台设备、最近网络地址和登录位置"), parent), m_api(api)
{
    setObjectName(QStringLiteral("loginDevicesPage"));
    rebuild();
    startDetached(load());
}

// Converts to the local time zone first, so a time sent as 23:30 UTC appears as 07:30 of the next
// day at UTC+8.
QString LoginDevicesPage::formatTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void LoginDevicesPage::refresh()
{
    startDetached(load());
}

// Fills a local list and moves it into m_devices only when every entry has been read. One bad
// entry therefore fails the whole load and leaves m_devices as it was.
QCoro::Task<> LoginDevicesPage::load()
{
    PageGuard<LoginDevicesPage> guard(this);
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        Json reply = co_await m_api->getOnlineJson(kDevices);
        if (!guard) co_return;
        if (!reply.is_array()) jsonread::failType("devices", "list");
        QList<LoginDevice> devices;
        for (const Json &item : reply) {
            if (!item.is_object()) jsonread::failType("devices", "list of objects");
            devices.append(LoginDevice::fromJson(item));
        }
        m_devices = std::move(devices);
        m_error.reset();
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    rebuild();
}

// Takes the device by value: m_devices is replaced further down while the coroutine still runs,
// and a reference into it would dangle.
QCoro::Task<> LoginDevicesPage::revoke(LoginDevice device)
{
    PageGuard<LoginDevicesPage> guard(this, {m_api});
    auto *dialog = new PromptDialog(QStringLiteral("撤销设备登录"));
    dialog->setObjectName(QStringLiteral("revokeDialog"));
    auto *text = admin::label(
        TemplateText::fill(QStringLiteral("撤销“%1”后，该设备需要重新通过邮箱验证。"), device.deviceName),
        14);
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("revokeCancel"), 0);
    dialog->addButton(QStringLiteral("确认撤销"), ButtonVariant::Danger, QStringLiteral("revokeConfirm"), 1);
    const int code = co_await PromptDialog::present(this, dialog);
    if (!guard || code != 1) co_return;
    // Marks the device before the request and rebuilds, so that its card shows the running state
    // with a disabled button.
    m_revoking = device.id;
    rebuild();
    std::optional<QString> failure;
    try {
        if (!m_api) throw std::runtime_error("no backend client");
        co_await m_api->deleteOnlineJson(kDevices + QLatin1Char('/') + apipath::segment(device.id));
        if (!guard) co_return;
        // The list is read again rather than edited here, so the card shows the status the server
        // now reports. A failure of this request ends in the same catch block as one of the
        // deletion.
        Json reply = co_await m_api->getOnlineJson(kDevices);
        if (!guard) co_return;
        QList<LoginDevice> devices;
        for (const Json &item : admin::maps(reply)) devices.append(LoginDevice::fromJson(item));
        m_devices = std::move(devices);
        m_error.reset();
    } catch (...) {
        // Only kept in a local here, not in m_error, which would replace the list with the error
        // card.
        failure = failureText(std::current_exception());
    }
    if (!guard) co_return;
    // Reached after success and failure alike; without it the button would stay disabled after a
    // failed attempt. The rebuild comes before the message.
    m_revoking.reset();
    rebuild();
    if (failure) admin::showAdminMessage(this, *failure);
}

QWidget *LoginDevicesPage::deviceCard(const LoginDevice &device)
{
    const QString id = QString::number(device.id);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(AdminSymbols::pixmap(AdminSymbols::Shape::Machine, 26,
                                         QColor(device.isTrusted() ? Theme::BrandBlue : Theme::Muted)));
    head->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The placeholder name is interface text and gets translated; a name reported for a device is
    // shown as it is.
    auto *name = admin::raw(device.deviceName == QStringLiteral("未知设备") ? TranslationRuntime::translateActive(device.deviceName)
                                                                             : device.deviceName,
                            15, 800);
    name->setObjectName(QStringLiteral("deviceName_") + id);
    texts->addWidget(name);
    auto *status = admin::mixed({MixedText::raw(device.platform), MixedText::raw(QStringLiteral(" · ")),
                                 MixedText::ui(LoginDevice::trustLabel(device.trustStatus))},
                                12, 400, Theme::Muted);
    status->setObjectName(QStringLiteral("deviceStatus_") + id);
    texts->addWidget(status);
    head->addLayout(texts, 1);
    if (device.isTrusted()) {
        // m_revoking is an optional, and an empty one equals no id, so the buttons are enabled
        // while nothing is being revoked.
        const bool revoking = m_revoking == device.id;
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("deviceRevoke_") + id);
        Theme::setButtonVariant(button, ButtonVariant::Text);
        TranslatedProperty::bind(button, "text", revoking ? QStringLiteral("撤销中") : QStringLiteral("撤销"));
        button->setEnabled(!revoking);
        // Captures a copy of the device, because the parameter refers to an element of m_devices.
        connect(button, &QPushButton::clicked, this, [this, device] { startDetached(revoke(device)); });
        head->addWidget(button);
    }
    column->addLayout(head);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E6ED;"));
    column->addWidget(divider);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 72);
    // Adds one caption and value row. A present value is shown raw and a missing one as the
    // translatable fallback. The key goes into the object name: Address for device 5 gives
    // deviceAddress_5.
    const auto detail = [&](int row, const QString &label, const std::optional<QString> &value, const QString &fallback,
                            const QString &key) {
        grid->addWidget(admin::label(label, 12, 400, Theme::Muted), row, 0);
        QLabel *shown = value ? admin::raw(*value, 12) : admin::label(fallback, 12);
        shown->setObjectName(QStringLiteral("device%1_%2").arg(key, id));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(shown, row, 1);
    };
    const auto time = [](const std::optional<QDateTime> &t) { return t ? std::optional<QString>(formatTime(*t)) : std::nullopt; };
    detail(0, QStringLiteral("最近地址"), device.lastNetworkAddress, QStringLiteral("未记录"), QStringLiteral("Address"));
    detail(1, QStringLiteral("最近位置"), device.lastLocationLabel, QStringLiteral("未识别"), QStringLiteral("Location"));
    detail(2, QStringLiteral("首次登录"), time(device.firstSeenAt), QStringLiteral("未记录"), QStringLiteral("First"));
    detail(3, QStringLiteral("最近登录"), time(device.lastSeenAt), QStringLiteral("未记录"), QStringLiteral("Last"));
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    auto *card = new OpsCard(inner);
    card->setObjectName(QStringLiteral("device_") + id);
    return card;
}

// The order of the tests matters: an error wins over devices from an earlier load, and an unset
// m_devices means still loading, while an empty list means that there are no records.
void LoginDevicesPage::rebuild()
{
    QVBoxLayout *column = nullptr;
    QWidget *list = admin::scrollingList(&column);
    if (m_error) {
        auto *text = admin::raw(*m_error, 13, 600, Theme::AlarmRed);
        text->setObjectName(QStringLiteral("devicesError"));
        text->setWordWrap(true);
        column->addWidget(new OpsCard(text));
    } else if (!m_devices) {
        column->addWidget(admin::progress());
    } else if (m_devices->isEmpty()) {
        auto *card = new OpsCard(admin::label(QStringLiteral("暂无登录设备记录"), 13, 400, Theme::Muted));
        card->setObjectName(QStringLiteral("devicesEmpty"));
        column->addWidget(card);
    } else {
        for (const LoginDevice &d : *m_devices) column->addWidget(deviceCard(d));
    }
    column->addStretch(1);
    setBody(list);
}

} // namespace tavik
