#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace tavik::testing {

// The display-language preference of each account and the approved translation overrides per
// language ("/api/v1/localization/preference", "/api/v1/localization/overrides?locale=").
class TestBackendLocalization {
public:
    TestBackendLocalization(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendLocalization(const TestBackendLocalization &) = delete;
    TestBackendLocalization &operator=(const TestBackendLocalization &) = delete;

    // The approved overrides served for a language code, in order.
    void setOverrides(const QString &code, const QList<QPair<QString, QString>> &overrides);
    // A reply served for every overrides request instead of the stored ones.
    void setOverridesReply(const Json &reply) { m_overridesReply = reply; }
    void clearOverridesReply() { m_overridesReply.reset(); }

    // The last language stored for an account, empty when none.
    QString preference(qint64 accountId) const { return m_preferences.value(accountId); }

private:
    TestResponse postPreference(const TestRequest &request);
    TestResponse getOverrides(const TestRequest &request) const;

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QHash<qint64, QString> m_preferences;
    QHash<QString, QList<QPair<QString, QString>>> m_overrides;
    std::optional<Json> m_overridesReply;
};

} // namespace tavik::testing
