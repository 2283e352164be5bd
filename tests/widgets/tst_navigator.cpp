/*
 * Checks a stack of pages in which pushing a page starts a wait that ends with the value given to
 * pop, or with an invalid QVariant when the page leaves in another way. The tests start a push
 * without awaiting it and keep its outcome, so they can see that it is still open, then pop,
 * delete or reset and poll until it is done. The depth is compared at once, because the stack
 * changes immediately while the opener may resume later. Later tests put one navigator inside
 * another to check which of them answers Escape and the lookups.
 */
#include "kit_test_helpers.h"

#include "core/async/async.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

namespace {

// A page with an app bar, like the application's pages.
QWidget *makePage(const QString &title)
{
    // The title doubles as the object name, by which the tests recognise the current page.
    auto *page = new QWidget;
    page->setObjectName(title);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new OpsAppBar(title));
    layout->addStretch(1);
    return page;
}

// Searches the whole tree below the page by object name; a page without an app bar gives null.
QToolButton *backOf(QWidget *page)
{
    return page->findChild<QToolButton *>(QStringLiteral("opsAppBarBack"));
}

// A page that can refuse to leave.
class GuardedPage : public QWidget {
public:
    // False at the start, so the page refuses until a test changes it.
    bool allowClose = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (allowClose)
            event->accept();
        else
            event->ignore();
    }
};

// A page that opens another one and writes the result onto itself, checking that it is still
// there after the wait.
class Opener : public QLabel {
public:
    int resumed = 0;

    // A wait can outlast this object, as the coroutine's frame does not belong to it. The guarded
    // pointer is therefore taken before the wait, and no member is touched afterwards until it has
    // been checked.
    QCoro::Task<> open(Navigator *nav, QWidget *page)
    {
        QPointer<Opener> self(this);
        const QVariant result = co_await nav->push(page);
        if (!self) co_return;
        ++self->resumed;
        self->setText(result.toString());
    }
};

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pushAndPopDeliverTheResultToTheOpener()
    {
        Navigator nav;
        nav.setFirstPage(makePage(QStringLiteral("home")));
        nav.resize(400, 300);
        nav.show();

        auto detail = start(nav.push(makePage(QStringLiteral("detail"))));
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("detail"));
        QVERIFY(!detail->done);

        // Two pushes now wait at once; a pop may end only the upper one, so detail must still be
        // open afterwards.
        auto nested = start(nav.push(makePage(QStringLiteral("nested"))));
        QVERIFY(nav.pop(QStringLiteral("picked")));
        QTRY_VERIFY(nested->done);
        QCOMPARE(nested->value.toString(), QStringLiteral("picked"));
        QVERIFY(!detail->done);

        QVERIFY(nav.pop());
        QTRY_VERIFY(detail->done);
        QVERIFY(!detail->value.isValid());

        // The first page never pops.
        QVERIFY(!nav.canPop());
        // Even with a value to deliver, pop on the last page returns false and leaves the depth at
        // 1.
        QVERIFY(!nav.pop(1));
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("home"));
    }

    void backButtonShowsOnlyAboveTheFirstPageAndPops()
    {
        Navigator nav;
        QWidget *home = makePage(QStringLiteral("home"));
        nav.setFirstPage(home);
        nav.resize(400, 300);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QVERIFY(!backOf(home)->isVisible());

        QWidget *detail = makePage(QStringLiteral("detail"));
        auto outcome = start(nav.push(detail));
        QTRY_VERIFY(backOf(detail)->isVisible());
        // Home is covered by the detail page, so isVisible would be false whatever the button's
        // own state. Asking relative to home shows whether the button itself is hidden.
        QVERIFY(!backOf(home)->isVisibleTo(home));

        QTest::mouseClick(backOf(detail), Qt::LeftButton);
        QCOMPARE(nav.depth(), 1);
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value.isValid());
    }

    void backIsRefusedByAPageThatIgnoresTheCloseEvent()
    {
        Navigator nav;
        nav.setFirstPage(new QWidget);
        auto *page = new GuardedPage;
        auto outcome = start(nav.push(page));
        // maybePop lets the page decide through its close event. A refusal returns false and keeps
        // both the page and the opener's wait, so the same push can still end normally once the
        // page agrees.
        QVERIFY(!nav.maybePop());
        QCOMPARE(nav.depth(), 2);
        page->allowClose = true;
        QVERIFY(nav.maybePop());
        QCOMPARE(nav.depth(), 1);
        QTRY_VERIFY(outcome->done);
    }

    void openerClosedWhileWaitingIsNotTouched()
    {
        Navigator nav;
        nav.setFirstPage(new QWidget);
        auto *opener = new Opener;
        startDetached(opener->open(&nav, new QWidget));
        // The opener goes while its pushed page is still up, so the pop below resumes a coroutine
        // whose object no longer exists.
        delete opener;
        QVERIFY(nav.pop(QStringLiteral("late")));
        // The result arrives after the opener has gone; nothing may touch it.
        QTest::qWait(20);

        // The counterpart with a living opener shows that the result does arrive, and that the
        // wait resumes exactly once.
        auto *living = new Opener;
        startDetached(living->open(&nav, new QWidget));
        QVERIFY(nav.pop(QStringLiteral("kept")));
        QTRY_COMPARE(living->resumed, 1);
        QCOMPARE(living->text(), QStringLiteral("kept"));
        delete living;
    }

    void pageLeavingOtherwiseGivesNothing()
    {
        // A page deleted from outside.
        Navigator nav;
        nav.setFirstPage(new QWidget);
        auto *page = new QWidget;
        auto deleted = start(nav.push(page));
        // The navigator notices the deletion by itself: the depth is back to 1 at once, and the
        // opener gets an invalid value.
        delete page;
        QCOMPARE(nav.depth(), 1);
        QTRY_VERIFY(deleted->done);
        QVERIFY(!deleted->value.isValid());

        // A stack reset under a waiting opener.
        auto reset = start(nav.push(new QWidget));
        // Setting a first page again drops the whole stack, so the depth goes from 2 to 1 and the
        // waiting push ends.
        nav.setFirstPage(new QWidget);
        QCOMPARE(nav.depth(), 1);
        QTRY_VERIFY(reset->done);

        // The navigator ending while openers wait (a detail pane replaced at a module switch).
        auto *pane = new Navigator;
        pane->setFirstPage(new QWidget);
        auto first = start(pane->push(new QWidget));
        auto second = start(pane->push(new QWidget));
        delete pane;
        QTRY_VERIFY(first->done && second->done);
        QVERIFY(!first->value.isValid() && !second->value.isValid());
    }

    // Escape from a field of a pushed page leaves it as the back arrow does, innermost stack
    // first; on a first page it goes outwards; a page that refuses keeps it.
    void escapeLeavesThePushedPage()
    {
        Navigator app;
        auto *shell = new QWidget;
        auto *layout = new QVBoxLayout(shell);
        auto *pane = new Navigator;
        layout->addWidget(pane);
        app.setFirstPage(shell);
        pane->setFirstPage(makePage(QStringLiteral("paneHome")));
        app.resize(400, 300);
        app.show();
        QApplication::setActiveWindow(&app);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Puts a field into the page and sends Escape to it, so the key starts at a focused child
        // as it would for a user. The page may already be shown, and a child added then stays
        // hidden until show is called; a hidden field could not take the focus.
        const auto escapeFrom = [](QWidget *page) {
            auto *field = new QLineEdit(page);
            field->show();
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClick(field, Qt::Key_Escape);
        };

        auto *detail = makePage(QStringLiteral("detail"));
        auto outcome = start(pane->push(detail));
        escapeFrom(detail);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(pane->depth(), 1);
        QCOMPARE(app.depth(), 1);

        // On the pane's first page, Escape pops the application's page above the shell.
        auto *covering = makePage(QStringLiteral("covering"));
        // This inner navigator holds only its first page and has nothing to pop, so the key must
        // travel out to the application's navigator and remove the covering page.
        auto *innerPane = new Navigator(covering);
        covering->layout()->addWidget(innerPane);
        innerPane->setFirstPage(makePage(QStringLiteral("innerHome")));
        auto top = start(app.push(covering));
        escapeFrom(innerPane->currentPage());
        QTRY_VERIFY(top->done);
        QCOMPARE(app.depth(), 1);

        // A page that refuses keeps the key: nothing below it pops.
        auto *form = makePage(QStringLiteral("form"));
        auto opened = start(app.push(form));
        auto *guarded = new GuardedPage;
        new QVBoxLayout(guarded);
        auto *innerForm = new Navigator(form);
        form->layout()->addWidget(innerForm);
        innerForm->setFirstPage(new QWidget);
        // Both navigators now stand at depth 2, so either could pop. The refusal of the inner page
        // has to stop the key there, leaving both depths and both waits as they were.
        auto refused = start(innerForm->push(guarded));
        escapeFrom(guarded);
        QCOMPARE(innerForm->depth(), 2);
        QCOMPARE(app.depth(), 2);
        QVERIFY(!opened->done && !refused->done);
    }

    void nestedNavigatorsResolveNearestAndRoot()
    {
        Navigator app;
        auto *shell = new QWidget;
        auto *layout = new QVBoxLayout(shell);
        auto *pane = new Navigator;
        layout->addWidget(pane);
        app.setFirstPage(shell);
        auto *inner = new QLabel;
        pane->setFirstPage(inner);
        QCOMPARE(Navigator::of(inner), pane);
        QCOMPARE(Navigator::rootOf(inner), &app);
        // pageOf answers for its own level: the pane gives the label itself, while the outer
        // navigator gives the shell that contains it.
        QCOMPARE(pane->pageOf(inner), inner);
        QCOMPARE(app.pageOf(inner), shell);
        // A navigator does not count as its own, so the outermost one has none.
        QCOMPARE(Navigator::of(&app), nullptr);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
