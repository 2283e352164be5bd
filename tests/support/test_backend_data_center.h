#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/data_center/target_plan_book.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <map>
#include <optional>

namespace tavik::testing {

// The data center's endpoints with state in memory: the production scopes of each site and data
// domain (an all-areas scope first), the workspace of a scope, date and shift (smart table, master
// sheet with its raw rows, a period tree from the year down to the raw rows with figures of this
// backend's own aggregation, cards, forms, linked business), the annual target plans, the monthly
// market series, and the writes: cells ("baseVersion" checked, a null "rowId" found by "rowKey"),
// rows, fields and their archiving, layouts, zoom, collection forms and the target plan workflow.
// A "clientRequestId" is applied once; a repeat gets the first reply again.
//
// Sample data: sites 1 and 3; scopes "全部区域", "破碎车间", "磨浮车间" (plant) and "全部区域",
// "一号采场", "二号采场" (mine); HSE and security have none. Each workshop holds two shifts × two
// teams a day from the first of the month up to `today`. The dashboard shows six cards of three
// sizes (and one hidden), an hours limit run over by about 12 % on the day and shift rows, seven
// linked-business panels of 0 to 8 records, two warnings and the month's market prices.
class TestBackendDataCenter {
public:
    TestBackendDataCenter(TestBackend &backend, const TestBackendAuth &auth, QDate today = QDate::currentDate());
    TestBackendDataCenter(const TestBackendDataCenter &) = delete;
    TestBackendDataCenter &operator=(const TestBackendDataCenter &) = delete;

    // Field ids of the sample sheet.
    enum FieldId : qint64 { output = 1, hours = 2, rate = 3, grade = 4, recovery = 5, team = 6, note = 7 };

    // Scope ids of the sample data (site 1, plant).
    static constexpr qint64 plantAllScope = 110;
    static constexpr qint64 crushingScope = 111;
    static constexpr qint64 flotationScope = 112;

    // The table and sheet ids of a workshop.
    static qint64 tableIdOf(qint64 scopeId) { return 1000 + scopeId; }
    static qint64 sheetIdOf(qint64 scopeId) { return 2000 + scopeId; }

    // A raw row of a workshop as the workspace lists it, or null: by id, or by key.
    Json row(qint64 scopeId, qint64 rowId) const;
    Json rowByKey(qint64 scopeId, const QString &key) const;
    int rowCount(qint64 scopeId) const;
    // Another user's edit of a cell of a raw row (by key): its value, one version up.
    void editCell(qint64 scopeId, const QString &rowKey, qint64 fieldId, const QString &value);
    // The scope list of a site and domain (replaces the sample one).
    void setScopes(qint64 siteId, const QString &domain, const Json &scopes);
    // The annual target plans and the rights sent with their lists.
    TargetPlanBook &targetPlans() { return m_targetPlans; }
    // Adds a collection form to the sheet of the body's "defaultScopeId" (when that scope has a
    // table) and returns the form as the workspace lists it; counts as an applied write.
    Json addCollectionForm(const Json &body);
    // Writes applied (a repeated "clientRequestId" is not applied again).
    int appliedWrites() const { return m_applied; }
    // A backend that keeps every answer of a smart-table write, a refusal too, under its
    // "Idempotency-Key" (or "clientRequestId") and answers a repeat with it: a write sent again
    // under the same key meets its first answer whatever the sheet holds now.
    void setRepeatsAnswersByKey(bool on) { m_repeatsAnswersByKey = on; }

    // Collection submissions. A submission of a data-center form (a form of a workshop's smart
    // table, found in the submission's "productionScopeId" first) becomes a raw row of that table,
    // its values written into the cells of the smart fields the form's fields map onto, once per
    // "clientRequestId"; the form's submitted count goes up. Other forms are left alone.
    void recordFormSubmission(qint64 formId, const Json &body);
    // Adds a collection form (workspace shape) to a workshop's smart table.
    void addCollectionForm(qint64 scopeId, const Json &form);

private:
    struct Cell {
        qint64 id = 0;
        QString value;
        qint64 version = 0;
    };
    struct Row {
        qint64 id = 0;
        QString key;
        qint64 displayOrder = 0;
        QString businessDate;
        QString shift;
        std::optional<qint64> orgUnitId;
        QString orgUnitName;
        QString createdByName;
        std::optional<qint64> sourceFormId;
        QString sourceFormName;
        std::map<qint64, Cell> cells;
    };
    struct Sheet {
        qint64 scopeId = 0;
        QString scopeName;
        Json fields = Json::array();
        QList<Row> rows;
        Json preferences = Json::array();
        Json forms = Json::array();
        qint64 zoom = 100;
    };

    TestResponse scopes(const TestRequest &request) const;
    TestResponse workspace(const TestRequest &request);
    TestResponse plans(const TestRequest &request);
    TestResponse market(const TestRequest &request) const;
    TestResponse smartTableWrite(const TestRequest &request);
    TestResponse workspaceWrite(const TestRequest &request);
    TestResponse planWrite(const TestRequest &request);
    TestResponse formCreate(const TestRequest &request);
    // POST .../forms/{id}/submissions for data-center forms.
    TestResponse formSubmission(const TestRequest &request);
    // The workshop whose smart table holds the form (the preferred scope's first), or none.
    std::optional<qint64> formScope(qint64 formId, std::optional<qint64> preferredScope);
    Json *formOf(Sheet &sheet, qint64 formId);
    void recordSubmission(qint64 formId, const Json &body, const QString &submitterName);
    // Runs a write once per "clientRequestId".
    TestResponse once(const Json &body, const std::function<TestResponse()> &apply);

    Json scopeList(qint64 siteId, const QString &domain) const;
    std::optional<QPair<qint64, QString>> scopeOf(qint64 scopeId) const; // site, domain
    Sheet &sheet(qint64 scopeId);
    const Sheet *findSheet(qint64 scopeId) const;
    Sheet *sheetOfTable(qint64 tableId);
    void fillSampleRows(Sheet &sheet, qint64 seed);
    Json rowJson(const Row &row) const;
    Json periodTable(const QList<const Row *> &rows, const QDate &date, const QString &shift) const;
    Json figures(const QList<const Row *> &rows, const QString &rowType) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QDate m_today;
    QHash<QString, Json> m_scopeOverrides; // "<site>/<domain>"
    std::map<qint64, Sheet> m_sheets;
    TargetPlanBook m_targetPlans;
    QHash<QString, TestResponse> m_byRequestId;
    bool m_repeatsAnswersByKey = false;
    QHash<QString, TestResponse> m_answersByKey;
    qint64 m_nextRowId = 50'000;
    qint64 m_nextFieldId = 100;
    qint64 m_nextFormId = 700;
    int m_applied = 0;
    QSet<QString> m_recordedSubmissions; // "clientRequestId"s already turned into rows
    qint64 m_nextSubmissionId = 9'000;
};

} // namespace tavik::testing
