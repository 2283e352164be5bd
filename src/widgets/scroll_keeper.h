#pragma once

#include <functional>

class QScrollArea;
class QString;
class QWidget;

namespace tavik {

// Keeps the reading position of a page whose content is rebuilt with a new scroll area: take
// the position of the old area before it goes, give it to the new one, or bring what changed
// into view.
namespace scrollkeeper {

// The vertical position of the scroll area named `name` under `root`, or -1 when there is none.
int position(const QWidget *root, const QString &name);
// Scrolls `area` to `position` as soon as its content is tall enough (at once, or after its
// first layout); a negative position does nothing.
void restore(QScrollArea *area, int position);
// Sets the vertical position of `area` to value() once its new content is laid out, and again
// after the first change of its range; later changes leave the bar where it is.
void settle(QScrollArea *area, std::function<int()> value);
// Brings `target` into the view of `area` with the margins, at the same moments as settle().
void reveal(QScrollArea *area, QWidget *target, int xMargin = 16, int yMargin = 16);

} // namespace scrollkeeper
} // namespace tavik
