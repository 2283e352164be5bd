#pragma once

#include "widgets/pill_label.h"

namespace tavik {

// The larger status label without border; the caller chooses label and colour.
class StatusPill : public PillLabel {
    Q_OBJECT
public:
    StatusPill(const QString &label, const QColor &colour, QWidget *parent = nullptr);
};

} // namespace tavik
