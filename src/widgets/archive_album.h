#pragma once

#include "core/api/api_client.h"
#include "core/api/pending_archive_image.h"
#include "core/api/queued_write_outcome.h"
#include "core/api/records/equipment_records.h"
#include "core/session/session_controller.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class ImagePicker;
class Text;
class NetworkImageView;

// The photo album of an archive record, shared by equipment and materials: a strip 250 pixels
// high with counter, storage-location chip and delete button, the add actions and a note. At
// most five photos, of which at most one shows the storage location. Photos are added only
// through the sync queue and show at once from their staged files; a stored photo whose
// deletion runs or waits in the queue is hidden.
class ArchiveAlbum : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Equipment, Material };

    static constexpr int maxPhotos = 5;
    static constexpr int stripHeight = 250;
    static constexpr int scrollToMs = 280;

    // One entry: a stored photo, or a local one still in the queue.
    struct Item {
        std::optional<EquipmentImageSummary> stored;
        QString localPath;
        QString imageKind;

        static Item remote(const EquipmentImageSummary &image);
        static Item local(const PendingArchiveImage &image);
        bool isStorageLocation() const { return imageKind == QLatin1String("STORAGE_LOCATION"); }
        bool isLocal() const { return !stored.has_value(); }
    };

    // Stored photos that are not hidden, in their order, then the pending ones.
    static QList<Item> albumItems(const QList<EquipmentImageSummary> &stored, const QList<PendingArchiveImage> &pending,
                                  const QSet<qint64> &hidden);
    // "档案照片" or "储存位置照片".
    static QString kindLabel(const QString &imageKind);
    // A URL beginning with "http" unchanged, any other joined to the backend origin.
    static QString absoluteUrl(const QString &url, const QString &origin);

    QList<Item> items() const { return albumItems(m_stored, m_pending, m_hidden); }
    const QSet<qint64> &hiddenIds() const { return m_hidden; }
    const QList<PendingArchiveImage> &pending() const { return m_pending; }
    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    int indexInView() const;
    qint64 ownerId() const { return m_ownerId; }

    // How the sync centre names the album's owner in the photo rows it queues.
    void setRecordName(QString name) { m_recordName = std::move(name); }
    // Tests give a picker of their own; the platform's is used otherwise.
    void setImagePicker(ImagePicker *picker) { m_picker = picker; }

Q_SIGNALS:
    // A load or refresh has ended (tests wait for it).
    void settled();
    // The equipment album read the record again (after saving or from a deletion's answer).
    void recordRead(const tavik::EquipmentDetail &detail);

protected:
    ArchiveAlbum(ApiClient *api, SessionController *session, Kind kind, qint64 ownerId, QString emptyText,
                 QIcon emptyIcon, QWidget *parent);

    // The equipment album takes its stored photos and status from the page's record.
    void setRecord(const QList<EquipmentImageSummary> &images, const QString &status);
    // Starts the first load and the recovery of an interrupted pick.
    void start();

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load(bool withRecord);
    QCoro::Task<> pick(QString imageKind);
    QCoro::Task<> saveFiles(QStringList files, QString imageKind);
    QCoro::Task<> openStorageLocation(int index);
    QCoro::Task<> preview(Item item);
    QCoro::Task<> remove(EquipmentImageSummary image);
    QCoro::Task<> recoverLostImage();
    QCoro::Task<bool> askDelete(EquipmentImageSummary image);
    QCoro::Task<bool> askStorageSheet();

    int freeSlots() const { return maxPhotos - int(items().size()); }
    QString deletePath(qint64 imageId) const;
    void setBusy(bool busy);
    void redraw();
    void rebuildPages(const QList<Item> &list);
    void placeOverlays();
    void showIndex(int index, bool animated);
    ImagePicker &picker() const;

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    Kind m_kind;
    qint64 m_ownerId;
    bool m_following = false; // reading again because a waiting photo's row left the queue
    QString m_recordName;
    QString m_emptyText;
    QIcon m_emptyIcon;
    ImagePicker *m_picker = nullptr;

    QList<EquipmentImageSummary> m_stored;
    QString m_status;
    QList<PendingArchiveImage> m_pending;
    QSet<qint64> m_hidden;
    bool m_loading = true;
    bool m_busy = false;
    int m_index = 0;

    QWidget *m_stripFrame = nullptr;
    QScrollArea *m_strip = nullptr;
    QWidget *m_pages = nullptr;
    QList<NetworkImageView *> m_pageViews;
    QStringList m_pageKeys;
    QWidget *m_empty = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_chip = nullptr;
    QWidget *m_statusPill = nullptr;
    Text *m_counter = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QPushButton *m_storageButton = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QLabel *m_note = nullptr;
    QPropertyAnimation *m_scroll = nullptr;
};

} // namespace tavik
