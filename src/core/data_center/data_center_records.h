/*
 * Declares value types with read-only accessors: an instance gets its contents from fromJson, a
 * constructor or a copying method, and apart from assignment nothing public alters it in place.
 * The workspace holds the table, sheet, period table, forms and preferences; apart from it, the
 * plan list holds plans and these hold periods. The two row types keep their contents behind a
 * shared pointer to const data, while the other classes hold their members directly. Equality goes
 * by value at each level, so comparing two workspaces can reach down to single cells.
 */
#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The records in which the data center holds what the backend sends: the workspace of one site,
// domain, scope, date and shift, the scopes and the annual target plans. fromJson never fails on a
// missing key; it fails (JsonParseError) only when a value that must be a list is not one. Lists
// are implicitly shared, so copyWith never copies the rows themselves.
namespace tavik {

// One value of a raw row, tied to its column by the field id. The value is text whatever the type
// of the field, so converting it is left to the caller. There are no setters: a changed cell is
// built anew and put in place through DataCenterRow::copyWith.
class DataCenterCell {
public:
    DataCenterCell() = default;
    // Takes the text by value and moves it in, so a temporary is not copied. When replacing a
    // cell, pass on its old id and version, or the lock counter is lost.
    DataCenterCell(qint64 id, qint64 fieldId, QString value, qint64 version)
        : m_id(id), m_fieldId(fieldId), m_value(std::move(value)), m_version(version) {}
    static DataCenterCell fromJson(const Json &json);
    Json toJson() const;

    qint64 id() const { return m_id; }
    qint64 fieldId() const { return m_fieldId; }
    const QString &value() const { return m_value; }
    // The optimistic-lock counter, sent back as "baseVersion".
    qint64 version() const { return m_version; }

    // Includes the id and version, so two cells with the same text but versions 3 and 4 are
    // unequal.
    bool operator==(const DataCenterCell &) const = default;

private:
    qint64 m_id = 0;
    qint64 m_fieldId = 0;
    QString m_value;
    qint64 m_version = 0;
};

// One column of the smart table.
class DataCenterField {
public:
    static DataCenterField fromJson(const Json &json);
    Json toJson() const;

    qint64 id() const { return m_id; }
    const QString &key() const { return m_key; }
    const QString &name() const { return m_name; }
    const QString &type() const { return m_type; }
    const QString &unit() const { return m_unit; }
    const QString &aggregationType() const { return m_aggregationType; }
    const QStringList &options() const { return m_options; }
    const QString &formula() const { return m_formula; }
    qint64 decimalScale() const { return m_decimalScale; }
    qint64 width() const { return m_width; }
    bool required() const { return m_required; }
    bool formVisible() const { return m_formVisible; }
    bool visualVisible() const { return m_visualVisible; }
    bool dashboardVisible() const { return m_dashboardVisible; }
    qint64 displayOrder() const { return m_displayOrder; }
    bool progressVisible() const { return m_progressVisible; }
    bool targetTaskRequired() const { return m_targetTaskRequired; }
    const QString &targetMode() const { return m_targetMode; }
    std::optional<qint64> aggregationWeightFieldId() const { return m_aggregationWeightFieldId; }

    // The name, followed by the unit in full-width parentheses when there is one.
    QString label() const;
    // Looks at the type alone, in exactly this spelling. A formula text on a field of another type
    // does not make it a formula field.
    bool isFormula() const { return m_type == QLatin1String("FORMULA"); }

    // Covers layout members such as width and displayOrder too, so a moved or resized column makes
    // two fields unequal.
    bool operator==(const DataCenterField &) const = default;

private:
    qint64 m_id = 0;
    QString m_key;
    QString m_name = QStringLiteral("未命名字段");
    QString m_type = QStringLiteral("TEXT");
    QString m_unit;
    // Belongs with the initial TEXT type above: fromJson chooses SUM for NUMBER only, so changing
    // one of the two initial values calls for a look at the other.
    QString m_aggregationType = QStringLiteral("LATEST");
    QStringList m_options;
    QString m_formula;
    qint64 m_decimalScale = 2;
    qint64 m_width = 150;
    bool m_required = false;
    bool m_formVisible = false;
    bool m_visualVisible = false;
    bool m_dashboardVisible = false;
    qint64 m_displayOrder = 0;
    bool m_progressVisible = false;
    bool m_targetTaskRequired = false;
    QString m_targetMode = QStringLiteral("ACHIEVEMENT");
    // Empty means that no field is named; 0 would count as a field id.
    std::optional<qint64> m_aggregationWeightFieldId;
};

// One raw record row of the master sheet.
class DataCenterRow {
public:
    static DataCenterRow fromJson(const Json &json);
    Json toJson() const;

    // The accessors go through m_d without a null test. That holds from construction on, but
    // moving out of a row leaves its pointer empty, so a moved-from row may only be assigned to or
    // destroyed.
    qint64 id() const { return m_d->m_id; }
    const QString &key() const { return m_d->m_key; }
    qint64 displayOrder() const { return m_d->m_displayOrder; }
    std::optional<qint64> sourceFormId() const { return m_d->m_sourceFormId; }
    const QString &sourceFormName() const { return m_d->m_sourceFormName; }
    const QString &businessDate() const { return m_d->m_businessDate; }
    const QString &shift() const { return m_d->m_shift; }
    const QString &period() const { return m_d->m_period; }
    std::optional<qint64> orgUnitId() const { return m_d->m_orgUnitId; }
    const QString &orgUnitName() const { return m_d->m_orgUnitName; }
    const QString &createdByName() const { return m_d->m_createdByName; }
    // A reference into the shared data, valid as long as some row still holds that data. To keep
    // the list longer, copy it, which is cheap.
    const QList<DataCenterCell> &cells() const { return m_d->m_cells; }

    // The first cell of the field, or nullptr.
    const DataCenterCell *cellFor(qint64 fieldId) const;
    // The same row with another complete cell list; this row and its existing copies keep theirs.
    DataCenterRow copyWith(QList<DataCenterCell> cells) const;

    // Copies of one row share a pointer and are settled by the first test. Otherwise the contents
    // are compared, so rows read separately from equal JSON are equal too. A defaulted operator
    // would compare only the pointers and miss that.
    bool operator==(const DataCenterRow &other) const { return m_d == other.m_d || *m_d == *other.m_d; }

private:
    // Shared, so that copying a row (and a list of rows) copies no texts.
    struct Data {
        qint64 m_id = 0;
        QString m_key;
        qint64 m_displayOrder = 0;
        std::optional<qint64> m_sourceFormId;
        QString m_sourceFormName;
        QString m_businessDate;
        QString m_shift;
        QString m_period;
        std::optional<qint64> m_orgUnitId;
        QString m_orgUnitName;
        QString m_createdByName;
        QList<DataCenterCell> m_cells;

        // Needed by the operator== of the row. Being defaulted, it takes in members added later
        // without further work.
        bool operator==(const Data &) const = default;
    };
    // The data of a default-constructed row. It makes an empty row differ from a filled one in
    // content only, never by a null pointer.
    static const std::shared_ptr<const Data> &empty();
    // Points to const data, so an edit of one row cannot show up in another that shares it. A
    // change needs a new Data, as copyWith makes one.
    std::shared_ptr<const Data> m_d = empty();
};

// The master sheet: its fields and raw rows.
class DataCenterSheet {
public:
    static DataCenterSheet fromJson(const Json &json);
    Json toJson() const;
    // The id, name and counts without the fields and rows themselves. On its own it is not the
    // input of fromJson, which expects such an object under "sheet".
    Json summaryJson() const;

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    bool editable() const { return m_editable; }
    bool structureManageable() const { return m_structureManageable; }
    const QList<DataCenterField> &fields() const { return m_fields; }
    const QList<DataCenterRow> &rows() const { return m_rows; }

    // Keeps the fields and flags. Cells find their column by field id, and nothing checks the new
    // rows against the fields, so the caller has to use ids that exist in this sheet.
    DataCenterSheet copyWith(QList<DataCenterRow> rows) const;

    // Lists are compared element by element, so the same rows in another order make two sheets
    // unequal.
    bool operator==(const DataCenterSheet &) const = default;

private:
    qint64 m_id = 0;
    QString m_name = QStringLiteral("智能总表");
    bool m_editable = false;
    bool m_structureManageable = false;
    QList<DataCenterField> m_fields;
    QList<DataCenterRow> m_rows;
};

// The smart table of a production scope.
class DataCenterTable {
public:
    // Reads the object under "table" when there is one, else the given object.
    static DataCenterTable fromJson(const Json &json);
    Json toJson() const;

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QString &productionScopeName() const { return m_productionScopeName; }
    bool editable() const { return m_editable; }
    bool structureManageable() const { return m_structureManageable; }

    // The names count as well: two tables with the same id but different scope names are unequal.
    bool operator==(const DataCenterTable &) const = default;

private:
    qint64 m_id = 0;
    QString m_name = QStringLiteral("智能总表");
    QString m_description;
    QString m_productionScopeName = QStringLiteral("当前车间");
    bool m_editable = false;
    bool m_structureManageable = false;
};

// One value of a period row with an optional target. Unlike DataCenterCell it has neither an id
// nor a version; within its row it is found by the field id alone.
class DataCenterPeriodCell {
public:
    DataCenterPeriodCell() = default;
    // Takes all the members at once, so a cell without a target passes two empty texts and
    // std::nullopt. Passing 0 instead would give it a target of its own.
    DataCenterPeriodCell(qint64 fieldId, QString value, QString targetValue,
                         std::optional<qint64> targetCompletionPercent, QString targetStatus)
        : m_fieldId(fieldId), m_value(std::move(value)), m_targetValue(std::move(targetValue)),
          m_targetCompletionPercent(targetCompletionPercent), m_targetStatus(std::move(targetStatus)) {}
    static DataCenterPeriodCell fromJson(const Json &json);
    Json toJson() const;

    qint64 fieldId() const { return m_fieldId; }
    const QString &value() const { return m_value; }
    const QString &targetValue() const { return m_targetValue; }
    std::optional<qint64> targetCompletionPercent() const { return m_targetCompletionPercent; }
    const QString &targetStatus() const { return m_targetStatus; }
    // Whether the cell carries any target figure.
    bool hasTarget() const
    {
        // The optional is tested for presence and not for its number: 0 percent with both texts
        // empty still counts as a target. One of the three parts is enough.
        return !m_targetValue.isEmpty() || m_targetCompletionPercent || !m_targetStatus.isEmpty();
    }

    bool operator==(const DataCenterPeriodCell &) const = default;

private:
    qint64 m_fieldId = 0;
    QString m_value;
    QString m_targetValue;
    std::optional<qint64> m_targetCompletionPercent;
    QString m_targetStatus;
};

// One node of the period summary tree.
class DataCenterPeriodRow {
public:
    static DataCenterPeriodRow fromJson(const Json &json);
    Json toJson() const;

    const QString &key() const { return m_d->m_key; }
    const QString &label() const { return m_d->m_label; }
    const QString &subtitle() const { return m_d->m_subtitle; }
    const QString &rowType() const { return m_d->m_rowType; }
    const QString &targetPeriod() const { return m_d->m_targetPeriod; }
    const QString &targetDate() const { return m_d->m_targetDate; }
    const QString &targetShift() const { return m_d->m_targetShift; }
    std::optional<qint64> targetOrgUnitId() const { return m_d->m_targetOrgUnitId; }
    qint64 expected() const { return m_d->m_expected; }
    qint64 submitted() const { return m_d->m_submitted; }
    qint64 completionPercent() const { return m_d->m_completionPercent; }
    const QStringList &missingFields() const { return m_d->m_missingFields; }
    const QList<DataCenterPeriodCell> &cells() const { return m_d->m_cells; }
    const QString &parentKey() const { return m_d->m_parentKey; }
    qint64 depth() const { return m_d->m_depth; }
    bool expandable() const { return m_d->m_expandable; }

    // Gives nullptr when the node has no cell for the field, so test the result before use.
    const DataCenterPeriodCell *cellFor(qint64 fieldId) const;
    // Only the row type "YEAR" counts, in exactly this spelling. Depth and the expandable flag
    // play no part.
    bool isSummary() const { return m_d->m_rowType == QLatin1String("YEAR"); }

    // The same node with new figures.
    DataCenterPeriodRow withFigures(qint64 expected, qint64 submitted, qint64 completionPercent,
                                    QStringList missingFields, QList<DataCenterPeriodCell> cells) const;

    // Calling withFigures with unchanged figures gives a new pointer but an equal row, which the
    // second comparison finds.
    bool operator==(const DataCenterPeriodRow &other) const { return m_d == other.m_d || *m_d == *other.m_d; }

private:
    // Shared, so that copying a row (and a list of rows) copies no texts.
    struct Data {
        QString m_key;
        QString m_label;
        QString m_subtitle;
        QString m_rowType;
        QString m_targetPeriod;
        QString m_targetDate;
        QString m_targetShift;
        std::optional<qint64> m_targetOrgUnitId;
        // An empty node is 0 of 0 with 0 percent. No percentage is divided out here, so an
        // expected count of 0 needs no special case.
        qint64 m_expected = 0;
        qint64 m_submitted = 0;
        qint64 m_completionPercent = 0;
        QStringList m_missingFields;
        QList<DataCenterPeriodCell> m_cells;
        QString m_parentKey;
        qint64 m_depth = 0;
        bool m_expandable = false;

        bool operator==(const Data &) const = default;
    };
    static const std::shared_ptr<const Data> &empty();
    // Keeps the rule of DataCenterRow: set from construction on, and the contents do not change
    // once a row holds them.
    std::shared_ptr<const Data> m_d = empty();
};

// The period summary tree of the workspace.
class DataCenterPeriodTable {
public:
    static DataCenterPeriodTable fromJson(const Json &json);
    Json toJson() const;

    const QString &period() const { return m_period; }
    const QString &anchorDate() const { return m_anchorDate; }
    const QString &rangeStart() const { return m_rangeStart; }
    const QString &rangeEnd() const { return m_rangeEnd; }
    const QString &shift() const { return m_shift; }
    std::optional<qint64> orgUnitId() const { return m_orgUnitId; }
    const QString &orgUnitName() const { return m_orgUnitName; }
    const QString &summaryLabel() const { return m_summaryLabel; }
    const QList<DataCenterPeriodRow> &rows() const { return m_rows; }
    const QStringList &defaultExpandedKeys() const { return m_defaultExpandedKeys; }

    // The same period, range and labels over another complete row list. Rows taken over from the
    // old list still share their data with it.
    DataCenterPeriodTable copyWith(QList<DataCenterPeriodRow> rows) const;

    bool operator==(const DataCenterPeriodTable &) const = default;

private:
    // SHIFT here and DAY below are also the initial values of DataCenterWorkspace, so a default
    // table and a default workspace agree on both.
    QString m_period = QStringLiteral("SHIFT");
    QString m_anchorDate;
    QString m_rangeStart;
    QString m_rangeEnd;
    QString m_shift = QStringLiteral("DAY");
    std::optional<qint64> m_orgUnitId;
    QString m_orgUnitName;
    QString m_summaryLabel = QStringLiteral("当前范围汇总");
    QList<DataCenterPeriodRow> m_rows;
    QStringList m_defaultExpandedKeys;
};

// One production scope of a site and domain.
class DataCenterScope {
public:
    // Scopes are only read, so there is no counterpart that writes one.
    static DataCenterScope fromJson(const Json &json);

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    // The aggregate of all areas of the site.
    bool allScope() const { return m_allScope; }

    bool operator==(const DataCenterScope &) const = default;

private:
    qint64 m_id = 0;
    QString m_name = QStringLiteral("未命名区域");
    bool m_allScope = false;
};

// One input of a collection form. It carries two ids, mappingId and smartFieldId, read from
// separate keys and not interchangeable.
class DataCenterFormField {
public:
    static DataCenterFormField fromJson(const Json &json);
    Json toJson() const;

    qint64 mappingId() const { return m_mappingId; }
    qint64 smartFieldId() const { return m_smartFieldId; }
    const QString &key() const { return m_key; }
    const QString &name() const { return m_name; }
    const QString &type() const { return m_type; }
    const QString &unit() const { return m_unit; }
    bool required() const { return m_required; }
    bool editable() const { return m_editable; }
    bool primarySource() const { return m_primarySource; }
    const QString &helpText() const { return m_helpText; }
    const QString &defaultValue() const { return m_defaultValue; }

    bool operator==(const DataCenterFormField &) const = default;

private:
    qint64 m_mappingId = 0;
    qint64 m_smartFieldId = 0;
    QString m_key;
    QString m_name;
    QString m_type = QStringLiteral("TEXT");
    QString m_unit;
    bool m_required = false;
    bool m_editable = false;
    bool m_primarySource = false;
    QString m_helpText;
    QString m_defaultValue;
};

// A form with its inputs and its progress counts. It has no copying method, so new counts arrive
// only with a newly read form.
class DataCenterCollectionForm {
public:
    static DataCenterCollectionForm fromJson(const Json &json);
    Json toJson() const;

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QString &frequency() const { return m_frequency; }
    qint64 version() const { return m_version; }
    qint64 expected() const { return m_expected; }
    qint64 submitted() const { return m_submitted; }
    qint64 completionPercent() const { return m_completionPercent; }
    const QString &latestStatus() const { return m_latestStatus; }
    const QList<DataCenterFormField> &fields() const { return m_fields; }

    bool operator==(const DataCenterCollectionForm &) const = default;

private:
    qint64 m_id = 0;
    QString m_name = QStringLiteral("未命名收集表");
    QString m_description;
    QString m_frequency = QStringLiteral("ON_DEMAND");
    // Starts at 1, as in fromJson, while the version of a cell starts at 0.
    qint64 m_version = 1;
    qint64 m_expected = 0;
    qint64 m_submitted = 0;
    qint64 m_completionPercent = 0;
    QString m_latestStatus;
    QList<DataCenterFormField> m_fields;
};

// One dashboard card per field.
class DataCenterVisualPreference {
public:
    static DataCenterVisualPreference fromJson(const Json &json);
    Json toJson() const;

    qint64 smartFieldId() const { return m_smartFieldId; }
    const QString &fieldName() const { return m_fieldName; }
    const QString &unit() const { return m_unit; }
    const QString &visualizationType() const { return m_visualizationType; }
    const QString &visualizationSize() const { return m_visualizationSize; }
    bool administratorDefaultVisible() const { return m_administratorDefaultVisible; }
    qint64 administratorDefaultOrder() const { return m_administratorDefaultOrder; }
    bool visible() const { return m_visible; }
    qint64 displayOrder() const { return m_displayOrder; }
    bool personalOverride() const { return m_personalOverride; }
    // May be empty, which means that no personal size is recorded. No accessor combines the two
    // sizes, so a caller that needs the effective one has to fall back to visualizationSize
    // itself.
    const QString &personalVisualizationSize() const { return m_personalVisualizationSize; }

    // A personal choice: the given flag or the current one, the given size, else the current
    // personal size, else the card's size; marked as a personal override.
    DataCenterVisualPreference copyWith(std::optional<bool> visible = std::nullopt,
                                        std::optional<QString> size = std::nullopt) const;

    bool operator==(const DataCenterVisualPreference &) const = default;

private:
    qint64 m_smartFieldId = 0;
    QString m_fieldName;
    QString m_unit;
    QString m_visualizationType = QStringLiteral("VALUE");
    QString m_visualizationSize = QStringLiteral("MEDIUM");
    bool m_administratorDefaultVisible = false;
    qint64 m_administratorDefaultOrder = 0;
    bool m_visible = false;
    qint64 m_displayOrder = 0;
    bool m_personalOverride = false;
    QString m_personalVisualizationSize;
};

// The reply of the workspace query.
class DataCenterWorkspace {
public:
    static DataCenterWorkspace fromJson(const Json &json);
    // Uses the nesting that fromJson reads, so the result can be read in again. The raw
    // linkedBusiness object goes out as it was stored.
    Json toJson() const;

    qint64 siteId() const { return m_siteId; }
    const QString &domain() const { return m_domain; }
    std::optional<qint64> productionScopeId() const { return m_productionScopeId; }
    const QString &businessDate() const { return m_businessDate; }
    const QString &shift() const { return m_shift; }
    const QString &period() const { return m_period; }
    // The table, the sheet and the period table can each be missing on their own. Test before
    // dereferencing; having one says nothing about the other two.
    const std::optional<DataCenterTable> &table() const { return m_table; }
    const std::optional<DataCenterSheet> &masterSheet() const { return m_masterSheet; }
    const std::optional<DataCenterPeriodTable> &periodTable() const { return m_periodTable; }
    const QList<DataCenterCollectionForm> &collectionForms() const { return m_collectionForms; }
    const QList<DataCenterVisualPreference> &visualPreferences() const { return m_visualPreferences; }
    // A JSON object, in the backend's key order.
    const Json &linkedBusiness() const { return m_linkedBusiness; }
    qint64 excelZoomPercent() const { return m_excelZoomPercent; }
    bool aggregateScope() const { return m_aggregateScope; }

    // Arguments go by position: to set only the zoom, call copyWith(std::nullopt, std::nullopt,
    // 120). The zoom is stored as given, without a range check.
    DataCenterWorkspace copyWith(std::optional<DataCenterSheet> masterSheet = std::nullopt,
                                 std::optional<DataCenterPeriodTable> periodTable = std::nullopt,
                                 std::optional<qint64> excelZoomPercent = std::nullopt) const;

    // Takes in the zoom and the raw linkedBusiness, so a changed zoom alone makes two workspaces
    // unequal. Rows that still share their data are settled by pointer, which shortens the
    // comparison with a lightly edited copy.
    bool operator==(const DataCenterWorkspace &) const = default;

private:
    qint64 m_siteId = 0;
    QString m_domain = QStringLiteral("PLANT");
    std::optional<qint64> m_productionScopeId;
    QString m_businessDate;
    QString m_shift = QStringLiteral("DAY");
    QString m_period = QStringLiteral("SHIFT");
    std::optional<DataCenterTable> m_table;
    std::optional<DataCenterSheet> m_masterSheet;
    std::optional<DataCenterPeriodTable> m_periodTable;
    QList<DataCenterCollectionForm> m_collectionForms;
    QList<DataCenterVisualPreference> m_visualPreferences;
    // An empty object and not null, so toJson writes an object even when nothing has been read.
    Json m_linkedBusiness = Json::object();
    qint64 m_excelZoomPercent = 100;
    bool m_aggregateScope = false;
};

// One node in the breakdown of an annual plan, linked upwards by parentId. It knows nothing of its
// children; DataCenterAnnualTargetPlan::childrenOf finds them.
class DataCenterTargetPeriod {
public:
    static DataCenterTargetPeriod fromJson(const Json &json);

    qint64 id() const { return m_id; }
    std::optional<qint64> parentId() const { return m_parentId; }
    // "MONTH", "WEEK" or "DAY".
    const QString &periodType() const { return m_periodType; }
    const QString &label() const { return m_label; }
    // Decimal text; empty while unallocated.
    const QString &targetValue() const { return m_targetValue; }
    bool manualOverride() const { return m_manualOverride; }
    bool locked() const { return m_locked; }
    qint64 version() const { return m_version; }

    // Compares targetValue as text, so "10" and "10.0" are different values here.
    bool operator==(const DataCenterTargetPeriod &) const = default;

private:
    qint64 m_id = 0;
    std::optional<qint64> m_parentId;
    QString m_periodType;
    QString m_label;
    QString m_targetValue;
    bool m_manualOverride = false;
    bool m_locked = false;
    qint64 m_version = 1;
};

// An annual target with its breakdown into periods. It has neither toJson nor a copying method, so
// a changed plan has to be read anew from JSON.
class DataCenterAnnualTargetPlan {
public:
    static DataCenterAnnualTargetPlan fromJson(const Json &json);

    qint64 id() const { return m_id; }
    const QString &taskNo() const { return m_taskNo; }
    const QString &title() const { return m_title; }
    const QString &productionScopeName() const { return m_productionScopeName; }
    const QString &fieldName() const { return m_fieldName; }
    const QString &unit() const { return m_unit; }
    qint64 targetYear() const { return m_targetYear; }
    // This and undistributedValue are texts, so convert them before calculating or comparing
    // amounts.
    const QString &annualTargetValue() const { return m_annualTargetValue; }
    const QString &undistributedValue() const { return m_undistributedValue; }
    const QString &allocationMethod() const { return m_allocationMethod; }
    const QString &status() const { return m_status; }
    qint64 version() const { return m_version; }
    const QString &note() const { return m_note; }
    const QString &returnComment() const { return m_returnComment; }
    const QList<DataCenterTargetPeriod> &periods() const { return m_periods; }

    // The periods whose parent id equals the given one, in list order.
    QList<DataCenterTargetPeriod> childrenOf(std::optional<qint64> parentId) const;

    bool operator==(const DataCenterAnnualTargetPlan &) const = default;

private:
    qint64 m_id = 0;
    QString m_taskNo;
    QString m_title;
    QString m_productionScopeName;
    QString m_fieldName;
    QString m_unit;
    // Starts at 0. The fallback to the current year exists only in the fromJson of the plan list,
    // not for a single plan.
    qint64 m_targetYear = 0;
    QString m_annualTargetValue;
    QString m_undistributedValue = QStringLiteral("0");
    QString m_allocationMethod = QStringLiteral("EQUAL_MONTHS");
    QString m_status = QStringLiteral("PENDING");
    qint64 m_version = 1;
    QString m_note;
    QString m_returnComment;
    QList<DataCenterTargetPeriod> m_periods;
};

// The plans listed for one year, with the two flags canFill and canReview. The flags apply to the
// list as a whole, as the plans carry none of their own.
class DataCenterAnnualTargetPlanList {
public:
    static DataCenterAnnualTargetPlanList fromJson(const Json &json);

    // The current local year when the reply names none.
    qint64 targetYear() const { return m_targetYear; }
    const QList<DataCenterAnnualTargetPlan> &plans() const { return m_plans; }
    bool canFill() const { return m_canFill; }
    bool canReview() const { return m_canReview; }

    bool operator==(const DataCenterAnnualTargetPlanList &) const = default;

private:
    // A default-constructed list has 0 here and not the current year, so it does not equal one
    // read from an object without keys.
    qint64 m_targetYear = 0;
    QList<DataCenterAnnualTargetPlan> m_plans;
    bool m_canFill = false;
    bool m_canReview = false;
};

// The two views of the data center's right pane.
enum class DataCenterDisplayMode { excel, visualization };

} // namespace tavik
