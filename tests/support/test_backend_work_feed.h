#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavik::testing {

// The work feed and the conversations, with their sample data:
// - GET /api/v1/work-feed: about forty posts of every source type and status group (logistics
//   posts too), 0 to 12 images each (served under "/uploads/work-feed/" behind the bearer check;
//   one on a second origin), one post with seven comments.
// - POST /api/v1/work-feed/{sourceType}/{sourceId}/like and …/comments: the post's new social
//   block; a comment is taken once per clientRequestId.
// - GET /api/v1/maintenance-orders/{id} for the maintenance posts.
// - GET /api/v1/communication/conversations/{peerId}: the messages between the caller and the
//   peer, oldest first; POST /api/v1/communication/messages, taken once per clientMessageId.
class TestBackendWorkFeed {
public:
    static constexpr qint64 FeedUserId = 75; // an id of no other person of the samples
    static constexpr qint64 SevenCommentsMaintenanceId = 5102;
    static constexpr qint64 FirstMaintenanceId = 5101;
    static constexpr qint64 SecondOriginPostId = 6102;

    TestBackendWorkFeed(TestBackend &backend, TestBackendAuth &auth);
    TestBackendWorkFeed(const TestBackendWorkFeed &) = delete;
    TestBackendWorkFeed &operator=(const TestBackendWorkFeed &) = delete;

    // feed01 / dev-password-6: the work feed and messages with every key, two sites.
    static void addSampleAccount(TestBackendAuth &auth);

    // The sample posts; image addresses are paths of the backend ("/uploads/work-feed/…"). The
    // post SecondOriginPostId gets one more, on the second origin, when the feed is read.
    static Json samplePosts();
    // Replaces the posts (their social blocks become the backend's state).
    void setPosts(const Json &posts);
    // The origin of the sample image on another host ("http://localhost:<port>" when unset).
    void setSecondOrigin(const QString &origin) { m_secondOrigin = origin; }
    Json posts(qint64 accountId, quint16 port) const;
    Json social(const QString &sourceType, qint64 sourceId, qint64 accountId) const;

    // Messages between two people, oldest first.
    void addMessage(qint64 senderId, qint64 receiverId, const QString &content, const QString &clientMessageId = {});
    Json conversation(qint64 accountId, qint64 peerId) const;
    // A message refused with 400 and this text (none: accepted).
    void setMessageRefusal(std::optional<QString> message) { m_messageRefusal = std::move(message); }

    // A PNG picture of a size and colour (also used by tests that serve images elsewhere).
    static QByteArray samplePng(int width, int height, quint32 rgb);

private:
    struct PostState {
        QSet<qint64> likers;     // account ids
        QStringList likerNames;  // in liking order
        qint64 baseLikes = 0;    // likes of people outside the accounts
        Json comments = Json::array();
        QSet<QString> requestIds;
    };
    static QString key(const QString &sourceType, qint64 sourceId);
    TestResponse handleSocial(const TestRequest &request);
    TestResponse handleImage(const TestRequest &request, bool needsToken) const;
    QString accountName(qint64 accountId) const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    Json m_posts;
    QHash<QString, PostState> m_state;
    QString m_secondOrigin;
    Json m_messages = Json::array();
    QSet<QString> m_messageIds;
    qint64 m_nextId = 90001;
    std::optional<QString> m_messageRefusal;
};

} // namespace tavik::testing
