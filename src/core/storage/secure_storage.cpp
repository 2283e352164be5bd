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

#include <atomic>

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
// No value of ours comes near (2 MB); a head giving more is not read as a count.
constexpr int kMaxChunks = 1024;

QString chunkKey(const QString &key, int index)
{
    return key + QStringLiteral("#") + QString::number(index);
}

bool isChunkHead(const QString &head)
{
    return head.startsWith(kChunkMarker);
}

// The chunk count of a head entry, when it gives one that can be used.
std::optional<int> chunkCount(const QString &head)
{
    if (!isChunkHead(head)) return std::nullopt;
    bool ok = false;
    const int count = head.mid(kChunkMarker.size()).toInt(&ok);
    if (!ok || count < 0 || count > kMaxChunks) return std::nullopt;
    return count;
}

// Splits on character boundaries so that each chunk stays under the byte limit in UTF-8; a
// value that fits one entry gives no chunks.
QStringList splitIntoChunks(const QString &value, int maxBytes)
{
    QStringList chunks;
    if (value.toUtf8().size() <= maxBytes) return chunks;
    QString current;
    int currentBytes = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const bool pair = value[i].isHighSurrogate() && i + 1 < value.size();
        const QString unit = pair ? value.mid(i, 2) : QString(value[i]);
        const int bytes = int(unit.toUtf8().size());
        if (currentBytes + bytes > maxBytes) {
            chunks.push_back(current);
            current.clear();
            currentBytes = 0;
        }
        current += unit;
        currentBytes += bytes;
        if (pair) ++i;
    }
    if (!current.isEmpty()) chunks.push_back(current);
    return chunks;
}

// Runs a keychain job and waits for it, giving up after `timeLimit`. The wait ends once only, on
// whichever comes first; a job that reports its end twice (some keychain services do when they
// fall back to another) changes nothing. True when the job ended in time: the caller then reads
// its result and deletes it. A job given up is still waiting for its service, whose answer calls
// back into it: it is left to delete itself once it reports back, and what it reports is not read.
std::atomic<int> jobsGivenUpCount{0};

QCoro::Task<bool> finishedInTime(QKeychain::Job *job, std::chrono::milliseconds timeLimit)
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
    QTimer::singleShot(timeLimit, relay, [end] { end(2); });
    // Queued start: the job cannot finish before the wait below is connected.
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(relay, &detail::FlightNotifier::finished);
    relay->deleteLater();
    if (*state == 1) co_return true;
    // The job has not reported yet (it would have ended the wait): it deletes itself right
    // after it does, and nothing else holds it.
    jobsGivenUpCount.fetch_add(1, std::memory_order_relaxed);
    QObject::connect(job, &QObject::destroyed, [] { jobsGivenUpCount.fetch_sub(1, std::memory_order_relaxed); });
    job->setAutoDelete(true);
    co_return false;
}

} // namespace

QtKeychainBackend::QtKeychainBackend(QString service, std::chrono::milliseconds jobTimeLimit)
    : m_service(std::move(service)), m_jobTimeLimit(jobTimeLimit)
{
}

int QtKeychainBackend::jobsGivenUp()
{
    return jobsGivenUpCount.load(std::memory_order_relaxed);
}

QCoro::Task<KeychainBackend::ReadResult> QtKeychainBackend::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    // Nothing of this object is used after the wait: the storage may be gone by then.
    if (!co_await finishedInTime(job, m_jobTimeLimit)) co_return ReadResult{};
    ReadResult result;
    if (job->error() == QKeychain::NoError) {
        result.outcome = Outcome::Ok;
        result.value = job->textData();
    } else if (job->error() == QKeychain::EntryNotFound) {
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
    if (!co_await finishedInTime(job, m_jobTimeLimit)) co_return Outcome::Failed;
    const Outcome outcome = job->error() == QKeychain::NoError ? Outcome::Ok : Outcome::Failed;
    job->deleteLater();
    co_return outcome;
}

QCoro::Task<KeychainBackend::Outcome> QtKeychainBackend::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    if (!co_await finishedInTime(job, m_jobTimeLimit)) co_return Outcome::Failed;
    Outcome outcome = Outcome::Failed;
    if (job->error() == QKeychain::NoError) outcome = Outcome::Ok;
    else if (job->error() == QKeychain::EntryNotFound) outcome = Outcome::NotFound;
    job->deleteLater();
    co_return outcome;
}

KeychainSecureStorage::KeychainSecureStorage(std::unique_ptr<KeychainBackend> backend, QString pendingRemovalsFile,
                                             std::chrono::milliseconds answerTimeLimit)
    : m_backend(std::move(backend)), m_pendingRemovalsFile(std::move(pendingRemovalsFile)),
      m_answerTimeLimit(answerTimeLimit)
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

void KeychainSecureStorage::fallBack()
{
    if (m_fallback) return;
    m_fallback = true;
    if (m_fallbackObserver) m_fallbackObserver();
}

template <typename T, typename... Params, typename... Args>
QCoro::Task<std::optional<T>> KeychainSecureStorage::ask(QCoro::Task<T> (KeychainBackend::*call)(Params...), Args... args)
{
    if (m_silent) co_return std::nullopt;
    QCoro::Task<T> running = (m_backend.get()->*call)(std::move(args)...);
    struct Answer {
        std::optional<T> value;
        bool done = false;
        detail::FlightNotifier notifier;
    };
    auto answer = std::make_shared<Answer>();
    // The call runs on by itself: a keychain that answers after the limit finds nobody waiting.
    [](QCoro::Task<T> running, std::shared_ptr<Answer> to) -> QCoro::Task<> {
        try {
            to->value = co_await std::move(running);
        } catch (...) {
            // An answer that is no answer: the storage falls back below.
        }
        to->done = true;
        Q_EMIT to->notifier.finished();
    }(std::move(running), answer);
    if (!answer->done) {
        detail::FlightNotifier *notifier = &answer->notifier;
        QTimer::singleShot(m_answerTimeLimit, notifier, [notifier] { Q_EMIT notifier->finished(); });
        co_await qCoro(notifier, &detail::FlightNotifier::finished);
    }
    if (!answer->done) m_silent = true;
    if (!answer->value) fallBack();
    co_return std::move(answer->value); // read once, by this call
}

QCoro::Task<std::optional<KeychainBackend::ReadResult>> KeychainSecureStorage::readEntry(QString key)
{
    std::optional<ReadResult> result = co_await ask(&KeychainBackend::read, key);
    // The KDE wallet answers a missing entry with an empty value.
    if (result && result->outcome == Outcome::Ok && result->value.isEmpty()) result->outcome = Outcome::NotFound;
    co_return result;
}

QCoro::Task<KeychainBackend::Outcome> KeychainSecureStorage::removeEntry(QString key)
{
    const std::optional<Outcome> outcome = co_await ask(&KeychainBackend::remove, key);
    co_return outcome.value_or(Outcome::Failed);
}

QCoro::Task<bool> KeychainSecureStorage::removeChunks(QString key, int first, std::optional<int> end)
{
    if (end) {
        for (int i = first; i < *end; ++i)
            if (co_await removeEntry(chunkKey(key, i)) == Outcome::Failed) co_return false;
        co_return true;
    }
    // Chunk entries are numbered without gaps: the first that does not read back as a value
    // ends them, whether the keychain calls it not found, another error or an empty value.
    for (int i = first; i < kMaxChunks; ++i) {
        const std::optional<ReadResult> part = co_await readEntry(chunkKey(key, i));
        if (!part) co_return false;
        if (part->outcome != Outcome::Ok) co_return true;
        if (co_await removeEntry(chunkKey(key, i)) == Outcome::Failed) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KeychainSecureStorage::removeFromKeychain(QString key)
{
    const std::optional<ReadResult> head = co_await readEntry(key);
    if (!head) co_return false;
    // A readable head tells how many chunks there are; otherwise they are looked for.
    std::optional<int> chunks;
    if (head->outcome == Outcome::Ok) chunks = isChunkHead(head->value) ? chunkCount(head->value) : 0;
    if (co_await removeEntry(key) == Outcome::Failed) co_return false;
    const bool removed = co_await removeChunks(key, 0, chunks);
    co_return removed;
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
    const std::optional<ReadResult> head = co_await readEntry(key);
    if (!head) co_return m_memory.peek(key);
    // Not found, or an error this keychain gives for an entry that is not there: nothing is
    // stored. A keychain that cannot store either refuses the next write.
    if (head->outcome != Outcome::Ok) co_return std::nullopt;
    if (!isChunkHead(head->value)) co_return QString(head->value);
    const std::optional<int> count = chunkCount(head->value);
    if (!count) co_return std::nullopt;
    QString joined;
    for (int i = 0; i < *count; ++i) {
        const std::optional<ReadResult> part = co_await readEntry(chunkKey(key, i));
        if (!part) co_return m_memory.peek(key);
        if (part->outcome != Outcome::Ok) co_return std::nullopt;
        joined += part->value;
    }
    co_return joined;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    if (m_fallback) {
        m_memory.put(key, value);
        co_return;
    }
    // The chunks of what the key held before that the new value does not overwrite are removed
    // afterwards: as many as its head gives, or as many as are found.
    const std::optional<ReadResult> before = co_await readEntry(key);
    std::optional<int> chunksBefore;
    if (before && before->outcome == Outcome::Ok)
        chunksBefore = isChunkHead(before->value) ? chunkCount(before->value) : 0;

    const QStringList chunks = splitIntoChunks(value, kChunkBytes);
    bool failed = !before; // no answer
    for (int i = 0; i < chunks.size() && !failed; ++i)
        failed = co_await ask(&KeychainBackend::write, chunkKey(key, i), chunks[i]) != Outcome::Ok;
    if (!failed) {
        const QString head = chunks.isEmpty() ? value : kChunkMarker + QString::number(chunks.size());
        failed = co_await ask(&KeychainBackend::write, key, head) != Outcome::Ok;
        // Some keychains report a write as done and keep nothing (a KDE wallet that opens but
        // refuses every call): the head is read back once. An empty value reads as absent.
        if (!failed && !head.isEmpty()) {
            const std::optional<ReadResult> kept = co_await readEntry(key);
            failed = !kept || kept->outcome != Outcome::Ok || kept->value != head;
        }
    }
    if (failed) {
        fallBack();
        m_memory.put(key, value);
        co_return;
    }
    // The keychain now holds this value; nothing older under the key is waiting for removal.
    co_await m_memory.remove(key);
    setPendingRemoval(key, false);
    co_await removeChunks(key, int(chunks.size()), chunksBefore);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    co_await m_memory.remove(key);
    // Listed first, so that a removal cut short (keychain failing or silent, process ended) is
    // finished by the next process before it reads the key.
    setPendingRemoval(key, true);
    const bool removed = co_await removeFromKeychain(key);
    if (removed)
        setPendingRemoval(key, false);
    else
        fallBack();
}

std::shared_ptr<SecureStorage> makeDefaultSecureStorage()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::make_shared<KeychainSecureStorage>(
        std::make_unique<QtKeychainBackend>(),
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("secure-storage-removals.json")));
}

} // namespace tavik
