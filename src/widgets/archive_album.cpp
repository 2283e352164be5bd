/*
 * Shows the photos of an equipment record or a material in a paged strip and lets permitted users
 * add and delete them, also while offline. The stored photos, those waiting in the offline queue
 * and the ids hidden by a deletion are separate state; load() and the write tasks change it, and
 * redraw() brings the widgets in line with it. Writes set m_busy, which keeps a second one from
 * starting. The tasks are coroutines that can outlive the widget, so they hold a QPointer to it
 * and test that after waiting, before touching a member.
 */
#include "widgets/archive_album.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/async/async.h"
#include "l10n/template_text.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/archive_labels.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/image_picker.h"
#include "widgets/kit_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/network_image_view.h"
#include "widgets/photo_preview.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr int kDecodeWidth = 1200;
// Photos without a kind count as this one, see Item::remote() and Item::local().
const QString kGeneral = QStringLiteral("GENERAL");
const QString kStorage = QStringLiteral("STORAGE_LOCATION");
// Used twice in remove(): when the post throws OfflineQueuedException, and when it returns while
// the client is offline.
const QString kDeleteQueued = QStringLiteral("删除操作已保存，联网后自动同步");

// The empty strip: a dark green gradient with an icon and a line of text.
class EmptyStrip : public QWidget {
public:
    EmptyStrip(const QIcon &icon, const QString &text, const QString &textName, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("albumEmpty"));
        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *glyph = new QLabel(this);
        glyph->setAlignment(Qt::AlignCenter);
        // Without an icon the label stays empty and the text stands alone.
        if (!icon.isNull()) glyph->setPixmap(icon.pixmap(56, 56));
        layout->addWidget(glyph);
        auto *line = new Text(text, this);
        line->setObjectName(textName);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
        layout->addWidget(line);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0x1F, 0x5E, 0x4A));
        g.setColorAt(1, QColor(0x0B, 0x33, 0x29));
        // Without this the default pen would draw a line around the strip. The radius of 18 equals
        // that of the photo strip and the loading view, so the corners stay the same when one
        // replaces another.
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 18, 18);
    }
};

// A yes/no question with a title, a message and two buttons.
class AlbumConfirmDialog : public KitDialog {
public:
    // The dialog only reports accept or reject; askDelete() turns that code into a bool and
    // remove() does the deleting.
    AlbumConfirmDialog(const QString &title, const QString &message, const QString &confirm)
        : KitDialog(KitIcons::Shape::Image, 28, QColor(Theme::AlarmRed), title)
    {
        setObjectName(QStringLiteral("albumDeleteDialog"));
        auto *text = new Text(message);
        text->setObjectName(QStringLiteral("albumDeleteMessage"));
        text->setWordWrap(true);
        contentLayout()->addWidget(text);
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("albumDeleteCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        connect(addButton(confirm, ButtonVariant::Danger, QStringLiteral("albumDeleteConfirm")), &QPushButton::clicked,
                this, &QDialog::accept);
    }
};

// A small map pin for the storage-location chip.
QPixmap placePixmap(int size, const QColor &colour)
{
    // The pixmap has twice the logical size, and its ratio is set before the painter opens, so the
    // drawing below works in logical units: size 14 gives 28 by 28 pixels, painted with
    // coordinates from 0 to 14.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared before the pin is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = size * 0.3;
    const QPointF head(size / 2.0, size * 0.38);
    QPainterPath path;
    path.moveTo(size / 2.0, size * 0.92);
    path.lineTo(head.x() - r * 0.9, head.y() + r * 0.5);
    // The arc starts at 210 degrees, lower left of the head, and sweeps 240 degrees clockwise over
    // the top to the lower right. Closing the path then draws the right edge down to the tip. For
    // size 14 the head has radius 4.2 around (7, 5.32) and the tip is at (7, 12.88).
    path.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 210, -240);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.setBrush(QColor(0xFF, 0xF4, 0xC2));
    p.drawEllipse(head, r * 0.4, r * 0.4);
    return pixmap;
}

// Drops the alpha byte and pads to six digits: 0xFF0B3329 becomes "#0b3329". Without the padding
// the leading zero would be lost and the style sheet would get five digits.
QString hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Returns a button without parent or text. The caller adds it to a layout, which gives it a
// parent, and binds the text, which redraw() changes for two of the buttons.
QPushButton *actionButton(const QString &name, bool filled)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setMinimumHeight(40);
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                                                  "padding: 8px 14px; font-weight: 600; }"
                                                  "QPushButton:disabled { background: #C9D6E2; color: #F4F7FA; }")
                                       .arg(hex(Theme::Primary))
                                 : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                                  "border-radius: 12px; padding: 8px 14px; font-weight: 600; }"
                                                  "QPushButton:disabled { color: #9AAABB; }")
                                       .arg(hex(Theme::Primary), hex(Theme::Line)));
    return button;
}

// Returns a button without a parent. The overlay buttons are in no layout, so the constructor must
// set their parent itself. The radius of 17 is half the side of 34, which makes a circle.
QToolButton *roundButton(const QString &name, KitIcons::Shape shape)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(KitIcons::icon(shape, 18, Qt::white));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(34, 34);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,120); border: none; border-radius: 17px; }"
                                    "QToolButton:disabled { background: rgba(0,0,0,60); }"));
    return b;
}

} // namespace

// An item has either a stored image or a local path. The rest of the class tests item.stored to
// tell a photo on the backend from one still waiting on this device.
ArchiveAlbum::Item ArchiveAlbum::Item::remote(const EquipmentImageSummary &image)
{
    return {image, {}, image.imageKind.isEmpty() ? kGeneral : image.imageKind};
}

ArchiveAlbum::Item ArchiveAlbum::Item::local(const PendingArchiveImage &image)
{
    return {std::nullopt, image.localPath, image.imageKind.isEmpty() ? kGeneral : image.imageKind};
}

// Lists the stored photos first, then the waiting ones, each in the order given. Page numbers and
// m_index count in this order.
QList<ArchiveAlbum::Item> ArchiveAlbum::albumItems(const QList<EquipmentImageSummary> &stored,
                                                   const QList<PendingArchiveImage> &pending, const QSet<qint64> &hidden)
{
    QList<Item> list;
    QSet<QString> storedUrls;
    for (const EquipmentImageSummary &image : stored) {
        // The address is noted even when the photo is hidden, so a waiting copy of a photo being
        // deleted does not bring it back. With photo 7 stored at "/a", 7 hidden and a waiting row
        // uploaded to "/a", the list is empty.
        storedUrls.insert(image.imageUrl);
        if (!hidden.contains(image.id)) list.append(Item::remote(image));
    }
    // A photo whose post reached the backend while its answer was lost is stored already.
    for (const PendingArchiveImage &image : pending)
        if (image.uploadedUrl.isEmpty() || !storedUrls.contains(image.uploadedUrl)) list.append(Item::local(image));
    return list;
}

// Returns the source text, not a translation; callers that put it into a template wrap it in
// TemplateText::ui(). Any kind but the storage location gets the general label.
QString ArchiveAlbum::kindLabel(const QString &imageKind)
{
    return imageKind == kStorage ? QStringLiteral("储存位置照片") : QStringLiteral("档案照片");
}

// Joins with exactly one slash: origin "host//" with "/a.jpg" or "a.jpg" gives "host/a.jpg". A
// full http or https address is returned as it is.
QString ArchiveAlbum::absoluteUrl(const QString &url, const QString &origin)
{
    if (url.startsWith(QLatin1String("http"))) return url;
    QString base = origin;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return url.startsWith(QLatin1Char('/')) ? base + url : base + QLatin1Char('/') + url;
}

ArchiveAlbum::ArchiveAlbum(ApiClient *api, SessionController *session, Kind kind, qint64 ownerId, QString emptyText,
                           QIcon emptyIcon, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_kind(kind), m_ownerId(ownerId),
      m_emptyText(std::move(emptyText)), m_emptyIcon(std::move(emptyIcon))
{
    // The equipment album is part of a loaded record and has no loading state.
    m_loading = kind == Kind::Material;
    // A waiting photo stays until its row leaves the queue: then the album is read again.
    if (m_api)
        connect(m_api, &ApiClient::changed, this, [this] {
            // While m_loading or m_busy is set, another task is at work on the album, and
            // saveFiles() reads it again itself. m_following is set before the task starts, so
            // further signals during the reading do not start a second one.
            if (!m_api || m_loading || m_busy || m_following) return;
            for (const PendingArchiveImage &image : std::as_const(m_pending)) {
                // Row id 0 names no queue row to watch. One missing row is enough to reload, as
                // load() reads the whole list of waiting photos.
                if (image.rowId == 0 || m_api->queuedRowIds().contains(image.rowId)) continue;
                m_following = true;
                // The album is passed as an argument, not captured: the lambda object is gone
                // after this statement, while the arguments live in the coroutine until it ends.
                startDetached([](QPointer<ArchiveAlbum> self) -> QCoro::Task<> {
                    // Equipment photos are part of the record, so the record is read too. Material
                    // photos have an address of their own, which load() reads in either case.
                    co_await self->load(self->m_kind == Kind::Equipment);
                    if (self) self->m_following = false;
                }(this));
                return;
            }
        });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_stripFrame = new QWidget;
    m_stripFrame->setObjectName(QStringLiteral("albumStrip"));
    m_stripFrame->setFixedHeight(stripHeight);
    // The frame's children are placed by hand, not by a layout. The frame can change size on its
    // own, so its resize events are watched in eventFilter().
    m_stripFrame->installEventFilter(this);
    layout->addWidget(m_stripFrame);

    // The corner labels take the width of their texts in another language.
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &ArchiveAlbum::placeOverlays,
            Qt::QueuedConnection);
    m_strip = new QScrollArea(m_stripFrame);
    m_strip->setFrameShape(QFrame::NoFrame);
    // The hidden bars still hold the scroll position: m_scroll animates the horizontal one, and
    // placeOverlays() and showIndex() set it directly.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: #0B3329; border-radius: 18px; }"));
    m_pages = new QWidget;
    auto *pagesLayout = new QHBoxLayout(m_pages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    // Page i must start at exactly i times the page width, because the scroll position is computed
    // that way. Any spacing or margin here would shift the later pages.
    pagesLayout->setSpacing(0);
    m_strip->setWidget(m_pages);
    m_scroll = new QPropertyAnimation(m_strip->horizontalScrollBar(), "value", this);
    m_scroll->setDuration(scrollToMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);

    m_empty = new EmptyStrip(m_emptyIcon, TemplateText::fill(QStringLiteral("%1，任何人都可以添加"), TemplateText::ui(m_emptyText)),
                             kind == Kind::Material ? QStringLiteral("archivePhotoGalleryEmpty")
                                                    : QStringLiteral("equipmentGalleryEmpty"),
                             m_stripFrame);
    m_loadingView = new QWidget(m_stripFrame);
    m_loadingView->setObjectName(QStringLiteral("albumLoading"));
    m_loadingView->setAttribute(Qt::WA_StyledBackground);
    m_loadingView->setStyleSheet(QStringLiteral("#albumLoading { background: #EEF4F8; border-radius: 18px; }"));
    auto *loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addWidget(new CircularProgressIndicator(32), 0, Qt::AlignCenter);

    m_chip = new QWidget(m_stripFrame);
    m_chip->setObjectName(QStringLiteral("albumStorageChip"));
    m_chip->setAttribute(Qt::WA_StyledBackground);
    m_chip->setStyleSheet(QStringLiteral("#albumStorageChip { background: #FFF4C2; border-radius: 12px; }"
                                         "QLabel { color: #6B4E00; font-weight: 600; }"));
    auto *chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(8, 4, 10, 4);
    chipRow->setSpacing(4);
    auto *pin = new QLabel;
    pin->setPixmap(placePixmap(14, QColor(0x6B, 0x4E, 0x00)));
    chipRow->addWidget(pin);
    chipRow->addWidget(new Text(QStringLiteral("储存位置照片")));
    m_counter = new Text(m_stripFrame);
    m_counter->setObjectName(QStringLiteral("albumCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,150); color: white; border-radius: 12px; "
                                            "padding: 4px 10px; }"));
    m_delete = roundButton(QStringLiteral("albumDelete"), KitIcons::Shape::Close);
    m_delete->setParent(m_stripFrame);
    TranslatedProperty::bind(m_delete, "toolTip",
                             kind == Kind::Material ? QStringLiteral("删除这张档案照片") : QStringLiteral("删除这张设备图片"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // The list is read at the time of the click. A waiting photo has no stored image and so no
        // id to delete; with an empty list indexInView() gives 0, which the size check rejects.
        const QList<Item> list = items();
        const int i = indexInView();
        if (i < list.size() && list[i].stored) startDetached(remove(*list[i].stored));
    });
    m_prev = roundButton(QStringLiteral("albumPrev"), KitIcons::Shape::BackArrow);
    m_prev->setParent(m_stripFrame);
    Tooltip::set(m_prev, QStringLiteral("上一张"));
    // An index out of range is fine here, as showIndex() clamps it.
    connect(m_prev, &QToolButton::clicked, this, [this] { showIndex(indexInView() - 1, true); });
    m_next = roundButton(QStringLiteral("albumNext"), KitIcons::Shape::ChevronRight);
    m_next->setParent(m_stripFrame);
    Tooltip::set(m_next, QStringLiteral("下一张"));
    connect(m_next, &QToolButton::clicked, this, [this] { showIndex(indexInView() + 1, true); });

    m_storageButton = actionButton(QStringLiteral("albumStorageButton"), false);
    connect(m_storageButton, &QPushButton::clicked, this, [this] {
        const QList<Item> list = items();
        // Stays -1 when there is no storage photo, and openStorageLocation() takes that as the
        // request to add one.
        int index = -1;
        for (int i = 0; i < list.size() && index < 0; ++i)
            if (list[i].isStorageLocation()) index = i;
        startDetached(openStorageLocation(index));
    });
    layout->addWidget(m_storageButton);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_pickButton = actionButton(QStringLiteral("albumPickButton"), true);
    TranslatedProperty::bind(m_pickButton, "text", QStringLiteral("选择图片"));
    m_addButton = actionButton(QStringLiteral("albumAddButton"), false);
    connect(m_pickButton, &QPushButton::clicked, this, [this] { startDetached(pick(kGeneral)); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { startDetached(pick(kGeneral)); });
    row->addWidget(m_pickButton, 1);
    row->addWidget(m_addButton, 1);
    layout->addLayout(row);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("albumNote"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(hex(Theme::Muted)));
    layout->addWidget(m_note);
    // Must come last, since it reads and sets the widgets created above.
    redraw();
}

// m_index may point past the end after photos have gone, so it is clamped on reading and left
// unchanged: with m_index 4 and three photos the result is 2. An empty album also gives 0, so
// callers must check the size before using it.
int ArchiveAlbum::indexInView() const
{
    const int count = int(items().size());
    return count == 0 ? 0 : std::clamp(m_index, 0, count - 1);
}

// Replaces the stored photos and the status and leaves m_pending and m_hidden alone, so waiting
// photos stay in view and photos being deleted stay hidden.
void ArchiveAlbum::setRecord(const QList<EquipmentImageSummary> &images, const QString &status)
{
    m_stored = images;
    m_status = status;
    redraw();
}

// The album is read before lost photos are recovered, because saveFiles() cuts the recovered files
// to the free slots.
void ArchiveAlbum::start()
{
    startDetached([](QPointer<ArchiveAlbum> self) -> QCoro::Task<> {
        if (!self) co_return;
        co_await self->load(false);
        if (!self) co_return;
        co_await self->recoverLostImage();
    }(this));
}

// A picker set in m_picker takes precedence over the one of the platform.
ImagePicker &ArchiveAlbum::picker() const
{
    return m_picker ? *m_picker : ImagePicker::platform();
}

QString ArchiveAlbum::deletePath(qint64 imageId) const
{
    const QString base = m_kind == Kind::Material ? QStringLiteral("/api/v1/warehouse/materials/%1/images/%2/delete")
                                                  : QStringLiteral("/api/v1/equipment/%1/images/%2/delete");
    return base.arg(m_ownerId).arg(imageId);
}

// Gathers the answers in local variables and applies them together after the last wait, so no
// redraw shows new stored photos beside an old queue. A failed network read keeps the old data; a
// failed queue read is passed on to the caller.
QCoro::Task<> ArchiveAlbum::load(bool withRecord)
{
    QPointer<ArchiveAlbum> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    const bool material = m_kind == Kind::Material;
    const qint64 id = m_ownerId;
    // Unset means that the read failed and the old photos stay. An empty list is a valid answer
    // and clears them.
    std::optional<QList<EquipmentImageSummary>> photos;
    std::optional<EquipmentDetail> record;
    if (material) {
        try {
            const Json answer = co_await api->getJson(QStringLiteral("/api/v1/warehouse/materials/%1/images").arg(id));
            if (answer.is_array()) {
                QList<EquipmentImageSummary> list;
                for (const Json &item : answer)
                    list.append(EquipmentImageSummary::fromJson(item));
                // Assigned after the loop, so an item that fails to parse leaves the old photos in
                // place and not half a list.
                photos = list;
            }
        } catch (...) {
            // No network and no cached copy, or a malformed answer: the album keeps what it had.
        }
        if (!self || !api) co_return;
    }
    QList<PendingArchiveImage> pending;
    QSet<qint64> queuedDeletions;
    try {
        if (material) {
            pending = co_await api->pendingMaterialImages(id);
            if (!self || !api) co_return;
            queuedDeletions = co_await api->pendingMaterialImageDeletionIds(id);
        } else {
            pending = co_await api->pendingEquipmentImages(id);
            if (!self || !api) co_return;
            queuedDeletions = co_await api->pendingEquipmentImageDeletionIds(id);
        }
    } catch (...) {
        // The loading state must end before the error is passed on, or an empty album would go on
        // showing the spinner.
        if (self) {
            m_loading = false;
            redraw();
            Q_EMIT settled();
        }
        throw;
    }
    if (!self || !api) co_return;
    if (withRecord) {
        try {
            const Json answer = co_await api->getJson(QStringLiteral("/api/v1/equipment/%1").arg(id));
            if (answer.is_object()) record = EquipmentDetail::fromJson(answer);
        } catch (...) {
            // The page keeps its record.
        }
        if (!self) co_return;
    }
    if (photos) m_stored = *photos;
    m_pending = pending;
    // The ids are added, not replaced: remove() hides a photo before its deletion is in the queue,
    // and a reload in between must not show it again.
    m_hidden.unite(queuedDeletions);
    m_loading = false;
    // The record is the source of equipment photos, so its images and status replace what was held
    // before.
    if (record) {
        m_stored = record->images;
        m_status = record->status;
    }
    redraw();
    // A receiver may delete the album, hence the check of self before the next signal.
    if (record) Q_EMIT recordRead(*record);
    if (self) Q_EMIT settled();
}

// Chooses files and hands them to saveFiles(). With no free slot or a write under way it ends
// without a message; the buttons are disabled in those cases.
QCoro::Task<> ArchiveAlbum::pick(QString imageKind)
{
    QPointer<ArchiveAlbum> self(this);
    const int free = freeSlots();
    if (free <= 0 || m_busy) co_return;
    QStringList files;
    // A storage photo is limited to one, and with one slot left choosing several would be
    // pointless. In other cases the picker is told how many fit.
    if (imageKind == kStorage || free == 1) {
        const std::optional<QString> file = co_await picker().pickImage(this);
        if (!self || !file) co_return;
        files.append(*file);
    } else {
        files = co_await picker().pickMultiImage(this, free);
        if (!self) co_return;
    }
    // The picker may have been open for long, so saveFiles() checks the free slots and m_busy
    // again.
    co_await saveFiles(files, imageKind);
}

// Sends or queues the files, reads the album again and then reports. Files beyond the free slots
// are dropped from the end: with two free slots and four files the first two are kept.
QCoro::Task<> ArchiveAlbum::saveFiles(QStringList files, QString imageKind)
{
    QPointer<ArchiveAlbum> self(this);
    // The desktop dialog does not stop at the limit.
    files = files.mid(0, std::max(0, freeSlots()));
    if (files.isEmpty() || !m_api || m_busy) co_return;
    QPointer<ApiClient> api = m_api;
    // Set before the first wait, so the buttons are off and the queue signals caused by this post
    // do not start a reload of their own.
    setBusy(true);
    try {
        QueuedWriteOutcome outcome;
        if (m_kind == Kind::Material) outcome = co_await api->postMaterialImages(imageKind, files, m_ownerId, m_recordName);
        else outcome = co_await api->postEquipmentImages(m_ownerId, imageKind, files, m_recordName);
        if (!self) co_return;
        // Read before the message appears, so the new photos are already in the strip when the
        // user is told about them.
        co_await load(m_kind == Kind::Equipment);
        if (!self) co_return;
        // The message follows what became of this photo's own queue row.
        QString message;
        // A failed row shows its own error or, without one, points to the sync centre. A waiting
        // row is reported as saved on this device. Otherwise the photos have arrived: two general
        // photos for equipment give "已添加 2 张档案照片".
        if (outcome.isFailed())
            message = TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(outcome.lastError.value_or(QStringLiteral("请到离线同步中心重试"))));
        else if (outcome.isWaiting())
            message = m_kind == Kind::Material ? QStringLiteral("照片已保存在本机，联网后自动同步")
                                               : TemplateText::fill(QStringLiteral("%1已保存在本机，联网后自动同步"), TemplateText::ui(kindLabel(imageKind)));
        else
            message =
                m_kind == Kind::Material
                    ? QStringLiteral("档案照片已添加")
                    : TemplateText::fill(QStringLiteral("已添加 %1 张%2"), files.size(), TemplateText::ui(kindLabel(imageKind)));
        SnackBar::showMessage(this, message);
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    // Reached after success and after an error alike. The early returns above happen only when the
    // album is gone, so m_busy is not left set.
    if (self) setBusy(false);
}

// Gives true only if the gallery button was pressed; the sheet closed with any other result counts
// as a refusal.
QCoro::Task<bool> ArchiveAlbum::askStorageSheet()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("albumStorageSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    auto *title = new Text(QStringLiteral("添加储存位置照片"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(title);
    auto *subtitle = new Text(m_kind == Kind::Material ? QStringLiteral("请拍清货架、区域标识或实际存放位置，最多保留 1 张")
                                                       : QStringLiteral("请拍清货架、区域标识或设备实际存放位置，最多保留 1 张"));
    subtitle->setObjectName(QStringLiteral("albumStorageSheetSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::Muted)));
    layout->addWidget(subtitle);
    auto *gallery = new QPushButton;
    gallery->setObjectName(QStringLiteral("albumStorageFromGallery"));
    gallery->setIcon(KitIcons::icon(KitIcons::Shape::Image, 20, QColor(Theme::Primary)));
    TranslatedProperty::bind(gallery, "text", QStringLiteral("从相册选择"));
    gallery->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px; border: none; font-size: 15px; }"));
    // The button finds its sheet through the content, as the sheet does not exist yet when the
    // button is built.
    connect(gallery, &QPushButton::clicked, content, [content] {
        if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(QStringLiteral("gallery"));
    });
    layout->addWidget(gallery);
    const QVariant chosen = co_await BottomSheet::open(this, content);
    co_return chosen.toString() == QLatin1String("gallery");
}

// An index outside the list means that there is no storage photo yet: permission and space are
// checked, the sheet asks, and pick() continues. Otherwise the photo is shown. The storage button
// stays enabled without the right to add, so that right must be checked here.
QCoro::Task<> ArchiveAlbum::openStorageLocation(int index)
{
    QPointer<ArchiveAlbum> self(this);
    const QList<Item> list = items();
    if (index < 0 || index >= list.size()) {
        if (!m_session || !m_session->hasPermission(QStringLiteral("equipment.image.add"))) {
            SnackBar::showMessage(this, QStringLiteral("当前账号没有添加档案照片的权限"));
            co_return;
        }
        // pick() would end silently on a full album, so the reason is given here. A storage photo
        // counts towards the same limit as the others.
        if (list.size() >= maxPhotos) {
            SnackBar::showMessage(this, QStringLiteral("照片已满 5 张，请由管理人员先删除一张普通照片再添加储存位置照片"));
            co_return;
        }
        const bool chosen = co_await askStorageSheet();
        if (!self || !chosen) co_return;
        co_await pick(kStorage);
        co_return;
    }
    // The strip moves first, so the album stands at this photo when the preview closes. The
    // preview uses the list copied at the start, which a reload cannot change.
    showIndex(index, true);
    co_await preview(list[index]);
}

// The item is taken by value, since the coroutine outlives the call and the caller's list. A
// waiting photo is read from its local file, as it may have no address on the backend yet.
QCoro::Task<> ArchiveAlbum::preview(Item item)
{
    const PhotoPreview::Source source =
        item.stored ? PhotoPreview::Source::network(absoluteUrl(item.stored->imageUrl, m_api ? m_api->options().backendOrigin : QString()))
                    : PhotoPreview::Source::file(item.localPath);
    co_await PhotoPreview::showPreview(this, m_api, source,
                                       item.isStorageLocation() ? QStringLiteral("储存位置照片") : QString());
}

QCoro::Task<bool> ArchiveAlbum::askDelete(EquipmentImageSummary image)
{
    QString title;
    QString message;
    if (m_kind == Kind::Material) {
        title = image.isStorageLocation() ? QStringLiteral("删除储存位置照片？") : QStringLiteral("删除档案照片？");
        // The name goes in as entered, without TemplateText::ui(), because it is a person's name
        // and not an interface text.
        message = TemplateText::fill(QStringLiteral("这张照片由 %1 添加，删除后相册将不再显示。"),
                                     image.addedByName);
    } else {
        title = QStringLiteral("删除设备图片？");
        message = TemplateText::fill(QStringLiteral("这张图片由 %1 添加。删除后设备相册将不再显示。"),
                                     image.addedByName);
    }
    const QVariant answer = co_await ModalBarrier::showDialog(this, new AlbumConfirmDialog(title, message, QStringLiteral("确认删除")),
                                                              [](int code) { return QVariant(code == QDialog::Accepted); });
    co_return answer.toBool();
}

// Hides the photo at once and then posts the deletion. If the post is answered or queued the photo
// stays hidden; after any other error it comes back with a message.
QCoro::Task<> ArchiveAlbum::remove(EquipmentImageSummary image)
{
    QPointer<ArchiveAlbum> self(this);
    if (m_busy) co_return;
    const bool yes = co_await askDelete(image);
    // m_busy is tested again because another write may have started while the question was open.
    if (!self || !yes || m_busy || !m_api) co_return;
    QPointer<ApiClient> api = m_api;
    // Set directly and not through setBusy(), so that one redraw covers both the lock and the
    // hidden photo.
    m_busy = true;
    m_hidden.insert(image.id);
    redraw();
    try {
        const Json named = namedForQueue(Json(), m_recordName);
        const Json answer = co_await api->postJson(deletePath(image.id), named);
        if (!self) co_return;
        if (m_kind == Kind::Material) {
            if (answer.is_array()) {
                QList<EquipmentImageSummary> list;
                for (const Json &item : answer)
                    list.append(EquipmentImageSummary::fromJson(item));
                m_stored = list;
            }
            co_await load(false);
            if (!self) co_return;
        } else if (answer.is_object()) {
            const EquipmentDetail record = EquipmentDetail::fromJson(answer);
            // Nothing is redrawn here; setBusy(false) at the end shows the new photos and status.
            m_stored = record.images;
            m_status = record.status;
            Q_EMIT recordRead(record);
            if (!self) co_return;
        }
        // The post can also return normally while the client is offline, and then the text must
        // not claim that the photo is already deleted.
        const bool offline = api && api->isOffline();
        SnackBar::showMessage(this, offline ? kDeleteQueued
                                            : (m_kind == Kind::Material ? QStringLiteral("档案照片已删除")
                                                                        : QStringLiteral("设备图片已删除")));
    } catch (const OfflineQueuedException &) {
        // The id stays in m_hidden, because the deletion is saved and will be sent later.
        if (self) SnackBar::showMessage(this, kDeleteQueued);
    } catch (...) {
        if (self) {
            m_hidden.remove(image.id);
            SnackBar::showMessage(this, failureText(std::current_exception()));
        }
    }
    if (self) setBusy(false);
}

// The picker returns bare file paths without a kind, so recovered photos are saved as general
// ones.
QCoro::Task<> ArchiveAlbum::recoverLostImage()
{
    QPointer<ArchiveAlbum> self(this);
    const QStringList files = co_await picker().retrieveLostImages();
    if (!self || files.isEmpty()) co_return;
    co_await saveFiles(files, kGeneral);
}

// The redraw is needed because the enabled state of the buttons is derived from m_busy there.
void ArchiveAlbum::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

// Creates one view per photo, but only when the photos or their order have changed. The prefixes
// keep a stored address apart from a local path: "r:/a" and "l:/a" are different pages.
void ArchiveAlbum::rebuildPages(const QList<Item> &list)
{
    QStringList keys;
    for (const Item &item : list)
        keys.append(item.stored ? QStringLiteral("r:") + item.stored->imageUrl : QStringLiteral("l:") + item.localPath);
    // redraw() runs on each change of page or busy state. Without this return it would load the
    // images anew each time and make the strip flicker.
    if (keys == m_pageKeys) return;
    m_pageKeys = keys;
    // The list is cleared right after the views are deleted, since placeOverlays() goes through
    // it. Deleting a widget also takes it out of its layout.
    qDeleteAll(m_pageViews);
    m_pageViews.clear();
    const QString origin = m_api ? m_api->options().backendOrigin : QString();
    for (int i = 0; i < list.size(); ++i) {
        auto *view = new NetworkImageView(m_pages);
        view->setObjectName(QStringLiteral("albumPage"));
        view->setFit(NetworkImageView::Fit::Cover);
        view->setPlaceInSeries(i, int(list.size()));
        if (list[i].stored) view->setUrl(absoluteUrl(list[i].stored->imageUrl, origin), m_api, kDecodeWidth);
        else view->setLocalFile(list[i].localPath, kDecodeWidth);
        // The handler keeps the position and looks up the photo on the click, so the preview gets
        // the current item. The bound covers a list that has become shorter.
        connect(view, &NetworkImageView::clicked, this, [this, i] {
            const QList<Item> now = items();
            if (i < now.size()) startDetached(preview(now[i]));
        });
        m_pages->layout()->addWidget(view);
        m_pageViews.append(view);
    }
    placeOverlays();
}

// Derives the whole display from the current state, so code that changes the state needs to call
// nothing else. The pages come first and the placing last, because the new texts change the size
// of the labels.
void ArchiveAlbum::redraw()
{
    const QList<Item> list = items();
    const int count = int(list.size());
    const int index = indexInView();
    rebuildPages(list);

    // The spinner appears only while there is nothing to show; a waiting photo is shown even
    // before the stored ones have been read.
    const bool showLoading = m_loading && count == 0;
    m_loadingView->setVisible(showLoading);
    m_empty->setVisible(!showLoading && count == 0);
    m_strip->setVisible(count > 0);
    // Points into the local list and is valid only within this method.
    const Item *inView = count > 0 ? &list[index] : nullptr;
    m_chip->setVisible(inView && inView->isStorageLocation());
    m_counter->setText(count == 0
                           ? QStringLiteral("0 / 5")
                           : TemplateText::fill(QStringLiteral("%1 / %2 · 最多 5 张"), index + 1, count));
    const bool canAdd = m_session && m_session->hasPermission(QStringLiteral("equipment.image.add"));
    const bool canDelete = m_session && m_session->hasPermission(QStringLiteral("equipment.image.delete"));
    // A waiting photo has no id on the backend, so it gets no delete button whatever the rights.
    m_delete->setVisible(inView && inView->stored && canDelete);
    m_delete->setEnabled(!m_busy);
    m_prev->setVisible(count > 1 && index > 0);
    m_next->setVisible(count > 1 && index < count - 1);

    // The pill is rebuilt on each redraw. The pointer is cleared at once, as placeOverlays() tests
    // it and no new pill follows for a material or a null status.
    delete m_statusPill;
    m_statusPill = nullptr;
    if (m_kind == Kind::Equipment && !m_status.isNull()) {
        const ColouredLabel label = equipmentStatusLabel(m_status);
        auto *pill = new StatusPill(label.text, label.colour, m_stripFrame);
        pill->setObjectName(QStringLiteral("albumStatus"));
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setOpaqueBase(true); // the strip is dark, a photo anything
        m_statusPill = pill;
        // A child created after its parent was shown stays hidden until it is shown itself.
        pill->show();
    }

    bool hasStorage = false;
    for (const Item &item : list)
        hasStorage = hasStorage || item.isStorageLocation();
    TranslatedProperty::bind(m_storageButton, "text",
                             hasStorage ? QStringLiteral("查看储存位置") : QStringLiteral("添加储存位置照片"));
    // Not tied to the right to add, because the same button opens an existing storage photo, which
    // needs no right here.
    m_storageButton->setEnabled(!m_busy);
    TranslatedProperty::bind(m_addButton, "text",
                             count < maxPhotos ? TemplateText::fill(QStringLiteral("相册添加 %1/5"), count)
                                               : QStringLiteral("已满 5 张"));
    const bool pickable = count < maxPhotos && !m_busy && canAdd;
    m_pickButton->setEnabled(pickable);
    m_addButton->setEnabled(pickable);

    // The right to delete is tested first, so an account with both rights reads the text for
    // managers.
    QString note;
    if (m_kind == Kind::Material)
        note = QStringLiteral("照片总数最多 5 张，其中最多 1 张为储存位置；所有人可添加，授权管理人员可删除。");
    else if (canDelete)
        note = QStringLiteral("所有人均可添加；管理人员可删除。设备图片最多 5 张。");
    else if (canAdd)
        note = QStringLiteral("你可以随时添加设备图片，最多 5 张；删除由授权管理人员处理。");
    else
        note = QStringLiteral("当前账号可查看设备图片，但没有新增或删除权限。");
    TranslatedProperty::bind(m_note, "text", note);
    placeOverlays();
}

// Places everything inside the frame by hand. It must run after a change of the frame's size, of
// the number of pages or of a label's text; it starts no animation and can be repeated freely.
void ArchiveAlbum::placeOverlays()
{
    const QRect area = m_stripFrame->rect();
    m_strip->setGeometry(area);
    m_empty->setGeometry(area);
    m_loadingView->setGeometry(area);
    // Before the first layout the frame may have no width, and a page must not become zero wide.
    const int pageWidth = std::max(1, area.width());
    for (NetworkImageView *view : std::as_const(m_pageViews))
        view->setFixedSize(pageWidth, area.height());
    // The pages must have their full width before the bar is set, since a value beyond its range
    // is cut. At a width of 360, three photos take 1080 and the third starts at 720.
    m_pages->setFixedSize(pageWidth * int(std::max<qsizetype>(1, m_pageViews.size())), area.height());
    // showIndex() starts the animation and then redraws, which leads here. Setting the bar now
    // would jump to the target and spoil the movement.
    if (m_scroll->state() != QAbstractAnimation::Running)
        m_strip->horizontalScrollBar()->setValue(indexInView() * pageWidth);
    // Each label is resized before it is moved, because the places at the right and bottom edges
    // depend on its size.
    m_chip->adjustSize();
    m_chip->move(12, 12);
    m_counter->adjustSize();
    m_counter->move(area.width() - m_counter->width() - 12, area.height() - m_counter->height() - 12);
    m_delete->move(area.width() - m_delete->width() - 12, 12);
    m_prev->move(12, (area.height() - m_prev->height()) / 2);
    m_next->move(area.width() - m_next->width() - 12, (area.height() - m_next->height()) / 2);
    if (m_statusPill) {
        m_statusPill->adjustSize();
        m_statusPill->move(12, area.height() - m_statusPill->height() - 12);
    }
    // The strip fills the frame and is a sibling of these widgets, so they are raised to stay
    // above the photos. The pill may be null.
    for (QWidget *w : {static_cast<QWidget *>(m_chip), static_cast<QWidget *>(m_counter), m_statusPill,
                       static_cast<QWidget *>(m_delete), static_cast<QWidget *>(m_prev), static_cast<QWidget *>(m_next)})
        if (w) w->raise();
}

// m_index takes the new value before the strip moves, so the arrows, the counter and the delete
// button refer to the target page at once.
void ArchiveAlbum::showIndex(int index, bool animated)
{
    const int count = int(items().size());
    if (count == 0) return;
    m_index = std::clamp(index, 0, count - 1);
    const int target = m_index * std::max(1, m_stripFrame->width());
    if (animated && m_strip->isVisible()) {
        // A running movement is stopped and the new one starts from where the strip stands, so
        // quick presses of an arrow flow into each other.
        m_scroll->stop();
        m_scroll->setStartValue(m_strip->horizontalScrollBar()->value());
        m_scroll->setEndValue(target);
        m_scroll->start();
    } else {
        m_strip->horizontalScrollBar()->setValue(target);
    }
    redraw();
}

void ArchiveAlbum::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool ArchiveAlbum::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed; the base class decides the result, so the frame still handles
    // its own resize.
    if (watched == m_stripFrame && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

} // namespace tavik
