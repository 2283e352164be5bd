/*
 * Makes the styled labels, buttons, scroll areas and frames that pages are put together from. The
 * functions keep no state: most return a new widget without a parent, which the caller must place
 * in a layout or give a parent, while pageBackground and terminalFrame work on a page the caller
 * already has. terminalFrame combines several of the others into a whole page and leaves its
 * scroll area empty for the caller to fill.
 */
#include "widgets/page_kit.h"

#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/ops_app_bar.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/wrapping_text.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::pagekit {

QString hex(QRgb colour)
{
    // The mask drops the alpha byte and the padding keeps leading zeros, so 0xFF00A0FF gives
    // "#00a0ff". Without the padding it would be "#a0ff", which is another colour notation.
    return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

Text *text(const QString &source, double size, int weight, QRgb colour, const QString &name)
{
    auto *label = new Text(source);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

RawText *raw(const QString &value, double size, int weight, QRgb colour, const QString &name)
{
    // Entered data may hold a word longer than the room: broken, never run past the edge.
    auto *label = new WrappingText(value);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

MixedText *mixed(const QList<MixedText::Piece> &pieces, double size, int weight, QRgb colour, const QString &name)
{
    auto *label = new MixedText(pieces);
    if (!name.isEmpty()) label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    return label;
}

QWidget *mixedLine(const QList<std::pair<QString, bool>> &parts, double size, int weight, QRgb colour, const QString &name)
{
    QList<MixedText::Piece> pieces;
    // The flag picks the kind of piece: {"A", true} is appended as raw data, {"B", false} as
    // interface text, in the order given.
    for (const auto &[part, isData] : parts) pieces.append(isData ? MixedText::raw(part) : MixedText::ui(part));
    return pieceLine(pieces, size, weight, colour, name);
}

QWidget *pieceLine(const QList<MixedText::Piece> &pieces, double size, int weight, QRgb colour, const QString &name)
{
    auto *line = new QWidget;
    if (!name.isEmpty()) line->setObjectName(name);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // One text of all parts: it wraps where its words allow, whichever part a break falls in,
    // and never widens the page.
    auto *label = new MixedText(pieces);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colour)));
    Theme::setTextSize(label, size, weight);
    layout->addWidget(label, 1);
    return line;
}

QPushButton *button(const QString &source, ButtonVariant variant, const QString &name)
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    TranslatedProperty::bind(b, "text", source);
    Theme::setButtonVariant(b, variant);
    b->setMinimumHeight(Theme::ButtonMinHeight);
    return b;
}

QScrollArea *scrollArea(const QString &name)
{
    auto *area = new QScrollArea;
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    // The content is resized with the viewport, so it fills the width instead of staying at its
    // size hint.
    area->setWidgetResizable(true);
    // A content that cannot be as narrow as the pane stays reachable sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The child selectors reach the viewport and the content widget in it, so the page background
    // shows through both. Widgets deeper inside keep their own backgrounds.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return area;
}

void pageBackground(QWidget *page, const QString &name)
{
    page->setObjectName(name);
    // A QWidget subclass with its own meta-object does not paint a style sheet background unless
    // this is set.
    page->setAttribute(Qt::WA_StyledBackground);
    // The rule finds the page by its object name, so it colours the page and not its children. An
    // empty name, or a rename later on, would leave the page without its background.
    page->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, hex(Theme::PageBackground)));
}

QToolButton *refreshButton(const QString &name)
{
    auto *refresh = new QToolButton;
    refresh->setObjectName(name);
    refresh->setAutoRaise(true);
    refresh->setIcon(refreshIcon());
    refresh->setIconSize(QSize(22, 22));
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    TranslatedProperty::bind(refresh, "accessibleName", QStringLiteral("刷新"));
    return refresh;
}

QIcon refreshIcon()
{
    return AppIcons::icon(AppIcons::Shape::Sync, 22, QColor(Theme::Ink));
}

QWidget *centred(QWidget *content, int maxWidth)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // Replaces any maximum width the content had before.
    content->setMaximumWidth(maxWidth);
    // With 100 against 1 and 1 the content takes nearly all the width until it meets its maximum,
    // and the side stretches share what is left. In a row of 1020 with a maximum of 600, about 210
    // remain on each side.
    layout->addWidget(content, 100);
    layout->addStretch(1);
    return row;
}

// The caller adds children through the widget's layout(), which is the QVBoxLayout made here.
QWidget *vbox(int spacing, const QMargins &margins)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    return w;
}

QScrollArea *chipStrip(QWidget *chips)
{
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    chipScroll->setWidget(chips);
    // Measured once: a hint of 30 fixes the strip at 34. The chips must be in their widget before
    // this call, as taller ones added later would not raise the height.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 4);
    return chipScroll;
}

QProgressBar *loadingBar(const QString &name)
{
    auto *busy = new QProgressBar;
    busy->setObjectName(name);
    // An empty range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a
    // percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedHeight(4);
    return busy;
}

QScrollArea *terminalFrame(QWidget *page, const QString &pageName, const QString &refreshName, const QString &title,
                           const QString &subtitle, const QString &areaName, const std::function<void()> &reload)
{
    pageBackground(page, pageName);
    // The page must come without a layout, since Qt refuses to install a second one.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton *refresh = refreshButton(refreshName);
    TranslatedProperty::bind(refresh, "toolTip", QStringLiteral("刷新"));
    // The page is the context object, so the connection ends when the page is destroyed and reload
    // is not called after that. The connection holds its own copy of reload, so the caller's may
    // go out of scope.
    QObject::connect(refresh, &QToolButton::clicked, page, reload);
    layout->addWidget(new OpsAppBar(title, subtitle, {refresh}));
    QScrollArea *area = scrollArea(areaName);
    layout->addWidget(area, 1);
    addRefreshShortcut(page, reload);
    return area;
}

} // namespace tavik::pagekit
