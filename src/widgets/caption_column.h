#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

namespace tavik {

// Lines up the captions of caption and value rows that stand one under another: every caption
// is as wide as the widest of them needs in the display language, so the values line up and no
// translation outgrows a width guessed for the Chinese text. Follows changes of the language and
// of the captions' fonts. Lives as a child of the widget that holds the rows.
class CaptionColumn : public QObject {
    Q_OBJECT
public:
    explicit CaptionColumn(QWidget *owner);
    // The column of `owner`, made on first use.
    static CaptionColumn *of(QWidget *owner);

    // Adds a caption to the column; its text is drawn on one line.
    void add(QLabel *caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QList<QPointer<QLabel>> m_captions;
};

} // namespace tavik
