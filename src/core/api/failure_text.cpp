/*
 * Rethrows the stored exception to find its type and turns it into display text. The specific
 * handlers stand before the std::exception one, which would otherwise catch them; a null pointer
 * or a foreign type ends in the general fallback message.
 */
#include "core/api/failure_text.h"

#include "core/api/api_exception.h"
#include "core/json/json.h"

namespace tavik {

QString failureText(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (const NetworkFailure &e) {
        return e.message();
    } catch (const OfflineQueuedException &e) {
        return e.message();
    } catch (const JsonParseError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return ApiException::fallbackMessage();
}

} // namespace tavik
