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
// it (hit-tested by their rectangles on a tap). The list takes the focus (Tab); Up and Down (Home,
// End) choose a card; Left and Right choose the card itself or one of its buttons; Enter or Space
// acts as a tap on the chosen one. The delegate draws the focus with paintFocus().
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

    QPointer<QAbstractItemView> m_view;
    Actions m_actions;
    IsCard m_isCard;
    QString m_chosen;
};

} // namespace tavik
