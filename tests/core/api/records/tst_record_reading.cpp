// The strict reading rules, exercised on the real records: each table breaks one key of a
// valid fixture and expects the record to read, or to fail with an error naming that key.

#include "record_fixtures.h"

#include "core/api/records/record_reading.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

namespace {

// Marks a row whose key is to be removed. It is not valid JSON, so it cannot clash with a real row
// value, and it has to be compared before the value is parsed.
const QString kAbsent = QStringLiteral("<absent>");

// "ok", or "type:KEY" / "format:KEY" for the error that must be raised.
QString outcome(const QString &record, const QString &path, const QString &value)
{
    // The record is chosen by name at run time: the case found here brings both the valid fixture
    // text and the function that reads that record type.
    const fixtures::RecordCase &c = fixtures::recordCase(record);
    // An empty optional asks for the key to be removed, while a JSON null is a value like any
    // other and is written at the path. Wrapping the parsed value explicitly gives both branches
    // of the choice a common type.
    const Json edited = fixtures::edited(json(c.fixture), path,
                                         value == kAbsent ? std::nullopt
                                                          : std::optional<Json>(json(value.toUtf8().constData())));
    try {
        // Only the read itself is inside the try. An exception from parsing the fixture or the row
        // value, or from the edit, escapes and so is not mistaken for the error a row expects. The
        // record is dropped, as only success or failure matters here.
        c.read(edited);
        return QStringLiteral("ok");
    } catch (const JsonParseError &e) {
        // Any kind other than Type is reported as format.
        const QString kind = e.kind() == JsonParseError::Kind::Type ? QStringLiteral("type") : QStringLiteral("format");
        // An error whose message leaves out its key returns a text that matches no expected value,
        // so the row fails and shows the message itself.
        if (!e.message().contains(e.key())) return QStringLiteral("message without key: ") + e.message();
        // For example, an id sent as the text "12" comes back as type:id.
        return kind + QLatin1Char(':') + e.key();
    }
}

// The values are streamed in the order in which addColumns declares the columns, so the two must
// change together. Record, path and expected go through Latin-1 and must stay plain ASCII; value
// is already a QString and may hold other characters, as the row with a Chinese location name
// does.
void addRow(const char *name, const char *record, const char *path, const QString &value, const char *expected)
{
    QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(path) << value
                        << QString::fromLatin1(expected);
}

// Must run before the first row is added, because Qt Test needs the columns to exist. The names
// are the ones that check fetches, and both tables that use check share them.
void addColumns()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
}

} // namespace

// Two kinds of test live here. The tables for missing, null and mistyped keys describe an edit as
// text and leave the work to outcome through check; the other tests call fromJson or the
// recordread routines directly, because they need the value that was read or the details of the
// error.
class TestRecordReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFixtureReads()
    {
        // This is the baseline for the tables below: if an unedited fixture did not read, a
        // failure after an edit could not be put down to the edited key.
        for (const fixtures::RecordCase &c : fixtures::allRecords()) {
            try {
                c.read(json(c.fixture));
            } catch (const JsonParseError &e) {
                // The loop has no data rows to name the case, so the record name goes into the
                // message. The first fixture that fails ends the test.
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.name), e.message())));
            }
        }
    }

    void recordMustBeAnObject()
    {
        for (const fixtures::RecordCase &c : fixtures::allRecords()) {
            // A list, null, a text and a number cover the other kinds of JSON value apart from
            // booleans. Null matters most: at the top level it must fail and not give a record
            // full of defaults.
            for (const char *text : {"[]", "null", "\"x\"", "3"}) {
                QVERIFY_THROWS_EXCEPTION(JsonParseError, c.read(json(text)));
            }
        }
    }

    // Required keys, kept or only validated, at the top and inside nested records and lists.
    void missingAndNull_data()
    {
        addColumns();
        // A path is split at slashes, and a number in it picks a list element:
        // locationHistory/0/effectiveAt is the key effectiveAt in the first history entry. The
        // fixture must therefore hold at least one element wherever a path contains 0.
        const struct {
            const char *record;
            const char *path;
        } required[] = {
            {"EquipmentSummary", "id"},
            {"EquipmentSummary", "status"},
            {"BusinessLocationSummary", "siteId"},
            {"EquipmentSummary", "currentLocation/id"},
            {"EquipmentDetail", "maintenanceHistory"},
            {"EquipmentDetail", "maintenanceHistory/0/createdAt"},
            {"EquipmentDetail", "aliases/0/id"},
            {"EquipmentDetail", "images/0/addedAt"},
            {"EquipmentDetail", "manuals/0/uploadedAt"},
            {"EquipmentDetail", "locationHistory/0/toLocationId"},
            {"EquipmentDetail", "locationHistory/0/effectiveAt"},
            {"EquipmentDetail", "relatedArchives/0/unit"},
            {"EquipmentDetail", "sameModelUnits/0/workshop"},
            {"MaterialSummary", "minimumStock"},
            {"StockSummary", "reservedQuantity"},
            {"StockSummary", "lowStock"},
            {"WarehouseDashboard", "dieselQuantity"},
            {"WarehouseOrderSummary", "items"},
            {"WarehouseOrderSummary", "items/0/requestedQuantity"},
            {"InventoryLedgerSummary", "createdAt"},
            {"ProcurementRequestSummary", "createdAt"},
            {"ProcurementRequestSummary", "items"},
            {"ProcurementRequestSummary", "items/0/priceHistory"},
            {"ProcurementRequestSummary", "items/0/priceHistory/0/purchasedAt"},
            {"ProcurementRequestSummary", "events/0/eventType"},
            {"ProcurementDashboard", "completedCount"},
            {"NewMaterialRequestSummary", "requesterId"},
            {"MaintenanceOrderSummary", "createdAt"},
            {"MaintenanceOrderSummary", "updates/0/likedByCurrentUser"},
            {"MaintenanceOrderSummary", "updates/0/comments/0/id"},
            {"MaintenanceOrderSummary", "updates/0/comments/0/authorId"},
            {"MaintenanceOrderSummary", "updates/0/comments/0/createdAt"},
            {"MaintenanceAutomationRuleSummary", "nextRunAt"},
            {"BusinessLocationOption", "siteId"},
            {"EquipmentArchiveOptions", "site"},
            {"EquipmentArchiveOptions", "site/code"},
            {"EquipmentArchiveOptions", "numberingRule"},
            {"EquipmentArchiveOptions", "locations"},
            {"EquipmentArchiveOptions", "locations/0/workshopId"},
            {"UserSummary", "role"},
            {"ArchiveProcurementOverview", "reservedStock"},
            {"ArchiveProcurementOverview", "stockLocations/0/warehouseId"},
            {"ArchiveProcurementOverview", "activeProcurements/0/itemId"},
            {"ArchiveProcurementOverview", "activeProcurements/0/urgency"},
            {"ArchiveProcurementOverview", "activeProcurements/0/createdAt"},
            {"EquipmentProcurementMaterial", "unit"},
            {"WorkFeedItem", "itemCount"},
            {"WorkFeedItem", "social/comments/0/createdAt"},
        };
        for (const auto &r : required) {
            // The error names only the innermost key, so just the last part of the path is
            // expected: items/0/priceHistory/0/purchasedAt gives purchasedAt.
            const QString key = QString::fromLatin1(r.path).section(QLatin1Char('/'), -1);
            // A missing required key is reported with the same kind as one of the wrong type, so
            // both rows made from an entry expect the same result.
            const QByteArray expected = ("type:" + key).toUtf8();
            for (const QString &value : {kAbsent, QStringLiteral("null")}) {
                // Record, path and value together keep the row names distinct, and a failing row
                // can be found from its name alone, for instance "EquipmentSummary id null".
                const QByteArray name = QByteArray(r.record) + ' ' + r.path + ' ' + value.toUtf8();
                QTest::newRow(name.constData()) << QString::fromLatin1(r.record) << QString::fromLatin1(r.path)
                                                << value << QString::fromUtf8(expected);
            }
        }
        // Optional keys: absent and null both read.
        const struct {
            const char *record;
            const char *path;
        } optional[] = {
            {"EquipmentSummary", "usageLocation"},     {"EquipmentSummary", "currentLocation"},
            {"EquipmentSummary", "aliases"},           {"EquipmentSummary", "coverImageUrl"},
            {"EquipmentDetail", "images"},             {"EquipmentDetail", "operatingMetrics"},
            {"EquipmentDetail", "locationHistory/0/endedAt"},
            {"WarehouseOrderSummary", "withdrawnAt"},  {"ProcurementRequestSummary", "events"},
            {"ProcurementRequestSummary", "approvedAt"}, {"ProcurementDashboard", "transportCount"},
            {"MaintenanceOrderSummary", "equipmentId"}, {"MaintenanceOrderSummary", "updates"},
            {"MaintenanceAutomationRuleSummary", "lastRunAt"}, {"BusinessLocationOption", "capabilities"},
            {"ArchiveProcurementOverview", "recentPrices"}, {"EquipmentProcurementMaterial", "replacementCount"},
            {"WorkFeedItem", "social"},                {"WorkFeedItem", "social/comments"},
        };
        // These rows show only that the read succeeds. Which default takes the place of the key is
        // not seen here, since outcome discards the record.
        for (const auto &r : optional) {
            for (const QString &value : {kAbsent, QStringLiteral("null")}) {
                const QByteArray name = QByteArray(r.record) + ' ' + r.path + ' ' + value.toUtf8();
                QTest::newRow(name.constData()) << QString::fromLatin1(r.record) << QString::fromLatin1(r.path)
                                                << value << QStringLiteral("ok");
            }
        }
    }
    void missingAndNull() { check(); }

    // A present value of the wrong JSON kind fails, also for optional keys.
    void wrongType_data()
    {
        addColumns();
        // integer
        addRow("integer ok", "EquipmentSummary", "id", "12", "ok");
        // How the number is written decides, not its value: 12.0 and 1e2 are whole, yet both are
        // parsed as reals and refused for an integer key.
        addRow("integer as real 12.0", "EquipmentSummary", "id", "12.0", "type:id");
        addRow("integer with exponent", "EquipmentSummary", "id", "1e2", "type:id");
        addRow("integer as digit text", "EquipmentSummary", "id", "\"12\"", "type:id");
        addRow("integer as boolean", "EquipmentSummary", "id", "true", "type:id");
        // This is 2 to the power of 63, one more than the largest signed 64-bit integer. It must
        // be refused and not wrap round to a negative id.
        addRow("integer beyond 64 bits", "EquipmentSummary", "id", "9223372036854775808", "type:id");
        // The reader checks the kind and not the range, so a negative id passes.
        addRow("integer negative", "EquipmentSummary", "id", "-5", "ok");
        // Being optional excuses only a missing or null key. Once a value is there, it is held to
        // the same rule as a required one.
        addRow("optional integer as real", "EquipmentSummary", "siteId", "2.0", "type:siteId");
        // The siteId of this record is checked but not stored, so a wrong value would otherwise go
        // unnoticed.
        addRow("unkept integer as text", "BusinessLocationSummary", "siteId", "\"2\"", "type:siteId");
        addRow("count as real", "MaintenanceOrderSummary", "updates/0/likeCount", "3.0", "type:likeCount");
        addRow("interval as text", "MaintenanceAutomationRuleSummary", "intervalDays", "\"7\"", "type:intervalDays");
        // real
        addRow("real from integer", "StockSummary", "quantity", "5", "ok");
        addRow("real as text", "StockSummary", "quantity", "\"5\"", "type:quantity");
        addRow("optional real as text", "WarehouseOrderSummary", "items/0/approvedQuantity", "\"1\"",
               "type:approvedQuantity");
        addRow("unkept real as text", "MaterialSummary", "minimumStock", "\"4\"", "type:minimumStock");
        // whole number
        addRow("whole from real", "EquipmentDetail", "manuals/0/fileSizeBytes", "7.9", "ok");
        addRow("whole as text", "EquipmentDetail", "manuals/0/fileSizeBytes", "\"7\"", "type:fileSizeBytes");
        // The value is a valid real but far outside 64 bits. Converting it in C++ would be
        // undefined, so the read has to fail, and it does so as a type error.
        addRow("whole out of range", "EquipmentDetail", "manuals/0/fileSizeBytes", "1e300", "type:fileSizeBytes");
        // text
        addRow("text as number", "EquipmentSummary", "name", "5", "type:name");
        addRow("optional text as number", "EquipmentSummary", "usageLocation", "5", "type:usageLocation");
        addRow("defaulted text as boolean", "EquipmentSummary", "archiveType", "false", "type:archiveType");
        addRow("text empty", "EquipmentSummary", "name", "\"\"", "ok");
        // boolean
        addRow("boolean as 1", "StockSummary", "lowStock", "1", "type:lowStock");
        addRow("boolean as text", "StockSummary", "lowStock", "\"true\"", "type:lowStock");
        addRow("defaulted boolean as text", "ProcurementRequestSummary", "archiveApprovalBlocked", "\"true\"",
               "type:archiveApprovalBlocked");
        // date-time
        addRow("date-time as number", "InventoryLedgerSummary", "createdAt", "20240501", "type:createdAt");
        // Text in a date key fails as format, whereas a value that is not text at all fails as
        // type. Empty text is malformed too and does not count as a missing date, even for the
        // optional key two rows below.
        addRow("date-time empty", "InventoryLedgerSummary", "createdAt", "\"\"", "format:createdAt");
        addRow("date-time malformed", "InventoryLedgerSummary", "createdAt", "\"yesterday\"", "format:createdAt");
        addRow("optional date-time empty", "ProcurementRequestSummary", "loadingDate", "\"\"", "format:loadingDate");
        // 30 February has the right shape but is no real day. The key is optional and not stored,
        // and still its value is checked.
        addRow("unkept optional date-time malformed", "ProcurementRequestSummary", "approvedAt", "\"2024-02-30\"",
               "format:approvedAt");
        // objects
        addRow("object as text", "EquipmentSummary", "currentLocation", "\"破碎车间\"", "type:currentLocation");
        addRow("object as list", "EquipmentDetail", "operatingMetrics", "[]", "type:operatingMetrics");
        // The error names id, the key inside the nested record, and not the currentLocation that
        // holds it.
        addRow("nested record fails", "EquipmentSummary", "currentLocation/id", "\"31\"", "type:id");
        addRow("capabilities as list", "BusinessLocationOption", "capabilities", "[]", "type:capabilities");
        addRow("capabilities as text", "BusinessLocationOption", "capabilities", "\"equipment\"",
               "type:capabilities");
        // lists
        addRow("list as object", "EquipmentDetail", "images", "{}", "type:images");
        // The element 1 has no key of its own, so the error names the list. When the element is an
        // object and one of its keys is wrong, that inner key is named, as in the materialId row
        // below.
        addRow("list element not an object", "EquipmentDetail", "images", "[1]", "type:images");
        addRow("list element null", "EquipmentDetail", "relatedArchives", "[null]", "type:relatedArchives");
        addRow("one bad element fails the record", "WarehouseOrderSummary", "items/0/materialId", "\"900\"",
               "type:materialId");
        // Required means that the key must hold a list, not that the list must have elements.
        addRow("required list empty", "WarehouseOrderSummary", "items", "[]", "ok");
        // There are two kinds of text list. This one takes nothing but text, so the 1 fails it,
        // while pendingArchiveNames below converts numbers and booleans and accepts a similar mix.
        addRow("text list element number", "MaterialSummary", "aliases", "[\"a\",1]", "type:aliases");
        addRow("text list as text", "MaterialSummary", "aliases", "\"a\"", "type:aliases");
        addRow("converted list as object", "ProcurementRequestSummary", "pendingArchiveNames", "{}",
               "type:pendingArchiveNames");
        addRow("converted list of mixed", "ProcurementRequestSummary", "pendingArchiveNames", "[1,\"a\",true]", "ok");
        addRow("alias names as object", "EquipmentSummary", "aliases", "{}", "type:aliases");
        addRow("site block as list", "EquipmentArchiveOptions", "site", "[]", "type:site");
    }
    void wrongType() { check(); }

    // The date-time forms: the instant read, or a format error.
    void dateForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: format error

        const QDate day(2024, 5, 1);
        // The expected value is built in local time as well, so the row holds in whatever zone the
        // machine runs.
        QTest::newRow("date alone is local midnight") << "2024-05-01" << QDateTime(day, QTime(0, 0));
        QTest::newRow("T and Z") << "2024-05-01T08:30:15Z" << QDateTime(day, QTime(8, 30, 15), Qt::UTC);
        QTest::newRow("space and Z") << "2024-05-01 08:30:15Z" << QDateTime(day, QTime(8, 30, 15), Qt::UTC);
        QTest::newRow("fraction") << "2024-05-01T08:30:15.250Z" << QDateTime(day, QTime(8, 30, 15, 250), Qt::UTC);
        // QTime holds milliseconds, so 123456 microseconds are cut to 123 ms.
        QTest::newRow("micro fraction") << "2024-05-01T08:30:15.123456Z"
                                        << QDateTime(day, QTime(8, 30, 15, 123), Qt::UTC);
        // The offset is subtracted to reach UTC: 08:30 at +08:00 is 00:30. In the next row, 08:30
        // at -01:30 becomes 10:00.
        QTest::newRow("offset") << "2024-05-01T08:30:00+08:00" << QDateTime(day, QTime(0, 30), Qt::UTC);
        QTest::newRow("negative offset") << "2024-05-01T08:30:00-01:30" << QDateTime(day, QTime(10, 0), Qt::UTC);
        QTest::newRow("no zone is local") << "2024-05-01T08:30:00" << QDateTime(day, QTime(8, 30));
        QTest::newRow("minutes only") << "2024-05-01T08:30" << QDateTime(day, QTime(8, 30));
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("blank") << "  " << QDateTime();
        QTest::newRow("month 13") << "2024-13-01" << QDateTime();
        QTest::newRow("30 February") << "2024-02-30" << QDateTime();
        QTest::newRow("hour 25") << "2024-05-01T25:00:00Z" << QDateTime();
        QTest::newRow("other order") << "05/01/2024" << QDateTime();
        // The whole text has to match. Reading a valid beginning and ignoring the final x would
        // let damaged values through.
        QTest::newRow("trailing junk") << "2024-05-01T08:30:00Zx" << QDateTime();
        QTest::newRow("bad separator") << "2024-05-01X08:30" << QDateTime();
        QTest::newRow("expanded year") << "+010000-01-01T00:00:00Z" << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC);
        // A signed 64-bit count of microseconds reaches only about 292,000 years either side of
        // 1970, so year 999999 does not fit and must be refused, while year 10000 above still
        // reads.
        QTest::newRow("beyond microsecond range") << "+999999-01-01T00:00:00Z" << QDateTime();
    }
    void dateForms()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        Json j = json(fixtures::kLedger);
        j["createdAt"] = toStd(text);
        // The required unkept key and a kept one go through the same reading rule.
        Json price = json(fixtures::kPrice);
        price["purchasedAt"] = toStd(text);
        // An invalid expected time marks a row that has to fail.
        if (!expected.isValid()) {
            try {
                // Caught by hand and not with the macro used below, because the kind and the key
                // of the error are compared as well.
                ProcurementPrice::fromJson(price);
                QFAIL("no error");
            } catch (const JsonParseError &e) {
                QCOMPARE(e.kind(), JsonParseError::Kind::Format);
                QCOMPARE(e.key(), QStringLiteral("purchasedAt"));
            }
            QVERIFY_THROWS_EXCEPTION(JsonParseError, InventoryLedgerSummary::fromJson(j));
            return;
        }
        // The ledger does not keep createdAt, so there is nothing to compare; the check is that
        // this call does not throw.
        InventoryLedgerSummary::fromJson(j);
        // Milliseconds since the epoch compare the instants themselves, so it does not matter
        // whether the reader returns local time, UTC or an offset.
        QCOMPARE(ProcurementPrice::fromJson(price).purchasedAt.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "3" << qint64(3);
        QTest::newRow("real whole") << "2.0" << qint64(2);
        // A whole-number key accepts a real and drops its fraction, unlike the integer keys, which
        // refuse even 12.0.
        QTest::newRow("fraction drops") << "7.9" << qint64(7);
        // Dropping the fraction moves toward zero: -7.9 gives -7, where rounding down would give
        // -8.
        QTest::newRow("toward zero") << "-7.9" << qint64(-7);
        QTest::newRow("absent") << kAbsent << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        // The same edit as in outcome, made here directly because the number that was read has to
        // be compared.
        const Json j = fixtures::edited(json(fixtures::kEquipmentMaterial), QStringLiteral("replacementCount"),
                                        value == kAbsent ? std::nullopt
                                                         : std::optional<Json>(json(value.toUtf8().constData())));
        QCOMPARE(EquipmentProcurementMaterial::fromJson(j).replacementCount, expected);
    }

    void keysAreCaseSensitiveAndUnknownKeysIgnored()
    {
        Json j = json(fixtures::kWarehouse);
        j["somethingNew"] = Json::array({1, 2});
        // The 5 would fail as text if Name were matched to name, so a passing read shows that case
        // counts.
        j["Name"] = 5;
        QCOMPARE(WarehouseSummary::fromJson(j).name, QStringLiteral("中心仓"));
        j.erase("name");
        // With name gone, Name is still in the document and must not stand in for it; the error
        // has to ask for the lower-case key.
        try {
            WarehouseSummary::fromJson(j);
            QFAIL("no error");
        } catch (const JsonParseError &e) {
            QCOMPARE(e.key(), QStringLiteral("name"));
        }
    }

    void textIsKeptAsItIs()
    {
        Json j = json(fixtures::kWarehouse);
        // Spaces and the line break must survive, so neither trimming nor any other tidying may be
        // added to the text reader.
        j["name"] = "  中心仓 \n";
        QCOMPARE(WarehouseSummary::fromJson(j).name, QStringLiteral("  中心仓 \n"));
    }

    void listReplyFailsAsAWhole()
    {
        // Both elements are the same warehouse with the same id, and the list still has two
        // entries: duplicates are not merged.
        Json reply = Json::array({json(fixtures::kWarehouse), json(fixtures::kWarehouse)});
        QCOMPARE(recordread::listReply<WarehouseSummary>(reply).size(), 2);
        // The first element is still valid, yet the call must throw; a caller never gets a list
        // with only the good part.
        reply[1]["id"] = "2";
        QVERIFY_THROWS_EXCEPTION(JsonParseError, recordread::listReply<WarehouseSummary>(reply));
        reply[1] = 3;
        QVERIFY_THROWS_EXCEPTION(JsonParseError, recordread::listReply<WarehouseSummary>(reply));
        // A single record is not taken as a list of one.
        QVERIFY_THROWS_EXCEPTION(JsonParseError, recordread::listReply<WarehouseSummary>(json(fixtures::kWarehouse)));
    }

    // Text forms, copies and comparisons recurse per level: a hostile nesting depth is refused
    // when the reply is decoded, while ordinary nesting reads.
    void nestingDepth()
    {
        // Builds a record with one alias that is wrapped in depth lists. With depth 100 the
        // document is 102 levels deep, counting the record and the aliases list. The innermost
        // value is text containing brackets, which are not nesting.
        const auto nested = [](int depth) {
            return std::string(R"({"id":1,"code":"c","name":"n","equipmentType":"t","workshop":"w","status":"s",)")
                   + R"("aliases":[)" + std::string(size_t(depth), '[') + "\"[{\"" + std::string(size_t(depth), ']')
                   + "]}";
        };
        // The wrapped alias is neither text nor an object, so it is kept in its JSON text form,
        // which begins with the opening brackets of the lists.
        const EquipmentSummary s = EquipmentSummary::fromJson(parseJson(nested(100)));
        QCOMPARE(s.aliases.size(), 1);
        QVERIFY(s.aliases[0].startsWith(QStringLiteral("[[[")));
        try {
            // The refusal has to come from parseJson, before a record is built, because by then
            // the deep value would already exist and later steps would recurse through it.
            parseJson(nested(1'000'000));
            QFAIL("no error");
        } catch (const JsonParseError &e) {
            QCOMPARE(e.kind(), JsonParseError::Kind::Format);
        }
    }

    void optionalDateTimeRoutine()
    {
        // This routine takes the value itself and not the enclosing object; the second argument is
        // the key for the error. Null gives an empty optional, while empty text and a boolean
        // throw.
        QCOMPARE(recordread::optionalDateTime(Json(nullptr), "at"), std::nullopt);
        QCOMPARE(recordread::optionalDateTime(Json("2024-05-01T00:00:00Z"), "at")->toMSecsSinceEpoch(),
                 QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
        QVERIFY_THROWS_EXCEPTION(JsonParseError, recordread::optionalDateTime(Json(""), "at"));
        QVERIFY_THROWS_EXCEPTION(JsonParseError, recordread::optionalDateTime(Json(false), "at"));
    }

private:
    // Runs the current row for both table tests. It sits outside the slots, so Qt Test does not
    // run it as a test of its own. A failed comparison returns only from here, which is enough as
    // long as the callers do nothing after the call.
    void check()
    {
        QFETCH(QString, record);
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(outcome(record, path, value), expected);
    }
};

QTEST_GUILESS_MAIN(TestRecordReading)
#include "tst_record_reading.moc"
