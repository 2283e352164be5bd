// Every page and dialog the layout sweep reaches, at the laptop size in Chinese, from the keyboard
// alone: each clickable element is reached by Tab from where the screen starts (a card of a list
// by Tab into the list, then the arrows) and acts on Enter or Space.
//
// Clickable is, among the shown and enabled widgets of the screen (the parts of a drop-down,
// spin box, calendar, tab bar or search field aside):
//   - a button (QAbstractButton): Enter or Space says clicked();
//   - a tap control of the kit: a TapRow (clicked()), a tappable OpsCard (tapped()), a read-only
//     OpsSearchBox (tapped());
//   - a list whose delegate paints cards with buttons (CardActionKeys): the arrows choose each
//     card and each of its buttons, Enter or Space says triggered() for the one chosen;
//   - any other list with rows: Enter or Space on a row opens what a tap on it opens;
//   - a tab bar with more than one tab: the arrows change the tab;
//   - a control dragged to act (the open hand: the slide that confirms): Enter or Space says a
//     signal of its own classes;
//   - any other widget that shows the pointing hand (the kit's mark of a tap area: a thumbnail
//     that opens its picture, a section header) or that names itself to a screen reader as a
//     button or a link: Enter or Space does what a tap does (a signal of its own classes, or a
//     page or dialog opened).
// A button of an exclusive group (segments, chips of one choice) is reached when Tab reaches its
// group: Tab stops at the chosen one, the arrows move in the group. A badge that lets taps through
// is no element. Every element Tab reaches is pressed; a list of painted cards is pressed on its
// first card and on each button of the first card that has buttons, a plain list on its first
// row. Signing out, the display language and the way back are reached, not pressed. What a press
// opens is closed again, a toggle is undone, and a screen that the press left is opened anew.
//
// On every screen, besides: a Tab round and a Shift+Tab round from the start come back to the
// start (nothing traps the keys); each widget the focus lands on shows inside the window (not
// scrolled or clipped away), and a list or table with rows shows its current row or cell in view;
// after each press, once what it opened is closed, the focus is on a shown control of the screen
// (not on nothing, the window or a pane).
//
// TAVIK_SWEEP_STARTS (starts separated by commas) walks part of the starts, so that the screens
// can be split over several programs run side by side; every start by default.
#include "features/shell/layout_walk.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tavik;
using namespace tavik::testing;

namespace {

const QSize kLaptop(1366, 690);

enum class Kind { Button, Tap, Cards, List, Tabs, Area, Drag };

struct Clickable {
    QWidget *widget = nullptr;
    Kind kind = Kind::Button;
    QString key;
};

bool isTapControl(const QWidget *w)
{
    if (qobject_cast<const TapRow *>(w)) return true;
    if (auto *card = qobject_cast<const OpsCard *>(w)) return card->isTappable();
    if (auto *search = qobject_cast<const OpsSearchBox *>(w)) return search->isReadOnly();
    return false;
}

// A widget that tells a screen reader it is a button or a link.
bool namesItselfButton(QWidget *w)
{
    if (w->focusPolicy() == Qt::NoFocus && !(w->testAttribute(Qt::WA_SetCursor))) {
        // Plain containers and labels: most of a screen's widgets, asked about nothing.
        if (w->metaObject() == &QWidget::staticMetaObject || w->metaObject() == &QLabel::staticMetaObject ||
            w->metaObject() == &QFrame::staticMetaObject)
            return false;
    }
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
    if (!reader) return false;
    const QAccessible::Role role = reader->role();
    return role == QAccessible::Button || role == QAccessible::PushButton || role == QAccessible::Link;
}

// The clickable elements of a screen, in its order.
QList<Clickable> clickables(QWidget *root)
{
    QList<Clickable> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || walk::insideControl(w, root)) continue;
        // A badge that lets taps through to what lies below it is no element of its own.
        bool tapsThrough = false;
        for (QWidget *p = w; p && p != root && !tapsThrough; p = p->parentWidget())
            tapsThrough = p->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (tapsThrough) continue;
        // A page opened beside the screen (the detail pane beside a module) is a screen of its own.
        if (Navigator::of(w) != Navigator::of(root) && !ModalBarrier::of(root)) continue;
        Kind kind;
        if (qobject_cast<QAbstractButton *>(w)) {
            kind = Kind::Button;
        } else if (isTapControl(w)) {
            kind = Kind::Tap;
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            if (!view->model() || view->model()->rowCount() == 0 || qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            // A list of card widgets: its cards are the elements.
            if (qobject_cast<LazyCardListView *>(view)) continue;
            kind = CardActionKeys::of(view) ? Kind::Cards : Kind::List;
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            if (bar->count() < 2) continue;
            kind = Kind::Tabs;
        } else if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::OpenHandCursor) {
            kind = Kind::Drag;
        } else if ((w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor) ||
                   namesItselfButton(w)) {
            kind = Kind::Area;
        } else {
            continue;
        }
        out << Clickable{w, kind, walk::keyOf(w)};
    }
    return out;
}

QString describe(const QWidget *w)
{
    if (!w) return QStringLiteral("nothing");
    QString name = walk::keyOf(w);
    if (QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w))) {
        const QString spoken = reader->text(QAccessible::Name).trimmed();
        if (!spoken.isEmpty()) name += QStringLiteral(" \"%1\"").arg(spoken.left(30));
    }
    return name;
}

// The buttons of an exclusive group `button` belongs to (segments, chips of one choice), or none.
QList<QAbstractButton *> exclusiveGroup(QAbstractButton *button)
{
    if (QButtonGroup *group = button->group(); group && group->exclusive()) return group->buttons();
    QList<QAbstractButton *> out;
    if (button->autoExclusive() && button->parentWidget())
        for (QAbstractButton *sibling : button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
            if (sibling->autoExclusive()) out << sibling;
    return out;
}

// Whether the keys reach `w`, given what Tab reached on its screen.
bool reached(QWidget *w, const QSet<QWidget *> &round)
{
    if (LayoutWalk::reachedByKeys(w, round)) return true;
    // Tab goes to an exclusive group's chosen button only; the arrows move in the group.
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        for (QAbstractButton *member : exclusiveGroup(button))
            if (round.contains(member)) return true;
    // A card of a list, or a control on one: Tab goes into the list, Down and Up from card to card.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *list = qobject_cast<LazyCardListView *>(p)) {
            for (QWidget *r : round)
                if (list->viewport()->isAncestorOf(r)) return true;
            return false;
        }
    return false;
}

// Whether `w` shows at least in part inside its window: not scrolled or clipped away by a widget
// that holds it.
bool seenInWindow(const QWidget *w)
{
    if (!w || !w->isVisible()) return false;
    QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
        if (p->isWindow()) break;
    }
    return !shown.isEmpty();
}

// What is wrong with where the focus is: empty when it rests on a control seen in the window
// (a list or table with rows shows its current row or cell in view).
QString focusFault(const QWidget *focus)
{
    if (!focus) return QStringLiteral("no focus");
    if (!(focus->focusPolicy() & Qt::TabFocus) || focus->isWindow())
        return QStringLiteral("the focus rests on %1, no control").arg(walk::keyOf(focus));
    if (!seenInWindow(focus)) {
        const QPoint at = focus->mapTo(focus->window(), QPoint(0, 0));
        return QStringLiteral("the focus is on %1 outside the window's view (at %2, %3)")
            .arg(describe(focus)).arg(at.x()).arg(at.y());
    }
    if (auto *view = qobject_cast<const QAbstractItemView *>(focus); view && view->model() && view->model()->rowCount() > 0) {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid()) return describe(focus) + QStringLiteral(" has the focus with no current row");
        if (!view->visualRect(current).intersects(view->viewport()->rect()))
            return describe(focus) + QStringLiteral(" has its current row out of view");
    }
    return {};
}

// Tab (or Shift+Tab) from the focus round to it again: the faults met on the way, that Tab does
// not come back (a trap) and each place where the focus is not seen.
QStringList roundFaults(QWidget *window, Qt::Key key)
{
    QStringList faults;
    QWidget *start = QApplication::focusWidget();
    if (!start) return faults;
    const QString way = key == Qt::Key_Tab ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab");
    int bound = 3;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus) ++bound;
    // The only control of its screen (an overlay's close button) holds the focus on purpose.
    int controls = 0;
    for (QWidget *w : window->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) ++controls;
    for (int i = 0; i < bound; ++i) {
        QWidget *at = QApplication::focusWidget();
        if (!at) return faults << way + QStringLiteral(" leaves the focus nowhere");
        QTest::keyClick(at, key);
        QWidget *now = QApplication::focusWidget();
        if (now == start) return faults;
        if (now == at) {
            if (controls <= 1) return faults;
            return faults << QStringLiteral("%1 stays on %2 (a trap)").arg(way, describe(now));
        }
        if (QString fault = focusFault(now); !fault.isEmpty() && !faults.contains(fault)) faults << fault;
    }
    return faults << QStringLiteral("%1 does not come back to %2").arg(way, describe(start));
}

// Closes a menu or popup that a key opened (a button's menu runs a loop of its own).
void closePopupsSoon()
{
    QTimer::singleShot(0, qApp, [] {
        if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
    });
}

} // namespace

class TestKeyboardReach : public QObject {
    Q_OBJECT

    std::unique_ptr<LayoutSweepFixture> f;
    std::unique_ptr<LayoutWalk> m_walk;
    QList<WalkRoute> m_routes;
    QStringList m_starts;

    WalkSurface openStart(const QString &start)
    {
        const auto shown = [this] {
            QList<ModalBarrier *> out;
            for (ModalBarrier *barrier : f->window->findChildren<ModalBarrier *>())
                if (barrier->isVisible() && !barrier->isClosing()) out << barrier;
            return out;
        };
        for (ModalBarrier *barrier : shown()) barrier->closeBarrier();
        for (WindowOverlay *overlay : f->window->findChildren<WindowOverlay *>())
            if (overlay->isVisible()) overlay->dismiss();
        (void)waitWhileMoving([&] { return shown().isEmpty(); });
        return openWalkStart(*f, start, kLaptop, QStringLiteral("zh"));
    }

    // What the last press brought up once the client is quiet: a page or dialog, or nothing.
    WalkSurface outcome(const walk::Snapshot &before, const WalkSurface &from, const QString &what)
    {
        QWidget *window = f->window.get();
        WalkSurface opened;
        (void)awaitQuiet(
            [&] {
                walk::closeStrayWindows(before);
                opened = walk::newSurface(window, before);
                if (opened.root) return true;
                for (ModalBarrier *b : window->findChildren<ModalBarrier *>())
                    if (b->isClosing()) return false;
                return !from.isOpen() || settled(from.root);
            },
            QStringLiteral("the answer to ") + what);
        walk::closeStrayWindows(before);
        return walk::newSurface(window, before);
    }

    // Sends a key to the focus, closing a menu it may open.
    static void press(QWidget *target, Qt::Key key)
    {
        closePopupsSoon();
        QTest::keyClick(target, key);
    }

    // Presses an element with Enter, then Space when Enter did nothing; empty when its action
    // came, else the fault.
    QString pressElement(const Clickable &c, const WalkSurface &screen, WalkSurface *opened)
    {
        QWidget *w = c.widget;
        const QString name = describe(w);
        // A window of its own that the press before opened (and the walk closed) may have taken
        // the activation: the keys go to the focus of the active window.
        if (QApplication::activeWindow() != f->window.get()) {
            QApplication::setActiveWindow(f->window.get());
            (void)QTest::qWaitForWindowActive(f->window.get());
        }
        const walk::Snapshot before = walk::Snapshot::of(f->window.get());
        const QPointer<QWidget> alive(w);
        // The signals that say the element acted.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const auto spy = [&](QObject *sender, const QMetaMethod &signal) {
            spies.push_back(std::make_unique<QSignalSpy>(sender, signal));
        };
        const auto fired = [&] {
            return std::any_of(spies.begin(), spies.end(), [](const auto &s) { return !s->isEmpty(); });
        };
        QWidget *target = w;
        while (target->focusProxy()) target = target->focusProxy();
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            spy(button, QMetaMethod::fromSignal(&QAbstractButton::clicked));
            // A button with a menu opens it as it goes down.
            if (auto *push = qobject_cast<QPushButton *>(w); push && push->menu())
                spy(push->menu(), QMetaMethod::fromSignal(&QMenu::aboutToShow));
            if (auto *tool = qobject_cast<QToolButton *>(w); tool && tool->menu())
                spy(tool->menu(), QMetaMethod::fromSignal(&QMenu::aboutToShow));
        } else if (auto *row = qobject_cast<TapRow *>(w)) {
            spy(row, QMetaMethod::fromSignal(&TapRow::clicked));
        } else if (auto *card = qobject_cast<OpsCard *>(w)) {
            spy(card, QMetaMethod::fromSignal(&OpsCard::tapped));
        } else if (auto *search = qobject_cast<OpsSearchBox *>(w)) {
            spy(search, QMetaMethod::fromSignal(&OpsSearchBox::tapped));
        } else if (c.kind == Kind::Area || c.kind == Kind::Drag) {
            // Any signal the element's own classes declare.
            const QMetaObject *meta = w->metaObject();
            for (int i = QWidget::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
                if (meta->method(i).methodType() == QMetaMethod::Signal) spy(w, meta->method(i));
        }
        QModelIndex row;
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // The first row that is not a heading.
            for (int r = 0; r < view->model()->rowCount() && !row.isValid(); ++r) {
                const QModelIndex index = view->model()->index(r, 0);
                if (index.flags() & Qt::ItemIsEnabled) row = index;
            }
            if (!row.isValid()) return {};
            view->setFocus(Qt::TabFocusReason);
            view->setCurrentIndex(row);
            spy(view, QMetaMethod::fromSignal(&QAbstractItemView::activated));
        } else {
            target->setFocus(Qt::TabFocusReason);
        }
        if (QApplication::focusWidget() != target) return QStringLiteral("takes no focus");
        // A button's own key is Space; Enter on a button that is not a dialog's default goes to the
        // dialog, and must not pass for the button's. A button or tap control acts only when its
        // own signal comes; a list or a tap area when something opens or its signals come.
        const bool ownSignal = c.kind == Kind::Button || c.kind == Kind::Tap || c.kind == Kind::Drag;
        const QList<Qt::Key> keys = ownSignal ? QList<Qt::Key>{Qt::Key_Space, Qt::Key_Return}
                                              : QList<Qt::Key>{Qt::Key_Return, Qt::Key_Space};
        for (const Qt::Key key : keys) {
            press(target, key);
            *opened = outcome(before, screen, name);
            if (fired() && c.kind != Kind::List) return {};
            // A control that its own press took away (a line's remove button) has acted: the
            // page's slot ran before the spy's, and a sender deleted in its signal says no more.
            if (!alive) return {};
            const bool changed = opened->root || !alive || !walk::onTop(f->window.get(), screen);
            if (changed && !ownSignal) return {};
            if (changed || QApplication::focusWidget() != target) break;
        }
        if (ownSignal) return QStringLiteral("does not answer Enter or Space");
        // A list or a tap area: the keys did nothing, a tap must do nothing either.
        if (!alive) return {};
        for (auto &s : spies) s->clear();
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            view->scrollTo(row);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        } else {
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        }
        *opened = outcome(before, screen, name);
        if (opened->root) return QStringLiteral("opens %1 with a tap, not with Enter or Space").arg(widgetName(opened->root));
        if (c.kind == Kind::Area && fired()) return QStringLiteral("answers a tap, not Enter or Space");
        return {};
    }

    // Chooses the first card and, on the first card that has buttons, each of its buttons with
    // the arrows (Home, Down, Right), and presses each with Space.
    QStringList pressCards(QAbstractItemView *view, WalkSurface &screen, const WalkRoute &r, int ordinal)
    {
        QStringList faults;
        const QString name = describe(view);
        const QString kind = walk::keyOf(view);
        CardActionKeys *keys = CardActionKeys::of(view);
        // The first card with buttons, and its buttons.
        int withButtons = -1;
        QStringList buttons;
        for (int row = 0; row < view->model()->rowCount() && withButtons < 0; ++row)
            for (const auto &action : keys->actions(view->model()->index(row, 0))) {
                withButtons = row;
                buttons << action.first;
            }
        // Each press: the card itself, then each button.
        QList<std::pair<int, QString>> presses{{-1, QString()}};
        for (const QString &button : buttons) presses.append({withButtons, button});
        for (const auto &[row, button] : presses) {
            // The screen may have been opened anew: the list of this kind.
            QAbstractItemView *list = nullptr;
            int n = 0;
            for (const Clickable &c : clickables(screen.root))
                if (c.key == kind && n++ == ordinal) list = qobject_cast<QAbstractItemView *>(c.widget);
            if (!list || !CardActionKeys::of(list)) return faults << name + QStringLiteral(": gone when opened anew");
            keys = CardActionKeys::of(list);
            list->setFocus(Qt::TabFocusReason);
            if (!list->hasFocus()) return faults << name + QStringLiteral(": takes no focus");
            press(list, Qt::Key_Home);
            if (!keys->current().isValid()) return faults << name + QStringLiteral(": Home chooses no card");
            const QString what = button.isEmpty() ? QStringLiteral("the card") : button;
            if (row >= 0) {
                for (int i = 0; i < list->model()->rowCount() && keys->current().row() < row; ++i) press(list, Qt::Key_Down);
                if (keys->current().row() != row) {
                    faults << QStringLiteral("%1: Down does not reach the card of row %2").arg(name).arg(row);
                    continue;
                }
                for (int i = 0; i < buttons.size() && keys->chosen() != button; ++i) press(list, Qt::Key_Right);
                if (keys->chosen() != button) {
                    faults << QStringLiteral("%1: Right does not reach %2").arg(name, what);
                    continue;
                }
            }
            QSignalSpy spy(keys, &CardActionKeys::triggered);
            const walk::Snapshot before = walk::Snapshot::of(f->window.get());
            press(list, Qt::Key_Space);
            if (spy.isEmpty() || spy.first().at(1).toString() != button)
                faults << QStringLiteral("%1: Space does not press %2").arg(name, what);
            const WalkSurface opened = outcome(before, screen, name);
            const QPointer<QWidget> root = screen.root;
            if (!restore(opened, screen, r, {})) return faults << name + QStringLiteral(": the screen did not open again");
            if (screen.root == root)
                if (QString fault = afterPress(screen); !fault.isEmpty())
                    faults << QStringLiteral("%1: after %2: %3").arg(name, what, fault);
        }
        return faults;
    }

    // Where the focus is once a press (and what it opened) is over: on a shown control of the
    // screen, or of the window around a page.
    QString afterPress(const WalkSurface &screen)
    {
        (void)awaitQuiet([] { return true; }, QStringLiteral("the focus after a press"));
        // A window of its own that the press opened (and the walk closed) may have taken the
        // activation: the focus is that of the window once it is active again.
        if (QApplication::activeWindow() != f->window.get()) {
            QApplication::setActiveWindow(f->window.get());
            (void)QTest::qWaitForWindowActive(f->window.get());
        }
        QWidget *focus = QApplication::focusWidget();
        QString fault = focusFault(focus);
        if (!fault.isEmpty()) return fault;
        QWidget *scope = screen.barrier   ? static_cast<QWidget *>(screen.barrier.data())
                         : screen.overlay ? static_cast<QWidget *>(screen.overlay.data())
                                          : f->window.get();
        if (!scope->isAncestorOf(focus)) return QStringLiteral("the focus left the screen for ") + describe(focus);
        // Tab leaves what the press gave the focus to (a table it showed must not hold it).
        int controls = 0;
        for (QWidget *w : scope->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) ++controls;
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == focus && controls > 1)
            return QStringLiteral("Tab stays on %1 (a trap)").arg(describe(focus));
        return {};
    }

    // Closes what a press opened and undoes a toggle; opens the screen anew when the press left it.
    bool restore(const WalkSurface &opened, WalkSurface &screen, const WalkRoute &r, const QPointer<QAbstractButton> &undo)
    {
        if (opened.root && opened.isOpen()) walk::close(opened);
        if (undo && walk::onTop(f->window.get(), screen)) {
            undo->click();
            (void)outcome(walk::Snapshot::of(f->window.get()), screen, QStringLiteral("the undo"));
        }
        if (!walk::onTop(f->window.get(), screen)) {
            screen = m_walk->open(r);
            return screen.root != nullptr;
        }
        return LayoutWalk::settle(screen.root);
    }

    // The faults of a screen: elements Tab does not reach, elements that do not act on their keys.
    QStringList keyFaults(WalkSurface &screen, const WalkRoute &r)
    {
        QStringList faults;
        QWidget *window = f->window.get();
        if (QApplication::activeWindow() != window) {
            QApplication::setActiveWindow(window);
            (void)QTest::qWaitForWindowActive(window);
        }
        // Tab from where the screen starts round to where it began: a dialog starts where it puts
        // the focus (its first field), a page at the window's first widget that takes the focus.
        QWidget *scope = screen.barrier   ? static_cast<QWidget *>(screen.barrier.data())
                         : screen.overlay ? static_cast<QWidget *>(screen.overlay.data())
                                          : window;
        if (QWidget *focus = QApplication::focusWidget(); focus && !screen.barrier && !screen.overlay) focus->clearFocus();
        QString stuck;
        const QList<QWidget *> round = LayoutWalk::tabRound(scope, &stuck);
        const QSet<QWidget *> tabbed(round.cbegin(), round.cend());
        // Both ways round again from the start, where the first round ended.
        if (!round.isEmpty() && round.first()->isVisible()) {
            round.first()->setFocus(Qt::TabFocusReason);
            faults << roundFaults(scope, Qt::Key_Tab);
            round.first()->setFocus(Qt::TabFocusReason);
            faults << roundFaults(scope, Qt::Key_Backtab);
        }
        QHash<QString, int> ordinals;
        QList<std::pair<QString, int>> pressed; // each element reached, by kind and place
        int elements = 0;
        QString kindsShown;
        for (const Clickable &c : clickables(screen.root)) {
            const int ordinal = ordinals[c.key]++;
            ++elements;
            kindsShown += QString::number(int(c.kind));
            if (c.kind == Kind::Area || c.kind == Kind::List || c.kind == Kind::Cards) kindsShown += QLatin1Char('(') + describe(c.widget) + QLatin1Char(')');
            if (!reached(c.widget, tabbed)) faults << QStringLiteral("Tab does not reach ") + describe(c.widget);
            else pressed.append({c.key, ordinal});
        }
        // TAVIK_REACH_LOG=1 lists what each screen has.
        if (qEnvironmentVariableIsSet("TAVIK_REACH_LOG"))
            qInfo("%s: %d reached by Tab, %d elements (kinds %s)", qPrintable(r.name), int(round.size()), elements,
                  qPrintable(kindsShown));
        // Tab held on one widget matters only when it kept others out of reach (an overlay with
        // one button holds the focus on purpose); the rounds above tell a trap.
        if (!faults.isEmpty() && !stuck.isEmpty()) faults.prepend(stuck);
        for (const auto &[key, ordinal] : pressed) {
            if (!walk::onTop(window, screen) && !restore({}, screen, r, {})) {
                faults << QStringLiteral("did not open again");
                break;
            }
            Clickable c;
            int n = 0;
            for (const Clickable &now : clickables(screen.root))
                if (now.key == key && n++ == ordinal) c = now;
            // What the press before changed (a list filtered) may have taken it away.
            if (!c.widget) continue;
            // Signing out, the display language and the way back leave the screen: reached, not pressed.
            if (walk::forbidden(c.widget)) continue;
            if (c.kind == Kind::Cards) {
                faults << pressCards(static_cast<QAbstractItemView *>(c.widget), screen, r, ordinal);
                continue;
            }
            if (auto *bar = qobject_cast<QTabBar *>(c.widget)) {
                const int was = bar->currentIndex();
                bar->setFocus(Qt::TabFocusReason);
                QSignalSpy spy(bar, &QTabBar::currentChanged);
                press(bar, was + 1 < bar->count() ? Qt::Key_Right : Qt::Key_Left);
                if (spy.isEmpty()) faults << describe(bar) + QStringLiteral(": the arrows do not change the tab");
                bar->setCurrentIndex(was);
                (void)restore({}, screen, r, {});
                continue;
            }
            // What undoes a toggle: the segment chosen before, or the button again.
            QPointer<QAbstractButton> undo;
            if (auto *button = qobject_cast<QAbstractButton *>(c.widget); button && button->isCheckable()) {
                undo = button;
                for (QAbstractButton *member : exclusiveGroup(button))
                    if (member->isChecked()) undo = member;
            }
            const bool wasChecked = undo && undo->isChecked();
            const QString name = describe(c.widget);
            WalkSurface opened;
            const QString fault = pressElement(c, screen, &opened);
            if (!fault.isEmpty()) faults << name + QStringLiteral(": ") + fault;
            // An untouched toggle needs no undo.
            if (undo && undo->isChecked() == wasChecked && undo != c.widget) undo = nullptr;
            if (undo && undo == c.widget && undo->isChecked() == wasChecked) undo = nullptr;
            const QPointer<QWidget> root = screen.root;
            if (!restore(opened, screen, r, undo)) {
                faults << QStringLiteral("did not open again after ") + name;
                break;
            }
            // The press left the screen where it was: the focus stays on one of its controls.
            if (screen.root == root) {
                if (QString fault = afterPress(screen); !fault.isEmpty()) faults << QStringLiteral("after ") + name + QStringLiteral(": ") + fault;
            }
        }
        return faults;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScreenshotDir().prepare(true);
        QString unknown;
        m_starts = splitWalkStarts(&unknown);
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown));
        f = std::make_unique<LayoutSweepFixture>();
        refuseWritesDuringWalk(*f);
        m_walk = std::make_unique<LayoutWalk>(*f, [this](const QString &start) { return openStart(start); });
    }

    void init() { forgetLastWait(); }

    void cleanupTestCase()
    {
        m_walk.reset();
        f.reset();
    }

    // Each screen the layout sweep finds from these starts; the first row is the walk itself: a
    // wait that gave up may have left screens out.
    void keys_data()
    {
        addSplitWalkRows(*m_walk, m_starts, m_routes);
    }
    void keys()
    {
        QFETCH(int, route);
        if (route < 0) {
            QVERIFY2(m_walk->discoveryFaults().isEmpty(), qPrintable(m_walk->discoveryFaults().join(QStringLiteral("\n  "))));
            return;
        }
        const WalkRoute &r = m_routes.at(route);
        QString fault;
        WalkSurface screen = openSplitWalkRow(*m_walk, r, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QStringList faults = keyFaults(screen, r);
        QVERIFY2(neverArrived().isEmpty(), qPrintable(neverArrived()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 24).join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboard_reach.moc"
