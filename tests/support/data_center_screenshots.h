#pragma once

// The data-center screenshot programs' set-up: a backend of their own (the pictures rely on what
// the programs do to it) with the data-center routes and the sample accounts, and a client signed
// in there as the administrator with the interface in Chinese.

#include "support/screenshot_session.h"
#include "support/test_backend_data_center.h"

namespace tavik::testing {

struct DataCenterScreenshotSession : ScreenshotBackend {
    // Starts the backend and signs the administrator in.
    [[nodiscard]] bool signIn()
    {
        if (!client.useBackend(backend)) return false;
        client.signInWithLocale(QStringLiteral("admin"), QStringLiteral("dev-password-1"));
        return true;
    }

    TestBackendDataCenter dataCenter{backend, auth};
    ScreenshotClient client;
};

} // namespace tavik::testing
