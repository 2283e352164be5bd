// Replacing a page of the navigator: the opener of the replaced page gets the replacement's
// result, going back from the replacement reaches the page below, and a page deleted later
// leaves the stack as any other.
#include "kit_test_helpers.h"

#include "widgets/navigator.h"

#include <QPointer>
#include <QtTest>

using namespace tavik;
using tavik::test::start;

namespace {

QWidget *makePage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

} // namespace

class TestNavigatorReplace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacementAnswersTheOpenerAndBackReachesThePageBelow()
    {
        Navigator nav;
        nav.setFirstPage(makePage(QStringLiteral("centre")));
        nav.resize(400, 300);
        nav.show();
        QSignalSpy changes(&nav, &Navigator::stackChanged);

        QPointer<QWidget> old = makePage(QStringLiteral("v1"));
        auto opened = start(nav.push(old));
        auto *replacement = makePage(QStringLiteral("v2"));
        nav.replace(old, replacement);

        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.currentPage(), replacement);
        QVERIFY(replacement->isVisible());
        QCOMPARE(changes.count(), 2);
        QTRY_VERIFY(old.isNull());
        QVERIFY(!opened->done); // the replaced page's end is not an answer

        QVERIFY(nav.pop(QStringLiteral("done")));
        QTRY_VERIFY(opened->done);
        QCOMPARE(opened->value.toString(), QStringLiteral("done"));
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("centre"));
    }

    void replacingAPageBelowTheTopKeepsTheTopShown()
    {
        Navigator nav;
        nav.setFirstPage(makePage(QStringLiteral("first")));
        nav.show();
        QWidget *middle = makePage(QStringLiteral("middle"));
        auto opened = start(nav.push(middle));
        QWidget *top = makePage(QStringLiteral("top"));
        start(nav.push(top));

        QWidget *other = makePage(QStringLiteral("other"));
        nav.replace(middle, other);
        QCOMPARE(nav.currentPage(), top);
        QCOMPARE(nav.pageAt(1), other);
        QVERIFY(nav.pop());
        QCOMPARE(nav.currentPage(), other);

        // A replacement deleted by someone else leaves the stack, answering its opener with nothing.
        delete other;
        QTRY_VERIFY(opened->done);
        QVERIFY(!opened->value.isValid());
        QCOMPARE(nav.depth(), 1);
    }

    void replacingWhatIsNotOnTheStackDropsTheReplacement()
    {
        Navigator nav;
        nav.setFirstPage(makePage(QStringLiteral("first")));
        QWidget stray;
        QPointer<QWidget> replacement = makePage(QStringLiteral("replacement"));
        nav.replace(&stray, replacement);
        QVERIFY(replacement.isNull());
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("first"));
    }
};

QTEST_MAIN(TestNavigatorReplace)
#include "tst_navigator_replace.moc"
