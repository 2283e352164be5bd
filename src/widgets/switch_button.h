#pragma once

#include <QAbstractButton>

namespace tavik {

// An on/off switch: a rounded track with a round thumb, brand blue when on. Space, Enter and a
// click toggle it.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tavik
