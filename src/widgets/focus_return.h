#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace tavik::focusreturn {

// Where the keyboard focus goes when the widget that held it is hidden, deleted or covered:
// never to a control of another page.

// Not hidden within its window on purpose, by itself or a widget above it: a widget just added
// to a shown one is shown on the next turn of the event loop (the window need not be shown yet).
bool shownInWindow(const QWidget *widget);

// The page that holds `widget` (itself included): a page of a navigator, or a widget the shell
// marks as a page (a module page, with the "pageKey" property). Null inside a window layer and
// outside every page.
QWidget *pageOf(const QWidget *widget);

// Whether the name of `control` is its own on `page`: no other control of the page, shown or
// hidden, has it (a button on each row of a list tells no record by its name).
bool namesOne(QWidget *page, const QWidget *control);

// Gives the focus to `page`, and once a rebuild started now has run, to the one shown widget
// named `name` on it (the control the user worked in, made anew), when there is exactly one;
// a control of that name hidden now (a list while it reloads) takes it when it is shown again,
// as long as the page holds the focus.
// When no control of that name is left and `at` (page coordinates) is given, the shown control
// nearest to `at` takes it.
// `hidden` is the control itself when it was hidden, not deleted: the page waits for it.
void toPage(QWidget *page, const QString &name, QPoint at = QPoint(-1, -1), QWidget *hidden = nullptr);
// Called by the kit's input rules as `widget` is shown: gives it the focus a page waits to give it.
void shown(QWidget *widget);
// The page lost the focus: it waits for no control any more.
void stopWaiting(QWidget *page);

// Gives the focus back to `widget` when it is shown; else to its page as toPage() does; else to
// the page that the window of `anchor` shows now.
void restore(QWidget *widget, QWidget *page, const QString &name, const QWidget *anchor);

// Chains the controls under `root` for Tab in the order of its widgets (the order its layouts
// draw them), after the first of them, whatever order they were made in: a part rebuilt later
// would otherwise come last, or before the controls around the page.
void tabInWidgetOrder(QWidget *root);

} // namespace tavik::focusreturn
