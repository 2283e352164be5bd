#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

namespace tavik {

// Application-wide input rules of the kit, installed once on the application:
// - the mouse wheel changes a drop-down or a spin box only while it has the keyboard focus;
//   otherwise the wheel scrolls what holds it (a form's scroll area);
// - Enter and Return activate the focused button, as Space does;
// - the focus of a widget that is hidden stays on its page, not in another pane;
// - a calendar shows the display language's month and weekday names;
// - a drop-down asks for the width of a few characters, not of its longest entry, so that it
//   fits a narrow pane.
class InputRules : public QObject {
    Q_OBJECT
public:
    // Installs the rules on the running application; calling it again does nothing.
    static void install();
    static bool isInstalled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static void keepFocusInPage(QWidget *old, QWidget *now);
    // Hands a wheel event to the ancestors of `from`, as the toolkit propagates an ignored one.
    static void passToAncestors(QWidget *from, QWheelEvent *event);
};

} // namespace tavik
