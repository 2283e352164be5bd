/*
 * Builds the small Qt widgets the personnel pages are put together from: labels, mixed lines,
 * avatars and pills, with colours passed as QRgb. Interface wording goes through Text and business
 * data through RawText, and line() picks between the two for each part. Object names are set only
 * when given.
 */
#include "features/operations/hr_widgets.h"

#include "core/text/avatar_character.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/app_icons.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavik::hrui {

// Masks off the alpha byte and pads to six digits, so 0xFF00000A gives "#00000a"; without the
// padding, small values would not be valid style sheet colours.
QString hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QLabel *text(const QString &source, double size, int weight, QRgb colour, const QString &name)
{
    auto *label = new Text(source);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

QLabel *raw(const QString &value, double size, int weight, QRgb colour, const QString &name)
{
    auto *label = new RawText(value);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

QWidget *line(const hr::LineParts &parts, double size, int weight, QRgb colour, const QString &name)
{
    auto *w = new QWidget;
    if (!name.isEmpty()) w->setObjectName(name);
    w->setAccessibleName(hr::joined(parts));
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Wrapping is switched off again for each part, since separate labels cannot flow together as
    // one paragraph.
    for (const auto &[part, isData] : parts) {
        QLabel *label = isData ? raw(part, size, weight, colour) : text(part, size, weight, colour);
        label->setWordWrap(false);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return w;
}

// At size 44 the radius is 22, which makes a circle, and the letter is about 18 units high. A name
// that yields no character gets the account icon instead, 26 pixels wide.
QWidget *avatar(const QString &name, int size, bool local, const QString &objectName)
{
    const QRgb ink = local ? 0xFFF57C00 : 0xFF1976D2;
    const QString background = local ? QStringLiteral("#FFE9D2") : QStringLiteral("#DCEBFF");
    auto *label = new RawText;
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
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
