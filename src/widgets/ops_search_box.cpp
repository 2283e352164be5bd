/*
 * Wraps a borderless line edit in a rounded box that paints its own frame and turns clicks and
 * keys into signals. Presses on the edit arrive through the event filter, presses on the rest of
 * the box through mousePressEvent, and both end in tapped. setReadOnly decides which of the two
 * can hold the focus, and the frame is highlighted for either one, so focus changes on both ask
 * for a repaint.
 */
#include "widgets/ops_search_box.h"

#include "widgets/kit_icons.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/translated_property.h"
#include "widgets/tap_accessible.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace tavik {

namespace {

constexpr int IconSize = 21;

} // namespace

OpsSearchBox::OpsSearchBox(const QString &hint, QWidget *parent) : QWidget(parent)
{
    TapAccessible::install();
    setObjectName(QStringLiteral("opsSearchBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 11, 12, 11);
    row->setSpacing(8);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("opsSearchBoxIcon"));
    m_icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::Search, IconSize, QColor(Theme::Muted)));
    row->addWidget(m_icon);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("opsSearchBoxEdit"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    m_edit->setClearButtonEnabled(false);
    Theme::setTextSize(m_edit, 14);
    InputDecoration::of(m_edit)->setHintText(hint);
    // Read-only, the box itself takes the focus: named by its hint like the field.
    if (!hint.isEmpty()) TranslatedProperty::bind(this, "accessibleName", hint);
    // The edit is a child with its own events, so without the filter the box would miss its
    // presses and focus changes.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);

    // textEdited fires for the user's edits only, so a setText from code does not come back as
    // changed.
    connect(m_edit, &QLineEdit::textEdited, this, &OpsSearchBox::changed);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(m_edit->text()); });
}

QString OpsSearchBox::text() const
{
    return m_edit->text();
}

void OpsSearchBox::setText(const QString &text)
{
    m_edit->setText(text);
}

void OpsSearchBox::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    // The edit and the box trade focus policies, so Tab finds exactly one of them in either mode.
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    setFocusPolicy(readOnly ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(readOnly ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_edit->setCursor(readOnly ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

bool OpsSearchBox::isReadOnly() const
{
    return m_edit->isReadOnly();
}

void OpsSearchBox::setSuffix(QWidget *suffix)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // about to be added.
    if (m_suffix == suffix) return;
    // Deleting the old suffix also takes it out of the layout. If it was destroyed elsewhere, the
    // QPointer is already null and the delete does nothing.
    delete m_suffix;
    m_suffix = suffix;
    if (suffix) layout()->addWidget(suffix);
}

bool OpsSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Only reported: the event goes on to the edit, which still places its cursor.
            Q_EMIT tapped();
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OpsSearchBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press on the icon or the margins lands here, so the focus is passed on to the edit by
    // hand.
    if (!isReadOnly()) m_edit->setFocus(Qt::MouseFocusReason);
    Q_EMIT tapped();
}

void OpsSearchBox::keyPressEvent(QKeyEvent *event)
{
    // Read-only, the box itself holds the focus and opens its search page from the keyboard.
    const int key = event->key();
    if (isReadOnly() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpsSearchBox::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void OpsSearchBox::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void OpsSearchBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus() || hasFocus();
    const qreal w = focused ? 1.5 : 1.0;
    p.setPen(QPen(QColor(focused ? Theme::Primary : Theme::Line), w));
    p.setBrush(QColor(Theme::Surface));
    // The pen is centred on the path, so the rectangle shrinks by half its width: 0.75 for the 1.5
    // pen, 0.5 for the 1.0 one. Otherwise the outer half of the frame would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
}

} // namespace tavik
