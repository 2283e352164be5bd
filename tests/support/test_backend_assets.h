#pragma once

#include "support/sample_assets.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <optional>

namespace tavik::testing {

// The reads of the asset screens over the sample data set, and the procurement draft's line
// adds. Registered after the preload module, its replies replace the preload's placeholders on
// these paths. A super administrator sees both sites, everyone else the site of the account.
class TestBackendAssets {
public:
    TestBackendAssets(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendAssets(const TestBackendAssets &) = delete;
    TestBackendAssets &operator=(const TestBackendAssets &) = delete;

    SampleAssets &data() { return m_data; }

    // Every read path with a sample record behind it, for tests that go through them all.
    static QStringList sampleReadPaths();

private:
    struct Caller {
        qint64 accountId = 0;
        qint64 ownSiteId = 0;
        std::optional<qint64> scope; // none: every site
    };
    std::optional<Caller> caller(const TestRequest &request) const;
    TestResponse read(const TestRequest &request);
    TestResponse addDraftItem(const TestRequest &request);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    SampleAssets m_data;
};

} // namespace tavik::testing
