/*
 * Passes one fixed look to PillLabel and sets an object name, overriding nothing else.
 */
#include "widgets/status_pill.h"

namespace tavik {

StatusPill::StatusPill(const QString &label, const QColor &colour, QWidget *parent)
    : PillLabel(label, colour, Look{12, 700, 9, 4, 0.12, 0.0}, parent)
{
    setObjectName(QStringLiteral("statusPill"));
}

} // namespace tavik
