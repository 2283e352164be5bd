#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavik::detail {

// "评论 · {referenceNo}": a text field of up to 1000 characters with a counter, "取消" and "发送".
// "发送" ends the dialog only when the trimmed text is not empty.
class WorkFeedCommentDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLength = 1000;

    explicit WorkFeedCommentDialog(const QString &referenceNo, QWidget *parent = nullptr);

    // Opens the dialog over the window of `anchor`; the trimmed text, or none when cancelled.
    static QCoro::Task<std::optional<QString>> ask(QWidget *anchor, QString referenceNo);

    QPlainTextEdit *field() const { return m_field; }
    QString trimmedText() const;

private:
    void updateCounter();

    QPlainTextEdit *m_field;
    QLabel *m_counter;
};

} // namespace tavik::detail
