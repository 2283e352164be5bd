#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavik {

// The published menu of one date and shift.
class MealPlanView {
public:
    static MealPlanView fromJson(const Json &json);

    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QDateTime &date() const { return m_date; }
    const QString &shift() const { return m_shift; }
    const QString &menu() const { return m_menu; }
    const QString &publishedByName() const { return m_publishedByName; }

private:
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QDateTime m_date;
    QString m_shift;
    QString m_menu;
    QString m_publishedByName;
};

// One person's meal order.
class MealOrderView {
public:
    static MealOrderView fromJson(const Json &json);

    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &userName() const { return m_userName; }
    const QDateTime &date() const { return m_date; }
    qint64 quantity() const { return m_quantity; }
    const std::optional<QString> &remark() const { return m_remark; }

private:
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_userName;
    QDateTime m_date;
    qint64 m_quantity = 0;
    std::optional<QString> m_remark;
};

// A complaint about site services with its handling.
class ComplaintView {
public:
    static ComplaintView fromJson(const Json &json);

    // Where a complaint stands, the one reading of its status for every count and label: to
    // handle ("PENDING", what the home count and the dashboard count), handled ("RESOLVED"),
    // else in progress.
    enum class Stage { ToHandle, InProgress, Handled };
    static Stage stageOf(const QString &status);
    Stage stage() const { return stageOf(m_status); }

    qint64 id() const { return m_id; }
    std::optional<qint64> siteId() const { return m_siteId; }
    const std::optional<QString> &siteName() const { return m_siteName; }
    const QString &complaintNo() const { return m_complaintNo; }
    const QString &complainantName() const { return m_complainantName; }
    const QString &category() const { return m_category; }
    const QString &content() const { return m_content; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &response() const { return m_response; }
    const QDateTime &createdAt() const { return m_createdAt; }

private:
    qint64 m_id = 0;
    std::optional<qint64> m_siteId;
    std::optional<QString> m_siteName;
    QString m_complaintNo;
    QString m_complainantName;
    QString m_category;
    QString m_content;
    QString m_status;
    std::optional<QString> m_response;
    QDateTime m_createdAt;
};

} // namespace tavik
