/*
 * Combines a permission check with conflict-of-interest checks on an HR request, reading identity
 * from the view.
 */
#include "core/workforce/hr_decisions.h"

namespace tavik::hr {

bool mayDecide(const HrRequestView &request, bool holdsRight, qint64 userId)
{
    // The right alone is not enough: for applicant 7 and subject 12, both are refused, while
    // holder 9 may decide.
    if (!holdsRight) return false;
    return request.applicantId() != userId && request.subject().userId() != userId;
}

bool awaitsDecisionOf(const HrRequestView &request, const std::function<bool(const QString &)> &hasPermission,
                      qint64 userId)
{
    // The null test precedes the call because invoking an empty std::function throws.
    return request.status() == QLatin1String("PENDING_APPROVAL") && hasPermission &&
           mayDecide(request, hasPermission(request.requiredApprovalPermission()), userId);
}

} // namespace tavik::hr
