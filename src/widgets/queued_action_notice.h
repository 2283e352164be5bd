#pragma once

#include "core/api/queued_record_actions.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace tavik {

class ApiClient;

// The line of a record whose action waits in the sync queue. While the row waits it shows the
// page's own waiting words; once the row failed, the failure with the row's error and "重试" and
// "删除失败项" for the record's own failed rows (other records' rows stay as they are), so the
// record never reads as waiting for a write that was refused. The record's other actions come
// back when the page reloads after the row has left. A row whose outcome could not be confirmed
// may also be ended as done ("已生效，结束") once the record shows the decision.
class QueuedActionNotice : public QWidget {
    Q_OBJECT
public:
    // The waiting line alone (a plain text named `name`) when `failure` is empty; otherwise the
    // failure notice, whose text is named `name`.
    static QWidget *create(ApiClient *api, const QString &waiting, const std::optional<QueuedFailure> &failure,
                           const QString &name, double size = 13);

    QueuedActionNotice(ApiClient *api, QueuedFailure failure, const QString &name, double size, QWidget *parent = nullptr);

    // The notice's retry (`retry`) or discard of `rows` for a page that draws the notice itself;
    // a refusal shows in a snack bar over `context`.
    static QCoro::Task<> resolve(QWidget *context, ApiClient *api, QList<qint64> rows, bool retry);
    // The line under the failure that says what the buttons do.
    static QString hintText();
    // The label of the button that ends an unconfirmed row as done.
    static QString doneText();

private:
    enum class Step { Retry, Discard, Done };
    QCoro::Task<> run(Step step);

    QPointer<ApiClient> m_api;
    QList<qint64> m_rows;
    QPushButton *m_retry;
    QPushButton *m_discard;
    QPushButton *m_done = nullptr;
};

} // namespace tavik
