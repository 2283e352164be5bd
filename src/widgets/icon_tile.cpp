#include "widgets/icon_tile.h"

#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/elide_filter.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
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

QSize IconTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize IconTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void IconTile::paintEvent(QPaintEvent *)
{
    // The frame only: the labels inside draw the icon and the name.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
}

} // namespace tavik
