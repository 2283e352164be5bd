#pragma once

#include "core/async/async.h"
#include "core/time/clock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tavik {

// Settings of an image download cache. Every limit is a field so that tests can shorten it.
struct ImageDownloadCacheSettings {
    QString cacheName;
    qint64 stalePeriodMillis = 14LL * 24 * 3600 * 1000; // an entry unused this long is removed
    int maxNrOfCacheObjects = 250;                      // the most recently used entries kept
    QString fileFolder;                                 // image files
    QString indexFile;                                  // JSON index of the entries
    // The only origin that may receive authorization headers ("https://host[:port]").
    QString authorizedOrigin;
    qint64 maxDownloadBytes = 20LL * 1024 * 1024; // a download stops at this size
    int headTimeoutMs = 20'000;                   // until the reply head
    int bodyTimeoutMs = 60'000;                   // until the whole body
    int indexSaveDelayMs = 1'000;                 // last-use stamps are saved in batches
    std::shared_ptr<Clock> clock = Clock::system();
};

// Images fetched once and kept on disk: files in one folder, an index of URL, file and last
// use. Clean-up removes entries unused for the stale period and those beyond the most recently
// used `maxNrOfCacheObjects`. Authorization headers go only to the authorized origin.
// Lives on the thread that made it; returns files and bytes (decoding is the UI's business).
class ImageDownloadCache : public QObject {
    Q_OBJECT
public:
    using Headers = QHash<QString, QString>;

    explicit ImageDownloadCache(ImageDownloadCacheSettings settings, QObject *parent = nullptr);
    ~ImageDownloadCache() override;

    const ImageDownloadCacheSettings &settings() const { return m_settings; }

    // The local file of an image: the cached one (its use is recorded) or a new download.
    // Fails with ApiException (refused, too large) or NetworkFailure; no entry is kept then.
    QCoro::Task<QString> getSingleFile(QString url, Headers headers = {});
    QCoro::Task<QByteArray> getBytes(QString url, Headers headers = {});
    // The cached file without any request (offline display); records the use.
    std::optional<QString> cachedFile(const QString &url);

    // Removes stale entries and those beyond the count limit; returns how many went.
    int cleanUp();
    // Removes every entry and its file.
    void emptyCache();

    int entryCount();
    bool contains(const QString &url);
    // Headers that may go with a request for `url`: authorization headers are dropped unless
    // the URL is of the authorized origin.
    Headers headersFor(const QUrl &url, const Headers &headers) const;
    static bool sameOrigin(const QUrl &a, const QUrl &b);

    // Writes the index now (also done shortly after every change and at destruction).
    void saveIndex();

private:
    struct Entry {
        QString url;
        QString fileName;
        qint64 lastUsedMillis = 0;
        qint64 lengthBytes = 0;
    };

    void ensureLoaded();
    void scheduleSave();
    QString filePath(const QString &fileName) const;
    void removeEntry(const QString &url);
    QCoro::Task<QString> download(QString url, Headers headers);

    ImageDownloadCacheSettings m_settings;
    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_saveTimer = nullptr;
    bool m_loaded = false;
    QHash<QString, Entry> m_entries;
    QHash<QString, std::shared_ptr<SingleFlight<QString>>> m_downloads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tavik
