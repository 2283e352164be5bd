#pragma once

#include "widgets/labelled_button.h"

namespace tavik {

// A filter chip: a small rounded toggle with a label; checked means selected.
class Chip : public LabelledButton {
    Q_OBJECT
public:
    explicit Chip(const QString &label, QWidget *parent = nullptr, bool rawLabel = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void updateLook() override;
};

} // namespace tavik
