#pragma once

#include "core/json/json.h"

namespace tavik::testing {

class TestBackend;

// A test backend applies a write once per "Idempotency-Key" and answers a repeat with the first
// answer. Off, it ignores the header, as a backend without that support does.
void setHonoursIdempotencyKeys(TestBackend &backend, bool on);

// A stored row's body as the write holds it: the key of its first send taken out.
inline Json withoutIdempotencyKey(Json body)
{
    if (body.is_object()) body.erase("_idempotencyKey");
    return body;
}

} // namespace tavik::testing
