#pragma once

#include "core/offline/offline_storage_stats.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tavik {

class ApiClient;

// What the device keeps for offline work and what waits to be uploaded, the rules that keep it
// small, and three commands: check for changed data, optimise, clear. Object names:
// "storageCacheValue", "storageCacheDetail", "storageStagedValue", "storageStagedDetail",
// "storageLastRefresh", "storageRefreshNow", "storageOptimize", "storageClear".
class OfflineStoragePage : public QWidget {
    Q_OBJECT
public:
    explicit OfflineStoragePage(ApiClient *client, QWidget *parent = nullptr);

    // " B" below 1024, " KB" below 1048576, else " MB", with one decimal above bytes.
    static QString bytesText(std::optional<qint64> bytes);
    // "MM-dd HH:mm" in the time zone the time is held in.
    static QString timeText(const QDateTime &time);

    bool isBusy() const { return m_busy; }
    const std::optional<OfflineStorageStats> &stats() const { return m_stats; }

Q_SIGNALS:
    // A read of the figures has ended (whether it succeeded or not).
    void statsRead();

private:
    QCoro::Task<> load();
    // Runs one command's step, then reads the figures again; failures go to a snack bar.
    QCoro::Task<> run(std::function<QCoro::Task<QString>()> step);
    QCoro::Task<> refreshNow();
    QCoro::Task<> optimize();
    QCoro::Task<> clearDownloaded();
    void message(const QString &text);
    void render();

    QPointer<ApiClient> m_client;
    std::optional<OfflineStorageStats> m_stats;
    bool m_busy = false;

    QLabel *m_cacheValue;
    QLabel *m_cacheDetail;
    QLabel *m_stagedValue;
    QLabel *m_stagedDetail;
    QLabel *m_lastRefresh;
    QPushButton *m_refreshNow;
    QPushButton *m_optimize;
    QPushButton *m_clear;
};

} // namespace tavik
