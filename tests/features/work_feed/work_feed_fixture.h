#pragma once

// What the work-feed and messaging page tests share: a client signed in as the feed account
// against the test backend with the feed routes, a navigator and the image cache of the test.
#include "core/media/app_media_cache.h"
#include "support/signed_in_client.h"
#include "support/test_backend_field_operations.h"
#include "support/test_backend_work_feed.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QTemporaryDir>
#include <QTest>

namespace tavik::testing::feedtest {


struct FeedFixture : SignedInClient {
    FeedFixture()
    {
        ModalBarrier::animationMs = 0;
        SnackBar::defaultDurationMs = 600000;
        ImageDownloadCacheSettings images = AppMediaCache::defaultSettings();
        images.fileFolder = cacheDir.filePath(QStringLiteral("images"));
        images.indexFile = cacheDir.filePath(QStringLiteral("index.json"));
        images.authorizedOrigin = backend.origin();
        AppMediaCache::configure(images);
        TestBackendWorkFeed::addSampleAccount(auth);
        navigator.resize(900, 1400);
    }

    void signInFeed(const QString &employeeNo = QStringLiteral("feed01"))
    {
        signIn(employeeNo, QStringLiteral("dev-password-6"));
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return navigator.window()->findChild<T *>(name);
    }
    QString snack() const
    {
        SnackBar *bar = SnackBar::current(&navigator);
        return bar ? bar->message() : QString();
    }

    QTemporaryDir cacheDir;
    TestBackendFieldOperations fieldOps{backend, auth};
    TestBackendWorkFeed feed{backend, auth};
    Navigator navigator;
};

} // namespace tavik::testing::feedtest
