/*
 * Paints an equipment row from the outside inwards: background and focus frame, then the icon and
 * the trailing control, and last the texts in the width that remains. The edges left and right
 * carry this through paint, each control moving its edge inwards by its own size and a gap. All
 * content is read from the model through its roles; the delegate itself holds just the mode and
 * the locale.
 */
#include "widgets/pickers/equipment_row_delegate.h"

#include "l10n/translation_runtime.h"
#include "widgets/kit_icons.h"
#include "widgets/pickers/equipment_list_model.h"
#include "widgets/list_row_width.h"
#include "widgets/pickers/picker_icons.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

namespace tavik {

namespace {

// In single choice the text starts 16 + 24 + 16 = 56 from the row's left edge, in multiple choice
// at 16.
constexpr int SideInset = 16;
constexpr int IconSize = 24;
constexpr int IconGap = 16;
constexpr int TitleSize = 15;
constexpr int SubtitleSize = 13;
constexpr int ChipTextSize = 12;

// Draws text in at most `maxLines` lines inside `rect`, the last cut with an ellipsis.
void drawWrapped(QPainter *p, const QRectF &rect, const QString &text, const QFont &font, int maxLines)
{
    const QFontMetricsF metrics(font);
    // The layout serves only to find the line breaks. The drawing uses the painter's own font, so
    // the caller must have set the same font on the painter.
    QTextLayout layout(text, font);
    QTextOption option;
    // Prefers breaks between words but splits a long code without spaces, which would otherwise
    // run out of the rectangle.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = rect.top();
    for (int lineNo = 0; lineNo < maxLines; ++lineNo) {
        QTextLine line = layout.createLine();
        // The text is used up before maxLines is reached.
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        const bool last = lineNo == maxLines - 1;
        // Everything from this line's start to the end of the text, not just the part that fits:
        // the line's own text would fit the width and never get an ellipsis. With two lines of 200
        // and a text 500 wide, about 300 remain for the second line, so it is elided.
        const QString rest = text.mid(line.textStart());
        if (last && metrics.horizontalAdvance(rest) > rect.width()) {
            p->drawText(QPointF(rect.left(), y + metrics.ascent()),
                        metrics.elidedText(rest, Qt::ElideRight, rect.width()));
            break;
        }
        p->drawText(QPointF(rect.left(), y + metrics.ascent()), text.mid(line.textStart(), line.textLength()));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

} // namespace

EquipmentRowDelegate::EquipmentRowDelegate(bool multiple, QObject *parent)
    : QStyledItemDelegate(parent), m_multiple(multiple)
{
}

QSize EquipmentRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The index plays no part, so the texts have to fit the fixed height, whatever the record
    // holds.
    return QSize(listRowWidth(option, 320), RowHeight);
}

void EquipmentRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The view paints its rows with a shared painter; pen, brush and font changed here must not
    // reach the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const bool selected = index.data(EquipmentListModel::SelectedRole).toBool();
    const QColor primary(Theme::Primary);
    const QColor muted(Theme::Muted);

    if (!m_multiple && selected) painter->fillRect(rect, Theme::withAlpha(primary, 0.08));
    if (option.state & QStyle::State_MouseOver) painter->fillRect(rect, QColor(0, 0, 0, 10));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::withAlpha(primary, 0.5), 1));
        // A pen of width 1 is centred on its path. Inset by half a pixel, the frame fills whole
        // pixels, 0 to 1 and 99 to 100 in a row 100 wide, and is not blurred by antialiasing.
        painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    qreal left = rect.left() + SideInset;
    qreal right = rect.right() - SideInset;

    // Leading icon (single choice only; a check-box row leads with its text).
    if (!m_multiple) {
        const QRectF iconBox(left, rect.center().y() - IconSize / 2.0, IconSize, IconSize);
        if (selected) {
            painter->drawPixmap(iconBox.toRect(), KitIcons::pixmap(KitIcons::Shape::CheckCircle, IconSize, primary,
                                                                   painter->device()->devicePixelRatioF()));
        } else {
            PickerIcons::paint(*painter, PickerIcons::Shape::Machine, iconBox, muted);
        }
        left += IconSize + IconGap;
    }

    // Trailing control.
    if (m_multiple) {
        // Only a picture of a check box; the row as a whole takes the click. In a row from 0 to
        // 399, right is 383, the box starts at 363 and the text must end at 347.
        QStyleOptionButton box;
        const int indicator = 20;
        box.rect = QRect(int(right) - indicator, rect.center().y() - indicator / 2, indicator, indicator);
        box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        const QWidget *widget = option.widget;
        // An option without a widget falls back to the application's style.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        right -= indicator + IconGap;
    } else if (index.data(EquipmentListModel::PendingRole).toBool()) {
        const QString chip = TranslationRuntime::translate(QStringLiteral("审核中"), m_locale);
        const QFont font = Theme::font(ChipTextSize, 600);
        const QFontMetricsF metrics(font);
        // Padding of 10 at each side and 5 above and below: a text of 36 by 16 gives a chip of 56
        // by 26, and the name ends 68 further left.
        const qreal w = metrics.horizontalAdvance(chip) + 20;
        const qreal h = metrics.height() + 10;
        const QRectF chipRect(right - w, rect.center().y() - h / 2, w, h);
        const QColor amber(Theme::CautionAmber);
        painter->setPen(QPen(Theme::withAlpha(amber, 0.5), 1));
        painter->setBrush(Theme::withAlpha(amber, 0.12));
        painter->drawRoundedRect(chipRect, 8, 8);
        painter->setFont(font);
        painter->setPen(amber);
        painter->drawText(chipRect, Qt::AlignCenter, chip);
        right -= w + 12;
    }

    // Name and details.
    const qreal width = std::max<qreal>(0, right - left);
    const QFont titleFont = Theme::font(TitleSize, 600);
    const QFont subtitleFont = Theme::font(SubtitleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const QString subtitle = index.data(EquipmentListModel::SubtitleRole).toString();
    // The number of lines must be known before drawing, because the block is centred as a whole.
    // With a title 20 high and two lines of 17, the block is 54 high and starts 9 below the top of
    // the 72 high row.
    const int subtitleLines = subtitle.isEmpty()
                                  ? 0
                                  : (subtitleMetrics.horizontalAdvance(subtitle) > width ? 2 : 1);
    const qreal blockHeight = titleMetrics.height() + subtitleLines * subtitleMetrics.lineSpacing();
    qreal y = rect.top() + (rect.height() - blockHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(QColor(Theme::Ink));
    painter->drawText(QPointF(left, y + titleMetrics.ascent()),
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += titleMetrics.height();
    if (subtitleLines > 0) {
        painter->setFont(subtitleFont);
        painter->setPen(muted);
        drawWrapped(painter, QRectF(left, y, width, subtitleLines * subtitleMetrics.lineSpacing()), subtitle,
                    subtitleFont, 2);
    }

    painter->setPen(QPen(QColor(Theme::Line), 1));
    // rect.bottom() is the last pixel row inside the rectangle, 71 for a row from 0 with height
    // 72; adding 0.5 puts the line in the middle of it, so it is sharp and stays within this row.
    painter->drawLine(QPointF(rect.left() + SideInset, rect.bottom() + 0.5), QPointF(rect.right() - SideInset, rect.bottom() + 0.5));
    painter->restore();
}

} // namespace tavik
