#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// What the contacts and conversation pages decide without a screen. Contacts and messages are
// the backend's JSON objects, used as they come.
namespace tavik::communication {

// "未命名人员": the name shown for a contact without one.
QString unnamedContact();

// The contact's name, none when absent or empty.
std::optional<QString> contactName(const Json &contact);
std::optional<qint64> contactId(const Json &contact);
std::optional<qint64> contactSite(const Json &contact);
std::optional<QString> contactText(const Json &contact, const char *key);
// The role label; an unknown code unchanged.
QString roleLabel(const QString &code);
bool isKnownRole(const QString &code);

// A contact passes when no site is chosen or its site id is the chosen one.
bool passesSite(const Json &contact, std::optional<qint64> site);
QList<int> visibleContacts(const QList<Json> &contacts, std::optional<qint64> site);

// The read messages in their order, then the waiting ones whose clientMessageId the backend
// does not return yet, in queue order.
QList<Json> mergeMessages(const QList<Json> &read, const QList<Json> &waiting);

// A message as shown: whose it is and its mark.
bool isFlagSet(const Json &message, const char *flag);

} // namespace tavik::communication
