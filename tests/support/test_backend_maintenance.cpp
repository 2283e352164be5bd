/*
 * Simulates maintenance orders and the recurring rules that produce them, starting from the shared
 * sample assets. Requests are first resolved to a Caller, whose site scope limits which orders can
 * be read or changed. New orders, whether posted, or started from a rule, are built by
 * makeOrder(), and transition() then moves them from claim to confirmation. Likes live apart from
 * the orders in m_likes, so orders go out through present(), which fills in the counts for the
 * caller. Nothing runs by schedule: a rule creates an order only when asked to.
 */
#include "support/test_backend_maintenance.h"
#include "support/write_rights.h"

#include "support/test_backend_locations.h"

#include <QDateTime>

namespace tavik::testing {

namespace {

const QString kOrders = QStringLiteral("/api/v1/maintenance-orders");
// The slash at the end matters: handlers cut this length off the path and take what is left as a
// view name, an id or an action.
const QString kOrdersPrefix = QStringLiteral("/api/v1/maintenance-orders/");
const QString kRules = QStringLiteral("/api/v1/maintenance-automation");
const QString kRulesPrefix = QStringLiteral("/api/v1/maintenance-automation/");

// Uses the real time. Fractions and negative values work: 3.5 is 302400 seconds ahead, and -60 is
// sixty days ago.
std::string isoAt(double daysFromNow)
{
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(qint64(daysFromNow * 86400));
    return toStd(t.toString(Qt::ISODateWithMs));
}

std::optional<qint64> idOf(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Comparing with the number written back admits one spelling per id, so "007" and "+7" are
    // refused along with zero and negatives.
    if (!ok || id <= 0 || text != QString::number(id)) return std::nullopt;
    return id;
}

// A value of another type counts as missing, so callers need a single test for empty. find() also
// gives end() on JSON that is not an object.
QString textOf(const Json &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? toQString(it->get<std::string>()) : QString();
}

// Null, text such as "3" and fractions come back empty. An empty result equals no plain number, so
// comparisons with an account id simply fail for an unassigned order.
std::optional<qint64> intOf(const Json &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// Gives the same answer for an order that does not exist and one outside the caller's site, so the
// reply does not tell which it was.
TestResponse notFound()
{
    return TestResponse::error(404, QStringLiteral("工单不存在或无权查看"));
}

// A JSON null counts as an empty object, so actions that need no fields accept it. Only unreadable
// JSON gives an empty result; an array still passes, and the callers that need an object test for
// it.
std::optional<Json> bodyOf(const TestRequest &request)
{
    try {
        const Json body = request.json();
        return body.is_null() ? Json::object() : body;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

TestBackendMaintenance::TestBackendMaintenance(TestBackend &backend, const TestBackendAuth &auth,
                                               TestBackendAssets &assets)
    : m_backend(backend), m_auth(auth), m_assets(assets), m_orders(assets.data().maintenanceOrderList())
{
    // Turns the sample like counts into sets of invented account ids, since present() counts set
    // members: three likes become 900, 901 and 902. An account with an id in that range would
    // start out as having liked the post.
    for (const Json &o : m_orders)
        for (const Json &post : o["updates"]) {
            QSet<qint64> likers;
            for (qint64 i = 0; i < post["likeCount"].get<qint64>(); ++i) likers.insert(900 + i);
            m_likes.insert(post["id"].get<qint64>(), likers);
        }

    // One handler serves the three named views and single orders; read() tells them apart by the
    // end of the path.
    const auto reader = [this](const TestRequest &r) { return read(r); };
    for (const char *view : {"task-hall", "mine", "completed"})
        m_backend.route("GET", kOrdersPrefix + QLatin1String(view), reader);
    m_backend.routePrefix("GET", kOrdersPrefix, reader);
    m_backend.route("POST", kOrders, [this](const TestRequest &r) { return create(r); });
    // Covers order actions as well as likes and comments on posts; write() separates them by the
    // number of path parts.
    m_backend.routePrefix("POST", kOrdersPrefix, [this](const TestRequest &r) { return write(r); });
    m_backend.route("GET", kRules, [this](const TestRequest &r) { return readRules(r); });
    m_backend.route("POST", kRules, [this](const TestRequest &r) { return createRule(r); });
    m_backend.routePrefix("POST", kRulesPrefix, [this](const TestRequest &r) { return writeRule(r); });

    struct RuleRow {
        qint64 equipmentIndex; // into the equipment list; -1 for none
        const char *name;
        const char *type;
        const char *description;
        const char *mode;
        int interval;
        bool active;
    };
    const Json equipment = m_assets.data().equipmentList(std::nullopt);
    // The first column is a position, not an id, so reordering the sample equipment ties a rule to
    // another machine while its name stays the same.
    const QList<RuleRow> rows{
        {0, "颚式破碎机每周巡检", "INSPECTION", "检查动颚板、肘板和紧固螺栓，记录异常", "TASK_HALL", 7, true},
        {7, "2#球磨机月度保养", "MAINTENANCE", "检查衬板螺栓、润滑站油位和滤网", "DIRECT", 30, true},
        {-1, "选厂公共区域润滑", "LUBRICATION", "各皮带机托辊与减速机加注润滑脂", "TASK_HALL", 15, false},
        {24, "1号挖机季度检查", "CUSTOM", "检查履带张紧、液压管路和安全装置", "TASK_HALL", 90, true},
    };
    for (const RuleRow &row : rows) {
        // A position outside the list gives no equipment instead of a bad access; such a rule
        // falls to site 1.
        const Json *e = row.equipmentIndex >= 0 && size_t(row.equipmentIndex) < equipment.size()
                            ? &equipment[size_t(row.equipmentIndex)]
                            : nullptr;
        const qint64 siteId = e ? (*e)["siteId"].get<qint64>() : 1;
        // Compared as texts, because == on two char pointers would compare addresses.
        const bool direct = QLatin1String(row.mode) == QLatin1String("DIRECT");
        // The run times derive from the interval: 30 days gives a next run in 10 days and a last
        // one 15 days ago. The divisors are floating-point so that 7 days halve to 3.5, not 3.
        m_rules.push_back(Json{{"id", m_nextRuleId++},
                               {"siteId", siteId},
                               {"siteName", toStd(SampleAssets::siteName(siteId))},
                               {"ruleName", row.name},
                               {"taskType", row.type},
                               {"equipmentId", e ? (*e)["id"] : Json(nullptr)},
                               {"equipmentCode", e ? (*e)["code"] : Json(nullptr)},
                               {"equipmentName", e ? (*e)["name"] : Json(nullptr)},
                               {"description", row.description},
                               {"priority", direct ? "HIGH" : "NORMAL"},
                               {"assignmentMode", row.mode},
                               {"assigneeId", direct ? Json(2) : Json(nullptr)},
                               {"assigneeName", direct ? Json("维修工 张伟") : Json(nullptr)},
                               {"intervalDays", row.interval},
                               {"nextRunAt", isoAt(row.interval / 3.0)},
                               {"lastRunAt", isoAt(-row.interval / 2.0)},
                               {"lastOrderId", nullptr},
                               {"active", row.active},
                               {"createdAt", isoAt(-60)}});
    }
}

// Adds a node for each equipment location the given tree lacks, so that a form can offer the
// places where the sample machines stand. The list is taken by value; the caller's own stays as it
// was.
Json TestBackendMaintenance::withEquipmentLocations(Json nodes, const SampleAssets &assets)
{
    QSet<qint64> seen;
    for (const Json &n : nodes)
        if (n.contains("id") && n["id"].is_number_integer()) seen.insert(n["id"].get<qint64>());
    for (const Json &e : assets.equipmentList(std::nullopt)) {
        const auto location = e.find("currentLocation");
        // Equipment without a location or site cannot form a node and is skipped.
        if (location == e.end() || !location->is_object() || !e["siteId"].is_number_integer()) continue;
        const qint64 id = (*location)["id"].get<qint64>();
        // Machines at the same place share one node. The first one met decides its capabilities,
        // and nodes already in the tree are left untouched.
        if (seen.contains(id)) continue;
        seen.insert(id);
        // Equipment that does not state its mobility is treated as fixed.
        const bool mobile = e.value("mobilityType", Json("FIXED")) == "MOBILE";
        nodes.push_back(TestBackendLocations::node(
            id, e["siteId"].get<qint64>(), toQString((*location)["name"].get<std::string>()),
            toQString((*location).value("pathCode", Json("")).get<std::string>()),
            mobile ? QStringList{QStringLiteral("equipment"), QStringLiteral("mobileMachinery")}
                   : QStringList{QStringLiteral("equipment")}));
    }
    return nodes;
}

// Hands out a copy, so a test can alter the result freely and must use putOrder() to store it.
std::optional<Json> TestBackendMaintenance::order(qint64 id) const
{
    for (const Json &o : m_orders)
        if (o["id"].get<qint64>() == id) return o;
    return std::nullopt;
}

// Replaces the order with the same id or appends a new one; the id must be present as a number.
// Likes are not taken from it: a post unknown to m_likes shows none, whatever its "likeCount"
// says.
void TestBackendMaintenance::putOrder(const Json &order)
{
    if (Json *o = find(order["id"].get<qint64>())) {
        *o = order;
        return;
    }
    m_orders.push_back(order);
}

// Remembered creations and likes survive. A repeated request id is still answered with the earlier
// order, although that order is no longer listed.
void TestBackendMaintenance::clearOrders()
{
    m_orders = Json::array();
}

// The pointer leads into m_orders and may dangle once an order is appended or the list is cleared.
Json *TestBackendMaintenance::find(qint64 id)
{
    for (Json &o : m_orders)
        if (o["id"].get<qint64>() == id) return &o;
    return nullptr;
}

// Joins the signed-in id with its account. A super administrator gets an empty scope, which means
// all sites; others are bound to their own. Callers answer an empty result as unauthorized.
std::optional<TestBackendMaintenance::Caller> TestBackendMaintenance::caller(const TestRequest &request) const
{
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return std::nullopt;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *id)
            return Caller{a.id, a.displayName, a.superAdmin ? std::nullopt : std::optional<qint64>(a.siteId),
                          a.superAdmin, a.permissions};
    return std::nullopt;
}

// The likes in the output come from m_likes and replace what the order holds. The result fits this
// caller alone, because "likedByCurrentUser" depends on who asks.
Json TestBackendMaintenance::present(const Json &order, const Caller &who) const
{
    Json out = order;
    for (Json &post : out["updates"]) {
        const QSet<qint64> likers = m_likes.value(post["id"].get<qint64>());
        post["likeCount"] = qint64(likers.size());
        post["likedByCurrentUser"] = likers.contains(who.id);
    }
    return out;
}

TestResponse TestBackendMaintenance::read(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    // An order without a site equals no scope, so only callers with an empty scope see it.
    const auto visible = [&](const Json &o) {
        return !who->scope || intOf(o, "siteId") == who->scope;
    };
    // Leaves "mine" for a view or, say, "17" for a single order.
    const QString view = request.path.mid(kOrdersPrefix.size());
    if (view == QLatin1String("task-hall") || view == QLatin1String("mine") || view == QLatin1String("completed")) {
        Json out = Json::array();
        for (const Json &o : m_orders) {
            if (!visible(o)) continue;
            const QString status = textOf(o, "status");
            bool keep = false;
            // The task hall shows only OPEN orders. One assigned directly starts as ASSIGNED and
            // so does not appear there.
            if (view == QLatin1String("task-hall")) keep = status == QLatin1String("OPEN");
            else if (view == QLatin1String("completed")) keep = status == QLatin1String("COMPLETED");
            else
                // One's own running orders, and for a super administrator every order awaiting
                // confirmation, which they may confirm for others.
                keep = ((intOf(o, "assigneeId") == who->id || intOf(o, "publisherId") == who->id) &&
                        status != QLatin1String("COMPLETED") && status != QLatin1String("CANCELLED")) ||
                       (who->superAdmin && status == QLatin1String("WAITING_CONFIRMATION"));
            if (keep) out.push_back(present(o, *who));
        }
        return TestResponse::json(200, out);
    }
    const std::optional<qint64> id = idOf(view);
    if (!id) return notFound();
    const Json *o = find(*id);
    // An order of another site is answered like a missing one.
    if (!o || !visible(*o)) return notFound();
    return TestResponse::json(200, present(*o, *who));
}

// Builds an order without storing it or checking required fields; that is left to the callers.
// `payload` must be an object, as value() throws on anything else.
Json TestBackendMaintenance::makeOrder(const Json &payload, const Caller &who, std::optional<qint64> siteId)
{
    // Uses up an id on every call, even if the result is thrown away; the edit action has to give
    // it back.
    const qint64 id = m_nextOrderId++;
    // The order number is a fixed prefix and the id, so id 5012 gives "MO-202606-5012". A title
    // that is not text is replaced by an empty one, while the other payload fields are taken as
    // sent.
    Json order{{"id", id},
               {"orderNo", "MO-202606-" + std::to_string(id)},
               {"siteId", siteId ? Json(*siteId) : Json(nullptr)},
               {"siteName", siteId ? Json(toStd(SampleAssets::siteName(*siteId))) : Json(nullptr)},
               {"equipmentId", nullptr},
               {"equipmentName", nullptr},
               {"equipmentCode", nullptr},
               {"publisherId", who.id},
               {"publisherName", toStd(who.name)},
               {"title", payload.value("title", Json("")).is_string() ? payload.value("title", Json("")) : Json("")},
               {"description", payload.value("description", Json(""))},
               {"issueImageUrls", payload.value("issueImageUrls", Json::array())},
               {"priority", payload.value("priority", Json("NORMAL"))},
               {"assignmentMode", payload.value("assignmentMode", Json("TASK_HALL"))},
               {"status", "OPEN"},
               {"assigneeId", nullptr},
               {"assigneeName", nullptr},
               {"occurrenceLocationId", payload.value("locationId", Json(nullptr))},
               {"occurrenceLocationPath", nullptr},
               {"withdrawnByName", nullptr},
               {"withdrawalReason", nullptr},
               {"createdAt", isoAt(0)},
               {"updates", Json::array()}};
    if (const std::optional<qint64> e = intOf(payload, "equipmentId")) {
        // An unknown equipment id is not refused; the three equipment fields just stay null.
        if (const std::optional<Json> detail = m_assets.data().equipmentDetail(*e, std::nullopt)) {
            order["equipmentId"] = *e;
            order["equipmentName"] = (*detail)["name"];
            order["equipmentCode"] = (*detail)["code"];
        }
    }
    // An assignee counts only in DIRECT mode. In any other mode it is dropped and the order stays
    // OPEN for someone to claim.
    if (const std::optional<qint64> a = intOf(payload, "assigneeId");
        a && textOf(payload, "assignmentMode") == QLatin1String("DIRECT")) {
        order["assigneeId"] = *a;
        order["status"] = "ASSIGNED";
        // Names come from the maintenance workers first. Accounts fill in only when no worker
        // matched, and the name stays null if neither knows the id.
        for (const Json &w : m_assets.data().maintenanceWorkers(std::nullopt))
            if (w["id"] == *a) order["assigneeName"] = w["displayName"];
        for (const TestAccount &acc : m_auth.accounts())
            if (acc.id == *a && order["assigneeName"].is_null()) order["assigneeName"] = toStd(acc.displayName);
    }
    return order;
}

TestResponse TestBackendMaintenance::create(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> body = bodyOf(request);
    if (!body || !body->is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    const QString requestId = textOf(*body, "clientRequestId");
    // Looked up before validation, so a repeat gets the first answer whatever its body now says,
    // and no second order is made.
    if (!requestId.isEmpty() && m_created.contains(requestId)) return TestResponse::json(200, m_created.value(requestId));
    if (textOf(*body, "title").trimmed().isEmpty()) return TestResponse::error(400, QStringLiteral("请填写故障标题"));
    // The place only has to be a whole number; it is not looked up in the location tree.
    if (!intOf(*body, "locationId")) return TestResponse::error(400, QStringLiteral("请选择故障发生地点"));
    // The site is optional. Without one the order is stored with a null site and can be read only
    // by callers who are not bound to a site.
    const Json order = makeOrder(*body, *who, intOf(*body, "siteId"));
    m_orders.push_back(order);
    const Json answer = present(order, *who);
    // What is kept is the answer as it was then, so a repeat after the order was claimed still
    // shows its first state.
    if (!requestId.isEmpty()) m_created.insert(requestId, answer);
    return TestResponse::json(200, answer);
}

// Moves an order one step and answers with the result. write() has already checked that the caller
// can see it, so only status and role are tested here.
TestResponse TestBackendMaintenance::transition(Json &order, const QString &action, const Caller &who)
{
    const QString status = textOf(order, "status");
    const bool assignee = intOf(order, "assigneeId") == who.id;
    const auto wrong = [&] {
        return TestResponse::error(409, QStringLiteral("工单当前状态不允许此操作"), QStringLiteral("ORDER_STATE"));
    };
    // Claiming also assigns, so the order goes straight to ACCEPTED and skips the separate accept
    // step of directly assigned ones.
    if (action == QLatin1String("claim")) {
        if (status != QLatin1String("OPEN")) return TestResponse::error(409, QStringLiteral("该工单已被接取"));
        order["assigneeId"] = who.id;
        order["assigneeName"] = toStd(who.name);
        order["status"] = "ACCEPTED";
    } else if (action == QLatin1String("accept") || action == QLatin1String("start") ||
               action == QLatin1String("submit-completion")) {
        // These three steps form a chain, ASSIGNED to ACCEPTED to IN_PROGRESS to
        // WAITING_CONFIRMATION, and differ only in the two statuses.
        const char *from = action == QLatin1String("accept")  ? "ASSIGNED"
                           : action == QLatin1String("start") ? "ACCEPTED"
                                                              : "IN_PROGRESS";
        const char *to = action == QLatin1String("accept")  ? "ACCEPTED"
                         : action == QLatin1String("start") ? "IN_PROGRESS"
                                                            : "WAITING_CONFIRMATION";
        // The status is tested before the person, so a step out of turn gets 409 even from someone
        // who is not the assignee.
        if (status != QLatin1String(from)) return wrong();
        if (!assignee) return TestResponse::error(403, QStringLiteral("只有接单人可以操作此工单"));
        order["status"] = to;
    } else if (action == QLatin1String("confirm")) {
        if (status != QLatin1String("WAITING_CONFIRMATION")) return wrong();
        const std::optional<qint64> publisher = intOf(order, "publisherId");
        // The publisher may confirm outright; anyone else needs the confirm right to reach that
        // publisher. Zero stands in when the order names none.
        if (publisher != who.id &&
            !WriteRights::reachesOwner(m_auth, who.id, QStringLiteral("maintenance.order.confirm"), publisher.value_or(0)))
            return TestResponse::error(403, QStringLiteral("只有发布人可以验收"), QStringLiteral("FORBIDDEN"));
        order["status"] = "COMPLETED";
    } else {
        // Actions not handled here or in write() end up at this point and leave the order as it
        // was.
        return notFound();
    }
    // Reached only after an accepted step, as the refusals above have returned.
    order["updatedAt"] = isoAt(0);
    return TestResponse::json(200, present(order, who));
}

TestResponse TestBackendMaintenance::write(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> body = bodyOf(request);
    if (!body) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    // "17/claim" gives two parts and "updates/5/like" three, which is how orders and posts are
    // told apart.
    const QStringList parts = request.path.mid(kOrdersPrefix.size()).split(QLatin1Char('/'));

    // Posts: updates/{postId}/like and updates/{postId}/comments.
    if (parts.size() == 3 && parts[0] == QLatin1String("updates")) {
        const std::optional<qint64> postId = idOf(parts[1]);
        if (!postId) return notFound();
        // The path names only the post, so the orders are searched for it.
        for (Json &o : m_orders)
            for (Json &post : o["updates"]) {
                if (post["id"].get<qint64>() != *postId) continue;
                if (parts[2] == QLatin1String("like")) {
                    // operator[] creates an empty set for a post nobody has liked yet, which the
                    // next line can fill.
                    QSet<qint64> &likers = m_likes[*postId];
                    // A toggle: remove() returns true if the caller had liked the post, and then
                    // nothing is added. Two requests in a row therefore cancel out.
                    if (!likers.remove(who->id)) likers.insert(who->id);
                } else if (parts[2] == QLatin1String("comments")) {
                    const QString content = textOf(*body, "content").trimmed();
                    if (content.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写评论内容"));
                    post["comments"].push_back(Json{{"id", m_nextCommentId++},
                                                    {"authorId", who->id},
                                                    {"authorName", toStd(who->name)},
                                                    {"content", toStd(content)},
                                                    {"createdAt", isoAt(0)}});
                } else {
                    return notFound();
                }
                // Answers with the whole order, not just the post, so the client can replace its
                // copy.
                return TestResponse::json(200, present(o, *who));
            }
        return notFound();
    }
    if (parts.size() != 2) return notFound();
    const std::optional<qint64> id = idOf(parts[0]);
    Json *order = id ? find(*id) : nullptr;
    // A bad id, a missing order and one outside the caller's site all share one answer.
    if (!order || (who->scope && intOf(*order, "siteId") != who->scope)) return notFound();
    const QString action = parts[1];
    const QString status = textOf(*order, "status");
    // Guards withdrawing and editing below; the other steps check their own status in
    // transition().
    const bool closed = status == QLatin1String("COMPLETED") || status == QLatin1String("CANCELLED");
    // An order is changed or withdrawn by its publisher or assignee, or under "edit_all".
    if (action == QLatin1String("withdraw") || action == QLatin1String("edit")) {
        const std::optional<qint64> publisher = intOf(*order, "publisherId");
        if (publisher != who->id && intOf(*order, "assigneeId") != who->id &&
            !WriteRights::reachesOwner(m_auth, who->id, QStringLiteral("maintenance.order.edit_all"), publisher.value_or(0)))
            return WriteRights::forbidden();
    }

    // The order is kept with status CANCELLED. It drops out of the hall, completed and personal
    // lists but can still be read by id.
    if (action == QLatin1String("withdraw")) {
        if (closed) return TestResponse::error(409, QStringLiteral("已完成或已撤销的工单不能撤回"));
        const QString reason = textOf(*body, "reason").trimmed();
        if (reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写撤回原因"));
        (*order)["status"] = "CANCELLED";
        (*order)["withdrawnBy"] = who->id;
        (*order)["withdrawnByName"] = toStd(who->name);
        (*order)["withdrawalReason"] = toStd(reason);
        (*order)["withdrawnAt"] = isoAt(0);
        return TestResponse::json(200, present(*order, *who));
    }
    if (action == QLatin1String("edit")) {
        if (closed) return TestResponse::error(409, QStringLiteral("工单已完结，不能修改"));
        // Only keys present in the body are changed. Switching the assignment mode this way leaves
        // status and assignee as they are.
        for (const char *key : {"title", "description", "priority", "assignmentMode", "issueImageUrls"})
            if (body->contains(key)) (*order)[key] = (*body)[key];
        // The request and the stored order use different names for the place, so it cannot go
        // through the loop above.
        if (body->contains("locationId")) (*order)["occurrenceLocationId"] = (*body)["locationId"];
        // A whole number sets the equipment, any other value such as null clears it, and a missing
        // key leaves it alone.
        if (const std::optional<qint64> e = intOf(*body, "equipmentId")) {
            // Builds a throwaway order just to resolve the equipment's name and code; nothing else
            // of it is used.
            const Json fresh = makeOrder(*body, *who, intOf(*order, "siteId"));
            // Returns the id taken by the throwaway order. If that was 5010, the counter goes from
            // 5011 back to 5010 and the next real order gets it.
            --m_nextOrderId;
            (*order)["equipmentId"] = fresh["equipmentId"];
            (*order)["equipmentName"] = fresh["equipmentName"];
            (*order)["equipmentCode"] = fresh["equipmentCode"];
        } else if (body->contains("equipmentId")) {
            (*order)["equipmentId"] = nullptr;
            (*order)["equipmentName"] = nullptr;
            (*order)["equipmentCode"] = nullptr;
        }
        return TestResponse::json(200, present(*order, *who));
    }
    if (action == QLatin1String("updates")) {
        if (intOf(*order, "assigneeId") != who->id) return TestResponse::error(403, QStringLiteral("只有接单人可以发布维修动态"));
        const QString content = textOf(*body, "content").trimmed();
        // Also stops bodies that are not objects, since textOf() finds no content in them; the
        // value() call below would throw on one.
        if (content.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写维修动态内容"));
        // The new post has no entry in m_likes, which present() reads as zero likes.
        const qint64 postId = m_nextPostId++;
        (*order)["updates"].push_back(Json{{"id", postId},
                                           {"authorId", who->id},
                                           {"authorName", toStd(who->name)},
                                           {"content", toStd(content)},
                                           {"imageUrls", body->value("imageUrls", Json::array())},
                                           {"likeCount", 0},
                                           {"likedByCurrentUser", false},
                                           {"comments", Json::array()},
                                           {"createdAt", isoAt(0)}});
        return TestResponse::json(200, present(*order, *who));
    }
    // Whatever is left is a step of the order's course or an unknown action.
    return transition(*order, action, *who);
}

TestResponse TestBackendMaintenance::readRules(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    Json out = Json::array();
    // Rules without a site are shown to everyone, unlike orders, which a null site hides from
    // callers bound to one.
    for (const Json &r : m_rules)
        if (!who->scope || intOf(r, "siteId") == who->scope || r["siteId"].is_null()) out.push_back(r);
    return TestResponse::json(200, out);
}

TestResponse TestBackendMaintenance::createRule(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> body = bodyOf(request);
    if (!body || !body->is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    if (textOf(*body, "ruleName").trimmed().isEmpty()) return TestResponse::error(400, QStringLiteral("请填写任务名称"));
    const std::optional<qint64> interval = intOf(*body, "intervalDays");
    // The interval must be a whole number of at least one day, so 0, -7 and 7.5 are refused.
    if (!interval || *interval < 1) return TestResponse::error(400, QStringLiteral("执行周期无效"));
    // Name and equipment together identify a rule. A missing equipment id compares as null, so two
    // rules of the same name without equipment conflict as well.
    for (const Json &r : m_rules)
        if (r["ruleName"] == (*body)["ruleName"] && r["equipmentId"] == body->value("equipmentId", Json(nullptr)))
            return TestResponse::error(409, QStringLiteral("同一设备已存在同名规则"));
    const std::optional<qint64> siteId = intOf(*body, "siteId");
    // The rule starts active. Its first run is taken as sent, or set one day ahead if none is
    // given.
    Json rule{{"id", m_nextRuleId++},
              {"siteId", siteId ? Json(*siteId) : Json(nullptr)},
              {"siteName", siteId ? Json(toStd(SampleAssets::siteName(*siteId))) : Json(nullptr)},
              {"ruleName", (*body)["ruleName"]},
              {"taskType", body->value("taskType", Json("CUSTOM"))},
              {"equipmentId", nullptr},
              {"equipmentCode", nullptr},
              {"equipmentName", nullptr},
              {"description", body->value("description", Json(""))},
              {"priority", body->value("priority", Json("NORMAL"))},
              {"assignmentMode", body->value("assignmentMode", Json("TASK_HALL"))},
              {"assigneeId", body->value("assigneeId", Json(nullptr))},
              {"assigneeName", nullptr},
              {"intervalDays", *interval},
              {"nextRunAt", body->value("firstRunAt", Json(isoAt(1)))},
              {"lastRunAt", nullptr},
              {"lastOrderId", nullptr},
              {"active", true},
              {"createdAt", isoAt(0)}};
    if (const std::optional<qint64> e = intOf(*body, "equipmentId")) {
        // As with orders, equipment that cannot be found leaves the fields null instead of
        // refusing the rule.
        if (const std::optional<Json> detail = m_assets.data().equipmentDetail(*e, std::nullopt)) {
            rule["equipmentId"] = *e;
            rule["equipmentName"] = (*detail)["name"];
            rule["equipmentCode"] = (*detail)["code"];
        }
    }
    // Only maintenance workers are searched for the name. The id is kept even when none matches,
    // and the name is then null.
    if (const std::optional<qint64> a = intOf(*body, "assigneeId"))
        for (const Json &w : m_assets.data().maintenanceWorkers(std::nullopt))
            if (w["id"] == *a) rule["assigneeName"] = w["displayName"];
    m_rules.push_back(rule);
    return TestResponse::json(200, rule);
}

TestResponse TestBackendMaintenance::writeRule(const TestRequest &request)
{
    const std::optional<Caller> who = caller(request);
    if (!who) return TestBackendAuth::unauthorized();
    const std::optional<Json> body = bodyOf(request);
    if (!body) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    const QStringList parts = request.path.mid(kRulesPrefix.size()).split(QLatin1Char('/'));
    // The path must be an id and an action, such as "12/active".
    if (parts.size() != 2) return TestResponse::error(404, QStringLiteral("规则不存在"));
    const std::optional<qint64> id = idOf(parts[0]);
    for (Json &rule : m_rules) {
        if (!id || rule["id"].get<qint64>() != *id) continue;
        if (parts[1] == QLatin1String("active")) {
            // Takes a real boolean only; 1 or "true" is refused, and the rule keeps its state.
            const auto active = body->find("active");
            if (active == body->end() || !active->is_boolean())
                return TestResponse::error(400, QStringLiteral("请指定启用状态"));
            rule["active"] = *active;
            return TestResponse::json(200, rule);
        }
        // Runs the rule whether or not it is active, and leaves "nextRunAt" as it was.
        if (parts[1] == QLatin1String("run-now")) {
            // No place is passed on, so the order's location is null although create() would
            // demand one. A null assignee or equipment is read by makeOrder() as not given.
            Json payload{{"title", rule["ruleName"]},
                         {"description", rule["description"]},
                         {"priority", rule["priority"]},
                         {"assignmentMode", rule["assignmentMode"]},
                         {"assigneeId", rule["assigneeId"]},
                         {"equipmentId", rule["equipmentId"]}};
            // The caller becomes the publisher. A DIRECT rule with an assignee yields an ASSIGNED
            // order; other rules put an OPEN one in the hall.
            const Json order = makeOrder(payload, *who, intOf(rule, "siteId"));
            m_orders.push_back(order);
            rule["lastRunAt"] = isoAt(0);
            rule["lastOrderId"] = order["id"];
            // Answers with the new order, not the rule; the rule's "lastOrderId" links the two.
            return TestResponse::json(200, present(order, *who));
        }
    }
    // Reached for a malformed or unknown id, and also for an unknown action on an existing rule,
    // because the loop then finds nothing to return.
    return TestResponse::error(404, QStringLiteral("规则不存在"));
}

} // namespace tavik::testing
