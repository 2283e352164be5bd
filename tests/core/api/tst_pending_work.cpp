/*
 * Checks that PendingWork counts and names running operations only after watch() has been called,
 * with each Scope standing for one operation from its construction to its destruction.
 */
#include "core/api/pending_work.h"

#include <QTest>

using namespace tavik;

class TestPendingWork : public QObject {
    Q_OBJECT

private slots:
    // Unwatched, an operation counts nothing and its name is never made; once watched, each one
    // counts while it runs and is named, the oldest first.
    void countsOnlyOnceWatched()
    {
        // Raised each time a name is really made, which shows that the naming callback is left
        // alone until it is needed.
        int named = 0;
        const auto name = [&named](const QString &what) {
            return [&named, what] {
                ++named;
                return what;
            };
        };
        {
            const PendingWork::Scope unwatched(name(QStringLiteral("unwatched")));
            QCOMPARE(PendingWork::count(), 0);
            QVERIFY(PendingWork::underWay().isEmpty());
        }
        QCOMPARE(named, 0);

        // Nothing here turns watching off again, so the unwatched part has to run first.
        PendingWork::watch();
        {
            const PendingWork::Scope first(name(QStringLiteral("first")));
            {
                const PendingWork::Scope second(name(QStringLiteral("second")));
                QCOMPARE(PendingWork::count(), 2);
                const QStringList underWay = PendingWork::underWay();
                QCOMPARE(underWay.size(), 2);
                // Only the start is compared, as more text follows the bracket.
                QVERIFY(underWay[0].startsWith(QStringLiteral("first (")));
                QVERIFY(underWay[1].startsWith(QStringLiteral("second (")));
            }
            QCOMPARE(PendingWork::count(), 1);
        }
        QCOMPARE(PendingWork::count(), 0);
        // One name for each watched scope.
        QCOMPARE(named, 2);
    }
};

QTEST_GUILESS_MAIN(TestPendingWork)
#include "tst_pending_work.moc"
