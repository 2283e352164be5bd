#pragma once

#include <QFrame>

namespace tavik {

// A row of widgets that reacts to a tap, Enter or Space like a button; its height follows its
// contents (a QPushButton would size itself by its own text).
class TapRow : public QFrame {
    Q_OBJECT
public:
    explicit TapRow(const QString &objectName, QWidget *parent = nullptr);

    // As a tap.
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
};

} // namespace tavik
