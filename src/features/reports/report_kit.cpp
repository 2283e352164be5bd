/*
 * Builds the small widgets from which the report screens are put together: stroked icons, coloured
 * labels, a status badge, a collapsible section, record rows and confirmation dialogs. The larger
 * pieces are made from the smaller ones: draw() strokes a shape, icon() wraps it with a pen,
 * iconLabel() shows it at a fixed size, and the badge and the section header use that label.
 * Wording passes through text() and business data through raw(), which keeps the two apart for
 * translation. Nothing is kept between calls; each function returns a new object, and widgets
 * handed in become part of the result.
 */
#include "features/reports/report_kit.h"

#include "core/reports/report_wording.h"
#include "widgets/prompt_dialog.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik::reportkit {

namespace {

// Strokes one shape with the pen and brush already set on the painter. The coordinates run from
// about 2 to 22 on both axes whatever the icon's size, since no size is passed in; a new shape has
// to use the same grid.
void draw(QPainter &p, Icon shape)
{
    switch (shape) {
    case Icon::Document:
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        p.drawLine(QLineF(8.5, 9, 15.5, 9));
        p.drawLine(QLineF(8.5, 13, 15.5, 13));
        p.drawLine(QLineF(8.5, 17, 12.5, 17));
        break;
    case Icon::Lock: drawPadlock(p, 4, 10.5); break;
    case Icon::CloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        cloud.cubicTo(3, 18, 2.5, 12, 6.5, 11.5);
        cloud.cubicTo(7.5, 6, 15.5, 5, 17, 10.5);
        cloud.cubicTo(21.5, 10.5, 22, 18, 17, 18);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QLineF(3, 3, 21, 21));
        break;
    }
    case Icon::Warning: {
        QPolygonF triangle({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)});
        p.drawPolygon(triangle);
        p.drawLine(QLineF(12, 9, 12, 14.5));
        // A point is as wide as the pen, so with the round cap set in icon() this becomes the dot
        // of the exclamation mark.
        p.drawPoint(QPointF(12, 17.5));
        break;
    }
    case Icon::Calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QLineF(3.5, 10, 20.5, 10));
        p.drawLine(QLineF(8, 3, 8, 7));
        p.drawLine(QLineF(16, 3, 16, 7));
        break;
    case Icon::Chevron: p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)})); break;
    case Icon::Refresh:
        // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 30 degrees and spans 280, which leaves a gap of 80 degrees on the
        // right, and the arrow head sits at its upper end.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 280 * 16);
        p.drawPolyline(QPolygonF({QPointF(19.5, 4), QPointF(19.5, 9), QPointF(14.5, 9)}));
        break;
    case Icon::Check: p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)})); break;
    case Icon::Undo:
        p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(4, 9), QPointF(8, 13)}));
        // A negative span runs clockwise: from the top at (12, 9) through the right side to the
        // bottom. The straight line that follows joins that top point to the tip of the arrow at
        // (4, 9).
        p.drawArc(QRectF(4, 9, 16, 11), 90 * 16, -180 * 16);
        p.drawLine(QLineF(4, 9, 12, 9));
        break;
    case Icon::Send: p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 12), QPointF(3, 20), QPointF(6, 12)})); break;
    case Icon::Edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8), QPointF(8.5, 19)}));
        break;
    }
}

// A clickable area without any look of its own. QAbstractButton leaves paintEvent pure virtual, so
// it must be overridden; the empty body leaves the drawing to the child labels laid out inside.
class SectionHeader : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

QIcon icon(Icon shape, int size, const QColor &colour)
{
    return lineIcon(
        [shape, colour](QPainter &p) {
            QPen pen(colour, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            draw(p, shape);
        },
        size);
}

QLabel *iconLabel(Icon shape, int size, const QColor &colour)
{
    auto *label = new QLabel;
    label->setFixedSize(size, size);
    label->setPixmap(icon(shape, size, colour).pixmap(size, size));
    return label;
}

// The glyph gets half the diameter, so a badge of 40 holds an icon of 20 and has a corner radius
// of 20, which makes the square a circle. Alpha 31 of 255 is the 12 % tint.
QWidget *statusBadge(const QString &status, int diameter)
{
    const QColor colour = QColor::fromRgba(reportwording::statusColor(status));
    auto *badge = iconLabel(status == QLatin1String("LOCKED") ? Icon::Lock : Icon::Document, diameter / 2, colour);
    // iconLabel() fixed the label at the glyph's size. It has to be enlarged here, or the tinted
    // circle would be no bigger than the icon.
    badge->setFixedSize(diameter, diameter);
    badge->setAlignment(Qt::AlignCenter);
    badge->setObjectName(QStringLiteral("reportStatusBadge"));
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,31); border-radius: %4px;")
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue())
                             .arg(diameter / 2));
    return badge;
}

QLabel *text(const QString &source, double size, int weight, QRgb colour)
{
    auto *label = new Text(source);
    Theme::setTextSize(label, size, weight);
    // QColor::name() gives only "#rrggbb", so an alpha value in the colour has no effect, here and
    // in raw().
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
    // Interface text wraps by default, while raw() leaves wrapping as the label has it.
    label->setWordWrap(true);
    return label;
}

QLabel *raw(const QString &data, double size, int weight, QRgb colour)
{
    auto *label = new RawText(data);
    Theme::setTextSize(label, size, weight);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()));
    return label;
}

QWidget *expandableSection(const QString &name, const QString &title, const QString &subtitle, QWidget *body)
{
    auto *section = new QWidget;
    section->setObjectName(name);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new SectionHeader(section);
    header->setObjectName(name + QStringLiteral("Header"));
    header->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // The title is shown as data through raw(), the subtitle as interface text through text(). A
    // title that needs translating must therefore arrive translated.
    auto *titleLabel = raw(title, 16, 800);
    titleLabel->setObjectName(QStringLiteral("reportSectionTitle"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) titles->addWidget(text(subtitle, 12, 400, Theme::Muted));
    row->addLayout(titles, 1);
    auto *chevron = iconLabel(Icon::Chevron, 18, QColor::fromRgba(Theme::Muted));
    row->addWidget(chevron);
    layout->addWidget(header);
    layout->addWidget(body);
    // The chevron is drawn pointing right, which stands for closed; turned by 90 degrees it points
    // down for open.
    const auto showChevron = [chevron](bool open) {
        chevron->setPixmap(icon(Icon::Chevron, 18, QColor::fromRgba(Theme::Muted))
                               .pixmap(18, 18)
                               .transformed(QTransform().rotate(open ? 90 : 0)));
    };
    showChevron(true);
    // With the body as context the connection ends when the body is destroyed. isHidden() asks
    // whether the body itself was hidden, while isVisible() would also be false when some parent
    // is not on screen.
    QObject::connect(header, &QAbstractButton::clicked, body, [body, showChevron] {
        const bool open = body->isHidden();
        body->setVisible(open);
        showChevron(open);
    });
    // Measured after the subtitle was or was not added, so the clickable row is at least as tall
    // as the lines it really holds.
    header->setMinimumHeight(titles->sizeHint().height());
    return section;
}

QWidget *sourceRow(const ReportSource &source)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("reportSourceRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label = raw(source.label(), 14, 700);
    label->setObjectName(QStringLiteral("reportSourceLabel"));
    texts->addWidget(label);
    auto *line = new QHBoxLayout;
    // No spacing, because the " · " in front of the time already separates it from the owner.
    line->setSpacing(0);
    if (!source.ownerName()) line->addWidget(text(QStringLiteral("系统记录"), 12, 400, Theme::Muted));
    else line->addWidget(raw(*source.ownerName(), 12, 400, Theme::Muted));
    auto *when = raw(QStringLiteral(" · ") + reportwording::timeText(source.sourceTime()), 12, 400, Theme::Muted);
    when->setObjectName(QStringLiteral("reportSourceTime"));
    line->addWidget(when);
    line->addStretch(1);
    texts->addLayout(line);
    layout->addLayout(texts, 1);
    auto *value = raw(source.value(), 14, 800);
    value->setObjectName(QStringLiteral("reportSourceValue"));
    layout->addWidget(value);
    return row;
}

QWidget *sourceList(const QList<ReportSource> &sources, const QString &emptyName, const QString &emptyTitle,
                    const QString &emptyNote)
{
    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    if (sources.isEmpty()) {
        auto *empty = text(emptyTitle, 15, 700);
        empty->setObjectName(emptyName);
        rowsColumn->addWidget(empty);
        rowsColumn->addWidget(text(emptyNote, 12, 400, Theme::Muted));
    }
    for (const ReportSource &source : sources) rowsColumn->addWidget(sourceRow(source));
    // The scroll area stretches its widget to the viewport, so this takes up the spare height and
    // keeps a short list at the top.
    rowsColumn->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the widget's background filling on; set earlier, it
    // would be undone and the rows would cover the sheet.
    rows->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return scroll;
}

// Writes the new layout through `column` without a check, so the pointer must not be null. The
// layout belongs to the returned widget.
QWidget *sheetContent(const QString &name, QVBoxLayout **column)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(20, 4, 20, 20);
    (*column)->setSpacing(8);
    return content;
}

PromptDialog *confirmation(const QString &name, const QString &title, const QString &body, const QString &confirm)
{
    return confirmation(name, title, QList<MixedText::Piece>{MixedText::ui(body)}, confirm);
}

// The dialog is created without a parent, so showing and releasing it is up to the caller. Its
// buttons are named after the dialog, for example "xNo" and "xYes" for the name "x".
PromptDialog *confirmation(const QString &name, const QString &title, const QList<MixedText::Piece> &body,
                           const QString &confirm)
{
    auto *dialog = new PromptDialog(title);
    dialog->setObjectName(name);
    dialog->addText(body);
    dialog->addButton(QStringLiteral("返回核对"), ButtonVariant::Text, name + QStringLiteral("No"), 0);
    dialog->addButton(confirm, ButtonVariant::Filled, name + QStringLiteral("Yes"), 1);
    return dialog;
}

} // namespace tavik::reportkit
