#pragma once

#include <QHash>
#include <QStringList>
#include <QString>

#include <qcoro/qcorotask.h>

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

// QtKeychain: the operating system's credential store.
class QtKeychainBackend final : public KeychainBackend {
public:
    explicit QtKeychainBackend(QString service = QStringLiteral("tavik_ops"));
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Outcome> write(QString key, QString value) override;
    QCoro::Task<Outcome> remove(QString key) override;

    static constexpr int kOperationTimeoutMs = 5000; // a keychain that does not answer in time counts as absent

private:
    QString m_service;
};

// Secure storage on a keychain. Values longer than one keychain entry allows (the Windows
// credential store takes 2,560 bytes) are split over several entries. When the keychain does
// not answer, or fails, the secrets of this process stay in memory for the life of the
// process; they are never written to a plain file.
// A removal always goes to the keychain. Until it has succeeded, the key is listed in
// `pendingRemovalsFile` (names of keys only, no values): the next process retries the removal
// before it reads the key, and never reads the keychain's value of a key still listed.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(std::unique_ptr<KeychainBackend> backend = std::make_unique<QtKeychainBackend>(),
                                   QString pendingRemovalsFile = {});
    ~KeychainSecureStorage() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the keychain failed and the memory fallback took over.
    bool usingMemoryFallback() const { return m_fallback; }

    static constexpr int kChunkBytes = 2000; // stays below the 2,560-byte Windows limit

    // Keys whose removal from the keychain has not succeeded yet.
    QStringList pendingRemovals() const;

private:
    using Outcome = KeychainBackend::Outcome;
    // Removes the entry and every chunk entry of the key; false when the keychain failed.
    QCoro::Task<bool> removeFromKeychain(QString key);
    // Removes chunk entries from `first` on, up to the first that does not exist.
    QCoro::Task<bool> removeChunksFrom(QString key, int first);
    void setPendingRemoval(const QString &key, bool pending);

    std::unique_ptr<KeychainBackend> m_backend;
    QString m_pendingRemovalsFile;
    bool m_fallback = false;
    InMemorySecureStorage m_memory;
};

// The default storage of the process: the keychain on a desktop, with its list of pending
// removals in the application's data folder.
std::shared_ptr<SecureStorage> makeDefaultSecureStorage();

} // namespace tavik
