#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace tavik::testing {

class TestBackendDataCenter;
class TestBackendFieldOperations;

// Data collection forms and submissions:
// - the overview's part: the collection dashboard counters, "plantForms", "mineForms" and the
//   newest submissions as "recentSubmissions";
// - GET /api/v1/field-operations/submissions?domain=&offset=&limit=: newest first, by offset,
//   with "hasMore";
// - POST /api/v1/field-operations/forms: the builder's definition and the data center's create
//   call (told apart by "defaultScopeId"); both are listed in the overview and, with a data
//   center, in the workspace of their scope (the form gets the data center's id);
// - POST /api/v1/field-operations/forms/{id}/submissions: taken once per "clientRequestId"; each
//   new one goes to the submission listener. A form this module does not hold is accepted only
//   when a listener is set (the data center's own forms).
// Sample data: 破碎班报 and 设备点检 (plant, site 1), 采场出矿日报 (mine, site 3), and
// `sampleSubmissions` submissions spread over them, three hours apart.
class TestBackendCollection {
public:
    static constexpr qint64 CrushingFormId = 401;
    static constexpr qint64 StopeFormId = 402;
    static constexpr qint64 InspectionFormId = 403;
    static constexpr int RecentCount = 20;

    using SubmissionListener = std::function<void(qint64 formId, const Json &body)>;

    TestBackendCollection(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOperations,
                          TestBackendDataCenter *dataCenter = nullptr, int sampleSubmissions = 120);
    TestBackendCollection(const TestBackendCollection &) = delete;
    TestBackendCollection &operator=(const TestBackendCollection &) = delete;

    void setSubmissionListener(SubmissionListener listener) { m_listener = std::move(listener); }

    // The forms held, in creation order, and the submissions, newest first.
    const QList<Json> &forms() const { return m_forms; }
    const QList<Json> &submissions() const { return m_submissions; }
    // Adds a form or a submission as stored (tests shape their own).
    void addForm(const Json &form) { m_forms.append(form); }
    void addSubmission(const Json &submission) { m_submissions.prepend(submission); }
    void clearSubmissions() { m_submissions.clear(); }
    // Submissions accepted through POST (repeats of a "clientRequestId" not counted).
    int acceptedSubmissions() const { return m_accepted; }

    // A stored form and a stored field as the overview lists them.
    static Json form(qint64 id, qint64 siteId, const QString &domain, const QString &name, const QString &description,
                     qint64 scopeId, const QString &scopeName, const Json &fields);
    static Json field(qint64 id, const QString &key, const QString &label, const QString &type, bool required,
                      const QStringList &options = {});
    static Json submission(qint64 id, const Json &form, const Json &values, const QDateTime &collectedAt,
                           const QString &submitter, const QString &status = QStringLiteral("SUBMITTED"));

private:
    TestResponse createForm(const TestRequest &request);
    TestResponse submit(const TestRequest &request);
    TestResponse page(const TestRequest &request) const;
    void overviewPart(Json &overview) const;
    Json *findForm(qint64 id);
    void addSampleData(int submissions);

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    TestBackendDataCenter *m_dataCenter;
    SubmissionListener m_listener;
    QList<Json> m_forms;
    QList<Json> m_submissions;
    QHash<QString, Json> m_byRequestId;
    qint64 m_nextFormId = 900;
    qint64 m_nextSubmissionId = 10'000;
    int m_accepted = 0;
};

} // namespace tavik::testing
