#pragma once

#include <QLocale>
#include <QStyledItemDelegate>

namespace tavik {

// Paints one equipment row of a search sheet: a leading icon (a check circle when selected in
// single choice), the name, up to two lines of details, and at the end either the review chip
// (single choice) or a check box (multiple choice). Every row has the same height.
class EquipmentRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 72;

    explicit EquipmentRowDelegate(bool multiple, QObject *parent = nullptr);

    // The locale of the chip's text.
    void setDisplayLocale(const QLocale &locale) { m_locale = locale; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_multiple;
    QLocale m_locale{QLocale::Chinese, QLocale::China};
};

} // namespace tavik
