/*
 * Gives PillLabel one fixed look with the caller's label and colour.
 */
#include "widgets/ops_status_pill.h"

namespace tavik {

OpsStatusPill::OpsStatusPill(const QString &label, const QColor &colour, QWidget *parent)
    : PillLabel(label, colour, Look{10, 800, 7, 3, 0.12, 0.32}, parent)
{
    setObjectName(QStringLiteral("opsStatusPill"));
}

} // namespace tavik
