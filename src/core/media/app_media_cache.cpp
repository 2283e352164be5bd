/*
 * Holds the application's one image cache in a function-local static, builds it on first use or
 * through configure, and destroys it when the application object goes away.
 */
#include "core/media/app_media_cache.h"

#include "core/api/api_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace tavik {

namespace {

std::unique_ptr<ImageDownloadCache> &instance()
{
    static std::unique_ptr<ImageDownloadCache> cache;
    return cache;
}

// The cache goes with the application object, before Qt Network is torn down.
void registerTearDown()
{
    static bool registered = false;
    // Without an application object the flag stays unset, so a later call can still register; once
    // set, it prevents a second routine.
    if (registered || !QCoreApplication::instance()) return;
    registered = true;
    // The routine resets whatever cache is held at that time, so it also covers one put in place
    // later by configure.
    qAddPostRoutine([] { instance().reset(); });
}

} // namespace

QString AppMediaCache::cacheName()
{
    return QStringLiteral("tavik-image-cache-v1");
}

ImageDownloadCacheSettings AppMediaCache::defaultSettings()
{
    ImageDownloadCacheSettings settings;
    settings.cacheName = cacheName();
    settings.stalePeriodMillis = stalePeriodMillis;
    settings.maxNrOfCacheObjects = maxNrOfCacheObjects;
    settings.fileFolder = QDir(QDir::tempPath()).filePath(cacheName());
    settings.indexFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(cacheName() + QStringLiteral(".json"));
    settings.authorizedOrigin = ApiClientOptions::defaultOrigin();
    return settings;
}

ImageDownloadCache &AppMediaCache::images()
{
    std::unique_ptr<ImageDownloadCache> &cache = instance();
    if (!cache) {
        ImageDownloadCacheSettings settings = defaultSettings();
        QDir().mkpath(settings.fileFolder);
        cache = std::make_unique<ImageDownloadCache>(std::move(settings));
        registerTearDown();
    }
    return *cache;
}

void AppMediaCache::clearImages()
{
    // Goes through images(), so it creates the cache if there is none yet.
    images().emptyCache();
}

void AppMediaCache::configure(ImageDownloadCacheSettings settings)
{
    QDir().mkpath(settings.fileFolder);
    // Destroys the previous cache, so references obtained earlier from images() must not be used
    // after this.
    instance() = std::make_unique<ImageDownloadCache>(std::move(settings));
    registerTearDown();
}

} // namespace tavik
