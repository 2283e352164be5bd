#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace tavik {

class ApiClient;

// The line of a record whose action waits in the sync queue. While the row waits it shows the
// page's own waiting words; once the row failed, the failure with the row's error and the sync
// centre's "重试" and "删除失败项", so the record never reads as waiting for a write that was
// refused. The record's other actions come back when the page reloads after the row has left.
class QueuedActionNotice : public QWidget {
    Q_OBJECT
public:
    // The waiting line alone (a plain text named `name`) when `failure` is empty; otherwise the
    // failure notice, whose text is named `name`.
    static QWidget *create(ApiClient *api, const QString &waiting, const std::optional<QString> &failure,
                           const QString &name, double size = 13);

    QueuedActionNotice(ApiClient *api, const QString &error, const QString &name, double size, QWidget *parent = nullptr);

    // The notice's retry (`retry`) or discard for a page that draws the notice itself: as the
    // sync centre does, discarding asks first when rows of other records would go too; a refusal
    // shows in a snack bar over `context`.
    static QCoro::Task<> resolve(QWidget *context, ApiClient *api, bool retry);
    // The line under the failure that says what the buttons do.
    static QString hintText();

private:
    enum class Step { Retry, Discard };
    QCoro::Task<> run(Step step);
    // Whether the failed rows may be discarded: asks first when there are several.
    static QCoro::Task<bool> discardAgreed(QWidget *context, ApiClient *api);
    static QCoro::Task<> apply(QWidget *context, ApiClient *api, bool retry);

    QPointer<ApiClient> m_api;
    QPushButton *m_retry;
    QPushButton *m_discard;
};

} // namespace tavik
