/*
 * Holds blast notices, their closed locations and action log, the account's capabilities and the
 * active restrictions as plain values. Each record is filled by its static fromJson and offers
 * only const access afterwards, so a change in state means reading a new record. The overview owns
 * its notices, and each notice owns its lists. Accessors return references into the record, which
 * must outlive them. Optional fields mark what is unknown; the plain ones fall back to empty text,
 * 0 or false.
 */
#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavik {

// What the account may do with blast notices.
class HseCapabilitiesModel {
public:
    static HseCapabilitiesModel fromJson(const Json &json);

    bool canCreate() const { return m_canCreate; }
    bool canSiteConfirm() const { return m_canSiteConfirm; }
    bool canPublish() const { return m_canPublish; }
    bool canLift() const { return m_canLift; }
    bool canCancel() const { return m_canCancel; }
    bool canAcknowledge() const { return m_canAcknowledge; }

private:
    // Each starts out denied, so an account whose capabilities were not sent can do nothing.
    bool m_canCreate = false;
    bool m_canSiteConfirm = false;
    bool m_canPublish = false;
    bool m_canLift = false;
    bool m_canCancel = false;
    bool m_canAcknowledge = false;
};

// A location closed by a blast notice.
class RestrictedLocationModel {
public:
    static RestrictedLocationModel fromJson(const Json &json);

    const QString &locationName() const { return m_locationName; }
    bool includeDescendants() const { return m_includeDescendants; }

private:
    QString m_locationName;
    // False when not sent, in which case the record speaks for the named location alone.
    bool m_includeDescendants = false;
};

// One entry of a notice's action log.
class NoticeActionModel {
public:
    static NoticeActionModel fromJson(const Json &json);

    // The code as sent, not mapped to a known set; it may be empty or unfamiliar.
    const QString &actionType() const { return m_actionType; }
    const QString &actorName() const { return m_actorName; }
    // Holds trimmed, non-blank text when set, so a caller need not test for an empty note.
    const std::optional<QString> &note() const { return m_note; }
    // None when the backend sent no readable time.
    const std::optional<QDateTime> &clientActionAt() const { return m_clientActionAt; }

private:
    QString m_actionType;
    QString m_actorName;
    std::optional<QString> m_note;
    std::optional<QDateTime> m_clientActionAt;
};

// A blast warning notice. Times the backend did not send readably are unknown (none).
class BlastNoticeModel {
public:
    static BlastNoticeModel fromJson(const Json &json);

    // 0 when the backend sent no readable id, so 0 does not identify a notice.
    qint64 id() const { return m_id; }
    const QString &siteName() const { return m_siteName; }
    const QString &noticeNo() const { return m_noticeNo; }
    const QString &title() const { return m_title; }
    const std::optional<QString> &description() const { return m_description; }
    // Local time when set. Test each of the three times before use; one being known says nothing
    // about the others.
    const std::optional<QDateTime> &plannedBlastAt() const { return m_plannedBlastAt; }
    const std::optional<QDateTime> &warningStartAt() const { return m_warningStartAt; }
    const std::optional<QDateTime> &warningEndAt() const { return m_warningEndAt; }
    // Kept as text rather than an enum, so an unfamiliar status survives the read. finished()
    // compares it with the codes that close a notice.
    const QString &status() const { return m_status; }
    // None when absent or blank. Whether a notice is confirmed or published is not derived from
    // these names.
    const std::optional<QString> &localConfirmedByName() const { return m_localConfirmedByName; }
    const std::optional<QString> &publishedByName() const { return m_publishedByName; }
    const QList<RestrictedLocationModel> &restrictedLocations() const { return m_restrictedLocations; }
    // May be 0, also when the count was missing, so a share of acknowledgements must not divide by
    // it untested.
    qint64 recipientCount() const { return m_recipientCount; }
    // Read separately from recipientCount and not held below it.
    qint64 acknowledgedCount() const { return m_acknowledgedCount; }
    bool acknowledgedByMe() const { return m_acknowledgedByMe; }
    const QList<NoticeActionModel> &actions() const { return m_actions; }

    // Lifted or cancelled: no further actions.
    bool finished() const;

private:
    // The initial values of the plain fields equal what the lenient readers give for missing keys,
    // so a default-constructed notice and one read from an empty object are alike.
    qint64 m_id = 0;
    QString m_siteName;
    QString m_noticeNo;
    QString m_title;
    std::optional<QString> m_description;
    std::optional<QDateTime> m_plannedBlastAt;
    std::optional<QDateTime> m_warningStartAt;
    std::optional<QDateTime> m_warningEndAt;
    QString m_status;
    std::optional<QString> m_localConfirmedByName;
    std::optional<QString> m_publishedByName;
    QList<RestrictedLocationModel> m_restrictedLocations;
    qint64 m_recipientCount = 0;
    qint64 m_acknowledgedCount = 0;
    // Concerns the current account and is not worked out from the counts or the action log; false
    // when not sent.
    bool m_acknowledgedByMe = false;
    QList<NoticeActionModel> m_actions;
};

// The HSE overview: notices, capabilities and counters.
class HseOverviewModel {
public:
    static HseOverviewModel fromJson(const Json &json);

    const QList<BlastNoticeModel> &notices() const { return m_notices; }
    // Apply to the account as a whole, not to one notice; what a single notice still allows also
    // depends on its finished().
    const HseCapabilitiesModel &capabilities() const { return m_capabilities; }
    // Sent by the backend alongside the notices, so it need not match a count over notices().
    qint64 activeRestrictionCount() const { return m_activeRestrictionCount; }
    qint64 pendingConfirmationCount() const { return m_pendingConfirmationCount; }

private:
    QList<BlastNoticeModel> m_notices;
    HseCapabilitiesModel m_capabilities;
    qint64 m_activeRestrictionCount = 0;
    qint64 m_pendingConfirmationCount = 0;
};

// One active restriction of the restriction banner (an element of the active-restrictions list).
class ActiveRestrictionModel {
public:
    // Reads just the end and the locations; other keys of the element are ignored.
    static ActiveRestrictionModel fromJson(const Json &json);

    // None when the end is unknown; an unknown end is never taken as "now".
    const std::optional<QDateTime> &warningEndAt() const { return m_warningEndAt; }
    // May be empty when no list was sent or none of its elements was an object.
    const QList<RestrictedLocationModel> &restrictedLocations() const { return m_restrictedLocations; }

private:
    std::optional<QDateTime> m_warningEndAt;
    QList<RestrictedLocationModel> m_restrictedLocations;
};

} // namespace tavik
