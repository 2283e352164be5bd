#pragma once

#include "core/api/api_client.h"
#include "core/api/records/work_feed_records.h"
#include "core/session/session_controller.h"
#include "features/work_feed/work_feed_rules.h"
#include "widgets/latest_load_guard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavik {

class Chip;
class IndexListModel;
class LazyCardListView;
class OpsSearchBox;

// The work feed "工作动态": posts of maintenance, procurement and warehouse records with
// progress, images, likes and comments; filters by category, status group and warehouse type,
// and a search. Likes and comments show at once and are sent or queued; a queued one is also
// written into the cached feed so that it stays when the feed is read offline.
class WorkFeedPage : public QWidget {
    Q_OBJECT
public:
    static const QString FeedPath; // "/api/v1/work-feed"

    WorkFeedPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~WorkFeedPage() override;

    const QList<WorkFeedItem> &posts() const { return m_posts; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const workfeed::Filter &filter() const { return m_filter; }
    int loadCount() const { return m_loads; }
    // The posts shown, in list order.
    QList<WorkFeedItem> visibleItems() const;
    LazyCardListView *listView() const { return m_list; }
    // The card of a post, built and scrolled into view; null when the post is not shown.
    QWidget *showPost(const QString &sourceType, qint64 sourceId);

    // The actions behind the cards (also used by tests).
    QCoro::Task<> reload();
    QCoro::Task<> toggleLike(WorkFeedItem post);
    QCoro::Task<> comment(WorkFeedItem post);
    QCoro::Task<> openRecord(WorkFeedItem post);
    void openSubject(const WorkFeedItem &post);
    void openGallery(const QStringList &urls, int index);
    QCoro::Task<> showAllComments(WorkFeedItem post);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> persistLocalFeed();
    QCoro::Task<> sendSocial(WorkFeedItem post, QString path, Json body, QString queuedText, bool isLike,
                             quint64 likeSerial);
    void replaceSocial(const WorkFeedItem &post, const WorkFeedSocial &social);
    const WorkFeedItem *findPost(const QString &key) const;
    void rebuild();
    void rebuildChips();
    void setCategory(const QString &code);
    void setStatusGroup(const QString &code);
    void setWarehouseType(const std::optional<QString> &code);
    void chooseWarehouseType();
    QWidget *makeCard(int row, int width);
    void showSnack(const QString &message, int durationMs = -1);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QList<WorkFeedItem> m_posts;
    QStringList m_searchTexts; // of m_posts, made when the posts are read
    bool m_loading = true;
    std::optional<QString> m_error;
    workfeed::Filter m_filter;
    int m_loads = 0;
    LatestLoadGuard m_latestLoad;
    QHash<QString, quint64> m_likeSerials; // per post: the latest like request

    QList<QPair<QString, Chip *>> m_categoryChips;
    QList<QPair<QString, QLabel *>> m_categoryCounts;
    QList<QPair<QString, Chip *>> m_statusChips;
    QPushButton *m_warehouseChip = nullptr;
    OpsSearchBox *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorLabel = nullptr;
    IndexListModel *m_model = nullptr;
    LazyCardListView *m_list = nullptr;
};

} // namespace tavik
