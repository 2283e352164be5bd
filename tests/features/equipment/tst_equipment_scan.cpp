// Equipment lookup by the text of a label, a link, a code or a name.
#include "equipment_test_fixture.h"

#include "features/equipment/equipment_detail_page.h"
#include "features/equipment/equipment_scan_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tavik;
using namespace tavik::testing;
using namespace tavik::testing::equipmenttest;

// patterns() checks the text parser alone; the other tests drive the lookup page through Scan,
// which types a text, clicks search and then looks at the page on top of the navigator.
class TestEquipmentScan : public QObject {
    Q_OBJECT

    struct Scan {
        EquipmentFixture f;
        EquipmentScanPage *page = nullptr;
        Scan()
        {
            f.signIn(QStringLiteral("eq-all"));
            // A plain page lies under the lookup, so the depth starts at 2 and going back has
            // somewhere to land.
            f.navigator.setFirstPage(new QWidget);
            page = new EquipmentScanPage(f.session.get(), f.client.get());
            (void)f.navigator.push(page);
            f.navigator.show();
        }
        void type(const QString &text)
        {
            auto *field = f.find<QLineEdit>(QStringLiteral("scanField"));
            // A failed check here leaves only this helper: the test is marked as failed but its
            // next lines still run.
            QVERIFY(field);
            field->setText(text);
            auto *search = f.find<QPushButton>(QStringLiteral("scanSearch"));
            QVERIFY(search);
            search->click();
        }
        // Null as long as another page is on top, so tests can poll it to wait for the detail.
        EquipmentDetailPage *opened() const { return qobject_cast<EquipmentDetailPage *>(f.navigator.currentPage()); }
    };

private Q_SLOTS:
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id"); // 0: searched as a keyword
        QTest::newRow("payload") << "TAVIK:EQUIPMENT:42:ZXB-001" << qint64(42);
        QTest::newRow("small letters, no code") << "tavik:equipment:42" << qint64(42);
        QTest::newRow("blanks around") << "  TAVIK:EQUIPMENT:42:ZXB-001 \n" << qint64(42);
        QTest::newRow("code with a colon") << "TAVIK:EQUIPMENT:42:A:B" << qint64(42);
        // A line break within the code spoils the whole payload, while the one at the end two rows
        // above is trimmed off.
        QTest::newRow("line break inside the code") << "TAVIK:EQUIPMENT:42:A\nB" << qint64(0);
        QTest::newRow("path, slash after") << "https://ops.example/equipment/42/detail" << qint64(42);
        QTest::newRow("path at the end") << "/equipment/42" << qint64(42);
        // The id ends at the first character that is not a digit, so 42x still gives 42.
        QTest::newRow("path, letter after") << "/equipment/42x" << qint64(42);
        QTest::newRow("query first") << "https://ops.example/detail?equipmentId=42" << qint64(42);
        QTest::newRow("query after &") << "/d?a=1&equipmentId=42&b=2" << qint64(42);
        // The parameter name has to match as a whole, right after ? or &.
        QTest::newRow("name only ends in equipmentId") << "/d?myequipmentId=42" << qint64(0);
        // 12345678901234567890 is above 9223372036854775807, the largest qint64, so it counts as
        // no id instead of wrapping to a wrong one.
        QTest::newRow("twenty digits") << "TAVIK:EQUIPMENT:12345678901234567890" << qint64(0);
        QTest::newRow("plain code") << "ZXB-001" << qint64(0);
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        const std::optional<qint64> found = equipmentIdFromScan(text);
        // No id found is compared as 0, the value the rows use for a keyword.
        QCOMPARE(found.value_or(0), id);
    }

    void payloadOpensTheDetailInItsPlace()
    {
        Scan s;
        s.type(QStringLiteral("tavik:equipment:1009"));
        QTRY_VERIFY_WITH_TIMEOUT(s.opened(), Wait);
        QCOMPARE(s.opened()->equipmentId(), 1009);
        // The lookup's read and the detail's own.
        QTRY_COMPARE_WITH_TIMEOUT(s.f.backend.requests("GET", QStringLiteral("/api/v1/equipment/1009")).size(), 2, Wait);
        // A text that carries an id is read directly, without a search of the list.
        QCOMPARE(s.f.backend.requests("GET", QStringLiteral("/api/v1/equipment")).size(), 0);
        // Back leaves the lookup too.
        QCOMPARE(s.f.navigator.depth(), 2);
        s.f.navigator.pop();
        QCOMPARE(s.f.navigator.depth(), 1);
        QVERIFY(!qobject_cast<EquipmentScanPage *>(s.f.navigator.currentPage()));
    }

    void keywordPrefersAnExactCode()
    {
        Scan s;
        // "zxb-01" matches several codes by the backend's search; the exact one wins.
        const Json all = test::awaitTask(s.f.client->getJson(QStringLiteral("/api/v1/equipment?keyword=ZXB-01")));
        QVERIFY(all.size() > 1);
        // The last match is chosen on purpose: a lookup that simply opened the first result would
        // fail here.
        const Json last = all[all.size() - 1];
        const QString code = QString::fromStdString(last["code"].get<std::string>());
        // Small letters and outer blanks show that the code is compared without regard to either.
        s.type(QStringLiteral("  ") + code.toLower() + QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(s.opened(), Wait);
        QCOMPARE(s.opened()->equipmentId(), last["id"].get<qint64>());
        const QList<TestRequest> searches = s.f.backend.requests("GET", QStringLiteral("/api/v1/equipment"));
        QVERIFY(!searches.isEmpty());
        // The keyword is sent trimmed but in the letter case typed. The last request is taken
        // because the test's own read above went to the same path.
        QCOMPARE(searches.last().target, QStringLiteral("/api/v1/equipment?keyword=") + code.toLower());
    }

    void twentyDigitsAreSearchedAndNothingFound()
    {
        Scan s;
        // The number is too large for an id, so the whole text is searched as a keyword and
        // matches nothing.
        s.type(QStringLiteral("TAVIK:EQUIPMENT:12345678901234567890"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->message(), QStringLiteral("未找到对应设备，请对准设备二维码或输入设备编号"), Wait);
        QVERIFY(!s.page->isBusy());
        const QList<TestRequest> searches = s.f.backend.requests("GET", QStringLiteral("/api/v1/equipment"));
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.first().queryValue(QStringLiteral("keyword")), QStringLiteral("TAVIK:EQUIPMENT:12345678901234567890"));
        // The text stays in the field after a failed lookup, so it can be corrected.
        QCOMPARE(s.f.find<QLineEdit>(QStringLiteral("scanField"))->text(), QStringLiteral("TAVIK:EQUIPMENT:12345678901234567890"));
    }

    void blankDoesNothingAndFailuresShowInTheLine()
    {
        Scan s;
        s.type(QStringLiteral("   "));
        QVERIFY(!s.page->isBusy());
        // Still the hint shown at the start: a blank text neither starts a search nor changes the
        // line.
        QCOMPARE(s.page->message(), QStringLiteral("对准设备二维码，识别后自动进入设备详情"));
        // A well-formed id without a record: the direct read fails, its message appears in the
        // line and the lookup stays open.
        s.type(QStringLiteral("TAVIK:EQUIPMENT:999999"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->message(), QStringLiteral("记录不存在或无权查看"), Wait);
        QCOMPARE(s.f.navigator.currentPage(), s.page);
    }

    // Offline without the equipment package: the cached list is searched, so an unknown code
    // is not found instead of opening the list's first record.
    void offlineWithoutPackage_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("unknown code") << false;
        QTest::newRow("code of the last record") << true;
    }
    void offlineWithoutPackage()
    {
        QFETCH(bool, known);
        Scan s;
        // Read while the backend still runs, so that the client has the full list to search once
        // it is stopped.
        const Json all = test::awaitTask(s.f.client->getJson(QStringLiteral("/api/v1/equipment?keyword=")));
        QVERIFY(all.size() > 1);
        // With more than one record, the last differs from the first, so opening the list's first
        // record would be noticed.
        const Json last = all[all.size() - 1];
        s.f.backend.stop();
        s.type(known ? QString::fromStdString(last["code"].get<std::string>()) : QStringLiteral("ZXB-NOPE-999"));
        if (known) {
            QTRY_VERIFY_WITH_TIMEOUT(s.opened(), Wait);
            QCOMPARE(s.opened()->equipmentId(), last["id"].get<qint64>());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(s.page->message(), QStringLiteral("未找到对应设备，请对准设备二维码或输入设备编号"), Wait);
            // With no match the lookup stays on top and no detail opens.
            QCOMPARE(s.f.navigator.currentPage(), s.page);
        }
    }
};

QTEST_MAIN(TestEquipmentScan)
#include "tst_equipment_scan.moc"
