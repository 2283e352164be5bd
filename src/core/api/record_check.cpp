#include "core/api/record_check.h"

#include <stdexcept>

namespace tavik {

namespace {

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

} // namespace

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
    c.values = values.is_array() ? std::move(values) : Json::array({std::move(values)});
    return c;
}

RecordCheck &RecordCheck::inList(QString pointer, qint64 id)
{
    listPointer = std::move(pointer);
    itemId = id;
    return *this;
}

RecordCheck &RecordCheck::named(QString recordLabel)
{
    label = std::move(recordLabel);
    return *this;
}

Json RecordCheck::attachTo(Json body) const
{
    if (body.is_null()) {
        body = Json::object();
        body["_noBody"] = true;
    }
    if (body.is_object()) body["_recordCheck"] = toJson();
    return body;
}

Json RecordCheck::toJson() const
{
    Json j = Json::object();
    j["kind"] = kind == Kind::Toggle ? "TOGGLE" : "STATE";
    j["readPath"] = readPath.toStdString();
    if (itemId != 0) {
        j["listPointer"] = listPointer.toStdString();
        j["itemId"] = itemId;
    }
    j["member"] = member.toStdString();
    j["values"] = values;
    if (!label.isEmpty()) j["label"] = label.toStdString();
    return j;
}

std::optional<RecordCheck> RecordCheck::fromJson(const Json &j)
{
    if (!j.is_object()) return std::nullopt;
    const auto text = [&j](const char *key) -> std::optional<QString> {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> kind = text("kind");
    const std::optional<QString> readPath = text("readPath");
    const std::optional<QString> member = text("member");
    const auto values = j.find("values");
    if (!kind || !readPath || !member || values == j.end() || !values->is_array()) return std::nullopt;
    if (*kind != QLatin1String("TOGGLE") && *kind != QLatin1String("STATE")) return std::nullopt;
    RecordCheck c;
    c.kind = *kind == QLatin1String("TOGGLE") ? Kind::Toggle : Kind::State;
    c.readPath = *readPath;
    c.member = *member;
    c.values = *values;
    c.label = text("label").value_or(QString());
    if (const std::optional<QString> list = text("listPointer")) {
        const auto id = j.find("itemId");
        if (id == j.end() || !id->is_number_integer()) return std::nullopt;
        c.listPointer = *list;
        c.itemId = id->get<qint64>();
    }
    return c;
}

bool RecordCheck::isReachedBy(const Json &answer) const
{
    const Json *record = at(answer, listPointer);
    if (!record) return false;
    if (itemId != 0) {
        if (!record->is_array()) return false;
        const Json *found = nullptr;
        for (const Json &item : *record) {
            const auto id = item.is_object() ? item.find("id") : item.end();
            if (item.is_object() && id != item.end() && id->is_number_integer() && id->get<qint64>() == itemId) {
                found = &item;
                break;
            }
        }
        if (!found) return false;
        record = found;
    }
    const Json *value = at(*record, member);
    if (!value) return false;
    for (const Json &wanted : values)
        if (*value == wanted) return true;
    return false;
}

} // namespace tavik
