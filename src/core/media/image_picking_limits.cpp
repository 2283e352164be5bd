/*
 * Supplies the file types and the dialog filter text for picking images, and tells single picks
 * from multiple ones.
 */
#include "core/media/image_picking_limits.h"

#include <stdexcept>

namespace tavik {

QString ImagePickingLimits::filterName()
{
    return QStringLiteral("Images");
}

QStringList ImagePickingLimits::extensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("apng")};
}

// Built from extensions(), so a type added there also appears in the dialog.
QString ImagePickingLimits::fileDialogFilter()
{
    QStringList patterns;
    for (const QString &extension : extensions()) patterns.append(QStringLiteral("*.") + extension);
    return filterName() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool ImagePickingLimits::isSingleImagePick(int limit)
{
    // Zero and negative limits throw rather than count as "several".
    if (limit < 1) throw std::invalid_argument("the image count limit must be at least 1");
    return limit == 1;
}

} // namespace tavik
