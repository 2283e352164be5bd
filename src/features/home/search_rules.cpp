/*
 * Searches seven backend lists for one query and turns the answers into a single list of hits.
 * run() starts the seven reads, collects them in path order, parses them in five groups and hands
 * the groups that succeeded to assemble(). The backend filters equipment and materials by the
 * query; the maintenance, warehouse and procurement orders are filtered here by FoldedMatcher. The
 * outcome holds the lists it was given plus the places of the matching orders, and each hit
 * carries an index that leads back to its record. The path order, the group indexes in run() and
 * the field order of the match texts have to agree with each other.
 */
#include "features/home/search_rules.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/json/json.h"
#include "l10n/template_text.h"

#include <QHash>
#include <QStringBuilder>
#include <QUrl>
#include <QVarLengthArray>

#include <memory>
#include <vector>

namespace tavik::search {

namespace {

// After read() exactly one of reply and failure is set, so a missing failure is enough to
// dereference the reply.
struct Read {
    std::optional<Json> reply;
    std::optional<QString> failure; // none for a success
    bool refused = false;           // a 403: the user may not search this group
};

// Turns every exception into a failure, so awaiting one read in run() cannot throw and abandon the
// others. The path is taken by value because a coroutine keeps its own copy across the suspension,
// while a reference could dangle.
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

// All or nothing: a reply that is no array, or an exception from a single element, leaves by
// throwing, and the group in run() then has no records at all.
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

// Puts a space before each name, so a record without items yields the head unchanged.
// FoldedMatcher::withItems() builds the same sequence and has to change together with this.
QString joinItems(const QString &head, const auto &items)
{
    QString text = head;
    for (const auto &item : items) {
        text += QLatin1Char(' ');
        text += item.materialName;
    }
    return text;
}

// The case folding of every UTF-16 unit outside the surrogates, made once: the folding of
// QString's case-insensitive comparison, at the price of one lookup per unit. Beside it, one
// bit per unit that folding changes (or that is a surrogate): 8 KiB that stay in the cache,
// where the table would not for the scattered units of Chinese text.
struct FoldTable {
    FoldTable() : folded(std::make_unique<char16_t[]>(0x10000))
    {
        // The counter is wider than 16 bits on purpose: a char16_t would wrap from 0xFFFF to 0 and
        // the loop would never end.
        for (char32_t u = 0; u < 0x10000; ++u) {
            const bool surrogate = QChar::isSurrogate(u);
            folded[u] = surrogate ? char16_t(u) : char16_t(QChar::toCaseFolded(u));
            // The upper bits choose the word, the lower six the bit. 'A' (0x41) folds to 'a', so
            // bit 1 of word 1 is set; 'a' folds to itself and stays unmarked. Surrogates are
            // marked too, which sends them off the fast path in appendFolded().
            if (surrogate || folded[u] != u) changes[u >> 6] |= quint64(1) << (u & 63);
        }
    }
    bool changed(char16_t c) const { return (changes[c >> 6] >> (c & 63)) & 1; }

    std::unique_ptr<char16_t[]> folded;
    quint64 changes[0x10000 / 64] = {};
};

// Built on the first call and only read afterwards; the language makes the initialisation of a
// local static thread-safe.
const FoldTable &foldTable()
{
    static const FoldTable table;
    return table;
}

using FoldedText = QVarLengthArray<char16_t, 512>;

// A folded pair of surrogates stays a pair, so the folded text is as long as the text.
void appendFolded(FoldedText &out, QStringView text)
{
    const FoldTable &table = foldTable();
    const char16_t *from = text.utf16();
    const qsizetype n = text.size();
    const qsizetype at = out.size();
    // Resized before data() is taken, since growing may move the buffer and leave an earlier
    // pointer dangling.
    out.resize(at + n);
    char16_t *to = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        if (!table.changed(c)) {
            to[i] = c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(from[i + 1])) {
            // Halves of a pair have no folding of their own, so the whole character is folded and
            // split again: U+10400 (D801 DC00) folds to U+10428 (D801 DC28). The second half is
            // written here as well, hence the extra step of i.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, from[i + 1]));
            to[i] = QChar::highSurrogate(folded);
            to[++i] = QChar::lowSurrogate(folded);
        } else {
            // An unpaired surrogate also ends up here; the table maps it to itself.
            to[i] = table.folded[c];
        }
    }
}

// Finds what matches() finds in a record's match text, without making that text or folding it:
// the fields are copied into one reused buffer, joined by single spaces as in the match text;
// the units that fold to the needle's first folded unit are found by a plain search, and only
// there is the text folded and compared. A needle that begins with a surrogate is left to
// QString.
class FoldedMatcher {
public:
    // Keeps a reference to the needle, so the string must outlive the matcher. The folding and the
    // list of first units are made once here and serve every record.
    explicit FoldedMatcher(const QString &needle) : m_needle(needle)
    {
        appendFolded(m_folded, needle);
        // The empty test comes first because front() needs an element. An empty needle goes to
        // QString, which finds it in every text.
        m_exact = m_folded.isEmpty() || QChar::isSurrogate(m_folded.front());
        if (m_exact) return;
        const FoldTable &table = foldTable();
        const char16_t first = m_folded.front();
        m_firstUnits.append(first);
        // Other units folding to it change under folding: only the marked ones are looked at.
        for (int word = 0; word < 0x10000 / 64; ++word)
            for (quint64 bits = table.changes[word]; bits; bits &= bits - 1) {
                // Each turn takes the lowest set bit, and the loop's step then clears it. For the
                // needle unit 'k', word 1 with bit 11 gives 64 + 11 = 75, 'K', and word 132 with
                // bit 42 gives 8490, the Kelvin sign U+212A; both fold to 'k' and are added.
                const char16_t u = char16_t(word * 64 + qCountTrailingZeroBits(bits));
                if (u != first && !QChar::isSurrogate(u) && table.folded[u] == first) m_firstUnits.append(u);
            }
    }

    // Fields and spaces follow maintenanceMatchText() exactly; a difference would make the result
    // depend on whether the needle begins with a surrogate.
    bool maintenance(const MaintenanceOrderSummary &o)
    {
        if (m_exact) return matches(m_needle, maintenanceMatchText(o));
        m_text.clear();
        add(o.orderNo);
        space();
        add(o.title);
        space();
        add(o.description);
        space();
        // The space before it is added even without a name, as in the match text, so a needle
        // ending in a space finds the same records on both routes.
        if (o.equipmentName) add(*o.equipmentName);
        return found();
    }

    bool warehouse(const WarehouseOrderSummary &o)
    {
        if (m_exact) return matches(m_needle, warehouseMatchText(o));
        return withItems(o.orderNo, o.remark, o.requesterName, o.items);
    }

    bool procurement(const ProcurementRequestSummary &r)
    {
        if (m_exact) return matches(m_needle, procurementMatchText(r));
        return withItems(r.requestNo, r.reason, r.requesterName, r.items);
    }

private:
    void add(QStringView field) { m_text.append(field.utf16(), field.size()); }
    void space() { m_text.append(u' '); }

    // Shared by warehouse orders and procurement requests, whose match texts have the same shape.
    // A missing note still leaves two spaces in a row between number and requester.
    bool withItems(const QString &no, const std::optional<QString> &note, const QString &requester, const auto &items)
    {
        m_text.clear();
        add(no);
        space();
        if (note) add(*note);
        space();
        add(requester);
        for (const auto &item : items) {
            space();
            add(item.materialName);
        }
        return found();
    }

    // Needs m_text filled by the caller. For the needle "pump" and the text "WX-1 Pump", 'p' is
    // found at 8, where only one unit is left, so it fails; 'P' is then found at 5 and the four
    // units match. Candidates are not visited from left to right, which is enough for a yes or no.
    bool found() const
    {
        const QStringView text(m_text.constData(), m_text.size());
        for (const char16_t unit : m_firstUnits)
            for (qsizetype at = text.indexOf(QChar(unit)); at >= 0; at = text.indexOf(QChar(unit), at + 1))
                if (foldsToNeedleAt(at)) return true;
        return false;
    }

    // The text folded from `at` on equals the folded needle; a pair of surrogates folds as one
    // character, also where its second half lies past the needle's length.
    bool foldsToNeedleAt(qsizetype at) const
    {
        const qsizetype length = m_folded.size();
        const qsizetype size = m_text.size();
        // Also the bounds check for the loop below, which reads text[i] for every i under length.
        if (size - at < length) return false;
        const FoldTable &table = foldTable();
        const char16_t *text = m_text.constData() + at;
        const char16_t *needle = m_folded.constData();
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = text[i];
            // Bounded by the end of the text, not by the needle's length: a needle ending in a
            // high half must still see the pair folded as a whole. The step of i then reaches
            // length and the low half is not compared.
            if (QChar::isHighSurrogate(c) && at + i + 1 < size && QChar::isLowSurrogate(text[i + 1])) {
                const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1]));
                if (QChar::highSurrogate(folded) != needle[i]) return false;
                if (++i < length && QChar::lowSurrogate(folded) != needle[i]) return false;
            } else if (table.folded[c] != needle[i]) {
                return false;
            }
        }
        return true;
    }

    const QString &m_needle;
    bool m_exact = false;
    FoldedText m_folded;
    QVarLengthArray<char16_t, 4> m_firstUnits;
    // Refilled for each record, so one matcher cannot serve two threads at once. Clearing keeps
    // the buffer, and long texts do not allocate anew each time.
    FoldedText m_text;
};

} // namespace

bool matches(const QString &needle, const QString &text)
{
    // Compared without lower-casing a copy of every text.
    return text.contains(needle, Qt::CaseInsensitive);
}

// Defines what a search in a maintenance order sees. Because the fields are joined, a needle with
// a space may match across the border of two fields.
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

// The merged orders as places in the lists (list, row): no record is copied.
QList<std::pair<qsizetype, qsizetype>> mergedPlaces(const QList<QList<MaintenanceOrderSummary>> &lists)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    // From order id to its position in out.
    QHash<qint64, qsizetype> place;
    qsizetype total = 0;
    for (const auto &list : lists) total += list.size();
    out.reserve(total);
    place.reserve(total);
    for (qsizetype l = 0; l < lists.size(); ++l)
        for (qsizetype row = 0; row < lists[l].size(); ++row) {
            const qint64 id = lists[l][row].id;
            const auto it = place.constFind(id);
            if (it == place.cend()) {
                place.insert(id, out.size());
                out.append({l, row});
            } else {
                // A later list replaces the record but keeps the position of the first sighting.
                // Ids {7, 9} and {9, 5} give the places (0,0), (1,0), (1,1): order 9 stays second
                // but is read from the second list.
                out[*it] = {l, row};
            }
        }
    return out;
}

} // namespace

// The index counts the matching orders, not the rows of a list. The reference points into this
// outcome's own lists and is valid only while they live unchanged.
const MaintenanceOrderSummary &SearchOutcome::maintenance(qsizetype index) const
{
    const auto [list, row] = maintenancePlaces.at(index);
    return maintenanceLists.at(list).at(row);
}

const WarehouseOrderSummary &SearchOutcome::warehouse(qsizetype index) const
{
    return warehouseList.at(warehousePlaces.at(index));
}

const ProcurementRequestSummary &SearchOutcome::procurement(qsizetype index) const
{
    return procurementList.at(procurementPlaces.at(index));
}

// Same order and same choice among duplicates as the search uses, but with the records copied out.
QList<MaintenanceOrderSummary> mergeMaintenance(const QList<QList<MaintenanceOrderSummary>> &lists)
{
    QList<MaintenanceOrderSummary> out;
    for (const auto &[list, row] : mergedPlaces(lists)) out.append(lists[list][row]);
    return out;
}

// The comparison is case-sensitive, and an unknown type gets the general label.
QString archiveTypeLabel(const QString &archiveType)
{
    if (archiveType == QLatin1String("EQUIPMENT")) return QStringLiteral("设备");
    if (archiveType == QLatin1String("SPARE_PART")) return QStringLiteral("备件");
    if (archiveType == QLatin1String("CONSUMABLE")) return QStringLiteral("耗材");
    return QStringLiteral("物料");
}

SearchOutcome assemble(const QString &needle, const SearchRecords &records)
{
    // Every equipment and material hit of the backend is shown; the found orders stay in the
    // lists read. The lists are shared, not copied. Matched first, so that every list is sized
    // once and no hit is moved while growing.
    SearchOutcome out;
    FoldedMatcher matcher(needle);
    // An absent group is one that could not be loaded; it adds no hits, just like an empty list.
    if (records.maintenance) {
        // The places are rows of these very lists, so the lists must not be sorted or shortened
        // afterwards. Reading through at() keeps the shared data from being detached.
        out.maintenanceLists = *records.maintenance;
        for (const auto &place : mergedPlaces(out.maintenanceLists))
            if (matcher.maintenance(out.maintenanceLists.at(place.first).at(place.second)))
                out.maintenancePlaces.append(place);
    }
    if (records.warehouse) {
        out.warehouseList = *records.warehouse;
        for (qsizetype i = 0; i < out.warehouseList.size(); ++i)
            if (matcher.warehouse(out.warehouseList.at(i))) out.warehousePlaces.append(i);
    }
    if (records.procurement) {
        out.procurementList = *records.procurement;
        for (qsizetype i = 0; i < out.procurementList.size(); ++i)
            if (matcher.procurement(out.procurementList.at(i))) out.procurementPlaces.append(i);
    }
    if (records.equipment) out.equipment = *records.equipment;
    if (records.materials) out.materials = *records.materials;

    out.hits.reserve(out.equipment.size() + out.materials.size() + out.maintenanceCount() + out.warehouseCount() +
                     out.procurementCount());
    const QString dot = QStringLiteral(" · ");
    // The order of these loops is the order of the groups in the result. Each hit's index counts
    // within its own group, starting at 0.
    for (int i = 0; i < out.equipment.size(); ++i) {
        const EquipmentSummary &e = out.equipment.at(i);
        out.hits.append({HitKind::Equipment, i, QStringLiteral("precision_manufacturing"),
                         archiveTypeLabel(e.archiveType), e.name, e.code % dot % e.workshop});
    }
    for (int i = 0; i < out.materials.size(); ++i) {
        const MaterialSummary &m = out.materials.at(i);
        // An empty specification counts as missing, and the category takes its place.
        const QString &detail = m.specification && !m.specification->isEmpty() ? *m.specification : m.category;
        out.hits.append({HitKind::Material, i,
                         m.archiveType == QLatin1String("CONSUMABLE") ? QStringLiteral("local_fire_department")
                                                                       : QStringLiteral("inventory_2"),
                         archiveTypeLabel(m.archiveType), m.name, m.code % dot % detail});
    }
    for (int i = 0; i < out.maintenanceCount(); ++i) {
        const MaintenanceOrderSummary &o = out.maintenance(i);
        out.hits.append({HitKind::MaintenanceOrder, i, QStringLiteral("build_circle"), QStringLiteral("维修工单"), o.title,
                         o.equipmentName ? o.orderNo % dot % *o.equipmentName
                                         : TemplateText::fill(QStringLiteral("%1 · 非固定设备"), o.orderNo)});
    }
    for (int i = 0; i < out.warehouseCount(); ++i) {
        const WarehouseOrderSummary &o = out.warehouse(i);
        out.hits.append({HitKind::WarehouseOrder, i, QStringLiteral("warehouse"), QStringLiteral("仓库工单"), o.orderNo,
                         TemplateText::fill(QStringLiteral("%1 项物料 · %2"), o.items.size(), o.requesterName)});
    }
    for (int i = 0; i < out.procurementCount(); ++i) {
        const ProcurementRequestSummary &r = out.procurement(i);
        out.hits.append({HitKind::ProcurementRequest, i, QStringLiteral("shopping_bag"), QStringLiteral("采购单"),
                         r.requestNo, TemplateText::fill(QStringLiteral("%1 项采购内容 · %2"), r.items.size(), r.requesterName)});
    }
    return out;
}

QStringList searchPaths(const QString &query)
{
    // Only spaces become "+": a plus sign typed by the user is already "%2B" by then. "泵 A+" gives
    // "%E6%B3%B5+A%2B".
    const QString q = QString::fromLatin1(QUrl::toPercentEncoding(query)).replace(QStringLiteral("%20"), QStringLiteral("+"));
    // run() addresses the replies by position, so a path added or moved here changes its group
    // indexes too.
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
    // A QCoro task starts running when it is created, so all reads are under way before the first
    // is awaited.
    for (const QString &path : paths) tasks.push_back(read(api, path));
    QList<Read> reads;
    // Awaited in path order whatever order the replies arrive in, so reads[i] belongs to paths[i].
    for (auto &task : tasks) {
        Read r = co_await std::move(task);
        reads.append(std::move(r));
    }

    // A failed read leaves its group out: silently when the user may not read it.
    std::optional<QString> firstFailure;
    std::optional<QString> shownFailure;
    int failedReads = 0;
    // firstFailure takes any failure and is used when nothing could be loaded; shownFailure passes
    // over refusals and feeds the note on partial results.
    const auto noteFailure = [&](const QString &text, bool refused) {
        if (!firstFailure) firstFailure = text;
        if (!refused && !shownFailure) shownFailure = text;
    };
    const auto group = [&](std::initializer_list<int> indexes, auto parse) {
        for (int i : indexes)
            if (reads[i].failure) {
                // One failed read costs the whole group, so all its reads are counted. If only
                // read 3 fails, the count is 3; it reaches 7 only when all five groups fail (1 + 1
                // + 3 + 1 + 1).
                failedReads += int(indexes.size());
                noteFailure(*reads[i].failure, reads[i].refused);
                return;
            }
        try {
            parse();
        } catch (...) {
            // The field in records is assigned only after parsing has finished, so a throw leaves
            // it empty. An unreadable reply is no refusal and may appear in the note.
            failedReads += int(indexes.size());
            noteFailure(failureText(std::current_exception()), false);
        }
    };
    SearchRecords records;
    group({0}, [&] { records.equipment = parseList<EquipmentSummary>(*reads[0].reply); });
    group({1}, [&] { records.materials = parseList<MaterialSummary>(*reads[1].reply); });
    group({2, 3, 4}, [&] {
        // The order decides between duplicates: an order in several lists is taken from the last,
        // so the completed list wins over the task hall.
        records.maintenance = QList<QList<MaintenanceOrderSummary>>{parseList<MaintenanceOrderSummary>(*reads[2].reply),
                                                                    parseList<MaintenanceOrderSummary>(*reads[3].reply),
                                                                    parseList<MaintenanceOrderSummary>(*reads[4].reply)};
    });
    group({5}, [&] { records.warehouse = parseList<WarehouseOrderSummary>(*reads[5].reply); });
    group({6}, [&] { records.procurement = parseList<ProcurementRequestSummary>(*reads[6].reply); });

    // Tells "nothing could be loaded" from "nothing was found"; the outcome then carries the
    // failure and no hits.
    if (failedReads == int(reads.size())) {
        SearchOutcome failed;
        failed.failure = firstFailure;
        co_return failed;
    }
    // The lower-cased temporary lives until the call returns, which covers the matcher's reference
    // to it.
    SearchOutcome out = assemble(query.toLower(), records);
    // A user refused one group and served the others gets the hits without a note.
    if (shownFailure)
        out.partialNote =
            TemplateText::fill(QStringLiteral("部分内容未能加载：%1"), TemplateText::ui(*shownFailure));
    co_return out;
}

} // namespace tavik::search
