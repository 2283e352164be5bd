#pragma once

#include "core/json/json.h"

namespace tavik {

// A cached reply: its decoded JSON value (object, list or scalar).
struct CachedJson {
    Json data;
};

} // namespace tavik
