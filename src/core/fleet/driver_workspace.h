#pragma once

#include "core/json/json.h"
#include "core/workforce/workforce_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// A driver's work session (shift at the wheel).
class DriverWorkSessionView {
public:
    static DriverWorkSessionView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    qint64 driverId() const { return m_driverId; }
    const QString &clientEventId() const { return m_clientEventId; }
    const QString &status() const { return m_status; }

private:
    qint64 m_id = 0;
    qint64 m_driverId = 0;
    QString m_clientEventId;
    QString m_status;
};

// An excavator's record of loading a truck.
class DriverLoadEventView {
public:
    static DriverLoadEventView fromJson(const Json &json);

    const QString &visibleCode() const { return m_visibleCode; }
    const QString &status() const { return m_status; }
    // The epoch instant (local time) when the backend sent no time.
    const QDateTime &clientOccurredAt() const { return m_clientOccurredAt; }

private:
    QString m_visibleCode;
    QString m_status;
    QDateTime m_clientOccurredAt = QDateTime::fromMSecsSinceEpoch(0);
};

// A truck's haul with the QR payload that a checker scans.
class DriverHaulEventView {
public:
    static DriverHaulEventView fromJson(const Json &json);

    const QString &visibleCode() const { return m_visibleCode; }
    const QString &qrPayload() const { return m_qrPayload; }
    const QString &status() const { return m_status; }
    // The epoch instant (local time) when the backend sent no time.
    const QDateTime &clientOccurredAt() const { return m_clientOccurredAt; }

private:
    QString m_visibleCode;
    QString m_qrPayload;
    QString m_status;
    QDateTime m_clientOccurredAt = QDateTime::fromMSecsSinceEpoch(0);
};

// A checker's verification of a haul.
class DriverHaulVerificationView {
public:
    static DriverHaulVerificationView fromJson(const Json &json);

    const QString &visibleCode() const { return m_visibleCode; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &resultMessage() const { return m_resultMessage; }
    // The epoch instant (local time) when the backend sent no time.
    const QDateTime &clientScannedAt() const { return m_clientScannedAt; }

private:
    QString m_visibleCode;
    QString m_status;
    std::optional<QString> m_resultMessage;
    QDateTime m_clientScannedAt = QDateTime::fromMSecsSinceEpoch(0);
};

// The driver work mode's reply: sessions, events, verifications and wage.
class DriverWorkspaceView {
public:
    static DriverWorkspaceView fromJson(const Json &json);

    const QList<DriverWorkSessionView> &workSessions() const { return m_workSessions; }
    const QList<DriverLoadEventView> &loadEvents() const { return m_loadEvents; }
    const QList<DriverHaulEventView> &haulEvents() const { return m_haulEvents; }
    const QList<DriverHaulVerificationView> &verifications() const { return m_verifications; }
    const std::optional<PayrollView> &wage() const { return m_wage; }
    qint64 todayValidTrips() const { return m_todayValidTrips; }
    qint64 todayLoads() const { return m_todayLoads; }
    qint64 pendingSyncMatches() const { return m_pendingSyncMatches; }

private:
    QList<DriverWorkSessionView> m_workSessions;
    QList<DriverLoadEventView> m_loadEvents;
    QList<DriverHaulEventView> m_haulEvents;
    QList<DriverHaulVerificationView> m_verifications;
    std::optional<PayrollView> m_wage;
    qint64 m_todayValidTrips = 0;
    qint64 m_todayLoads = 0;
    qint64 m_pendingSyncMatches = 0;
};

} // namespace tavik
