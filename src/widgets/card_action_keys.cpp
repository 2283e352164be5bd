/*
 * Gives an item view a keyboard focus that rests on a card or on one of its painted buttons, and
 * reports Enter or Space through triggered(). Key events reach eventFilter(), which moves the
 * focus through choose(). Model signals come in pairs: aboutToChange() remembers the current
 * record, then changed() finds it again or moves to a neighbour that must be chosen before it
 * acts. m_choosing and m_holding mark index changes that come from this class or from a list
 * change, so the currentChanged handler takes the others as the user's choice. activateWithKeys()
 * is a separate, smaller filter.
 */
#include "widgets/card_action_keys.h"

#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimer>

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
        // The keypad flag is let through because the number pad's Enter carries it; with Ctrl,
        // Shift or Alt held, the key goes on to the view.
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
    view->setTabKeyNavigation(false); // Tab leaves the list or table; the arrows move in it
    new ActivateKeys(view, std::move(onActivate));
}

CardActionKeys::CardActionKeys(QAbstractItemView *view, Actions rowActions, IsCard isCard)
    : QObject(view), m_view(view), m_actions(std::move(rowActions)), m_isCard(std::move(isCard))
{
    // of() finds this object through the property, so the static paintFocus() needs no more than
    // the view.
    view->setProperty(kKeysProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    view->setFocusPolicy(Qt::StrongFocus);
    view->setTabKeyNavigation(false); // Tab leaves the list; the arrows move in it
    view->installEventFilter(this);
    follow();
}

// The view has no signal for a replaced model or selection model, so this compares them with those
// last seen, at construction and again at the view's events. The old connections are cut first;
// otherwise a model the view no longer shows could still move the current card.
void CardActionKeys::follow()
{
    if (!m_view) return;
    if (m_view->model() != m_model) {
        if (m_model) disconnect(m_model, nullptr, this, nullptr);
        m_model = m_view->model();
        if (QAbstractItemModel *model = m_model) {
            connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &CardActionKeys::aboutToChange);
            connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &CardActionKeys::aboutToChange);
            connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &CardActionKeys::aboutToChange);
            connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CardActionKeys::aboutToChange);
            connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &CardActionKeys::aboutToChange);
            connect(model, &QAbstractItemModel::modelReset, this, &CardActionKeys::changed);
            connect(model, &QAbstractItemModel::layoutChanged, this, &CardActionKeys::changed);
            connect(model, &QAbstractItemModel::rowsInserted, this, &CardActionKeys::changed);
            connect(model, &QAbstractItemModel::rowsRemoved, this, &CardActionKeys::changed);
            connect(model, &QAbstractItemModel::rowsMoved, this, &CardActionKeys::changed);
        }
    }
    if (m_view->selectionModel() != m_selection) {
        if (m_selection) disconnect(m_selection, nullptr, this, nullptr);
        m_selection = m_view->selectionModel();
        if (QItemSelectionModel *selection = m_view->selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
                // Another way to a card (a click): the card itself is chosen there.
                if (m_choosing || m_holding) return;
                m_chosen.clear();
                m_confirmed = true;
                announce();
            });
    }
}

void CardActionKeys::aboutToChange()
{
    // When one change begins inside another, the first record is kept. This has to run before the
    // change, since the view may move its current index during it.
    if (!m_view || m_holding) return;
    const QModelIndex index = m_view->currentIndex();
    m_holding = true;
    m_heldId = index.isValid() ? index.data(m_idRole) : QVariant();
    m_heldRow = index.isValid() ? index.row() : -1;
}

void CardActionKeys::changed()
{
    if (!m_view || !m_holding) return;
    m_holding = false;
    // The button chosen before is never pressed on what the list shows now.
    m_chosen.clear();
    const QAbstractItemModel *model = m_view->model();
    QModelIndex found;
    bool same = false;
    if (model && m_heldRow >= 0) {
        // Without a record id there is nothing to search for, and the record counts as gone.
        if (m_heldId.isValid())
            for (int r = 0; r < model->rowCount() && !found.isValid(); ++r) {
                const QModelIndex index = model->index(r, 0);
                if (isCard(index) && index.data(m_idRole) == m_heldId) found = index;
            }
        same = found.isValid();
        // The record has gone: the card now in its place, else the one before.
        if (!found.isValid()) {
            // With five rows and row 4 removed, `from` is 4: the forward search starts at row 4
            // and finds nothing, the backward one starts at row 3. With row 1 removed, the forward
            // search starts at row 1, where the following row now stands.
            const int from = std::min(m_heldRow, model->rowCount());
            found = nextCard(from - 1, 1);
            if (!found.isValid()) found = nextCard(from, -1);
        }
    }
    // When the record is found the flag stays as it was, so a card not yet confirmed remains so.
    if (!same) m_confirmed = false;
    // With no card left, `found` is invalid and clears the current index. The flag keeps the
    // currentChanged handler from confirming this move.
    m_choosing = true;
    m_view->setCurrentIndex(found);
    m_choosing = false;
    m_view->viewport()->update();
    announce();
    // Once the view has laid out its rows anew, the current card is in view.
    QPointer<QAbstractItemView> view = m_view;
    QTimer::singleShot(0, this, [view] {
        if (view && view->hasFocus() && view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
    });
}

bool CardActionKeys::isCard(const QModelIndex &index) const
{
    return index.isValid() && (!m_isCard || m_isCard(index));
}

QString CardActionKeys::chosenDescription() const
{
    const QModelIndex index = current();
    if (!isCard(index)) return {};
    TemplateText::Arg name = TemplateText::ui(QStringLiteral("打开卡片"));
    if (!m_chosen.isEmpty()) name = TemplateText::data(m_names ? m_names(m_chosen) : m_chosen);
    return TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("已选择：%1"), {name}));
}

void CardActionKeys::announce()
{
    if (!m_view) return;
    // The chosen button is part of what a screen reader says of the list.
    const QString description = chosenDescription();
    if (m_view->accessibleDescription() != description) {
        m_view->setAccessibleDescription(description);
        if (QAccessible::isActive()) {
            QAccessibleEvent event(m_view, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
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
    // The rectangles depend on where the row stands now, so they are asked for anew and not kept
    // across scrolling.
    return m_actions(index, m_view->visualRect(index));
}

QModelIndex CardActionKeys::nextCard(int row, int step) const
{
    const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
    if (!model) return {};
    // The search starts beside `row`, which may lie just outside the list: -1 with step 1 tries
    // row 0 first, and rowCount() with step -1 tries the last row.
    for (int r = row + step; r >= 0 && r < model->rowCount(); r += step) {
        const QModelIndex index = model->index(r, 0);
        if (isCard(index)) return index;
    }
    return {};
}

// Sets the card and its button together; m_choosing keeps the currentChanged handler from clearing
// the button again. Without a key the card itself is meant, so a call with the index alone also
// drops a chosen button.
void CardActionKeys::choose(const QModelIndex &index, const QString &key)
{
    if (!m_view || !index.isValid()) return;
    follow();
    m_chosen = key;
    m_confirmed = true;
    m_choosing = true;
    m_view->setCurrentIndex(index);
    m_choosing = false;
    m_view->scrollTo(index);
    m_view->viewport()->update();
    announce();
    if (QAccessible::isActive()) {
        // Sent even when the row stays the same, as when Left or Right moves between the buttons
        // of one card.
        QAccessibleEvent event(m_view, QAccessible::Focus);
        event.setChild(index.row());
        QAccessible::updateAccessibility(&event);
    }
}

bool CardActionKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view) return QObject::eventFilter(watched, event);
    follow();
    if (event->type() == QEvent::FocusIn) {
        // The focus lands on a card: the current one, else the first.
        QModelIndex index = current();
        if (!isCard(index)) index = nextCard(-1, 1);
        // A card that is already current is not chosen again, so its chosen button and its
        // unconfirmed state outlast a loss of focus.
        if (index.isValid() && index != current()) choose(index);
        m_view->viewport()->update();
        announce();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        m_view->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    const QModelIndex index = current();
    if (!isCard(index)) {
        // No current card (the list changed under the focus): a key chooses one and acts on none.
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            const bool last = key->key() == Qt::Key_Up || key->key() == Qt::Key_End;
            const QModelIndex first = last ? nextCard(m_view->model() ? m_view->model()->rowCount() : 0, -1) : nextCard(-1, 1);
            if (first.isValid()) choose(first);
            // The key is taken even when the list has no card, so the view does not move to a
            // heading row by itself.
            return true;
        }
        default:
            return false;
        }
    }
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const QModelIndex next = nextCard(index.row(), key->key() == Qt::Key_Down ? 1 : -1);
        // At the end of the list the same card is chosen again, which drops its chosen button and
        // confirms it.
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
        // Index 0 is the card. A chosen button that is no longer offered gives -1 and counts as
        // the card. With two buttons, Right on the first goes from 1 to 2; on the second, 3 is
        // clamped back to 2.
        const qsizetype at = std::max<qsizetype>(0, keys.indexOf(m_chosen));
        const qsizetype to = std::clamp<qsizetype>(at + (key->key() == Qt::Key_Right ? 1 : -1), 0, keys.size() - 1);
        choose(index, keys.at(to));
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        // A card that became current by itself (its neighbour left the list) is chosen first.
        if (!m_confirmed) {
            choose(index);
            return true;
        }
        // A copy, because a handler of triggered() may change the list, and changed() clears
        // m_chosen while the signal's argument is still in use.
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

// The delegate must pass an option whose widget is the view; with another widget or none, of()
// gets null and nothing is drawn.
void CardActionKeys::paintFocus(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                const QRect &card, qreal radius)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const CardActionKeys *keys = of(view);
    if (!keys || !view->hasFocus() || view->currentIndex() != index) return;
    QRect ring = card;
    qreal r = radius;
    if (!keys->chosen().isEmpty()) {
        // If the chosen button is no longer offered, the ring stays around the card, which is also
        // what Enter would then choose.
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
    // A button of 40 by 20 gives a ring rectangle of 46 by 26. The path runs 1 pixel inside it, so
    // the 2 pixel pen reaches its edge without crossing it.
    painter->drawRoundedRect(QRectF(ring).adjusted(1, 1, -1, -1), r, r);
    painter->restore();
}

} // namespace tavik
