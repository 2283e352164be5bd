#pragma once

// What the HSE, security and support services modules of the test backend share: reading a
// request body leniently, the site names of the sample sites and the module clock's time.
#include "core/json/json.h"
#include "core/time/iso_time.h"
#include "support/test_backend.h"
#include "support/test_backend_hse.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavik::testing::safetybackend {

// The body of `request` as JSON; null when it does not parse.
inline Json parsedBody(const TestRequest &request)
{
    try {
        return request.json();
    } catch (const JsonParseError &) {
        return Json();
    }
}

// The string member `key` of `body`; empty when missing or not a string.
inline QString textOf(const Json &body, const char *key)
{
    if (!body.is_object()) return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// A write on one record, "{prefix}{id}/{word}".
struct RecordPath {
    qint64 id;
    QString word;
};
// The record and word of `path` below `prefix`; none unless the path has that shape.
inline std::optional<RecordPath> recordPath(const QString &path, const QString &prefix)
{
    const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
    bool ok = false;
    const qint64 id = parts.value(0).toLongLong(&ok);
    if (!ok || parts.size() != 2) return std::nullopt;
    return RecordPath{id, parts.value(1)};
}

inline QString siteName(qint64 siteId)
{
    if (siteId == TestBackendHse::MineSiteId) return QStringLiteral("北山矿区");
    if (siteId == TestBackendHse::PlantSiteId) return QStringLiteral("一号选矿厂");
    return QStringLiteral("厂区 %1").arg(siteId);
}

// The time of `nowMillis` (the real time when unset) in UTC, ISO-8601.
inline QString nowIso(const std::function<qint64()> &nowMillis)
{
    return formatIsoUtc(QDateTime::fromMSecsSinceEpoch(nowMillis ? nowMillis() : QDateTime::currentMSecsSinceEpoch(), Qt::UTC));
}

} // namespace tavik::testing::safetybackend
