/*
 * Shows a message box centred near the bottom edge of a window and removes it after a time.
 * showMessage() dismisses the visible bar, builds a new one as a child of the window, records it
 * in a property of that window, then places and shows it. current() finds the bar through that
 * property. The one-shot timer ends a bar through dismiss(), and an event filter on the window
 * places it again after a resize.
 */
#include "widgets/snack_bar.h"

#include "l10n/template_text.h"
#include "l10n/ui/text.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace tavik {

int SnackBar::defaultDurationMs = 4000;

namespace {

constexpr int Margin = 15;
constexpr int MaxWidth = 640;
constexpr const char *CurrentProperty = "tavikSnackBar";

} // namespace

SnackBar::SnackBar(QWidget *window, const QList<MixedText::Piece> &pieces, int durationMs)
    : QWidget(window), m_timer(new QTimer(this)), m_background(Theme::SnackBarBackground)
{
    setObjectName(QStringLiteral("snackBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    // One interface text goes through Text; a message with business data in it shows the data as
    // given. message() reads as written in Chinese, values filled in.
    if (pieces.size() == 1 && pieces.first().translated) {
        m_text = new Text(pieces.first().text, this);
        m_message = TemplateText::plain(pieces.first().text);
    } else {
        auto *mixed = new MixedText(pieces, this);
        m_text = mixed;
        m_message = TemplateText::plain(mixed->sourceText());
    }
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setWordWrap(true);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(pal);
    Theme::setTextSize(m_text, 14);
    layout->addWidget(m_text, 1);

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    m_timer->start(durationMs);
    window->installEventFilter(this);
}

SnackBar *SnackBar::showMessage(QWidget *anchor, const QString &message, int durationMs)
{
    return showMessage(anchor, QList<MixedText::Piece>{MixedText::ui(message)}, durationMs);
}

SnackBar *SnackBar::showMessage(QWidget *anchor, const QList<MixedText::Piece> &pieces, int durationMs)
{
    QWidget *window = anchor->window();
    if (SnackBar *previous = current(window)) previous->dismiss();
    auto *bar = new SnackBar(window, pieces, durationMs);
    window->setProperty(CurrentProperty, QVariant::fromValue<QObject *>(bar));
    bar->place();
    bar->show();
    bar->raise();
    return bar;
}

SnackBar *SnackBar::current(const QWidget *anchor)
{
    const QWidget *window = anchor->window();
    auto *bar = qobject_cast<SnackBar *>(window->property(CurrentProperty).value<QObject *>());
    // A bar that is hidden, for example together with its window, counts as none, so showMessage()
    // does not dismiss it and its own timer still runs.
    return bar && bar->isVisible() ? bar : nullptr;
}

void SnackBar::dismiss()
{
    if (QWidget *window = parentWidget()) {
        // The property may already name a newer bar, which must stay findable when an older bar's
        // timer fires. Clearing it here keeps current() from reading a deleted bar.
        if (window->property(CurrentProperty).value<QObject *>() == this)
            window->setProperty(CurrentProperty, QVariant());
    }
    hide();
    // Deferred because dismiss() also runs from the signal of m_timer, a child that an immediate
    // delete would destroy in the middle of its own emission.
    deleteLater();
}

void SnackBar::setBackgroundColour(const QColor &colour)
{
    m_background = colour;
    update();
}

void SnackBar::place()
{
    QWidget *window = parentWidget();
    // A window 500 wide gives a bar of 470 at x 15; one 1000 wide gives 640 at x 180.
    const int w = std::min(window->width() - 2 * Margin, MaxWidth);
    // The text wraps, so the height depends on the width; the size hint serves when the layout
    // gives no such height.
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - Margin - h, w, h);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(QRectF(rect()), Theme::SnackBarRadius, Theme::SnackBarRadius);
}

} // namespace tavik
