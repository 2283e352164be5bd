#include "widgets/modal_barrier.h"

#include "widgets/fit_scroll_area.h"
#include "widgets/navigator.h"
#include "widgets/pending_result.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace tavik {

int ModalBarrier::animationMs = 200;

namespace {

// What the barrier keeps beside its declared state: the frame that scrolls its content, the
// page the focus returns to, and a dismissal waiting for the end of a press.
class BarrierState : public QObject {
public:
    explicit BarrierState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("modalBarrierState")); }
    QPointer<QScrollArea> frame;
    QPointer<QWidget> previousPage;
    bool dismissArmed = false;
};

BarrierState *stateOf(const QObject *barrier)
{
    return barrier->findChild<BarrierState *>(QStringLiteral("modalBarrierState"), Qt::FindDirectChildrenOnly);
}

constexpr int DialogMinWidth = 280;
constexpr int DialogMaxWidth = 560;
constexpr int DialogInset = 40;
constexpr int SheetMaxWidth = 640;

} // namespace

ModalBarrier::ModalBarrier(QWidget *anchor, Placement placement)
    : QWidget(anchor->window()), m_placement(placement)
{
    setObjectName(QStringLiteral("modalBarrier"));
    setAttribute(Qt::WA_NoMousePropagation);
    m_previousFocus = QApplication::focusWidget();
    auto *state = new BarrierState(this);
    if (Navigator *nav = Navigator::of(m_previousFocus)) state->previousPage = nav->pageOf(m_previousFocus);
    parentWidget()->installEventFilter(this);
    installEventFilter(this);
    setGeometry(parentWidget()->rect());
}

ModalBarrier::~ModalBarrier() = default;

void ModalBarrier::setContent(QWidget *content, double maxHeightFactor)
{
    m_content = content;
    m_maxHeightFactor = maxHeightFactor;
    // A content taller than the window scrolls inside the panel instead of being squeezed.
    auto *frame = new FitScrollArea(this);
    frame->setObjectName(QStringLiteral("modalScroll"));
    frame->setStyleSheet(QStringLiteral("#modalScroll, #modalScroll > QWidget { background: transparent; }"));
    frame->setWidget(content);
    content->setAutoFillBackground(false); // the panel is painted by the barrier
    stateOf(this)->frame = frame;
    content->installEventFilter(this);
    placeContent();
}

void ModalBarrier::open()
{
    raise();
    show();
    if (m_content) {
        if (QScrollArea *frame = stateOf(this)->frame) frame->show();
        m_content->show();
        // Focus moves into the content: to its first field or button, else to the content.
        m_content->setFocus();
        if (!(m_content->focusPolicy() & Qt::TabFocus)) focusNextPrevChild(true);
        // With no field before them, the buttons start at the default one: Enter confirms.
        if (qobject_cast<QPushButton *>(QApplication::focusWidget())) {
            const auto buttons = m_content->findChildren<QPushButton *>();
            for (QPushButton *b : buttons) {
                if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                    b->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    }
    setReveal(0.0);
    if (animationMs <= 0) {
        setReveal(1.0);
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setReveal(v.toDouble()); });
    m_animation->start();
}

void ModalBarrier::closeBarrier()
{
    if (m_closing) return;
    m_closing = true;
    if (m_animation) m_animation->stop();
    // The focus goes back where it was before the barrier opened, or to its page when that
    // widget is gone.
    QWidget *previousPage = stateOf(this)->previousPage;
    if (m_previousFocus && m_previousFocus->isVisible()) m_previousFocus->setFocus();
    else if (previousPage && previousPage->isVisible()) previousPage->setFocus();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (animationMs <= 0) {
        hide();
        deleteLater();
        return;
    }
    auto *out = new QVariantAnimation(this);
    out->setStartValue(m_reveal);
    out->setEndValue(0.0);
    out->setDuration(animationMs);
    out->setEasingCurve(QEasingCurve::InCubic);
    connect(out, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setReveal(v.toDouble()); });
    connect(out, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    out->start();
}

void ModalBarrier::setReveal(double reveal)
{
    m_reveal = reveal;
    placeContent();
    update();
}

QRect ModalBarrier::panelRect() const
{
    if (!m_content) return {};
    const int w = width();
    const int h = height();
    const int maxHeight = int(h * m_maxHeightFactor);
    if (m_placement == Placement::Bottom) {
        const int panelWidth = std::min({w, SheetMaxWidth, m_content->maximumWidth()});
        const int hinted = m_content->heightForWidth(panelWidth);
        const int contentHeight = std::min(std::max(hinted > 0 ? hinted : m_content->sizeHint().height(),
                                                    m_content->minimumSizeHint().height()),
                                           maxHeight);
        const int y = h - int(contentHeight * m_reveal);
        return QRect((w - panelWidth) / 2, y, panelWidth, contentHeight);
    }
    // The panel is never narrower than the content can be laid out: its minimum width (a
    // dialog's buttons, a fixed width) counts as well as its preferred width.
    const int least = std::max(m_content->minimumSizeHint().width(), m_content->minimumWidth());
    const int wanted = std::max(m_content->sizeHint().width(), least);
    // A content that cannot be narrower than the usual widest panel (a fixed-width list) gets its
    // width, as far as the window allows.
    const int widest = std::max(DialogMaxWidth, least);
    const int panelWidth =
        std::clamp(wanted, std::min(DialogMinWidth, w), std::max(std::min(widest, w - 2 * DialogInset), std::min(DialogMinWidth, w)));
    const int room = std::max(0, h - 2 * DialogInset);
    int width = panelWidth;
    int hinted = m_content->heightForWidth(width);
    int needed = std::max(hinted > 0 ? hinted : m_content->sizeHint().height(), m_content->minimumSizeHint().height());
    QScrollArea *frame = stateOf(this)->frame;
    if (needed > room && frame) {
        // It scrolls: the bar takes its width beside the content, not from it.
        width = std::min(w, panelWidth + frame->verticalScrollBar()->sizeHint().width());
        hinted = m_content->heightForWidth(width);
        needed = std::max(hinted > 0 ? hinted : m_content->sizeHint().height(), m_content->minimumSizeHint().height());
    }
    const int contentHeight = std::min(needed, room);
    return QRect((w - width) / 2, (h - contentHeight) / 2, width, contentHeight);
}

void ModalBarrier::placeContent()
{
    if (QScrollArea *frame = stateOf(this)->frame) frame->setGeometry(panelRect());
}

bool ModalBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonDblClick) {
        // The second click of a double click that opened the barrier does not close it again.
        stateOf(this)->dismissArmed = false;
        event->accept();
        return true;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        placeContent();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalBarrier::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void ModalBarrier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(138 * m_reveal)));
    const QRect panel = panelRect();
    if (panel.isEmpty()) return;
    QPainterPath path;
    const qreal r = Theme::DialogRadius;
    if (m_placement == Placement::Bottom) {
        // Top corners only: extend the rounded rectangle below the panel.
        path.addRoundedRect(QRectF(panel).adjusted(0, 0, 0, r), r, r);
    } else {
        path.addRoundedRect(QRectF(panel), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Theme::Surface));
    p.setClipRect(panel);
    p.drawPath(path);
}

void ModalBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_closing || panelRect().contains(event->position().toPoint()) || !m_dismissible) return;
    // Decided once the press is handled: when it is the second click of a double click (the
    // first one opened the barrier), the double-click event follows at once and cancels it.
    stateOf(this)->dismissArmed = true;
    QTimer::singleShot(0, this, [this] {
        BarrierState *state = stateOf(this);
        if (!state || !state->dismissArmed || m_closing) return;
        state->dismissArmed = false;
        Q_EMIT dismissed();
    });
}

void ModalBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_dismissible && !m_closing) Q_EMIT dismissed();
        return;
    }
    // Keys never reach the page below.
    event->accept();
}

bool ModalBarrier::focusNextPrevChild(bool next)
{
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start)) start = this;
    QWidget *candidate = start;
    for (int i = 0; i < 10000; ++i) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start) break;
        if (candidate != this && isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

ModalBarrier *ModalBarrier::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *barrier = qobject_cast<ModalBarrier *>(w)) return barrier;
    }
    return nullptr;
}

QCoro::Task<QVariant> ModalBarrier::showDialog(QWidget *anchor, QDialog *dialog, std::function<QVariant(int)> resultOf)
{
    auto result = PendingResult::create();
    auto *barrier = new ModalBarrier(anchor, Placement::Centre);
    dialog->setWindowFlags(Qt::Widget);
    barrier->setContent(dialog);
    QObject::connect(barrier, &ModalBarrier::dismissed, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, barrier, [barrier, result, resultOf](int code) {
        PendingResult::deliver(result, resultOf(code));
        barrier->closeBarrier();
    });
    QObject::connect(dialog, &QObject::destroyed, barrier, [result] { PendingResult::deliver(result, {}); });
    // The barrier ends with its window; an opener still waiting then gets nothing.
    QObject::connect(barrier, &QObject::destroyed, [result] { PendingResult::deliver(result, {}); });
    barrier->open();
    return PendingResult::wait(result);
}

} // namespace tavik
