#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

namespace tavik {

// Application-wide input rules of the kit, installed once on the application:
// - the mouse wheel never changes a closed value control (drop-down, spin box, date field,
//   slider), even one with the focus: it scrolls what holds it (a form's scroll area); an
//   opened drop-down or calendar takes the wheel in its own list;
// - Enter and Return activate the focused button, as Space does;
// - the focus of a widget that is hidden or deleted stays on its page, not in another pane,
//   and comes back to that control once the page has made it anew;
// - Tab and Shift+Tab leave a multi-line field like any other; Ctrl+Tab types a tab there;
// - Tab and Shift+Tab leave a date or time field; its arrow keys walk its parts;
// - a calendar shows the display language's month and weekday names; Enter (or a double click)
//   on a day presses the default button of the dialog that holds it, and Tab leaves it;
// - Tab and Shift+Tab leave every list, table and grid; the arrows move in it;
// - whatever takes the focus is scrolled into view in every scroll area that holds it;
// - a drop-down asks for the width of a few characters, not of its longest entry, so that it
//   fits a narrow pane.
class InputRules : public QObject {
    Q_OBJECT
public:
    // Installs the rules on the running application; calling it again does nothing.
    static void install();
    static bool isInstalled();

private:
    using QObject::QObject;
    // The rules' part of the kit's application-wide hook (PolishHook).
    bool filter(QObject *watched, QEvent *event);
    static void keepFocusInPage(QWidget *old, QWidget *now);
    static void keepFocusOnItsPage(QWidget *hidden);
    static void revealFocus(QWidget *old, QWidget *now);
    static void reveal(QWidget *focus);
    // Hands a wheel event to the ancestors of `from`, as the toolkit propagates an ignored one.
    static void passToAncestors(QWidget *from, QWheelEvent *event);
};

} // namespace tavik
