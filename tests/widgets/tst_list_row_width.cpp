// Full-width list rows follow the viewport as the list narrows and widens, so the list never
// scrolls sideways and no row is cut at the right edge.
#include "widgets/list_row_width.h"

#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QtTest>

using namespace tavik;

namespace {

// Rows take their width from listRowWidth and a fixed height of 30, so the text of a row has no
// say in the widths checked below.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(listRowWidth(option, 100), 30);
    }
};

} // namespace

class TestListRowWidth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowTheViewport()
    {
        QStringList rows;
        // Forty rows of 30 need 1200 in a list 200 high, so the vertical scroll bar has to show
        // and take its share of the width.
        for (int i = 0; i < 40; ++i) rows << QStringLiteral("row %1").arg(i);
        QStringListModel model(rows);
        QListView list;
        list.setModel(&model);
        list.setItemDelegate(new RowDelegate(&list));
        fitRowsToWidth(&list);
        list.resize(400, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const auto fits = [&list, &model] {
            const QRect first = list.visualRect(model.index(0));
            // The last row is measured too, since it lies far below the visible part and must get
            // the same width as the first.
            const QRect last = list.visualRect(model.index(model.rowCount() - 1));
            return list.verticalScrollBar()->isVisible() && first.width() == list.viewport()->width()
                   && last.width() == list.viewport()->width() && list.horizontalScrollBar()->maximum() == 0;
        };
        QTRY_VERIFY(fits());
        for (const int width : {250, 520, 300}) {
            list.resize(width, 200);
            // A list narrowed from 400 to 250 cannot pass on its old viewport, which would still
            // be wider than 250.
            QTRY_VERIFY(list.viewport()->width() < width && fits());
        }
    }
};

QTEST_MAIN(TestListRowWidth)
#include "tst_list_row_width.moc"
