#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Work-feed records are read leniently (defaults, text forms, the true test) and can be written
// back to JSON; reading what toJson wrote gives an equal record.
namespace tavik {

inline const QString kDefaultCommentAuthorName = QStringLiteral("用户");

// One comment on a work-feed post.
struct WorkFeedComment {
    qint64 id = 0; // a comment made here before the backend answered: minus the time in microseconds
    qint64 authorId = 0;
    QString authorName = kDefaultCommentAuthorName;
    QString content;
    QDateTime createdAt;
    int createdAtExtraMicros = 0; // microseconds beyond createdAt's milliseconds (0..999)

    static WorkFeedComment fromJson(const Json &json);
    Json toJson() const;
    qint64 createdAtMicros() const;
    void setCreatedAtMicros(qint64 microsSinceEpoch);
    bool operator==(const WorkFeedComment &) const = default;
};

// The likes and comments of a post.
struct WorkFeedSocial {
    qint64 likeCount = 0;
    bool likedByCurrentUser = false;
    QStringList likedByNames;
    QList<WorkFeedComment> comments;

    static WorkFeedSocial fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const WorkFeedSocial &) const = default;
};

// One post of the work feed.
struct WorkFeedItem {
    QString sourceType;
    qint64 sourceId = 0;
    QStringList categories; // [sourceType] when the JSON gives none
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    QString referenceNo;
    QString businessType;
    QString title;
    std::optional<QString> summary;
    QString status;
    QString statusLabel; // the status code when the JSON gives none
    QString statusGroup; // "CANCELLED" for a cancelled record, else "COMPLETED", when the JSON gives none
    std::optional<QString> urgencyLabel;
    std::optional<QString> actorName;
    std::optional<QString> actorRole;
    QDateTime occurredAt;
    int occurredAtExtraMicros = 0; // microseconds beyond occurredAt's milliseconds (0..999)
    qint64 itemCount = 0;
    QStringList imageUrls; // each may be relative to the backend origin
    std::optional<qint64> subjectId;
    std::optional<QString> subjectName;
    std::optional<QString> subjectCode;
    QStringList keyFacts;
    QStringList progressSteps;
    qint64 currentProgressIndex = 0;
    std::optional<QString> latestUpdate;
    WorkFeedSocial social;

    static WorkFeedItem fromJson(const Json &json);
    // The 26 keys in their fixed order; none is written as null, times in UTC.
    Json toJson() const;
    WorkFeedItem copyWith(const WorkFeedSocial &newSocial) const;
    qint64 occurredAtMicros() const;
    void setOccurredAtMicros(qint64 microsSinceEpoch);
    bool operator==(const WorkFeedItem &) const = default;
};

} // namespace tavik
