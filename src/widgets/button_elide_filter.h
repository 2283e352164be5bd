#pragma once

#include <QObject>

class QPushButton;

namespace tavik {

// Lets a push button grow narrower than its text: the text is then drawn cut with an ellipsis at
// its end instead of losing both ends. The button keeps its whole text.
class ButtonElideFilter : public QObject {
    Q_OBJECT
public:
    static void install(QPushButton *button);

    // The text the button draws at its present width (after install).
    static QString shownText(const QPushButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ButtonElideFilter(QPushButton *button);
    static int textRoom(const QPushButton *button);
};

} // namespace tavik
