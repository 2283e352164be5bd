#pragma once

#include <QObject>

class QLabel;

namespace tavik {

// Draws a label's text on one line, cut with an ellipsis when it does not fit. Works on any
// QLabel (a translating one included): the label keeps its whole text and may shrink to nothing.
class ElideFilter : public QObject {
    Q_OBJECT
public:
    static void install(QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace tavik
