#pragma once

#include "widgets/archive_album.h"

namespace tavik {

// The photo album at the top of an equipment record: its stored photos and status come from
// the page's loaded record; after a save it reads the record again and hands it back through
// recordRead().
class EquipmentGallery : public ArchiveAlbum {
    Q_OBJECT
public:
    EquipmentGallery(ApiClient *api, SessionController *session, qint64 equipmentId, QWidget *parent = nullptr);

    void showRecord(const EquipmentDetail &detail)
    {
        setRecordName(detail.name);
        setRecord(detail.images, detail.status);
    }
};

} // namespace tavik
