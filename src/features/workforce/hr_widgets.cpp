/*
 * Builds small display widgets for HR screens from plain values, keeping no state between calls.
 * The label and line builders hand their arguments on to pagekit, while the avatar and pill are
 * assembled here. Those two are created without a parent, so the caller must add them to a layout
 * or give them one.
 */
#include "features/workforce/hr_widgets.h"
#include "widgets/pickers/mixed_text.h"

#include "core/text/avatar_character.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/app_icons.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QLabel>

namespace tavik::hrui {

QLabel *text(const QString &source, double size, int weight, QRgb colour, const QString &name)
{
    return pagekit::text(source, size, weight, colour, name);
}

QLabel *raw(const QString &value, double size, int weight, QRgb colour, const QString &name)
{
    return pagekit::raw(value, size, weight, colour, name);
}

QWidget *line(const hr::LineParts &parts, double size, int weight, QRgb colour, const QString &name)
{
    QWidget *w = pagekit::mixedLine(parts, size, weight, colour, name);
    // findChild() looks only below w, so the text inside is given the outer widget, the one
    // callers hold, to name.
    if (auto *shown = w->findChild<MixedText *>()) shown->nameWidget(w);
    return w;
}

QWidget *avatar(const QString &name, int size, bool local, const QString &objectName)
{
    const QRgb ink = local ? 0xFFF57C00 : 0xFF1976D2;
    const QString background = local ? QStringLiteral("#FFE9D2") : QStringLiteral("#DCEBFF");
    auto *label = new RawText;
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // Half the side as radius turns the square into a circle: size 40 gives radius 20, 16.8 text
    // and a 24 pixel icon.
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;").arg(background, hex(ink)).arg(size / 2));
    Theme::setTextSize(label, size * 0.42, 700);
    const QString character = avatarCharacter(name);
    if (character.isEmpty()) label->setPixmap(AppIcons::pixmap(AppIcons::Shape::Account, size * 3 / 5, QColor(ink)));
    else label->setText(character);
    return label;
}

QWidget *pill(const QString &label, QRgb colour, const QString &name)
{
    auto *p = new StatusPill(label, QColor(colour));
    if (!name.isEmpty()) p->setObjectName(name);
    return p;
}

} // namespace tavik::hrui
