/*
 * Keeps string values under string keys in one JSON object on disk. Nothing is cached: read, write
 * and remove each load the file afresh, which is how one process sees what another has saved. The
 * two changing calls then replace the whole file.
 */
#pragma once

#include "core/json/json.h"
#include "core/storage/secure_storage.h"

#include <QFile>
#include <QSaveFile>

namespace tavik::testing {

// Secrets in a JSON file, so that test processes can share a signed-in session. Tests only.
class FileSecureStorage final : public SecureStorage {
public:
    explicit FileSecureStorage(QString path) : m_path(std::move(path)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const Json values = load();
        const auto it = values.find(toStd(key));
        // A value that is not a string counts as absent.
        if (it == values.end() || !it->is_string()) co_return std::nullopt;
        co_return toQString(it->get<std::string>());
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        Json values = load();
        values[toStd(key)] = toStd(value);
        save(values);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        Json values = load();
        values.erase(toStd(key));
        save(values);
        co_return;
    }

private:
    Json load() const
    {
        QFile file(m_path);
        // A file that cannot be opened, as before the first write, reads as empty.
        if (!file.open(QIODevice::ReadOnly)) return Json::object();
        const Json values = parseJson(file.readAll());
        return values.is_object() ? values : Json::object();
    }
    void save(const Json &values) const
    {
        // QSaveFile replaces the target only on commit, so a failed save leaves the previous file.
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(dumpJsonBytes(values)) < 0 || !file.commit())
            throw SecureStorageError("cannot write the secrets file");
    }

    QString m_path;
};

} // namespace tavik::testing
