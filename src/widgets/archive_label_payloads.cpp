/*
 * Joins a prefix, a record id and a code into label text; the public functions differ only in the
 * prefix they pass to the shared helper.
 */
#include "widgets/archive_label_payloads.h"

namespace tavik {

namespace {

QString payload(const char *prefix, qint64 id, const QString &code)
{
    // The prefix already ends in a colon, so just the one between id and code is added.
    return QLatin1String(prefix) + QString::number(id) + QLatin1Char(':') + code;
}

} // namespace

QString equipmentLabelPayload(qint64 equipmentId, const QString &code)
{
    return payload("TAVIK:EQUIPMENT:", equipmentId, code);
}

QString materialLabelPayload(qint64 materialId, const QString &code)
{
    return payload("TAVIK:MATERIAL:", materialId, code);
}

QString archiveLabelPayload(qint64 materialId, const QString &code)
{
    return payload("TAVIK:ARCHIVE:", materialId, code);
}

} // namespace tavik
