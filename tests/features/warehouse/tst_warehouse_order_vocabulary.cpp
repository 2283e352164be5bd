/*
 * Pins down the vocabulary of warehouse orders: the labels shown for type and status codes, the
 * grouping of types by whether they need a source or a target, and the matching of a status
 * against a filter. Two of the tests are table driven: Qt Test runs the slot with the `_data`
 * suffix first, then calls the slot of the same name once per row. The third compares whole sets
 * with the list of type codes below. No state passes between tests, so rows and slots can be run
 * singly.
 */
#include "widgets/warehouse_order_type_label.h"

#include <QtTest>

using namespace tavik;

namespace {

// Reference list for typeSets(). The label rows are written out separately, so a new type has to
// be added here, in labels_data() and in the expected set sizes.
const QStringList kTypes = {QStringLiteral("MANUAL_INBOUND"),  QStringLiteral("PURCHASE_INBOUND"),
                            QStringLiteral("OUTBOUND"),        QStringLiteral("MAINTENANCE_ISSUE"),
                            QStringLiteral("SUPPLIER_RETURN"), QStringLiteral("TRANSFER"),
                            QStringLiteral("STOCKTAKE"),       QStringLiteral("RETURN_INBOUND"),
                            QStringLiteral("DIESEL_INBOUND"),  QStringLiteral("DIESEL_ISSUE")};

} // namespace

class TestWarehouseOrderVocabulary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        // Selects the lookup under test: true sends the code to the status function, false to the
        // type function.
        QTest::addColumn<bool>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("type MANUAL_INBOUND") << false << "MANUAL_INBOUND" << QStringLiteral("手动入库单");
        QTest::newRow("type PURCHASE_INBOUND")
            << false << "PURCHASE_INBOUND" << QStringLiteral("采购转入库单");
        QTest::newRow("type OUTBOUND") << false << "OUTBOUND" << QStringLiteral("出库申请单");
        QTest::newRow("type MAINTENANCE_ISSUE")
            << false << "MAINTENANCE_ISSUE" << QStringLiteral("维修领料单");
        QTest::newRow("type SUPPLIER_RETURN") << false << "SUPPLIER_RETURN" << QStringLiteral("供应商退货单");
        QTest::newRow("type TRANSFER") << false << "TRANSFER" << QStringLiteral("移库单");
        QTest::newRow("type STOCKTAKE") << false << "STOCKTAKE" << QStringLiteral("盘点单");
        QTest::newRow("type RETURN_INBOUND") << false << "RETURN_INBOUND" << QStringLiteral("退料入库单");
        QTest::newRow("type DIESEL_INBOUND") << false << "DIESEL_INBOUND" << QStringLiteral("柴油入库单");
        QTest::newRow("type DIESEL_ISSUE") << false << "DIESEL_ISSUE" << QStringLiteral("柴油领用单");
        // From here the type rows expect the code back unchanged. Matching is exact, so "transfer"
        // and " OUTBOUND" are neither case-folded nor trimmed, and an empty code gives an empty
        // label.
        QTest::newRow("type lower case") << false << "transfer"
                                         << "transfer";
        QTest::newRow("type leading blank") << false << " OUTBOUND"
                                            << " OUTBOUND";
        QTest::newRow("type empty") << false << ""
                                    << "";
        QTest::newRow("status PENDING_APPROVAL") << true << "PENDING_APPROVAL" << QStringLiteral("待审批");
        QTest::newRow("status APPROVED") << true << "APPROVED" << QStringLiteral("待执行");
        QTest::newRow("status PARTIALLY_APPROVED")
            << true << "PARTIALLY_APPROVED" << QStringLiteral("部分通过·待执行");
        QTest::newRow("status REJECTED") << true << "REJECTED" << QStringLiteral("已驳回");
        QTest::newRow("status COMPLETED") << true << "COMPLETED" << QStringLiteral("已完成");
        QTest::newRow("status CANCELLED") << true << "CANCELLED" << QStringLiteral("已取消");
        // Has no status label of its own, so the code comes back as it is.
        QTest::newRow("status client filter") << true << "AWAITING_EXECUTION"
                                              << "AWAITING_EXECUTION";
        QTest::newRow("status lower case") << true << "approved"
                                           << "approved";
        QTest::newRow("status trailing blank") << true << "COMPLETED "
                                               << "COMPLETED ";
        // A valid type code passed to the status lookup stays raw, which shows that the two
        // vocabularies do not fall back on each other.
        QTest::newRow("status type code") << true << "TRANSFER"
                                          << "TRANSFER";
    }

    void labels()
    {
        QFETCH(bool, status);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(status ? warehouseOrderStatusLabel(code) : warehouseOrderTypeLabel(code), label);
    }

    void typeSets()
    {
        const QSet<QString> &source = warehouseOrderTypesNeedingSource();
        const QSet<QString> &target = warehouseOrderTypesNeedingTarget();
        // The sizes fit together: 6 + 5 - 1 shared type = 10, the length of kTypes. A failed check
        // leaves the slot at once, so later ones are not reached.
        QCOMPARE(source.size(), 6);
        QCOMPARE(target.size(), 5);
        // intersect() changes the set it is called on, hence the copy of the const reference;
        // unite() below needs the same.
        QCOMPARE(QSet<QString>(source).intersect(target), QSet<QString>{QStringLiteral("TRANSFER")});
        // Redundant with the union check that follows when it passes, but on failure it prints the
        // type that is in neither set. The union check also catches codes that kTypes lacks.
        for (const QString &type : kTypes)
            QVERIFY2(source.contains(type) || target.contains(type), qPrintable(type));
        QCOMPARE(QSet<QString>(source).unite(target), QSet<QString>(kTypes.begin(), kTypes.end()));
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into further macro arguments.
        QCOMPARE(dieselWarehouseOrderTypes(),
                 (QSet<QString>{QStringLiteral("DIESEL_INBOUND"), QStringLiteral("DIESEL_ISSUE")}));
        QVERIFY(source.contains(QStringLiteral("STOCKTAKE")));
        QVERIFY(target.contains(QStringLiteral("DIESEL_INBOUND")) &&
                source.contains(QStringLiteral("DIESEL_ISSUE")));
    }

    void awaitingExecutionFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("approved waits") << kAwaitingExecutionFilter << "APPROVED" << true;
        QTest::newRow("partly approved waits") << kAwaitingExecutionFilter << "PARTIALLY_APPROVED" << true;
        QTest::newRow("pending does not") << kAwaitingExecutionFilter << "PENDING_APPROVAL" << false;
        QTest::newRow("completed does not") << kAwaitingExecutionFilter << "COMPLETED" << false;
        // The filter stands for a group of statuses, so a status spelled AWAITING_EXECUTION must
        // not match it.
        QTest::newRow("the filter is no status") << kAwaitingExecutionFilter << "AWAITING_EXECUTION" << false;
        QTest::newRow("plain filter") << "REJECTED"
                                      << "REJECTED" << true;
        // A plain filter matches by equality: APPROVED does not take in PARTIALLY_APPROVED, though
        // the awaiting-execution filter keeps both.
        QTest::newRow("plain filter other") << "APPROVED"
                                            << "PARTIALLY_APPROVED" << false;
        // An empty filter means no restriction, so even a cancelled order is kept.
        QTest::newRow("no filter") << ""
                                   << "CANCELLED" << true;
    }

    void awaitingExecutionFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, status);
        QFETCH(bool, kept);
        QCOMPARE(matchesWarehouseStatusFilter(filter, status), kept);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWarehouseOrderVocabulary)
#include "tst_warehouse_order_vocabulary.moc"
