#pragma once

#include <QHash>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavik {

// A failure of the secure key-value storage.
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Secure key-value storage of secrets (session, device identifier, language settings).
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // True once a storage that should outlive the process keeps what it is given in memory
    // only, for the life of the process: its keychain failed or did not answer in time.
    virtual bool fellBackToMemory() const { return false; }
    // Called once, when the storage falls back to memory (for a word to the user).
    virtual void setFallbackObserver(std::function<void()> observer) { static_cast<void>(observer); }
};

// Secrets held in memory only: the tests' storage, and the fallback when no keychain answers.
class InMemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Synchronous access for tests and fixtures.
    std::optional<QString> peek(const QString &key) const;
    void put(const QString &key, const QString &value) { m_values.insert(key, value); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    qsizetype size() const { return m_values.size(); }

private:
    QHash<QString, QString> m_values;
};

// Raw access to a keychain service; one entry per key, values of limited size.
class KeychainBackend {
public:
    enum class Outcome { Ok, NotFound, Failed };
    struct ReadResult {
        Outcome outcome = Outcome::Failed;
        QString value;
    };
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Outcome> write(QString key, QString value) = 0;
    virtual QCoro::Task<Outcome> remove(QString key) = 0;
};

// QtKeychain: the operating system's credential store (the secret service, the KDE wallet, the
// Windows credential store). What each service answers for a missing entry differs: not found,
// another error, or an empty value.
class QtKeychainBackend final : public KeychainBackend {
public:
    // A job still running after this long is given up (the storage stopped waiting for it long
    // before, see KeychainSecureStorage::kAnswerTimeLimit); it is deleted once it reports back.
    static constexpr std::chrono::milliseconds kJobTimeLimit{60000};

    explicit QtKeychainBackend(QString service = QStringLiteral("tavik_ops"),
                               std::chrono::milliseconds jobTimeLimit = kJobTimeLimit);
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Outcome> write(QString key, QString value) override;
    QCoro::Task<Outcome> remove(QString key) override;

    // Jobs of the process given up at their time limit whose service has not answered yet
    // (they may outlive the backend that started them).
    static int jobsGivenUp();

private:
    QString m_service;
    std::chrono::milliseconds m_jobTimeLimit;
};

// Secure storage on a keychain. Values longer than one keychain entry allows (the Windows
// credential store takes 2,560 bytes) are split over numbered chunk entries, and the entry of
// the key holds the chunk count; every loop over chunks ends at that count, or, where it is not
// known, at the first chunk that does not read back as a value, whatever the keychain answers
// for a missing entry. An empty value reads as absent (the KDE wallet answers so for an entry
// that is not there).
// A written head entry is read back once; a keychain that reports the write as done but does
// not give the value back counts as refusing it.
// When the keychain refuses a write, or does not answer one call within the time limit, the
// secrets of this process stay in memory for the life of the process; they are never written
// to a plain file. A keychain that did not answer is not asked again in this process.
// A removal always goes to the keychain. Until it has succeeded, the key is listed in
// `pendingRemovalsFile` (names of keys only, no values): the next process retries the removal
// before it reads the key, and never reads the keychain's value of a key still listed.
class KeychainSecureStorage final : public SecureStorage {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeLimit{5000};

    explicit KeychainSecureStorage(std::unique_ptr<KeychainBackend> backend = std::make_unique<QtKeychainBackend>(),
                                   QString pendingRemovalsFile = {},
                                   std::chrono::milliseconds answerTimeLimit = kAnswerTimeLimit);
    ~KeychainSecureStorage() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool fellBackToMemory() const override { return m_fallback; }
    void setFallbackObserver(std::function<void()> observer) override { m_fallbackObserver = std::move(observer); }

    static constexpr int kChunkBytes = 2000; // stays below the 2,560-byte Windows limit

    // Keys whose removal from the keychain has not succeeded yet.
    QStringList pendingRemovals() const;

private:
    using Outcome = KeychainBackend::Outcome;
    using ReadResult = KeychainBackend::ReadResult;
    // One keychain call within the time limit; none when the keychain did not answer (it is
    // then not asked again) or answered with an exception.
    template <typename T, typename... Params, typename... Args>
    QCoro::Task<std::optional<T>> ask(QCoro::Task<T> (KeychainBackend::*call)(Params...), Args... args);
    QCoro::Task<std::optional<ReadResult>> readEntry(QString key);
    QCoro::Task<Outcome> removeEntry(QString key);
    // Removes the entry and every chunk entry of the key; false when the keychain failed.
    QCoro::Task<bool> removeFromKeychain(QString key);
    // Removes chunk entries from `first` up to `end`, or, with no end known, up to the first
    // that does not read back as a value; false when a removal failed.
    QCoro::Task<bool> removeChunks(QString key, int first, std::optional<int> end);
    void fallBack();
    void setPendingRemoval(const QString &key, bool pending);

    std::unique_ptr<KeychainBackend> m_backend;
    QString m_pendingRemovalsFile;
    std::chrono::milliseconds m_answerTimeLimit;
    bool m_fallback = false;
    bool m_silent = false; // the keychain did not answer in time
    std::function<void()> m_fallbackObserver;
    InMemorySecureStorage m_memory;
};

// The default storage of the process: the keychain on a desktop, with its list of pending
// removals in the application's data folder.
std::shared_ptr<SecureStorage> makeDefaultSecureStorage();

} // namespace tavik
