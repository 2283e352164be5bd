/*
 * Provides an open coroutine that completes without using its arguments.
 */
#include "widgets/sync_centre.h"

namespace tavik {

QCoro::Task<> SyncCentre::open(QWidget *, ApiClient *, SessionController *, std::function<void()>)
{
    co_return;
}

} // namespace tavik
