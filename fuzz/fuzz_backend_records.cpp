// Arbitrary bytes through JSON decoding into every backend record reader. A reader may only
// refuse with JsonParseError; anything else (another exception, a sanitizer report) is a crash.
// A work-feed post that reads must also read back, equal, from what toJson wrote.

#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/record_reading.h"
#include "core/api/records/warehouse_records.h"
#include "core/api/records/work_feed_records.h"
#include "core/json/json.h"
#include "core/reports/report_records.h"
#include "core/reports/report_wording.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavik;

namespace {

// Every reader gets a try block of its own, so one refusal does not keep the next reader from
// seeing the same value. The record is dropped; only the reading counts.
template <typename Record>
void tryRead(const Json &value)
{
    try {
        (void)Record::fromJson(value);
    } catch (const JsonParseError &) {
    }
}

// The same for a whole array, read through listReply instead of one record's fromJson.
template <typename Record>
void tryReadList(const Json &value)
{
    try {
        (void)recordread::listReply<Record>(value);
    } catch (const JsonParseError &) {
    }
}

void checkWorkFeedRoundTrip(const Json &value)
{
    // Optional, so that the record outlives the try block that fills it.
    std::optional<WorkFeedItem> first;
    try {
        first = WorkFeedItem::fromJson(value);
    } catch (const JsonParseError &) {
        // A refused value leaves no record to write, so there is nothing to compare.
        return;
    }
    // Not caught: what toJson wrote must always read again.
    const Json written = first->toJson();
    // Goes through text, not just the Json value, so dumpJson and parseJson take part in the round
    // trip.
    const WorkFeedItem second = WorkFeedItem::fromJson(parseJson(dumpJson(written)));
    // Both comparisons are needed. A field that toJson leaves out is missing from both texts, so
    // only == can show the loss; a field that == passes over can only show in the texts.
    if (!(second == *first) || dumpJson(second.toJson()) != dumpJson(written)) {
        std::fprintf(stderr, "work-feed round trip differs:\n%s\n", dumpJson(written).c_str());
        // Aborting makes libFuzzer report a crash and keep the input that led here.
        std::abort();
    }
}

// The value format and the time wording take whatever a report holds.
void checkReportTexts(const Json &value)
{
    try {
        const ReportMetric metric = ReportMetric::fromJson(value);
        (void)metric.formattedValue();
    } catch (const JsonParseError &) {
    }
    // The type check comes first because get<std::string>() throws on other types, and no try
    // block surrounds this line.
    if (value.is_string()) (void)reportwording::timeText(toQString(value.get<std::string>()));
}

// Offers one value to every reader, whatever its shape, since nothing in the input says which
// record it is meant to be. A new record type is covered only once it is added here.
void feed(const Json &value)
{
    tryRead<BusinessLocationSummary>(value);
    tryRead<EquipmentSummary>(value);
    tryRead<EquipmentOperatingMetrics>(value);
    tryRead<EquipmentImageSummary>(value);
    tryRead<EquipmentManualSummary>(value);
    tryRead<EquipmentAliasSummary>(value);
    tryRead<EquipmentUnitStatus>(value);
    tryRead<MaintenanceHistoryItem>(value);
    tryRead<BusinessLocationHistory>(value);
    tryRead<ArchiveRecordSummary>(value);
    tryRead<EquipmentDetail>(value);
    tryRead<MaterialSummary>(value);
    tryRead<StockSummary>(value);
    tryRead<WarehouseSummary>(value);
    tryRead<WarehouseDashboard>(value);
    tryRead<WarehouseOrderItemSummary>(value);
    tryRead<WarehouseOrderSummary>(value);
    tryRead<InventoryLedgerSummary>(value);
    tryRead<ProcurementPrice>(value);
    tryRead<ProcurementRequestItemSummary>(value);
    tryRead<ProcurementEventSummary>(value);
    tryRead<ProcurementRequestSummary>(value);
    tryRead<ProcurementDashboard>(value);
    tryRead<NewMaterialRequestSummary>(value);
    tryRead<MaintenanceCommentSummary>(value);
    tryRead<MaintenanceUpdateSummary>(value);
    tryRead<MaintenanceOrderSummary>(value);
    tryRead<MaintenanceAutomationRuleSummary>(value);
    tryRead<BusinessLocationOption>(value);
    tryRead<EquipmentSiteOption>(value);
    tryRead<EquipmentMasterOption>(value);
    tryRead<EquipmentLocationOption>(value);
    tryRead<EquipmentArchiveOptions>(value);
    tryRead<UserSummary>(value);
    tryRead<ArchiveStockLocation>(value);
    tryRead<ArchiveProcurementLine>(value);
    tryRead<ArchiveProcurementOverview>(value);
    tryRead<EquipmentProcurementMaterial>(value);
    tryRead<WorkFeedComment>(value);
    tryRead<WorkFeedSocial>(value);
    // Takes the place of tryRead for WorkFeedItem, as the check begins with the same guarded read.
    checkWorkFeedRoundTrip(value);
    tryRead<ReportOverview>(value);
    tryRead<ReportTemplate>(value);
    tryRead<ReportSummary>(value);
    tryRead<ReportDetail>(value);
    tryRead<ReportGroup>(value);
    tryRead<ReportMetric>(value);
    tryRead<ReportMetricDetail>(value);
    tryRead<ReportFormulaVersion>(value);
    tryRead<ReportSource>(value);
    checkReportTexts(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json value;
    try {
        // The size is passed along because the fuzzer's bytes have no terminating zero and may
        // contain zeros.
        value = parseJson(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonParseError &) {
        // Bytes that are not JSON are an ordinary outcome, not a finding.
        return 0;
    }
    feed(value);
    if (value.is_array()) {
        // Goes one level down only: [[1]] feeds [[1]] and then [1], but never the bare 1.
        for (const Json &element : value) feed(element);
        tryReadList<EquipmentSummary>(value);
        tryReadList<WorkFeedItem>(value);
        tryReadList<ReportTemplate>(value);
        tryReadList<ReportSummary>(value);
        tryReadList<ReportSource>(value);
    }
    return 0;
}
