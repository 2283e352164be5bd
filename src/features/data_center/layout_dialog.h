#pragma once

#include "core/data_center/data_center_controller.h"
#include "features/data_center/visualization_workspace.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavik::detail {

// The working list of the layout dialog: one item per card, in the order being set.
class LayoutListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LayoutListModel(QList<DataCenterVisualPreference> values, QObject *parent = nullptr);

    // The sizes offered, in order, with their words.
    static QList<QPair<QString, QString>> sizes();
    // The account's own size, or the card's size when it has none.
    static QString effectiveSize(const DataCenterVisualPreference &preference);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<DataCenterVisualPreference> &values() const { return m_values; }
    void setVisible(int row, bool visible);
    void setSize(int row, const QString &size);
    // Moves an item into the gap `to` (0 before the first item .. rowCount() after the last).
    void moveItem(int from, int to);

private:
    QList<DataCenterVisualPreference> m_values;
};

// Draws an item: a white box with the checkbox, the name, the size switch and the drag handle.
class LayoutItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int ItemHeight = 88; // the box and the 8 px gap below it
    // The parts of an item drawn in `item` (the whole row).
    static QRect boxRect(const QRect &item);
    static QRect checkboxRect(const QRect &item);
    static QRect titleRect(const QRect &item);
    static QRect sizeRect(const QRect &item, int sizeIndex);
    static QRect handleRect(const QRect &item);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The list of the layout dialog: a click on the checkbox or the name shows or hides the card, a
// click on a size picks it, and an item is dragged to a new place by its handle. Space and
// Ctrl+Up/Down do the same for the current item.
class LayoutListView : public QListView {
    Q_OBJECT
public:
    explicit LayoutListView(LayoutListModel *model, QWidget *parent = nullptr);

    // The parts of a row, in viewport coordinates.
    QRect checkboxRect(int row) const;
    QRect sizeRect(int row, const QString &size) const;
    QRect handleRect(int row) const;
    // The row being dragged and the gap it would drop into, or -1.
    int draggedRow() const { return m_dragRow; }
    int dropGap() const { return m_dropGap; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int gapAt(int y) const;
    int gapTop(int gap) const;

    LayoutListModel *m_model;
    int m_dragRow = -1;
    int m_dropGap = -1;
    int m_pressRow = -1;
};

// Orders, sizes and hides the dashboard's cards for the account or, for administrators, as the
// default; closes with the list in its new order, or with nothing on "取消".
class LayoutDialog : public DashboardDialog {
    Q_OBJECT
public:
    LayoutDialog(QList<DataCenterVisualPreference> preferences, bool administrator, QWidget *parent = nullptr);

    LayoutListModel *model() const { return m_model; }
    LayoutListView *view() const { return m_view; }
    std::optional<QList<DataCenterVisualPreference>> value() const { return m_value; }

private:
    LayoutListModel *m_model;
    LayoutListView *m_view;
    std::optional<QList<DataCenterVisualPreference>> m_value;
};

// Opens the dialog on the workspace's cards in their display order and saves what it returns
// through the controller, then shows the outcome in a message bar.
QCoro::Task<> showLayoutDialog(QWidget *context, DataCenterController *controller, bool administrator);

} // namespace tavik::detail
