/*
 * Keeps downloaded images on disk and finds them again by URL through an index held in memory and
 * saved as JSON. A lookup loads the index on first use, then returns the cached file or starts a
 * download that callers asking for the same URL share. A download goes to a ".part" file, is
 * renamed when complete and only then entered in the index, after which old and surplus entries
 * are removed. Changes to the index are saved after a delay by a timer, or at once when the cache
 * is emptied. Coroutines hold a weak pointer to m_alive and check it after waiting, before they
 * touch members again.
 */
#include "core/media/image_download_cache.h"

#include "core/api/api_exception.h"
#include "core/json/json.h"
#include "core/media/file_download.h"
#include "core/offline/offline_file_system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace tavik {

namespace {

const QString kDownloadFailed = QStringLiteral("图片下载失败");
const QString kTooLarge = QStringLiteral("图片文件过大，无法下载");

// Names this cache gives its files: a SHA-1 of the URL and an optional short extension.
const QRegularExpression &fileNamePattern()
{
    // Allows no slash and no "..", so a name that matches stays inside the cache folder.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}(\\.[a-z0-9]{1,5})?$"));
    return pattern;
}

// The hash covers the whole URL, query included, so the same URL gives the same name again. The
// suffix comes from the path alone: "a.JPG?w=200" ends in ".jpg", while "a.php" gets the bare
// hash, because only known image suffixes are kept.
QString fileNameFor(const QString &url)
{
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString suffix = QFileInfo(QUrl(url).path()).suffix().toLower();
    static const QStringList known = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                      QStringLiteral("heic"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return known.contains(suffix) ? hash + QLatin1Char('.') + suffix : hash;
}

// Fills in the default port, so that an https URL with ":443" and one without a port compare as
// equal. Other schemes without a port give -1.
int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Header names are case-insensitive in HTTP, so "COOKIE" is caught as well as "Cookie".
bool isAuthorizationHeader(const QString &name)
{
    return name.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("proxy-authorization"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0;
}

} // namespace

ImageDownloadCache::ImageDownloadCache(ImageDownloadCacheSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    // A caller may have set the clock to null; later code uses it without checking.
    if (!m_settings.clock) m_settings.clock = Clock::system();
    m_network = new QNetworkAccessManager(this);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(m_settings.indexSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &ImageDownloadCache::saveIndex);
}

// A save still waiting on the timer is written now, or the latest changes would be lost.
// Destroying m_alive makes the weak pointers expire, which tells suspended downloads that this
// object is gone.
ImageDownloadCache::~ImageDownloadCache()
{
    *m_alive = false;
    if (m_saveTimer->isActive()) saveIndex();
}

// Scheme, host and port must all agree. URLs without a host never match, not even each other.
bool ImageDownloadCache::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

ImageDownloadCache::Headers ImageDownloadCache::headersFor(const QUrl &url, const Headers &headers) const
{
    // With no authorized origin set, authorization headers are dropped for every URL.
    const bool authorized =
        !m_settings.authorizedOrigin.isEmpty() && sameOrigin(url, QUrl(m_settings.authorizedOrigin));
    Headers result;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (authorized || !isAuthorizationHeader(it.key())) result.insert(it.key(), it.value());
    return result;
}

QString ImageDownloadCache::filePath(const QString &fileName) const
{
    return QDir(m_settings.fileFolder).filePath(fileName);
}

void ImageDownloadCache::ensureLoaded()
{
    if (m_loaded) return;
    // Set before the work, because cleanUp below calls ensureLoaded again and would otherwise
    // recurse without end.
    m_loaded = true;
    QFile file(m_settings.indexFile);
    if (file.open(QIODevice::ReadOnly)) {
        try {
            const Json index = parseJson(file.readAll());
            const Json *entries = jsonread::member(index, "entries");
            if (entries && entries->is_array()) {
                for (const Json &item : *entries) {
                    if (!item.is_object()) continue;
                    const Json *url = jsonread::member(item, "url");
                    const Json *name = jsonread::member(item, "file");
                    const Json *used = jsonread::member(item, "lastUsed");
                    // A damaged item is skipped by itself and the others still load. Only the
                    // length may be missing; it then stays 0.
                    if (!url || !url->is_string() || !name || !name->is_string() || !used ||
                        !used->is_number_integer())
                        continue;
                    Entry entry;
                    entry.url = toQString(url->get<std::string>());
                    entry.fileName = toQString(name->get<std::string>());
                    // A tampered index must not point outside the cache folder.
                    if (!fileNamePattern().match(entry.fileName).hasMatch()) continue;
                    entry.lastUsedMillis = used->get<qint64>();
                    if (const Json *length = jsonread::member(item, "length"); length && length->is_number_integer())
                        entry.lengthBytes = length->get<qint64>();
                    m_entries.insert(entry.url, entry);
                }
            }
        } catch (const JsonParseError &) {
            // An unreadable index starts the cache afresh; the files are re-fetched.
        }
    }
    // Files of a broken index and unfinished downloads of an earlier run.
    QSet<QString> known;
    for (const Entry &entry : std::as_const(m_entries)) known.insert(entry.fileName);
    const QDir folder(m_settings.fileFolder);
    for (const QString &name : folder.entryList(QDir::Files)) {
        // Files that are not in the index go only if they bear this cache's kind of name; others
        // in the folder stay. The ".part" test is needed besides the pattern, because a hash
        // followed by ".jpg.part" does not match it. This runs once, before the first download
        // writes its own ".part" file.
        if (known.contains(name)) continue;
        if (fileNamePattern().match(name).hasMatch() || name.endsWith(QLatin1String(".part")))
            QFile::remove(folder.filePath(name));
    }
    cleanUp();
}

// A running timer is not restarted, so steady use cannot put off the save: with a delay of 1,000
// ms, changes at 0, 300 and 900 ms share one save at 1,000 ms.
void ImageDownloadCache::scheduleSave()
{
    if (!m_saveTimer->isActive()) m_saveTimer->start();
}

void ImageDownloadCache::saveIndex()
{
    m_saveTimer->stop();
    // Before loading, m_entries is empty, and writing it would wipe the index on disk.
    if (!m_loaded) return;
    QList<Entry> entries = m_entries.values();
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.lastUsedMillis > b.lastUsedMillis; });
    Json list = Json::array();
    for (const Entry &entry : entries)
        list.push_back(Json{{"url", toStd(entry.url)},
                            {"file", toStd(entry.fileName)},
                            {"lastUsed", entry.lastUsedMillis},
                            {"length", entry.lengthBytes}});
    const Json index{{"cacheName", toStd(m_settings.cacheName)}, {"entries", list}};
    QDir().mkpath(QFileInfo(m_settings.indexFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the index on commit, so a failed write
    // leaves the previous index intact.
    QSaveFile file(m_settings.indexFile);
    if (!file.open(QIODevice::WriteOnly)) return; // kept in memory; the next change tries again
    file.write(dumpJsonBytes(index));
    file.commit();
}

void ImageDownloadCache::removeEntry(const QString &url)
{
    const auto it = m_entries.find(url);
    if (it == m_entries.end()) return;
    QFile::remove(filePath(it->fileName));
    m_entries.erase(it);
}

// Works in two passes: stale entries first, then the least recently used beyond the limit. With
// 300 entries, 20 of them stale, and a limit of 250, the first pass leaves 280, the second removes
// the 30 oldest, and the result is 50. An entry exactly as old as the stale period is kept.
int ImageDownloadCache::cleanUp()
{
    ensureLoaded();
    const qint64 staleBefore = m_settings.clock->nowMillis() - m_settings.stalePeriodMillis;
    QList<Entry> kept;
    int removed = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.lastUsedMillis < staleBefore) {
            QFile::remove(filePath(entry.fileName));
            ++removed;
        } else {
            kept.append(entry);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const Entry &a, const Entry &b) { return a.lastUsedMillis > b.lastUsedMillis; });
    // A negative setting counts as 0; used as it is, it would make the loop start at a negative
    // index.
    const int limit = std::max(0, m_settings.maxNrOfCacheObjects);
    for (qsizetype i = limit; i < kept.size(); ++i) {
        QFile::remove(filePath(kept[i].fileName));
        ++removed;
    }
    if (kept.size() > limit) kept.resize(limit);
    if (removed > 0) {
        m_entries.clear();
        for (const Entry &entry : std::as_const(kept)) m_entries.insert(entry.url, entry);
        scheduleSave();
    }
    return removed;
}

// Loads first, so that files known only to the saved index are deleted too.
void ImageDownloadCache::emptyCache()
{
    ensureLoaded();
    for (const Entry &entry : std::as_const(m_entries)) QFile::remove(filePath(entry.fileName));
    m_entries.clear();
    saveIndex();
}

int ImageDownloadCache::entryCount()
{
    ensureLoaded();
    return int(m_entries.size());
}

// Looks at the index only: unlike cachedFile, it neither checks that the file exists nor records a
// use.
bool ImageDownloadCache::contains(const QString &url)
{
    ensureLoaded();
    return m_entries.contains(url);
}

// Returns a path only if the file is still there, and stamps the entry so that cleanUp treats it
// as recently used.
std::optional<QString> ImageDownloadCache::cachedFile(const QString &url)
{
    ensureLoaded();
    const auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::nullopt;
    const QString path = filePath(it->fileName);
    if (!QFileInfo::exists(path)) {
        // The system emptied the temporary folder; the image is fetched again.
        m_entries.erase(it);
        scheduleSave();
        return std::nullopt;
    }
    it->lastUsedMillis = m_settings.clock->nowMillis();
    scheduleSave();
    return path;
}

QCoro::Task<QString> ImageDownloadCache::getSingleFile(QString url, Headers headers)
{
    if (const std::optional<QString> cached = cachedFile(url)) co_return QString(*cached);
    // Flights are kept by URL, so a second call during a download finds the first one's flight
    // instead of opening its own.
    std::shared_ptr<SingleFlight<QString>> flight = m_downloads.value(url);
    if (!flight) {
        flight = std::make_shared<SingleFlight<QString>>();
        m_downloads.insert(url, flight);
    }
    // Taken before waiting, since the cache may be destroyed meanwhile and m_alive could then not
    // be read.
    const std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr error;
    QString path;
    // The factory is built outside the co_await expression (GCC 12 destroys captures of
    // temporaries there twice).
    SingleFlight<QString>::Factory factory = [this, url, headers] { return download(url, headers); };
    QCoro::Task<QString> running = flight->run(std::move(factory));
    try {
        path = co_await std::move(running);
    } catch (...) {
        // Kept and rethrown later, so that the flight is also cleared from m_downloads after a
        // failure and a later call can start anew.
        error = std::current_exception();
    }
    // Another caller may already have removed or replaced this flight, or set it running again;
    // only a finished one that is still in the map is removed.
    if (!alive.expired() && m_downloads.value(url) == flight && !flight->isRunning()) m_downloads.remove(url);
    if (error) std::rethrow_exception(error);
    co_return path;
}

// Uses no members after the wait, only the returned path. If the file cannot be opened,
// OfflineFileSystemError is thrown.
QCoro::Task<QByteArray> ImageDownloadCache::getBytes(QString url, Headers headers)
{
    const QString path = co_await getSingleFile(url, headers);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw OfflineFileSystemError(file.errorString(), path);
    co_return file.readAll();
}

QCoro::Task<QString> ImageDownloadCache::download(QString url, Headers headers)
{
    ensureLoaded();
    const QUrl target(url);
    if (!target.isValid() || (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")))
        throw ApiException(400, kDownloadFailed);

    QNetworkRequest request(target);
    const Headers sent = headersFor(target, headers);
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Judged by the headers really sent: if headersFor dropped the authorization, a redirect to
    // another origin is allowed.
    bool carriesAuthorization = false;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) carriesAuthorization |= isAuthorizationHeader(it.key());
    // A redirect never downgrades to http, and never takes authorization to another origin.
    auto allowRedirect = [target, carriesAuthorization](const QUrl &next) {
        if (target.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")) return false;
        return !carriesAuthorization || sameOrigin(next, target);
    };

    // openMs keeps its default of 8,000 ms, as the settings have no field for it.
    FileDownload::Limits limits;
    limits.headMs = m_settings.headTimeoutMs;
    limits.bodyMs = m_settings.bodyTimeoutMs;
    limits.maxBytes = m_settings.maxDownloadBytes;
    const QString fileName = fileNameFor(url);
    const QString finalPath = filePath(fileName);
    // Lies in the same folder as the final file, so that finishing is a plain rename.
    const QString partPath = finalPath + QStringLiteral(".part");

    const std::weak_ptr<bool> alive = m_alive;
    const FileDownload::Outcome outcome = co_await FileDownload::run(m_network, request, partPath, limits, allowRedirect);
    // From here on only locals may be used, as `this` is gone. Even a completed file is removed,
    // because no index would list it.
    if (alive.expired()) {
        QFile::remove(partPath);
        throw NetworkFailure(QStringLiteral("下载已取消"));
    }
    using Kind = FileDownload::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::Completed:
        break;
    case Kind::HttpError:
        throw ApiException(outcome.status, kDownloadFailed);
    case Kind::TooLarge:
        throw ApiException(400, kTooLarge);
    case Kind::TimedOut:
        throw NetworkFailure(NetworkFailure::timeoutMessage());
    case Kind::NetworkError:
        throw NetworkFailure(outcome.errorMessage);
    case Kind::RedirectRefused:
        // If no status was read, 302 stands in, so that the exception still carries a redirect
        // code.
        throw ApiException(outcome.status > 0 ? outcome.status : 302, kDownloadFailed);
    case Kind::FileError:
        throw OfflineFileSystemError(outcome.errorMessage, partPath);
    }

    // QFile::rename does not overwrite, so a leftover file of the same name has to go first.
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath)) {
        QFile::remove(partPath);
        throw OfflineFileSystemError(QStringLiteral("图片缓存写入失败"), finalPath);
    }
    Entry entry;
    entry.url = url;
    entry.fileName = fileName;
    entry.lastUsedMillis = m_settings.clock->nowMillis();
    entry.lengthBytes = outcome.bytes;
    // Entered only after the rename, so the index never names an unfinished file. cleanUp comes
    // next because the new entry may exceed the limit.
    m_entries.insert(url, entry);
    cleanUp();
    scheduleSave();
    co_return finalPath;
}

} // namespace tavik
