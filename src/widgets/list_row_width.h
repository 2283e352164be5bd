#pragma once

#include <QStyleOptionViewItem>

class QListView;

namespace tavik {

// A list of full-width rows: each row is as wide as the viewport (never wider, so the list does
// not scroll sideways), and the rows are laid out again when the list changes width.
void fitRowsToWidth(QListView *list);

// The width a row of a full-width list takes: the viewport's, or `fallback` before one exists.
int listRowWidth(const QStyleOptionViewItem &option, int fallback);

} // namespace tavik
