#include "widgets/card_action_keys.h"

#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace tavik {

namespace {
const char *const kKeysProperty = "cardActionKeys";

// Enter or Space on a view's current index, as a tap on it.
class ActivateKeys : public QObject {
public:
    ActivateKeys(QAbstractItemView *view, std::function<void(const QModelIndex &)> onActivate)
        : QObject(view), m_view(view), m_onActivate(std::move(onActivate))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space))
            return false;
        const QModelIndex index = m_view->currentIndex();
        // An open editor has the focus, not the view: its keys never come here.
        if (!index.isValid()) return false;
        m_onActivate(index);
        return true;
    }

private:
    QAbstractItemView *m_view;
    std::function<void(const QModelIndex &)> m_onActivate;
};

} // namespace

void CardActionKeys::activateWithKeys(QAbstractItemView *view, std::function<void(const QModelIndex &)> onActivate)
{
    new ActivateKeys(view, std::move(onActivate));
}

CardActionKeys::CardActionKeys(QAbstractItemView *view, Actions rowActions, IsCard isCard)
    : QObject(view), m_view(view), m_actions(std::move(rowActions)), m_isCard(std::move(isCard))
{
    view->setProperty(kKeysProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    view->setFocusPolicy(Qt::StrongFocus);
    view->setTabKeyNavigation(false); // Tab leaves the list; the arrows move in it
    view->installEventFilter(this);
}

CardActionKeys *CardActionKeys::of(const QAbstractItemView *view)
{
    return view ? qobject_cast<CardActionKeys *>(view->property(kKeysProperty).value<QObject *>()) : nullptr;
}

QModelIndex CardActionKeys::current() const
{
    return m_view ? m_view->currentIndex() : QModelIndex();
}

QList<std::pair<QString, QRect>> CardActionKeys::actions(const QModelIndex &index) const
{
    if (!m_view || !index.isValid() || !m_actions) return {};
    return m_actions(index, m_view->visualRect(index));
}

QModelIndex CardActionKeys::nextCard(int row, int step) const
{
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    if (!model) return {};
    for (int r = row + step; r >= 0 && r < model->rowCount(); r += step) {
        const QModelIndex index = model->index(r, 0);
        if (!m_isCard || m_isCard(index)) return index;
    }
    return {};
}

void CardActionKeys::choose(const QModelIndex &index, const QString &key)
{
    if (!m_view || !index.isValid()) return;
    m_chosen = key;
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    m_view->viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_view, QAccessible::Focus);
        event.setChild(index.row());
        QAccessible::updateAccessibility(&event);
    }
}

bool CardActionKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // The focus lands on a card: the current one, else the first.
        QModelIndex index = current();
        if (!index.isValid() || (m_isCard && !m_isCard(index))) index = nextCard(-1, 1);
        if (index.isValid() && index != current()) choose(index);
        m_view->viewport()->update();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        m_view->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QModelIndex index = current();
    if (!index.isValid() || (m_isCard && !m_isCard(index))) index = nextCard(-1, 1);
    if (!index.isValid()) return false;
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const QModelIndex next = nextCard(index.row(), key->key() == Qt::Key_Down ? 1 : -1);
        choose(next.isValid() ? next : index);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const QModelIndex edge = key->key() == Qt::Key_Home ? nextCard(-1, 1)
                                                             : nextCard(m_view->model()->rowCount(), -1);
        choose(edge.isValid() ? edge : index);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The card comes first, then its buttons in reading order; the ends stay where they are.
        QStringList keys{QString()};
        for (const auto &action : actions(index)) keys << action.first;
        const qsizetype at = std::max<qsizetype>(0, keys.indexOf(m_chosen));
        const qsizetype to = std::clamp<qsizetype>(at + (key->key() == Qt::Key_Right ? 1 : -1), 0, keys.size() - 1);
        choose(index, keys.at(to));
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        QString chosen = m_chosen;
        bool offered = chosen.isEmpty();
        for (const auto &action : actions(index)) offered = offered || action.first == chosen;
        // A button that has gone since it was chosen (the card changed) is not pressed.
        if (!offered) {
            choose(index);
            return true;
        }
        Q_EMIT triggered(index, chosen);
        return true;
    }
    default:
        return false;
    }
}

void CardActionKeys::paintFocus(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                const QRect &card, qreal radius)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const CardActionKeys *keys = of(view);
    if (!keys || !view->hasFocus() || view->currentIndex() != index) return;
    QRect ring = card;
    qreal r = radius;
    if (!keys->chosen().isEmpty()) {
        for (const auto &action : keys->actions(index))
            if (action.first == keys->chosen()) {
                ring = action.second.adjusted(-3, -3, 3, 3);
                r = 10;
            }
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Theme::withAlpha(QColor(Theme::Primary), 0.8), 2.0));
    painter->drawRoundedRect(QRectF(ring).adjusted(1, 1, -1, -1), r, r);
    painter->restore();
}

} // namespace tavik
