/*
 * Fits the general archive album to one material by passing the base its kind, id and empty look,
 * then starts it from the constructor body.
 */
#include "features/warehouse/archive_photo_gallery.h"

namespace tavik {

ArchivePhotoGallery::ArchivePhotoGallery(ApiClient *api, SessionController *session, qint64 materialId,
                                         QString emptyText, QIcon emptyIcon, QWidget *parent)
    : ArchiveAlbum(api, session, Kind::Material, materialId, emptyText, std::move(emptyIcon), parent),
      m_emptyText(emptyText)
{
    setObjectName(QStringLiteral("archivePhotoGallery"));
    start();
}

} // namespace tavik
