/*
 * Checks how equipment, location, archive and image records are built from JSON, and which values
 * stand in for missing keys. A test parses a fixture or a short literal into its own document, may
 * change keys in it, hands it to the fromJson of a record type and compares the members. Where a
 * slot has a twin ending in _data, Qt Test runs the twin first and then the slot once per row, so
 * the two names and the fetched column names must stay in step.
 */
#include "record_fixtures.h"

#include <QTest>

using namespace tavik;
using fixtures::json;

class TestEquipmentRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summaryReadsEveryField()
    {
        const EquipmentSummary s = EquipmentSummary::fromJson(json(fixtures::kEquipmentSummary));
        QCOMPARE(s.id, 101);
        QCOMPARE(s.code, QStringLiteral("EQ-0101"));
        QCOMPARE(s.equipmentType, QStringLiteral("破碎设备"));
        QCOMPARE(s.usageLocation, QStringLiteral("一号线"));
        QCOMPARE(s.siteId, 2);
        // currentLocation may be empty, and QVERIFY leaves the test on failure, so the dereference
        // on the next line never touches an empty value.
        QVERIFY(s.currentLocation);
        QCOMPARE(s.currentLocation->pathCode, QStringLiteral("/北矿区/破碎车间"));
        QCOMPARE(s.model, QStringLiteral("PE-600"));
        QCOMPARE(s.aliases, QStringList({QStringLiteral("一号破碎机"), QStringLiteral("主破")}));
        QCOMPARE(s.catalogMaterialId, 900);
    }

    // Both rows run the same assertions, which holds the reader to treating a missing key and a
    // null key alike.
    void summaryDefaults_data()
    {
        QTest::addColumn<bool>("asNull");
        QTest::newRow("absent") << false;
        QTest::newRow("null") << true;
    }
    void summaryDefaults()
    {
        QFETCH(bool, asNull);
        Json j = json(fixtures::kEquipmentSummary);
        // Only optional keys belong in this list. A required one such as id would make fromJson
        // throw before a default could be checked.
        for (const char *key : {"archiveType", "archiveApprovalStatus", "mobilityType", "usageLocation", "siteId",
                                "currentLocation", "model", "aliases", "catalogMaterialId"}) {
            if (asNull) j[key] = nullptr;
            else j.erase(key);
        }
        const EquipmentSummary s = EquipmentSummary::fromJson(j);
        // The three text members fall back to fixed words, while the members tested below stay
        // empty. After reading, a missing archiveType therefore cannot be told from a sent
        // EQUIPMENT.
        QCOMPARE(s.archiveType, QStringLiteral("EQUIPMENT"));
        QCOMPARE(s.archiveApprovalStatus, QStringLiteral("APPROVED"));
        QCOMPARE(s.mobilityType, QStringLiteral("FIXED"));
        QVERIFY(!s.usageLocation && !s.siteId && !s.currentLocation && !s.model && !s.catalogMaterialId);
        QVERIFY(s.aliases.isEmpty());
        // A summary built directly takes the same defaults.
        const EquipmentSummary built;
        // Comparing with s, not with literals, ties the member initialisers to the fallbacks in
        // fromJson: changing one without the other fails here.
        QCOMPARE(built.archiveType, s.archiveType);
        QCOMPARE(built.archiveApprovalStatus, s.archiveApprovalStatus);
        QCOMPARE(built.mobilityType, s.mobilityType);
    }

    void aliasNames_data()
    {
        QTest::addColumn<QString>("aliases");
        QTest::addColumn<QStringList>("expected");
        // Five elements give three names: the object yields its aliasName A, the text B stands as
        // it is, the empty text and the null aliasName are dropped, and 7 becomes text.
        QTest::newRow("mixed forms") << R"([{"aliasName":"A"},"B","",{"aliasName":null},7])"
                                     << QStringList{"A", "B", "7"};
        QTest::newRow("detail shape gives none") << R"([{"id":1,"name":"主破"}])" << QStringList{};
        QTest::newRow("kept in order, not trimmed, duplicates kept") << R"([" x ","a","a"])"
                                                                     << QStringList{" x ", "a", "a"};
        QTest::newRow("numbers and booleans as text") << R"([{"aliasName":3.0},true])" << QStringList{"3.0", "true"};
        QTest::newRow("null elements dropped") << R"([null,"a"])" << QStringList{"a"};
    }
    void aliasNames()
    {
        QFETCH(QString, aliases);
        QFETCH(QStringList, expected);
        Json j = json(fixtures::kEquipmentSummary);
        j["aliases"] = json(aliases.toUtf8().constData());
        QCOMPARE(EquipmentSummary::fromJson(j).aliases, expected);
    }

    void detailReadsNestedRecords()
    {
        const EquipmentDetail d = EquipmentDetail::fromJson(json(fixtures::kEquipmentDetail));
        QCOMPARE(d.code, QStringLiteral("EQ-0101"));
        QCOMPARE(d.catalogMaterialId, 900);
        QVERIFY(d.aliases.isEmpty()); // the key is read into aliasRecords instead
        QCOMPARE(d.aliasRecords, QList<EquipmentAliasSummary>{{QStringLiteral("主破")}});
        QCOMPARE(d.images.size(), 1);
        QVERIFY(d.images[0].isStorageLocation());
        QCOMPARE(d.manuals[0].fileSizeBytes, 2048);
        QCOMPARE(d.manuals[0].uploadedAt, QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC));
        QCOMPARE(d.maintenanceHistory[0].orderNo, QStringLiteral("WO-301"));
        QCOMPARE(d.relatedArchives[0].archiveType, QStringLiteral("SPARE_PART"));
        QCOMPARE(d.relatedArchives[0].equipmentId, 101);
        QVERIFY(!d.sameModelUnits[0].current);
        QVERIFY(d.operatingMetrics.isEngineeringHours());
        QCOMPARE(d.operatingMetrics.totalHours, 1200.5);
        QCOMPARE(d.operatingMetrics.monthHours, 80.0);
        QCOMPARE(d.operatingMetrics.lastRecordedAt, QDateTime(QDate(2024, 5, 3), QTime(10, 0), Qt::UTC));
        QCOMPARE(d.homeLocation->pathCode, QStringLiteral("/北矿区/破碎车间")); // from "path"
        QCOMPARE(d.installationLocation->pathCode, QString());
        QCOMPARE(d.locationHistory[0].movementType, QStringLiteral("MOVE"));
        QCOMPARE(d.locationHistory[0].fromLocationName, QStringLiteral("仓库"));
        // A detail stands wherever a summary is expected.
        const EquipmentSummary &asSummary = d;
        QCOMPARE(asSummary.name, QStringLiteral("颚式破碎机"));
    }

    void detailWithOnlyTheRequiredLists()
    {
        Json j = json(fixtures::kEquipmentDetail);
        for (const char *key : {"aliases", "images", "manuals", "relatedArchives", "sameModelUnits",
                                "operatingMetrics", "homeLocation", "installationLocation", "locationHistory"})
            j.erase(key);
        // maintenanceHistory is the one list here that must be present, so it is emptied and not
        // erased; without the key fromJson would throw.
        j["maintenanceHistory"] = Json::array();
        const EquipmentDetail d = EquipmentDetail::fromJson(j);
        QVERIFY(d.aliasRecords.isEmpty() && d.images.isEmpty() && d.manuals.isEmpty() && d.relatedArchives.isEmpty()
                && d.sameModelUnits.isEmpty() && d.locationHistory.isEmpty() && d.maintenanceHistory.isEmpty());
        QCOMPARE(d.operatingMetrics, EquipmentOperatingMetrics{});
        // The equality above would hold for whatever defaults the type had, so the members are
        // also pinned to literal values.
        QCOMPARE(d.operatingMetrics.metricType, QStringLiteral("WORKSHOP_RUNTIME"));
        QCOMPARE(d.operatingMetrics.totalHours, 0.0);
        QVERIFY(!d.operatingMetrics.lastRecordedAt);
        QVERIFY(!d.operatingMetrics.isEngineeringHours());
        QVERIFY(!d.homeLocation && !d.installationLocation);
    }

    // The detail reader is stricter than the summary one: a bare text, which a summary accepts as
    // an alias, is refused, and so is an object that has aliasName but no name.
    void detailAliasesMustBeNameObjects()
    {
        Json j = json(fixtures::kEquipmentDetail);
        j["aliases"] = Json::array({"主破"});
        QVERIFY_THROWS_EXCEPTION(JsonParseError, EquipmentDetail::fromJson(j));
        j["aliases"] = json(R"([{"id":1,"aliasName":"主破"}])");
        QVERIFY_THROWS_EXCEPTION(JsonParseError, EquipmentDetail::fromJson(j));
    }

    void locationPath_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("pathCode wins") << R"({"id":1,"siteId":2,"name":"A","pathCode":"/p","path":"/q"})" << "A" << "/p";
        // The path value 5 would fail as text if it were read, so a passing read proves that a
        // present pathCode stops the reader from looking at path.
        QTest::newRow("path not read beside pathCode") << R"({"id":1,"siteId":2,"pathCode":"/p","path":5})" << ""
                                                       << "/p";
        // A null pathCode counts as missing and lets path through. In the last row neither is
        // given, and the result is empty text, not an error.
        QTest::newRow("path when pathCode null") << R"({"id":1,"siteId":2,"pathCode":null,"path":"/q"})" << ""
                                                 << "/q";
        QTest::newRow("neither") << R"({"id":1,"siteId":2,"name":null})" << "" << "";
    }
    void locationPath()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(QString, path);
        const BusinessLocationSummary l = BusinessLocationSummary::fromJson(json(location.toUtf8().constData()));
        QCOMPARE(l.name, name);
        QCOMPARE(l.pathCode, path);
        // The same path value 5 fails once there is no pathCode to take its place. This check does
        // not depend on the row and repeats with each one.
        QVERIFY_THROWS_EXCEPTION(JsonParseError,
                                 BusinessLocationSummary::fromJson(json(R"({"id":1,"siteId":2,"path":5})")));
    }

    void archiveRecordCodeAndNameFallback_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("code"); // empty: the read fails
        QTest::addColumn<QString>("name");
        QTest::newRow("own keys") << R"({"materialId":1,"code":"C","name":"N","materialCode":"X","materialName":"Y","unit":"件"})"
                                  << "C" << "N";
        QTest::newRow("material keys") << R"({"materialId":1,"materialCode":"X","materialName":"Y","unit":"件"})"
                                       << "X" << "Y";
        // The fallback is decided for each member alone: code is null and gives way to X, while
        // name keeps its own N.
        QTest::newRow("null falls back") << R"({"materialId":1,"code":null,"materialCode":"X","name":"N","unit":"件"})"
                                         << "X" << "N";
        // Both failing rows supply materialId and unit, so only the missing code or name can cause
        // the error. A null materialName counts as missing too.
        QTest::newRow("no code") << R"({"materialId":1,"name":"N","unit":"件"})" << "" << "";
        QTest::newRow("no name") << R"({"materialId":1,"code":"C","materialName":null,"unit":"件"})" << "" << "";
    }
    void archiveRecordCodeAndNameFallback()
    {
        QFETCH(QString, record);
        QFETCH(QString, code);
        QFETCH(QString, name);
        const Json j = json(record.toUtf8().constData());
        if (code.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(JsonParseError, ArchiveRecordSummary::fromJson(j));
            return;
        }
        const ArchiveRecordSummary a = ArchiveRecordSummary::fromJson(j);
        QCOMPARE(a.code, code);
        QCOMPARE(a.name, name);
        // None of the rows gives archiveType, and the fallback here is MATERIAL, unlike the
        // EQUIPMENT of an equipment summary.
        QCOMPARE(a.archiveType, QStringLiteral("MATERIAL"));
        QCOMPARE(a.archiveApprovalStatus, QStringLiteral("APPROVED"));
    }

    void derivedFlagsAreExact_data()
    {
        QTest::addColumn<QString>("imageKind");
        QTest::addColumn<QString>("metricType");
        QTest::addColumn<bool>("flag");
        QTest::newRow("exact") << "STORAGE_LOCATION" << "ENGINEERING_HOURS" << true;
        QTest::newRow("lower case") << "storage_location" << "engineering_hours" << false;
        QTest::newRow("other") << "GENERAL" << "WORKSHOP_RUNTIME" << false;
    }
    void derivedFlagsAreExact()
    {
        QFETCH(QString, imageKind);
        QFETCH(QString, metricType);
        QFETCH(bool, flag);
        // Taken by value because the parsed document is a temporary that ends with this statement;
        // a reference into it would dangle.
        Json image = json(fixtures::kEquipmentDetail)["images"][0];
        image["imageKind"] = toStd(imageKind);
        QCOMPARE(EquipmentImageSummary::fromJson(image).isStorageLocation(), flag);
        Json metrics = Json::object();
        metrics["metricType"] = toStd(metricType);
        QCOMPARE(EquipmentOperatingMetrics::fromJson(metrics).isEngineeringHours(), flag);
    }

    void imageKindDefault()
    {
        Json j = json(fixtures::kEquipmentDetail)["images"][0];
        j.erase("imageKind");
        QCOMPARE(EquipmentImageSummary::fromJson(j).imageKind, QStringLiteral("GENERAL"));
    }

    void locationHistoryDefaults()
    {
        const BusinessLocationHistory h = BusinessLocationHistory::fromJson(
            json(R"({"id":1,"toLocationId":2,"effectiveAt":"2024-01-01"})"));
        // The two ends of a move differ when their names are missing: the origin stays empty as an
        // optional, while the destination becomes empty text.
        QVERIFY(!h.fromLocationName);
        QCOMPARE(h.toLocationName, QString());
        QCOMPARE(h.movementType, QStringLiteral("INITIAL"));
    }
};

QTEST_GUILESS_MAIN(TestEquipmentRecords)
#include "tst_equipment_records.moc"
