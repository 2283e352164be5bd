#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace tavik {

// Keeps the reading position of a page whose content is rebuilt with a new scroll area: take
// the position of the old area before it goes, give it to the new one.
namespace scrollkeeper {

// The vertical position of the scroll area named `name` under `root`, or -1 when there is none.
int position(const QWidget *root, const QString &name);
// Scrolls `area` to `position` as soon as its content is tall enough (at once, or after its
// first layout); a negative position does nothing.
void restore(QScrollArea *area, int position);

} // namespace scrollkeeper
} // namespace tavik
