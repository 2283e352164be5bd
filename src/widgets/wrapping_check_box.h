#pragma once

#include <QCheckBox>

namespace tavik {

// A check box whose text wraps in the width it gets, breaking a word too long for a line (a
// material or a place as people entered it), where QCheckBox would cut it on one line.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // The room of the text beside the box in a width.
    QRect textRect(int width) const;
    // The top of the first line, level with the box.
    int firstLineTop() const;
};

} // namespace tavik
