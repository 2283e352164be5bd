#pragma once

#include "core/media/image_download_cache.h"

#include <QString>

namespace tavik {

// The one image cache of the application, made on first use: files in the temporary folder
// named after the cache, the index beside the application's data. Every network image is
// shown through it, with the backend client's authorization headers (sent only to the backend).
class AppMediaCache {
public:
    static QString cacheName(); // "tavik-image-cache-v1"
    static constexpr qint64 stalePeriodMillis = 14LL * 24 * 3600 * 1000;
    static constexpr int maxNrOfCacheObjects = 250;

    // The settings `images()` is made with: temporary folder, application data folder, and the
    // backend origin in effect as the only origin that receives authorization headers.
    static ImageDownloadCacheSettings defaultSettings();

    static ImageDownloadCache &images();
    // Removes every entry and its file.
    static void clearImages();

    // Makes `images()` anew with other settings (tests, or the application before first use).
    static void configure(ImageDownloadCacheSettings settings);

    AppMediaCache() = delete;
};

} // namespace tavik
