#include "widgets/input_rules.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/polish_hook.h"
#include "widgets/focus_return.h"
#include "widgets/lazy_card_list_view.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QWheelEvent>

namespace tavik {

namespace {

QPointer<InputRules> installed;

// The characters a drop-down asks room for.
constexpr int kComboCharacters = 8;

// A control whose value the wheel would change: a drop-down, a spin box or date field, a slider
// (a scroll bar scrolls, it holds no value of the form).
bool changesOnWheel(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object) ||
           (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

// A multi-line field: Tab leaves it like any other field; Ctrl+Tab types a tab character.
bool isNoteField(const QObject *object)
{
    return qobject_cast<const QPlainTextEdit *>(object) || qobject_cast<const QTextEdit *>(object);
}

bool isCtrlTab(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Tab or Shift+Tab without Ctrl or Alt.
bool isPlainTab(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && mods == Qt::NoModifier;
}

void insertTab(QObject *field)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        if (!plain->isReadOnly()) plain->insertPlainText(QStringLiteral("\t"));
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        if (!rich->isReadOnly()) rich->insertPlainText(QStringLiteral("\t"));
    }
}

// A calendar confirms the picker that holds it: Enter (or a double click) on a day presses the
// default button of its dialog, or accepts a dialog without one. Tab leaves the calendar instead
// of walking its days.
void makePicker(QCalendarWidget *calendar)
{
    if (auto *days = calendar->findChild<QTableView *>()) days->setTabKeyNavigation(false);
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar] {
        for (QWidget *w = calendar->parentWidget(); w; w = w->parentWidget()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog) continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isVisible()) {
                    if (button->isEnabled()) button->click();
                    return;
                }
            }
            // A picker without a default button: the day is its answer.
            dialog->accept();
            return;
        }
    });
}

} // namespace

void InputRules::install()
{
    if (installed || !qApp) return;
    installed = new InputRules(qApp);
    PolishHook::add(installed,
                    {QEvent::Polish, QEvent::Hide, QEvent::Show, QEvent::Wheel, QEvent::ShortcutOverride, QEvent::KeyPress},
                    [rules = installed.data()](QObject *watched, QEvent *event) { return rules->filter(watched, event); });
    QObject::connect(qApp, &QApplication::focusChanged, installed, &InputRules::keepFocusInPage);
    QObject::connect(qApp, &QApplication::focusChanged, installed, &InputRules::revealFocus);
}

void InputRules::revealFocus(QWidget *, QWidget *now)
{
    if (!now) return;
    reveal(now);
    // A control given the focus in content that is not laid out yet (a body just replaced, a page
    // shown again) finds its place only once the posted layout requests have run: once more then.
    QTimer::singleShot(0, now, [now] {
        if (QApplication::focusWidget() == now) reveal(now);
    });
}

void InputRules::reveal(QWidget *now)
{
    // Every scroll area that holds the focus brings it into view, the innermost first. A widget
    // taller than the view (the whole content of a new dialog) keeps the view where it is unless it
    // lies wholly outside it; then its top comes into view.
    for (QWidget *w = now->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        // A control on a row of a list (a card made of widgets): the list shows that row.
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->viewport()->isAncestorOf(now)) {
            QModelIndex row;
            if (auto *cards = qobject_cast<LazyCardListView *>(view); cards && cards->model()) {
                for (int r = 0; r < cards->model()->rowCount() && !row.isValid(); ++r)
                    if (QWidget *card = cards->card(r); card && card->isAncestorOf(now)) row = cards->model()->index(r, 0);
            } else {
                row = view->indexAt(now->mapTo(view->viewport(), now->rect().center()));
            }
            if (row.isValid()) view->scrollTo(row);
            // A row taller than the view (a card): the control itself comes into view.
            const QRect shown(now->mapTo(view->viewport(), QPoint(0, 0)), now->size());
            const int height = view->viewport()->height();
            if (view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel && shown.height() < height) {
                QScrollBar *bar = view->verticalScrollBar();
                if (shown.bottom() >= height) bar->setValue(bar->value() + shown.bottom() - height + 16);
                else if (shown.top() < 0) bar->setValue(bar->value() + shown.top() - 16);
            }
            continue;
        }
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(now)) continue;
        QWidget *port = area->viewport();
        // Seen already, wholly or in part (the focus given back after a dialog, or to a neighbour
        // of a control that went): the view stays where the user reads. Tab brings a control
        // wholly into view by itself (QScrollArea's own rule).
        const QRect shown(now->mapTo(port, QPoint(0, 0)), now->size());
        if (shown.intersects(port->rect())) continue;
        if (now->height() < port->height()) {
            area->ensureWidgetVisible(now, 8, 16);
            continue;
        }
        const QPoint top = now->mapTo(area->widget(), QPoint(0, 0));
        area->ensureVisible(top.x(), top.y(), 8, 16);
    }
}

bool InputRules::isInstalled()
{
    return !installed.isNull();
}

void InputRules::keepFocusInPage(QWidget *old, QWidget *now)
{
    if (old && now != old) focusreturn::stopWaiting(old);
    // A widget deleted with the focus leaves none behind; once the deletion has ended its page
    // takes it, unless the window lost the focus (then nothing is moved) or a layer holds it.
    if (!old || now) return;
    QPointer<QWidget> page = focusreturn::pageOf(old);
    if (!page) return;
    const QString name = old->objectName();
    const QPoint at = old->mapTo(page, old->rect().center());
    QTimer::singleShot(0, page, [page, name, at] {
        if (page && page->isVisible() && page->window()->isActiveWindow() && !QApplication::focusWidget())
            focusreturn::toPage(page, name, at);
    });
}

void InputRules::keepFocusOnItsPage(QWidget *hidden)
{
    // The toolkit hands the focus of a widget being hidden (a row rebuilt after an action) to
    // the next one in the window, often in another pane, and scrolls the list that holds it
    // into view: the focus goes to the page first, then to the control made anew.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || (focus != hidden && !hidden->isAncestorOf(focus))) return;
    // A page hidden as a whole: its navigator or shell places the focus.
    if (focusreturn::pageOf(hidden) == hidden) return;
    QWidget *page = focusreturn::pageOf(hidden->parentWidget());
    if (!page || !page->isVisible()) return;
    // Only a control hidden itself is waited for; one hidden with its container (a body rebuilt)
    // is gone with it. A name several shown controls of the page share (a button on every card)
    // does not tell which record it acted on: the control nearest to the place takes the focus.
    const QString name = focusreturn::namesOne(page, focus) ? focus->objectName() : QString();
    focusreturn::toPage(page, name, focus->mapTo(page, focus->rect().center()), focus == hidden ? focus : nullptr);
}

void InputRules::passToAncestors(QWidget *from, QWheelEvent *event)
{
    QPointF position = event->position();
    QWidget *child = from;
    for (QWidget *w = from->parentWidget(); w; w = w->parentWidget()) {
        position = child->mapToParent(position);
        child = w;
        QWheelEvent copy(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                         event->modifiers(), event->phase(), event->inverted(), event->source());
        copy.ignore();
        QCoreApplication::sendEvent(w, &copy);
        if (copy.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) return;
    }
}

bool InputRules::filter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // Tab and Shift+Tab leave a list, table or grid; its arrows move in it.
        if (auto *view = qobject_cast<QAbstractItemView *>(watched)) view->setTabKeyNavigation(false);
        // The wheel must not give these controls the focus, or the rule below would never hold.
        if (changesOnWheel(watched)) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        }
        // A drop-down asks for the room of a few characters, not of its longest entry (a long
        // name would widen its form past the pane); a longer current entry ends with "…".
        if (auto *combo = qobject_cast<QComboBox *>(watched);
            combo && combo->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            if (combo->minimumContentsLength() == 0) combo->setMinimumContentsLength(kComboCharacters);
        }
        if (isNoteField(watched)) {
            if (auto *plain = qobject_cast<QPlainTextEdit *>(watched)) plain->setTabChangesFocus(true);
            if (auto *rich = qobject_cast<QTextEdit *>(watched)) rich->setTabChangesFocus(true);
        }
        // A calendar names its months and weekdays in the display language.
        if (auto *calendar = qobject_cast<QCalendarWidget *>(watched)) {
            if (!calendar->property("displayLocaleSet").toBool()) {
                calendar->setProperty("displayLocaleSet", true);
                makePicker(calendar);
                const QDate selected = calendar->selectedDate();
                calendar->setLocale(TranslationRuntime::activeLocale());
                calendar->setFirstDayOfWeek(Qt::Monday);
                // A new locale moves the first column without moving the marked cell, which then
                // shows another day than the selected one: mark the selected day again.
                calendar->setSelectedDate(selected);
            }
        }
        break;
    case QEvent::Hide:
        if (watched->isWidgetType() && !static_cast<QWidget *>(watched)->isWindow())
            keepFocusOnItsPage(static_cast<QWidget *>(watched));
        break;
    case QEvent::Show:
        if (watched->isWidgetType() && !static_cast<QWidget *>(watched)->isWindow())
            focusreturn::shown(static_cast<QWidget *>(watched));
        break;
    case QEvent::Wheel:
        // A closed value control never changes under the wheel, focused or not: the wheel
        // scrolls what holds it. Opened, its list or calendar (a popup) takes the wheel.
        if (changesOnWheel(watched)) {
            passToAncestors(static_cast<QWidget *>(watched), static_cast<QWheelEvent *>(event));
            event->accept();
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
        // Ctrl+Tab in a note is the note's own key, not a shortcut.
        if (isNoteField(watched) && isCtrlTab(static_cast<QKeyEvent *>(event))) event->accept();
        break;
    case QEvent::KeyPress: {
        if (isNoteField(watched) && isCtrlTab(static_cast<QKeyEvent *>(event))) {
            insertTab(watched);
            event->accept();
            return true;
        }
        // A date or time field leaves on Tab like any other field; its arrows walk its parts.
        if (auto *edit = qobject_cast<QDateTimeEdit *>(watched);
            edit && edit->parentWidget() && isPlainTab(static_cast<QKeyEvent *>(event))) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The holder moves the focus on from the field as for any other Tab.
            QKeyEvent forward(QEvent::KeyPress, key->key(), key->modifiers());
            QCoreApplication::sendEvent(edit->parentWidget(), &forward);
            key->accept();
            return true;
        }
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus()) break;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        if (button->isEnabled() && button->isVisible() && !key->isAutoRepeat()) button->click();
        key->accept();
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace tavik
