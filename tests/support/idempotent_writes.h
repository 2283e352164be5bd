#pragma once

#include "core/json/json.h"

namespace tavik::testing {

// A stored row's body as the write holds it: the key of its first send taken out.
inline Json withoutIdempotencyKey(Json body)
{
    if (body.is_object()) body.erase("_idempotencyKey");
    return body;
}

} // namespace tavik::testing
