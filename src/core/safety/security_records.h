/*
 * Value types for alarm and patrol data, filled from JSON and read-only afterwards: the accessors
 * are const and there are no setters, so fromJson is what gives the fields their values.
 * SecurityOverviewModel is the root. It owns lists of alarms, checkpoints and scans plus the
 * account's capabilities, and each alarm in turn owns its responders and action log. A
 * default-constructed record holds empty texts and lists, zeros, false flags and no times.
 */
#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// What the account may do with alarms and patrols.
class SecurityCapabilitiesModel {
public:
    static SecurityCapabilitiesModel fromJson(const Json &json);

    bool canRaiseAlarm() const { return m_canRaiseAlarm; }
    bool canAcceptAlarm() const { return m_canAcceptAlarm; }
    bool canBroadcastArea() const { return m_canBroadcastArea; }
    bool canBroadcastCompany() const { return m_canBroadcastCompany; }
    bool canResolveAlarm() const { return m_canResolveAlarm; }
    bool canConfigurePatrol() const { return m_canConfigurePatrol; }
    bool canScanPatrol() const { return m_canScanPatrol; }

private:
    // The flags start as false, so a default-constructed object grants nothing until fromJson sets
    // them.
    bool m_canRaiseAlarm = false;
    bool m_canAcceptAlarm = false;
    bool m_canBroadcastArea = false;
    bool m_canBroadcastCompany = false;
    bool m_canResolveAlarm = false;
    bool m_canConfigurePatrol = false;
    bool m_canScanPatrol = false;
};

// One entry of an alarm's action log.
class AlarmActionModel {
public:
    static AlarmActionModel fromJson(const Json &json);

    // The accessors return references into the record, so a caller that outlives it must copy the
    // text; a reference taken from a temporary such as fromJson(json).actionType() dangles after
    // the statement.
    const QString &actionType() const { return m_actionType; }
    const QString &actorName() const { return m_actorName; }
    const std::optional<QString> &note() const { return m_note; }
    // None when the backend sent no readable time.
    const std::optional<QDateTime> &clientActionAt() const { return m_clientActionAt; }

private:
    // Kept as text, not mapped to an enum, so a new action type needs no change here.
    QString m_actionType;
    QString m_actorName;
    std::optional<QString> m_note;
    std::optional<QDateTime> m_clientActionAt;
};

// A person who accepted an alarm.
class AlarmResponderModel {
public:
    static AlarmResponderModel fromJson(const Json &json);

    const QString &userName() const { return m_userName; }
    const std::optional<QString> &phoneNumber() const { return m_phoneNumber; }
    const std::optional<QString> &roleName() const { return m_roleName; }
    const std::optional<QDateTime> &acceptedAt() const { return m_acceptedAt; }

private:
    QString m_userName;
    std::optional<QString> m_phoneNumber;
    std::optional<QString> m_roleName;
    // May be none, so code that sorts or formats responders by time has to handle that case first.
    std::optional<QDateTime> m_acceptedAt;
};

// A security alarm. A time the backend did not send readably is unknown (none).
class SecurityAlarmModel {
public:
    static SecurityAlarmModel fromJson(const Json &json);

    qint64 id() const { return m_id; }
    const QString &siteName() const { return m_siteName; }
    const std::optional<QString> &locationName() const { return m_locationName; }
    const QString &alarmNo() const { return m_alarmNo; }
    const QString &severity() const { return m_severity; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &description() const { return m_description; }
    bool needsPolice() const { return m_needsPolice; }
    bool injuryReported() const { return m_injuryReported; }
    const QString &raisedByName() const { return m_raisedByName; }
    const std::optional<QString> &raisedByPhone() const { return m_raisedByPhone; }
    const std::optional<QDateTime> &occurredAt() const { return m_occurredAt; }
    const QString &status() const { return m_status; }
    const QList<AlarmResponderModel> &responders() const { return m_responders; }
    const QList<AlarmActionModel> &actions() const { return m_actions; }

    // Resolved or a false report: no further actions.
    bool finished() const;

private:
    // Stays 0 in a default-constructed alarm, so the field alone does not prove that a record was
    // read.
    qint64 m_id = 0;
    QString m_siteName;
    std::optional<QString> m_locationName;
    QString m_alarmNo;
    // No set or order of levels is defined on this text, and finished() does not look at it.
    QString m_severity;
    QString m_title;
    std::optional<QString> m_description;
    bool m_needsPolice = false;
    bool m_injuryReported = false;
    QString m_raisedByName;
    std::optional<QString> m_raisedByPhone;
    std::optional<QDateTime> m_occurredAt;
    // The raw status code and sole input of finished(). A new closing code must be added there
    // too, or such alarms go on counting as unfinished.
    QString m_status;
    // Both lists are owned by value; Qt's implicit sharing keeps copies of an alarm cheap until
    // one of them is changed.
    QList<AlarmResponderModel> m_responders;
    QList<AlarmActionModel> m_actions;
};

// A patrol checkpoint with the token its printed QR code carries.
class PatrolCheckpointModel {
public:
    static PatrolCheckpointModel fromJson(const Json &json);

    const QString &siteName() const { return m_siteName; }
    const QString &locationName() const { return m_locationName; }
    const QString &checkpointCode() const { return m_checkpointCode; }
    const QString &checkpointName() const { return m_checkpointName; }
    const QString &qrToken() const { return m_qrToken; }
    const std::optional<QDateTime> &lastScannedAt() const { return m_lastScannedAt; }
    const std::optional<QString> &lastScannerName() const { return m_lastScannerName; }

private:
    QString m_siteName;
    QString m_locationName;
    QString m_checkpointCode;
    QString m_checkpointName;
    QString m_qrToken;
    // The time and the scanner's name are read separately, so one can be set while the other is
    // none; test each on its own.
    std::optional<QDateTime> m_lastScannedAt;
    std::optional<QString> m_lastScannerName;
};

// One recorded patrol scan.
class PatrolScanModel {
public:
    static PatrolScanModel fromJson(const Json &json);

    const QString &checkpointName() const { return m_checkpointName; }
    const QString &userName() const { return m_userName; }
    // None when the backend sent no readable time.
    const std::optional<QDateTime> &clientScannedAt() const { return m_clientScannedAt; }
    const QString &resultStatus() const { return m_resultStatus; }
    // Recorded while offline and sent later.
    bool offlineSource() const { return m_offlineSource; }

private:
    // A scan carries no checkpoint id, so it can be matched to a PatrolCheckpointModel only by
    // name.
    QString m_checkpointName;
    QString m_userName;
    std::optional<QDateTime> m_clientScannedAt;
    QString m_resultStatus;
    bool m_offlineSource = false;
};

// The security overview: alarms, checkpoints, recent scans, capabilities and counters.
class SecurityOverviewModel {
public:
    static SecurityOverviewModel fromJson(const Json &json);

    const QList<SecurityAlarmModel> &alarms() const { return m_alarms; }
    const QList<PatrolCheckpointModel> &checkpoints() const { return m_checkpoints; }
    const QList<PatrolScanModel> &recentScans() const { return m_recentScans; }
    const SecurityCapabilitiesModel &capabilities() const { return m_capabilities; }
    qint64 activeAlarmCount() const { return m_activeAlarmCount; }
    qint64 todayPatrolCount() const { return m_todayPatrolCount; }

private:
    // Finished alarms are not filtered out, so a caller that wants open ones must test finished()
    // on each.
    QList<SecurityAlarmModel> m_alarms;
    QList<PatrolCheckpointModel> m_checkpoints;
    QList<PatrolScanModel> m_recentScans;
    // Held by value, so capabilities() can be asked on an empty overview and then answers false
    // for each right.
    SecurityCapabilitiesModel m_capabilities;
    qint64 m_activeAlarmCount = 0;
    qint64 m_todayPatrolCount = 0;
};

} // namespace tavik
