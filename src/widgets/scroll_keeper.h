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

// The top of `w` in the view of `area` (viewport coordinates).
int viewTop(const QScrollArea *area, const QWidget *w);
// Scrolls `area` so that the widget `anchor` gives lies at `top` in the view again, as far as
// the range allows, each time its content is laid out anew in the next moment (until the user
// scrolls it).
void keepAt(QScrollArea *area, std::function<const QWidget *()> anchor, int top);
// Runs `add`, which adds a line above `button` (the add button of a form's lines), and keeps the
// button where it was in the view of the scroll area that holds it: under the pointer that
// pressed it, so that the next click adds the next line and does not land in the new line's
// fields. The new line lies just above the button.
void addAbove(QWidget *button, const std::function<void()> &add);

} // namespace scrollkeeper
} // namespace tavik
