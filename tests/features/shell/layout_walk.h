#pragma once

// Walks the screens a user reaches by tapping. From a start (a module's pane, the account menu)
// it taps every kind of button, tappable card, list row, menu entry and segment once, and each
// page or dialog that a tap opens is walked in turn. A route names the taps that reach one page
// or dialog (or one view of it), so that it can be opened again at another size and language.
// Nothing is written: the backend refuses every write while the walk runs, and the taps that
// act on the device itself (signing out, the display language) are never made.

#include "l10n/template_text.h"
#include "features/shell/layout_sweep_fixture.h"
#include "l10n/ui/tab.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/labelled_button.h"
#include "widgets/card_action_keys.h"
#include "widgets/language_selector.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/tap_row.h"
#include "widgets/window_overlay.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

#include <functional>

namespace tavik::testing {

struct WalkStep {
    enum class Kind {
        Tap,    // a control that opens a page or a dialog
        Menu,   // the entry `index` of a button's menu
        Toggle, // a segment, check box, chip or expander: another view of the same screen
        Tab,    // the tab `index` of a tab bar
    };
    Kind kind = Kind::Tap;
    QString key;     // the kind of control (its class with its name or source text)
    int ordinal = 0; // which control of that kind, in the screen's order
    int index = -1;  // menu entry or tab
    QString label;   // for names
};

struct WalkRoute {
    QString start;
    QList<WalkStep> steps;
    QString name;
    bool dialog = false;

    // The taps, for a message.
    QString path() const
    {
        QStringList taps;
        for (const WalkStep &step : steps)
            taps << step.key + (step.index >= 0 ? QStringLiteral("[%1]").arg(step.index) : QString());
        return taps.join(QStringLiteral(" > "));
    }
};

// What a tap brought up.
struct WalkSurface {
    QPointer<QWidget> root;         // the page, or the dialog's content
    QPointer<ModalBarrier> barrier; // the dialog's barrier
    QPointer<WindowOverlay> overlay;
    bool isOpen() const
    {
        if (!root || !root->isVisible()) return false;
        return !barrier || !barrier->isClosing();
    }
};

namespace walk {

inline QString shortClass(const QObject *o)
{
    QString name = QString::fromLatin1(o->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// Names that differ only by an id are one kind of control.
inline QString normalized(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    return QString(name).replace(digits, QStringLiteral("#"));
}

// The interface text of a control as written in the source (the same in every language).
inline QString sourceText(const QWidget *w)
{
    if (auto *text = qobject_cast<const Text *>(w)) return TemplateText::plain(text->source());
    if (auto *labelled = qobject_cast<const LabelledButton *>(w)) return labelled->sourceLabel();
    for (const char *property : {"text", "toolTip", "accessibleName"})
        if (TranslatedProperty *bound = TranslatedProperty::find(w, property)) return TemplateText::plain(bound->source());
    if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    for (const Text *text : w->findChildren<const Text *>())
        if (!text->source().isEmpty()) return TemplateText::plain(text->source());
    for (const QLabel *label : w->findChildren<const QLabel *>())
        if (!label->text().isEmpty()) return label->text();
    return {};
}

inline QString keyOf(const QWidget *w)
{
    const QString cls = shortClass(w);
    if (!w->objectName().isEmpty()) return cls + QLatin1Char('#') + normalized(w->objectName());
    QString context;
    for (const QWidget *p = w->parentWidget(); p && context.isEmpty(); p = p->parentWidget())
        context = normalized(p->objectName());
    return cls + QLatin1Char(':') + sourceText(w).left(30) + QLatin1Char('@') + context;
}

// Controls that act on the device or leave the walk's screen, never tapped.
inline bool forbidden(const QWidget *w)
{
    static const QSet<QString> names{
        QStringLiteral("signOutConfirm"), // signs out
        QStringLiteral("opsAppBarBack"),  // leaves the page
    };
    if (names.contains(w->objectName())) return true;
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const LanguageSelector *>(p)) return true;
    return false;
}

// Inside a toolkit control whose parts are not taps of their own.
inline bool insideControl(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QScrollBar *>(p) ||
            qobject_cast<const QLineEdit *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
            qobject_cast<const QCalendarWidget *>(p) || qobject_cast<const QTabBar *>(p) ||
            qobject_cast<const OpsSearchBox *>(p))
            return true;
    return false;
}

// The widgets that stand for a screen's pages and dialogs: navigators, barriers, overlays.
struct Snapshot {
    QHash<Navigator *, int> depths;
    QList<QPointer<ModalBarrier>> barriers;
    QList<QPointer<WindowOverlay>> overlays;
    QSet<QWidget *> windows;

    static Snapshot of(QWidget *window)
    {
        Snapshot s;
        QList<Navigator *> navigators = window->findChildren<Navigator *>();
        if (auto *own = qobject_cast<Navigator *>(window)) navigators << own;
        for (Navigator *n : navigators)
            s.depths.insert(n, n->depth());
        for (ModalBarrier *b : window->findChildren<ModalBarrier *>())
            if (b->isVisible() && !b->isClosing()) s.barriers << b;
        for (WindowOverlay *o : window->findChildren<WindowOverlay *>())
            if (o->isVisible()) s.overlays << o;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) s.windows.insert(w);
        return s;
    }
};

// The page, dialog or overlay that came up since `before`, or nothing.
inline WalkSurface newSurface(QWidget *window, const Snapshot &before)
{
    const Snapshot now = Snapshot::of(window);
    for (ModalBarrier *b : now.barriers)
        if (!before.barriers.contains(b) && b->content()) return {b->content(), b, {}};
    for (WindowOverlay *o : now.overlays)
        if (!before.overlays.contains(o)) return {o, {}, o};
    for (auto it = now.depths.cbegin(); it != now.depths.cend(); ++it)
        // A navigator made anew (the detail pane of another module) opens nothing.
        if (before.depths.contains(it.key()) && it.value() > before.depths.value(it.key()) &&
            it.key()->currentPage())
            return {it.key()->currentPage(), {}, {}};
    return {};
}

// Closes windows of their own that a tap opened (file choosers, menus, message boxes).
inline void closeStrayWindows(const Snapshot &before)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || before.windows.contains(w)) continue;
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
}

// The surface that lies on top: the topmost open dialog, else the page `fallback` when it is
// still shown.
inline bool onTop(QWidget *window, const WalkSurface &surface)
{
    if (!surface.isOpen()) return false;
    const Snapshot now = Snapshot::of(window);
    if (surface.barrier) return !now.barriers.isEmpty() && now.barriers.last() == surface.barrier;
    if (surface.overlay) return true;
    return now.barriers.isEmpty() && now.overlays.isEmpty();
}

// Closes a page or a dialog as its user would; a module's pane stays.
inline void close(const WalkSurface &surface)
{
    if (surface.overlay) {
        surface.overlay->dismiss();
    } else if (surface.barrier) {
        QTest::keyClick(surface.barrier.data(), Qt::Key_Escape);
        if (surface.barrier && !surface.barrier->isClosing()) surface.barrier->closeBarrier();
    } else if (Navigator *n = surface.root ? Navigator::of(surface.root) : nullptr;
               n && n->currentPage() == surface.root) {
        // A pane's first page stays: nothing is on its way to closing.
        if (!n->pop()) return;
    } else {
        return;
    }
    (void)waitWhileMoving([&] { return !surface.root || !surface.root->isVisible(); });
}

} // namespace walk

class LayoutWalk {
public:
    using Opener = std::function<WalkSurface(const QString &start)>;

    LayoutWalk(LayoutSweepFixture &f, Opener opener) : m_f(f), m_open(std::move(opener)) { m_clock.start(); }

    // A checkable control that shows another view of its screen: a segment or an expander (not a
    // filter chip or a check box of a form).
    static bool isViewToggle(const QAbstractButton *button)
    {
        return qobject_cast<const SegmentedButton *>(button->parentWidget()) ||
               qobject_cast<const QToolButton *>(button);
    }

    // The controls of a screen that may open something, in the screen's order.
    static QList<QWidget *> controls(QWidget *root)
    {
        QList<QWidget *> out;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || walk::insideControl(w, root) || walk::forbidden(w))
                continue;
            // A page opened inside the screen (the detail pane beside a module pane) is a screen of its own.
            if (Navigator::of(w) != Navigator::of(root) && !ModalBarrier::of(root)) continue;
            if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                if (!button->isCheckable() || (!button->isChecked() && isViewToggle(button))) out << w;
            } else if (auto *card = qobject_cast<OpsCard *>(w); card && card->isTappable()) {
                out << w;
            } else if (qobject_cast<TapRow *>(w)) {
                out << w;
            } else if (auto *search = qobject_cast<OpsSearchBox *>(w); search && search->isReadOnly()) {
                out << w;
            } else if (auto *view = qobject_cast<QAbstractItemView *>(w);
                       view && view->model() && view->model()->rowCount() > 0 &&
                       !qobject_cast<QComboBox *>(w->parentWidget())) {
                out << w;
            } else if (qobject_cast<QTabBar *>(w)) {
                out << w;
            } else if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor) {
                out << w; // a tap area of its own
            }
        }
        return out;
    }

    // Every route from the starts, each page and dialog once (named by its kind and title).
    // A wait that gave up on the way (a screen whose data never came, a tap whose answer never
    // came) may have left routes out: discoveryFaults() says so, and the sweep fails on it, so
    // that every passing run has checked the same screens.
    QList<WalkRoute> discover(const QStringList &starts, int maxDepth)
    {
        m_routes.clear();
        m_seen.clear();
        m_walked.clear();
        m_discoveryFaults.clear();
        m_keyFaults.clear();
        const qsizetype gaveUpBefore = givenUp().size();
        for (const QString &start : starts) {
            WalkRoute route{start, {}, start, false};
            const WalkSurface surface = m_open(start);
            if (!surface.root) {
                m_discoveryFaults << QStringLiteral("%1 did not open").arg(start);
                continue;
            }
            route.dialog = surface.barrier != nullptr;
            m_seen.insert(route.name);
            m_routes << route;
            explore(route, surface, maxDepth);
        }
        m_discoveryFaults << givenUp().mid(gaveUpBefore);
        return m_routes;
    }

    // What went wrong while the routes were found: starts that did not open, waits that gave up.
    const QStringList &discoveryFaults() const { return m_discoveryFaults; }

    // Taps made from the keyboard: each screen's controls are first reached with Tab (the rows of
    // a list with the arrows), then pressed with Enter or Space. A control that Tab does not
    // reach, or that opens with a tap but not with its keys, is a key fault of its screen (the
    // tap is then made with the mouse, so that the walk goes on).
    void setByKeys(bool byKeys) { m_byKeys = byKeys; }
    // Screen name to its key faults, from the last discover().
    const QHash<QString, QStringList> &keyFaults() const { return m_keyFaults; }

    // The widgets Tab reaches from the focus, in order, until it comes round (or stops).
    static QList<QWidget *> tabRound(QWidget *window, QString *stuck = nullptr)
    {
        QList<QWidget *> reached;
        // The keys go to the focus of the active window (a stray window closed may have taken it).
        if (QApplication::activeWindow() != window->window()) {
            QApplication::setActiveWindow(window->window());
            (void)QTest::qWaitForWindowActive(window->window());
        }
        QWidget *start = QApplication::focusWidget();
        if (!start || start->window() != window->window()) {
            // Into the window from its first widget that takes the focus.
            for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            start = QApplication::focusWidget();
        }
        if (!start) return reached;
        reached << start;
        int bound = 2;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->focusPolicy() & Qt::TabFocus) ++bound;
        for (int i = 0; i < bound; ++i) {
            QWidget *at = QApplication::focusWidget();
            if (!at) break;
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (now == start) break;
            if (!now || now == at) {
                if (stuck) *stuck = QStringLiteral("Tab stays on %1").arg(now ? walk::keyOf(now) : QStringLiteral("nothing"));
                break;
            }
            reached << now;
        }
        return reached;
    }

    // Whether the keys reach a control of a screen, given what Tab reached there.
    static bool reachedByKeys(QWidget *control, const QSet<QWidget *> &reached)
    {
        if (reached.contains(control)) return true;
        for (QWidget *proxy = control->focusProxy(); proxy; proxy = proxy->focusProxy())
            if (reached.contains(proxy)) return true;
        if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
            // A list whose rows are cards of their own is reached through its cards; Down and Up
            // go on from one card to the next.
            if (qobject_cast<LazyCardListView *>(view))
                for (QWidget *w : reached)
                    if (view->viewport()->isAncestorOf(w)) return true;
            return false;
        }
        return false;
    }

    // Opens a route; its screen, or none.
    WalkSurface open(const WalkRoute &route, QString *why = nullptr)
    {
        WalkSurface surface = m_open(route.start);
        for (const WalkStep &step : route.steps) {
            if (!surface.root) break;
            surface = advance(surface, step, why);
        }
        if (surface.root) settle(surface.root);
        return surface;
    }

    // Makes one step of a route from the screen it starts on; the screen it reaches, or none.
    WalkSurface advance(const WalkSurface &from, const WalkStep &step, QString *why = nullptr)
    {
        // A control may come with the screen's data, or lie below the fold of a list that makes
        // its rows as they come into view: the list is turned a page at a time, each page's
        // rows awaited, until the control shows or every list has reached its end.
        const QPointer<QWidget> root = from.root;
        QWidget *control = nullptr;
        for (;;) {
            if (!root || !awaitData(root)) break;
            if ((control = find(root, step)) != nullptr) break;
            // A list counts as turned only when it moved: one with no page step (no height) or
            // held where it is would otherwise be turned for ever.
            bool turned = false;
            for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
                QScrollBar *bar = area->verticalScrollBar();
                if (!area->isVisible() || bar->value() >= bar->maximum()) continue;
                const int was = bar->value();
                bar->setValue(was + std::max(1, bar->pageStep()));
                turned = turned || bar->value() > was;
            }
            if (!turned) break;
        }
        if (!control) {
            if (why)
                *why = !neverArrived().isEmpty() ? neverArrived() : QStringLiteral("no %1 on the way").arg(step.key);
            return {};
        }
        const WalkSurface next = take(control, step, from);
        if (!next.root && why) {
            *why = !neverArrived().isEmpty() ? neverArrived() : QStringLiteral("%1 opened nothing").arg(step.key);
            // What the client said instead (a failed read, an empty list).
            if (const SnackBar *bar = root ? SnackBar::current(root) : nullptr)
                *why += QStringLiteral(" (message: %1)").arg(bar->message());
        }
        return next;
    }

    // Waits for the screen's data; false when it never came (neverArrived() says why).
    static bool settle(QWidget *root)
    {
        return awaitData(root);
    }

private:
    static QWidget *find(QWidget *root, const WalkStep &step)
    {
        int n = 0;
        for (QWidget *w : controls(root))
            if (walk::keyOf(w) == step.key && n++ == step.ordinal) return w;
        return nullptr;
    }

    // Presses Enter, then Space when Enter did nothing, on a control as its user would once it
    // has the focus (a row of a list is chosen first, as the arrows do); whether the control's
    // signal came.
    static bool pressKeys(QWidget *controlWidget, const WalkStep &step)
    {
        // Enter may end the control (a card rebuilt, a dialog closed) before Space is tried.
        const QPointer<QWidget> alive(controlWidget);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            if (!alive) return false;
            QWidget *control = alive.data();
            std::unique_ptr<QSignalSpy> spy;
            QWidget *target = control;
            if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
                const QModelIndex index = view->model()->index(std::max(0, step.index), 0);
                view->setFocus(Qt::TabFocusReason);
                if (CardActionKeys *keys = CardActionKeys::of(view)) {
                    spy = std::make_unique<QSignalSpy>(keys, &CardActionKeys::triggered);
                    keys->choose(index);
                } else {
                    // A plain list acts on Enter by its activated() signal.
                    spy = std::make_unique<QSignalSpy>(view, &QAbstractItemView::activated);
                    view->setCurrentIndex(index);
                }
            } else {
                if (auto *button = qobject_cast<QAbstractButton *>(control))
                    spy = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
                else if (auto *row = qobject_cast<TapRow *>(control))
                    spy = std::make_unique<QSignalSpy>(row, &TapRow::clicked);
                else if (auto *card = qobject_cast<OpsCard *>(control))
                    spy = std::make_unique<QSignalSpy>(card, &OpsCard::tapped);
                else if (auto *search = qobject_cast<OpsSearchBox *>(control))
                    spy = std::make_unique<QSignalSpy>(search, &OpsSearchBox::tapped);
                if (control->focusProxy()) target = control->focusProxy();
                target->setFocus(Qt::TabFocusReason);
            }
            QTest::keyClick(target, key);
            if (spy && !spy->isEmpty()) return true;
        }
        return false;
    }

    // Taps `control` with the mouse (or as a tap: a card's tapped signal).
    static void mouseTap(QWidget *control, const WalkStep &step)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        else if (auto *row = qobject_cast<TapRow *>(control))
            row->click();
        else if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
            const QModelIndex index = view->model()->index(std::max(0, step.index), 0);
            view->scrollTo(index);
            // The row has its place once the view has laid its rows out.
            (void)waitWhileMoving([&] { return view->visualRect(index).isValid(); });
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        } else if (qobject_cast<OpsCard *>(control) || qobject_cast<OpsSearchBox *>(control)) {
            QMetaObject::invokeMethod(control, "tapped");
        } else {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        }
    }

    // Makes the step on `control`; what came up (for a segment or a tab: the same screen).
    WalkSurface take(QWidget *control, const WalkStep &step, const WalkSurface &from)
    {
        QWidget *window = m_f.window.get();
        walk::Snapshot before = walk::Snapshot::of(window);
        const QPointer<QWidget> alive(control);
        bool byKeys = false;
        bool answered = false;
        switch (step.kind) {
        case WalkStep::Kind::Tap:
            if (m_byKeys) {
                byKeys = true;
                answered = pressKeys(control, step);
            } else {
                mouseTap(control, step);
            }
            break;
        case WalkStep::Kind::Menu: {
            auto *button = qobject_cast<QAbstractButton *>(control);
            QMenu *menu = button && qobject_cast<QPushButton *>(button)
                              ? static_cast<QPushButton *>(button)->menu()
                          : qobject_cast<QToolButton *>(button) ? static_cast<QToolButton *>(button)->menu()
                                                                : nullptr;
            if (!menu || step.index >= menu->actions().size()) return {};
            menu->actions().at(step.index)->trigger();
            break;
        }
        case WalkStep::Kind::Toggle:
            static_cast<QAbstractButton *>(control)->click();
            settle(from.root);
            return from;
        case WalkStep::Kind::Tab:
            static_cast<QTabBar *>(control)->setCurrentIndex(step.index);
            settle(from.root);
            return from;
        }
        WalkSurface opened = awaitOpened(before, from, step);
        // A plain list says activated() on Enter whether its page acts on it or not.
        const auto *view = qobject_cast<const QAbstractItemView *>(alive.data());
        const bool plainList = view && !CardActionKeys::of(view);
        if (byKeys && !opened.root && alive && walk::onTop(window, from) && (!answered || plainList)) {
            // Nothing came from the keys: a tap that opens something was out of their reach.
            before = walk::Snapshot::of(window);
            mouseTap(alive.data(), step);
            opened = awaitOpened(before, from, step);
            if (opened.root)
                m_keyFault = QStringLiteral("%1 opens %2 with a tap, not with Enter or Space").arg(step.key, nameOf(opened));
            else if (!answered && alive && isTapControl(alive.data()))
                m_keyFault = QStringLiteral("%1 does not answer Enter or Space").arg(step.key);
        }
        return opened;
    }

    // A control that answers its keys with a signal of its own.
    static bool isTapControl(const QWidget *w)
    {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const TapRow *>(w) ||
               qobject_cast<const OpsCard *>(w) || qobject_cast<const OpsSearchBox *>(w);
    }

    // What a tap made since `before` brought up, once the client is quiet.
    WalkSurface awaitOpened(const walk::Snapshot &before, const WalkSurface &from, const WalkStep &step)
    {
        QWidget *window = m_f.window.get();
        // Most taps open at once; one that loads first opens once its requests are answered, and
        // one that closes a dialog first opens once the dialog has gone. Nothing opened once
        // the client is quiet, no dialog is closing and the screen tapped on has its data.
        // A screen that comes up only after an answer has been awaited may be the answer to an
        // earlier tap: the walk taps for it again.
        bool awaitedAnswer = false;
        WalkSurface opened;
        const bool quiet = awaitQuiet(
            [&] {
                walk::closeStrayWindows(before);
                opened = walk::newSurface(window, before);
                if (opened.root) return true;
                awaitedAnswer = awaitedAnswer || PendingWork::count() > 0;
                for (ModalBarrier *b : window->findChildren<ModalBarrier *>())
                    if (b->isClosing()) return false;
                return !from.isOpen() || settled(from.root);
            },
            QStringLiteral("the answer to %1").arg(step.key));
        // Whatever came up on the last pass is what the tap opened.
        walk::closeStrayWindows(before);
        opened = walk::newSurface(window, before);
        if (!opened.root || !quiet) return {};
        m_late = awaitedAnswer;
        settle(opened.root);
        return opened;
    }

    // Waits until every request the client started has been answered (an opener that reloads
    // after its page has closed).
    void waitQuiet()
    {
        (void)awaitQuiet([] { return true; }, QStringLiteral("the answers"));
    }

    static QString kindOf(const WalkSurface &s)
    {
        return (s.barrier ? QStringLiteral("dialog ") : QString()) +
               (s.root->objectName().isEmpty() ? walk::shortClass(s.root) : s.root->objectName());
    }

    // The name of a screen: its kind and its title.
    static QString nameOf(const WalkSurface &s)
    {
        QString title;
        if (auto *bar = s.root->findChild<OpsAppBar *>()) title = bar->titleLabel()->source();
        if (s.barrier && title.isEmpty()) title = walk::sourceText(s.root);
        return kindOf(s) + (title.isEmpty() ? QString() : QLatin1Char(' ') + title.left(24));
    }

    // The steps to try on a screen; a view reached by a toggle does not toggle again.
    QList<WalkStep> candidates(QWidget *root, bool inView) const
    {
        QList<WalkStep> out;
        QHash<QString, int> ordinals;
        QSet<QString> taken;
        for (QWidget *w : controls(root)) {
            const QString key = walk::keyOf(w);
            const int ordinal = ordinals[key]++;
            const QString label = walk::sourceText(w).left(20);
            if (auto *bar = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < bar->count() && !inView; ++i)
                    if (i != bar->currentIndex())
                        out << WalkStep{WalkStep::Kind::Tab, key, ordinal, i, Tab::source(bar, i)};
                continue;
            }
            if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()) {
                if (!inView)
                    out << WalkStep{WalkStep::Kind::Toggle, key, ordinal, -1, label.isEmpty() ? key : label};
                continue;
            }
            // One of each kind: rows of a list open the same page.
            if (taken.contains(key)) continue;
            taken.insert(key);
            QMenu *menu = nullptr;
            if (auto *push = qobject_cast<QPushButton *>(w)) menu = push->menu();
            if (auto *tool = qobject_cast<QToolButton *>(w)) menu = tool->menu();
            if (menu) {
                for (int i = 0; i < menu->actions().size(); ++i) {
                    QAction *action = menu->actions().at(i);
                    if (!action->isSeparator() && !action->isCheckable() && action->isEnabled())
                        out << WalkStep{WalkStep::Kind::Menu, key, ordinal, i, action->text().left(20)};
                }
                continue;
            }
            // A list's first rows (a heading may come first).
            if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
                for (int row = 0; row < std::min(3, view->model()->rowCount()); ++row)
                    out << WalkStep{WalkStep::Kind::Tap, key, ordinal, row, label};
                continue;
            }
            out << WalkStep{WalkStep::Kind::Tap, key, ordinal, -1, label};
        }
        return out;
    }

    void explore(const WalkRoute &route, WalkSurface surface, int depth)
    {
        if (depth <= 0) return;
        const bool inView = !route.steps.isEmpty() && (route.steps.last().kind == WalkStep::Kind::Toggle ||
                                                       route.steps.last().kind == WalkStep::Kind::Tab);
        const QList<WalkStep> steps = candidates(surface.root, inView);
        // TAVIK_WALK_LOG=1 lists the screens as the walk finds them.
        if (qEnvironmentVariableIsSet("TAVIK_WALK_LOG"))
            qInfo("walk: %s (%d steps, %lld ms)", qPrintable(route.name), int(steps.size()),
                  m_clock.elapsed());
        QSet<QString> shownKeys;
        QSet<QString> opensRows;
        for (QWidget *w : controls(surface.root))
            shownKeys.insert(walk::keyOf(w));
        if (m_byKeys) {
            // Tab goes round the screen once: every control is reached on the way.
            QString stuck;
            const QList<QWidget *> round = tabRound(surface.barrier ? static_cast<QWidget *>(surface.barrier.data())
                                                                    : m_f.window.get(), &stuck);
            const QSet<QWidget *> reached(round.cbegin(), round.cend());
            if (!stuck.isEmpty()) noteKeyFault(route.name, stuck);
            for (QWidget *w : controls(surface.root)) {
                if (!reachedByKeys(w, reached)) noteKeyFault(route.name, QStringLiteral("Tab does not reach ") + walk::keyOf(w));
                // A screen reader names every control (an icon alone says nothing).
                QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
                if (!qobject_cast<QAbstractItemView *>(w) && (!reader || reader->text(QAccessible::Name).trimmed().isEmpty()))
                    noteKeyFault(route.name, QStringLiteral("no accessible name: ") + walk::keyOf(w));
            }
        }
        for (const WalkStep &step : steps) {
            if (!walk::onTop(m_f.window.get(), surface)) {
                surface = open(route);
                if (!surface.root) return;
            }
            QWidget *control = find(surface.root, step);
            if (!control) continue;
            // What undoes a toggle: the segment chosen before, or the same control again.
            QPointer<QAbstractButton> undo;
            if (step.kind == WalkStep::Kind::Toggle) {
                auto *button = static_cast<QAbstractButton *>(control);
                undo = button;
                if (qobject_cast<SegmentedButton *>(button->parentWidget()))
                    for (QAbstractButton *sibling : button->parentWidget()->findChildren<QAbstractButton *>())
                        if (sibling->isChecked()) undo = sibling;
            }
            // One row of a list that opens something stands for the others.
            if (step.index >= 0 && step.kind == WalkStep::Kind::Tap && opensRows.contains(step.key)) continue;
            WalkSurface next = take(control, step, surface);
            if (!m_keyFault.isEmpty()) {
                noteKeyFault(route.name, m_keyFault);
                m_keyFault.clear();
            }
            if (!next.root) continue;
            if (step.index >= 0 && step.kind == WalkStep::Kind::Tap) opensRows.insert(step.key);
            WalkRoute nextRoute = route;
            nextRoute.steps << step;
            if (step.kind == WalkStep::Kind::Toggle || step.kind == WalkStep::Kind::Tab) {
                // Another view: a screen of its own when it shows other controls.
                QSet<QString> keys;
                for (QWidget *w : controls(surface.root))
                    keys.insert(walk::keyOf(w));
                nextRoute.name = route.name + QStringLiteral(" · ") + step.label;
                if (keys == shownKeys || m_seen.contains(nextRoute.name)) {
                    if (undo) {
                        undo->click();
                        settle(surface.root);
                    } else {
                        surface = open(route);
                        if (!surface.root) return;
                    }
                    continue;
                }
                m_seen.insert(nextRoute.name);
                nextRoute.dialog = route.dialog;
                m_routes << nextRoute;
                explore(nextRoute, surface, depth - 1);
                // Back to the first view for the other steps.
                if (surface.isOpen()) walk::close(surface);
                surface = open(route);
                if (!surface.root) return;
                continue;
            }
            nextRoute.name = nameOf(next);
            nextRoute.dialog = next.barrier != nullptr;
            if (!m_seen.contains(nextRoute.name) && m_late) {
                // What came up late may be the answer to an earlier tap: it counts when the same
                // tap brings it up again.
                walk::close(next);
                if (!walk::onTop(m_f.window.get(), surface)) surface = open(route);
                if (surface.root) settle(surface.root);
                waitQuiet();
                QWidget *again = surface.root ? find(surface.root, step) : nullptr;
                next = again ? take(again, step, surface) : WalkSurface{};
                if (next.root && nameOf(next) != nextRoute.name) {
                    walk::close(next);
                    next = {};
                }
                if (!next.root) {
                    if (!surface.root) return;
                    continue;
                }
            }
            if (!m_seen.contains(nextRoute.name)) {
                m_seen.insert(nextRoute.name);
                m_routes << nextRoute;
                // Another title of a kind already walked (a form to edit beside the form to
                // create) is checked, not walked again.
                const QString kind = kindOf(next);
                if (!m_walked.contains(kind)) {
                    m_walked.insert(kind);
                    explore(nextRoute, next, depth - 1);
                }
            }
            if (next.isOpen()) walk::close(next);
            if (surface.root) settle(surface.root);
        }
    }

    void noteKeyFault(const QString &screen, const QString &fault)
    {
        QStringList &faults = m_keyFaults[screen];
        if (!faults.contains(fault)) faults << fault;
    }

    LayoutSweepFixture &m_f;
    Opener m_open;
    QList<WalkRoute> m_routes;
    QStringList m_discoveryFaults;
    bool m_byKeys = false;
    QString m_keyFault; // of the last tap
    QHash<QString, QStringList> m_keyFaults;
    QSet<QString> m_seen;
    QSet<QString> m_walked;
    // The last tap's screen came up after the client had work under way.
    bool m_late = false;
    QElapsedTimer m_clock;
};

// The walks press whatever a user can: nothing they press may change the data.
inline void refuseWritesDuringWalk(LayoutSweepFixture &f)
{
    f.dev->backend.setRequestGate([](const TestRequest &request) -> std::optional<TestResponse> {
        if (request.method == "GET" || request.method == "HEAD" || request.path == QLatin1String("/api/v1/auth/refresh"))
            return std::nullopt;
        return TestResponse::error(409, QStringLiteral("巡检期间不保存"));
    });
}

// Shows a start of a walk at the size and language, once nothing is open over the window: a
// module's pane ("module:X"), the detail pane of a module that fills it ("detail:X"), or the
// account menu, from the rail or from the home page's avatar.
inline WalkSurface openWalkStart(LayoutSweepFixture &f, const QString &start, QSize size, const QString &language)
{
    const QString module = start.section(QLatin1Char(':'), 1);
    if (!f.showShell(size, language, QStringLiteral("HOME"))) return {};
    DesktopAppShell *desktop = f.shell->desktopShell();
    if (!module.isEmpty()) {
        const QStringList codes = desktop ? desktop->moduleCodes() : f.shell->moduleCodes();
        if (!codes.contains(module)) return {};
        f.shell->selectModule(module, codes);
    }
    // The data center opens in its first display mode.
    if (module == QLatin1String("REPORT") && desktop)
        desktop->dataCenterController()->setMode(DataCenterDisplayMode::visualization);
    if (start.startsWith(QLatin1String("module:"))) {
        QWidget *page = f.modulePage();
        if (page) LayoutWalk::settle(page);
        return {page, {}, {}};
    }
    if (start.startsWith(QLatin1String("detail:"))) {
        QWidget *page = desktop ? desktop->detailNavigator()->currentPage() : nullptr;
        if (page) LayoutWalk::settle(page);
        return {page, {}, {}};
    }
    auto *opener = f.window->findChild<QAbstractButton *>(desktop ? QStringLiteral("personalCentreButton")
                                                                   : QStringLiteral("homeAccountAvatar"));
    if (!opener) return {};
    opener->click();
    WalkSurface menu;
    (void)waitWhileMoving([&] {
        for (ModalBarrier *barrier : f.window->findChildren<ModalBarrier *>())
            if (barrier->isVisible() && !barrier->isClosing()) menu = {barrier->content(), barrier, {}};
        return menu.root != nullptr;
    });
    if (menu.root) LayoutWalk::settle(menu.root);
    return menu;
}

// A walk split between programs by its starts: TAVIK_SWEEP_STARTS names this program's (all of
// them without it); an unknown name is returned in `unknown`.
inline QStringList splitWalkStarts(QString *unknown)
{
    static const QStringList all{QStringLiteral("module:HOME"),      QStringLiteral("module:EQUIPMENT"),
                                 QStringLiteral("module:WAREHOUSE"), QStringLiteral("module:PROCUREMENT"),
                                 QStringLiteral("module:REPORT"),    QStringLiteral("module:LOGISTICS"),
                                 QStringLiteral("detail:REPORT"),    QStringLiteral("detail:LOGISTICS"),
                                 QStringLiteral("accountMenu")};
    const QString named = qEnvironmentVariable("TAVIK_SWEEP_STARTS");
    const QStringList starts = named.isEmpty() ? all : named.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &start : starts)
        if (!all.contains(start)) *unknown = start;
    return starts;
}

// The rows of a split walk: "route discovery" (-1), the walk itself (a wait that gave up may have
// left screens out), then each screen found from the starts; the routes are found once.
inline void addSplitWalkRows(LayoutWalk &walk, const QStringList &starts, QList<WalkRoute> &routes)
{
    QTest::addColumn<int>("route");
    if (routes.isEmpty()) {
        forgetLastWait();
        routes = walk.discover(starts, 8);
    }
    QTest::newRow("route discovery") << -1;
    for (int i = 0; i < routes.size(); ++i) QTest::newRow(qPrintable(routes[i].name)) << i;
}

// Opens the screen of a split walk's row; `fault` says why it did not open, or what never arrived.
inline WalkSurface openSplitWalkRow(LayoutWalk &walk, const WalkRoute &r, QString *fault)
{
    QString why;
    WalkSurface screen = walk.open(r, &why);
    const QString where = QStringLiteral(" (") + r.start + QStringLiteral(" > ") + r.path() + QLatin1Char(')');
    if (!neverArrived().isEmpty()) *fault = neverArrived() + where;
    else if (!screen.root) *fault = QStringLiteral("did not open: ") + why + where;
    return screen;
}

} // namespace tavik::testing
