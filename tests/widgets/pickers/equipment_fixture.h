/*
 * Supplies equipment records for tests: one function fills a record with common defaults, and
 * another varies three of them so that they differ in which optional fields are set and in script,
 * site and code style.
 */
#pragma once

#include "core/api/records/equipment_records.h"

#include <QList>

namespace tavik::test {

inline EquipmentSummary equipment(qint64 id, const QString &name, const QString &code)
{
    EquipmentSummary e;
    e.id = id;
    e.name = name;
    e.code = code;
    e.equipmentType = QStringLiteral("通用设备");
    e.workshop = QStringLiteral("一车间");
    e.status = QStringLiteral("RUNNING");
    return e;
}

// Three pieces of equipment with different fields filled in.
inline QList<EquipmentSummary> equipmentFixture()
{
    // Keeps the default workshop and status; it is the only one with a manufacturer, usage
    // location and site name.
    EquipmentSummary crusher = equipment(1, QStringLiteral("颚式破碎机"), QStringLiteral("CR-100"));
    crusher.model = QStringLiteral("PE-600x900");
    crusher.manufacturer = QStringLiteral("上海重工");
    crusher.equipmentType = QStringLiteral("破碎设备");
    crusher.usageLocation = QStringLiteral("粗碎站");
    crusher.siteId = 1;
    crusher.siteName = QStringLiteral("一号选矿厂");
    crusher.aliases = {QStringLiteral("老虎口")};

    EquipmentSummary mill = equipment(2, QStringLiteral("Ball Mill"), QStringLiteral("BM200"));
    mill.equipmentType = QStringLiteral("Mill");
    mill.workshop = QStringLiteral("Grinding");
    mill.siteId = 2;
    // The only record with a structured location. The values are passed by position, so their
    // order matters.
    mill.currentLocation = BusinessLocationSummary{9, QStringLiteral("磨矿区"), QStringLiteral("SITE1/GRIND/02")};
    mill.archiveApprovalStatus = QStringLiteral("PENDING");

    // Keeps the default type, shares site 1 with the crusher and has two aliases.
    EquipmentSummary pump = equipment(3, QStringLiteral("Slurry Pump"), QStringLiteral("SP-7"));
    pump.model = QStringLiteral("6/4 D-AH");
    pump.workshop = QStringLiteral("Flotation");
    pump.siteId = 1;
    pump.aliases = {QStringLiteral("泵七号"), QStringLiteral("Warman")};

    return {crusher, mill, pump};
}

} // namespace tavik::test
