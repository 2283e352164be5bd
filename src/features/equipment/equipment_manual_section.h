#pragma once

#include "core/api/api_client.h"
#include "core/api/pending_equipment_manual.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"
#include "widgets/system_files.h"

#include <QFrame>
#include <QPointer>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tavik {

// The maintenance manuals of an equipment record: upload through the sync queue (also
// offline), waiting and failed uploads as local entries, queued deletions, and opening a
// manual from its kept copy or after one download.
class EquipmentManualSection : public QFrame {
    Q_OBJECT
public:
    static constexpr qint64 maxManualBytes = 15'728'640;
    static constexpr int maxManuals = 20;

    EquipmentManualSection(ApiClient *api, SessionController *session, qint64 equipmentId, QWidget *parent = nullptr);

    void showRecord(const EquipmentDetail &detail);
    // Tests give file services of their own.
    void setSystemFiles(SystemFiles *files) { m_files = files; }

    // The file dialog's type group: "设备维修手册" with the eleven extensions.
    static SystemFiles::TypeGroup typeGroup();
    // Whether a file name ends with one of the eleven extensions (any case).
    static bool isAcceptedName(const QString &fileName);
    // "1.5 MB", "2 KB", "1023 B".
    static QString fileSize(qint64 bytes);

    const QList<PendingEquipmentManual> &pending() const { return m_pending; }
    const QSet<qint64> &hiddenIds() const { return m_hidden; }
    bool isBusy() const { return m_busy; }
    std::optional<qint64> openingId() const { return m_opening; }
    bool canUpload() const;

Q_SIGNALS:
    // An upload was stored: the page reads the record again.
    void recordReloadRequested();
    void settled();

private:
    QCoro::Task<> loadPending();
    QCoro::Task<> pick();
    QCoro::Task<> remove(EquipmentManualSummary manual);
    QCoro::Task<> open(EquipmentManualSummary manual);
    SystemFiles &files() const { return m_files ? *m_files : SystemFiles::platform(); }
    int visibleCount() const;
    void redraw();
    QWidget *pendingTile(const PendingEquipmentManual &manual);
    QWidget *storedTile(const EquipmentManualSummary &manual);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_equipmentId;
    SystemFiles *m_files = nullptr;
    std::optional<EquipmentDetail> m_detail;
    QList<PendingEquipmentManual> m_pending;
    QSet<qint64> m_hidden;
    bool m_busy = false;
    std::optional<qint64> m_opening;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_upload = nullptr;
};

} // namespace tavik
