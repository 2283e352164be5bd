#include "widgets/list_row_width.h"

#include <QAbstractScrollArea>
#include <QListView>

namespace tavik {

void fitRowsToWidth(QListView *list)
{
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int listRowWidth(const QStyleOptionViewItem &option, int fallback)
{
    // The item option carries the view's own rectangle, which includes a vertical scroll bar.
    if (auto *view = qobject_cast<const QAbstractScrollArea *>(option.widget)) {
        const int width = view->viewport()->width();
        if (width > 0) return width;
    }
    return option.rect.width() > 0 ? option.rect.width() : fallback;
}

} // namespace tavik
