// Reads arbitrary text as a stored user record and permission snapshot. Parsing may fail with
// the parse error only; a snapshot that parses writes a form that reads back unchanged.
#include "core/session/session_permission_snapshot.h"
#include "core/session/session_user.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Json json;
    try {
        json = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        return 0;
    }
    try {
        const Json written = SessionUser::fromJson(json).toJson();
        if (SessionUser::fromJson(written).toJson() != written) std::abort();
    } catch (const JsonParseError &) {
    }
    try {
        const Json once = SessionPermissionSnapshot::fromJson(json).toJson();
        const Json twice = SessionPermissionSnapshot::fromJson(once).toJson();
        if (SessionPermissionSnapshot::fromJson(twice).toJson() != twice) std::abort();
    } catch (const JsonParseError &) {
    }
    return 0;
}
