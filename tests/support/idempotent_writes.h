#pragma once

namespace tavik::testing {

class TestBackend;

// A test backend applies a write once per "Idempotency-Key" and answers a repeat with the first
// answer. Off, it ignores the header, as a backend without that support does.
void setHonoursIdempotencyKeys(TestBackend &backend, bool on);

} // namespace tavik::testing
