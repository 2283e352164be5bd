#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace tavik {

// Awaits every read to its end and returns the replies in order. The first failure, if any, is
// thrown once all reads are over, so none is left running unobserved.
QCoro::Task<std::vector<Json>> awaitEachRead(std::vector<QCoro::Task<Json>> reads);

// A JSON list of objects, each read by the record's reader; another shape throws.
template <typename Record>
QList<Record> readList(const Json &json, const char *what)
{
    if (!json.is_array())
        throw JsonParseError(JsonParseError::Kind::Type, QString::fromLatin1(what),
                             QStringLiteral("%1 is not a list").arg(QString::fromLatin1(what)));
    QList<Record> out;
    for (const Json &item : json) out.append(Record::fromJson(item));
    return out;
}

} // namespace tavik
