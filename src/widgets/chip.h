#pragma once

#include "widgets/labelled_button.h"

namespace tavik {

// A filter chip: a small rounded toggle with a label; checked means selected.
class Chip : public LabelledButton {
    Q_OBJECT
public:
    explicit Chip(const QString &label, QWidget *parent = nullptr, bool rawLabel = false);

    // Lets the chip grow narrower than its text when its row is short of room: the text ends in
    // an ellipsis and shows whole in the tooltip. A chip in a strip that scrolls keeps its width.
    void elideWhenShort();

protected:
    void paintEvent(QPaintEvent *event) override;
    void updateLook() override;
};

} // namespace tavik
