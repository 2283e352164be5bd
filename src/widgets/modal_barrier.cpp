#include "widgets/modal_barrier.h"

#include "widgets/accessible_names.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/focus_return.h"
#include "widgets/pending_result.h"
#include "widgets/snack_bar.h"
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

constexpr int DialogMinWidth = 280;
constexpr int DialogMaxWidth = 560;
constexpr int DialogInset = 40;
constexpr int SheetMaxWidth = 640;

// Enter submits a dialog from any single-line field: one that names no default button gets its
// one primary (filled) button as the default. With several, none is chosen for the user.
void giveDefaultButton(QDialog *dialog)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    if (std::any_of(buttons.cbegin(), buttons.cend(), [](const QPushButton *b) { return b->isDefault(); })) return;
    QPushButton *primary = nullptr;
    for (QPushButton *b : buttons) {
        if (b->property("variant").toString() != QLatin1String("filled")) continue;
        if (primary) return;
        primary = b;
    }
    if (primary) primary->setDefault(true);
}

} // namespace

ModalBarrier::ModalBarrier(QWidget *anchor, Placement placement)
    : WindowLayer(anchor->window()), m_placement(placement)
{
    setObjectName(QStringLiteral("modalBarrier"));
    setAttribute(Qt::WA_NoMousePropagation);
    // A barrier opened from a page ends when that page does.
    if (QWidget *page = focusreturn::pageOf(anchor)) connect(page, &QObject::destroyed, this, &ModalBarrier::openerEnded);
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
    m_frame = frame;
    content->installEventFilter(this);
    // Named to screen readers by its title.
    AccessibleNames::follow(content);
    placeContent();
}

void ModalBarrier::open()
{
    raise();
    show();
    if (m_content) {
        if (m_frame) m_frame->show();
        m_content->show();
        focusFirst();
        // Opened at its top, once it is laid out as well (polish, translations, a width switch
        // on the way), with the focus on its first field.
        toTop();
        QTimer::singleShot(0, this, [this] { toTop(); });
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

void ModalBarrier::focusFirst()
{
    if (!m_content) {
        WindowLayer::focusFirst();
        return;
    }
    // To the content's first field or button (a scroll area is no field), else to the content.
    m_content->setFocus();
    if (!isField(m_content)) focusNextPrevChild(true);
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

void ModalBarrier::toTop()
{
    if (!m_content || isClosing()) return;
    placeContent();
    QWidget *focus = QApplication::focusWidget();
    // A layer opened above this one meanwhile keeps its focus.
    const bool top = topOf(this) == this;
    if (top && (!focus || (focus != this && !isAncestorOf(focus)) || !isField(focus))) focusFirst();
    for (QScrollArea *inner : m_content->findChildren<QScrollArea *>()) inner->verticalScrollBar()->setValue(0);
    // What leads up to a first field below the fold (the record a slide confirms) is read first:
    // the field comes into view when the keys move to it.
    if (m_frame) m_frame->verticalScrollBar()->setValue(0);
}

QString ModalBarrier::openerGoneText()
{
    return QStringLiteral("打开此窗口的页面已关闭，操作没有完成");
}

void ModalBarrier::openerEnded()
{
    // Nothing to say when the whole window ends.
    if (isClosing() || !window()->isVisible()) return;
    SnackBar::showMessage(parentWidget(), openerGoneText());
    Q_EMIT openerGone();
    // An owner that did not end the barrier on the signal: nothing it holds can reach anyone.
    closeBarrier();
}

void ModalBarrier::closeBarrier()
{
    // The focus goes back where it was before the barrier opened, or to that place's page.
    if (!leave()) return;
    if (m_animation) m_animation->stop();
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
    if (needed > room && m_frame) {
        // It scrolls: the bar takes its width beside the content, not from it.
        width = std::min(w, panelWidth + m_frame->verticalScrollBar()->sizeHint().width());
        hinted = m_content->heightForWidth(width);
        needed = std::max(hinted > 0 ? hinted : m_content->sizeHint().height(), m_content->minimumSizeHint().height());
    }
    const int contentHeight = std::min(needed, room);
    return QRect((w - width) / 2, (h - contentHeight) / 2, width, contentHeight);
}

void ModalBarrier::placeContent()
{
    if (m_frame) m_frame->setGeometry(panelRect());
}

bool ModalBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseButtonDblClick) {
        // The second click of a double click that opened the barrier does not close it again.
        m_dismissArmed = false;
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
    if (isClosing() || panelRect().contains(event->position().toPoint()) || !m_dismissible) return;
    // Decided once the press is handled: when it is the second click of a double click (the
    // first one opened the barrier), the double-click event follows at once and cancels it.
    m_dismissArmed = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_dismissArmed || isClosing()) return;
        m_dismissArmed = false;
        Q_EMIT dismissed();
    });
}

void ModalBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_dismissible && !isClosing()) Q_EMIT dismissed();
        return;
    }
    WindowLayer::keyPressEvent(event);
}

ModalBarrier *ModalBarrier::of(const QWidget *widget)
{
    // Layers lie side by side over their window, never one inside another.
    return qobject_cast<ModalBarrier *>(WindowLayer::of(widget));
}

QCoro::Task<QVariant> ModalBarrier::showDialog(QWidget *anchor, QDialog *dialog, std::function<QVariant(int)> resultOf)
{
    auto result = PendingResult::create();
    auto *barrier = new ModalBarrier(anchor, Placement::Centre);
    dialog->setWindowFlags(Qt::Widget);
    giveDefaultButton(dialog);
    barrier->setContent(dialog);
    QObject::connect(barrier, &ModalBarrier::dismissed, dialog, &QDialog::reject);
    QObject::connect(barrier, &ModalBarrier::openerGone, dialog, &QDialog::reject);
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
