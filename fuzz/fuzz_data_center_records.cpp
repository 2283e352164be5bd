// Arbitrary bytes through the JSON parser into the data-center records: reading may only fail
// with JsonParseError; a workspace written back reads as an equal one; and the indexed period
// recompute equals the plain transcription, before and after one cell edit fed back as the
// controller does.
#include "core/data_center/data_center_records.h"
#include "core/data_center/period_table_recompute.h"
#include "core/json/json.h"
#include "../tests/support/data_center/period_recompute_transcription.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace tavik;

namespace {

template <typename Record>
void read(const Json &value)
{
    try {
        (void)Record::fromJson(value);
    } catch (const JsonParseError &) {
    }
}

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void recompute(const DataCenterWorkspace &w)
{
    if (!w.masterSheet() || !w.periodTable()) return;
    DataCenterSheet sheet = *w.masterSheet();
    PeriodTableRecompute indexed;
    auto table = indexed.refresh(w.periodTable(), sheet);
    if (!table || !(*table == *testsupport::PeriodRecomputeTranscription::refresh(w.periodTable(), sheet)))
        fail("indexed recompute differs from the transcription");
    if (sheet.rows().isEmpty()) return;
    // One cell edit: the first cell of the last row, or a new cell of the first field.
    QList<DataCenterRow> rows = sheet.rows();
    DataCenterRow &row = rows.last();
    QList<DataCenterCell> cells = row.cells();
    if (!cells.isEmpty()) cells[0] = DataCenterCell(cells[0].id(), cells[0].fieldId(), QStringLiteral("1,5"), 1);
    else if (!sheet.fields().isEmpty()) cells.push_back(DataCenterCell(0, sheet.fields().first().id(), QStringLiteral("2"), 0));
    row = row.copyWith(cells);
    sheet = sheet.copyWith(rows);
    const auto edited = indexed.refresh(table, sheet);
    if (!edited || !(*edited == *testsupport::PeriodRecomputeTranscription::refresh(table, sheet)))
        fail("recompute after an edit differs from the transcription");
}

void readAll(const Json &v)
{
    read<DataCenterScope>(v);
    read<DataCenterAnnualTargetPlanList>(v);
    read<DataCenterAnnualTargetPlan>(v);
    read<DataCenterTargetPeriod>(v);
    read<DataCenterCollectionForm>(v);
    read<DataCenterVisualPreference>(v);
    read<DataCenterPeriodRow>(v);
    read<DataCenterRow>(v);
    try {
        const DataCenterWorkspace w = DataCenterWorkspace::fromJson(v);
        const DataCenterWorkspace back = DataCenterWorkspace::fromJson(w.toJson());
        if (!(back == w)) fail("workspace changed through toJson and fromJson");
        recompute(w);
    } catch (const JsonParseError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json root;
    try {
        root = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        return 0;
    }
    readAll(root);
    if (root.is_object() || root.is_array()) {
        for (const Json &child : root) {
            if (child.is_object()) readAll(child);
        }
    }
    return 0;
}
