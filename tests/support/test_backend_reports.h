#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QDate>
#include <QList>
#include <QMap>

#include <map>

namespace tavik::testing {

// The report center's endpoints with state in memory: the live overview of a site and period,
// the templates, each site's generated reports with their snapshots, the raw records of a
// metric, generation (once per "clientRequestId"), the review workflow and reopening.
class TestBackendReports {
public:
    // Registers the routes (replacing any earlier ones of the same paths); sites 1 and 2 get
    // 20 reports each, of every status, their business dates counting back from `today`.
    TestBackendReports(TestBackend &backend, const TestBackendAuth &auth, QDate today = QDate::currentDate());
    TestBackendReports(const TestBackendReports &) = delete;
    TestBackendReports &operator=(const TestBackendReports &) = delete;

    // One template per period kind and two for "DAY".
    static Json sampleTemplates();
    void setTemplates(const Json &templates) { m_templates = templates; }
    // Replaces a site's reports with `count` reports whose statuses take turns.
    void setReportCount(qint64 siteId, int count);
    // Adds one report (the newest of its site) for a business date some days back; returns its id.
    qint64 addReport(qint64 siteId, const QString &status, qint64 templateId = 2, int daysAgo = 0);

    // Replaces members of a report's summary, its return comment and the note of every metric of
    // its snapshot (how entered data is shown).
    void setEnteredData(qint64 id, const Json &summaryFields, const QString &returnComment, const QString &note);

    // A report as the instance read answers it, or null.
    Json detail(qint64 id) const;
    QList<qint64> reportIds(qint64 siteId) const; // newest first
    // Generate bodies taken (a replayed "clientRequestId" is not taken again).
    const QList<Json> &generated() const { return m_generated; }

private:
    struct Report {
        qint64 siteId = 0;
        Json summary;
        std::optional<QString> returnComment;
        Json groups;
    };

    TestResponse overview(const TestRequest &request) const;
    TestResponse templates(const TestRequest &request) const;
    TestResponse instances(const TestRequest &request) const;
    TestResponse instance(const TestRequest &request) const;
    TestResponse sources(const TestRequest &request) const;
    TestResponse generate(const TestRequest &request);
    TestResponse workflow(const TestRequest &request);
    TestResponse action(qint64 accountId, qint64 id, const Json &body);
    TestResponse reopen(qint64 accountId, qint64 id);

    QString siteName(qint64 siteId) const;
    QString accountName(qint64 accountId) const;
    static Json groupsFor(const QString &period, const QString &domain);
    static Json sourcesFor(const QString &metricCode, qint64 count, const QString &date);
    Json detailOf(qint64 id, const Report &report) const;
    qint64 store(qint64 siteId, Json summary, const Json &groups);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QDate m_today;
    Json m_templates;
    std::map<qint64, Report> m_reports;
    QMap<QString, qint64> m_byRequestId;
    QList<Json> m_generated;
    qint64 m_nextId = 1001;
};

} // namespace tavik::testing
