/*
 * Lets a user choose which dashboard fields are shown, in what size and in what order, either for
 * their own account or as the administrator's default. LayoutListModel holds the working copy,
 * LayoutItemDelegate paints each row, and LayoutListView turns mouse and keyboard input into model
 * changes. Painting and hit testing share the delegate's rectangle functions, so both follow a
 * change made there. showLayoutDialog sorts the preferences, shows the dialog, saves the accepted
 * list through the controller and reports the result in a snack bar.
 */
#include "features/data_center/layout_dialog.h"

#include "core/session/session_controller.h"

#include "features/data_center/dashboard_icons.h"
#include "features/data_center/data_center_messages.h"
#include "l10n/translation_runtime.h"
#include "widgets/modal_barrier.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik::detail {

namespace {

const QColor kInk(0x13, 0x26, 0x3A);
const QColor kGrey(0x65, 0x79, 0x8D);
const QColor kBorder(0xD9, 0xE5, 0xEE);
const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kSelected(0xE8, 0xF3, 0xFF);
const QColor kRed(0xDE, 0x4B, 0x55);
const QColor kDoneBar(0x0B, 0x4C, 0xCB);

constexpr int kSegmentWidth = 52;
constexpr int kSegmentHeight = 28;

} // namespace

// ---- model ------------------------------------------------------------------------------------

LayoutListModel::LayoutListModel(QList<DataCenterVisualPreference> values, QObject *parent)
    : QAbstractListModel(parent), m_values(std::move(values))
{
}

// The position in this list is also the segment's position in the row. The painter and the view
// both go through it, so a reordering or a new size reaches drawing and clicks together.
QList<QPair<QString, QString>> LayoutListModel::sizes()
{
    return {{QStringLiteral("SMALL"), QStringLiteral("小")},
            {QStringLiteral("MEDIUM"), QStringLiteral("中")},
            {QStringLiteral("LARGE"), QStringLiteral("大")}};
}

// A personal size wins; an empty one means that the general size applies.
QString LayoutListModel::effectiveSize(const DataCenterVisualPreference &preference)
{
    return preference.personalVisualizationSize().isEmpty() ? preference.visualizationSize()
                                                            : preference.personalVisualizationSize();
}

int LayoutListModel::rowCount(const QModelIndex &parent) const
{
    // This is a flat list, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_values.size());
}

QVariant LayoutListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size()) return {};
    const DataCenterVisualPreference &p = m_values.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return p.fieldName();
    case Qt::CheckStateRole:
        return p.visible() ? Qt::Checked : Qt::Unchecked;
    // The size code travels under UserRole, and paint() compares it with the codes from sizes().
    case Qt::UserRole:
        return effectiveSize(p);
    default:
        return {};
    }
}

// Replaces the entry with a changed copy and announces it, so that the view repaints the row. A
// row out of range is ignored.
void LayoutListModel::setVisible(int row, bool visible)
{
    if (row < 0 || row >= m_values.size()) return;
    m_values[row] = m_values[row].copyWith(visible);
    Q_EMIT dataChanged(index(row), index(row));
}

void LayoutListModel::setSize(int row, const QString &size)
{
    if (row < 0 || row >= m_values.size()) return;
    // The empty first argument passes no new visibility, just the size.
    m_values[row] = m_values[row].copyWith(std::nullopt, size);
    Q_EMIT dataChanged(index(row), index(row));
}

// Here "to" is a gap counted before the move, from 0 above the first item to size() below the
// last. Only list positions change; the entries' own display order values are not rewritten here.
void LayoutListModel::moveItem(int from, int to)
{
    if (from < 0 || from >= m_values.size() || to < 0 || to > m_values.size()) return;
    // The gap right before or after the item leaves it where it is.
    if (to == from || to == from + 1) return;
    // Qt expects the gap as counted before the move, while QList::move wants the final index, so
    // "to" is lowered in between for a downward move. With A, B, C, D, moving row 1 to gap 3 calls
    // move(1, 2) and gives A, C, B, D. An upward move needs no correction.
    beginMoveRows({}, from, from, {}, to);
    if (from < to) --to;
    m_values.move(from, to);
    endMoveRows();
}

// ---- delegate ---------------------------------------------------------------------------------

QRect LayoutItemDelegate::boxRect(const QRect &item)
{
    // The lowest 8 pixels of each item stay free and form the space between two boxes.
    return QRect(item.left(), item.top(), item.width(), ItemHeight - 8);
}

QRect LayoutItemDelegate::checkboxRect(const QRect &item)
{
    const QRect box = boxRect(item);
    return QRect(box.left() + 14, box.top() + 13, 20, 20);
}

QRect LayoutItemDelegate::titleRect(const QRect &item)
{
    const QRect box = boxRect(item);
    // Of the 56 pixels kept free on the right, the handle and its margin take 28 + 14 = 42, which
    // leaves 14 between title and handle. The lower bound stops a narrow view from giving a
    // negative width.
    return QRect(box.left() + 46, box.top() + 11, std::max(0, box.width() - 46 - 56), 24);
}

QRect LayoutItemDelegate::sizeRect(const QRect &item, int sizeIndex)
{
    const QRect box = boxRect(item);
    // Segments touch each other. Index 0 starts 46 pixels from the box's left edge and index 2
    // starts at 46 + 2 * 52 = 150.
    return QRect(box.left() + 46 + sizeIndex * kSegmentWidth, box.top() + 41, kSegmentWidth, kSegmentHeight);
}

QRect LayoutItemDelegate::handleRect(const QRect &item)
{
    const QRect box = boxRect(item);
    return QRect(box.right() - 14 - 28, box.center().y() - 14, 28, 28);
}

QSize LayoutItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // As wide as the view; only the height counts.
    Q_UNUSED(option);
    return {100, ItemHeight};
}

// Draws the box, checkbox, title, size selector and handle from the same rectangles that the view
// tests clicks against. The painter is shared with other rows, hence the save and restore around
// everything.
void LayoutItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect item = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect(item);
    p->setPen(QPen(kBorder, 1));
    p->setBrush(Qt::white);
    // Moved in by half a pixel so that the one pixel wide outline falls on whole pixels and stays
    // inside the box.
    p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const bool visible = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRect check = checkboxRect(item);
    p->setPen(QPen(visible ? kBlue : kGrey, 2));
    p->setBrush(visible ? kBlue : Qt::transparent);
    p->drawRoundedRect(QRectF(check).adjusted(1, 1, -1, -1), 3, 3);
    if (visible) {
        p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF o = check.topLeft();
        p->drawPolyline(QPolygonF({o + QPointF(5, 10), o + QPointF(8.5, 13.5), o + QPointF(15, 6.5)}));
    }

    p->setPen(kInk);
    p->setFont(Theme::font(14, 800));
    const QRect title = titleRect(item);
    p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));

    const QString selected = index.data(Qt::UserRole).toString();
    const QList<QPair<QString, QString>> sizes = LayoutListModel::sizes();
    // From the first to the last segment: three of 52 pixels make one 156 by 28 pill, rounded by
    // half its height.
    const QRect all = sizeRect(item, 0).united(sizeRect(item, int(sizes.size()) - 1));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(all), kSegmentHeight / 2.0, kSegmentHeight / 2.0);
    p->setFont(Theme::font(12, 600));
    for (int i = 0; i < sizes.size(); ++i) {
        const QRect segment = sizeRect(item, i);
        const bool on = sizes[i].first == selected;
        // The clip rounds the fill of the outer segments. The inner save and restore lift it again
        // before the dividers and words are drawn.
        p->save();
        p->setClipPath(clip);
        p->fillRect(segment, on ? kSelected : Qt::white);
        p->restore();
        // A divider belongs to the left edge of a segment, so the first one has none.
        if (i > 0) {
            p->setPen(QPen(kGrey, 1));
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
            // so 1 is added to reach the true lower edge.
            p->drawLine(QPointF(segment.left() + 0.5, segment.top()), QPointF(segment.left() + 0.5, segment.bottom() + 1));
        }
        p->setPen(on ? kBlue : kInk);
        p->drawText(segment, Qt::AlignCenter, TranslationRuntime::translateActive(sizes[i].second));
    }
    p->setPen(QPen(kGrey, 1));
    p->setBrush(Qt::NoBrush);
    // Drawn after the segments, whose fills would otherwise cover the outline.
    p->drawRoundedRect(QRectF(all).adjusted(0.5, 0.5, -0.5, -0.5), kSegmentHeight / 2.0, kSegmentHeight / 2.0);

    const QRect handle = handleRect(item);
    // Taking 2 pixels off each side of the 28 pixel handle leaves 24, the size the icon is
    // requested in.
    p->drawPixmap(handle.adjusted(2, 2, -2, -2), dashboardIcon(DashboardIcon::dragHandle, 24, kGrey));
    p->restore();
}

// ---- view -------------------------------------------------------------------------------------

LayoutListView::LayoutListView(LayoutListModel *model, QWidget *parent) : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("layoutDialogList"));
    setModel(model);
    // A view does not take ownership of its delegate, so the delegate gets the view as its parent.
    setItemDelegate(new LayoutItemDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scroll bar values are pixels in this mode, which the edge scrolling in mouseMoveEvent relies
    // on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the open hand over a
    // handle would not appear.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// visualRect takes scrolling into account, so this and the two functions below return viewport
// coordinates, the same as the mouse positions.
QRect LayoutListView::checkboxRect(int row) const
{
    return LayoutItemDelegate::checkboxRect(visualRect(m_model->index(row)));
}

QRect LayoutListView::sizeRect(int row, const QString &size) const
{
    const QList<QPair<QString, QString>> sizes = LayoutListModel::sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        if (sizes[i].first == size) return LayoutItemDelegate::sizeRect(visualRect(m_model->index(row)), i);
    }
    // An unknown size gives an empty rectangle, which contains no point.
    return {};
}

QRect LayoutListView::handleRect(int row) const
{
    return LayoutItemDelegate::handleRect(visualRect(m_model->index(row)));
}

// If three rows have their middles at 40, 120 and 200, then y = 100 gives gap 1 and y = 250 gives
// gap 3. The result is in the form that moveItem() expects.
int LayoutListView::gapAt(int y) const
{
    // The gap whose line is nearest: before every item whose middle lies below the point.
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (y < visualRect(m_model->index(row)).center().y()) return row;
    }
    return rows;
}

// The centre of the drop line for a gap, in the middle of the 8 free pixels between two boxes.
// Below the last row it is bottom() - 3, which is also 4 pixels above the item's end, because
// bottom() is one less than top plus height.
int LayoutListView::gapTop(int gap) const
{
    const int rows = m_model->rowCount();
    if (rows == 0) return 0;
    if (gap < rows) return visualRect(m_model->index(gap)).top() - 4;
    return visualRect(m_model->index(rows - 1)).bottom() - 3;
}

// The base class is not called, so the current row is set by hand for the keyboard commands. A
// drag starts from the handle alone; other presses just remember the row for the release.
void LayoutListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    m_pressRow = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setCurrentIndex(index);
        if (handleRect(index.row()).contains(pos)) {
            m_dragRow = index.row();
            // Starts at the item's own gap, which moveItem() treats as no move.
            m_dropGap = m_dragRow;
            viewport()->setCursor(Qt::ClosedHandCursor);
            viewport()->update();
        }
    }
    event->accept();
}

// While dragging, follows the pointer with the drop line and repaints when the gap changes. Edge
// scrolling advances 12 pixels per move event. When nothing is dragged, this just chooses the
// cursor.
void LayoutListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragRow >= 0) {
        const int gap = gapAt(pos.y());
        if (gap != m_dropGap) {
            m_dropGap = gap;
            viewport()->update();
        }
        // Near an edge the list scrolls along.
        if (pos.y() < 20) verticalScrollBar()->setValue(verticalScrollBar()->value() - 12);
        else if (pos.y() > viewport()->height() - 20) verticalScrollBar()->setValue(verticalScrollBar()->value() + 12);
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    viewport()->setCursor(index.isValid() && handleRect(index.row()).contains(pos) ? Qt::OpenHandCursor
                                                                                   : Qt::ArrowCursor);
    event->accept();
}

void LayoutListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragRow >= 0) {
        const int from = m_dragRow;
        // Worked out again from the release point, because the list may have scrolled since the
        // last move event and shifted the rows under the pointer.
        const int to = gapAt(pos.y());
        // The drag is ended before the model changes, so a repaint caused by the move no longer
        // draws the drop line.
        m_dragRow = m_dropGap = -1;
        viewport()->setCursor(Qt::OpenHandCursor);
        m_model->moveItem(from, to);
        viewport()->update();
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    // A click counts when press and release hit the same row, so sliding off to another row
    // cancels it.
    if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != m_pressRow) return;
    const int row = index.row();
    const QRect item = visualRect(index);
    // The checkbox reacts 6 pixels beyond its edges, so it covers 7 to 39 from the box's top and 8
    // to 40 from its left. The size segments begin at 41 and 46, so the two areas do not overlap.
    // A click on the title toggles as well.
    if (LayoutItemDelegate::checkboxRect(item).adjusted(-6, -6, 6, 6).contains(pos) ||
        LayoutItemDelegate::titleRect(item).contains(pos)) {
        m_model->setVisible(row, !m_model->values().at(row).visible());
    } else {
        for (const auto &[size, word] : LayoutListModel::sizes()) {
            if (sizeRect(row, size).contains(pos)) m_model->setSize(row, size);
        }
    }
    event->accept();
}

// Space toggles the current row, and Ctrl with Up or Down moves it. The current index follows the
// moved item, so pressing again carries the same item further.
void LayoutListView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0 && event->key() == Qt::Key_Space) {
        m_model->setVisible(row, !m_model->values().at(row).visible());
        return;
    }
    if (row >= 0 && (event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const bool up = event->key() == Qt::Key_Up;
        // Moving down passes row + 2, since gap row + 1 lies directly below the item and would
        // change nothing. From row 1 of three, gap 3 puts the item at index 2. At either end the
        // key is used up without effect.
        if (up && row > 0) m_model->moveItem(row, row - 1);
        if (!up && row + 1 < m_model->rowCount()) m_model->moveItem(row, row + 2);
        return;
    }
    QListView::keyPressEvent(event);
}

void LayoutListView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first, so that the dimming and the drop line lie on top of them.
    QListView::paintEvent(event);
    if (m_dragRow < 0 || m_dropGap < 0) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The dragged item is dimmed; the line shows where it lands.
    p.fillRect(LayoutItemDelegate::boxRect(visualRect(m_model->index(m_dragRow))), QColor(0xF4, 0xF7, 0xF6, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(0, gapTop(m_dropGap) - 1.5, viewport()->width(), 3), 1.5, 1.5);
}

// ---- dialog -----------------------------------------------------------------------------------

LayoutDialog::LayoutDialog(QList<DataCenterVisualPreference> preferences, bool administrator, QWidget *parent)
    : DashboardDialog(administrator ? QStringLiteral("管理员默认布局") : QStringLiteral("我的看板设置"), parent)
{
    setObjectName(QStringLiteral("layoutDialog"));
    // The dialog edits its own copy of the list, so cancelling leaves the caller's preferences as
    // they were.
    m_model = new LayoutListModel(std::move(preferences), this);
    auto *content = new QWidget;
    content->setFixedSize(650, 560);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *notice = administrator
                       ? new InlineNotice(dashboardIcon(DashboardIcon::adminPanel, 18, QColor::fromRgb(kInlineNoticeIconColour)),
                                          QStringLiteral("这里设置新账号和未自定义账号的初始布局；不会覆盖其他账号已经保存的个人设置。"))
                       : new InlineNotice(dashboardIcon(DashboardIcon::person, 18, QColor::fromRgb(kInlineNoticeIconColour)),
                                          QStringLiteral("勾选决定当前账号是否显示，拖动右侧手柄排序。设置只影响当前账号。"));
    notice->setObjectName(QStringLiteral("layoutDialogNotice"));
    column->addWidget(notice);
    column->addSpacing(12);
    m_view = new LayoutListView(m_model);
    column->addWidget(m_view, 1);
    contentLayout()->addWidget(content);
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("layoutDialogCancel")),
            &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton(QStringLiteral("保存设置"), ButtonVariant::Filled, QStringLiteral("layoutDialogSave")),
            &QPushButton::clicked, this, [this] {
                // Stored before accept(), because the callback that runs on closing reads value().
                m_value = m_model->values();
                accept();
            });
}

// Both pointers are guarded, since the screen or the controller may be destroyed during one of the
// waits. Each is tested again before it is used after a wait.
QCoro::Task<> showLayoutDialog(QWidget *context, DataCenterController *controller, bool administrator)
{
    const QPointer<QWidget> screen(context);
    const QPointer<DataCenterController> c(controller);
    // Without a controller or a loaded workspace the dialog opens with an empty list.
    QList<DataCenterVisualPreference> preferences =
        controller && controller->workspace ? controller->workspace->visualPreferences() : QList<DataCenterVisualPreference>{};
    // The stable sort keeps entries with the same display order in the sequence in which they
    // came.
    std::stable_sort(preferences.begin(), preferences.end(),
                     [](const DataCenterVisualPreference &a, const DataCenterVisualPreference &b) {
                         return a.displayOrder() < b.displayOrder();
                     });
    auto *dialog = new LayoutDialog(std::move(preferences), administrator);
    std::optional<QList<DataCenterVisualPreference>> value;
    // The accepted list is copied into the coroutine's frame while the dialog closes, so the
    // dialog is not needed after the await. Cancelling leaves the value empty.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(context, dialog, [dialog, &value](int code) {
        if (code == QDialog::Accepted) value = dialog->value();
        return QVariant(code);
    });
    if (ModalBarrier *barrier = ModalBarrier::of(dialog)) barrier->setDismissible(false);
    co_await std::move(shown);
    // Nothing is saved after a cancel, or if the controller has gone in the meantime.
    if (!value || !c) co_return;
    QCoro::Task<bool> save = administrator ? c->saveAdministratorLayout(*value) : c->saveMyLayout(*value);
    const bool ok = co_await std::move(save);
    // The save has finished by now; without the screen there is just no place left to show its
    // result.
    if (!screen) co_return;
    // A message from the controller comes before the standard wording, for success and failure
    // alike. The bar's colour follows the save result and not the text.
    QString text = c && c->message ? *c->message : QString();
    if (text.isEmpty()) text = ok ? QStringLiteral("布局已保存") : QStringLiteral("保存失败");
    if (SnackBar *bar = SnackBar::showMessage(screen, text)) bar->setBackgroundColour(ok ? kDoneBar : kRed);
}

} // namespace tavik::detail
