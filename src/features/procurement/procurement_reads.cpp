/*
 * Gathers the replies of several reads by index: if reads 1 and 2 of 3 fail, read 3 is still
 * awaited, then failure 1 is rethrown and failure 2 dropped.
 */
#include "features/procurement/procurement_reads.h"

#include <exception>

namespace tavik {

QCoro::Task<std::vector<Json>> awaitEachRead(std::vector<QCoro::Task<Json>> reads)
{
    std::vector<Json> replies(reads.size());
    std::exception_ptr firstFailure;
    for (size_t i = 0; i < reads.size(); ++i) {
        try {
            replies[i] = co_await std::move(reads[i]);
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
    co_return replies;
}

} // namespace tavik
