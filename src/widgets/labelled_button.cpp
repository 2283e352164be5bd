/*
 * Puts a button's text in a child label and makes the buttons of one exclusive choice act as a
 * single stop for the keyboard. Changes of the checked state reach the subclass through
 * updateLook, hovering through a repaint. The key and focus handlers work out the group anew on
 * each event and share the steering flag, which keeps a deliberate focus move from being
 * redirected to the chosen button.
 */
#include "widgets/labelled_button.h"
#include "l10n/ui/translated_property.h"

#include "l10n/ui/text.h"
#include "l10n/ui/raw_text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>

#include <utility>

namespace tavik {

LabelledButton::LabelledButton(const QString &label, bool raw, QWidget *parent) : QAbstractButton(parent), m_source(label)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    if (raw)
        m_label = new RawText(label, this);
    else
        m_label = new Text(label, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    // The text lives in the label and the button's own text() stays empty, so a screen reader
    // needs the name set here.
    if (raw)
        setAccessibleName(label);
    else
        TranslatedProperty::bind(this, "accessibleName", label);
}

void LabelledButton::checkStateSet()
{
    QAbstractButton::checkStateSet();
    updateLook();
}

// Qt does not call checkStateSet for a setChecked made inside nextCheckState, so without the call
// here a click would leave the label in its old colour.
void LabelledButton::nextCheckState()
{
    QAbstractButton::nextCheckState();
    updateLook();
}

namespace {

// The buttons that share one exclusive choice with `button`, in the order they were added.
QList<QAbstractButton *> exclusivePeers(QAbstractButton *button)
{
    // A QButtonGroup outranks autoExclusive; a non-exclusive one yields no peers, so keys then
    // behave as on ordinary buttons.
    if (QButtonGroup *group = button->group()) return group->exclusive() ? group->buttons() : QList<QAbstractButton *>{};
    QList<QAbstractButton *> out;
    if (!button->autoExclusive() || !button->parentWidget()) return out;
    for (QAbstractButton *peer : button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        if (peer->autoExclusive()) out << peer;
    return out;
}

// Set while the focus moves within a group on purpose (the arrows, Tab leaving it).
bool steering = false;

} // namespace

void LabelledButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // Tab comes to a group at its chosen button.
    if (steering || isChecked() || (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason))
        return;
    // A chosen button that is hidden, disabled or closed to Tab is passed over, and the focus
    // stays here.
    for (QAbstractButton *peer : exclusivePeers(this))
        if (peer != this && peer->isChecked() && peer->isVisibleTo(window()) && peer->isEnabled() &&
            (peer->focusPolicy() & Qt::TabFocus)) {
            peer->setFocus(event->reason());
            return;
        }
}

bool LabelledButton::focusNextPrevChild(bool next)
{
    const QList<QAbstractButton *> peers = exclusivePeers(this);
    if (peers.size() < 2 || !hasFocus()) return QAbstractButton::focusNextPrevChild(next);
    // Tab leaves the group: its other buttons are passed over.
    const bool was = std::exchange(steering, true);
    bool moved = QAbstractButton::focusNextPrevChild(next);
    // Each pass moves on from the button that now has the focus; the qualified call bypasses this
    // override and so cannot recurse. With A, B, C and the focus on A, the first call reaches B,
    // the passes reach C and then the widget after it, and the third pass stops outside the group.
    for (qsizetype i = 0; moved && i < peers.size(); ++i) {
        auto *at = qobject_cast<LabelledButton *>(QApplication::focusWidget());
        if (!at || at == this || !peers.contains(at)) break;
        moved = at->QAbstractButton::focusNextPrevChild(next);
    }
    steering = was;
    return moved;
}

void LabelledButton::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    // A right-to-left layout mirrors the row, so Left then leads to the following button.
    case Qt::Key_Left: step = isRightToLeft() ? 1 : -1; break;
    case Qt::Key_Right: step = isRightToLeft() ? -1 : 1; break;
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Down: step = 1; break;
    default: break;
    }
    const QList<QAbstractButton *> peers = step ? exclusivePeers(this) : QList<QAbstractButton *>{};
    // Arrow keys can carry the keypad modifier, which is ignored; with Shift, Ctrl or the like the
    // key goes to the base class.
    if (peers.size() < 2 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Taken even when no neighbour is found, so the choice does not wrap round at either end.
    event->accept();
    QAbstractButton *next = nullptr;
    for (qsizetype i = peers.indexOf(this) + step; i >= 0 && i < peers.size(); i += step) {
        QAbstractButton *peer = peers.at(i);
        if (peer->isVisibleTo(window()) && peer->isEnabled() && (peer->focusPolicy() & Qt::ClickFocus)) {
            next = peer;
            break;
        }
    }
    if (!next) return;
    const bool choose = isChecked() && next->isCheckable();
    // Taking the focus or the click may rebuild the page and take these buttons away.
    const QPointer<QAbstractButton> target(next);
    // Without the flag the neighbour, not yet chosen, would hand the focus back to this button.
    // After setFocus just locals and the flag are used, as `this` may be gone.
    const bool was = std::exchange(steering, true);
    target->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    steering = was;
    if (choose && target) target->click();
}

void LabelledButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LabelledButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LabelledButton::setLabelColour(const QColor &colour)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_label->setPalette(pal);
}

} // namespace tavik
