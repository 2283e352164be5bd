#include "features/warehouse/archive_photo_gallery.h"

#include "l10n/ui/text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

ArchivePhotoGallery::ArchivePhotoGallery(ApiClient *api, SessionController *session, qint64 materialId,
                                         QString emptyText, QIcon emptyIcon, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_materialId(materialId),
      m_emptyText(std::move(emptyText)), m_emptyIcon(std::move(emptyIcon))
{
    setObjectName(QStringLiteral("archivePhotoGallery"));
    setMinimumHeight(250);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    if (!m_emptyIcon.isNull()) icon->setPixmap(m_emptyIcon.pixmap(40, 40));
    layout->addWidget(icon);
    auto *text = new Text(m_emptyText + QStringLiteral("，任何人都可以添加"), this);
    text->setObjectName(QStringLiteral("archivePhotoGalleryEmpty"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
}

} // namespace tavik
