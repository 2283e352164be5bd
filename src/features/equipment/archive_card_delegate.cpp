/*
 * Draws the two sorts of directory row, heading and card, and turns a left release on a card into
 * a row signal for the card or its pin. The row kind comes from the model by role, while a card's
 * content is read straight from the ArchiveListModel item. Painting, clicking and tooltips share
 * cardRect and pinRect, so what is drawn and what reacts stay in step. The delegate keeps no state
 * of its own; positions are worked out anew from the row rectangle.
 */
#include "features/equipment/archive_card_delegate.h"

#include "l10n/count_text.h"
#include "widgets/card_action_keys.h"
#include "widgets/archive_glyphs.h"
#include "features/equipment/archive_list_model.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/app_icons.h"
#include "widgets/list_row_width.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tavik {

namespace {

// CardGap is taken off above and below, so neighbouring cards stand 10 px apart and a 96 px row
// shows an 86 px card.
constexpr int SideMargin = 16;
constexpr int CardGap = 5;
constexpr int Tile = 48;
const QColor kPinBlue(0x24, 0x79, 0xF2);
const QColor kPinGrey(0x65, 0x79, 0x8D);

// An interface text in the language of the view.
QString translated(const QWidget *place, const QString &source)
{
    return TranslationRuntime::translate(source, LocaleScope::localeAt(place));
}

QRect cardRect(const QRect &row)
{
    // A 400 by 96 row at the origin gives a card of 368 by 86 at (16, 5).
    return row.adjusted(SideMargin, CardGap, -SideMargin, -CardGap);
}

// A map pin: a round head over a point, filled or drawn as an outline.
void drawPin(QPainter *p, const QRect &box, const QColor &colour, bool filled)
{
    // The insets turn the 36 px pin button into an 18 by 22 shape. paintHeading grows its box by
    // the same amounts, so change them together.
    const QRectF r = QRectF(box).adjusted(9, 7, -9, -7);
    QPainterPath path;
    const qreal cx = r.center().x();
    const qreal headR = r.width() / 2.0;
    // The outline starts at the tip, climbs the left side, sweeps clockwise over the head and
    // comes back down the right side. The arc begins exactly where the first curve ends, so no
    // joining line appears.
    path.moveTo(cx, r.bottom());
    path.cubicTo(cx - headR * 0.2, r.bottom() - r.height() * 0.25, r.left(), r.top() + headR * 1.35, r.left(),
                 r.top() + headR);
    path.arcTo(QRectF(r.left(), r.top(), headR * 2, headR * 2), 180, -180);
    path.cubicTo(r.right(), r.top() + headR * 1.35, cx + headR * 0.2, r.bottom() - r.height() * 0.25, cx,
                 r.bottom());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.8);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(filled ? QBrush(colour) : Qt::NoBrush);
    p->drawPath(path);
    // The filled pin gets a white hole in its head; the outline pin gets just the ring.
    p->setBrush(filled ? QBrush(Qt::white) : Qt::NoBrush);
    p->drawEllipse(QPointF(cx, r.top() + headR), headR * 0.38, headR * 0.38);
    p->restore();
}

void drawChevron(QPainter *p, const QPointF &centre, const QColor &colour)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    // Both strokes meet at the right-hand point, where the round caps close the joint.
    p->drawLine(centre + QPointF(-3, -6), centre + QPointF(3, 0));
    p->drawLine(centre + QPointF(3, 0), centre + QPointF(-3, 6));
    p->restore();
}

} // namespace

ArchiveCardDelegate::ArchiveCardDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect ArchiveCardDelegate::pinRect(const QRect &rowRect)
{
    // Takes the whole row, not the card. The 34 px kept to the right of the button hold the
    // chevron: in a 400 px row at x 0 the card's right edge is 383, the pin starts at 313 and the
    // chevron is centred on 365.
    const QRect card = cardRect(rowRect);
    return QRect(card.right() - 34 - 36, card.center().y() - 18, 36, 36);
}

QSize ArchiveCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A missing kind reads as 0, which is PinnedHeading, so such a row gets the heading height.
    const auto kind = ArchiveListRow::Kind(index.data(ArchiveListModel::KindRole).toInt());
    return QSize(listRowWidth(option, 400), kind == ArchiveListRow::Kind::Item ? CardHeight : HeadingHeight);
}

void ArchiveCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = ArchiveListRow::Kind(index.data(ArchiveListModel::KindRole).toInt());
    if (kind == ArchiveListRow::Kind::Item)
        paintCard(painter, option, index);
    else
        paintHeading(painter, option, index);
}

void ArchiveCardDelegate::paintHeading(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = ArchiveListRow::Kind(index.data(ArchiveListModel::KindRole).toInt());
    const bool pinned = kind == ArchiveListRow::Kind::PinnedHeading;
    const int count = index.data(ArchiveListModel::CountRole).toInt();
    p->save();
    // The uneven margins leave a 24 px line low in the 38 px row, close to the cards it
    // introduces.
    const QRect line = option.rect.adjusted(SideMargin + 2, 12, -SideMargin - 2, -2);
    const QRect glyph(line.left(), line.center().y() - 9, 18, 18);
    // drawPin insets its box by 9 and 7, so the box is enlarged first to let the pin fill the 18
    // px glyph square.
    if (pinned)
        drawPin(p, glyph.adjusted(-9, -7, 9, 7), kPinBlue, true);
    else
        p->drawPixmap(glyph, AppIcons::pixmap(AppIcons::Shape::Factory, 18, QColor(Theme::Muted)));
    p->setPen(QColor(Theme::Ink));
    p->setFont(Theme::font(14, 700));
    const QString title = pinned ? translated(option.widget, QStringLiteral("置顶设备")) : index.data(Qt::DisplayRole).toString();
    const QString countText =
        CountText::format(count, pinned ? QStringLiteral(" 台") : QStringLiteral(" 项"), LocaleScope::localeAt(option.widget));
    QFont small = Theme::font(12, 500);
    // The count is measured first, in its own font, so that a long title is cut off before it
    // instead of running under it. The 26 px on the left are the glyph and an 8 px gap.
    const int countWidth = QFontMetrics(small).horizontalAdvance(countText) + 4;
    const QRect titleRect = line.adjusted(26, 0, -countWidth - 8, 0);
    p->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, titleRect.width()));
    p->setFont(small);
    p->setPen(QColor(Theme::Muted));
    p->drawText(line, Qt::AlignVCenter | Qt::AlignRight, countText);
    p->restore();
}

void ArchiveCardDelegate::paintCard(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view must use an ArchiveListModel directly: behind a proxy the cast gives null and the
    // card stays blank. Leaving before save() keeps the painter's state stack balanced.
    const auto *model = qobject_cast<const ArchiveListModel *>(index.model());
    const ArchiveListItem *item = model ? model->itemAt(index.row()) : nullptr;
    if (!item) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const bool hover = option.state & QStyle::State_MouseOver;
    p->setPen(QPen(QColor(0xD9, 0xE5, 0xEE), 1));
    p->setBrush(hover ? QColor(0xF7, 0xFB, 0xFF) : QColor(Qt::white));
    // Half a pixel inwards puts the 1 px border on whole pixels, so antialiasing does not blur it.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), Theme::CardRadius, Theme::CardRadius);

    // Kind tile.
    const QRect tile(card.left() + 13, card.center().y() - Tile / 2, Tile, Tile);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xE8, 0xF3, 0xFF));
    p->drawRoundedRect(tile, 12, 12);
    p->drawPixmap(tile.adjusted(12, 12, -12, -12), archiveGlyphPixmap(item->icon(), 24, QColor(Theme::BrandBlue)));

    const bool equipment = item->isEquipment();
    // Text stops 6 px before the pin; a material has no pin, so its text runs on to the chevron's
    // space. In a 400 px row at x 0 the text starts at 88 and is 219 px wide for equipment, 261 px
    // for a material.
    const int right = equipment ? pinRect(option.rect).left() - 6 : card.right() - 34;
    const int left = tile.right() + 12;
    const int width = right - left;

    // First line: name and status pill.
    const QString status = translated(option.widget, item->statusLabel());
    QFont pillFont = Theme::font(11, 600);
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(status) + 16;
    QFont nameFont = Theme::font(15, 700);
    const QFontMetrics nameMetrics(nameFont);
    const int nameTop = card.top() + 12;
    // The pill is never shortened, so the name gives way: with 219 px and a 50 px pill it has 161
    // px. The floor of 20 keeps the width positive in a very narrow row.
    const QString name = nameMetrics.elidedText(item->name(), Qt::ElideRight, qMax(20, width - pillWidth - 8));
    p->setFont(nameFont);
    p->setPen(QColor(Theme::Ink));
    // Sized to the shortened name, not to the space available, so the pill follows directly after
    // the text.
    const QRect nameRect(left, nameTop, nameMetrics.horizontalAdvance(name) + 2, 22);
    p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, name);
    const QColor statusColour = item->statusColor();
    const QRect pill(nameRect.right() + 8, nameTop + 2, pillWidth, 18);
    QColor tint = statusColour;
    tint.setAlphaF(0.12);
    p->setBrush(tint);
    p->setPen(Qt::NoPen);
    p->drawRoundedRect(pill, 9, 9);
    p->setFont(pillFont);
    p->setPen(statusColour);
    p->drawText(pill, Qt::AlignCenter, status);

    // Second line: code, type word and category.
    QFont small = Theme::font(12, 400);
    const QFontMetrics smallMetrics(small);
    p->setFont(small);
    p->setPen(QColor(Theme::Muted));
    // Just the type word is an interface text; code and category are shown as the record has them.
    const QString second = item->code() + QStringLiteral(" · ") + translated(option.widget, archiveTypeWord(item->archiveType())) +
                           QStringLiteral(" · ") + item->category();
    p->drawText(QRect(left, nameTop + 24, width, 18), Qt::AlignVCenter | Qt::AlignLeft,
                smallMetrics.elidedText(second, Qt::ElideRight, width));

    // Third line: factory glyph and location.
    const QRect glyph(left, nameTop + 46, 14, 14);
    p->drawPixmap(glyph, AppIcons::pixmap(AppIcons::Shape::Factory, 14, QColor(Theme::Muted)));
    // A standalone record's line is an interface text around its unit; a machine's is data.
    const QString location = TranslationRuntime::dataText(item->locationLabel(), LocaleScope::localeAt(option.widget));
    p->drawText(QRect(left + 19, nameTop + 44, width - 19, 18), Qt::AlignVCenter | Qt::AlignLeft,
                smallMetrics.elidedText(location, Qt::ElideRight, width - 19));

    if (equipment) {
        // An equipment item has its record set, and a non-null item implies a non-null model, so
        // neither needs a check here.
        const bool pinned = model->isPinned(item->equipmentRecord()->id);
        drawPin(p, pinRect(option.rect), pinned ? kPinBlue : kPinGrey, pinned);
    }
    drawChevron(p, QPointF(card.right() - 18, card.center().y()), QColor(Theme::Muted));
    p->restore();
    // Called after restore(), so it starts from the painter state that paint() was given.
    CardActionKeys::paintFocus(p, option, index, card, Theme::CardRadius);
}

bool ArchiveCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Clicks count on release; other events keep the base class behaviour.
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const auto kind = ArchiveListRow::Kind(index.data(ArchiveListModel::KindRole).toInt());
    if (kind != ArchiveListRow::Kind::Item) return false;
    const QPoint at = mouse->position().toPoint();
    // The margins and gaps belong to the row but not to the card, so a release there does nothing.
    if (!cardRect(option.rect).contains(at)) return false;
    // The pin lies inside the card, so it must be tested first or its clicks would count as card
    // clicks. A material has no equipment id, and the same spot on its card is an ordinary card
    // click.
    if (index.data(ArchiveListModel::EquipmentIdRole).isValid() && pinRect(option.rect).contains(at)) {
        Q_EMIT pinClicked(index.row());
        return true;
    }
    Q_EMIT cardClicked(index.row());
    return true;
}

bool ArchiveCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.data(ArchiveListModel::EquipmentIdRole).isValid() &&
        pinRect(option.rect).contains(event->pos())) {
        // The text names the change from the present state: a pinned machine offers unpinning.
        const bool pinned = index.data(ArchiveListModel::PinnedRole).toBool();
        const QString name = index.data(Qt::DisplayRole).toString();
        QToolTip::showText(event->globalPos(),
                           translated(option.widget, pinned ? QStringLiteral("取消置顶设备") : QStringLiteral("置顶设备")) +
                               QLatin1Char(' ') + name,
                           view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tavik
