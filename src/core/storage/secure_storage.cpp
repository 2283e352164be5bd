#include "core/storage/secure_storage.h"

#include "core/async/async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <qcoro/qcorosignal.h>

namespace tavik {

QCoro::Task<std::optional<QString>> InMemorySecureStorage::read(QString key)
{
    co_return peek(key);
}

QCoro::Task<> InMemorySecureStorage::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemorySecureStorage::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

std::optional<QString> InMemorySecureStorage::peek(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

namespace {

// Chunked values: the head entry holds this marker and the chunk count.
const QString kChunkMarker = QStringLiteral("\x01tavik-chunks:");

QString chunkKey(const QString &key, int index)
{
    return key + QStringLiteral("#") + QString::number(index);
}

// Runs a keychain job and waits for it, giving up after the time limit. The wait ends once
// only, on whichever comes first; a job that reports its end twice (some keychain services do
// when they fall back to another) or after the time limit changes nothing.
QCoro::Task<bool> finishedInTime(QKeychain::Job *job, int timeoutMs)
{
    auto *relay = new detail::FlightNotifier;
    auto state = std::make_shared<int>(0); // 0 waiting, 1 finished, 2 timed out
    const QPointer<detail::FlightNotifier> guard(relay);
    auto end = [state, guard](int outcome) {
        if (*state != 0 || !guard) return;
        *state = outcome;
        Q_EMIT guard->finished();
    };
    QObject::connect(job, &QKeychain::Job::finished, relay, [end] { end(1); });
    QTimer::singleShot(timeoutMs, relay, [end] { end(2); });
    // Queued start: the job cannot finish before the wait below is connected.
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(relay, &detail::FlightNotifier::finished);
    relay->deleteLater();
    co_return *state == 1;
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString service) : m_service(std::move(service)) {}

QCoro::Task<KeychainBackend::ReadResult> QtKeychainBackend::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    const bool inTime = co_await finishedInTime(job, kOperationTimeoutMs);
    ReadResult result;
    if (inTime && job->error() == QKeychain::NoError) {
        result.outcome = Outcome::Ok;
        result.value = job->textData();
    } else if (inTime && job->error() == QKeychain::EntryNotFound) {
        result.outcome = Outcome::NotFound;
    }
    job->deleteLater();
    co_return result;
}

QCoro::Task<KeychainBackend::Outcome> QtKeychainBackend::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->setTextData(value);
    const bool inTime = co_await finishedInTime(job, kOperationTimeoutMs);
    const Outcome outcome = inTime && job->error() == QKeychain::NoError ? Outcome::Ok : Outcome::Failed;
    job->deleteLater();
    co_return outcome;
}

QCoro::Task<KeychainBackend::Outcome> QtKeychainBackend::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    const bool inTime = co_await finishedInTime(job, kOperationTimeoutMs);
    Outcome outcome = Outcome::Failed;
    if (inTime && job->error() == QKeychain::NoError) outcome = Outcome::Ok;
    else if (inTime && job->error() == QKeychain::EntryNotFound) outcome = Outcome::NotFound;
    job->deleteLater();
    co_return outcome;
}

KeychainSecureStorage::KeychainSecureStorage(std::unique_ptr<KeychainBackend> backend, QString pendingRemovalsFile)
    : m_backend(std::move(backend)), m_pendingRemovalsFile(std::move(pendingRemovalsFile))
{
}

KeychainSecureStorage::~KeychainSecureStorage() = default;

QStringList KeychainSecureStorage::pendingRemovals() const
{
    if (m_pendingRemovalsFile.isEmpty()) return {};
    QFile file(m_pendingRemovalsFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonArray keys = QJsonDocument::fromJson(file.readAll()).array();
    QStringList out;
    for (const QJsonValue &key : keys)
        if (key.isString()) out.append(key.toString());
    return out;
}

void KeychainSecureStorage::setPendingRemoval(const QString &key, bool pending)
{
    if (m_pendingRemovalsFile.isEmpty()) return;
    QStringList keys = pendingRemovals();
    if (keys.contains(key) == pending) return;
    if (pending)
        keys.append(key);
    else
        keys.removeAll(key);
    QDir().mkpath(QFileInfo(m_pendingRemovalsFile).absolutePath());
    if (keys.isEmpty()) {
        QFile::remove(m_pendingRemovalsFile);
        return;
    }
    QSaveFile file(m_pendingRemovalsFile);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
    file.commit();
}

QCoro::Task<bool> KeychainSecureStorage::removeChunksFrom(QString key, int first)
{
    // Chunk entries are numbered without gaps, so the first missing one ends them.
    for (int i = first;; ++i) {
        const Outcome outcome = co_await m_backend->remove(chunkKey(key, i));
        if (outcome == Outcome::NotFound) co_return true;
        if (outcome == Outcome::Failed) co_return false;
    }
}

QCoro::Task<bool> KeychainSecureStorage::removeFromKeychain(QString key)
{
    const Outcome head = co_await m_backend->remove(key);
    if (head == Outcome::Failed) co_return false;
    const bool chunks = co_await removeChunksFrom(key, 0);
    co_return chunks;
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    if (pendingRemovals().contains(key)) {
        // Removed by an earlier sign-out or clean-up: finish the removal; the keychain's value is
        // never read back. A value written in this process since then lives in memory.
        const bool removed = co_await removeFromKeychain(key);
        if (removed) setPendingRemoval(key, false);
        co_return m_memory.peek(key);
    }
    if (m_fallback) co_return m_memory.peek(key);
    const auto head = co_await m_backend->read(key);
    if (head.outcome == Outcome::NotFound) co_return std::nullopt;
    if (head.outcome == Outcome::Failed) {
        m_fallback = true;
        co_return m_memory.peek(key);
    }
    if (!head.value.startsWith(kChunkMarker)) co_return QString(head.value);
    bool ok = false;
    const int count = head.value.mid(kChunkMarker.size()).toInt(&ok);
    if (!ok || count < 0) co_return std::nullopt;
    QString joined;
    for (int i = 0; i < count; ++i) {
        const auto part = co_await m_backend->read(chunkKey(key, i));
        if (part.outcome != Outcome::Ok) {
            if (part.outcome == Outcome::Failed) m_fallback = true;
            co_return std::nullopt;
        }
        joined += part.value;
    }
    co_return joined;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    if (m_fallback) {
        m_memory.put(key, value);
        co_return;
    }
    // Split on character boundaries so that each chunk stays under the byte limit in UTF-8.
    QStringList chunks;
    if (value.toUtf8().size() > kChunkBytes) {
        QString current;
        int currentBytes = 0;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const bool pair = value[i].isHighSurrogate() && i + 1 < value.size();
            const QString unit = pair ? value.mid(i, 2) : QString(value[i]);
            const int bytes = int(unit.toUtf8().size());
            if (currentBytes + bytes > kChunkBytes) {
                chunks.push_back(current);
                current.clear();
                currentBytes = 0;
            }
            current += unit;
            currentBytes += bytes;
            if (pair) ++i;
        }
        if (!current.isEmpty()) chunks.push_back(current);
    }
    bool failed = false;
    if (chunks.isEmpty()) {
        failed = co_await m_backend->write(key, value) != Outcome::Ok;
    } else {
        for (int i = 0; i < chunks.size() && !failed; ++i)
            failed = co_await m_backend->write(chunkKey(key, i), chunks[i]) != Outcome::Ok;
        if (!failed) failed = co_await m_backend->write(key, kChunkMarker + QString::number(chunks.size())) != Outcome::Ok;
    }
    if (failed) {
        m_fallback = true;
        m_memory.put(key, value);
        co_return;
    }
    // The keychain now holds this value; nothing older under the key is waiting for removal.
    co_await m_memory.remove(key);
    setPendingRemoval(key, false);
    // Chunks of a longer earlier value would stay behind the new one.
    co_await removeChunksFrom(key, int(chunks.size()));
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    co_await m_memory.remove(key);
    // Listed first, so that a removal cut short (keychain failing or slow, process ended) is
    // finished by the next process before it reads the key.
    setPendingRemoval(key, true);
    const bool removed = co_await removeFromKeychain(key);
    if (removed)
        setPendingRemoval(key, false);
    else
        m_fallback = true;
}

std::shared_ptr<SecureStorage> makeDefaultSecureStorage()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::make_shared<KeychainSecureStorage>(
        std::make_unique<QtKeychainBackend>(),
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("secure-storage-removals.json")));
}

} // namespace tavik
