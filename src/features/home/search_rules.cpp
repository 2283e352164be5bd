#include "features/home/search_rules.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/json/json.h"

#include <QHash>
#include <QUrl>

#include <memory>
#include <vector>

namespace tavik::search {

namespace {

struct Read {
    std::optional<Json> reply;
    std::optional<QString> failure; // none for a success
    bool refused = false;           // a 403: the user may not search this group
};

QCoro::Task<Read> read(ApiClient *api, QString path)
{
    Read r;
    try {
        Json reply = co_await api->getJson(path);
        r.reply = std::move(reply);
    } catch (const ApiException &e) {
        r.failure = e.message();
        r.refused = e.statusCode() == 403;
    } catch (...) {
        r.failure = failureText(std::current_exception());
    }
    co_return r;
}

template <typename Record>
QList<Record> parseList(const Json &reply)
{
    if (!reply.is_array())
        throw JsonParseError(JsonParseError::Kind::Type, QString(), QStringLiteral("返回数据不是列表"));
    QList<Record> out;
    out.reserve(qsizetype(reply.size()));
    for (const Json &element : reply) out.append(Record::fromJson(element));
    return out;
}

QString joinItems(const QString &head, const auto &items)
{
    QString text = head;
    for (const auto &item : items) {
        text += QLatin1Char(' ');
        text += item.materialName;
    }
    return text;
}

} // namespace

bool matches(const QString &needle, const QString &text)
{
    // Compared without lower-casing a copy of every text.
    return text.contains(needle, Qt::CaseInsensitive);
}

QString maintenanceMatchText(const MaintenanceOrderSummary &o)
{
    return o.orderNo + QLatin1Char(' ') + o.title + QLatin1Char(' ') + o.description + QLatin1Char(' ') +
           o.equipmentName.value_or(QString());
}

QString warehouseMatchText(const WarehouseOrderSummary &o)
{
    return joinItems(o.orderNo + QLatin1Char(' ') + o.remark.value_or(QString()) + QLatin1Char(' ') + o.requesterName,
                     o.items);
}

QString procurementMatchText(const ProcurementRequestSummary &r)
{
    return joinItems(r.requestNo + QLatin1Char(' ') + r.reason.value_or(QString()) + QLatin1Char(' ') + r.requesterName,
                     r.items);
}

namespace {

// The merged orders as pointers into the lists: no record is copied.
QList<const MaintenanceOrderSummary *> mergedOrders(const QList<QList<MaintenanceOrderSummary>> &lists)
{
    QList<const MaintenanceOrderSummary *> out;
    QHash<qint64, qsizetype> place;
    qsizetype total = 0;
    for (const auto &list : lists) total += list.size();
    out.reserve(total);
    place.reserve(total);
    for (const auto &list : lists)
        for (const MaintenanceOrderSummary &o : list) {
            const auto it = place.constFind(o.id);
            if (it == place.cend()) {
                place.insert(o.id, out.size());
                out.append(&o);
            } else {
                out[*it] = &o;
            }
        }
    return out;
}

} // namespace

QList<MaintenanceOrderSummary> mergeMaintenance(const QList<QList<MaintenanceOrderSummary>> &lists)
{
    QList<MaintenanceOrderSummary> out;
    for (const MaintenanceOrderSummary *o : mergedOrders(lists)) out.append(*o);
    return out;
}

QString archiveTypeLabel(const QString &archiveType)
{
    if (archiveType == QLatin1String("EQUIPMENT")) return QStringLiteral("设备");
    if (archiveType == QLatin1String("SPARE_PART")) return QStringLiteral("备件");
    if (archiveType == QLatin1String("CONSUMABLE")) return QStringLiteral("耗材");
    return QStringLiteral("物料");
}

SearchOutcome assemble(const QString &needle, const SearchRecords &records)
{
    SearchOutcome out;
    if (records.equipment)
        for (const EquipmentSummary &e : *records.equipment) {
            out.hits.append({HitKind::Equipment, int(out.equipment.size()), QStringLiteral("precision_manufacturing"),
                             archiveTypeLabel(e.archiveType), e.name, e.code + QStringLiteral(" · ") + e.workshop});
            out.equipment.append(e);
        }
    if (records.materials)
        for (const MaterialSummary &m : *records.materials) {
            const QString detail = m.specification && !m.specification->isEmpty() ? *m.specification : m.category;
            out.hits.append({HitKind::Material, int(out.materials.size()),
                             m.archiveType == QLatin1String("CONSUMABLE") ? QStringLiteral("local_fire_department")
                                                                           : QStringLiteral("inventory_2"),
                             archiveTypeLabel(m.archiveType), m.name, m.code + QStringLiteral(" · ") + detail});
            out.materials.append(m);
        }
    if (records.maintenance)
        for (const MaintenanceOrderSummary *merged : mergedOrders(*records.maintenance)) {
            const MaintenanceOrderSummary &o = *merged;
            if (!matches(needle, maintenanceMatchText(o))) continue;
            out.hits.append({HitKind::MaintenanceOrder, int(out.maintenance.size()), QStringLiteral("build_circle"),
                             QStringLiteral("维修工单"), o.title,
                             o.orderNo + QStringLiteral(" · ") + o.equipmentName.value_or(QStringLiteral("非固定设备"))});
            out.maintenance.append(o);
        }
    if (records.warehouse)
        for (const WarehouseOrderSummary &o : *records.warehouse) {
            if (!matches(needle, warehouseMatchText(o))) continue;
            out.hits.append({HitKind::WarehouseOrder, int(out.warehouse.size()), QStringLiteral("warehouse"),
                             QStringLiteral("仓库工单"), o.orderNo,
                             QString::number(o.items.size()) + QStringLiteral(" 项物料 · ") + o.requesterName});
            out.warehouse.append(o);
        }
    if (records.procurement)
        for (const ProcurementRequestSummary &r : *records.procurement) {
            if (!matches(needle, procurementMatchText(r))) continue;
            out.hits.append({HitKind::ProcurementRequest, int(out.procurement.size()), QStringLiteral("shopping_bag"),
                             QStringLiteral("采购单"), r.requestNo,
                             QString::number(r.items.size()) + QStringLiteral(" 项采购内容 · ") + r.requesterName});
            out.procurement.append(r);
        }
    return out;
}

QStringList searchPaths(const QString &query)
{
    const QString q = QString::fromLatin1(QUrl::toPercentEncoding(query)).replace(QStringLiteral("%20"), QStringLiteral("+"));
    return {QStringLiteral("/api/v1/equipment?keyword=") + q,
            QStringLiteral("/api/v1/warehouse/materials?keyword=") + q,
            QStringLiteral("/api/v1/maintenance-orders/task-hall"),
            QStringLiteral("/api/v1/maintenance-orders/mine"),
            QStringLiteral("/api/v1/maintenance-orders/completed"),
            QStringLiteral("/api/v1/warehouse/orders"),
            QStringLiteral("/api/v1/procurement/requests")};
}

QCoro::Task<SearchOutcome> run(ApiClient *api, QString query)
{
    const QStringList paths = searchPaths(query);
    std::vector<QCoro::Task<Read>> tasks;
    for (const QString &path : paths) tasks.push_back(read(api, path));
    QList<Read> reads;
    for (auto &task : tasks) {
        Read r = co_await std::move(task);
        reads.append(std::move(r));
    }

    // A failed read leaves its group out: silently when the user may not read it.
    std::optional<QString> firstFailure;
    std::optional<QString> shownFailure;
    int failedReads = 0;
    const auto noteFailure = [&](const QString &text, bool refused) {
        if (!firstFailure) firstFailure = text;
        if (!refused && !shownFailure) shownFailure = text;
    };
    const auto group = [&](std::initializer_list<int> indexes, auto parse) {
        for (int i : indexes)
            if (reads[i].failure) {
                failedReads += int(indexes.size());
                noteFailure(*reads[i].failure, reads[i].refused);
                return;
            }
        try {
            parse();
        } catch (...) {
            failedReads += int(indexes.size());
            noteFailure(failureText(std::current_exception()), false);
        }
    };
    SearchRecords records;
    group({0}, [&] { records.equipment = parseList<EquipmentSummary>(*reads[0].reply); });
    group({1}, [&] { records.materials = parseList<MaterialSummary>(*reads[1].reply); });
    group({2, 3, 4}, [&] {
        records.maintenance = QList<QList<MaintenanceOrderSummary>>{parseList<MaintenanceOrderSummary>(*reads[2].reply),
                                                                    parseList<MaintenanceOrderSummary>(*reads[3].reply),
                                                                    parseList<MaintenanceOrderSummary>(*reads[4].reply)};
    });
    group({5}, [&] { records.warehouse = parseList<WarehouseOrderSummary>(*reads[5].reply); });
    group({6}, [&] { records.procurement = parseList<ProcurementRequestSummary>(*reads[6].reply); });

    if (failedReads == int(reads.size())) {
        SearchOutcome failed;
        failed.failure = firstFailure;
        co_return failed;
    }
    SearchOutcome out = assemble(query.toLower(), records);
    if (shownFailure) out.partialNote = QStringLiteral("部分内容未能加载：%1").arg(*shownFailure);
    co_return out;
}

} // namespace tavik::search
