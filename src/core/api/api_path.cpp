/*
 * Encodes values for use in request paths and checks finished paths before they are sent on. The
 * encoders work on single pieces, the check on the whole path with its query.
 */
#include "core/api/api_path.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace tavik::apipath {

QString segment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument("not a path segment: \"" + value.toStdString() + "\"");
    // The encoded form is pure ASCII, so Latin-1 loses nothing: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString segment(qint64 id)
{
    return QString::number(id);
}

QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool isSafeRequestPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return false;
    for (const QChar c : path) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') || c == QLatin1Char('#'))
            return false;
    }
    // Dot segments matter only before the "?": "/files/%2e%2E/x" is refused, while
    // "/files?name=../x" passes.
    const QString pathPart = path.section(QLatin1Char('?'), 0, 0);
    const QStringList segments = pathPart.split(QLatin1Char('/'));
    for (const QString &s : segments) {
        // QUrl decodes "%2E" to ".", so encoded dots count as dots.
        const QString decoded = QString(s).replace(QLatin1String("%2E"), QLatin1String("."), Qt::CaseInsensitive);
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..")) return false;
    }
    return true;
}

} // namespace tavik::apipath
