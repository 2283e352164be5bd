/*
 * Judges from a record read back whether an earlier write took effect. The builder functions
 * assemble a check from a read path, a main member and further conditions; attachTo() stores it as
 * JSON in the write's body, and fromJson() rebuilds it. outcomeFor() then finds the record in the
 * answer, compares the main member and asks each condition in turn. The remaining functions word
 * the result for the user. Reading back is strict: a check that cannot be understood in full is
 * refused rather than weakened.
 */
#include "core/api/record_check.h"
#include "l10n/template_text.h"

#include <QDateTime>
#include <QStringList>

#include <stdexcept>

namespace tavik {

namespace {

// The result points into `json` and lives no longer than it. A pointer text that does not parse,
// such as one without its leading slash, throws in the JSON library and is answered like a missing
// member.
const Json *at(const Json &json, const QString &pointer)
{
    if (pointer.isEmpty()) return &json;
    try {
        const Json::json_pointer p(pointer.toStdString());
        return json.contains(p) ? &json.at(p) : nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The element of a list whose "id" is `id`.
const Json *elementWithId(const Json &list, qint64 id)
{
    if (!list.is_array()) return nullptr;
    for (const Json &item : list) {
        if (!item.is_object()) continue;
        const auto found = item.find("id");
        // Only an integer id matches: an element whose "id" is the text "7" is not found for 7.
        // With duplicate ids the first element wins.
        if (found != item.end() && found->is_number_integer() && found->get<qint64>() == id) return &item;
    }
    return nullptr;
}

// Plain JSON equality: 2 matches 2.0, but two spellings of one time differ here, unlike in
// sameValue(). An empty list of values matches nothing.
bool oneOf(const Json &value, const Json &values)
{
    for (const Json &wanted : values)
        if (value == wanted) return true;
    return false;
}

std::optional<QString> textMember(const Json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Equal values, or two texts that name the same instant (a backend may write a time back in
// another form).
bool sameValue(const Json &value, const Json &wanted)
{
    if (value == wanted) return true;
    if (!value.is_string() || !wanted.is_string()) return false;
    // Compares instants, not spellings: on the same day, "T10:00:00Z" and "T12:00:00+02:00" are
    // equal. Texts that do not both parse as times were already settled by the plain comparison
    // above.
    const QDateTime a = QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
    const QDateTime b = QDateTime::fromString(QString::fromStdString(wanted.get<std::string>()), Qt::ISODateWithMs);
    return a.isValid() && b.isValid() && a == b;
}

// The keys of `entry` are JSON pointers into the element, and all of them must match; an empty
// `entry` matches any object.
bool holdsEntry(const Json &element, const Json &entry)
{
    if (!element.is_object()) return false;
    for (const auto &[pointer, wanted] : entry.items()) {
        // A member left out stands for null.
        const Json *value = at(element, QString::fromStdString(pointer));
        // A wanted null passes for {} and for {"note": null}, but not for {"note": "x"}.
        if (!value ? !wanted.is_null() : !sameValue(*value, wanted)) return false;
    }
    return true;
}

// An empty `oneOf` passes every element, which is what conditions made by withEntry() rely on. A
// missing member fails here even when null is among the values, unlike in holdsEntry().
bool holdsOneOf(const Json &element, const Json &oneOf)
{
    for (const auto &[pointer, values] : oneOf.items()) {
        const Json *value = at(element, QString::fromStdString(pointer));
        if (!value) return false;
        bool found = false;
        for (const Json &wanted : values) found = found || sameValue(*value, wanted);
        if (!found) return false;
    }
    return true;
}

// The text of a member for a reader: texts as they are, other values in their JSON form.
QString plainValue(const Json &value)
{
    // The empty text makes describe() leave the member out.
    if (value.is_null()) return QString();
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

Json asList(Json values)
{
    // A single value becomes a list of one, null included: "DONE" gives ["DONE"]. An array is
    // taken as the alternatives themselves, so a member that holds an array needs its wanted value
    // wrapped once more.
    return values.is_array() ? std::move(values) : Json::array({std::move(values)});
}

} // namespace

Json RecordCheck::Condition::toJson() const
{
    Json j = Json::object();
    if (!list.isEmpty()) {
        j["list"] = list.toStdString();
        // This form ends with its own return: an entry condition has no "member" or "values", and
        // fromJson() tells it from the others by "some".
        if (someItem) {
            j["some"] = true;
            j["entry"] = entry;
            if (!entryOneOf.empty()) j["oneOf"] = entryOneOf;
            if (ownEntry) {
                j["own"] = true;
                j["seen"] = seen;
            }
            return j;
        }
        if (everyItem) j["every"] = true;
        else j["itemId"] = itemId;
    }
    j["member"] = member.toStdString();
    // "sameAs" takes the place of "values"; fromJson() prefers it in the same way and requires one
    // of the two.
    if (!sameAs.isEmpty()) j["sameAs"] = sameAs.toStdString();
    else j["values"] = values;
    if (orAbsent) j["orAbsent"] = true;
    return j;
}

std::optional<RecordCheck::Condition> RecordCheck::Condition::fromJson(const Json &j)
{
    if (!j.is_object()) return std::nullopt;
    Condition c;
    // Asking for a Json default instead of a bool makes a value of the wrong type count as not
    // set; the library would throw on converting it.
    if (j.value("some", Json(false)) == Json(true)) {
        const std::optional<QString> list = textMember(j, "list");
        const auto entry = j.find("entry");
        // An empty entry is refused because holdsEntry() would accept any object for it.
        if (!list || entry == j.end() || !entry->is_object() || entry->empty()) return std::nullopt;
        c.list = *list;
        c.someItem = true;
        c.entry = *entry;
        if (const auto oneOf = j.find("oneOf"); oneOf != j.end()) {
            if (!oneOf->is_object()) return std::nullopt;
            for (const auto &[pointer, values] : oneOf->items())
                if (!values.is_array()) return std::nullopt;
            c.entryOneOf = *oneOf;
        }
        if (j.value("own", Json(false)) == Json(true)) {
            const auto seen = j.find("seen");
            if (seen == j.end() || !seen->is_number_integer()) return std::nullopt;
            c.ownEntry = true;
            c.seen = seen->get<qint64>();
        } else if (j.contains("since")) {
            // Written by an earlier version, bounded by a time of the client's: the entry is
            // looked for as this write's own, without knowing which entries the user saw.
            c.ownEntry = true;
            // With -1, outcomeFor() can at best answer Unconfirmed, never Reached.
            c.seen = -1;
        }
        return c;
    }
    const std::optional<QString> member = textMember(j, "member");
    if (!member) return std::nullopt;
    c.member = *member;
    if (const std::optional<QString> list = textMember(j, "list")) {
        c.list = *list;
        c.everyItem = j.value("every", Json(false)) == Json(true);
        if (!c.everyItem) {
            // Without "every" the condition must name its element; falling back to a default id
            // would look for the wrong one.
            const auto id = j.find("itemId");
            if (id == j.end() || !id->is_number_integer()) return std::nullopt;
            c.itemId = id->get<qint64>();
        }
    }
    if (const std::optional<QString> same = textMember(j, "sameAs")) {
        c.sameAs = *same;
    } else {
        const auto values = j.find("values");
        if (values == j.end() || !values->is_array()) return std::nullopt;
        c.values = *values;
    }
    c.orAbsent = j.value("orAbsent", Json(false)) == Json(true);
    return c;
}

RecordCheck::Outcome RecordCheck::Condition::outcomeFor(const Json &record) const
{
    const auto told = [](bool held) { return held ? Outcome::Reached : Outcome::NotReached; };
    const auto holds = [this](const Json &element) {
        const Json *value = at(element, member);
        // A missing member is settled by `orAbsent` alone, before `values` or `sameAs` are looked
        // at.
        if (!value) return orAbsent;
        if (sameAs.isEmpty()) return oneOf(*value, values);
        const Json *other = at(element, sameAs);
        return other && *value == *other;
    };
    if (list.isEmpty()) return told(holds(record));
    const Json *items = at(record, list);
    // `orAbsent` does not cover the list itself: a record without the list fails the condition.
    if (!items || !items->is_array()) return Outcome::NotReached;
    if (someItem && ownEntry) {
        // The latest entry of the kinds looked for decides: ours when it holds what this write
        // carries and came after what the user saw; another's when it does not hold it.
        qint64 latest = -1;
        // Searches from the end and stops at the first element of the wanted kinds; with an empty
        // `entryOneOf` that is simply the last element.
        for (qint64 i = qint64(items->size()) - 1; i >= 0 && latest < 0; --i)
            if (holdsOneOf((*items)[size_t(i)], entryOneOf)) latest = i;
        if (latest < 0 || !holdsEntry((*items)[size_t(latest)], entry)) return Outcome::NotReached;
        // `seen` is a count and `latest` an index: with 3 entries seen, index 3 is the first new
        // one and means Reached, while index 2 was there before the write and leaves it
        // Unconfirmed.
        return seen >= 0 && latest >= seen ? Outcome::Reached : Outcome::Unconfirmed;
    }
    if (someItem) {
        for (const Json &element : *items)
            if (holdsEntry(element, entry) && holdsOneOf(element, entryOneOf)) return Outcome::Reached;
        return Outcome::NotReached;
    }
    if (!everyItem) {
        const Json *element = elementWithId(*items, itemId);
        return told(element && holds(*element));
    }
    // Without this test the loop below would pass an empty list as reached.
    if (items->empty()) return Outcome::NotReached;
    for (const Json &element : *items)
        if (!holds(element)) return Outcome::NotReached;
    return Outcome::Reached;
}

// Toggle and State are judged alike by outcomeFor(); the kind is carried along for whoever replays
// the write.
RecordCheck RecordCheck::toggle(QString readPath, QString member, bool wanted)
{
    RecordCheck c;
    c.kind = Kind::Toggle;
    c.readPath = std::move(readPath);
    c.member = std::move(member);
    c.values = Json::array({wanted});
    return c;
}

RecordCheck RecordCheck::state(QString readPath, QString member, Json values)
{
    RecordCheck c;
    c.kind = Kind::State;
    c.readPath = std::move(readPath);
    c.member = std::move(member);
    c.values = asList(std::move(values));
    return c;
}

// Sets no member or values, since outcomeFor() answers Unconfirmed for this kind before it looks
// at the record.
RecordCheck RecordCheck::unshown(QString readPath)
{
    RecordCheck c;
    c.kind = Kind::Unshown;
    c.readPath = std::move(readPath);
    return c;
}

// The id must not be 0, which stands for no list: toJson() would then leave out both the pointer
// and the id.
RecordCheck &RecordCheck::inList(QString pointer, qint64 id)
{
    listPointer = std::move(pointer);
    itemId = id;
    return *this;
}

// The empty member turns off the main comparison, so the empty values are never consulted. At
// least one condition must be added, otherwise any answer counts as reached.
RecordCheck RecordCheck::of(QString readPath)
{
    return state(std::move(readPath), QString(), Json::array());
}

RecordCheck &RecordCheck::where(QString conditionMember, Json conditionValues, bool orAbsent)
{
    Condition c;
    c.member = std::move(conditionMember);
    c.values = asList(std::move(conditionValues));
    c.orAbsent = orAbsent;
    also.append(std::move(c));
    return *this;
}

RecordCheck &RecordCheck::approvedAs(const Json &approveBody, QString items)
{
    const bool all = approveBody.is_object() && approveBody.value("approveAll", Json(false)) == Json(true);
    // Approving everything needs no line ids: one condition compares the two quantities within
    // each element, and an empty list fails it.
    if (all) {
        Condition c;
        c.list = items;
        c.everyItem = true;
        c.member = QStringLiteral("/approvedQuantity");
        c.sameAs = QStringLiteral("/requestedQuantity");
        also.append(std::move(c));
        return *this;
    }
    const auto lines = approveBody.is_object() ? approveBody.find("lines") : approveBody.end();
    if (!approveBody.is_object() || lines == approveBody.end() || !lines->is_array()) return *this;
    for (const Json &line : *lines) {
        const auto id = line.is_object() ? line.find("itemId") : line.end();
        const auto quantity = line.is_object() ? line.find("approvedQuantity") : line.end();
        // A line without an integer id or without a quantity adds no condition. A line with itemId
        // 4 and approvedQuantity 2 asks that element 4 holds 2, where 2.0 also passes.
        if (!line.is_object() || id == line.end() || !id->is_number_integer() || quantity == line.end()) continue;
        Condition c;
        c.list = items;
        c.itemId = id->get<qint64>();
        c.member = QStringLiteral("/approvedQuantity");
        c.values = Json::array({*quantity});
        also.append(std::move(c));
    }
    return *this;
}

// Any element may match, including one that was there before the write; withOwnEntry() is the
// stricter form. `entry` must have members, or fromJson() refuses the stored check.
RecordCheck &RecordCheck::withEntry(QString list, Json entry)
{
    Condition c;
    c.list = std::move(list);
    c.someItem = true;
    c.entry = std::move(entry);
    also.append(std::move(c));
    return *this;
}

RecordCheck &RecordCheck::withOwnEntry(QString list, Json entry, Json oneOf, qint64 seen)
{
    Condition c;
    c.list = std::move(list);
    c.someItem = true;
    c.entry = std::move(entry);
    // Anything but an object becomes an empty one, so entries of every kind count and the list's
    // last element decides.
    c.entryOneOf = oneOf.is_object() ? std::move(oneOf) : Json::object();
    c.ownEntry = true;
    c.seen = seen;
    also.append(std::move(c));
    return *this;
}

QString RecordCheck::outcomeUnconfirmed(const QString &refusal)
{
    return TemplateText::fill(QStringLiteral("无法确认本次操作是否已生效（记录未显示由谁处理），请查看记录当前状态：%1"), TemplateText::ui(refusal));
}

QString RecordCheck::outcomeUntold(const QString &now, const QString &refusal)
{
    return TemplateText::fill(QStringLiteral("无法确认本次操作是否已生效（记录中的同类处理可能是您更早的一次），记录当前：%1；%2"),
                              TemplateText::data(now), TemplateText::ui(refusal));
}

bool RecordCheck::isUnconfirmedError(const QString &error)
{
    const QString plain = TemplateText::plain(error);
    // outcomeUnconfirmed() and outcomeUntold() both open with this sentence and changedMeanwhile()
    // does not. The wording must stay the same in all three places, and errors stored under an
    // older wording would no longer be recognised.
    return plain.startsWith(QStringLiteral("无法确认本次操作是否已生效"));
}

QString RecordCheck::describe(const Json &answer) const
{
    // Finds the record the same way as outcomeFor(), so the text describes what was judged; an
    // empty result means the record was not found or had nothing to show.
    const Json *record = at(answer, listPointer);
    if (record && itemId != 0) record = elementWithId(*record, itemId);
    if (!record) return QString();
    QStringList parts;
    const auto add = [&parts](const Json *value) {
        if (!value) return;
        const QString text = plainValue(*value);
        // Equal texts appear once: a main member and a condition that both read "DONE" give a
        // single part.
        if (!text.isEmpty() && !parts.contains(text)) parts.append(text);
    };
    if (!member.isEmpty()) add(at(*record, member));
    for (const Condition &c : also) {
        if (c.list.isEmpty()) {
            add(at(*record, c.member));
            continue;
        }
        if (!c.someItem || !c.ownEntry) continue;
        const Json *items = at(*record, c.list);
        if (!items || !items->is_array()) continue;
        // The same search from the end as in Condition::outcomeFor(), so the entry named is the
        // one that decided. Only that entry is described, by its title and actor where it has
        // them.
        for (qint64 i = qint64(items->size()) - 1; i >= 0; --i) {
            const Json &element = (*items)[size_t(i)];
            if (!holdsOneOf(element, c.entryOneOf)) continue;
            add(at(element, QStringLiteral("/title")));
            add(at(element, QStringLiteral("/actorName")));
            break;
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString RecordCheck::changedMeanwhile(const QString &refusal)
{
    return TemplateText::fill(QStringLiteral("记录在此期间已被更改，本次操作未生效：%1"),
                              TemplateText::ui(refusal));
}

Json RecordCheck::attachTo(Json body) const
{
    if (body.is_null()) {
        // A write without a body gets an object to carry the check, and "_noBody" records that
        // there was none to send.
        body = Json::object();
        body["_noBody"] = true;
    }
    // A body that is an array or a single value has no place for members and is returned without
    // the check.
    if (body.is_object()) body["_recordCheck"] = toJson();
    return body;
}

Json RecordCheck::toJson() const
{
    Json j = Json::object();
    j["kind"] = kind == Kind::Toggle ? "TOGGLE" : kind == Kind::Unshown ? "UNSHOWN" : "STATE";
    j["readPath"] = readPath.toStdString();
    if (itemId != 0) {
        j["listPointer"] = listPointer.toStdString();
        j["itemId"] = itemId;
    }
    // Written even when empty, as for unshown() and of(), because fromJson() requires both
    // "member" and "values".
    j["member"] = member.toStdString();
    j["values"] = values;
    if (!also.isEmpty()) {
        Json conditions = Json::array();
        for (const Condition &c : also) conditions.push_back(c.toJson());
        j["also"] = std::move(conditions);
    }
    return j;
}

std::optional<RecordCheck> RecordCheck::fromJson(const Json &j)
{
    if (!j.is_object()) return std::nullopt;
    const std::optional<QString> kind = textMember(j, "kind");
    const std::optional<QString> readPath = textMember(j, "readPath");
    const std::optional<QString> member = textMember(j, "member");
    const auto values = j.find("values");
    // "values" must be a list because oneOf() goes through its elements; an unknown kind is
    // refused below as well, not read as State.
    if (!kind || !readPath || !member || values == j.end() || !values->is_array()) return std::nullopt;
    RecordCheck c;
    if (*kind == QLatin1String("TOGGLE")) c.kind = Kind::Toggle;
    else if (*kind == QLatin1String("STATE")) c.kind = Kind::State;
    else if (*kind == QLatin1String("UNSHOWN")) c.kind = Kind::Unshown;
    else return std::nullopt;
    c.readPath = *readPath;
    c.member = *member;
    c.values = *values;
    if (const std::optional<QString> list = textMember(j, "listPointer")) {
        const auto id = j.find("itemId");
        // A list pointer without a usable id is refused: with itemId left at 0 the list itself
        // would be judged as the record.
        if (id == j.end() || !id->is_number_integer()) return std::nullopt;
        c.listPointer = *list;
        c.itemId = id->get<qint64>();
    }
    if (const auto also = j.find("also"); also != j.end()) {
        if (!also->is_array()) return std::nullopt;
        for (const Json &condition : *also) {
            std::optional<Condition> read = Condition::fromJson(condition);
            // A condition this version cannot read would make the check pass too easily.
            if (!read) return std::nullopt;
            c.also.append(std::move(*read));
        }
    }
    return c;
}

bool RecordCheck::isReachedBy(const Json &answer) const
{
    // Unconfirmed counts as not reached here; callers that must tell the two apart use
    // outcomeFor().
    return kind != Kind::Unshown && outcomeFor(answer) == Outcome::Reached;
}

RecordCheck::Outcome RecordCheck::outcomeFor(const Json &answer) const
{
    if (kind == Kind::Unshown) return Outcome::Unconfirmed;
    const Json *record = at(answer, listPointer);
    if (!record) return Outcome::NotReached;
    if (itemId != 0) {
        record = elementWithId(*record, itemId);
        if (!record) return Outcome::NotReached;
    }
    if (!member.isEmpty()) {
        const Json *value = at(*record, member);
        // The main member has no `orAbsent`: a record that lacks it is not reached.
        if (!value || !oneOf(*value, values)) return Outcome::NotReached;
    }
    // Anything the record shows otherwise answers it; only then may an entry stay untold.
    Outcome outcome = Outcome::Reached;
    for (const Condition &c : also) {
        // NotReached ends the loop at once, while Unconfirmed is only noted, since a later
        // condition may still refute the write. Unconfirmed, Reached, NotReached gives NotReached;
        // without the last one it gives Unconfirmed.
        const Outcome one = c.outcomeFor(*record);
        if (one == Outcome::NotReached) return Outcome::NotReached;
        if (one == Outcome::Unconfirmed) outcome = Outcome::Unconfirmed;
    }
    return outcome;
}

} // namespace tavik
