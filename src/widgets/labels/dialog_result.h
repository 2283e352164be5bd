#pragma once

#include <QDialog>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace tavik {

// Awaits the end of a dialog without a nested event loop: its result code, or
// QDialog::Rejected when the dialog is destroyed first (its parent went away). The dialog may
// delete itself on close.
QCoro::Task<int> dialogResult(QDialog *dialog);

namespace detail {

// Outlives the dialog it listens to and reports its end exactly once.
class DialogResultRelay : public QObject {
    Q_OBJECT
public:
    void report(int result)
    {
        if (m_reported) return;
        m_reported = true;
        Q_EMIT ended(result);
    }

Q_SIGNALS:
    void ended(int result);

private:
    bool m_reported = false;
};

} // namespace detail

} // namespace tavik
