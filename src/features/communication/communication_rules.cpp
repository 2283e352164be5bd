/*
 * Pure functions that read contact and message JSON without trusting its shape: each checks type
 * and presence first, so a malformed object gives an empty result instead of an exception. The id
 * and site readers share one number conversion, and the site filter builds on the site reader.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "features/communication/communication_rules.h"

#include "core/api/records/managed_user.h"

#include <QSet>

namespace tavik::communication {

namespace {

// A fraction is cut toward zero, so 12.9 gives 12. Text must be a whole decimal number after
// trimming: " 12 " gives 12, while "12.5" and "" give none.
std::optional<qint64> wholeNumber(const Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) return qint64(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

} // namespace

QString unnamedContact()
{
    return QStringLiteral("未命名人员");
}

std::optional<QString> contactText(const Json &contact, const char *key)
{
    if (!contact.is_object() || !contact.contains(key)) return std::nullopt;
    const Json &v = contact[key];
    if (v.is_null()) return std::nullopt;
    return jsonTextForm(v);
}

std::optional<QString> contactName(const Json &contact)
{
    std::optional<QString> name = contactText(contact, "displayName");
    // Blank text counts as no name, but a name that passes is returned with its outer spaces.
    if (name && name->trimmed().isEmpty()) return std::nullopt;
    return name;
}

std::optional<qint64> contactId(const Json &contact)
{
    if (!contact.is_object() || !contact.contains("id")) return std::nullopt;
    return wholeNumber(contact["id"]);
}

std::optional<qint64> contactSite(const Json &contact)
{
    if (!contact.is_object() || !contact.contains("siteId")) return std::nullopt;
    return wholeNumber(contact["siteId"]);
}

QString roleLabel(const QString &code)
{
    return ManagedUser::roleLabelOf(code);
}

bool isKnownRole(const QString &code)
{
    return ManagedUser::roleCodes().contains(code);
}

bool passesSite(const Json &contact, std::optional<qint64> site)
{
    // With a site chosen, a contact without a readable site id compares as none against a value
    // and is left out.
    return !site || contactSite(contact) == site;
}

QList<int> visibleContacts(const QList<Json> &contacts, std::optional<qint64> site)
{
    // Positions rather than copies are returned, so they hold only for the list passed in.
    QList<int> out;
    for (int i = 0; i < contacts.size(); ++i)
        if (passesSite(contacts.at(i), site)) out.append(i);
    return out;
}

QList<Json> mergeMessages(const QList<Json> &read, const QList<Json> &waiting)
{
    // Ids are compared in text form.
    QSet<QString> held;
    for (const Json &m : read)
        if (m.is_object() && m.contains("clientMessageId") && !m["clientMessageId"].is_null())
            held.insert(jsonTextForm(m["clientMessageId"]));
    QList<Json> out = read;
    for (const Json &m : waiting) {
        // A waiting message without an id cannot be matched, so it is kept.
        const bool known = m.is_object() && m.contains("clientMessageId") && !m["clientMessageId"].is_null() &&
                           held.contains(jsonTextForm(m["clientMessageId"]));
        if (!known) out.append(m);
    }
    return out;
}

bool isFlagSet(const Json &message, const char *flag)
{
    // The type test comes before the read because get<bool> throws on other types; 1 or "true"
    // counts as not set.
    return message.is_object() && message.contains(flag) && message[flag].is_boolean() && message[flag].get<bool>();
}

} // namespace tavik::communication
