#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// One comment on a progress post.
struct MaintenanceCommentSummary {
    std::optional<QString> authorName;
    QString content;

    static MaintenanceCommentSummary fromJson(const Json &json);
    bool operator==(const MaintenanceCommentSummary &) const = default;
};

// One progress post on a maintenance order.
struct MaintenanceUpdateSummary {
    qint64 id = 0;
    std::optional<QString> authorName;
    QString content;
    QStringList imageUrls; // each may be relative to the backend origin
    qint64 likeCount = 0;
    bool likedByCurrentUser = false;
    QList<MaintenanceCommentSummary> comments;
    QDateTime createdAt;

    static MaintenanceUpdateSummary fromJson(const Json &json);
    bool operator==(const MaintenanceUpdateSummary &) const = default;
};

// One maintenance work order with its progress posts.
struct MaintenanceOrderSummary {
    qint64 id = 0;
    QString orderNo;
    std::optional<qint64> siteId;
    std::optional<qint64> equipmentId; // none for a task not tied to a fixed equipment
    qint64 publisherId = 0;
    std::optional<QString> publisherName;
    QString title;
    QString description;
    QStringList issueImageUrls;
    QString priority;
    QString assignmentMode;
    QString status;
    std::optional<QString> equipmentName;
    std::optional<QString> equipmentCode;
    std::optional<qint64> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<QString> withdrawnByName;
    std::optional<QString> withdrawalReason;
    QList<MaintenanceUpdateSummary> updates;
    std::optional<qint64> occurrenceLocationId;
    std::optional<QString> occurrenceLocationPath;

    static MaintenanceOrderSummary fromJson(const Json &json);
    bool operator==(const MaintenanceOrderSummary &) const = default;
};

// One automatic maintenance rule: the backend creates an order every `intervalDays` days.
struct MaintenanceAutomationRuleSummary {
    qint64 id = 0;
    std::optional<qint64> siteId;
    std::optional<QString> siteName;
    QString ruleName;
    QString taskType;
    std::optional<qint64> equipmentId;
    std::optional<QString> equipmentCode;
    std::optional<QString> equipmentName;
    QString description;
    QString priority;
    QString assignmentMode;
    std::optional<qint64> assigneeId;
    std::optional<QString> assigneeName;
    qint64 intervalDays = 0;
    QDateTime nextRunAt;
    std::optional<QDateTime> lastRunAt;
    std::optional<qint64> lastOrderId;
    bool active = false;
    QDateTime createdAt;

    static MaintenanceAutomationRuleSummary fromJson(const Json &json);
    // A copy with every field unchanged except `active`.
    MaintenanceAutomationRuleSummary withActive(bool value) const;
    bool operator==(const MaintenanceAutomationRuleSummary &) const = default;
};

} // namespace tavik
