#pragma once

#include "widgets/pill_label.h"

namespace tavik {

// A small outlined status label: the label in the colour on a pill tinted with it.
class OpsStatusPill : public PillLabel {
    Q_OBJECT
public:
    OpsStatusPill(const QString &label, const QColor &colour, QWidget *parent = nullptr);
};

} // namespace tavik
