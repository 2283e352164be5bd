#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tavik {

// The photo album of a material archive record (at most five photos, one of them the storage
// location). For now a frame that shows the empty album with its text and icon.
class ArchivePhotoGallery : public QWidget {
    Q_OBJECT
public:
    ArchivePhotoGallery(ApiClient *api, SessionController *session, qint64 materialId, QString emptyText,
                        QIcon emptyIcon, QWidget *parent = nullptr);

    qint64 materialId() const { return m_materialId; }
    const QString &emptyText() const { return m_emptyText; }

private:
    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    qint64 m_materialId;
    QString m_emptyText;
    QIcon m_emptyIcon;
};

} // namespace tavik
