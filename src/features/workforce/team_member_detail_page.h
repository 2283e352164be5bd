#pragma once

#include "core/workforce/workforce_records.h"

#include <QWidget>

namespace tavik::detail {

// Everything the team-personnel package holds about one person, read-only: identity and
// account, the current work relation, today's attendance, the month's payroll when the viewer
// may see it, the last 90 days of attendance and the history of positions and teams.
class TeamMemberDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit TeamMemberDetailPage(const TeamMemberView &member, QWidget *parent = nullptr);
};

} // namespace tavik::detail
