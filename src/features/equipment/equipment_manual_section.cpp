/*
 * Shows the maintenance manuals of one equipment record and runs their upload, deletion and
 * opening. What is on screen is drawn from three pieces of state: the record last passed to
 * showRecord(), the uploads still in the client's queue, and the set of ids hidden because a
 * deletion is under way. Every change goes the same way: alter the state, then call redraw(),
 * which discards the widgets and builds them anew. Clicks start detached coroutines, and since the
 * panel can be destroyed during an await, each checks a QPointer to itself before touching members
 * again.
 */
#include "features/equipment/equipment_manual_section.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/async/async.h"
#include "l10n/template_text.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/tap_row.h"
#include "widgets/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Used both when the delete request returns while the client is offline and when it throws
// OfflineQueuedException, so the two cases read alike.
const QString kDeleteQueued = QStringLiteral("删除操作已保存，联网后自动同步");
// Entries must be lower case and without a dot: isAcceptedName() lowers the file name and adds the
// dot itself. The file dialog takes the same list, so filter and check agree.
const QStringList kExtensions = {QStringLiteral("pdf"),  QStringLiteral("doc"), QStringLiteral("docx"),
                                 QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("ppt"),
                                 QStringLiteral("pptx"), QStringLiteral("txt"), QStringLiteral("jpg"),
                                 QStringLiteral("jpeg"), QStringLiteral("png")};

// A style sheet colour from a QRgb. The mask drops the alpha byte and the padding keeps leading
// zeros, so 0xFF00000A becomes "#00000a".
QString hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Names and styles a label the caller has built, then hands it back. Callers so choose between
// Text for fixed wording and RawText for data such as file names.
QLabel *label(QLabel *l, const QString &name, const QString &style)
{
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// The icon of a stored manual by its name: PDF, picture or document.
KitIcons::Shape manualIcon(const QString &fileName)
{
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".pdf"))) return KitIcons::Shape::FactCheck;
    if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) || name.endsWith(QLatin1String(".png")))
        return KitIcons::Shape::Image;
    // Word, Excel, PowerPoint and text files end here, and so does a name without an extension.
    return KitIcons::Shape::RateReview;
}

// Only asks the question. remove() reads the result code, so nothing is deleted unless the dialog
// ends with accept().
class ManualDeleteDialog : public KitDialog {
public:
    explicit ManualDeleteDialog(const QString &fileName)
        : KitDialog(KitIcons::Shape::Close, 28, QColor(Theme::AlarmRed), QStringLiteral("删除维修手册？"))
    {
        setObjectName(QStringLiteral("manualDeleteDialog"));
        auto *text = new Text(
            TemplateText::fill(QStringLiteral("确定删除“%1”吗？操作会保留在系统日志中。"), fileName));
        text->setWordWrap(true);
        contentLayout()->addWidget(text);
        connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("manualDeleteCancel")),
                &QPushButton::clicked, this, &QDialog::reject);
        connect(addButton(QStringLiteral("删除"), ButtonVariant::Danger, QStringLiteral("manualDeleteConfirm")),
                &QPushButton::clicked, this, &QDialog::accept);
    }
};

} // namespace

EquipmentManualSection::EquipmentManualSection(ApiClient *api, SessionController *session, qint64 equipmentId,
                                               QWidget *parent)
    : QFrame(parent), m_api(api), m_session(session), m_equipmentId(equipmentId)
{
    setObjectName(QStringLiteral("equipmentManualSection"));
    setStyleSheet(QStringLiteral("QFrame#equipmentManualSection { background: white; border: 1px solid %1; border-radius: 16px; }")
                      .arg(hex(Theme::Line)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    // Has to be set before redraw(), which empties and refills this layout.
    m_list = layout;
    redraw();
    // The panel is already drawn at this point. Queued uploads and deletions appear once the reads
    // finish, whether or not showRecord() has been called by then.
    startDetached(loadPending());
}

// Describes the accepted files three ways: by extension, by MIME type and by uniform type
// identifier. pick() checks the chosen name again, so it does not depend on the dialog honouring
// the filter.
SystemFiles::TypeGroup EquipmentManualSection::typeGroup()
{
    return {QStringLiteral("设备维修手册"),
            kExtensions,
            {QStringLiteral("application/pdf"), QStringLiteral("application/msword"),
             QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
             QStringLiteral("image/jpeg"), QStringLiteral("image/png")},
            {QStringLiteral("com.adobe.pdf"), QStringLiteral("com.microsoft.word.doc"),
             QStringLiteral("org.openxmlformats.wordprocessingml.document"), QStringLiteral("public.plain-text"),
             QStringLiteral("public.image")}};
}

// Judges the name alone, not the content. The dot is part of the comparison: "Pump.PDF " passes
// after trimming and lowering, while "mypdf" and "pump.pdf.exe" do not.
bool EquipmentManualSection::isAcceptedName(const QString &fileName)
{
    const QString name = fileName.trimmed().toLower();
    for (const QString &extension : kExtensions)
        if (name.endsWith(QLatin1Char('.') + extension)) return true;
    return false;
}

// Units change at 1024 and 1,048,576 bytes. The upload limit of 15,728,640 gives "15.0 MB";
// 1,048,575 is still below the MB step and is rounded to "1024 KB".
QString EquipmentManualSection::fileSize(qint64 bytes)
{
    if (bytes >= 1'048'576) return QString::number(double(bytes) / 1'048'576.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024) return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

// Replaces only the record. The hidden ids stay, so a manual whose deletion is still queued does
// not come back when the server's list still contains it.
void EquipmentManualSection::showRecord(const EquipmentDetail &detail)
{
    m_detail = detail;
    redraw();
}

// Waiting and failed uploads count as well as stored manuals that are not hidden. With 3 queued,
// 10 stored and 2 of those hidden, the result is 11.
int EquipmentManualSection::visibleCount() const
{
    int count = int(m_pending.size());
    if (m_detail)
        for (const EquipmentManualSummary &m : m_detail->manuals)
            count += m_hidden.contains(m.id) ? 0 : 1;
    return count;
}

// Decides the state of the upload button and is asked again in pick(). At 19 visible manuals one
// more is allowed, at 20 none. A session that no longer exists counts as no permission.
bool EquipmentManualSection::canUpload() const
{
    return m_session && m_session->canAddEquipmentManuals() && !m_busy && visibleCount() < maxManuals;
}

// Reads both queue lists before changing any member, so the uploads and the hidden ids are updated
// together in one redraw. The client is checked again between the reads because it may go away
// during the first.
QCoro::Task<> EquipmentManualSection::loadPending()
{
    QPointer<EquipmentManualSection> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    const QList<PendingEquipmentManual> pending = co_await api->pendingEquipmentManuals(m_equipmentId);
    if (!self || !api) co_return;
    const QSet<qint64> deletions = co_await api->pendingEquipmentManualDeletionIds(m_equipmentId);
    if (!self) co_return;
    m_pending = pending;
    // Adds to the set instead of replacing it. An id hidden by remove() may no longer be in the
    // queue while the current record still lists the manual, and replacing the set would bring its
    // tile back.
    m_hidden.unite(deletions);
    redraw();
    Q_EMIT settled();
}

// Takes one file from the dialog to the upload queue. The name and size checks come before the
// busy flag is set, so a refused file leaves the panel as it was.
QCoro::Task<> EquipmentManualSection::pick()
{
    QPointer<EquipmentManualSection> self(this);
    if (!canUpload()) co_return;
    const std::optional<QString> chosen = co_await files().pickFile(this, typeGroup());
    // No value means that the dialog was closed without a choice, which ends the upload without a
    // message.
    if (!self || !chosen) co_return;
    const QFileInfo info(*chosen);
    const QString name = info.fileName().trimmed();
    if (!isAcceptedName(name)) {
        SnackBar::showMessage(this, QStringLiteral("暂不支持这种文件格式"));
        co_return;
    }
    // QFileInfo reports 0 for a file that does not exist, so one removed since it was chosen is
    // refused here too.
    const qint64 size = info.size();
    if (size <= 0) {
        SnackBar::showMessage(this, QStringLiteral("选择的维修手册是空文件"));
        co_return;
    }
    // The limit itself is allowed: 15,728,640 bytes pass, one byte more does not.
    if (size > maxManualBytes) {
        SnackBar::showMessage(this, QStringLiteral("单份维修手册不能超过 15MB"));
        co_return;
    }
    QPointer<ApiClient> api = m_api;
    // The busy flag is tested again because another upload may have started while this file dialog
    // was open.
    if (!api || m_busy) co_return;
    m_busy = true;
    redraw();
    try {
        // Empty when no record has been shown yet; the upload does not wait for one.
        const QString recordName = m_detail ? m_detail->name : QString();
        const QueuedWriteOutcome outcome =
            co_await api->postEquipmentManual(m_equipmentId, name, info.absoluteFilePath(), size, recordName);
        if (!self) co_return;
        // Runs while m_busy is still set, so the redraw inside it shows the new queue entry and
        // keeps the upload button disabled.
        co_await loadPending();
        if (!self) co_return;
        Q_EMIT recordReloadRequested();
        // The message follows what became of this upload's own queue row.
        QString message;
        // A failed queue row is tested first, then a waiting one; anything else is reported as
        // uploaded. A failure without an error text points to the sync centre.
        if (outcome.isFailed())
            message = TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(outcome.lastError.value_or(QStringLiteral("请到离线同步中心重试"))));
        else if (outcome.isWaiting())
            message = QStringLiteral("维修手册已保存在本机，联网后自动上传");
        else
            message = QStringLiteral("维修手册已上传");
        SnackBar::showMessage(this, message);
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    // Reached after success and after a caught failure alike, so the button and the spinner return
    // to normal in both cases.
    if (!self) co_return;
    m_busy = false;
    redraw();
}

// Takes the manual by value: the coroutine outlives the click, and the redraw below disposes of
// the tile whose handler held the original.
QCoro::Task<> EquipmentManualSection::remove(EquipmentManualSummary manual)
{
    QPointer<EquipmentManualSection> self(this);
    const QVariant answer = co_await ModalBarrier::showDialog(this, new ManualDeleteDialog(manual.fileName),
                                                              [](int code) { return QVariant(code == QDialog::Accepted); });
    // A QVariant without a value converts to false, so anything but a confirmed answer leaves the
    // manual alone.
    if (!self || !answer.toBool() || !m_api) co_return;
    QPointer<ApiClient> api = m_api;
    // The tile disappears before the server answers. Only the last handler below takes this back.
    m_hidden.insert(manual.id);
    redraw();
    try {
        const Json named = namedForQueue(Json(), manual.fileName);
        co_await api->postJson(QStringLiteral("/api/v1/equipment/%1/manuals/%2/delete").arg(m_equipmentId).arg(manual.id),
                               named);
        if (!self) co_return;
        // A normal return does not prove that the server has deleted the manual, so the connection
        // state picks the message.
        SnackBar::showMessage(this, api && api->isOffline() ? kDeleteQueued : QStringLiteral("维修手册已删除"));
    } catch (const OfflineQueuedException &) {
        // The deletion is kept for later, so the id stays hidden. This handler has to stand before
        // the general one, which would show the manual again.
        if (self) SnackBar::showMessage(this, kDeleteQueued);
    } catch (...) {
        if (!self) co_return;
        // The request failed without being queued: the manual still exists, so its tile returns
        // together with the error.
        m_hidden.remove(manual.id);
        redraw();
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

QCoro::Task<> EquipmentManualSection::open(EquipmentManualSummary manual)
{
    QPointer<EquipmentManualSection> self(this);
    // One manual opens at a time in the whole section; a click on another one meanwhile does
    // nothing.
    if (m_opening || !m_api) co_return;
    QPointer<ApiClient> api = m_api;
    // storedTile() compares this id with its own to draw the spinner on the right tile, so it must
    // be set before the redraw.
    m_opening = manual.id;
    redraw();
    try {
        const QString path = co_await api->downloadEquipmentManual(manual.id, manual.fileUrl, manual.fileName);
        if (!self) co_return;
        // Only documents of the accepted types go to the system: a name the backend gave could
        // otherwise start a program.
        if (!isAcceptedName(manual.fileName) || !isAcceptedName(QFileInfo(path).fileName())) {
            SnackBar::showMessage(this, QStringLiteral("暂不支持这种文件格式"));
        } else {
            const SystemFiles::OpenResult result = co_await files().openFile(path, manual.contentType.value_or(QString()));
            // The panel may have been destroyed while the system opened the file, hence the second
            // check. The fallback text covers a failure that brings no message.
            if (self && !result.done)
                SnackBar::showMessage(this, result.message.isEmpty() ? QStringLiteral("本机没有可打开该手册的应用") : result.message);
        }
    } catch (...) {
        if (self) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Clears the mark after an opened, refused or failed manual alike; left set, it would block
    // all further opening.
    m_opening.reset();
    redraw();
}

// An upload from the local queue. It has no click action or delete button, since the manual has no
// tile of the stored kind yet.
QWidget *EquipmentManualSection::pendingTile(const PendingEquipmentManual &manual)
{
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("manualPending"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    const bool failed = manual.status == QLatin1String("FAILED");
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(failed ? KitIcons::Shape::Bug : KitIcons::Shape::CloudUpload, 24,
                                   failed ? QColor(Theme::AlarmRed) : QColor(0xF5, 0x7C, 0x00))
                        .pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *title = label(new RawText(manual.fileName), QStringLiteral("manualPendingTitle"),
                        QStringLiteral("font-weight: 700; color: %1;").arg(hex(Theme::Ink)));
    texts->addWidget(title);
    const QString subtitle = failed ? TemplateText::fill(QStringLiteral("同步失败 · %1"), TemplateText::ui(manual.lastError.value_or(QString())))
                                    : TemplateText::fill(QStringLiteral("等待上传 · %1 · 联网后自动同步"),
                                                         fileSize(manual.fileSizeBytes));
    // With no error text the filled template would end right after the separator, so a failed row
    // without one gets this complete sentence.
    const QString failedFallback = QStringLiteral("同步失败 · 请到离线同步中心重试");
    texts->addWidget(label(new Text(failed && manual.lastError.value_or(QString()).isEmpty() ? failedFallback : subtitle),
                           QStringLiteral("manualPendingSubtitle"),
                           QStringLiteral("color: %1; font-size: 12px;").arg(failed ? hex(Theme::AlarmRed) : hex(Theme::Muted))));
    row->addLayout(texts, 1);
    row->addWidget(new StatusPill(QStringLiteral("本机"), QColor(0xF5, 0x7C, 0x00)), 0, Qt::AlignVCenter);
    return tile;
}

QWidget *EquipmentManualSection::storedTile(const EquipmentManualSummary &manual)
{
    auto *tile = new TapRow(QStringLiteral("manualTile"));
    tile->setProperty("manualId", manual.id);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    auto *icon = new QLabel;
    icon->setPixmap(KitIcons::icon(manualIcon(manual.fileName), 24, QColor(Theme::Primary)).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *title = label(new RawText(manual.fileName), QStringLiteral("manualTitle"),
                        QStringLiteral("font-weight: 700; color: %1;").arg(hex(Theme::Ink)));
    ElideFilter::install(title, 2);
    texts->addWidget(title);
    // The upload time is shown in the computer's time zone. The size is added only when known, and
    // a description goes on a line of its own.
    QString subtitle = manual.uploadedByName + QStringLiteral(" · ") +
                       manual.uploadedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (manual.fileSizeBytes) subtitle += QStringLiteral(" · ") + fileSize(*manual.fileSizeBytes);
    if (manual.description && !manual.description->isEmpty()) subtitle += QLatin1Char('\n') + *manual.description;
    texts->addWidget(label(new RawText(subtitle), QStringLiteral("manualSubtitle"),
                           QStringLiteral("color: %1; font-size: 12px;").arg(hex(Theme::Muted))));
    row->addLayout(texts, 1);
    // An empty optional equals no id, so no tile shows the spinner while nothing is being opened.
    if (m_opening == manual.id) {
        auto *spinner = new CircularProgressIndicator(18);
        spinner->setObjectName(QStringLiteral("manualOpening"));
        row->addWidget(spinner, 0, Qt::AlignVCenter);
    } else {
        auto *download = new QLabel;
        download->setPixmap(KitIcons::icon(KitIcons::Shape::Download, 20, QColor(Theme::Muted)).pixmap(20, 20));
        row->addWidget(download, 0, Qt::AlignVCenter);
    }
    if (m_session && m_session->canDeleteEquipmentManuals()) {
        auto *del = new QToolButton;
        del->setObjectName(QStringLiteral("manualDelete"));
        del->setAutoRaise(true);
        del->setIcon(KitIcons::icon(KitIcons::Shape::Close, 18, QColor(Theme::AlarmRed)));
        TranslatedProperty::bind(del, "toolTip", QStringLiteral("删除维修手册"));
        // Captures a copy, because the reference passed in points into a list local to redraw()
        // and is gone by the time of a click.
        connect(del, &QToolButton::clicked, this, [this, manual] { startDetached(remove(manual)); });
        row->addWidget(del, 0, Qt::AlignVCenter);
    }
    connect(tile, &TapRow::clicked, this, [this, manual] {
        if (!m_opening) startDetached(open(manual));
    });
    return tile;
}

// Rebuilds the whole panel from the current members, so callers change state first and redraw
// afterwards. Widget pointers from before the call must not be kept.
void EquipmentManualSection::redraw()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A tile may be the sender of the running signal.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget,
        // which is why the two are disposed of separately.
        delete item;
    }
    auto *header = new QHBoxLayout;
    auto *title = new Text(QStringLiteral("设备维修手册"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(hex(Theme::Ink)));
    ElideFilter::install(title, 2); // wraps beside the upload button instead of widening the page
    header->addWidget(title, 1);
    auto *upload = new QPushButton;
    upload->setObjectName(QStringLiteral("manualUpload"));
    upload->setFlat(true);
    TranslatedProperty::bind(upload, "text", QStringLiteral("上传手册"));
    upload->setIcon(KitIcons::icon(KitIcons::Shape::CloudUpload, 18, QColor(Theme::Primary)));
    upload->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; } QPushButton:disabled { color: #9AAABB; }")
                              .arg(hex(Theme::Primary)));
    upload->setEnabled(canUpload());
    connect(upload, &QPushButton::clicked, this, [this] { startDetached(pick()); });
    header->addWidget(upload);
    if (m_busy) {
        auto *spinner = new CircularProgressIndicator(16);
        spinner->setObjectName(QStringLiteral("manualUploading"));
        header->addWidget(spinner);
        upload->setIcon(QIcon());
    }
    // The header row is wrapped in a widget because the clearing loop above only disposes of items
    // that hold one. Added as a bare layout, its title and button would stay behind on the next
    // redraw.
    auto *headerWidget = new QWidget;
    headerWidget->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    m_list->addWidget(headerWidget);
    m_upload = upload;

    m_list->addWidget(label(new Text(QStringLiteral("支持 PDF、Word、Excel、PPT、文本和图片；单份不超过 15MB。文件首次打开后会保存在本机，断网时也能查看。")),
                            QStringLiteral("manualHint"), QStringLiteral("color: %1; font-size: 12px;").arg(hex(Theme::Muted))));
    // Filtered up front because the empty notice depends on it: a record whose only manuals are
    // all hidden, with no queued upload and no old address, counts as empty.
    QList<EquipmentManualSummary> stored;
    if (m_detail)
        for (const EquipmentManualSummary &m : m_detail->manuals)
            if (!m_hidden.contains(m.id)) stored.append(m);
    const QString legacy = m_detail ? m_detail->manualUrl.value_or(QString()) : QString();
    if (stored.isEmpty() && m_pending.isEmpty() && legacy.isEmpty()) {
        auto *empty = label(new Text(QStringLiteral("暂未上传维修手册")), QStringLiteral("manualEmpty"),
                            QStringLiteral("color: %1; padding: 12px;").arg(hex(Theme::Muted)));
        empty->setAlignment(Qt::AlignCenter);
        m_list->addWidget(empty);
    }
    // The old address is displayed as text only and does not count towards the limit of manuals.
    if (!legacy.isEmpty()) {
        m_list->addWidget(label(new Text(QStringLiteral("历史厂家手册地址")), QStringLiteral("manualLegacyTitle"),
                                QStringLiteral("font-weight: 600;")));
        auto *url = label(new RawText(legacy), QStringLiteral("manualLegacyUrl"),
                          QStringLiteral("color: %1; font-size: 12px;").arg(hex(Theme::Muted)));
        ElideFilter::install(url, 2);
        m_list->addWidget(url);
    }
    // Queued uploads come before the stored manuals.
    for (const PendingEquipmentManual &m : std::as_const(m_pending))
        m_list->addWidget(pendingTile(m));
    for (const EquipmentManualSummary &m : std::as_const(stored))
        m_list->addWidget(storedTile(m));
}

} // namespace tavik
