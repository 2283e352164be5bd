#pragma once

#include "core/api/queue_bookkeeping.h"
#include "core/json/json.h"

namespace tavik::testing {

// A stored row's body as the write holds it: the client's own members taken out (the key of
// its first send, whether it may have reached the backend, its record check and names).
inline Json withoutBookkeeping(Json body)
{
    if (!body.is_object()) return body;
    for (const QString &member : queueBookkeepingMembers()) body.erase(member.toStdString());
    return body;
}

} // namespace tavik::testing
