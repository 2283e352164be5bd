#pragma once

#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavik {

// The result of a page, sheet or dialog that its opener awaits. It is handed over from the
// event loop, never from inside the call that closes the page, so the opener resumes on a clean
// stack; the first delivery wins. Nothing (an invalid QVariant) means "closed without a result".
class PendingResult : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<PendingResult> create();

    bool isDelivered() const { return m_delivered; }
    QVariant value() const { return m_value; }

    static void deliver(const std::shared_ptr<PendingResult> &result, const QVariant &value);
    // Completes with the delivered value.
    static QCoro::Task<QVariant> wait(std::shared_ptr<PendingResult> result);

Q_SIGNALS:
    void delivered();

private:
    PendingResult() = default;

    QVariant m_value;
    bool m_delivered = false; // a value is set
    bool m_announced = false; // waiters were resumed
};

} // namespace tavik
