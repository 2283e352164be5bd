/*
 * A push button whose face is made of two child labels in a layout. The button keeps the name as
 * its own text but paints only its bevel, while the labels show the icon and the elided name. Size
 * hints come from the layout, and the tooltip handling compares what the name label shows with its
 * whole text.
 */
#include "widgets/icon_tile.h"

#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/elide_filter.h"
#include "widgets/theme.h"

#include <QHelpEvent>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace tavik {

IconTile::IconTile(const QIcon &icon, int iconSize, const QString &source, QWidget *parent)
    : QPushButton(parent)
{
    TranslatedProperty::bind(this, "text", source);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(4);
    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("iconTileIcon"));
    image->setPixmap(icon.pixmap(iconSize, iconSize));
    image->setAlignment(Qt::AlignCenter);
    // Mouse events pass through both labels to the button, so hovering and clicking work over the
    // whole tile.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(image);
    auto *name = new Text(source);
    name->setObjectName(QStringLiteral("iconTileName"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(QColor(Theme::Ink).name()));
    Theme::setTextSize(name, 13, 600);
    ElideFilter::install(name, 2);
    layout->addWidget(name);
}

// QPushButton would measure its own text and icon, which are not what is drawn here.
QSize IconTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize IconTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// The ellipsis must be on the last shown line but not at the end of the whole name: a name that
// itself ends in one, shown in full, does not count as cut.
bool IconTile::isNameCut() const
{
    const auto *name = findChild<QLabel *>(QStringLiteral("iconTileName"));
    if (!name) return false;
    const QStringList lines = ElideFilter::shownLines(name);
    const QString whole = name->text();
    return !lines.isEmpty() && lines.last().endsWith(QChar(0x2026)) && !whole.endsWith(QChar(0x2026));
}

bool IconTile::event(QEvent *event)
{
    // The whole name as the tooltip, only while it is cut; a tooltip set by the owner stands.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isNameCut())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled in both cases, so the base class does not process the tooltip event as well.
        return true;
    }
    return QPushButton::event(event);
}

void IconTile::paintEvent(QPaintEvent *)
{
    // The frame only: the labels inside draw the icon and the name.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // initStyleOption copies the button's text, which would otherwise be offered to the style a
    // second time beneath the labels.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
}

} // namespace tavik
