#pragma once

#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The records of the report center and the report detail page. Every reader follows the same
// rules: an absent or null key takes its default, a present value of the wrong JSON type fails
// the whole read (JsonParseError), integer fields keep the integral part of a real and real
// fields take integers, and texts are kept as sent.
namespace tavik {

// One metric value of a live summary or a report snapshot.
class ReportMetric {
public:
    static ReportMetric fromJson(const Json &json);

    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }
    double value() const { return m_value; }
    const QString &unit() const { return m_unit; }
    qint64 decimalScale() const { return m_decimalScale; }
    qint64 sourceCount() const { return m_sourceCount; }
    const QString &note() const { return m_note; }
    const std::optional<qint64> &formulaVersionId() const { return m_formulaVersionId; }

    // The value with the decimal scale's number of decimals, the scale held to 0..3.
    QString formattedValue() const;

private:
    QString m_code;
    QString m_name;
    double m_value = 0;
    QString m_unit;
    qint64 m_decimalScale = 2;
    qint64 m_sourceCount = 0;
    QString m_note;
    std::optional<qint64> m_formulaVersionId;
};

// A named group of metrics.
class ReportGroup {
public:
    static ReportGroup fromJson(const Json &json);

    const QString &name() const { return m_name; }
    const QList<ReportMetric> &metrics() const { return m_metrics; }

private:
    QString m_name;
    QList<ReportMetric> m_metrics;
};

// The live summary of one site and period.
class ReportOverview {
public:
    static ReportOverview fromJson(const Json &json);

    const QString &siteName() const { return m_siteName; }
    const QString &period() const { return m_period; }
    const QString &periodStart() const { return m_periodStart; }
    const QString &periodEnd() const { return m_periodEnd; }
    double completenessPercent() const { return m_completenessPercent; }
    qint64 activeFormCount() const { return m_activeFormCount; }
    qint64 submittedFormCount() const { return m_submittedFormCount; }
    const QStringList &warnings() const { return m_warnings; }
    const QList<ReportGroup> &groups() const { return m_groups; }

private:
    QString m_siteName;
    QString m_period = QStringLiteral("DAY");
    QString m_periodStart;
    QString m_periodEnd;
    double m_completenessPercent = 0;
    qint64 m_activeFormCount = 0;
    qint64 m_submittedFormCount = 0;
    QStringList m_warnings;
    QList<ReportGroup> m_groups;
};

// A report template.
class ReportTemplate {
public:
    static ReportTemplate fromJson(const Json &json);

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &period() const { return m_period; }
    qint64 version() const { return m_version; }
    qint64 metricCount() const { return m_metricCount; }

private:
    qint64 m_id = 0;
    QString m_name;
    QString m_period = QStringLiteral("DAY");
    qint64 m_version = 1;
    qint64 m_metricCount = 0;
};

// A generated report as listed, and the head of a report detail.
class ReportSummary {
public:
    static ReportSummary fromJson(const Json &json);

    qint64 id() const { return m_id; }
    const QString &siteName() const { return m_siteName; }
    const QString &templateName() const { return m_templateName; }
    const QString &businessDate() const { return m_businessDate; }
    qint64 version() const { return m_version; }
    const QString &status() const { return m_status; }
    const QString &domain() const { return m_domain; }
    const std::optional<qint64> &correctsReportId() const { return m_correctsReportId; }
    double completenessPercent() const { return m_completenessPercent; }
    const QString &generatedByName() const { return m_generatedByName; }
    const std::optional<QString> &submittedByName() const { return m_submittedByName; }
    const std::optional<QString> &reviewedByName() const { return m_reviewedByName; }
    const std::optional<QString> &approvedByName() const { return m_approvedByName; }

private:
    qint64 m_id = 0;
    QString m_siteName;
    QString m_templateName;
    QString m_businessDate;
    qint64 m_version = 1;
    QString m_status = QStringLiteral("DRAFT");
    QString m_domain = QStringLiteral("ALL");
    std::optional<qint64> m_correctsReportId;
    double m_completenessPercent = 0;
    QString m_generatedByName;
    std::optional<QString> m_submittedByName;
    std::optional<QString> m_reviewedByName;
    std::optional<QString> m_approvedByName;
};

// The formula version a metric was computed with when the report was generated.
class ReportFormulaVersion {
public:
    static ReportFormulaVersion fromJson(const Json &json);

    qint64 version() const { return m_version; }
    const QString &expression() const { return m_expression; }
    const QString &description() const { return m_description; }

private:
    qint64 m_version = 1;
    QString m_expression;
    QString m_description;
};

// One raw record behind a metric value.
class ReportSource {
public:
    static ReportSource fromJson(const Json &json);

    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }
    const QString &sourceTime() const { return m_sourceTime; }
    const std::optional<QString> &ownerName() const { return m_ownerName; }

private:
    QString m_label = QStringLiteral("原始记录");
    QString m_value;
    QString m_sourceTime;
    std::optional<QString> m_ownerName;
};

// The snapshot evidence of one metric: its raw records and formula version.
class ReportMetricDetail {
public:
    static ReportMetricDetail fromJson(const Json &json);

    const QList<ReportSource> &sources() const { return m_sources; }
    const std::optional<ReportFormulaVersion> &formula() const { return m_formula; }

private:
    QList<ReportSource> m_sources;
    std::optional<ReportFormulaVersion> m_formula;
};

// One report with its snapshot, as answered by the instance read, generation and the workflow.
class ReportDetail {
public:
    static ReportDetail fromJson(const Json &json);

    const ReportSummary &report() const { return m_report; }
    const std::optional<QString> &returnComment() const { return m_returnComment; }
    const QList<ReportGroup> &groups() const { return m_groups; }
    // By metric code; a later entry of the same code replaced an earlier one.
    const QMap<QString, ReportMetricDetail> &metricDetails() const { return m_metricDetails; }

private:
    ReportSummary m_report;
    std::optional<QString> m_returnComment;
    QList<ReportGroup> m_groups;
    QMap<QString, ReportMetricDetail> m_metricDetails;
};

} // namespace tavik
