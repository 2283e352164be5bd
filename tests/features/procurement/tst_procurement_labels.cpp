// The display words of procurement codes and the date-time text.
#include "core/time/iso_time.h"
#include "features/procurement/procurement_labels.h"

#include <QTest>
#include <QTimeZone>

using namespace tavik;

// Checks the label functions and the date texts against exact expected strings. The labels run
// from tables of code and word pairs, in which a code without a word of its own comes back
// unchanged, as do the empty code and one in the wrong case. The date checks pin down that the
// text shows the clock the date-time itself carries, cut to the minute. They share no state except
// the TZ variable, which the date test sets for the whole process.
class TestProcurementLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        const char *table[][2] = {
            {"DRAFT", "草稿"},           {"PENDING_APPROVAL", "待审批"}, {"APPROVED", "待采购"},
            {"PARTIALLY_APPROVED", "部分通过"}, {"REJECTED", "已驳回"},   {"ACCEPTED", "已接单"},
            {"PURCHASE_INFO_FILLED", "采购信息已填写"}, {"PURCHASE_COMPLETED", "采购完成"},
            {"IN_TRANSIT", "运输中"},    {"ARRIVED", "已到货"},          {"INBOUND_PENDING", "待转入库"},
            {"PURCHASING", "采购中"},    {"COMPLETED", "已完成"},        {"CANCELLED", "已取消"},
            {"approved", "approved"},    {"", ""},                       {"UNKNOWN_STEP", "UNKNOWN_STEP"},
        };
        // The empty code has no text to name its row with, so it gets a name of its own.
        for (const auto &row : table)
            QTest::newRow(row[0][0] ? row[0] : "empty") << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
    }
    void statusLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(procurementStatusLabel(code), label);
    }

    void shippingAndWarehouseLabels()
    {
        // PICKUP and sea show that the whole code has to match, case included.
        const QList<QPair<QString, QString>> modes = {
            {"SEA", "海运"},    {"AIR", "空运"},   {"ROAD", "公路运输"}, {"RAIL", "铁路运输"},
            {"COURIER", "快递"}, {"SELF_PICKUP", "自提"}, {"PICKUP", "PICKUP"}, {"sea", "sea"}, {"", ""}};
        for (const auto &[code, label] : modes) QCOMPARE(shippingModeLabel(code), label);
        // APPROVED reads 待仓库执行 here but 待采购 as a procurement status, so the two functions can't
        // share one table.
        const QList<QPair<QString, QString>> orders = {{"PENDING_APPROVAL", "待审批"},
                                                       {"APPROVED", "待仓库执行"},
                                                       {"PARTIALLY_APPROVED", "部分通过，待执行"},
                                                       {"COMPLETED", "已完成入库"},
                                                       {"REJECTED", "已驳回"},
                                                       {"EXECUTING", "EXECUTING"},
                                                       {"", ""}};
        for (const auto &[code, label] : orders) QCOMPARE(warehouseStatusLabel(code), label);
    }

    void dateTimeKeepsTheZoneItCarries()
    {
        QCOMPARE(dateTime(QDateTime(QDate(2024, 3, 5), QTime(8, 7), Qt::UTC)), QStringLiteral("2024-03-05 08:07"));
        // Seconds are cut, not rounded: 23:59:58 must not become 00:00 of the next day.
        QCOMPARE(dateTime(QDateTime(QDate(2025, 12, 1), QTime(23, 59, 58), Qt::UTC)),
                 QStringLiteral("2025-12-01 23:59"));
        // Parsed from text with a UTC mark: not moved into the machine's local time.
        qputenv("TZ", "Asia/Shanghai");
        // Moved to UTC+8 this moment would read 2026-01-01 04:30, so a conversion would show in
        // both the time and the date.
        const std::optional<QDateTime> read = parseIsoDateTime(u"2025-12-31T20:30:00.123456Z");
        QVERIFY(read);
        const QDateTime parsed = *read;
        QCOMPARE(dateTime(parsed), QStringLiteral("2025-12-31 20:30"));
        QCOMPARE(dateText(parsed), QStringLiteral("2025-12-31"));
        // In UTC this is 17:05 on 1 January; the expected text keeps the +08:00 clock instead.
        const QDateTime offset = QDateTime::fromString(QStringLiteral("2025-01-02T01:05:00+08:00"), Qt::ISODate);
        QCOMPARE(dateTime(offset), QStringLiteral("2025-01-02 01:05"));
    }
};

QTEST_MAIN(TestProcurementLabels)
#include "tst_procurement_labels.moc"
