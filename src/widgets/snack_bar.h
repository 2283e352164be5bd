#pragma once

#include "widgets/pickers/mixed_text.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace tavik {

// A transient message floating at the bottom of a window; one at a time per window, a new
// message replaces the one shown.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    // How long a message stays; tests shorten it.
    static int defaultDurationMs;

    // Shows a message (a source text, shown translated) at the bottom of the window of `anchor`.
    static SnackBar *showMessage(QWidget *anchor, const QString &message, int durationMs = defaultDurationMs);
    // The same for a message that holds business data (a name, a title): the data is shown as
    // given, the interface texts translated.
    static SnackBar *showMessage(QWidget *anchor, const QList<MixedText::Piece> &pieces,
                                 int durationMs = defaultDurationMs);
    // The message shown in the window of `anchor`, or null.
    static SnackBar *current(const QWidget *anchor);

    QString message() const { return m_message; }
    // The box colour; the theme's snack-bar colour unless set (errors use red).
    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor &colour);
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBar(QWidget *window, const QList<MixedText::Piece> &pieces, int durationMs);
    void place();

    QString m_message;
    QLabel *m_text;
    QTimer *m_timer;
    QColor m_background;
};

} // namespace tavik
