/*
 * Shows one equipment record as a scrolling page of cards and runs the actions started from it.
 * Three loads fill it: the record, its related materials, and the procurement overview, which
 * needs an id from the record and so waits for it. The loads store their results in members and
 * call rebuild(), which makes the content anew from them and carries over the gallery and the
 * manual section. Actions are coroutines started detached: they open a page, dialog or sheet, and
 * some then show a returned record or start loads again. Page state is touched after a wait only
 * behind a guard or ticket check.
 */
#include "features/equipment/equipment_detail_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/failure_text.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/async/async.h"
#include "widgets/focus_carry.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/app_bar_title.h"
#include "widgets/archive_glyphs.h"
#include "widgets/archive_label_payloads.h"
#include "widgets/caption_column.h"
#include "widgets/archive_labels.h"
#include "widgets/archive_text.h"
#include "features/equipment/equipment_detail_texts.h"
#include "features/equipment/equipment_form_page.h"
#include "features/equipment/equipment_gallery.h"
#include "features/equipment/equipment_manual_section.h"
#include "widgets/equipment_ui_kit.h"
#include "features/equipment/operating_hours_dialog.h"
#include "widgets/relation_candidate_sheet.h"
#include "widgets/scroll_keeper.h"
#include "widgets/tap_row.h"
#include "features/maintenance/maintenance_order_detail_page.h"
#include "features/maintenance/new_order_page.h"
#include "features/procurement/new_material_request_page.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/material_archive_detail_page.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/archive_procurement_section.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/elide_filter.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/order_status_label.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QDateTime>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The location section lists at most this many moves, taken from the front of the history: with 11
// moves the last 3 get no line.
constexpr int kMovementsShown = 8;
const QColor kSectionBorder(0xD9, 0xE5, 0xEE);

// Masks off the alpha byte and pads to six digits, because a style sheet colour needs its full
// width: 0xFF00865F becomes "#00865f".
QString hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// An interface text in the language of the place it is shown.
QString translated(const QWidget *place, const QString &source)
{
    return TranslationRuntime::translate(source, LocaleScope::localeAt(place));
}

// Hands back the label's own type, so callers can go on using it as Text or RawText. The label is
// transparent to the mouse, so a press on it goes to the row under it. The style sheet is set
// whole here; a caller that wants more must append to it, as headerCard() does for the approval
// note.
template <typename Label>
Label *styled(Label *label, double size, int weight, QRgb colour, const QString &name = {})
{
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Takes interface words in their Chinese source form. Record data, and lines that were already
// translated and joined, go through raw() instead.
Text *text(const QString &source, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {})
{
    return styled(new Text(source), size, weight, colour, name);
}

RawText *raw(const QString &value, double size, int weight = 400, QRgb colour = Theme::Ink, const QString &name = {})
{
    return styled(new RawText(value), size, weight, colour, name);
}

// A text button with a plus sign at the right of a section title.
QPushButton *plusButton(const QString &source, const QString &name)
{
    // The plus sign belongs to the bound source, so the text to translate is the sign and the
    // words together, not the bare words.
    auto *b = new QPushButton;
    b->setObjectName(name);
    TranslatedProperty::bind(b, "text", QStringLiteral("＋ ") + source);
    Theme::setButtonVariant(b, ButtonVariant::Text);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A row that holds widgets and opens something when tapped.
TapRow *lineButton(const QString &name)
{
    // Callers cast layout() back to QHBoxLayout to add widgets with stretch and alignment, so the
    // row has to keep this type of layout.
    auto *b = new TapRow(name);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(6, 7, 6, 7);
    row->setSpacing(10);
    return b;
}

QLabel *chevron()
{
    auto *l = new QLabel;
    l->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, QColor(Theme::Muted)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A round badge with a glyph on a tint of its colour.
QLabel *badge(const QPixmap &glyph, const QColor &colour, int size = 38)
{
    auto *l = new QLabel;
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    QColor tint = colour;
    tint.setAlphaF(0.12);
    // Half the side as radius turns the square into a circle: 38 gives 19. The colour is written
    // with HexArgb because the plain name() would drop the alpha and leave a solid disc.
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(tint.name(QColor::HexArgb)).arg(size / 2));
    l->setPixmap(glyph);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A wrench drawn for the maintenance history badges.
QPixmap wrenchGlyph(const QColor &colour)
{
    // 40 by 40 pixels at a ratio of 2 give a drawing area of 20 by 20, so the coordinates below
    // stay under 20 and the lines are sharp on dense screens.
    QPixmap pm(40, 40);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(5, 15), QPointF(11.5, 8.5));
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
    // at 135 degrees and sweeps 270, which leaves the quarter between 45 and 135 degrees, the top,
    // open as the jaw.
    p.drawArc(QRectF(9.5, 2.5, 8, 8), 135 * 16, 270 * 16);
    return pm;
}

// The widget always carries a QVBoxLayout. Callers rely on that when they cast layout() to add
// stretches, aligned widgets or nested layouts.
QWidget *vbox(int spacing = 8, const QMargins &margins = {})
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    return w;
}

// A white card with a thin blue-grey border: a bold title, an optional control at the right,
// the child below.
QWidget *section(QWidget *child, const QString &title, QWidget *trailing, const QString &name)
{
    auto *card = new QFrame;
    // The style sheet selects the card by this name, so the border and radius do not spread to
    // frames inside it. The name must therefore be usable as a selector.
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 16px; }")
                            .arg(name, kSectionBorder.name()));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    Text *heading = text(title, 16, 700, Theme::Ink, name + QStringLiteral("Title"));
    ElideFilter::install(heading, 2); // a long title wraps beside the section's button, never widens the page
    head->addWidget(heading, 1);
    // Null when the section has no action, or when the user lacks the permission for it.
    if (trailing) head->addWidget(trailing, 0, Qt::AlignVCenter);
    layout->addLayout(head);
    // The child must already hold its rows when it comes here: the loop below finds the captions
    // by object name, and a row added later would not be lined up.
    layout->addWidget(child);
    // The captions of the section's rows line up.
    for (QLabel *caption : child->findChildren<QLabel *>(QStringLiteral("detailRowCaption")))
        CaptionColumn::of(child)->add(caption);
    return card;
}

QWidget *detailRow(const QString &label, QWidget *value)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(8);
    // The object name is what section() searches for when it lines the captions up. A caption with
    // another name would keep its own width.
    Text *caption = text(label, 13, 400, Theme::Muted, QStringLiteral("detailRowCaption"));
    l->addWidget(caption, 0, Qt::AlignTop);
    l->addWidget(value, 1);
    return row;
}

// A row whose value is data, or an interface word when the value is absent.
QWidget *detailRow(const QString &label, const std::optional<QString> &value, const QString &absent)
{
    // Only a missing value counts as absent; a string that is present but empty shows as an empty
    // label. A plain QString argument converts to a filled optional, so the absent text passed
    // along with it goes unused.
    QLabel *v = value ? static_cast<QLabel *>(raw(*value, 13, 600)) : static_cast<QLabel *>(text(absent, 13, 600));
    return detailRow(label, v);
}

QWidget *quickSpec(const QString &label, QLabel *value)
{
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("quickSpec"));
    tile->setStyleSheet(QStringLiteral("QFrame#quickSpec { background: #F2F7FB; border-radius: 12px; }"));
    auto *l = new QVBoxLayout(tile);
    l->setContentsMargins(10, 9, 10, 9);
    l->setSpacing(2);
    // Sets the size here for whatever label type the caller brings. The value is held to one line
    // and elided, while the caption under it may wrap.
    Theme::setTextSize(value, 15, 700);
    ElideFilter::install(value, 1);
    l->addWidget(value);
    QLabel *caption = text(label, 11, 400, Theme::Muted);
    caption->setWordWrap(true);
    l->addWidget(caption);
    return tile;
}

QLabel *tag(QLabel *label)
{
    // Replaces any style the label had, so a caller that wants its own colours must set them after
    // this call.
    label->setStyleSheet(QStringLiteral("color: #2479F2; background: #E8F3FF; border-radius: 9px; padding: 3px 9px;"));
    Theme::setTextSize(label, 12, 500);
    ElideFilter::installOnTag(label);
    return label;
}

QWidget *progress()
{
    QWidget *box = vbox(0, QMargins(0, 16, 0, 16));
    static_cast<QVBoxLayout *>(box->layout())->addWidget(new CircularProgressIndicator(28), 0, Qt::AlignHCenter);
    return box;
}

QWidget *sheetHeading(const QString &title, bool rawTitle, const QString &line)
{
    QWidget *box = vbox(3, QMargins(6, 0, 6, 8));
    // A raw title is for text that holds a record's name or was translated before. The cast gives
    // both branches one pointer type, which the conditional needs.
    box->layout()->addWidget(rawTitle ? static_cast<QWidget *>(raw(title, 17, 700)) : text(title, 17, 700));
    if (!line.isEmpty()) box->layout()->addWidget(text(line, 12, 400, Theme::Muted));
    return box;
}

// Fills the colour and leaves the text empty, as historySection() reads nothing but the colour. A
// priority not named here, an empty one included, gets the grey at the end.
ColouredLabel priorityBadgeColour(const QString &priority)
{
    if (priority == QLatin1String("URGENT")) return {{}, QColor(0xD3, 0x2F, 0x2F)};
    if (priority == QLatin1String("HIGH")) return {{}, QColor(0xF5, 0x7C, 0x00)};
    if (priority == QLatin1String("NORMAL")) return {{}, QColor(0x07, 0x86, 0x5F)};
    return {{}, QColor(0x60, 0x7D, 0x8B)};
}

// A rebuilt block leaves the tree at once and is deleted later: one of its buttons may be
// the sender of the running signal.
void retire(QWidget *old)
{
    // Null is allowed because rebuild() hands in the bottom bar and the old body without asking
    // whether there was one.
    if (!old) return;
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

QString offlineText()
{
    return QStringLiteral("当前处于离线状态，操作已保存，将在联网后自动同步");
}

} // namespace

// Builds the fixed frame once: the app bar, a stack of loading, error and content views, and a
// slot below for the action bar. What depends on the record is left to rebuild(), which picks one
// of the three views and fills the slot.
EquipmentDetailPage::EquipmentDetailPage(qint64 equipmentId, SessionController *session, ApiClient *api,
                                         QWidget *parent)
    : QWidget(parent), m_equipmentId(equipmentId), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("equipmentDetailPage"));
    // Without this attribute a subclass of QWidget does not paint the background that its style
    // sheet asks for.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#equipmentDetailPage { background: %1; }").arg(hex(Theme::PageBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_edit = new QToolButton;
    m_edit->setObjectName(QStringLiteral("equipmentEdit"));
    m_edit->setAutoRaise(true);
    m_edit->setIcon(AppIcons::icon(AppIcons::Shape::Edit, 22, QColor(Theme::Ink)));
    m_edit->setIconSize(QSize(22, 22));
    TranslatedProperty::bind(m_edit, "toolTip", QStringLiteral("编辑设备档案"));
    // A click handler cannot wait for a coroutine, so this and the other actions are started
    // detached and have to deal with failures and a vanished page by themselves.
    connect(m_edit, &QToolButton::clicked, this, [this] { startDetached(editEquipment()); });
    m_print = new QToolButton;
    m_print->setObjectName(QStringLiteral("equipmentPrint"));
    m_print->setAutoRaise(true);
    m_print->setIcon(KitIcons::icon(KitIcons::Shape::QrCode, 22, QColor(Theme::Ink)));
    m_print->setIconSize(QSize(22, 22));
    TranslatedProperty::bind(m_print, "toolTip", QStringLiteral("生成条码或调用打印机"));
    connect(m_print, &QToolButton::clicked, this, [this] { startDetached(showEquipmentQr()); });
    m_appBar = new OpsAppBar(QStringLiteral("设备详情"), QString(), {m_edit, m_print});
    layout->addWidget(m_appBar);

    m_body = new QStackedWidget;
    m_loadingView = vbox();
    m_loadingView->setObjectName(QStringLiteral("equipmentLoading"));
    // One part of the free height goes above the spinner and two parts below, which puts it about
    // a third of the way down. The error view uses the same split.
    static_cast<QVBoxLayout *>(m_loadingView->layout())->addStretch(1);
    static_cast<QVBoxLayout *>(m_loadingView->layout())->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(m_loadingView->layout())->addStretch(2);
    m_body->addWidget(m_loadingView);
    // Stays empty until rebuild() has a failure to show, and is filled anew each time.
    m_errorView = vbox(12);
    m_errorView->setObjectName(QStringLiteral("equipmentError"));
    m_body->addWidget(m_errorView);
    m_contentArea = new QScrollArea;
    m_contentArea->setObjectName(QStringLiteral("equipmentContent"));
    m_contentArea->setFrameShape(QFrame::NoFrame);
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_body->addWidget(m_contentArea);
    layout->addWidget(m_body, 1);
    m_bottomSlot = new QVBoxLayout;
    m_bottomSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bottomSlot);

    // load() runs up to its first wait within this call, and it calls rebuild(), so the widgets
    // above must exist by now. It comes first because a running request leaves m_detailLoading
    // set, which makes startOverviewLoad() queue the overview instead of asking for it without a
    // record.
    startDetailLoad();
    startMaterialsLoad();
    startOverviewLoad();
}

// May be called while an earlier detail load still runs. Each load takes a ticket at its start and
// gives up at the next check once that ticket no longer holds.
void EquipmentDetailPage::startDetailLoad()
{
    startDetached(load());
}

void EquipmentDetailPage::startMaterialsLoad()
{
    startDetached(loadProcurementMaterials());
}

void EquipmentDetailPage::startOverviewLoad()
{
    // Set before the choice below, so the card shows progress even while the overview is only
    // queued. The queue is emptied by load() when it settles or by showDetail(), whichever comes
    // first.
    m_overviewLoading = true;
    m_overviewError.reset();
    // The overview follows the record: a running load of it is waited for.
    if (m_detailLoading) {
        m_overviewAfterDetail = true;
        // An overview load already under way was based on the record before this one, so its
        // answer must not reach the card.
        m_overviewLoads.cancel();
        return;
    }
    startDetached(loadProcurementOverview());
}

// Fetches the record and ends with exactly one of m_detail and m_detailError set. A missing API is
// thrown into the same catch as a failed request and so reaches the error view as text. Once the
// ticket has lapsed the function leaves without touching any state, m_detailLoading included,
// because that state then belongs to whoever ended the ticket.
QCoro::Task<> EquipmentDetailPage::load()
{
    PageGuard<EquipmentDetailPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_detailLoads.begin();
    m_detailLoading = true;
    m_detailError.reset();
    // m_detail is still the previous record here. On a reload the app bar keeps its name and the
    // bottom bar stays, while the body turns to the loading view.
    rebuild();
    std::optional<EquipmentDetail> detail;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/equipment/") + QString::number(m_equipmentId));
        if (!ticket) co_return;
        // Tested before parsing, so that a list or a null in the answer gives this message and not
        // a parser's.
        if (!answer.is_object()) throw ApiException(500, QStringLiteral("设备档案格式错误"));
        detail = EquipmentDetail::fromJson(answer);
    } catch (...) {
        if (!ticket) co_return;
        m_detailError = failureText(std::current_exception());
    }
    if (!ticket) co_return;
    // Cleared before rebuild(), which would otherwise go on showing the loading view.
    m_detailLoading = false;
    m_detail = detail; // after a failure no record is at hand
    rebuild();
    Q_EMIT detailSettled();
    // A receiver of the signal may have closed the page, so the guard is asked again before any
    // member is read.
    if (!guard) co_return;
    // The overview held back by startOverviewLoad() runs now, after a failed detail load too: it
    // then finds no record and reports the record's failure as its own. The flag is cleared first
    // so that the overview starts once.
    if (m_overviewAfterDetail) {
        m_overviewAfterDetail = false;
        startDetached(loadProcurementOverview());
    }
}

// Puts a record on the page that is already at hand, from an action's answer, the edit form or the
// gallery. Cancelling the running load keeps its answer from replacing this record. As that load
// then does not reach its own end, the loading flag has to be cleared and the waiting overview
// started here.
void EquipmentDetailPage::showDetail(EquipmentDetail detail)
{
    m_detailLoads.cancel();
    m_detailLoading = false;
    m_detailError.reset();
    m_detail = std::move(detail);
    rebuild();
    if (m_overviewAfterDetail) {
        m_overviewAfterDetail = false;
        startDetached(loadProcurementOverview());
    }
}

// Fills m_materials for the related section and the procurement sheet. The request uses the
// equipment id the page was opened with and nothing from the record, so this load runs beside the
// detail load and may end before or after it.
QCoro::Task<> EquipmentDetailPage::loadProcurementMaterials()
{
    PageGuard<EquipmentDetailPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_materialLoads.begin();
    m_materialsLoading = true;
    m_materialsError.reset();
    // Without a record there is no section that could show the progress, and the page is on its
    // loading or error view.
    if (m_detail) rebuild();
    QList<EquipmentProcurementMaterial> list;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/procurement/equipment/") +
                                                    QString::number(m_equipmentId) + QStringLiteral("/materials"));
        if (!ticket) co_return;
        if (!answer.is_array()) throw ApiException(500, QStringLiteral("关联档案格式错误"));
        for (const Json &item : answer)
            list.append(EquipmentProcurementMaterial::fromJson(item));
    } catch (...) {
        if (!ticket) co_return;
        m_materialsError = failureText(std::current_exception());
    }
    if (!ticket) co_return;
    m_materialsLoading = false;
    // The list may be half filled when an entry fails to parse: if the third of five throws, two
    // are in it. A failure therefore discards it whole.
    m_materials = m_materialsError ? QList<EquipmentProcurementMaterial>() : list;
    rebuild();
    Q_EMIT materialsSettled();
    if (!guard) co_return;
    // A sheet asked for during the load opens now. After a failure the same call shows the error
    // in a snack bar instead. The flag is cleared first, so one request opens one sheet.
    if (m_sheetAfterMaterials) {
        m_sheetAfterMaterials = false;
        startDetached(openProcurementSheet());
    }
}

// Asks for the procurement overview of the archive that the record is linked to. A record without
// a catalogue material id sends no request and ends with neither overview nor error, which
// procurementCard() shows as an archive without a mapping.
QCoro::Task<> EquipmentDetailPage::loadProcurementOverview()
{
    PageGuard<EquipmentDetailPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_overviewLoads.begin();
    m_overviewLoading = true;
    m_overviewError.reset();
    if (m_detail) rebuild();
    std::optional<ArchiveProcurementOverview> overview;
    try {
        // Without a record the card would have nothing to ask for. The detail load's own failure
        // is passed on, and the fixed text serves only when there is none.
        if (!m_detail) throw ApiException(404, m_detailError.value_or(QStringLiteral("设备档案不存在")));
        if (m_detail->catalogMaterialId) {
            if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
            const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/procurement/archives/") +
                                                        QString::number(*m_detail->catalogMaterialId) +
                                                        QStringLiteral("/procurement-overview"));
            if (!ticket) co_return;
            overview = ArchiveProcurementOverview::fromJson(answer);
        }
    } catch (...) {
        if (!ticket) co_return;
        m_overviewError = failureText(std::current_exception());
    }
    if (!ticket) co_return;
    m_overviewLoading = false;
    m_overview = overview;
    rebuild();
}

// Brings the page in line with the members and changes none of the loaded data, so it can be
// called after any change of state. The loading flag is tested before the record: during a reload
// m_detail still holds the old record, which should not be drawn as if it were current.
void EquipmentDetailPage::rebuild()
{
    const bool atHand = m_detail.has_value();
    if (atHand) setRawAppBarTitle(m_appBar, m_detail->name);
    else setTranslatedAppBarTitle(m_appBar, QStringLiteral("设备详情"));
    // The edit button disappears without a record or without the right to manage equipment. The
    // print button stays visible and is only disabled, also while a reload is running.
    m_edit->setVisible(atHand && m_session && m_session->canManageEquipment());
    m_print->setEnabled(atHand && !m_detailLoading);

    if (m_detailLoading) {
        m_body->setCurrentWidget(m_loadingView);
    } else if (!m_detail) {
        auto *layout = static_cast<QVBoxLayout *>(m_errorView->layout());
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) delete w;
            delete item;
        }
        layout->addStretch(1);
        auto *glyph = new QLabel;
        glyph->setPixmap(AppIcons::pixmap(AppIcons::Shape::Error, 42, QColor(Theme::Muted)));
        glyph->setAlignment(Qt::AlignCenter);
        layout->addWidget(glyph);
        // The failure is an interface text (failureText): it reads in the display language.
        Text *message = text(m_detailError.value_or(QString()), 14, 400, Theme::Ink, QStringLiteral("equipmentErrorText"));
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message);
        auto *retry = new QPushButton;
        retry->setObjectName(QStringLiteral("equipmentRetry"));
        TranslatedProperty::bind(retry, "text", QStringLiteral("重新加载"));
        retry->setStyleSheet(QStringLiteral("QPushButton { background: #E8F3FF; color: #2479F2; border: none; "
                                            "border-radius: 20px; padding: 9px 20px; }"));
        // The record comes first, as in the constructor, so that the overview queues behind it and
        // does not fail for want of a record.
        connect(retry, &QPushButton::clicked, this, [this] {
            startDetailLoad();
            startMaterialsLoad();
            startOverviewLoad();
        });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(2);
        m_body->setCurrentWidget(m_errorView);
    } else {
        // Read before the old body is taken out, because the scroll range goes with it.
        const int scroll = m_contentArea->verticalScrollBar()->value();
        // Made from the old body while that is still in place; restore() below then applies it to
        // the new one.
        const FocusCarry focus(m_contentArea->widget());
        // Taken out rather than replaced: setWidget() deletes the widget it displaces at once, and
        // one of the old body's buttons may have sent the signal that led here.
        QWidget *old = m_contentArea->takeWidget();
        // content() puts the kept gallery and manual section into the new body, which takes them
        // out of the old one. This has to happen before the old body is deleted, or they would be
        // deleted with it.
        QWidget *body = content(*m_detail);
        m_contentArea->setWidget(body);
        // A scroll area that is already visible does not show a newly set widget by itself.
        body->show();
        retire(old);
        focus.restore(body);
        m_body->setCurrentWidget(m_contentArea);
        // The new body is laid out later: the position is kept once its height holds it.
        scrollkeeper::restore(m_contentArea, scroll);
    }

    // The bar is made anew on each rebuild, so the draft count on its button is read afresh. It
    // depends on the record alone, not on the loading flag, and so it stays in place during a
    // reload.
    retire(m_bottomBar);
    m_bottomBar = nullptr;
    if (m_detail) {
        m_bottomBar = bottomActions(*m_detail);
        // Null without a session, or when the user may take neither of the two actions.
        if (m_bottomBar) {
            m_bottomSlot->addWidget(m_bottomBar);
            m_bottomBar->show();
        }
    }
}

// Builds a new column of sections; the order of the calls is the order on screen. Sections that
// could be empty decide in two ways: location, same model and video are left out here, while
// aliases, related archives and history stay and show a line saying there are none.
QWidget *EquipmentDetailPage::content(const EquipmentDetail &detail)
{
    QWidget *body = vbox(12, QMargins(16, 12, 16, 110));
    body->setObjectName(QStringLiteral("equipmentContentBody"));
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    layout->addWidget(galleryBlock(detail));
    layout->addWidget(headerCard(detail));
    layout->addWidget(operatingSection(detail));
    layout->addWidget(archiveSection(detail));
    if (detail.currentLocation || !detail.locationHistory.isEmpty()) layout->addWidget(locationSection(detail));
    // With a single unit there would be nothing to compare, so the section starts at two.
    if (detail.sameModelUnits.size() > 1) layout->addWidget(sameModelSection(detail));
    layout->addWidget(manualBlock(detail));
    if (detail.operationVideoUrl && !detail.operationVideoUrl->isEmpty()) {
        QWidget *rows = vbox(4);
        rows->layout()->addWidget(detailRow(QStringLiteral("操作/保养视频"), detail.operationVideoUrl, QString()));
        layout->addWidget(section(rows, QStringLiteral("资料与操作指引"), nullptr, QStringLiteral("videoSection")));
    }
    layout->addWidget(procurementCard(detail));
    layout->addWidget(aliasSection(detail));
    layout->addWidget(relatedSection(detail));
    layout->addWidget(historySection(detail));
    layout->addStretch(1);
    return body;
}

QWidget *EquipmentDetailPage::galleryBlock(const EquipmentDetail &detail)
{
    // The album keeps its pending photos, hidden ids and page across rebuilds: the new body
    // takes it over from the old one.
    if (!m_gallery) {
        m_gallery = new EquipmentGallery(m_api, m_session, m_equipmentId);
        // The record is copied into a zero timer, so that the rebuild, which moves the gallery to
        // another parent, runs after the gallery's own code has returned. With the page as
        // context, the call is dropped if the page goes first.
        connect(m_gallery, &EquipmentGallery::recordRead, this, [this](const EquipmentDetail &record) {
            // A later read of the record replaces the one at hand.
            QTimer::singleShot(0, this, [this, record] {
                // A detail load may have failed before the timer fires; its error view is then
                // kept.
                if (m_detail) showDetail(record);
            });
        });
    }
    m_gallery->showRecord(detail);
    return m_gallery;
}

QWidget *EquipmentDetailPage::manualBlock(const EquipmentDetail &detail)
{
    // Kept across rebuilds like the album.
    if (!m_manuals) {
        m_manuals = new EquipmentManualSection(m_api, m_session, m_equipmentId);
        // Reads the record again and leaves the related materials and the overview as they are.
        // The answer comes back to this section through showRecord() in the next rebuild.
        connect(m_manuals, &EquipmentManualSection::recordReloadRequested, this, [this] { startDetailLoad(); });
    }
    m_manuals->showRecord(detail);
    return m_manuals;
}

QWidget *EquipmentDetailPage::headerCard(const EquipmentDetail &d)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("equipmentHeader"));
    card->setStyleSheet(QStringLiteral("QFrame#equipmentHeader { background: white; border: 1px solid %1; border-radius: 16px; }")
                            .arg(kSectionBorder.name()));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(raw(d.name, 22, 800, Theme::Ink, QStringLiteral("equipmentName")));
    layout->addWidget(raw(d.code + QStringLiteral(" · ") + d.workshop, 13, 400, Theme::Muted, QStringLiteral("equipmentCodeLine")));
    // An approved record carries no note. A pending one is told that purchases can already be
    // requested, and any other status reads as rejected.
    if (d.archiveApprovalStatus != QLatin1String("APPROVED")) {
        const QString note = d.archiveApprovalStatus == QLatin1String("PENDING")
                                 ? QStringLiteral("档案审核中 · 可以先加入采购申请，采购单审批会等待档案通过")
                                 : QStringLiteral("档案已驳回 · 仅供历史留档查看");
        Text *label = text(note, 12, 500, Theme::Muted, QStringLiteral("equipmentApprovalNote"));
        label->setWordWrap(true);
        // Appended, not replaced, because styled() has already put the text colour into the style
        // sheet.
        label->setStyleSheet(label->styleSheet() + QStringLiteral("background: #EEF2F5; border-radius: 10px; padding: 8px 10px;"));
        layout->addWidget(label);
    }
    auto *tags = new QHBoxLayout;
    tags->setSpacing(6);
    tags->addWidget(tag(new RawText(d.equipmentType)));
    // A missing model or maker keeps its tag and shows interface words in place of data, so the
    // row has three tags for every record.
    tags->addWidget(d.model ? tag(new RawText(*d.model)) : tag(new Text(QStringLiteral("型号待完善"))));
    tags->addWidget(d.manufacturer ? tag(new RawText(*d.manufacturer)) : tag(new Text(QStringLiteral("厂家待完善"))));
    tags->addStretch(1);
    layout->addLayout(tags);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    tiles->addWidget(quickSpec(QStringLiteral("设备状态"), new Text(equipmentStatusLabel(d.status).text)), 1);
    tiles->addWidget(quickSpec(QStringLiteral("所在车间"), new RawText(d.workshop)), 1);
    tiles->addWidget(quickSpec(QStringLiteral("维修记录"), new MixedText({MixedText::count(d.maintenanceHistory.size(), QStringLiteral(" 条"))})),
                     1);
    layout->addLayout(tiles);
    return card;
}

QWidget *EquipmentDetailPage::operatingSection(const EquipmentDetail &d)
{
    const EquipmentOperatingMetrics &m = d.operatingMetrics;
    // One flag picks the whole set of captions, so the section title and the three tiles speak of
    // the same kind of hours.
    const OperatingHoursTexts texts = operatingHoursTexts(m.isEngineeringHours());
    // Stays null without the permission, and section() then shows the title alone.
    QPushButton *record = nullptr;
    if (m_session && m_session->hasPermission(QStringLiteral("equipment.archive.edit"))) {
        record = plusButton(QStringLiteral("记录工时"), QStringLiteral("recordHoursButton"));
        connect(record, &QPushButton::clicked, this, [this] { startDetached(recordOperatingHours()); });
    }
    QWidget *box = vbox(8);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const auto hours = [](double value, const QString &name) {
        RawText *l = new RawText(archiveNumberText(value) + QStringLiteral(" h"));
        l->setObjectName(name);
        return l;
    };
    tiles->addWidget(quickSpec(texts.totalLabel, hours(m.totalHours, QStringLiteral("hoursTotal"))), 1);
    tiles->addWidget(quickSpec(texts.monthLabel, hours(m.monthHours, QStringLiteral("hoursMonth"))), 1);
    tiles->addWidget(quickSpec(texts.todayLabel, hours(m.todayHours, QStringLiteral("hoursToday"))), 1);
    static_cast<QVBoxLayout *>(box->layout())->addLayout(tiles);
    // The note wraps: its words are longer in other languages than in Chinese.
    QLabel *note = m.lastRecordedAt
                       ? styled(new QLabel(translated(this, QStringLiteral("最近记录：")) +
                                           archiveDateTimeText(*m.lastRecordedAt) +
                                           translated(this, QStringLiteral(" · 数据按明细自动汇总"))),
                                12, 400, Theme::Muted, QStringLiteral("hoursNote"))
                       : text(operatingHoursNote(m), 12, 400, Theme::Muted, QStringLiteral("hoursNote"));
    note->setWordWrap(true);
    box->layout()->addWidget(note);
    return section(box, texts.sectionTitle, record, QStringLiteral("operatingSection"));
}

QWidget *EquipmentDetailPage::archiveSection(const EquipmentDetail &d)
{
    // Decides the caption of the current place and the location type shown. Any mobility type
    // other than MOBILE counts as fixed equipment.
    const bool mobile = d.mobilityType == QLatin1String("MOBILE");
    QWidget *rows = vbox(4);
    auto *l = rows->layout();
    // Two words for a missing value: the first for the rows about the current place and its use,
    // the second for the descriptive fields.
    const QString unset = QStringLiteral("未设置");
    const QString unfilled = QStringLiteral("未填写");
    l->addWidget(detailRow(QStringLiteral("设备编号"), d.code, QString()));
    // This row is left out when there is no area, unlike the rows with a placeholder, which keep
    // their caption.
    if (d.siteName) l->addWidget(detailRow(QStringLiteral("所属区域"), d.siteName, QString()));
    l->addWidget(detailRow(mobile ? QStringLiteral("当前作业地点") : QStringLiteral("正式安装地点"),
                           d.currentLocation ? std::optional<QString>(d.currentLocation->name) : std::nullopt, unset));
    l->addWidget(detailRow(QStringLiteral("档案位置路径"),
                           d.currentLocation ? std::optional<QString>(d.currentLocation->pathCode) : std::nullopt, unset));
    l->addWidget(detailRow(QStringLiteral("设备位置类型"),
                           text(mobile ? QStringLiteral("移动设备 / 工程机械") : QStringLiteral("固定设备"), 13, 600)));
    l->addWidget(detailRow(QStringLiteral("所在车间"), d.workshop, QString()));
    l->addWidget(detailRow(QStringLiteral("使用位置"), d.usageLocation, unset));
    l->addWidget(detailRow(QStringLiteral("设备类别"), d.equipmentType, QString()));
    l->addWidget(detailRow(QStringLiteral("规格型号"), d.model, unfilled));
    l->addWidget(detailRow(QStringLiteral("生产厂家"), d.manufacturer, unfilled));
    l->addWidget(detailRow(QStringLiteral("技术参数"), d.technicalParameters, unfilled));
    l->addWidget(detailRow(QStringLiteral("润滑/用油"), d.lubricantRequirements, unfilled));
    l->addWidget(detailRow(QStringLiteral("保养周期"), d.maintenanceCycle, unfilled));
    l->addWidget(detailRow(QStringLiteral("安装位置"), d.installationPosition, unfilled));
    l->addWidget(detailRow(QStringLiteral("档案备注"), d.archiveRemark, unfilled));
    return section(rows, QStringLiteral("设备档案"), nullptr, QStringLiteral("archiveSection"));
}

QWidget *EquipmentDetailPage::locationSection(const EquipmentDetail &d)
{
    const bool mobile = d.mobilityType == QLatin1String("MOBILE");
    QWidget *rows = vbox(4);
    auto *l = static_cast<QVBoxLayout *>(rows->layout());
    // Each of the three places has a row only when it is known, so the section may consist of
    // history alone. content() calls this only if there is a current place or a history.
    if (d.homeLocation) l->addWidget(detailRow(QStringLiteral("归属 / 停放地点"), d.homeLocation->name, QString()));
    if (d.installationLocation)
        l->addWidget(detailRow(QStringLiteral("固定安装地点"), d.installationLocation->name, QString()));
    if (d.currentLocation) l->addWidget(detailRow(QStringLiteral("当前所在地点"), d.currentLocation->name, QString()));
    if (!d.locationHistory.isEmpty()) {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
        l->addWidget(divider);
        for (int i = 0; i < d.locationHistory.size() && i < kMovementsShown; ++i) {
            const BusinessLocationHistory &move = d.locationHistory.at(i);
            QWidget *line = vbox(2, QMargins(0, 4, 0, 4));
            line->setObjectName(QStringLiteral("movementLine"));
            // A title with a starting place is shown as data. Without one it is handed over as
            // interface words, so that it can be translated.
            if (move.fromLocationName) line->layout()->addWidget(raw(movementTitle(move), 14, 600));
            else line->layout()->addWidget(text(movementTitle(move), 14, 600));
            // The movement word is translated here because one raw label holds both the word and
            // the date. A remark goes on a line of its own below them.
            QString below = translated(this, movementLabel(move.movementType)) + QStringLiteral(" · ") +
                            archiveDateTimeText(move.effectiveAt);
            if (move.remark && !move.remark->isEmpty()) below += QLatin1Char('\n') + *move.remark;
            line->layout()->addWidget(raw(below, 12, 400, Theme::Muted));
            l->addWidget(line);
        }
    }
    return section(rows, mobile ? QStringLiteral("作业地点与移动记录") : QStringLiteral("安装地点记录"), nullptr,
                   QStringLiteral("locationSection"));
}

QWidget *EquipmentDetailPage::sameModelSection(const EquipmentDetail &d)
{
    QWidget *rows = vbox(2);
    for (const EquipmentUnitStatus &unit : d.sameModelUnits) {
        TapRow *line = lineButton(QStringLiteral("sameModelUnit"));
        auto *row = static_cast<QHBoxLayout *>(line->layout());
        QWidget *texts = vbox(2);
        // Mouse events pass through the texts and the pill to the row, which is the part that
        // reacts to a tap.
        texts->setAttribute(Qt::WA_TransparentForMouseEvents);
        QString title = unit.name;
        // Joined to the name before display, so the mark has to be translated here and not by the
        // label.
        if (unit.current) title += translated(this, QStringLiteral(" · 当前档案"));
        texts->layout()->addWidget(raw(title, 14, 600));
        QString below = unit.code + QStringLiteral(" · ") + unit.workshop;
        if (unit.usageLocation) below += QStringLiteral(" · ") + *unit.usageLocation;
        texts->layout()->addWidget(raw(below, 12, 400, Theme::Muted));
        row->addWidget(texts, 1);
        const ColouredLabel status = equipmentStatusLabel(unit.status);
        auto *pill = new StatusPill(status.text, status.colour);
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        if (!unit.current) row->addWidget(chevron(), 0, Qt::AlignVCenter);
        // The unit already on show gets no chevron and is disabled, since a tap would only open
        // the same record again.
        line->setEnabled(!unit.current);
        // Only the id is captured: `unit` refers into the record, which may be replaced while this
        // row still stands.
        const qint64 id = unit.id;
        connect(line, &TapRow::clicked, this, [this, id] { startDetached(openSameModelUnit(id)); });
        rows->layout()->addWidget(line);
    }
    return section(rows, QStringLiteral("同型号设备状态"), nullptr, QStringLiteral("sameModelSection"));
}

// Shows one of four states from the overview members and needs nothing from the record. The order
// of the tests matters: m_overview keeps the previous answer while a reload runs, so the loading
// flag has to be asked first.
QWidget *EquipmentDetailPage::procurementCard(const EquipmentDetail &)
{
    QWidget *child = nullptr;
    if (m_overviewLoading) {
        child = progress();
    } else if (m_overviewError) {
        child = vbox(4);
        child->layout()->addWidget(text(QStringLiteral("库存与采购情况"), 15, 700));
        child->layout()->addWidget(
            raw(translated(this, QStringLiteral("暂时无法读取：")) + *m_overviewError, 12, 400, Theme::Muted, QStringLiteral("procurementError")));
    } else if (!m_overview) {
        child = text(QStringLiteral("该历史档案尚未建立采购和库存映射。"), 13, 400, Theme::Muted, QStringLiteral("procurementNone"));
    } else {
        // Returned as it is, while the other three states are wrapped in the common card below.
        // The callback reports the tapped order by its id.
        auto *sectionWidget = new ArchiveProcurementSection(*m_overview, [this](qint64 requestId) {
            startDetached(openProcurementOrder(requestId));
        });
        sectionWidget->setObjectName(QStringLiteral("procurementSection"));
        return sectionWidget;
    }
    auto *card = new OpsCard(child);
    card->setObjectName(QStringLiteral("procurementCard"));
    return card;
}

QWidget *EquipmentDetailPage::aliasSection(const EquipmentDetail &d)
{
    QPushButton *add = nullptr;
    if (m_session && m_session->hasPermission(QStringLiteral("equipment.alias.add"))) {
        add = plusButton(QStringLiteral("快速添加"), QStringLiteral("addAliasButton"));
        connect(add, &QPushButton::clicked, this, [this] { startDetached(addAlias()); });
    }
    QWidget *child = nullptr;
    // The empty case gets a sentence that says what an alias is good for, as a grid without chips
    // would leave a blank card.
    if (d.aliasRecords.isEmpty()) {
        child = text(QStringLiteral("暂未添加其他叫法。添加后，全局搜索和设备搜索都能找到本设备。"), 12, 400, Theme::Muted,
                     QStringLiteral("aliasEmpty"));
    } else {
        child = new QWidget;
        auto *flow = new QGridLayout(child);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        constexpr int perRow = 4;
        // Index i goes to row i / 4 and column i % 4: the sixth alias, i = 5, lands in row 1,
        // column 1.
        for (int i = 0; i < d.aliasRecords.size(); ++i) {
            auto *chip = new Chip(d.aliasRecords.at(i).name, nullptr, true);
            chip->setObjectName(QStringLiteral("aliasChip"));
            chip->elideWhenShort();
            flow->addWidget(chip, i / perRow, i % perRow, Qt::AlignLeft);
        }
        // A fifth column, always empty, takes the spare width, so the chips stay together at the
        // left instead of spreading out.
        flow->setColumnStretch(perRow, 1);
    }
    return section(child, QStringLiteral("模糊名称"), add, QStringLiteral("aliasSection"));
}

// Draws m_materials, which is loaded apart from the record, so the section can show progress while
// the rest of the page is complete. From the record it uses only the catalogue material id, for
// the line under each name.
QWidget *EquipmentDetailPage::relatedSection(const EquipmentDetail &d)
{
    QPushButton *quick = plusButton(QStringLiteral("快速关联"), QStringLiteral("quickRelationButton"));
    connect(quick, &QPushButton::clicked, this, [this] { startDetached(quickAddRelation()); });
    QWidget *rows = vbox(2);
    if (m_materialsLoading) {
        rows->layout()->addWidget(progress());
    } else if (m_materials.isEmpty()) {
        // The empty state is itself a row to tap and leads to the form for a new material.
        TapRow *line = lineButton(QStringLiteral("relatedEmpty"));
        QWidget *texts = vbox(2);
        texts->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->layout()->addWidget(text(QStringLiteral("暂无关联档案"), 14, 600));
        texts->layout()->addWidget(text(QStringLiteral("可关联多个设备、备件或物料，也可新建档案申请"), 12, 400, Theme::Muted));
        line->layout()->addWidget(texts);
        static_cast<QHBoxLayout *>(line->layout())->addWidget(chevron(), 0, Qt::AlignVCenter);
        connect(line, &TapRow::clicked, this, [this] { startDetached(openNewMaterial()); });
        rows->layout()->addWidget(line);
    } else {
        for (const EquipmentProcurementMaterial &m : m_materials) {
            TapRow *line = lineButton(QStringLiteral("relatedEntry"));
            auto *row = static_cast<QHBoxLayout *>(line->layout());
            row->addWidget(badge(archiveGlyphPixmap(relatedArchiveGlyph(m.archiveType), 20, QColor(Theme::BrandBlue)),
                                 QColor(Theme::BrandBlue)),
                           0, Qt::AlignTop);
            QWidget *texts = vbox(2);
            texts->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->layout()->addWidget(raw(m.materialName, 14, 700));
            texts->layout()->addWidget(text(relatedArchiveText(m, d.catalogMaterialId), 12, 400, Theme::Muted, QStringLiteral("relatedText")));
            row->addWidget(texts, 1);
            // A real button inside the row: it takes its own clicks and adds to the draft, while a
            // tap elsewhere on the row opens the archive.
            auto *cart = new QToolButton;
            cart->setObjectName(QStringLiteral("relatedCart"));
            cart->setAutoRaise(true);
            cart->setIcon(AppIcons::icon(AppIcons::Shape::ShoppingBag, 20, QColor(Theme::BrandBlue)));
            cart->setIconSize(QSize(20, 20));
            TranslatedProperty::bind(cart, "toolTip", QStringLiteral("加入采购申请单"));
            // The entry is captured by value because a new load replaces m_materials before the
            // rows built from it are gone.
            connect(cart, &QToolButton::clicked, this, [this, m] { startDetached(addToDraft(m)); });
            row->addWidget(cart, 0, Qt::AlignVCenter);
            row->addWidget(chevron(), 0, Qt::AlignVCenter);
            connect(line, &TapRow::clicked, this, [this, m] { startDetached(openRelatedArchive(m)); });
            rows->layout()->addWidget(line);
        }
    }
    return section(rows, QStringLiteral("关联档案与采购"), quick, QStringLiteral("relatedSection"));
}

QWidget *EquipmentDetailPage::historySection(const EquipmentDetail &d)
{
    QWidget *rows = vbox(2);
    // With no history the loop below adds nothing, and this line is all the section holds.
    if (d.maintenanceHistory.isEmpty()) {
        Text *none = text(QStringLiteral("暂无维修记录"), 13, 400, Theme::Muted, QStringLiteral("historyEmpty"));
        none->setAlignment(Qt::AlignCenter);
        rows->layout()->addWidget(none);
    }
    for (const MaintenanceHistoryItem &item : d.maintenanceHistory) {
        TapRow *line = lineButton(QStringLiteral("historyLine"));
        auto *row = static_cast<QHBoxLayout *>(line->layout());
        // One colour serves both the glyph and the faint disc behind it, so the badge alone tells
        // the priority.
        const QColor colour = priorityBadgeColour(item.priority).colour;
        row->addWidget(badge(wrenchGlyph(colour), colour), 0, Qt::AlignVCenter);
        QWidget *texts = vbox(2);
        texts->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->layout()->addWidget(raw(item.title, 14, 600));
        texts->layout()->addWidget(
            raw(item.orderNo + QStringLiteral(" · ") + translated(this, orderStatusLabel(item.status)), 12, 400, Theme::Muted));
        row->addWidget(texts, 1);
        row->addWidget(chevron(), 0, Qt::AlignVCenter);
        const qint64 orderId = item.orderId;
        connect(line, &TapRow::clicked, this, [this, orderId] { startDetached(openMaintenanceOrder(orderId)); });
        rows->layout()->addWidget(line);
    }
    return section(rows, QStringLiteral("历史维修记录"), nullptr, QStringLiteral("historySection"));
}

// Offers the two actions by permission, whatever the record says. With one permission the single
// button takes the full width, as both have the same stretch; with none the result is null and
// rebuild() leaves the slot empty.
QWidget *EquipmentDetailPage::bottomActions(const EquipmentDetail &)
{
    if (!m_session) return nullptr;
    const bool procurement = m_session->hasPermission(QStringLiteral("procurement.request.create"));
    const bool maintenance = m_session->hasPermission(QStringLiteral("maintenance.order.create"));
    if (!procurement && !maintenance) return nullptr;
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("equipmentBottomBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#equipmentBottomBar { background: white; border-top: 1px solid #E3EBF2; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(12);
    if (procurement) {
        auto *cart = new QPushButton;
        cart->setObjectName(QStringLiteral("bottomProcurement"));
        // An empty draft invites the user to add something. Otherwise the button names the draft
        // and its size, so three items give the translated words, a blank and "3". That text is
        // set once, not bound, because it has the number in it.
        const int count = m_session->draftItemCount();
        if (count != 0)
            cart->setText(translated(this, QStringLiteral("采购申请单")) + QLatin1Char(' ') + QString::number(count));
        else
            TranslatedProperty::bind(cart, "text", QStringLiteral("加入采购申请单"));
        cart->setIcon(AppIcons::icon(AppIcons::Shape::ShoppingBag, 18, QColor(Theme::BrandBlue)));
        Theme::setButtonVariant(cart, ButtonVariant::Outlined);
        cart->setMinimumHeight(Theme::ButtonMinHeight);
        connect(cart, &QPushButton::clicked, this, [this] { startDetached(openProcurementSheet()); });
        row->addWidget(cart, 1);
    }
    if (maintenance) {
        auto *order = new QPushButton;
        order->setObjectName(QStringLiteral("bottomMaintenance"));
        TranslatedProperty::bind(order, "text", QStringLiteral("发布维修工单"));
        Theme::setButtonVariant(order, ButtonVariant::Filled);
        order->setMinimumHeight(Theme::ButtonMinHeight);
        connect(order, &QPushButton::clicked, this, [this] { startDetached(openNewOrder()); });
        row->addWidget(order, 1);
    }
    return bar;
}

// Opens the edit form on the record at hand. When the form's result is an EquipmentDetail it is
// shown at once, without reading the record again; any other result leaves the page as it was.
QCoro::Task<> EquipmentDetailPage::editEquipment()
{
    PageGuard<EquipmentDetailPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!m_detail || !navigator || !m_session || !m_api) co_return;
    const QVariant result = co_await navigator->push(new EquipmentFormPage(m_api, m_session, *m_detail));
    if (!guard || !result.canConvert<EquipmentDetail>()) co_return;
    showDetail(result.value<EquipmentDetail>());
    // An edit can change what the record is linked to, so both dependent loads run again.
    // showDetail() has ended any detail load, and so the overview starts at once from the new
    // record.
    startMaterialsLoad();
    startOverviewLoad();
}

QCoro::Task<> EquipmentDetailPage::showEquipmentQr()
{
    if (!m_detail) co_return;
    // Copied into the coroutine's own frame, so the values stay valid while the dialog is open,
    // even if a load replaces or empties m_detail.
    const EquipmentDetail d = *m_detail;
    co_await showArchiveBarcodeDialog(this, d.code, d.name, equipmentLabelPayload(d.id, d.code));
}

// A history row hands over only the order's id, while the order page wants a full summary. The
// summary is fetched first, and a failure ends here with a message and no page opened.
QCoro::Task<> EquipmentDetailPage::openMaintenanceOrder(qint64 orderId)
{
    // The API and the session are given to the guard as well, because both are used again after
    // the first wait.
    PageGuard<EquipmentDetailPage> guard(this, {m_api, m_session});
    if (!m_api || !m_session) co_return;
    std::optional<MaintenanceOrderSummary> order;
    try {
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/maintenance-orders/") + QString::number(orderId));
        if (!guard) co_return;
        order = MaintenanceOrderSummary::fromJson(answer);
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    co_await navigator->push(new MaintenanceOrderDetailPage(*order, m_session, m_api));
    if (!guard) co_return;
    // The order may have moved on while its page was open, and its status is part of the history
    // on this page.
    startDetailLoad();
}

// Asks for one more name, posts it and shows the record that comes back. The dialog is opened by
// hand and not through a class, so the checks on the input sit in the two lambdas below.
QCoro::Task<> EquipmentDetailPage::addAlias()
{
    PageGuard<EquipmentDetailPage> guard(this, {m_api});
    if (!m_detail || !m_api) co_return;
    // Kept for the request after the dialog. m_detail may be empty by then, for instance after a
    // failed reload, which is why its name is read with a fallback further down.
    const qint64 id = m_detail->id;
    auto *dialog = new QDialog;
    QVBoxLayout *layout = eqkit::column(dialog, QStringLiteral("aliasDialog"), 360);
    layout->addWidget(text(QStringLiteral("添加设备模糊名称"), 18, 700));
    layout->addSpacing(8);
    layout->addWidget(text(QStringLiteral("设备的其他叫法"), 12, 600, Theme::Muted));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("aliasName"));
    edit->setMaxLength(120);
    TranslatedProperty::bind(edit, "placeholderText", QStringLiteral("例如：1号球磨、老球磨机"));
    layout->addWidget(edit);
    layout->addWidget(text(QStringLiteral("添加后可通过这个名称搜索到设备"), 11, 400, Theme::Muted));
    layout->addSpacing(12);
    QPushButton *add = eqkit::addButtonRow(dialog, layout, QStringLiteral("aliasCancel"), QStringLiteral("添加"),
                                           QStringLiteral("aliasAdd"));
    // An empty name leaves the dialog open.
    QObject::connect(add, &QPushButton::clicked, dialog, [dialog, edit] {
        if (!edit->text().trimmed().isEmpty()) dialog->accept();
    });
    std::optional<QString> name;
    // The name is copied here, while the line edit still exists; after the wait only the copy is
    // used. It stays unset when the dialog is cancelled, and the function then ends without a
    // request. Writing to a local is sound because this coroutine's frame waits for the dialog.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&name, edit](int code) {
        if (code == QDialog::Accepted) name = edit->text().trimmed();
        return QVariant(code);
    });
    // The task is held and not awaited at once, so that the focus can be set while the dialog is
    // open.
    edit->setFocus();
    co_await std::move(shown);
    if (!guard || !name) co_return;
    Json body = Json::object();
    body["name"] = toStd(*name);
    try {
        const Json named = namedForQueue(body, m_detail ? m_detail->name : QString());
        const Json answer = co_await m_api->postJson(QStringLiteral("/api/v1/equipment/") + QString::number(id) +
                                                         QStringLiteral("/aliases"),
                                                     named);
        if (!guard) co_return;
        // A record in the answer replaces the one on the page without another read. An answer that
        // is not an object still counts as a success and brings the message alone.
        if (answer.is_object()) showDetail(EquipmentDetail::fromJson(answer));
        SnackBar::showMessage(this, {MixedText::ui(QStringLiteral("已添加模糊名称：")), MixedText::raw(*name)});
    } catch (const OfflineQueuedException &) {
        // A queued post is not a failure, so it is caught before the general case, which would
        // report it as one. There is no answer to show, and the page keeps its present aliases.
        if (!guard) co_return;
        SnackBar::showMessage(this, offlineText());
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Collects hours and a remark in a dialog, posts them as one record, and shows the equipment
// record from the answer. The totals on the tiles come from that answer; nothing is added up here.
QCoro::Task<> EquipmentDetailPage::recordOperatingHours()
{
    PageGuard<EquipmentDetailPage> guard(this, {m_api});
    if (!m_detail || !m_api) co_return;
    const qint64 id = m_detail->id;
    auto *dialog = new OperatingHoursDialog(m_detail->operatingMetrics);
    // The dialog closes with "保存" only once its fields read.
    std::optional<std::pair<OperatingHoursInput, QString>> values;
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [&values, dialog](int code) {
        // Both values are copied out while the dialog still exists. Cancelling leaves the pair
        // unset and ends the function after the wait.
        if (code == QDialog::Accepted && dialog->input()) values = std::make_pair(*dialog->input(), dialog->remark());
        return QVariant(code);
    });
    co_await std::move(shown);
    if (!guard || !values) co_return;
    const OperatingHoursInput &input = values->first;
    // One reading of the clock serves both the time and the event id. The time drops to
    // milliseconds: 1500250 microseconds become 1500 and are written as 1970-01-01T00:00:01.500Z.
    const qint64 micros = m_api->options().clock->nowMicros();
    Json body = Json::object();
    body["operatingHours"] = input.operatingHours;
    // A missing total is sent as an explicit null, so the field is in the body either way.
    body["cumulativeHours"] = input.cumulativeHours ? Json(*input.cumulativeHours) : Json(nullptr);
    body["recordedAt"] = toStd(QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toString(Qt::ISODateWithMs));
    body["remark"] = toStd(values->second);
    // For equipment 42 and a clock of 1500250 the id is "equipment-hours-42-1500250". It is part
    // of the body, so sending the same body again carries the same id, while a second entry made
    // later gets another.
    body["clientEventId"] = toStd(QStringLiteral("equipment-hours-%1-%2").arg(id).arg(micros));
    try {
        const Json named = namedForQueue(body, m_detail ? m_detail->name : QString());
        const Json answer = co_await m_api->postJson(QStringLiteral("/api/v1/equipment/") + QString::number(id) +
                                                         QStringLiteral("/operating-records"),
                                                     named);
        if (!guard) co_return;
        showDetail(EquipmentDetail::fromJson(answer));
        SnackBar::showMessage(this, QStringLiteral("工时记录已保存"));
    } catch (const OfflineQueuedException &) {
        if (!guard) co_return;
        SnackBar::showMessage(this, QStringLiteral("当前无网，工时记录已保存到待同步中心"));
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

QCoro::Task<> EquipmentDetailPage::openProcurementOrder(qint64 requestId)
{
    PageGuard<EquipmentDetailPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_session || !m_api) co_return;
    co_await navigator->push(new ProcurementOrderDetailPage(m_api, m_session, requestId));
    if (!guard) co_return;
    // Only the overview lists procurement orders, so the record and the related materials are not
    // read again.
    startOverviewLoad();
}

// Opens a related entry as what it is: another equipment gets a page of this same class, anything
// else the material page. The entry is taken by value because a reference could point to a row's
// capture that is gone after the wait.
QCoro::Task<> EquipmentDetailPage::openRelatedArchive(EquipmentProcurementMaterial m)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_session || !m_api) co_return;
    if (m.equipmentId) {
        co_await navigator->push(new EquipmentDetailPage(*m.equipmentId, m_session, m_api));
        co_return;
    }
    // The material page wants a summary, so one is put together from the entry's fields without a
    // request. Fields not set here keep their defaults.
    MaterialSummary material;
    material.id = m.materialId;
    material.code = m.materialCode;
    material.name = m.materialName;
    material.specification = m.specification;
    material.category = archiveTypeWord(m.archiveType);
    material.unit = m.unit;
    material.archiveType = m.archiveType;
    material.archiveApprovalStatus = m.archiveApprovalStatus;
    co_await navigator->push(new MaterialArchiveDetailPage(m_api, m_session, material));
}

// Reads the material list, offers what is not yet linked, and posts the chosen one as a relation.
// Reading, choosing and posting share one try block, so a failure in any of them ends in the same
// kind of message.
QCoro::Task<> EquipmentDetailPage::quickAddRelation()
{
    PageGuard<EquipmentDetailPage> guard(this, {m_api});
    if (!m_detail || !m_api) co_return;
    // A copy, because the record is used again after the list and the sheet have been waited for,
    // and m_detail may be another one by then.
    const EquipmentDetail d = *m_detail;
    try {
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/warehouse/materials"));
        if (!guard) co_return;
        if (!answer.is_array()) throw ApiException(500, QStringLiteral("物料列表格式错误"));
        QList<MaterialSummary> candidates;
        for (const Json &item : answer) {
            MaterialSummary m = MaterialSummary::fromJson(item);
            // The record's own catalogue entry is left out, so the equipment is not offered as a
            // relation of itself.
            if (d.catalogMaterialId && m.id == *d.catalogMaterialId) continue;
            bool related = false;
            // Links are taken from the record and not from m_materials, so the filter does not
            // depend on the other load having succeeded.
            for (const ArchiveRecordSummary &r : d.relatedArchives) related = related || r.materialId == m.id;
            if (!related) candidates.append(std::move(m));
        }

        RelationRowLook look;
        look.routeGlyph = true;
        // The sheet may ask for this line when the page is already gone, hence the QPointer. The
        // word is then shown in its source language.
        look.detail = [page = QPointer<EquipmentDetailPage>(this)](const MaterialSummary &m) {
            const QString word = page ? translated(page, archiveTypeWord(m.archiveType)) : archiveTypeWord(m.archiveType);
            return word + QStringLiteral(" · ") + m.code;
        };
        QWidget *heading = sheetHeading(QStringLiteral("快速添加关联档案"), false, QStringLiteral("选择后双方档案都会显示这条关联"));
        QCoro::Task<std::optional<MaterialSummary>> choice = pickRelationCandidate(this, heading, candidates, std::move(look));
        const std::optional<MaterialSummary> chosen = co_await std::move(choice);
        // Closing the sheet without a choice ends here, before anything is sent.
        if (!guard || !chosen) co_return;
        const MaterialSummary picked = *chosen;
        Json body = Json::object();
        body["relatedMaterialId"] = picked.id;
        const Json named = namedForQueue(body, d.name + QStringLiteral(" · ") + picked.name);
        co_await m_api->postJson(QStringLiteral("/api/v1/equipment/") + QString::number(d.id) + QStringLiteral("/relations"),
                                 named);
        if (!guard) co_return;
        SnackBar::showMessage(this, {MixedText::ui(QStringLiteral("已关联 ")), MixedText::raw(picked.name),
                                     MixedText::ui(QStringLiteral("，双方档案均可查看"))});
        // The post's answer is not read, so both the record, which holds the links, and the list
        // shown in the related section are fetched again.
        startDetailLoad();
        startMaterialsLoad();
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Puts one piece of the material into the purchase draft and keeps the session's item count in
// step. It is reached from a row's cart button and from the procurement sheet.
QCoro::Task<> EquipmentDetailPage::addToDraft(EquipmentProcurementMaterial material)
{
    PageGuard<EquipmentDetailPage> guard(this);
    if (!m_api || !m_session) co_return;
    Json body = Json::object();
    body["materialId"] = material.materialId;
    // This is the equipment the page shows. material.equipmentId is something else: the related
    // equipment itself, when the entry is one.
    body["equipmentId"] = m_equipmentId;
    body["quantity"] = 1;
    try {
        const Json named = namedForQueue(body, material.materialName);
        const Json answer = co_await m_api->postJson(QStringLiteral("/api/v1/procurement/draft/items"), named);
        if (!guard) co_return;
        const ProcurementRequestSummary draft = ProcurementRequestSummary::fromJson(answer);
        // The answer holds the draft with its items, so the count is set from it and not raised by
        // one. With four items in the draft it becomes 4, whatever it was before.
        if (m_session) m_session->setProcurementCartCount(int(draft.items.size()));
        SnackBar::showMessage(this, {MixedText::raw(material.materialName), MixedText::ui(QStringLiteral(" 已加入采购申请单"))});
    } catch (const OfflineQueuedException &) {
        if (!guard) co_return;
        // There is no answer to count from when the post is queued, so the session is told of one
        // more item.
        if (m_session) m_session->addProcurementItem();
        SnackBar::showMessage(this, offlineText());
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Lets the user pick a related material for the purchase draft. The sheet's result decides what
// follows: a number is the index of the material to add, a string asks for the form for a new
// material, and an invalid value means the sheet was closed.
QCoro::Task<> EquipmentDetailPage::openProcurementSheet()
{
    PageGuard<EquipmentDetailPage> guard(this);
    if (!m_detail) co_return;
    if (m_materialsLoading) {
        // Opens once the running list load has ended.
        m_sheetAfterMaterials = true;
        co_return;
    }
    // A failed load leaves the list empty, which would read as no related materials, so the
    // failure is reported and no sheet opens.
    if (m_materialsError) {
        SnackBar::showMessage(this, *m_materialsError);
        co_return;
    }
    // The sheet answers with an index, which has to count in this copy: a load may replace
    // m_materials while the sheet is open.
    const QList<EquipmentProcurementMaterial> materials = m_materials;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("procurementSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(sheetHeading(m_detail->name + QStringLiteral(" · ") + translated(this, QStringLiteral("选择采购物料")), true, QString()));
    if (materials.isEmpty()) {
        Text *none = text(QStringLiteral("暂无关联物料，请先提交新建物料申请"), 13, 400, Theme::Muted);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    }
    for (int i = 0; i < materials.size(); ++i) {
        const EquipmentProcurementMaterial &m = materials.at(i);
        auto *row = new QHBoxLayout;
        QWidget *texts = vbox(2);
        texts->layout()->addWidget(raw(m.materialName, 14, 600));
        const QString price = m.latestPrice ? translated(this, QStringLiteral("最近 ¥")) + archiveNumberText(*m.latestPrice)
                                            : translated(this, QStringLiteral("暂无历史价格"));
        // The specification is shown when there is one, and the material code otherwise, so the
        // line always starts with something that tells similar names apart.
        texts->layout()->addWidget(raw(m.specification.value_or(m.materialCode) + QStringLiteral(" · ") + price, 12, 400, Theme::Muted));
        row->addWidget(texts, 1);
        auto *join = new QPushButton;
        join->setObjectName(QStringLiteral("procurementSheetAdd"));
        TranslatedProperty::bind(join, "text", QStringLiteral("加入"));
        join->setStyleSheet(QStringLiteral("QPushButton { background: #E8F3FF; color: #2479F2; border: none; border-radius: 16px; padding: 6px 16px; }"));
        // The index is captured by value. The sheet is looked up at the click because the content
        // is handed to it only by open() below.
        connect(join, &QPushButton::clicked, content, [content, i] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(i);
        });
        row->addWidget(join, 0, Qt::AlignVCenter);
        layout->addLayout(row);
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    layout->addWidget(divider);
    auto *request = new QPushButton;
    request->setObjectName(QStringLiteral("procurementSheetNew"));
    TranslatedProperty::bind(request, "text", QStringLiteral("没有需要的物料？新建物料申请"));
    Theme::setButtonVariant(request, ButtonVariant::Outlined);
    connect(request, &QPushButton::clicked, content, [content] {
        if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(QStringLiteral("new"));
    });
    layout->addWidget(request);
    const QVariant chosen = co_await BottomSheet::open(this, content);
    if (!guard || !chosen.isValid()) co_return;
    // The type is tested before toInt(), which would turn the string "new" into 0 and so add the
    // first material.
    if (chosen.typeId() == QMetaType::QString) {
        co_await openNewMaterial();
        co_return;
    }
    const int index = chosen.toInt();
    if (index < 0 || index >= materials.size()) co_return;
    co_await addToDraft(materials.at(index));
}

// Needs the record, because the request form is opened for this equipment. Called from the empty
// related row and from the procurement sheet.
QCoro::Task<> EquipmentDetailPage::openNewMaterial()
{
    PageGuard<EquipmentDetailPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_detail || !m_session || !m_api) co_return;
    co_await navigator->push(new NewMaterialRequestPage(m_api, m_session, *m_detail, QStringLiteral("MATERIAL")));
    if (!guard) co_return;
    // The list is read again whatever the form returned, so a request that changed it shows up at
    // once.
    startMaterialsLoad();
}

// Puts a page of this same class for the other unit on the navigator. Nothing of this page is
// touched after the wait, so no guard is held and no load follows.
QCoro::Task<> EquipmentDetailPage::openSameModelUnit(qint64 id)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_session || !m_api) co_return;
    co_await navigator->push(new EquipmentDetailPage(id, m_session, m_api));
}

// Opens the maintenance order form for the record at hand. Nothing follows the wait here either: a
// new order comes into the history with the next read of the record.
QCoro::Task<> EquipmentDetailPage::openNewOrder()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_detail || !m_api) co_return;
    co_await navigator->push(new NewOrderPage(m_api, *m_detail));
}

} // namespace tavik
