/*
 * Draws the line icons of the collection screens as vector strokes and builds the notice and
 * message cards shown on them. One paint routine holds the shapes; a small callable binds it to a
 * shape and colour and is then rendered to a pixmap inside a label or to a QIcon for a button. The
 * cards wrap their text and carry the object name given by the caller.
 */
#include "features/data_collection/collection_kit.h"

#include "widgets/page_kit.h"
#include "l10n/ui/text.h"
#include "widgets/line_icon.h"
#include "widgets/ops_card.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tavik::collectionkit {

namespace {

// Coordinates belong to the icon's own grid around the centre (12, 12). No pixel size is passed
// in, so fitting the drawing to the requested size is left to the renderer. The switch has no
// default: an enumerator without a case would paint nothing.
void draw(QPainter &p, Icon shape, const QColor &colour)
{
    setLinePen(p, colour, 1.8);
    switch (shape) {
    case Icon::Document:
        p.drawPath(linePath({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, true));
        p.drawPath(linePath({{14, 3}, {14, 8}, {19, 8}}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    case Icon::Eye:
        p.drawPath(eyeOutline(2));
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case Icon::Lock: drawPadlock(p, 3, 10); break;
    case Icon::Add: drawPlus(p); break;
    case Icon::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawPath(linePath({{9, 6}, {9, 3}, {15, 3}, {15, 6}}));
        p.drawPath(linePath({{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case Icon::Target:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 5, 5);
        p.drawEllipse(QPointF(12, 12), 1, 1);
        break;
    case Icon::Expand: p.drawPath(linePath({{6, 9}, {12, 15}, {18, 9}})); break;
    case Icon::Publish:
        p.drawLine(QPointF(5, 4), QPointF(19, 4));
        p.drawPath(linePath({{7, 13}, {12, 8}, {17, 13}}));
        p.drawLine(QPointF(12, 8), QPointF(12, 20));
        break;
    case Icon::Check: p.drawPath(linePath({{5, 12}, {10, 17}, {19, 7}})); break;
    case Icon::PostAdd:
        p.drawPath(linePath({{13, 3}, {5, 3}, {5, 21}, {19, 21}, {19, 11}}));
        p.drawLine(QPointF(18, 2), QPointF(18, 8));
        p.drawLine(QPointF(15, 5), QPointF(21, 5));
        p.drawLine(QPointF(8, 13), QPointF(15, 13));
        p.drawLine(QPointF(8, 17), QPointF(15, 17));
        break;
    }
}

// Shape and colour are captured by value, so the callable stays valid after this call has
// returned. fromRgba keeps the alpha of the colour, which the plain QColor(QRgb) constructor
// ignores.
LineIconDrawing drawing(Icon shape, QRgb colour)
{
    return [shape, colour](QPainter &p) { draw(p, shape, QColor::fromRgba(colour)); };
}

} // namespace

QWidget *icon(Icon shape, int size, QRgb colour)
{
    auto *label = new QLabel;
    label->setPixmap(renderLineIcon(drawing(shape, colour), size, 2.0));
    // Pins the label to the logical size, whatever the resolution of the pixmap.
    label->setFixedSize(size, size);
    return label;
}

QIcon buttonIcon(Icon shape, int size, QRgb colour)
{
    return lineIcon(drawing(shape, colour), size);
}

QWidget *notice(const QString &text, const QString &name, bool lock)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Aligned to the top so that the lock stays beside the first line when the text wraps.
    if (lock) row->addWidget(icon(Icon::Lock, 20, Theme::CautionAmber), 0, Qt::AlignTop);
    Text *line = pagekit::text(text, 13, 400, 0xFF7A4B00);
    line->setWordWrap(true);
    row->addWidget(line, 1);
    auto *card = new OpsCard(body);
    card->setObjectName(name);
    card->setBackgroundColour(QColor(0xFF, 0xF6, 0xE5));
    card->setBorderColour(QColor(0xF3, 0xD1, 0x96));
    return card;
}

QWidget *messageCard(const QString &text, const QString &name)
{
    Text *line = pagekit::text(text, 13, 400, Theme::Muted);
    line->setWordWrap(true);
    auto *card = new OpsCard(line);
    card->setObjectName(name);
    return card;
}

} // namespace tavik::collectionkit
