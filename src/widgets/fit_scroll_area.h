#pragma once

#include <QScrollArea>

namespace tavik {

// A vertical scroll area that asks for the whole size of its widget and shrinks below it only
// when its place is smaller: then the widget keeps its least height and scrolls. Transparent,
// no frame, never scrolls sideways (the widget gets the viewport's width).
class FitScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FitScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace tavik
