#pragma once

#include "widgets/pending_result.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QStackedWidget;

namespace tavik {

// A stack of pages of which the top one is shown: the application window's navigator and the
// desktop detail pane's. `push` returns the result that the page pops with.
//
// A page may refuse to leave through the back button by ignoring the QCloseEvent it receives
// from maybePop().
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    // Openers still waiting get nothing (an invalid QVariant).
    ~Navigator() override;

    // Shows a page on top of the stack; the navigator takes it over. Completes with the result
    // of pop(), or with nothing when the page leaves the stack in any other way (it is deleted,
    // the stack is reset, the navigator ends). The page is on the stack when push returns, even
    // if the task is never awaited.
    QCoro::Task<QVariant> push(QWidget *page);

    // Clears the stack (openers get nothing) and makes the page its first page.
    void setFirstPage(QWidget *page);
    // The parent of the pages on the stack. A page made with it is added without being moved
    // (a move styles and sizes every widget of the page again).
    QWidget *pageParent() const;

    int depth() const { return int(m_entries.size()); }
    bool canPop() const { return depth() > 1; }
    QWidget *currentPage() const;
    QWidget *pageAt(int index) const;
    // The page of the stack that holds a widget, or null.
    QWidget *pageOf(const QWidget *widget) const;
    int indexOf(const QWidget *page) const;

    // Removes the top page, handing the result to its opener; false when the top page is the
    // first page.
    bool pop(const QVariant &result = {});
    // The back action: asks the top page (a QCloseEvent it may ignore), then pops it.
    bool maybePop();
    // Pops every page above the first one, without results.
    void popToFirst();
    // Puts `replacement` in the place of `current`, which is deleted. The replacement's result
    // goes to the opener of `current`; going back from it reaches the page below. Does nothing
    // (and deletes `replacement`) when `current` is not on the stack.
    void replace(QWidget *current, QWidget *replacement);
    // Hands the pages above `index` over to the top of `target`, in order and with their openers,
    // which get their results from there. The page that had the focus keeps it.
    void movePagesAbove(int index, Navigator *target);

    // The nearest navigator above a widget, and the outermost one (the application's).
    static Navigator *of(const QWidget *widget);
    static Navigator *rootOf(const QWidget *widget);

Q_SIGNALS:
    // After every push and pop.
    void stackChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        std::shared_ptr<PendingResult> result;
    };

    // A page pushed takes the focus; a page moved from another navigator leaves it where it is.
    void addPage(QWidget *page, std::shared_ptr<PendingResult> result, bool takeFocus);
    void focusPage(QWidget *page);
    void removeTop(const QVariant &result);
    void pageDestroyed(QObject *page);

    QStackedWidget *m_stack;
    std::vector<Entry> m_entries;
};

} // namespace tavik
