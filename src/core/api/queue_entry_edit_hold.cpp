/*
 * Ties a queue row's edit on the client to one object's lifetime: construction begins it, a move
 * hands the duty over by nulling the source's client, and release() ends it once.
 */
#include "core/api/queue_entry_edit_hold.h"

#include "core/api/api_client.h"

#include <utility>

namespace tavik {

QueueEntryEditHold::QueueEntryEditHold(ApiClient *client, qint64 rowId) : m_client(client), m_rowId(rowId)
{
    if (client) client->beginQueueEntryEdit(rowId);
}

QueueEntryEditHold::QueueEntryEditHold(QueueEntryEditHold &&other) noexcept
    : m_client(std::exchange(other.m_client, nullptr)), m_rowId(other.m_rowId)
{
}

QueueEntryEditHold &QueueEntryEditHold::operator=(QueueEntryEditHold &&other) noexcept
{
    if (this != &other) {
        // Ends the edit held so far; once m_client is overwritten, nothing could end it.
        release();
        m_client = std::exchange(other.m_client, nullptr);
        m_rowId = other.m_rowId;
    }
    return *this;
}

QueueEntryEditHold::~QueueEntryEditHold()
{
    release();
}

void QueueEntryEditHold::release()
{
    if (ApiClient *client = std::exchange(m_client, nullptr)) client->endQueueEntryEdit(m_rowId);
}

} // namespace tavik
