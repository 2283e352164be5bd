/*
 * Keeps an ordered list of entries, each pairing a page with the result its opener waits for,
 * beside a QStackedWidget that shows the page of the last entry. Pages come in through addPage()
 * and are popped through removeTop(); whichever way an entry ends, its result is delivered, so
 * that no opener is left waiting. Code that takes a page off on purpose first cuts the page's
 * connections to the navigator, which leaves pageDestroyed() to handle pages deleted from
 * elsewhere. Focus and the back keys give way to a window layer lying over the window.
 */
#include "widgets/navigator.h"

#include "widgets/window_layer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavik {

Navigator::Navigator(QWidget *parent) : QWidget(parent), m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("navigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

Navigator::~Navigator()
{
    // The list is emptied before results are delivered, so code that runs on a delivery finds no
    // entries. The pages are destroyed later, with the child widgets; still connected, they would
    // call pageDestroyed() when the members are gone.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (Entry &entry : entries) {
        if (entry.page) disconnect(entry.page, nullptr, this, nullptr);
        PendingResult::deliver(entry.result, {});
    }
}

QCoro::Task<QVariant> Navigator::push(QWidget *page)
{
    auto result = PendingResult::create();
    addPage(page, result, true);
    return PendingResult::wait(result);
}

void Navigator::addPage(QWidget *page, std::shared_ptr<PendingResult> result, bool takeFocus)
{
    // Recorded before the page is shown, so that a show handler asking for currentPage() already
    // gets this page.
    m_entries.push_back({page, std::move(result)});
    connect(page, &QObject::destroyed, this, &Navigator::pageDestroyed);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // A page that focused one of its fields when it was shown keeps that focus.
    if (takeFocus && (!page->focusWidget() || !page->focusWidget()->isVisible())) focusPage(page);
    Q_EMIT stackChanged();
}

void Navigator::focusPage(QWidget *page)
{
    // A dialog, sheet or overlay open over the window keeps the focus.
    if (WindowLayer::topOf(this)) return;
    // Back on a page: the widget the user worked in there, when it is still shown.
    QWidget *last = page->focusWidget();
    // A widget on a hidden page is not visible, so this test works only after the page has been
    // made current.
    if (last && last != page && last->isVisible() && last->isEnabled() && page->isAncestorOf(last))
        last->setFocus(Qt::OtherFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
}

void Navigator::setFirstPage(QWidget *page)
{
    auto old = std::move(m_entries);
    m_entries.clear();
    for (Entry &entry : old) {
        if (entry.page) {
            disconnect(entry.page, nullptr, this, nullptr);
            m_stack->removeWidget(entry.page);
            entry.page->hide();
            // Deleted from the event loop, since the call may come from one of the page's own
            // handlers.
            entry.page->deleteLater();
        }
        PendingResult::deliver(entry.result, {});
    }
    addPage(page, PendingResult::create(), true);
}

QWidget *Navigator::pageParent() const
{
    return m_stack;
}

QWidget *Navigator::currentPage() const
{
    return m_entries.empty() ? nullptr : m_entries.back().page.data();
}

QWidget *Navigator::pageAt(int index) const
{
    return index >= 0 && index < depth() ? m_entries[size_t(index)].page.data() : nullptr;
}

int Navigator::indexOf(const QWidget *page) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].page == page) return int(i);
    }
    return -1;
}

QWidget *Navigator::pageOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // A page removed from the stack stays a child of m_stack until its deferred deletion;
        // indexOf() keeps such a page from being returned.
        if (w->parentWidget() == m_stack) return indexOf(w) >= 0 ? const_cast<QWidget *>(w) : nullptr;
    }
    return nullptr;
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop()) return false;
    removeTop(result);
    return true;
}

bool Navigator::maybePop()
{
    if (!canPop()) return false;
    QWidget *page = currentPage();
    // The event is sent directly instead of calling close(), so the page can answer without being
    // hidden or deleted. Its handler may itself change the stack: if another page is on top
    // afterwards, nothing more is popped.
    QCloseEvent close;
    QCoreApplication::sendEvent(page, &close);
    if (!close.isAccepted() || currentPage() != page) return false;
    return pop();
}

// The pages are not asked, unlike in maybePop(). With four pages, removeTop() runs three times and
// stackChanged() is emitted after each.
void Navigator::popToFirst()
{
    while (canPop()) removeTop({});
}

void Navigator::replace(QWidget *current, QWidget *replacement)
{
    const int index = current ? indexOf(current) : -1;
    if (index < 0 || !replacement || replacement == current) {
        if (replacement != current) delete replacement;
        return;
    }
    // Only the page is exchanged; the entry keeps its result, and so its opener.
    Entry &entry = m_entries[size_t(index)];
    disconnect(current, nullptr, this, nullptr);
    entry.page = replacement;
    connect(replacement, &QObject::destroyed, this, &Navigator::pageDestroyed);
    m_stack->insertWidget(m_stack->indexOf(current), replacement);
    // Read before the removal, after which the stack widget picks another current page by itself.
    const bool shown = m_stack->currentWidget() == current;
    m_stack->removeWidget(current);
    current->hide();
    current->deleteLater();
    if (shown) {
        m_stack->setCurrentWidget(replacement);
        focusPage(replacement);
    }
    Q_EMIT stackChanged();
}

void Navigator::movePagesAbove(int index, Navigator *target)
{
    // With four pages and index 1, pages 2 and 3 move and 0 and 1 stay. A negative index is
    // refused, so the first page never moves.
    if (!target || target == this || index < 0 || index + 1 >= depth()) return;
    // Remembered now because taking pages out and giving them a new parent can lose the focus.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !m_stack->isAncestorOf(focused)) focused = nullptr;
    std::vector<Entry> moved(std::make_move_iterator(m_entries.begin() + index + 1),
                             std::make_move_iterator(m_entries.end()));
    m_entries.erase(m_entries.begin() + index + 1, m_entries.end());
    for (const Entry &entry : moved) {
        if (!entry.page) continue;
        disconnect(entry.page, nullptr, this, nullptr);
        m_stack->removeWidget(entry.page);
    }
    if (QWidget *top = currentPage()) m_stack->setCurrentWidget(top);
    for (Entry &entry : moved) {
        if (entry.page) target->addPage(entry.page, std::move(entry.result), false);
        else PendingResult::deliver(entry.result, {});
    }
    if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    Q_EMIT stackChanged();
}

void Navigator::removeTop(const QVariant &result)
{
    Entry entry = std::move(m_entries.back());
    m_entries.pop_back();
    if (entry.page) {
        disconnect(entry.page, nullptr, this, nullptr);
        m_stack->removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
    }
    if (QWidget *top = currentPage()) {
        m_stack->setCurrentWidget(top);
        focusPage(top);
    }
    // Delivered once the page below is current, so an opener that continues from here finds the
    // pop complete.
    PendingResult::deliver(entry.result, result);
    Q_EMIT stackChanged();
}

void Navigator::pageDestroyed(QObject *page)
{
    // A widget announces its end before its QPointers are cleared: match by address, and drop
    // any entry whose page is already gone.
    bool changed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->page || static_cast<QObject *>(it->page.data()) == page) {
            PendingResult::deliver(it->result, {});
            it = m_entries.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        if (QWidget *top = currentPage()) m_stack->setCurrentWidget(top);
        Q_EMIT stackChanged();
    }
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search starts at the parent, so a navigator is never its own answer. rootOf() relies on
    // this to climb from an inner navigator to the outer one and then stop at null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(w)) return nav;
    }
    return nullptr;
}

Navigator *Navigator::rootOf(const QWidget *widget)
{
    Navigator *outermost = nullptr;
    for (Navigator *nav = of(widget); nav; nav = of(nav)) outermost = nav;
    return outermost;
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a pushed page as its back arrow does; on the first page it goes on outwards.
    // A page that refuses to leave keeps the key, so an outer stack does not pop instead.
    const bool back = event->key() == Qt::Key_Back ||
                      (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) ||
                      (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier);
    // Never behind a dialog, sheet or overlay (a key that reaches the window while none of
    // its widgets has the focus).
    if (back && WindowLayer::topOf(this)) {
        event->accept();
        return;
    }
    if (back && canPop()) {
        maybePop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mouseReleaseEvent(QMouseEvent *event)
{
    // maybePop() stands last because it acts: it runs only for the back button with no layer open.
    if (event->button() == Qt::BackButton && !WindowLayer::topOf(this) && maybePop()) {
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tavik
