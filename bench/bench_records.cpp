// Reading an equipment list reply of 5,000 objects (about 5 MB) into records, beside the JSON
// decoding of the same text alone.

#include "core/api/records/equipment_records.h"
#include "core/api/records/record_reading.h"
#include "core/json/json.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavik;

namespace {

// Measures what turning a list reply into records costs on top of decoding its JSON. One text is
// built on first use and shared by three benchmarks: one decodes it, one decodes it and reads the
// records, and one reads records from a value decoded beforehand. The second minus the first
// should come near the third, which gives a check on the figures.
constexpr int kEquipmentCount = 5000;

std::string equipmentListText()
{
    // The lambda runs once, on the first call; later calls copy the finished text. The library may
    // enter a benchmark function several times while it settles the iteration count, so this saves
    // rebuilding 5,000 objects.
    static const std::string text = [] {
        Json list = Json::array();
        const char *statuses[] = {"RUNNING", "STOPPED", "MAINTENANCE", "RETIRED"};
        for (int i = 0; i < kEquipmentCount; ++i) {
            Json e = Json::object();
            e["id"] = 100000 + i;
            e["code"] = "EQ-" + std::to_string(2024000 + i);
            e["name"] = "颚式破碎机 PE-600 第" + std::to_string(i) + "号机组（主破碎线）";
            e["equipmentType"] = "破碎设备";
            e["workshop"] = "破碎车间" + std::to_string(i % 12);
            e["usageLocation"] = "北矿区一号选厂 / 粗碎工段 / 一号线入口平台东侧";
            e["status"] = statuses[i % 4];
            e["archiveType"] = i % 7 == 0 ? "SPARE_PART" : "EQUIPMENT";
            e["archiveApprovalStatus"] = i % 11 == 0 ? "PENDING" : "APPROVED";
            e["siteId"] = 1 + i % 5;
            e["siteName"] = "北矿区";
            Json location = Json::object();
            location["id"] = 3000 + i % 200;
            // 200 is a multiple of 5, so a location id keeps the same site throughout: i = 7 and i
            // = 207 both give location 3007 at site 3.
            location["siteId"] = 1 + i % 5;
            location["siteName"] = "北矿区";
            location["code"] = "LOC-" + std::to_string(i % 200);
            location["type"] = "AREA";
            location["name"] = "粗碎工段" + std::to_string(i % 200);
            location["pathCode"] = "/北矿区/一号选厂/粗碎工段/" + std::to_string(i % 200);
            e["currentLocation"] = location;
            e["mobilityType"] = i % 3 == 0 ? "MOBILE" : "FIXED";
            e["model"] = "PE-600x900 颚式破碎机 加强型 电机功率 75kW 处理能力 50-180t/h";
            e["manufacturer"] = "上海重型机器厂有限公司（矿山机械事业部）";
            // The aliases mix plain strings, an object and an empty string, so reading them has to
            // cope with each shape.
            e["aliases"] = Json::array({"一号破碎机", Json{{"aliasName", "主破"}}, "PE600-" + std::to_string(i), ""});
            e["catalogMaterialId"] = 900000 + i;
            e["coverImageUrl"] = "/api/v1/files/equipment/" + std::to_string(100000 + i)
                                 + "/cover-photo-taken-on-site-by-maintenance-team.jpg";
            // Decoding has to pass through this long text whether or not a record takes the field.
            e["remarkForListing"] = "设备运行正常，定期检查润滑情况，注意衬板磨损，每月更换一次润滑脂，"
                                    "检修记录见维修工单。本字段不被列表读取。";
            list.push_back(std::move(e));
        }
        return dumpJson(list);
    }();
    return text;
}

void BM_DecodeOnly(benchmark::State &state)
{
    const std::string text = equipmentListText();
    for (auto _ : state) {
        // The value is destroyed at the end of each pass, so freeing it is part of the time.
        Json value = parseJson(text);
        benchmark::DoNotOptimize(value);
    }
    // The product needs 64 bits: at about 5 MB a pass, some 430 passes exceed the range of a
    // 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

void BM_DecodeAndReadRecords(benchmark::State &state)
{
    const std::string text = equipmentListText();
    for (auto _ : state) {
        const QList<EquipmentSummary> records = recordread::listReply<EquipmentSummary>(parseJson(text));
        // Lost records would make the reading look faster, so a wrong count marks the run as an
        // error.
        if (records.size() != kEquipmentCount) state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReadRecordsFromDecoded(benchmark::State &state)
{
    // Decoded once outside the loop and const, so each pass reads the same unchanged value.
    const Json value = parseJson(equipmentListText());
    for (auto _ : state) {
        const QList<EquipmentSummary> records = recordread::listReply<EquipmentSummary>(value);
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEquipmentCount);
}

} // namespace

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsFromDecoded)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
