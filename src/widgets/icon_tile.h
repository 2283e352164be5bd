#pragma once

#include <QPushButton>

namespace tavik {

// A tile of an icon above its name (an action of a terminal or a hub): the name is an interface
// text that wraps on two lines and ends with an ellipsis when it is longer, in every language.
// The button's text holds the whole translated name; the tile draws its frame, and its labels
// draw the icon and the name; a cut name shows whole as the tile's tooltip.
class IconTile : public QPushButton {
    Q_OBJECT
public:
    IconTile(const QIcon &icon, int iconSize, const QString &source, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // True when the name is drawn cut at the tile's present width.
    bool isNameCut() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavik
