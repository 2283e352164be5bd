#pragma once

#include "widgets/archive_album.h"

namespace tavik {

// The photo album of a material archive record. It loads its own photo list, shows photos
// still in the sync queue as local ones and writes only through the queue.
class ArchivePhotoGallery : public ArchiveAlbum {
    Q_OBJECT
public:
    // `emptyText` is followed by "，任何人都可以添加" in the empty album, under `emptyIcon`.
    ArchivePhotoGallery(ApiClient *api, SessionController *session, qint64 materialId, QString emptyText,
                        QIcon emptyIcon, QWidget *parent = nullptr);

    qint64 materialId() const { return ownerId(); }
    const QString &emptyText() const { return m_emptyText; }

private:
    QString m_emptyText;
};

} // namespace tavik
