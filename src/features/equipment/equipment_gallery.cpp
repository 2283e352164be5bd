/*
 * Hands the base album the equipment kind, the record id and its empty-state text and icon, then
 * names the widget and starts it.
 */
#include "features/equipment/equipment_gallery.h"

#include "widgets/kit_icons.h"

namespace tavik {

EquipmentGallery::EquipmentGallery(ApiClient *api, SessionController *session, qint64 equipmentId, QWidget *parent)
    : ArchiveAlbum(api, session, Kind::Equipment, equipmentId, QStringLiteral("还没有设备图片"),
                   KitIcons::icon(KitIcons::Shape::Image, 56, Qt::white), parent)
{
    setObjectName(QStringLiteral("equipmentGallery"));
    start();
}

} // namespace tavik
