#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavik::testing {

class TestBackendFieldOperations;

// Night-shift meals and complaints of the site services, as part "support" of the
// field-operations overview ("mealPlans", "mealOrders", "complaints" and the dashboard's
// "tonightMealOrders"), and their writes under /api/v1/field-operations/support/:
// meal-plans (one plan per site, date and shift; "support.meal.plan.manage"), meal-orders,
// complaints and complaints/{id}/handle ("support.complaint.manage").
class TestBackendSupport {
public:
    TestBackendSupport(TestBackend &backend, TestBackendAuth &auth, TestBackendFieldOperations &fieldOperations);
    TestBackendSupport(const TestBackendSupport &) = delete;
    TestBackendSupport &operator=(const TestBackendSupport &) = delete;

    // A week of menus for two sites, tonight's orders and complaints in each state.
    void addSampleData();
    void setPlans(const QList<Json> &plans) { m_plans = plans; }
    void setOrders(const QList<Json> &orders) { m_orders = orders; }
    void setComplaints(const QList<Json> &complaints) { m_complaints = complaints; }
    const QList<Json> &plans() const { return m_plans; }
    const QList<Json> &orders() const { return m_orders; }
    const QList<Json> &complaints() const { return m_complaints; }
    void setClock(std::function<qint64()> nowMillis) { m_nowMillis = std::move(nowMillis); }

private:
    TestResponse savePlan(const TestRequest &request);
    TestResponse order(const TestRequest &request);
    TestResponse complain(const TestRequest &request);
    TestResponse handle(const TestRequest &request);
    const TestAccount *account(qint64 id) const;
    // A new plan, order or complaint id, never one of a stored record.
    qint64 newId();
    QDateTime now() const;

    TestBackend &m_backend;
    TestBackendAuth &m_auth;
    QList<Json> m_plans;
    QList<Json> m_orders;
    QList<Json> m_complaints;
    std::function<qint64()> m_nowMillis;
    qint64 m_nextId = 9500;
};

} // namespace tavik::testing
