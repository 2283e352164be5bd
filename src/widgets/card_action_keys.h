#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <utility>

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;

namespace tavik {

// The keyboard's way into a list whose delegate paints each row as a card with buttons drawn on
// it (hit-tested by their rectangles on a tap). The list takes the focus (Tab, which leaves it
// again); Up and Down (Home, End) choose a card; Left and Right choose the card itself or one of
// its buttons; Enter or Space acts as a tap on the chosen one. The delegate draws the focus with
// paintFocus().
//
// Only what is current and ringed acts. A reset, a layout change or rows added or removed forget
// the chosen button; the card whose record is still listed (by its id, idRole) stays current.
// When the record has gone, the card now in its place becomes current unconfirmed: ringed, the
// arrows move from it, and the first Enter or Space only chooses it (it never acts on a card the
// user did not choose). With no current card a key chooses one and acts on none.
class CardActionKeys : public QObject {
    Q_OBJECT
public:
    // A row's buttons in reading order: key and rectangle for the row's rectangle.
    using Actions = std::function<QList<std::pair<QString, QRect>>(const QModelIndex &index, const QRect &rowRect)>;
    // Which rows are cards (a heading row is passed over); every row when not set.
    using IsCard = std::function<bool(const QModelIndex &index)>;

    CardActionKeys(QAbstractItemView *view, Actions rowActions, IsCard isCard = {});

    // The keys of the view, or null.
    static CardActionKeys *of(const QAbstractItemView *view);

    // For a list or table that moves its current row or cell with the arrows itself and acts on
    // a tap (clicked()): Enter or Space on the current index acts as a tap on it.
    static void activateWithKeys(QAbstractItemView *view, std::function<void(const QModelIndex &)> onActivate);

    // The button chosen on the current card; empty for the card itself.
    QString chosen() const { return m_chosen; }
    // Whether the current card was chosen by the user since the list changed.
    bool confirmed() const { return m_confirmed; }
    // The model role that holds a row's record id (Qt::UserRole unless set).
    void setIdRole(int role) { m_idRole = role; }
    // The spoken names of the buttons, for the screen reader's word on the chosen one; the
    // button's key when not set.
    void setActionNames(std::function<QString(const QString &key)> names) { m_names = std::move(names); }
    // What a screen reader is told is chosen on the current card.
    QString chosenDescription() const;
    QModelIndex current() const;
    // The buttons of a row in reading order, as the arrows go through them.
    QList<std::pair<QString, QRect>> actions(const QModelIndex &index) const;
    // Chooses a row (and a button of it, or the card), as the keys do.
    void choose(const QModelIndex &index, const QString &key = {});

    // Draws the keyboard focus when `index` is the current card of a focused view: around the
    // chosen button or, with none chosen, around `card`.
    static void paintFocus(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                           const QRect &card, qreal radius);

Q_SIGNALS:
    // Enter or Space on a card: `key` is the chosen button, empty for the card itself.
    void triggered(const QModelIndex &index, const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The next card from `row` in `step` direction, or an invalid index.
    QModelIndex nextCard(int row, int step) const;
    bool isCard(const QModelIndex &index) const;
    // Follows the view's model (and its selection model) as it is set or replaced.
    void follow();
    void aboutToChange();
    void changed();
    void announce();

    QPointer<QAbstractItemView> m_view;
    Actions m_actions;
    IsCard m_isCard;
    QString m_chosen;
    bool m_confirmed = true;
    bool m_choosing = false;
    int m_idRole = 0x0100; // Qt::UserRole
    std::function<QString(const QString &)> m_names;
    QPointer<QAbstractItemModel> m_model;
    QPointer<QObject> m_selection;
    // The current record before a change, and its row.
    QVariant m_heldId;
    int m_heldRow = -1;
    bool m_holding = false;
};

} // namespace tavik
