/*
 * Turns a drag along a track, or a key press, into one run of an asynchronous action. The mouse
 * handlers convert a position into a value from 0 to 1 with valueAt(), and thumbX() converts the
 * value back into pixels for painting. Mouse and keys both go through setValue() and then
 * release(), which starts finish() or puts the value back to 0. finish() holds m_busy while the
 * action runs, and the input handlers test that flag. refreshText() picks the text from m_busy
 * first and m_keyHint second.
 */
#include "widgets/slide_confirm_action.h"

#include "l10n/ui/locale_scope.h"
#include "l10n/template_text.h"
#include "l10n/ui/translated_property.h"

#include "core/async/async.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavik {

namespace {

constexpr int PaddingH = 10;
constexpr int PaddingV = 5;
constexpr int IconSize = 21;
constexpr int IconGap = 8;
constexpr int Radius = 14;

QString idleText(const QString &label)
{
    return TemplateText::fill(QStringLiteral("向右滑动 · %1"), TemplateText::ui(label));
}

// What the keys do, shown while the control has the focus and told to screen readers.
const QString KeyHint = QStringLiteral("按 Enter 或空格键确认");

QString focusedText(const QString &label)
{
    return TemplateText::fill(QStringLiteral("按 Enter 或空格键确认 · %1"), TemplateText::ui(label));
}

const QString BusyText = QStringLiteral("正在提交…");

} // namespace

// Draws the track and thumb above the centred text.
class SlideConfirmAction::Slider : public QWidget {
public:
    explicit Slider(SlideConfirmAction *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The thumb stays where it was let go while the action runs; drawn faint, it lets the busy
        // text underneath show through.
        if (m_owner->isBusy()) p.setOpacity(0.25);
        const QRectF track(0, (height() - TrackHeight) / 2.0, width(), TrackHeight);
        // thumbX() answers in the owner's coordinates, while this widget starts at the track's
        // left edge: a thumb at 56 on a track starting at 40 is drawn at 16.
        const qreal cx = m_owner->thumbX(m_owner->value()) - m_owner->trackRect().left();
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(m_owner->m_colour, 0.22));
        const QRectF active(track.left(), track.top(), std::max<qreal>(cx + ThumbRadius, 2 * ThumbRadius), TrackHeight);
        p.drawRoundedRect(active, TrackHeight / 2.0, TrackHeight / 2.0);
        p.setBrush(m_owner->m_colour);
        p.drawEllipse(QPointF(cx, track.center().y()), ThumbRadius, ThumbRadius);
    }

private:
    SlideConfirmAction *m_owner;
};

SlideConfirmAction::SlideConfirmAction(const QString &label, Action onConfirm, const QColor &colour,
                                       const QIcon &icon, QWidget *parent)
    : QWidget(parent), m_label(label), m_onConfirm(std::move(onConfirm)), m_colour(colour), m_icon(icon)
{
    setObjectName(QStringLiteral("slideConfirmAction"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(TrackHeight + 2 * PaddingV + 2);
    setCursor(Qt::OpenHandCursor);

    // Made before the slider: later siblings are stacked on top, so the thumb passes over the
    // text.
    m_text = new Text(idleText(label), this);
    m_text->setObjectName(QStringLiteral("slideConfirmText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    Theme::setTextSize(m_text, 12, 800);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_text->setPalette(pal);

    m_slider = new Slider(this);
    TranslatedProperty::bind(this, "accessibleName", idleText(label));
    TranslatedProperty::bind(this, "accessibleDescription", KeyHint);
    // After the label's own translation (connected first): the focused text may no longer fit.
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &SlideConfirmAction::refreshText);
}

void SlideConfirmAction::refreshText()
{
    if (m_busy) {
        m_text->setText(BusyText);
        return;
    }
    if (!m_keyHint) {
        m_text->setText(idleText(m_label));
        return;
    }
    // The long text is set before it is measured, since the width is taken from what the label
    // then holds.
    m_text->setText(focusedText(m_label));
    // Where the keys and the action do not both fit on the track, the keys alone: the action is
    // the control's name, and a hint cut at both ends says neither.
    if (m_text->fontMetrics().horizontalAdvance(m_text->text()) > m_text->contentsRect().width())
        m_text->setText(KeyHint);
}

QRect SlideConfirmAction::trackRect() const
{
    const int left = 1 + PaddingH + IconSize + IconGap;
    return QRect(left, 1 + PaddingV, std::max(0, width() - left - PaddingH - 1), TrackHeight);
}

// The centre stays one radius inside either end of the track. A control 351 wide has a track of
// 300 from x 40, so the travel is 268: value 0 gives 56, 0.5 gives 190 and 1 gives 324.
int SlideConfirmAction::thumbX(double value) const
{
    const QRect track = trackRect();
    const int travel = std::max(0, track.width() - 2 * ThumbRadius);
    return track.left() + ThumbRadius + int(std::ceil(travel * value));
}

// Inverse of thumbX(), clamped so that a drag past either end gives exactly 0 or 1. On the same
// track x 190 gives 134 / 268 = 0.5.
double SlideConfirmAction::valueAt(int x) const
{
    const QRect track = trackRect();
    const int travel = track.width() - 2 * ThumbRadius;
    // A control 83 wide or less leaves no travel; returning here avoids a division by zero.
    if (travel <= 0) return 0.0;
    return std::clamp(double(x - track.left() - ThumbRadius) / travel, 0.0, 1.0);
}

void SlideConfirmAction::resizeEvent(QResizeEvent *)
{
    m_text->setGeometry(trackRect());
    m_slider->setGeometry(trackRect());
    // Whether the long hint fits depends on the width, so it can come back when the control grows.
    if (m_keyHint) refreshText();
}

// Repeated values, such as moves past the end of the track, cause no repaint and no signal. The
// member changes before the signal, so a listener calling value() reads the new one.
void SlideConfirmAction::setValue(double value)
{
    if (value == m_value) return;
    m_value = value;
    m_slider->update();
    Q_EMIT valueChanged(value);
}

void SlideConfirmAction::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    refreshText();
    TranslatedProperty::bind(this, "accessibleName", busy ? BusyText : idleText(m_label));
    setCursor(busy ? Qt::ArrowCursor : Qt::OpenHandCursor);
    m_slider->update();
    Q_EMIT busyChanged(busy);
}

void SlideConfirmAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::withAlpha(m_colour, 0.48), 1.0));
    p.setBrush(Theme::withAlpha(m_colour, 0.1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);
    const QRect iconRect(1 + PaddingH, (height() - IconSize) / 2, IconSize, IconSize);
    m_icon.paint(&p, iconRect);
}

void SlideConfirmAction::mousePressEvent(QMouseEvent *event)
{
    // Accepted even while busy, so the press does not travel on to the parent.
    event->accept();
    if (m_busy || event->button() != Qt::LeftButton) return;
    m_dragging = true;
    setValue(valueAt(event->position().toPoint().x()));
}

void SlideConfirmAction::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_busy || !m_dragging) return;
    setValue(valueAt(event->position().toPoint().x()));
}

void SlideConfirmAction::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // Cleared before the busy test: if a key started the action during the drag, letting go ends
    // the drag without a second run.
    m_dragging = false;
    if (m_busy) return;
    setValue(valueAt(event->position().toPoint().x()));
    release();
}

void SlideConfirmAction::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Reached from the keyboard: the text says which keys send.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason) return;
    m_keyHint = true;
    refreshText();
}

void SlideConfirmAction::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A window that loses the activation keeps its focus widget.
    if (event->reason() == Qt::ActiveWindowFocusReason) return;
    m_keyHint = false;
    refreshText();
}

void SlideConfirmAction::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_End || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        event->accept();
        // Keys are swallowed while busy, auto-repeat included, rather than handed to the parent.
        if (m_busy) return;
        setValue(1.0);
        release();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SlideConfirmAction::release()
{
    // With a travel of 268 the thumb must move 258 pixels: 257 / 268 is 0.959, 258 / 268 is 0.963.
    if (m_value >= ConfirmThreshold) {
        // The action reports its own outcome; nothing is left to report here.
        startDetached(finish());
    } else {
        setValue(0.0);
    }
}

QCoro::Task<> SlideConfirmAction::finish()
{
    // Nothing suspends between this test and setBusy(true), so a second call finds the flag set.
    if (m_busy) co_return;
    setBusy(true);
    QPointer<SlideConfirmAction> self(this);
    Action action = m_onConfirm; // the control may end while the action runs
    // Held until the control has been reset, then thrown again to whoever awaits finish().
    std::exception_ptr failure;
    try {
        if (action) co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    // Null when the control was destroyed during the await; its members must not be touched then.
    if (self) {
        self->setBusy(false);
        self->setValue(0.0);
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace tavik
