/*
 * Supplies sample backend replies as JSON text and pairs each with the reader that must accept it.
 * A test looks up a case by record name or walks the whole list, parses the text with json,
 * optionally changes one key with edited, and passes the result to the reader, which reports a bad
 * record by throwing. The samples share ids, such as material 900 and equipment 101, so they
 * describe one consistent set of data. Changing a value here affects each test that compares
 * against it.
 */
#pragma once

// Valid JSON for every backend record, a reader per record name, and a helper that edits one
// key (also inside nested objects and lists) so that tables can break a fixture in one place.

#include "core/api/records/archive_procurement_records.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/maintenance_records.h"
#include "core/api/records/option_records.h"
#include "core/api/records/procurement_records.h"
#include "core/api/records/warehouse_records.h"
#include "core/api/records/work_feed_records.h"
#include "core/json/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace fixtures {

using tavik::Json;

// Parses anew on each call, so a caller may change the result without touching the fixture text.
inline Json json(const char *text) { return tavik::parseJson(std::string_view(text)); }

// The raw string ends at the first closing parenthesis followed by a double quote, so no JSON
// value in these fixtures may contain that pair. As inline variables, the fixtures can be included
// by several test sources without duplicate definitions.
inline const char *kLocation = R"({"id":31,"siteId":2,"siteName":"北矿区","code":"L-31","type":"AREA",
  "name":"破碎车间","pathCode":"/北矿区/破碎车间"})";

// The aliases list deliberately covers two shapes, a plain string and an object with aliasName, so
// keep both when editing. currentLocation also leaves out code and type, which kLocation has.
inline const char *kEquipmentSummary = R"({"id":101,"code":"EQ-0101","name":"颚式破碎机","equipmentType":"破碎设备",
  "workshop":"破碎车间","usageLocation":"一号线","status":"RUNNING","archiveType":"EQUIPMENT",
  "archiveApprovalStatus":"APPROVED","siteId":2,"siteName":"北矿区",
  "currentLocation":{"id":31,"siteId":2,"name":"破碎车间","pathCode":"/北矿区/破碎车间"},
  "mobilityType":"FIXED","model":"PE-600","manufacturer":"重机厂","aliases":["一号破碎机",{"aliasName":"主破"}],
  "catalogMaterialId":900,"coverImageUrl":"/files/eq101.jpg"})";

// Its times come in several forms: UTC with Z, an offset of +08:00, a date alone in relatedAt, and
// a space-separated time without a zone in effectiveAt. Aliases here are objects with id and name,
// unlike those in kEquipmentSummary. homeLocation gives its path under "path", while
// installationLocation has none, and endedAt is null for a stay that has not ended.
inline const char *kEquipmentDetail = R"({"id":101,"code":"EQ-0101","name":"颚式破碎机","equipmentType":"破碎设备",
  "workshop":"破碎车间","status":"RUNNING","siteId":2,"model":"PE-600","catalogMaterialId":900,
  "technicalParameters":"600x900","lubricantRequirements":"锂基脂","maintenanceCycle":"30天",
  "installationPosition":"一号线入口","manualUrl":"/files/m.pdf","operationVideoUrl":"/files/v.mp4",
  "archiveRemark":"备注","equipmentCategoryId":5,"workshopId":6,"usageLocationId":7,
  "aliases":[{"id":1,"name":"主破"}],
  "images":[{"id":11,"imageUrl":"/img/11.jpg","imageKind":"STORAGE_LOCATION","addedByName":"张三","addedById":4,
             "addedAt":"2024-05-01T08:30:00Z"}],
  "manuals":[{"id":21,"fileUrl":"/files/21.pdf","fileName":"手册.pdf","fileSizeBytes":2048,"contentType":"application/pdf",
              "description":"维修手册","uploadedByName":"李四","uploadedById":5,"uploadedAt":"2024-05-02T09:00:00Z"}],
  "maintenanceHistory":[{"orderId":301,"orderNo":"WO-301","title":"更换衬板","priority":"HIGH","status":"COMPLETED",
                         "createdAt":"2024-04-01T10:00:00Z"}],
  "relatedArchives":[{"materialId":900,"equipmentId":101,"code":"M-900","name":"衬板","specification":"锰钢",
                      "unit":"块","archiveType":"SPARE_PART","relatedAt":"2024-03-01"}],
  "sameModelUnits":[{"id":102,"code":"EQ-0102","name":"颚式破碎机二号","status":"STOPPED","workshop":"破碎车间",
                     "current":false}],
  "operatingMetrics":{"metricType":"ENGINEERING_HOURS","totalHours":1200.5,"monthHours":80,"todayHours":6.5,
                      "lastRecordedAt":"2024-05-03T18:00:00+08:00"},
  "homeLocation":{"id":31,"siteId":2,"name":"破碎车间","path":"/北矿区/破碎车间"},
  "installationLocation":{"id":32,"siteId":2,"name":"一号线"},
  "locationHistory":[{"id":41,"fromLocationId":30,"fromLocationName":"仓库","toLocationId":31,"toLocationName":"破碎车间",
                      "movementType":"MOVE","effectiveAt":"2024-01-05 08:00:00","endedAt":null,"remark":"调拨"}]})";

// The null equipmentId goes with a record that is a material: materialId is the id that is set.
inline const char *kArchiveRecord = R"({"materialId":900,"equipmentId":null,"code":"M-900","name":"衬板",
  "specification":"锰钢","unit":"块","archiveType":"SPARE_PART","archiveApprovalStatus":"PENDING"})";

inline const char *kMaterial = R"({"id":900,"siteId":2,"siteName":"北矿区","code":"M-900","name":"衬板",
  "specification":"锰钢","category":"备件","unit":"块","archiveType":"SPARE_PART","archiveApprovalStatus":"APPROVED",
  "aliases":["颚板"],"minimumStock":4,"equipmentId":101,"archiveCategoryId":3})";

// The quantities agree: 10.5 available plus 1.5 reserved gives 12, and lowStock is false because
// the stock is above the minimum of 4. The halves exercise fractional amounts, and specification
// is present but null.
inline const char *kStock = R"({"warehouseId":1,"warehouseName":"中心仓","materialId":900,"materialCode":"M-900",
  "materialName":"衬板","specification":null,"category":"备件","unit":"块","quantity":12,"availableQuantity":10.5,
  "minimumStock":4,"lowStock":false,"siteId":2,"reservedQuantity":1.5})";

inline const char *kWarehouse = R"({"id":1,"siteId":2,"siteName":"北矿区","code":"WH-1","name":"中心仓"})";

// The counts are whole numbers while dieselQuantity has a fraction, so a reader that took it as an
// integer would lose the half.
inline const char *kWarehouseDashboard = R"({"warehouseCount":3,"stockSkuCount":120,"lowStockCount":4,
  "pendingApprovalCount":2,"pendingExecutionCount":1,"dieselQuantity":5300.5})";

// An order still awaiting approval, hence the null executorId and approvedQuantity.
// targetWarehouseId is null as well, since this outbound order names only a source.
// maintenanceOrderId 301 is the order in kMaintenanceOrder.
inline const char *kWarehouseOrder = R"({"id":501,"siteId":2,"siteName":"北矿区","orderNo":"WO-501","type":"OUTBOUND",
  "status":"PENDING_APPROVAL","maintenanceOrderId":301,"maintenanceOrderNo":"MO-301","sourceWarehouseId":1,
  "sourceWarehouseName":"中心仓","targetWarehouseId":null,"requesterId":7,"requesterName":"王五","remark":"急用",
  "executorId":null,"createdAt":"2024-05-04T07:00:00Z",
  "items":[{"id":601,"materialId":900,"materialCode":"M-900","materialName":"衬板","unit":"块","equipmentId":101,
            "equipmentName":"颚式破碎机","requestedQuantity":2,"approvedQuantity":null,"specification":"锰钢"}]})";

// The delta is signed: 12 before, -2 for the issue, 10 after. Keep the three in step when changing
// one.
inline const char *kLedger = R"({"id":701,"materialId":900,"materialName":"衬板","type":"OUTBOUND","delta":-2,
  "beforeQuantity":12,"afterQuantity":10,"createdAt":"2024-05-04T08:00:00Z"})";

// The full form of a price. The price entries nested in kProcurementRequest and kOverview carry
// only unitPrice and purchasedAt.
inline const char *kPrice = R"({"unitPrice":350.5,"supplierName":"重机厂","purchasedQuantity":10,"currencyCode":"CNY",
  "purchaseOrderNo":"PO-1","purchasedAt":"2024-02-01"})";

// Covers nesting two lists deep, so a path such as "items/0/priceHistory/0/unitPrice" reaches the
// inner price. The two shipping dates differ in form: loadingDate is a date alone and
// estimatedArrivalDate a full UTC time. approvedAt is null and pendingArchiveNames is an empty
// list, which are different cases for a reader.
inline const char *kProcurementRequest = R"({"id":801,"requestNo":"PR-801","status":"IN_TRANSIT","urgency":"URGENT",
  "siteId":2,"siteName":"北矿区","requesterId":7,"requesterName":"王五","purchaserId":8,"purchaserName":"赵六",
  "procurementChannel":"OVERSEAS","shippingMode":"SEA","vesselName":"远洋一号","loadingDate":"2024-05-01",
  "estimatedArrivalDate":"2024-06-01T00:00:00Z","archiveApprovalBlocked":false,"pendingArchiveNames":[],
  "createdAt":"2024-04-20T08:00:00Z","submittedAt":"2024-04-20T09:00:00Z","approvedAt":null,
  "items":[{"id":811,"materialId":900,"materialCode":"M-900","materialName":"衬板","unit":"块","requestedQuantity":10,
            "approvedQuantity":8,"actualUnitPrice":360,"currencyCode":"USD","archiveApprovalStatus":"APPROVED",
            "archiveType":"SPARE_PART",
            "priceHistory":[{"unitPrice":350.5,"purchasedAt":"2024-02-01"}]}],
  "events":[{"id":1,"eventType":"SUBMITTED","title":"提交申请","actorName":"王五","actorId":7,
             "occurredAt":"2024-04-20T09:00:00Z"}]})";

// Each count has a different value, 2 to 9, so a test that compares the fields can tell when two
// keys are swapped.
inline const char *kProcurementDashboard = R"({"draftItemCount":2,"pendingApprovalCount":3,"pendingPurchaseCount":4,
  "purchasingCount":5,"transportCount":6,"inboundPendingCount":7,"completedCount":8,"pendingMaterialRequestCount":9})";

// The second alias is the number 2, so the list holds an entry that is not a string. Related
// archives use materialCode and materialName here, where kEquipmentDetail has code and name.
inline const char *kNewMaterialRequest = R"({"id":901,"siteId":2,"requesterId":7,"requesterName":"王五","name":"新型衬板",
  "specification":"高锰钢","category":"备件","unit":"块","reason":"替换旧型号","status":"PENDING",
  "archiveType":"SPARE_PART","aliases":["衬板B",2],"createdAt":"2024-05-01T08:00:00Z",
  "relatedArchives":[{"materialId":900,"materialCode":"M-900","materialName":"衬板","unit":"块"}]})";

// Comments sit inside updates, so "updates/0/comments/0/content" is the deepest text to edit.
// imageUrls in the update is an empty list, while issueImageUrls on the order has one entry.
inline const char *kMaintenanceOrder = R"({"id":301,"orderNo":"MO-301","siteId":2,"siteName":"北矿区","equipmentId":101,
  "publisherId":7,"publisherName":"王五","title":"更换衬板","description":"衬板磨损","issueImageUrls":["/img/1.jpg"],
  "priority":"HIGH","assignmentMode":"TASK_HALL","status":"IN_PROGRESS","equipmentName":"颚式破碎机",
  "equipmentCode":"EQ-0101","assigneeId":9,"assigneeName":"孙七","createdAt":"2024-05-01T08:00:00Z",
  "occurrenceLocationId":31,"occurrenceLocationPath":"/北矿区/破碎车间",
  "updates":[{"id":321,"authorId":9,"authorName":"孙七","content":"已拆下旧衬板","imageUrls":[],"likeCount":2,
              "likedByCurrentUser":true,"createdAt":"2024-05-01T10:00:00Z",
              "comments":[{"id":331,"authorId":7,"authorName":"王五","content":"辛苦","createdAt":"2024-05-01T10:05:00Z"}]}]})";

inline const char *kAutomationRule = R"({"id":401,"siteId":2,"siteName":"北矿区","ruleName":"月度润滑","taskType":"LUBRICATION",
  "equipmentId":101,"equipmentCode":"EQ-0101","equipmentName":"颚式破碎机","description":"加注润滑脂","priority":"NORMAL",
  "assignmentMode":"DIRECT","assigneeId":9,"assigneeName":"孙七","intervalDays":30,"nextRunAt":"2024-06-01T00:00:00Z",
  "lastRunAt":"2024-05-01T00:00:00Z","lastOrderId":301,"active":true,"createdAt":"2024-01-01T00:00:00Z"})";

// One capability is the string "true" and the others are JSON booleans, so the valid fixture
// itself covers both spellings.
inline const char *kLocationOption = R"({"id":31,"siteId":2,"name":"破碎车间","displayPath":"北矿区 / 破碎车间",
  "accessible":true,"active":true,"type":"AREA","depth":2,
  "capabilities":{"equipment":true,"mobileMachinery":"true","attendance":false}})";

// The location belongs to the workshop through workshopId 6, so both ids have to change together.
// The workshop entry has no userDefined key, unlike the category and the location.
inline const char *kArchiveOptions = R"({"site":{"id":2,"code":"N","name":"北矿区"},"numberingRule":"EQ-{seq}",
  "categories":[{"id":5,"code":"CRUSH","name":"破碎设备","userDefined":true}],
  "workshops":[{"id":6,"code":"WS-1","name":"破碎车间"}],
  "locations":[{"id":7,"code":"LINE-1","name":"一号线","workshopId":6,"userDefined":true}]})";

inline const char *kUser = R"({"id":9,"displayName":"孙七","siteId":2,"role":"MAINTENANCE_WORKER"})";

// The totals fit together: 40 received less 28 issued leaves 12 in stock, and 12 less 2 reserved
// leaves 10 available, the same figures as in the single stock location. actualQuantity is null
// and procurementHistory is empty, while activeProcurements refers to request 801 and item 811 of
// kProcurementRequest.
inline const char *kOverview = R"({"materialId":900,"materialCode":"M-900","materialName":"衬板","specification":"锰钢",
  "unit":"块","totalStock":12,"availableStock":10,"totalInbound":40,"totalIssued":28,"minimumStock":4,"reservedStock":2,
  "stockLocations":[{"warehouseId":1,"warehouseName":"中心仓","quantity":12,"availableQuantity":10,"reservedQuantity":2}],
  "recentPrices":[{"unitPrice":350.5,"purchasedAt":"2024-02-01"}],
  "activeProcurements":[{"requestId":801,"itemId":811,"requestNo":"PR-801","status":"IN_TRANSIT","urgency":"URGENT",
                         "requestedQuantity":10,"approvedQuantity":8,"actualQuantity":null,"shippingMode":"SEA",
                         "estimatedArrivalDate":"2024-06-01","createdAt":"2024-04-20T08:00:00Z",
                         "latestEventTitle":"已发运","latestEventAt":"2024-05-02T00:00:00Z"}],
  "procurementHistory":[]})";

inline const char *kEquipmentMaterial = R"({"materialId":900,"materialCode":"M-900","materialName":"衬板",
  "specification":"锰钢","unit":"块","latestPrice":350.5,"latestSupplier":"重机厂","archiveType":"SPARE_PART",
  "equipmentId":101,"relatedAt":"2024-03-01","replacementCount":3,"latestReplacedAt":"2024-04-01T00:00:00Z",
  "latestPurchasedAt":"2024-02-01"})";

// currentProgressIndex counts from zero: 2 selects the third of the four steps, which agrees with
// statusLabel. likeCount 2 matches the two names listed. occurredAt has six fractional digits,
// more than the milliseconds a QDateTime holds.
inline const char *kWorkFeedItem = R"({"sourceType":"MAINTENANCE","sourceId":301,"categories":["MAINTENANCE"],
  "siteId":2,"siteName":"北矿区","referenceNo":"MO-301","businessType":"REPAIR","title":"更换衬板","summary":"衬板磨损",
  "status":"IN_PROGRESS","statusLabel":"维修中","statusGroup":"IN_PROGRESS","urgencyLabel":"紧急","actorName":"孙七",
  "actorRole":"MAINTENANCE_WORKER","occurredAt":"2024-05-01T10:00:00.123456Z","itemCount":1,
  "imageUrls":["/img/1.jpg"],"subjectId":101,"subjectName":"颚式破碎机","subjectCode":"EQ-0101",
  "keyFacts":["设备：颚式破碎机","优先级：高"],"progressSteps":["发布","接单","维修","确认"],"currentProgressIndex":2,
  "latestUpdate":"已拆下旧衬板",
  "social":{"likeCount":2,"likedByCurrentUser":true,"likedByNames":["王五","赵六"],
            "comments":[{"id":331,"authorId":7,"authorName":"王五","content":"辛苦","createdAt":"2024-05-01T10:05:00Z"}]}})";

using Reader = std::function<void(const Json &)>;

// Gives the differently typed fromJson functions one common signature, so they fit in a single
// list. The record itself is dropped: returning without an exception is the whole result, and
// field values need tests of their own.
template <typename Record>
Reader readerOf()
{
    return [](const Json &j) { (void)Record::fromJson(j); };
}

// Every strict and lenient record: its name, its reader and a valid fixture.
struct RecordCase {
    // The lookup key for recordCase, kept equal to the record's type name.
    const char *name;
    Reader read;
    // Points to unparsed text, so a caller runs it through json before handing it to read.
    const char *fixture;
};

inline const QList<RecordCase> &allRecords()
{
    using namespace tavik;
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. A new record needs a line here, or tests that walk the list will pass it by.
    static const QList<RecordCase> cases = {
        {"BusinessLocationSummary", readerOf<BusinessLocationSummary>(), kLocation},
        {"EquipmentSummary", readerOf<EquipmentSummary>(), kEquipmentSummary},
        {"EquipmentDetail", readerOf<EquipmentDetail>(), kEquipmentDetail},
        {"ArchiveRecordSummary", readerOf<ArchiveRecordSummary>(), kArchiveRecord},
        {"MaterialSummary", readerOf<MaterialSummary>(), kMaterial},
        {"StockSummary", readerOf<StockSummary>(), kStock},
        {"WarehouseSummary", readerOf<WarehouseSummary>(), kWarehouse},
        {"WarehouseDashboard", readerOf<WarehouseDashboard>(), kWarehouseDashboard},
        {"WarehouseOrderSummary", readerOf<WarehouseOrderSummary>(), kWarehouseOrder},
        {"InventoryLedgerSummary", readerOf<InventoryLedgerSummary>(), kLedger},
        {"ProcurementPrice", readerOf<ProcurementPrice>(), kPrice},
        {"ProcurementRequestSummary", readerOf<ProcurementRequestSummary>(), kProcurementRequest},
        {"ProcurementDashboard", readerOf<ProcurementDashboard>(), kProcurementDashboard},
        {"NewMaterialRequestSummary", readerOf<NewMaterialRequestSummary>(), kNewMaterialRequest},
        {"MaintenanceOrderSummary", readerOf<MaintenanceOrderSummary>(), kMaintenanceOrder},
        {"MaintenanceAutomationRuleSummary", readerOf<MaintenanceAutomationRuleSummary>(), kAutomationRule},
        {"BusinessLocationOption", readerOf<BusinessLocationOption>(), kLocationOption},
        {"EquipmentArchiveOptions", readerOf<EquipmentArchiveOptions>(), kArchiveOptions},
        {"UserSummary", readerOf<UserSummary>(), kUser},
        {"ArchiveProcurementOverview", readerOf<ArchiveProcurementOverview>(), kOverview},
        {"EquipmentProcurementMaterial", readerOf<EquipmentProcurementMaterial>(), kEquipmentMaterial},
        {"WorkFeedItem", readerOf<WorkFeedItem>(), kWorkFeedItem},
    };
    return cases;
}

// Finds a case by its exact, case-sensitive name in a linear search, which is enough for a list
// this short.
inline const RecordCase &recordCase(const QString &name)
{
    for (const RecordCase &c : allRecords())
        if (QString::fromLatin1(c.name) == name) return c;
    // A misspelt name in a test table stops the whole run at once, and because qFatal does not
    // return, no fallback case is needed.
    qFatal("no record fixture named %s", qPrintable(name));
}

// The value at a slash-separated path ("items/0/unit"); the last step names the key to edit.
// With `value` absent the key is removed.
inline Json edited(Json root, const QString &path, const std::optional<Json> &value)
{
    // For "items/0/unit" the steps are "items", "0" and "unit". The loop walks the first two and
    // leaves node at the first item, whose unit is then changed.
    const QStringList steps = path.split(QLatin1Char('/'));
    // root is the function's own copy, so the caller's JSON stays as it was and the pointer
    // remains valid while the steps are followed.
    Json *node = &root;
    // Stops before the last step, since the edit needs the parent of the key. With a single step
    // the loop does not run and node stays at the root.
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        bool isIndex = false;
        const int index = steps[i].toInt(&isIndex);
        // A step that reads as a number is taken as a list index. at throws for a missing key or
        // an index past the end, so a wrong path fails instead of quietly creating new branches.
        node = isIndex ? &node->at(size_t(index)) : &node->at(steps[i].toStdString());
    }
    const std::string key = steps.last().toStdString();
    // An absent value and a JSON null differ: std::nullopt removes the key, while Json(nullptr)
    // keeps it and sets it to null. Assigning creates a key that is not there yet, and erasing a
    // missing one changes nothing. The parent must be an object, so a path cannot end in a list
    // index.
    if (value) (*node)[key] = *value;
    else node->erase(key);
    return root;
}

} // namespace fixtures
