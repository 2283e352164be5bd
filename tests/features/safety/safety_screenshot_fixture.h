#pragma once

// What the HSE, security and support services screenshot programs share: the sample backend of
// the safety screens and a phone-sized window that shows a page once it has loaded.
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_hse.h"
#include "support/test_backend_locations.h"
#include "support/test_backend_queue.h"
#include "support/test_backend_system.h"
#include "widgets/navigator.h"

#include <QTest>

namespace tavik::testing::safetytest {

// The test backend with sign-in, system, queue, locations and the HSE sample data.
struct SafetyScreensBackend {
    SafetyScreensBackend() { hse.addSampleData(locations); }

    TestBackend backend;
    TestBackendAuth auth{backend};
    TestBackendSystem system{backend, auth};
    TestBackendQueue queue{backend, auth};
    TestBackendLocations locations{backend, auth};
    TestBackendHse hse{backend, auth};
};

// Pushes `page` over a blank first page of `window` at phone size and shows it; false unless the
// window is exposed and the page has read its overview.
template <typename Page>
bool showLoaded(Navigator &window, Page *page)
{
    window.setFirstPage(new QWidget);
    window.push(page);
    window.resize(520, 960);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    return QTest::qWaitFor([page] { return page->overview() && !page->isLoading(); }, ::tavik::testing::kHangGuardMs);
}

} // namespace tavik::testing::safetytest
