#pragma once

#include <QStyledItemDelegate>

namespace tavik {

// Draws the archive directory's headings and cards and reports taps on a card and on its pin.
class ArchiveCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int CardHeight = 96;
    static constexpr int HeadingHeight = 38;

    explicit ArchiveCardDelegate(QObject *parent = nullptr);

    // Where the pin button of an equipment card lies in its row.
    static QRect pinRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void cardClicked(int row);
    void pinClicked(int row);

private:
    void paintHeading(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace tavik
