#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;

// One device the signed-in user has logged in on.
struct LoginDevice {
    qint64 id = 0;
    QString deviceName = QStringLiteral("未知设备");
    QString platform = QStringLiteral("unknown");
    QString trustStatus = QStringLiteral("PENDING_VERIFICATION");
    std::optional<QString> lastNetworkAddress;
    std::optional<QString> lastLocationLabel;
    std::optional<QDateTime> firstSeenAt;
    std::optional<QDateTime> lastSeenAt;

    // A missing or non-numeric id throws the parse error; texts never fail.
    static LoginDevice fromJson(const Json &json);
    bool isTrusted() const { return trustStatus == QLatin1String("TRUSTED"); }
    static QString trustLabel(const QString &status);
};

// The devices of the signed-in user with their last address and place; a verified device can be
// revoked. Online only.
class LoginDevicesPage : public AdminPageFrame {
    Q_OBJECT
public:
    explicit LoginDevicesPage(ApiClient *api, QWidget *parent = nullptr);

    // Local time as "yyyy-MM-dd HH:mm".
    static QString formatTime(const QDateTime &time);

    const std::optional<QList<LoginDevice>> &devices() const { return m_devices; }
    const std::optional<QString> &loadError() const { return m_error; }
    std::optional<qint64> revokingId() const { return m_revoking; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QCoro::Task<> revoke(LoginDevice device);
    QWidget *deviceCard(const LoginDevice &device);
    void rebuild();

    QPointer<ApiClient> m_api;
    std::optional<QList<LoginDevice>> m_devices;
    std::optional<QString> m_error;
    std::optional<qint64> m_revoking;
};

} // namespace tavik
