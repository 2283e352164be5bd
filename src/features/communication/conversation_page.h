#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavik {

// One-to-one messages with a colleague: the history read through the cache, followed by the
// messages still waiting in the sync queue, and an input field that sends or queues a message
// and shows it at once. No polling: new messages come with the next load.
class ConversationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int BubbleMaxWidth = 300;
    static constexpr int ScrollAnimationMs = 200;
    static constexpr int QueuedMessageMs = 4000;

    ConversationPage(ApiClient *api, SessionController *session, Json contact, QWidget *parent = nullptr);
    ~ConversationPage() override;

    std::optional<qint64> peerId() const { return m_peerId; }
    const std::optional<QList<Json>> &messages() const { return m_messages; }
    const std::optional<QString> &error() const { return m_error; }
    int loadCount() const { return m_loads; }
    QPlainTextEdit *field() const { return m_field; }

    QCoro::Task<> reload();
    // Sends the text of the field (nothing when it is blank).
    QCoro::Task<> send();

Q_SIGNALS:
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();
    void rebuild();
    void scrollToEndAfterFrame();
    QWidget *bubble(const Json &message, int index) const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    Json m_contact;
    std::optional<qint64> m_peerId;
    std::optional<QList<Json>> m_messages;
    std::optional<QString> m_error;
    int m_loads = 0;
    LatestLoadGuard m_latestLoad;

    QLabel *m_status = nullptr;
    QWidget *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_send = nullptr;
};

} // namespace tavik
