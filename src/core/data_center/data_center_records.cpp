/*
 * Reads the backend's JSON into the data center's value records and writes many of them back under
 * the same keys. Reading runs top down: the workspace passes its nested objects to the table,
 * sheet and period table readers, and lists go through records<T>. Each fromJson fills its record
 * key by key, with a fallback where one is given. Writing walks the same tree through toJson and
 * the two list helpers below. Edits go through copyWith and withFigures, which build a new record
 * and leave the source unchanged. Scopes and annual target plans have no toJson, so they are only
 * read.
 */
#include "core/data_center/data_center_records.h"

#include "core/data_center/data_center_reading.h"

#include <QDate>

namespace tavik {

using namespace datacenterread;

namespace {

// Starts from an explicit array, so an empty list is written as [] and remains a list for a later
// read.
Json textsJson(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &t : texts) out.push_back(toStd(t));
    return out;
}

// Works for a record with a const toJson() and keeps the list order. An empty list yields [],
// because the array exists before the loop and does not depend on the first push_back.
template <typename Record>
Json listJson(const QList<Record> &records)
{
    Json out = Json::array();
    for (const Record &r : records) out.push_back(r.toJson());
    return out;
}

} // namespace

// --- cells, fields, rows, sheet, table ------------------------------------------------------

DataCenterCell DataCenterCell::fromJson(const Json &json)
{
    DataCenterCell c;
    c.m_id = readInt(json, "id");
    c.m_fieldId = readInt(json, "fieldId");
    c.m_value = readText(json, "value");
    c.m_version = readInt(json, "version");
    return c;
}

// Writes the four keys that fromJson reads, so a written cell can be read back. A key renamed in
// one of the two has to be renamed in the other.
Json DataCenterCell::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["fieldId"] = m_fieldId;
    j["value"] = toStd(m_value);
    j["version"] = m_version;
    return j;
}

// The fallbacks given here repeat the member initialisers of the class. Change a default in both
// places, or a field read without that key will differ from a default-constructed one.
DataCenterField DataCenterField::fromJson(const Json &json)
{
    DataCenterField f;
    f.m_id = readInt(json, "id");
    f.m_key = readText(json, "key");
    f.m_name = readText(json, "name", QStringLiteral("未命名字段"));
    f.m_type = readText(json, "type", QStringLiteral("TEXT"));
    f.m_unit = readText(json, "unit");
    // The fallback depends on m_type, so the type has to be read first. A NUMBER field without
    // aggregationType gets SUM; a field with neither key has already become TEXT and gets LATEST.
    // The comparison is case-sensitive, so "number" would get LATEST as well.
    f.m_aggregationType = readText(json, "aggregationType",
                                   f.m_type == QLatin1String("NUMBER") ? QStringLiteral("SUM")
                                                                       : QStringLiteral("LATEST"));
    f.m_options = texts(json, "options");
    f.m_formula = readText(json, "formula");
    f.m_decimalScale = readInt(json, "decimalScale", 2);
    f.m_width = readInt(json, "width", 150);
    f.m_required = flag(json, "required");
    f.m_formVisible = flag(json, "formVisible");
    f.m_visualVisible = flag(json, "visualVisible");
    f.m_dashboardVisible = flag(json, "dashboardVisible");
    f.m_displayOrder = readInt(json, "displayOrder");
    f.m_progressVisible = flag(json, "progressVisible");
    f.m_targetTaskRequired = flag(json, "targetTaskRequired");
    f.m_targetMode = readText(json, "targetMode", QStringLiteral("ACHIEVEMENT"));
    // Stays an optional, because having no weight field must not look like a field with id 0.
    f.m_aggregationWeightFieldId = readNullableInt(json, "aggregationWeightFieldId");
    return f;
}

// Writes the resolved values, not the input as it came: a NUMBER field read without
// aggregationType goes out with SUM spelled out, so a later read no longer needs the fallback.
Json DataCenterField::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["key"] = toStd(m_key);
    j["name"] = toStd(m_name);
    j["type"] = toStd(m_type);
    j["unit"] = toStd(m_unit);
    j["aggregationType"] = toStd(m_aggregationType);
    j["options"] = textsJson(m_options);
    j["formula"] = toStd(m_formula);
    j["decimalScale"] = m_decimalScale;
    j["width"] = m_width;
    j["required"] = m_required;
    j["formVisible"] = m_formVisible;
    j["visualVisible"] = m_visualVisible;
    j["dashboardVisible"] = m_dashboardVisible;
    j["displayOrder"] = m_displayOrder;
    j["progressVisible"] = m_progressVisible;
    j["targetTaskRequired"] = m_targetTaskRequired;
    j["targetMode"] = toStd(m_targetMode);
    j["aggregationWeightFieldId"] = nullableInt(m_aggregationWeightFieldId);
    return j;
}

// A field named 产量 with the unit 吨 gives 产量（吨）. Without a unit the name is returned alone, so no
// empty pair of parentheses appears.
QString DataCenterField::label() const
{
    if (m_unit.isEmpty()) return m_name;
    return m_name + QStringLiteral("（") + m_unit + QStringLiteral("）");
}

DataCenterRow DataCenterRow::fromJson(const Json &json)
{
    // Filled as a plain local first, since the row holds its data as const and could not be set
    // member by member afterwards.
    Data d;
    d.m_id = readInt(json, "id");
    d.m_key = readText(json, "key");
    d.m_displayOrder = readInt(json, "displayOrder");
    d.m_sourceFormId = readNullableInt(json, "sourceFormId");
    d.m_sourceFormName = readText(json, "sourceFormName");
    d.m_businessDate = readText(json, "businessDate");
    d.m_shift = readText(json, "shift");
    d.m_period = readText(json, "period");
    d.m_orgUnitId = readNullableInt(json, "orgUnitId");
    d.m_orgUnitName = readText(json, "orgUnitName");
    d.m_createdByName = readText(json, "createdByName");
    d.m_cells = records<DataCenterCell>(json, "cells");
    DataCenterRow r;
    // The new row starts out on the shared blank data. This line replaces only its pointer, so the
    // blank data stays untouched for other rows.
    r.m_d = std::make_shared<const Data>(std::move(d));
    return r;
}

Json DataCenterRow::toJson() const
{
    Json j = Json::object();
    j["id"] = m_d->m_id;
    j["key"] = toStd(m_d->m_key);
    j["displayOrder"] = m_d->m_displayOrder;
    j["sourceFormId"] = nullableInt(m_d->m_sourceFormId);
    j["sourceFormName"] = toStd(m_d->m_sourceFormName);
    j["businessDate"] = toStd(m_d->m_businessDate);
    j["shift"] = toStd(m_d->m_shift);
    j["period"] = toStd(m_d->m_period);
    j["orgUnitId"] = nullableInt(m_d->m_orgUnitId);
    j["orgUnitName"] = toStd(m_d->m_orgUnitName);
    j["createdByName"] = toStd(m_d->m_createdByName);
    j["cells"] = listJson(m_d->m_cells);
    return j;
}

// Scans the cells in list order, so with duplicate field ids the earlier cell wins. The pointer
// leads into the shared data: it is valid while this row, or a copy sharing that data, lives, and
// must not be kept longer.
const DataCenterCell *DataCenterRow::cellFor(qint64 fieldId) const
{
    for (const DataCenterCell &c : m_d->m_cells) {
        if (c.fieldId() == fieldId) return &c;
    }
    return nullptr;
}

// Replaces the complete cell list, not single cells. To change one cell of {A, B}, the caller
// passes the new A together with the old B; passing the new A alone yields a row without B.
DataCenterRow DataCenterRow::copyWith(QList<DataCenterCell> cells) const
{
    // The copy has to come before the change: other rows may share m_d and must keep seeing the
    // old cells. Copying Data is cheap, as Qt strings and lists share their contents until one is
    // written to.
    auto d = std::make_shared<Data>(*m_d);
    d->m_cells = std::move(cells);
    DataCenterRow r;
    r.m_d = std::move(d);
    return r;
}

// Created on the first call and kept for the rest of the program; a local static is initialised
// once even when several threads get here together. One shared block spares each
// default-constructed row an allocation.
const std::shared_ptr<const DataCenterRow::Data> &DataCenterRow::empty()
{
    static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
    return none;
}

DataCenterSheet DataCenterSheet::fromJson(const Json &json)
{
    DataCenterSheet s;
    // Used when there is no "sheet" object, so that id and name take the usual fallback path
    // without a second branch. As a named object of the same type as *sheet it lets the
    // conditional yield a reference, and no JSON is copied.
    static const Json empty = Json::object();
    const Json *sheet = nestedObject(json, "sheet");
    // Only the id and name sit under "sheet"; the two flags and both lists are read from the outer
    // object. toJson writes the same split.
    s.m_id = readInt(sheet ? *sheet : empty, "id");
    s.m_name = readText(sheet ? *sheet : empty, "name", QStringLiteral("智能总表"));
    s.m_editable = flag(json, "editable");
    s.m_structureManageable = flag(json, "structureManageable");
    s.m_fields = records<DataCenterField>(json, "fields");
    s.m_rows = records<DataCenterRow>(json, "rows");
    return s;
}

// The counts are taken from the lists at the time of the call and are not stored: after copyWith
// with 3 rows, rowCount is 3. fromJson does not read them. The result serves both toJson here and
// the sheet list of the workspace.
Json DataCenterSheet::summaryJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["name"] = toStd(m_name);
    // A constant and not a property of the sheet; the workspace lists one sheet at most.
    j["displayOrder"] = 1;
    j["fieldCount"] = m_fields.size();
    j["rowCount"] = m_rows.size();
    return j;
}

Json DataCenterSheet::toJson() const
{
    Json j = Json::object();
    j["sheet"] = summaryJson();
    j["editable"] = m_editable;
    j["structureManageable"] = m_structureManageable;
    j["fields"] = listJson(m_fields);
    j["rows"] = listJson(m_rows);
    return j;
}

DataCenterSheet DataCenterSheet::copyWith(QList<DataCenterRow> rows) const
{
    // Copies the old row list too, which costs a reference count and no rows, before the next line
    // replaces it. Fields and flags carry over.
    DataCenterSheet s = *this;
    s.m_rows = std::move(rows);
    return s;
}

DataCenterTable DataCenterTable::fromJson(const Json &json)
{
    const Json *nested = nestedObject(json, "table");
    // Binds to either object without copying it. {"table": {"id": 7}} and {"id": 7} both give id
    // 7; when the wrapper is there, keys beside it are not looked at.
    const Json &source = nested ? *nested : json;
    DataCenterTable t;
    t.m_id = readInt(source, "id");
    t.m_name = readText(source, "name", QStringLiteral("智能总表"));
    t.m_description = readText(source, "description");
    t.m_productionScopeName = readText(source, "productionScopeName", QStringLiteral("当前车间"));
    t.m_editable = flag(source, "editable");
    t.m_structureManageable = flag(source, "structureManageable");
    return t;
}

// Writes the bare object without a "table" wrapper. The workspace adds the wrapper itself, and
// fromJson accepts both forms.
Json DataCenterTable::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["name"] = toStd(m_name);
    j["description"] = toStd(m_description);
    j["productionScopeName"] = toStd(m_productionScopeName);
    j["editable"] = m_editable;
    j["structureManageable"] = m_structureManageable;
    return j;
}

// --- period table ----------------------------------------------------------------------------

DataCenterPeriodCell DataCenterPeriodCell::fromJson(const Json &json)
{
    DataCenterPeriodCell c;
    c.m_fieldId = readInt(json, "fieldId");
    c.m_value = readText(json, "value");
    c.m_targetValue = readText(json, "targetValue");
    // No figure and 0 percent are different states, and hasTarget depends on the difference.
    c.m_targetCompletionPercent = readNullableInt(json, "targetCompletionPercent");
    c.m_targetStatus = readText(json, "targetStatus");
    return c;
}

Json DataCenterPeriodCell::toJson() const
{
    Json j = Json::object();
    j["fieldId"] = m_fieldId;
    j["value"] = toStd(m_value);
    j["targetValue"] = textOrNull(m_targetValue);
    j["targetCompletionPercent"] = nullableInt(m_targetCompletionPercent);
    j["targetStatus"] = textOrNull(m_targetStatus);
    return j;
}

DataCenterPeriodRow DataCenterPeriodRow::fromJson(const Json &json)
{
    // Follows the pattern of DataCenterRow: fill a local, then fix it behind a pointer to const.
    // Moving it in hands over the strings and lists instead of copying them.
    Data d;
    d.m_key = readText(json, "key");
    d.m_label = readText(json, "label");
    d.m_subtitle = readText(json, "subtitle");
    d.m_rowType = readText(json, "rowType");
    d.m_targetPeriod = readText(json, "targetPeriod");
    d.m_targetDate = readText(json, "targetDate");
    d.m_targetShift = readText(json, "targetShift");
    d.m_targetOrgUnitId = readNullableInt(json, "targetOrgUnitId");
    d.m_expected = readInt(json, "expected");
    d.m_submitted = readInt(json, "submitted");
    // Taken from the JSON as it is and not computed from the two counts above. Likewise parentKey
    // and depth below are not checked against other rows.
    d.m_completionPercent = readInt(json, "completionPercent");
    d.m_missingFields = texts(json, "missingFields");
    d.m_cells = records<DataCenterPeriodCell>(json, "cells");
    d.m_parentKey = readText(json, "parentKey");
    d.m_depth = readInt(json, "depth");
    d.m_expandable = flag(json, "expandable");
    DataCenterPeriodRow r;
    r.m_d = std::make_shared<const Data>(std::move(d));
    return r;
}

// Writes every member of Data. A member added to the struct has to be added here and in fromJson
// too, or it is lost on a round trip.
Json DataCenterPeriodRow::toJson() const
{
    Json j = Json::object();
    j["key"] = toStd(m_d->m_key);
    j["label"] = toStd(m_d->m_label);
    j["subtitle"] = toStd(m_d->m_subtitle);
    j["rowType"] = toStd(m_d->m_rowType);
    j["targetPeriod"] = textOrNull(m_d->m_targetPeriod);
    j["targetDate"] = textOrNull(m_d->m_targetDate);
    j["targetShift"] = textOrNull(m_d->m_targetShift);
    j["targetOrgUnitId"] = nullableInt(m_d->m_targetOrgUnitId);
    j["expected"] = m_d->m_expected;
    j["submitted"] = m_d->m_submitted;
    j["completionPercent"] = m_d->m_completionPercent;
    j["missingFields"] = textsJson(m_d->m_missingFields);
    j["cells"] = listJson(m_d->m_cells);
    j["parentKey"] = textOrNull(m_d->m_parentKey);
    j["depth"] = m_d->m_depth;
    j["expandable"] = m_d->m_expandable;
    return j;
}

// With duplicate field ids the earliest cell wins, and the pointer lives only as long as the
// shared data it leads into.
const DataCenterPeriodCell *DataCenterPeriodRow::cellFor(qint64 fieldId) const
{
    for (const DataCenterPeriodCell &c : m_d->m_cells) {
        if (c.fieldId() == fieldId) return &c;
    }
    return nullptr;
}

// Swaps the five figures together and keeps the node's key, type, target details and place in the
// tree. The percentage is not derived: a caller going from 2 of 4 to 3 of 4 passes 75 itself.
DataCenterPeriodRow DataCenterPeriodRow::withFigures(qint64 expected, qint64 submitted, qint64 completionPercent,
                                                     QStringList missingFields,
                                                     QList<DataCenterPeriodCell> cells) const
{
    // A non-const copy that belongs to this call alone until the new row takes it over, so nodes
    // sharing the old data do not change.
    auto d = std::make_shared<Data>(*m_d);
    d->m_expected = expected;
    d->m_submitted = submitted;
    d->m_completionPercent = completionPercent;
    d->m_missingFields = std::move(missingFields);
    d->m_cells = std::move(cells);
    DataCenterPeriodRow r;
    r.m_d = std::move(d);
    return r;
}

const std::shared_ptr<const DataCenterPeriodRow::Data> &DataCenterPeriodRow::empty()
{
    static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
    return none;
}

// No tree is built here: the rows stay one flat list, tied together only by their parentKey and
// depth.
DataCenterPeriodTable DataCenterPeriodTable::fromJson(const Json &json)
{
    DataCenterPeriodTable t;
    t.m_period = readText(json, "period", QStringLiteral("SHIFT"));
    t.m_anchorDate = readText(json, "anchorDate");
    t.m_rangeStart = readText(json, "rangeStart");
    t.m_rangeEnd = readText(json, "rangeEnd");
    t.m_shift = readText(json, "shift", QStringLiteral("DAY"));
    t.m_orgUnitId = readNullableInt(json, "orgUnitId");
    t.m_orgUnitName = readText(json, "orgUnitName");
    t.m_summaryLabel = readText(json, "summaryLabel", QStringLiteral("当前范围汇总"));
    t.m_rows = records<DataCenterPeriodRow>(json, "rows");
    t.m_defaultExpandedKeys = texts(json, "defaultExpandedKeys");
    return t;
}

Json DataCenterPeriodTable::toJson() const
{
    Json j = Json::object();
    j["period"] = toStd(m_period);
    j["anchorDate"] = toStd(m_anchorDate);
    j["rangeStart"] = toStd(m_rangeStart);
    j["rangeEnd"] = toStd(m_rangeEnd);
    j["shift"] = toStd(m_shift);
    j["orgUnitId"] = nullableInt(m_orgUnitId);
    j["orgUnitName"] = toStd(m_orgUnitName);
    j["summaryLabel"] = toStd(m_summaryLabel);
    j["rows"] = listJson(m_rows);
    j["defaultExpandedKeys"] = textsJson(m_defaultExpandedKeys);
    return j;
}

DataCenterPeriodTable DataCenterPeriodTable::copyWith(QList<DataCenterPeriodRow> rows) const
{
    // Range, labels and the default expanded keys carry over. The keys are not compared with the
    // new rows, so a caller that removes nodes has to keep in mind that their keys remain listed.
    DataCenterPeriodTable t = *this;
    t.m_rows = std::move(rows);
    return t;
}

// --- scopes, forms, preferences ----------------------------------------------------------------

DataCenterScope DataCenterScope::fromJson(const Json &json)
{
    DataCenterScope s;
    s.m_id = readInt(json, "id");
    s.m_name = readText(json, "name", QStringLiteral("未命名区域"));
    s.m_allScope = flag(json, "allScope");
    return s;
}

DataCenterFormField DataCenterFormField::fromJson(const Json &json)
{
    DataCenterFormField f;
    f.m_mappingId = readInt(json, "mappingId");
    f.m_smartFieldId = readInt(json, "smartFieldId");
    f.m_key = readText(json, "key");
    f.m_name = readText(json, "name");
    // The same fallback as for the type of DataCenterField, so an entry without a type counts as
    // text in both.
    f.m_type = readText(json, "type", QStringLiteral("TEXT"));
    f.m_unit = readText(json, "unit");
    f.m_required = flag(json, "required");
    f.m_editable = flag(json, "editable");
    f.m_primarySource = flag(json, "primarySource");
    f.m_helpText = readText(json, "helpText");
    f.m_defaultValue = readText(json, "defaultValue");
    return f;
}

// Writes a fixed set of keys, false flags and empty texts included, so the shape of the object
// does not depend on the values.
Json DataCenterFormField::toJson() const
{
    Json j = Json::object();
    j["mappingId"] = m_mappingId;
    j["smartFieldId"] = m_smartFieldId;
    j["key"] = toStd(m_key);
    j["name"] = toStd(m_name);
    j["type"] = toStd(m_type);
    j["unit"] = toStd(m_unit);
    j["required"] = m_required;
    j["editable"] = m_editable;
    j["primarySource"] = m_primarySource;
    j["helpText"] = toStd(m_helpText);
    j["defaultValue"] = toStd(m_defaultValue);
    return j;
}

DataCenterCollectionForm DataCenterCollectionForm::fromJson(const Json &json)
{
    DataCenterCollectionForm f;
    f.m_id = readInt(json, "id");
    f.m_name = readText(json, "name", QStringLiteral("未命名收集表"));
    f.m_description = readText(json, "description");
    f.m_frequency = readText(json, "frequency", QStringLiteral("ON_DEMAND"));
    f.m_version = readInt(json, "version", 1);
    f.m_expected = readInt(json, "expected");
    f.m_submitted = readInt(json, "submitted");
    // The backend's own figure, as in the period rows; nothing recomputes it from expected and
    // submitted.
    f.m_completionPercent = readInt(json, "completionPercent");
    f.m_latestStatus = readText(json, "latestStatus");
    f.m_fields = records<DataCenterFormField>(json, "fields");
    return f;
}

Json DataCenterCollectionForm::toJson() const
{
    Json j = Json::object();
    j["id"] = m_id;
    j["name"] = toStd(m_name);
    j["description"] = toStd(m_description);
    j["frequency"] = toStd(m_frequency);
    j["version"] = m_version;
    j["expected"] = m_expected;
    j["submitted"] = m_submitted;
    j["completionPercent"] = m_completionPercent;
    j["latestStatus"] = toStd(m_latestStatus);
    j["fields"] = listJson(m_fields);
    return j;
}

DataCenterVisualPreference DataCenterVisualPreference::fromJson(const Json &json)
{
    DataCenterVisualPreference p;
    p.m_smartFieldId = readInt(json, "smartFieldId");
    p.m_fieldName = readText(json, "fieldName");
    p.m_unit = readText(json, "unit");
    p.m_visualizationType = readText(json, "visualizationType", QStringLiteral("VALUE"));
    p.m_visualizationSize = readText(json, "visualizationSize", QStringLiteral("MEDIUM"));
    p.m_administratorDefaultVisible = flag(json, "administratorDefaultVisible");
    p.m_administratorDefaultOrder = readInt(json, "administratorDefaultOrder");
    p.m_visible = flag(json, "visible");
    p.m_displayOrder = readInt(json, "displayOrder");
    p.m_personalOverride = flag(json, "personalOverride");
    // Has no fallback size, unlike visualizationSize. copyWith takes an empty text to mean that
    // there is no personal size yet, and a fallback would hide that.
    p.m_personalVisualizationSize = readText(json, "personalVisualizationSize");
    return p;
}

// Writes the administrator's defaults, the card's own size and the personal values under separate
// keys, so a choice made through copyWith does not displace the defaults.
Json DataCenterVisualPreference::toJson() const
{
    Json j = Json::object();
    j["smartFieldId"] = m_smartFieldId;
    j["fieldName"] = toStd(m_fieldName);
    j["unit"] = toStd(m_unit);
    j["visualizationType"] = toStd(m_visualizationType);
    j["visualizationSize"] = toStd(m_visualizationSize);
    j["administratorDefaultVisible"] = m_administratorDefaultVisible;
    j["administratorDefaultOrder"] = m_administratorDefaultOrder;
    j["visible"] = m_visible;
    j["displayOrder"] = m_displayOrder;
    j["personalOverride"] = m_personalOverride;
    j["personalVisualizationSize"] = toStd(m_personalVisualizationSize);
    return j;
}

DataCenterVisualPreference DataCenterVisualPreference::copyWith(std::optional<bool> visible,
                                                                std::optional<QString> size) const
{
    DataCenterVisualPreference p = *this;
    // The optional is needed to tell "hide" from "unchanged"; with none given, the current flag is
    // kept.
    p.m_visible = visible.value_or(m_visible);
    // Set on each call, even for copyWith() without arguments, so call it only when a personal
    // choice has really been made.
    p.m_personalOverride = true;
    // With the size MEDIUM and no personal size, copyWith(false) hides the card and records MEDIUM
    // as the personal size; a later copyWith(true) leaves that in place. Only the presence of the
    // argument is tested, so a given empty text is stored as well.
    if (size) p.m_personalVisualizationSize = *size;
    else if (m_personalVisualizationSize.isEmpty()) p.m_personalVisualizationSize = m_visualizationSize;
    return p;
}

// --- workspace ---------------------------------------------------------------------------------

DataCenterWorkspace DataCenterWorkspace::fromJson(const Json &json)
{
    // Nothing here catches a JsonParseError, so a malformed list deep inside, such as the cells of
    // a single row, fails the whole workspace instead of dropping that row.
    DataCenterWorkspace w;
    w.m_siteId = readInt(json, "siteId");
    w.m_domain = readText(json, "domain", QStringLiteral("PLANT"));
    w.m_productionScopeId = readNullableInt(json, "productionScopeId");
    w.m_businessDate = readText(json, "businessDate");
    w.m_shift = readText(json, "shift", QStringLiteral("DAY"));
    w.m_period = readText(json, "period", QStringLiteral("SHIFT"));
    // The object is handed on whole, and DataCenterTable::fromJson unwraps the "table" inside it.
    // Without the object m_table stays empty, which is not the same as a table with default
    // values.
    if (const Json *table = nestedObject(json, "workspace")) w.m_table = DataCenterTable::fromJson(*table);
    if (const Json *sheet = nestedObject(json, "masterSheet")) w.m_masterSheet = DataCenterSheet::fromJson(*sheet);
    if (const Json *period = nestedObject(json, "periodTable"))
        w.m_periodTable = DataCenterPeriodTable::fromJson(*period);
    w.m_collectionForms = records<DataCenterCollectionForm>(json, "collectionForms");
    w.m_visualPreferences = records<DataCenterVisualPreference>(json, "visualPreferences");
    // Kept as raw JSON and not interpreted, so its contents pass through to toJson. When no object
    // is found, the member keeps its initial empty object.
    if (const Json *linked = nestedObject(json, "linkedBusiness")) w.m_linkedBusiness = *linked;
    w.m_excelZoomPercent = readInt(json, "excelZoomPercent", 100);
    w.m_aggregateScope = flag(json, "aggregateScope");
    return w;
}

Json DataCenterWorkspace::toJson() const
{
    Json j = Json::object();
    j["siteId"] = m_siteId;
    j["domain"] = toStd(m_domain);
    j["productionScopeId"] = nullableInt(m_productionScopeId);
    j["businessDate"] = toStd(m_businessDate);
    j["shift"] = toStd(m_shift);
    j["period"] = toStd(m_period);
    if (m_table) {
        // Rebuilds the nesting that fromJson unwraps. "sheets" is derived for the output alone and
        // is not read back; the full sheet goes under "masterSheet".
        Json workspace = Json::object();
        workspace["table"] = m_table->toJson();
        Json sheets = Json::array();
        // Gives one summary or none, so a workspace without a sheet has an empty list here and not
        // null.
        if (m_masterSheet) sheets.push_back(m_masterSheet->summaryJson());
        workspace["sheets"] = std::move(sheets);
        j["workspace"] = std::move(workspace);
    } else {
        // Keeps the key present without a table. The master sheet does not depend on the table and
        // is still written below.
        j["workspace"] = nullptr;
    }
    j["masterSheet"] = m_masterSheet ? m_masterSheet->toJson() : Json();
    j["periodTable"] = m_periodTable ? m_periodTable->toJson() : Json();
    j["collectionForms"] = listJson(m_collectionForms);
    j["visualPreferences"] = listJson(m_visualPreferences);
    j["linkedBusiness"] = m_linkedBusiness;
    j["excelZoomPercent"] = m_excelZoomPercent;
    j["aggregateScope"] = m_aggregateScope;
    return j;
}

// A missing argument means "leave as it is", so this can replace a sheet or period table but
// cannot remove one. Site, domain, date and shift are always kept.
DataCenterWorkspace DataCenterWorkspace::copyWith(std::optional<DataCenterSheet> masterSheet,
                                                  std::optional<DataCenterPeriodTable> periodTable,
                                                  std::optional<qint64> excelZoomPercent) const
{
    DataCenterWorkspace w = *this;
    // The test is needed: an unconditional assignment would clear the copied sheet whenever the
    // argument is left out.
    if (masterSheet) w.m_masterSheet = std::move(masterSheet);
    if (periodTable) w.m_periodTable = std::move(periodTable);
    if (excelZoomPercent) w.m_excelZoomPercent = *excelZoomPercent;
    return w;
}

// --- annual targets ----------------------------------------------------------------------------

DataCenterTargetPeriod DataCenterTargetPeriod::fromJson(const Json &json)
{
    DataCenterTargetPeriod p;
    p.m_id = readInt(json, "id");
    // No value marks a top-level period; childrenOf compares this optional directly.
    p.m_parentId = readNullableInt(json, "parentId");
    p.m_periodType = readText(json, "periodType");
    p.m_label = readText(json, "label");
    p.m_targetValue = readText(json, "targetValue");
    p.m_manualOverride = flag(json, "manualOverride");
    p.m_locked = flag(json, "locked");
    p.m_version = readInt(json, "version", 1);
    return p;
}

DataCenterAnnualTargetPlan DataCenterAnnualTargetPlan::fromJson(const Json &json)
{
    DataCenterAnnualTargetPlan p;
    p.m_id = readInt(json, "id");
    p.m_taskNo = readText(json, "taskNo");
    p.m_title = readText(json, "title");
    p.m_productionScopeName = readText(json, "productionScopeName");
    p.m_fieldName = readText(json, "fieldName");
    p.m_unit = readText(json, "unit");
    p.m_targetYear = readInt(json, "targetYear");
    p.m_annualTargetValue = readText(json, "annualTargetValue");
    // A text zero, since the plan holds its amounts as texts. annualTargetValue is read without
    // such a fallback.
    p.m_undistributedValue = readText(json, "undistributedValue", QStringLiteral("0"));
    p.m_allocationMethod = readText(json, "allocationMethod", QStringLiteral("EQUAL_MONTHS"));
    p.m_status = readText(json, "status", QStringLiteral("PENDING"));
    p.m_version = readInt(json, "version", 1);
    p.m_note = readText(json, "note");
    p.m_returnComment = readText(json, "returnComment");
    // Periods of all levels arrive in one list; their nesting comes from parentId alone.
    p.m_periods = records<DataCenterTargetPeriod>(json, "periods");
    return p;
}

// Scans all periods on each call and returns copies, so the result may outlive the plan. It holds
// direct children only; a deeper level needs another call with the id of a child.
QList<DataCenterTargetPeriod> DataCenterAnnualTargetPlan::childrenOf(std::optional<qint64> parentId) const
{
    QList<DataCenterTargetPeriod> out;
    for (const DataCenterTargetPeriod &p : m_periods) {
        // Compares two optionals: two empty ones are equal, and an empty one never equals a
        // number. With periods 1 and 2 without a parent and 5 under 1, std::nullopt gives 1 and 2,
        // parent 1 gives 5, and parent 5 or 0 gives an empty list.
        if (p.parentId() == parentId) out.push_back(p);
    }
    return out;
}

DataCenterAnnualTargetPlanList DataCenterAnnualTargetPlanList::fromJson(const Json &json)
{
    DataCenterAnnualTargetPlanList l;
    // The fallback is worked out from the local clock on each call, used or not. The same JSON
    // without a year can therefore give a different record after the turn of the year.
    l.m_targetYear = readInt(json, "targetYear", QDate::currentDate().year());
    l.m_plans = records<DataCenterAnnualTargetPlan>(json, "plans");
    l.m_canFill = flag(json, "canFill");
    l.m_canReview = flag(json, "canReview");
    return l;
}

} // namespace tavik
