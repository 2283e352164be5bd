#pragma once

#include <QHash>
#include <QListView>
#include <QPointer>

#include "widgets/focus_carry.h"

#include <optional>

#include <functional>

namespace tavik {

class CardDelegate;

// A list whose rows are card widgets made only when they scroll into view. Rows not built yet
// take an estimated height; a built card gives its own height for the list's width.
//
// A model reset (a new filter) keeps the cards of the records that stay in view: each row names
// its record through IndexListModel::RecordIndexRole, and a card is reused for the same record.
// When the records themselves change, call discardCards() before the reset.
//
// From the keyboard, Down and Up in a card move the focus to the next or the previous card,
// built and scrolled into view as it comes. A row names itself to a screen reader by the model's
// Qt::AccessibleTextRole; an IndexListModel without a row text of its own answers with the texts
// its built card shows.
class LazyCardListView : public QListView {
    Q_OBJECT
public:
    // Makes the card of a row for a content width.
    using CardFactory = std::function<QWidget *(int row, int width)>;
    static constexpr int EstimatedRowHeight = 320;
    static constexpr int RowGap = 10;

    explicit LazyCardListView(CardFactory factory, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Moves the focus into a row's card (built and scrolled to first); false when it has none.
    bool focusRow(int row);

    // The card of a row, or null when it has not been built.
    QWidget *card(int row) const;
    // Builds the card of a row now (also when it is not in view) and scrolls to it.
    QWidget *showRow(int row);
    // Drops a row's card and builds it anew when it is in view.
    void rebuildRow(int row);
    int builtCount() const;
    // The cards kept so far are not reused: the records behind the rows have changed.
    void discardCards();
    // Height a row takes at the current width.
    int rowHeight(int row) const;

    // The focus in a card: the control in it, and the card's record by its key
    // (IndexListModel::RecordKeyRole) when the rows have one.
    struct CardFocus {
        QString key;
        int row = -1;
        FocusCarry control{nullptr};
        // Given back only while the focus is still here (null: wherever it is).
        QPointer<QWidget> holder;
    };
    // Where the focus lies in a card now, or nothing when it lies in none.
    std::optional<CardFocus> noteFocus() const;
    // Once the rows in view are built, gives the focus to the same control of the card of the
    // same record; when that record is gone, to the card now at its row (or the last one).
    void carryFocus(CardFocus focus);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void reset() override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CardDelegate;
    // A card the view lets go of at a reset: kept for its record until the next build pass.
    void recycle(QWidget *card);
    // Lets Down and Up in the card move to the next or the previous card.
    void watchKeys(QWidget *card);
    void dropSpares();
    int recordOf(int row) const;
    // The row of the card that holds `w`, or -1.
    int rowHolding(const QWidget *w) const;
    int heightOf(const QWidget *card) const;
    // Heights by row of the cards kept through a reset for records that stay.
    void noteKeptHeights();
    int cardWidth() const;
    QWidget *build(int row);
    void buildVisible();
    QList<int> rowsInView();
    void scheduleBuild();

    CardFactory m_factory;
    QHash<int, QPointer<QWidget>> m_cards;  // by row
    QHash<int, QPointer<QWidget>> m_spares; // by record, from before the last reset
    QHash<int, int> m_keptHeights;          // by row, since the last reset
    bool m_buildQueued = false;
    int m_builtWidth = -1;
    // The focus in a card when the rows were reset, given to the same control once rebuilt.
    std::optional<CardFocus> m_focusCarry;
    void restoreFocus(const CardFocus &focus);
    int rowOfKey(const QString &key) const;
};

} // namespace tavik
