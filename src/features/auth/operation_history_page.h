#pragma once

#include "core/json/json.h"
#include "features/auth/admin/admin_page_frame.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik {

class ApiClient;
class SessionController;

// What the signed-in user has set in motion: maintenance orders, warehouse orders, procurement
// requests and new-material requests, merged newest first. Read through the cache.
class OperationHistoryPage : public AdminPageFrame {
    Q_OBJECT
public:
    struct HistoryItem {
        QString kind; // "维修", "仓库", "采购", "物料"
        QString title;
        QString statusLine;
        QDateTime createdAt;
    };

    OperationHistoryPage(SessionController *session, ApiClient *api, QWidget *parent = nullptr);

    static QString statusLabel(const Json &status); // null or absent: "未知状态"
    static QString warehouseTypeLabel(const Json &type); // null or absent: "仓库"
    // Local time: month without a leading zero, "-", two-digit day; then "HH:mm".
    static QString formatDate(const QDateTime &time);
    // The rows of the four replies for this user, newest first; throws on a malformed reply.
    static QList<HistoryItem> merge(const QList<Json> &replies, std::optional<qint64> userId);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &failure() const { return m_failure; }
    const QList<HistoryItem> &items() const { return m_items; }

protected:
    void refresh() override;

private:
    QCoro::Task<> load();
    QWidget *itemCard(const HistoryItem &item) const;
    void rebuild();

    QPointer<SessionController> m_session;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    std::optional<QString> m_failure;
    QList<HistoryItem> m_items;
};

} // namespace tavik
