#pragma once

#include <QObject>
#include <QStringList>

class QLabel;

namespace tavik {

// Draws a label's text on at most a number of lines, the last one cut with an ellipsis when
// the text does not fit, the whole text then in the label's tooltip. Works on any QLabel (a
// translating one included): the label keeps its whole text. On one line the label may shrink
// to nothing; on more lines it wraps its text and is at most that many lines high.
class ElideFilter : public QObject {
    Q_OBJECT
public:
    static void install(QLabel *label, int maxLines = 1);
    // One line, for a tag, chip or badge in a row: the label asks for the width of its whole
    // text and gives it up, down to an ellipsis, only when the row is short of room.
    static void installOnTag(QLabel *label);

    // The lines the label draws at its present width (after install).
    static QStringList shownLines(const QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ElideFilter(QLabel *label, int maxLines);
    // Sets the tooltip from the label's present text and width.
    void refreshTip();
    QStringList lines(const QLabel *label) const;
    void capHeight(QLabel *label) const;
    // Shows the whole text as the tooltip while it is cut, unless the label has a tooltip of its own.
    void followCut(QLabel *label, const QStringList &shown);

    int m_maxLines;
    bool m_ownsTip = false;
};

} // namespace tavik
