/*
 * Builds the report records from parsed JSON, one fromJson per type, each filling a default record
 * field by field and returning it. The larger records are read through the smaller ones: a detail
 * reads its summary, its groups with their metrics, and the evidence of each metric, so an error
 * thrown deep inside ends the whole read and no half-filled record comes out. Keys that must be
 * present are few; the others fall back to defaults. No state is shared between reads.
 */
#include "core/reports/report_records.h"

#include "core/api/records/record_reading.h"

namespace tavik {

using namespace recordread;

namespace {

// A list whose non-object elements are skipped; the list itself must be a list.
template <typename Record>
QList<Record> objectsOnly(const Json &object, Key key)
{
    // An absent key gives an empty list, while a present value that is not a list fails the read;
    // only the elements are treated leniently.
    QList<Record> out;
    const Json *v = jsonread::member(object, key);
    if (!v) return out;
    for (const Json &item : jsonread::list(*v, key)) {
        // Skipping covers the element's type alone: an object with a field of the wrong type still
        // throws from Record::fromJson.
        if (item.is_object()) out.push_back(Record::fromJson(item));
    }
    return out;
}

} // namespace

ReportMetric ReportMetric::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportMetric");
    ReportMetric r;
    r.m_code = textOr(o, "code", QString());
    r.m_name = textOr(o, "name", QString());
    r.m_value = realOr(o, "value", 0);
    r.m_unit = textOr(o, "unit", QString());
    // The fallbacks in these readers match the member initializers in the header, so a record read
    // from an empty object equals a default-constructed one. Change both together.
    r.m_decimalScale = wholeOr(o, "decimalScale", 2);
    r.m_sourceCount = wholeOr(o, "sourceCount", 0);
    r.m_note = textOr(o, "note", QString());
    // Stays none when absent, so a metric without a formula version is not mistaken for one with
    // version id 0.
    r.m_formulaVersionId = optWhole(o, "formulaVersionId");
    return r;
}

QString ReportMetric::formattedValue() const
{
    // The clamp runs on the 64-bit value before the cast, so a huge scale cannot wrap into a small
    // int: 4294967298 gives 3 decimals, not 2. With scale 2, 12.3456 becomes "12.35"; with scale
    // -1 it becomes "12".
    const int decimals = int(std::clamp<qint64>(m_decimalScale, 0, 3));
    return QString::number(m_value, 'f', decimals);
}

ReportGroup ReportGroup::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportGroup");
    ReportGroup r;
    // The code is not kept, but a present one that is not text still fails the read.
    checkOptional(o, "code", jsonread::text);
    r.m_name = textOr(o, "name", QString());
    r.m_metrics = recordList<ReportMetric>(o, "metrics");
    return r;
}

ReportOverview ReportOverview::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportOverview");
    // The site id must be there, although the summary does not keep it.
    const Json *site = jsonread::member(o, "siteId");
    if (!site) jsonread::failMissing("siteId");
    // Integers and reals both pass; a number sent as text, such as "12", does not.
    if (!site->is_number()) jsonread::failType("siteId", "number");
    ReportOverview r;
    r.m_siteName = textOr(o, "siteName", QString());
    r.m_period = textOr(o, "period", QStringLiteral("DAY"));
    r.m_periodStart = textOr(o, "periodStart", QString());
    r.m_periodEnd = textOr(o, "periodEnd", QString());
    // Taken as sent, neither computed from the two form counts below nor held to 0..100.
    r.m_completenessPercent = realOr(o, "completenessPercent", 0);
    r.m_activeFormCount = wholeOr(o, "activeFormCount", 0);
    r.m_submittedFormCount = wholeOr(o, "submittedFormCount", 0);
    r.m_warnings = textFormsOr(o, "warnings");
    r.m_groups = recordList<ReportGroup>(o, "groups");
    return r;
}

ReportTemplate ReportTemplate::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportTemplate");
    ReportTemplate r;
    // The one key a template cannot do without: there is no default id, so its absence fails the
    // read.
    r.m_id = reqWhole(o, "id");
    r.m_name = textOr(o, "name", QString());
    r.m_period = textOr(o, "period", QStringLiteral("DAY"));
    r.m_version = wholeOr(o, "version", 1);
    r.m_metricCount = wholeOr(o, "metricCount", 0);
    return r;
}

ReportSummary ReportSummary::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportSummary");
    ReportSummary r;
    // Required, unlike the fields after it. ReportDetail reads its head through here, so a detail
    // whose report has no id fails too.
    r.m_id = reqWhole(o, "id");
    r.m_siteName = textOr(o, "siteName", QString());
    r.m_templateName = textOr(o, "templateName", QString());
    r.m_businessDate = textOr(o, "businessDate", QString());
    r.m_version = wholeOr(o, "version", 1);
    r.m_status = textOr(o, "status", QStringLiteral("DRAFT"));
    r.m_domain = textOr(o, "domain", QStringLiteral("ALL"));
    r.m_correctsReportId = optWhole(o, "correctsReportId");
    r.m_completenessPercent = realOr(o, "completenessPercent", 0);
    r.m_generatedByName = textOr(o, "generatedByName", QString());
    // These three names are optional so that a step with no name sent stays distinct from a name
    // sent as empty text.
    r.m_submittedByName = optText(o, "submittedByName");
    r.m_reviewedByName = optText(o, "reviewedByName");
    r.m_approvedByName = optText(o, "approvedByName");
    return r;
}

ReportFormulaVersion ReportFormulaVersion::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportFormulaVersion");
    ReportFormulaVersion r;
    r.m_version = wholeOr(o, "version", 1);
    r.m_expression = textOr(o, "expression", QString());
    r.m_description = textOr(o, "description", QString());
    return r;
}

ReportSource ReportSource::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportSource");
    ReportSource r;
    r.m_label = textOr(o, "label", QStringLiteral("原始记录"));
    r.m_value = textOr(o, "value", QString());
    r.m_sourceTime = textOr(o, "sourceTime", QString());
    r.m_ownerName = optText(o, "ownerName");
    return r;
}

ReportMetricDetail ReportMetricDetail::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportMetricDetail");
    ReportMetricDetail r;
    // Checked like any metric, not kept.
    if (const Json *metric = jsonread::member(o, "metric")) (void)ReportMetric::fromJson(jsonread::object(*metric, "metric"));
    r.m_sources = objectsOnly<ReportSource>(o, "sources");
    // Looser than the metric above: a formula that is not an object counts as no formula instead
    // of failing the read. Once it is an object, its own fields are checked strictly.
    if (const Json *formula = jsonread::member(o, "formula"); formula && formula->is_object())
        r.m_formula = ReportFormulaVersion::fromJson(*formula);
    return r;
}

ReportDetail ReportDetail::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "ReportDetail");
    ReportDetail r;
    // A detail must carry its report object; returnComment, groups and metricDetails may be
    // absent.
    r.m_report = ReportSummary::fromJson(jsonread::required(o, "report", jsonread::object));
    r.m_returnComment = optText(o, "returnComment");
    r.m_groups = recordList<ReportGroup>(o, "groups");
    if (const Json *details = jsonread::member(o, "metricDetails")) {
        for (const Json &item : jsonread::list(*details, "metricDetails")) {
            if (!item.is_object()) continue;
            // Each object element must name its metric, since the code becomes the map key.
            // ReportMetric::fromJson alone would let a missing code pass as empty text, which
            // would put unrelated details under one key.
            const Json &metric = jsonread::required(item, "metric", jsonread::object);
            const QString code = jsonread::required(metric, "code", jsonread::text);
            // The element is passed whole, so its metric is read a second time there, with the
            // remaining fields checked. The map is ordered by code, so the order of the list sent
            // is lost.
            r.m_metricDetails.insert(code, ReportMetricDetail::fromJson(item));
        }
    }
    return r;
}

} // namespace tavik
