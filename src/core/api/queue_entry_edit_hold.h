#pragma once

#include <QPointer>
#include <QtGlobal>

namespace tavik {

class ApiClient;

// Holds a queue row out of replay while an edit page has it open. Releasing it (explicitly, or
// by destruction, also while an exception unwinds) ends the edit, so a hold cannot leak.
// Movable, not copyable.
class QueueEntryEditHold {
public:
    QueueEntryEditHold() = default;
    QueueEntryEditHold(ApiClient *client, qint64 rowId); // begins the edit
    QueueEntryEditHold(QueueEntryEditHold &&other) noexcept;
    QueueEntryEditHold &operator=(QueueEntryEditHold &&other) noexcept;
    QueueEntryEditHold(const QueueEntryEditHold &) = delete;
    QueueEntryEditHold &operator=(const QueueEntryEditHold &) = delete;
    ~QueueEntryEditHold();

    qint64 rowId() const { return m_rowId; }
    bool isHeld() const { return !m_client.isNull(); }
    void release();

private:
    QPointer<ApiClient> m_client;
    qint64 m_rowId = 0;
};

} // namespace tavik
