/*
 * Holds the records of data collection: forms with their fields, and pages of submissions with
 * their values. A static fromJson builds each record whole or raises, and with no setters the
 * getters then hand out what was stored. Getters for text and lists return references into the
 * record, so these last no longer than it does. A submission carries its own formId and formName
 * and has no link to a CollectionFormView object.
 */
#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavik {

// One field of a collection form.
class CollectionFieldView {
public:
    // Key, label and type must be present as text; required falls back to false and options to an
    // empty list.
    static CollectionFieldView fromJson(const Json &json);

    const QString &key() const { return m_key; }
    const QString &label() const { return m_label; }
    const QString &type() const { return m_type; }
    bool required() const { return m_required; }
    const QStringList &options() const { return m_options; }

private:
    QString m_key;
    QString m_label;
    QString m_type;
    bool m_required = false;
    // Elements are kept in their text form, so a number sent as an option is stored as text.
    QStringList m_options;
};

// A data-collection form definition.
class CollectionFormView {
public:
    static CollectionFormView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    qint64 siteId() const { return m_siteId; }
    const QString &siteName() const { return m_siteName; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &description() const { return m_description; }
    std::optional<qint64> defaultProductionScopeId() const { return m_defaultProductionScopeId; }
    qint64 version() const { return m_version; }
    qint64 submissionCount() const { return m_submissionCount; }
    const QList<CollectionFieldView> &fields() const { return m_fields; }

private:
    qint64 m_id = 0;
    qint64 m_siteId = 0;
    // Stays when "siteName" is absent or null, because fromJson passes this initial text as its
    // own fallback.
    QString m_siteName = QStringLiteral("当前厂区");
    QString m_name;
    std::optional<QString> m_description;
    std::optional<qint64> m_defaultProductionScopeId;
    qint64 m_version = 0;
    qint64 m_submissionCount = 0;
    QList<CollectionFieldView> m_fields;
};

// One submitted collection form.
class CollectionSubmissionView {
public:
    // A missing form name, domain, collection time or status fails the submission, whereas missing
    // ids become 0.
    static CollectionSubmissionView fromJson(const Json &json);

    qint64 id() const { return m_id; }
    qint64 siteId() const { return m_siteId; }
    const QString &siteName() const { return m_siteName; }
    qint64 formId() const { return m_formId; }
    const QString &formName() const { return m_formName; }
    const QString &domain() const { return m_domain; }
    const QString &submittedByName() const { return m_submittedByName; }
    // Field key and submitted value as the backend sent them, in the order received.
    const QList<QPair<QString, Json>> &values() const { return m_values; }
    // The value stored under a key, or null when there is none.
    const Json *value(const QString &key) const;
    const QDateTime &collectedAt() const { return m_collectedAt; }
    const QString &status() const { return m_status; }

private:
    qint64 m_id = 0;
    qint64 m_siteId = 0;
    QString m_siteName = QStringLiteral("当前厂区");
    qint64 m_formId = 0;
    QString m_formName;
    QString m_domain;
    QString m_submittedByName = QStringLiteral("未知人员");
    // A list of pairs keeps the order; value() searches it from the front, so a lookup costs more
    // as entries grow.
    QList<QPair<QString, Json>> m_values;
    // Invalid in a default-constructed record; fromJson requires the time and replaces it.
    QDateTime m_collectedAt;
    QString m_status;
};

// One page of submission history.
class CollectionSubmissionPageView {
public:
    // One defective item fails the page, so items are not silently left out.
    static CollectionSubmissionPageView fromJson(const Json &json);

    const QList<CollectionSubmissionView> &items() const { return m_items; }
    bool hasMore() const { return m_hasMore; }

private:
    QList<CollectionSubmissionView> m_items;
    // Also false when the backend omits the flag or sends null.
    bool m_hasMore = false;
};

} // namespace tavik
