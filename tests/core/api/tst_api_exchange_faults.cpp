// Faults on the connection itself: answers lost on kept-alive connections, slow uploads,
// limits of one exchange against the client-wide ones, and the HTTP version in use.
#include "queue_test_fixture.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/api/withdrawal_check.h"
#include "support/fault_proxy.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace tavik;
using namespace tavik::testing;
using tavik::test::awaitTask;

namespace {

enum class Ended { Value, Queued, Api, Network, Other };

struct Result {
    Ended ended = Ended::Value;
    int status = 0;
    QString message;
};

template <typename T>
Result resultOf(QCoro::Task<T> task)
{
    Result r;
    try {
        awaitTask(std::move(task));
    } catch (const OfflineQueuedException &) {
        r.ended = Ended::Queued;
    } catch (const ApiException &e) {
        r.ended = Ended::Api;
        r.status = e.statusCode();
        r.message = e.message();
    } catch (const NetworkFailure &e) {
        r.ended = Ended::Network;
        r.message = e.message();
    } catch (const std::exception &e) {
        r.ended = Ended::Other;
        r.message = QString::fromUtf8(e.what());
    }
    return r;
}

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// The running time limit of that name of an exchange in flight, if any.
QTimer *runningLimit(ApiClient *client, const char *name)
{
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
        if (auto *timer = reply->findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
            timer && timer->isActive())
            return timer;
    return nullptr;
}

// Ends, as if `ms` had passed without progress, every running limit of the exchange that is no
// longer than that.
void runOutLimits(QObject *exchange, int ms)
{
    for (QTimer *timer : exchange->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->objectName().endsWith(QLatin1String("Limit")) && timer->isActive() && timer->interval() <= ms)
            timer->start(0);
}

// The queue fixture reached through a proxy that can break its connections.
struct ProxiedFixture {
    explicit ProxiedFixture(QueueTestFixture::Adjust adjust = {})
        : proxyStarted(proxy.start()), f([this, adjust](ApiClientOptions &o) {
              o.backendOrigin = proxy.origin();
              o.automaticPreload = false;
              if (adjust) adjust(o);
          })
    {
        proxy.setUpstreamPort(f.backend.port());
    }

    // Nothing answers on the backend's address any more: the client's kept-alive connections are
    // gone (as after a change of network) and new ones are refused, so a request never leaves.
    bool goUnreachable()
    {
        if (auto *network = f.client->findChild<QNetworkAccessManager *>()) network->clearConnectionCache();
        return proxy.setRefusing(true);
    }

    FaultProxy proxy;
    bool proxyStarted;
    QueueTestFixture f;
};

// What the backend of the write families below has applied.
struct Ledger {
    QStringList applied;
    bool liked = false;
    QString orderStatus = QStringLiteral("ACCEPTED");           // maintenance order 5
    QString warehouseStatus = QStringLiteral("PENDING_APPROVAL"); // warehouse order 9
};

Json maintenanceOrder(const Ledger &l)
{
    return Json{{"id", 5}, {"status", toStd(l.orderStatus)}, {"updates", Json::array({Json{{"id", 7}, {"likedByCurrentUser", l.liked}}})}};
}

// Routes of the families, each noting what it applied; state changes refuse with 409 as the
// backend does when the record is no longer where the change starts.
void routeFamilies(TestBackend &backend, const std::shared_ptr<Ledger> &ledger)
{
    const auto note = [&backend, ledger](const char *path, const char *name) {
        backend.route("POST", QString::fromLatin1(path), [ledger, name](const TestRequest &) {
            ledger->applied.append(QString::fromLatin1(name));
            return TestResponse::json(200, maintenanceOrder(*ledger));
        });
    };
    note("/api/v1/maintenance-orders/5/updates", "progress post");
    note("/api/v1/maintenance-orders/updates/7/comments", "comment");
    note("/api/v1/equipment/3/images", "photo post");
    note("/api/v1/warehouse/materials/4/aliases", "alias");
    note("/api/v1/warehouse/snack-allowances", "side-request submit");
    note("/api/v1/work-feed/posts", "work-feed post");
    backend.route("POST", QStringLiteral("/api/v1/maintenance-orders/updates/7/like"), [ledger](const TestRequest &) {
        ledger->applied.append(QStringLiteral("like"));
        ledger->liked = !ledger->liked;
        return TestResponse::json(200, maintenanceOrder(*ledger));
    });
    backend.route("GET", QStringLiteral("/api/v1/maintenance-orders/5"),
                  [ledger](const TestRequest &) { return TestResponse::json(200, maintenanceOrder(*ledger)); });
    backend.route("POST", QStringLiteral("/api/v1/maintenance-orders/5/start"), [ledger](const TestRequest &) {
        if (ledger->orderStatus != QLatin1String("ACCEPTED"))
            return TestResponse::error(409, QStringLiteral("当前状态不能开始维修"));
        ledger->applied.append(QStringLiteral("transition"));
        ledger->orderStatus = QStringLiteral("IN_PROGRESS");
        return TestResponse::json(200, maintenanceOrder(*ledger));
    });
    backend.route("GET", QStringLiteral("/api/v1/warehouse/orders/9"), [ledger](const TestRequest &) {
        return TestResponse::json(200, Json{{"id", 9}, {"status", toStd(ledger->warehouseStatus)}});
    });
    backend.route("POST", QStringLiteral("/api/v1/warehouse/orders/9/approve"), [ledger](const TestRequest &) {
        if (ledger->warehouseStatus != QLatin1String("PENDING_APPROVAL"))
            return TestResponse::error(409, QStringLiteral("只有待审批的工单可以审批"));
        ledger->applied.append(QStringLiteral("approval"));
        ledger->warehouseStatus = QStringLiteral("APPROVED");
        return TestResponse::json(200, Json{{"id", 9}, {"status", "APPROVED"}});
    });
}

struct Family {
    QString dropPrefix; // where the first attempt's answer is lost
    std::function<Result(QueueTestFixture &)> write;
};

Family familyNamed(const QString &name)
{
    const auto plain = [](QString path, Json body, std::optional<RecordCheck> check = std::nullopt) {
        return Family{path, [path, body, check](QueueTestFixture &f) {
                          return resultOf(f.client->postJson(path, check ? check->attachTo(body) : body));
                      }};
    };
    if (name == QLatin1String("progress post"))
        return Family{QStringLiteral("/api/v1/maintenance-orders/5/updates"), [](QueueTestFixture &f) {
                          const QueuedWriteOutcome o = awaitTask(f.client->postMaintenanceUpdate(QStringLiteral("换了轴承"), {}, 5));
                          return Result{o.isWaiting() ? Ended::Queued : Ended::Value, 0, {}};
                      }};
    if (name == QLatin1String("photo post"))
        return Family{QStringLiteral("/api/v1/equipment/3/images"), [](QueueTestFixture &f) {
                          const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("pump.png"), "png bytes");
                          const QueuedWriteOutcome o =
                              awaitTask(f.client->postEquipmentImages(3, QStringLiteral("GENERAL"), {file}));
                          return Result{o.isWaiting() ? Ended::Queued : Ended::Value, 0, {}};
                      }};
    if (name == QLatin1String("comment"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/updates/7/comments"), Json{{"content", "收到"}});
    if (name == QLatin1String("like"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/updates/7/like"), Json(),
                     RecordCheck::toggle(QStringLiteral("/api/v1/maintenance-orders/5"), QStringLiteral("/likedByCurrentUser"), true)
                         .inList(QStringLiteral("/updates"), 7));
    if (name == QLatin1String("alias"))
        return plain(QStringLiteral("/api/v1/warehouse/materials/4/aliases"), Json{{"alias", "轴承"}});
    if (name == QLatin1String("approval"))
        return plain(QStringLiteral("/api/v1/warehouse/orders/9/approve"), Json{{"approveAll", true}, {"lines", Json::array()}},
                     RecordCheck::state(QStringLiteral("/api/v1/warehouse/orders/9"), QStringLiteral("/status"),
                                        Json::array({"APPROVED", "PARTIALLY_APPROVED"})));
    if (name == QLatin1String("transition"))
        return plain(QStringLiteral("/api/v1/maintenance-orders/5/start"), Json(),
                     RecordCheck::state(QStringLiteral("/api/v1/maintenance-orders/5"), QStringLiteral("/status"),
                                        Json("IN_PROGRESS")));
    if (name == QLatin1String("side-request submit"))
        return plain(QStringLiteral("/api/v1/warehouse/snack-allowances"), Json{{"amount", 30}});
    return plain(QStringLiteral("/api/v1/work-feed/posts"), Json{{"text", "早班交接"}});
}


// One decision path as the backend keeps its record: `apply` makes a decision when the record
// can still take one (false otherwise, answered 409 with `refusal`), `read` answers the record's
// read path.
struct DecisionPath {
    QString path;
    QString readPath;
    Json record;
    std::function<bool(Json &record, const Json &decision)> apply;
    std::function<Json(const Json &record)> read;
    QString refusal;
    Json decision;      // this user's
    Json otherDecision; // another user's, a different one
    RecordCheck check;  // what this user's decision sets, as its page attaches it
    // Where the record shows who decided: what a decision leaves of its actor (this user's when
    // `ours`). A record that shows no actor counts no refused replay as sent.
    std::function<void(Json &record, const Json &decision, bool ours)> stamp;
    bool actorShown() const { return bool(stamp); }

    Json queuedBody() const { return check.attachTo(decision); }
};

// A blast notice or an alarm keeps each action in its history, its time as the backend writes
// it back ("2026-12-15T08:00:00Z" for "2026-12-15T08:00:00.000Z").
Json historyEntry(const Json &action)
{
    const QDateTime at = QDateTime::fromString(toQString(action["clientActionAt"].get<std::string>()), Qt::ISODateWithMs);
    return Json{{"actionType", action["action"]}, {"actorName", "安环经理 刘洋"}, {"note", action["note"]},
                {"clientActionAt", toStd(at.toUTC().toString(Qt::ISODate))}};
}

Json actionBody(const char *code, const Json &note, const char *at)
{
    return Json{{"action", code}, {"note", note}, {"clientActionAt", at}, {"clientRequestId", toStd(QStringLiteral("x-%1").arg(QLatin1String(at)))}};
}

// What the HSE and security pages attach to an action on the record `id` of the list at `list`.
RecordCheck historyCheck(const QString &readPath, const QString &list, qint64 id, const Json &action)
{
    return RecordCheck::of(readPath).inList(list, id).withEntry(
        QStringLiteral("/actions"),
        Json{{"/actionType", action["action"]}, {"/note", action["note"]}, {"/clientActionAt", action["clientActionAt"]}});
}

Json lines(std::initializer_list<std::pair<qint64, double>> quantities)
{
    Json out = Json::array();
    for (const auto &[id, quantity] : quantities) out.push_back(Json{{"itemId", id}, {"approvedQuantity", quantity}});
    return out;
}

// Warehouse orders and procurement requests take approvals of all lines or per line, and
// rejections with a reason.
bool approveOrReject(Json &record, const Json &decision, const char *pending)
{
    if (record["status"] != pending) return false;
    if (decision.contains("reason") && !decision.contains("approveAll")) {
        record["status"] = "REJECTED";
        record["rejectionReason"] = decision["reason"];
        return true;
    }
    bool full = true;
    for (Json &item : record["items"]) {
        Json approved = item["requestedQuantity"];
        if (decision.value("approveAll", false) == false) {
            approved = 0.0;
            for (const Json &line : decision["lines"])
                if (line["itemId"] == item["id"]) approved = line["approvedQuantity"];
        }
        full = full && approved == item["requestedQuantity"];
        item["approvedQuantity"] = approved;
    }
    record["status"] = full ? "APPROVED" : "PARTIALLY_APPROVED";
    return true;
}

Json linedRecord(qint64 id, const char *status)
{
    return Json{{"id", id},
                {"status", status},
                {"items", Json::array({Json{{"id", 1}, {"requestedQuantity", 4.0}, {"approvedQuantity", nullptr}},
                                       Json{{"id", 2}, {"requestedQuantity", 2.0}, {"approvedQuantity", nullptr}}})}};
}

DecisionPath decisionPath(const QString &name)
{
    const auto inList = [](const Json &record) { return Json::array({record}); };
    const auto itself = [](const Json &record) { return record; };
    const Json all{{"approveAll", true}, {"lines", Json::array()}};
    const Json part{{"approveAll", false}, {"lines", lines({{1, 2.0}, {2, 2.0}})}};
    DecisionPath d;
    if (name.startsWith(QLatin1String("warehouse"))) {
        const QString list = QStringLiteral("/api/v1/warehouse/orders");
        d.readPath = list;
        d.record = linedRecord(9, "PENDING_APPROVAL");
        d.read = inList;
        d.apply = [](Json &r, const Json &decision) { return approveOrReject(r, decision, "PENDING_APPROVAL"); };
        d.refusal = QStringLiteral("只有待审批的工单可以审批");
        // An order names no approver.
        d.check = RecordCheck::unshown(list);
        if (name.endsWith(QLatin1String("reject"))) {
            d.path = list + QStringLiteral("/9/reject");
            d.decision = Json{{"reason", "库存不足"}};
            d.otherDecision = all;
        } else {
            d.path = list + QStringLiteral("/9/approve");
            const bool partial = name.endsWith(QLatin1String("partial approval"));
            d.decision = partial ? part : all;
            d.otherDecision = partial ? all : part;
        }
    } else if (name.startsWith(QLatin1String("procurement"))) {
        d.readPath = QStringLiteral("/api/v1/procurement/requests/5");
        d.record = linedRecord(5, "PENDING_APPROVAL");
        d.read = itself;
        d.apply = [](Json &r, const Json &decision) { return approveOrReject(r, decision, "PENDING_APPROVAL"); };
        d.refusal = QStringLiteral("采购单当前状态不能审批");
        d.record["events"] = Json::array();
        // The timeline names who decided.
        d.stamp = [](Json &r, const Json &decision, bool ours) {
            r["events"].push_back(Json{{"actorId", ours ? 1 : 2}, {"detail", decision.value("reason", Json())}});
        };
        d.check = RecordCheck::of(d.readPath);
        if (name.endsWith(QLatin1String("reject"))) {
            d.path = d.readPath + QStringLiteral("/reject");
            d.decision = Json{{"reason", "预算不足"}};
            d.otherDecision = part;
            d.check.where(QStringLiteral("/status"), Json("REJECTED"))
                .withEntry(QStringLiteral("/events"), Json{{"/actorId", 1}, {"/detail", "预算不足"}});
        } else {
            d.path = d.readPath + QStringLiteral("/approve");
            d.decision = all;
            d.otherDecision = part;
            d.check.approvedAs(all).withEntry(QStringLiteral("/events"), Json{{"/actorId", 1}});
        }
    } else if (name == QLatin1String("archive approval")) {
        d.path = QStringLiteral("/api/v1/procurement/material-requests/4/approve");
        d.readPath = QStringLiteral("/api/v1/procurement/material-requests");
        d.record = Json{{"id", 4}, {"status", "PENDING"}};
        d.read = inList;
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] != "PENDING") return false;
            r["status"] = decision.contains("reason") ? "REJECTED" : "APPROVED";
            return true;
        };
        d.refusal = QStringLiteral("该档案申请已处理");
        d.decision = Json();
        d.otherDecision = Json{{"reason", "档案资料不完整，请补充后重新申请"}};
        d.check = RecordCheck::unshown(d.readPath); // an archive request names no reviewer
    } else if (name == QLatin1String("HR decision")) {
        d.path = QStringLiteral("/api/v1/field-operations/hr/requests/8/decision");
        d.readPath = QStringLiteral("/api/v1/field-operations/overview");
        d.record = Json{{"id", 8}, {"status", "PENDING_APPROVAL"}};
        d.read = [](const Json &record) { return Json{{"hrRequests", Json::array({record})}}; };
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] != "PENDING_APPROVAL") return false;
            r["status"] = decision["approved"] == true ? "APPROVED" : "REJECTED";
            r["decisionComment"] = decision["comment"];
            return true;
        };
        d.refusal = QStringLiteral("申请已处理");
        d.decision = Json{{"approved", true}, {"comment", "同意调班"}};
        d.otherDecision = Json{{"approved", false}, {"comment", "人手不足"}};
        d.stamp = [](Json &r, const Json &, bool ours) { r["approverName"] = ours ? "经理 周明" : "经理 吴刚"; };
        d.check = RecordCheck::of(d.readPath)
                      .inList(QStringLiteral("/hrRequests"), 8)
                      .where(QStringLiteral("/status"), Json("APPROVED"))
                      .where(QStringLiteral("/decisionComment"), Json("同意调班"))
                      .where(QStringLiteral("/approverName"), Json("经理 周明"));
    } else if (name == QLatin1String("report return")) {
        d.path = QStringLiteral("/api/v1/reports/instances/3/action");
        d.readPath = QStringLiteral("/api/v1/reports/instances/3");
        d.record = Json{{"report", Json{{"id", 3}, {"status", "SUBMITTED"}}}, {"returnComment", nullptr}};
        d.read = itself;
        d.apply = [](Json &r, const Json &decision) {
            if (r["report"]["status"] != "SUBMITTED") return false;
            const bool giveBack = decision["action"] == "RETURN";
            r["report"]["status"] = giveBack ? "RETURNED" : "REVIEWED";
            if (giveBack) r["returnComment"] = decision["comment"];
            return true;
        };
        d.refusal = QStringLiteral("报表当前状态不能执行该操作");
        d.decision = Json{{"action", "RETURN"}, {"comment", "缺夜班电耗"}};
        d.otherDecision = Json{{"action", "REVIEW"}, {"comment", nullptr}};
        d.check = RecordCheck::unshown(d.readPath); // a report does not name who returned it
    } else if (name == QLatin1String("side-request review")) {
        d.path = QStringLiteral("/api/v1/warehouse/snack-allowances/6/review");
        d.readPath = QStringLiteral("/api/v1/warehouse/snack-allowances");
        d.record = Json{{"id", 6}, {"status", "PENDING_APPROVAL"}};
        d.read = inList;
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] != "PENDING_APPROVAL") return false;
            r["status"] = decision["approved"] == true ? "APPROVED" : "REJECTED";
            r["reviewReason"] = decision["reason"];
            return true;
        };
        d.refusal = QStringLiteral("该申请已处理，请刷新后查看");
        d.decision = Json{{"approved", false}, {"reason", "超出额度"}};
        d.otherDecision = Json{{"approved", true}, {"reason", ""}};
        d.check = RecordCheck::unshown(d.readPath); // a request names no reviewer
    } else if (name.startsWith(QLatin1String("blast-notice"))) {
        d.readPath = QStringLiteral("/api/v1/hse/overview");
        d.read = [](const Json &record) { return Json{{"notices", Json::array({record})}}; };
        if (name.endsWith(QLatin1String("action"))) {
            d.path = QStringLiteral("/api/v1/hse/blast-notices/3/actions");
            d.record = Json{{"id", 3}, {"status", "DRAFT"}, {"actions", Json::array()}};
            d.apply = [](Json &r, const Json &decision) {
                if (r["status"] != "DRAFT") return false;
                r["status"] = decision["action"] == "CANCEL" ? "CANCELLED" : "SITE_CONFIRMED";
                r["actions"].push_back(historyEntry(decision));
                return true;
            };
            d.refusal = QStringLiteral("当前状态不能执行该操作");
            d.decision = actionBody("SITE_CONFIRM", "清场路线已核对", "2026-12-15T08:00:00.000Z");
            d.otherDecision = actionBody("CANCEL", "设计变更，改为机械破碎", "2026-12-15T07:58:00.000Z");
            d.check = historyCheck(d.readPath, QStringLiteral("/notices"), 3, d.decision);
        } else { // receipt; the same decision is this user's receipt from another device
            d.path = QStringLiteral("/api/v1/hse/blast-notices/3/acknowledge");
            d.record = Json{{"id", 3}, {"status", "ACTIVE"}, {"acknowledgedByMe", false}};
            d.apply = [](Json &r, const Json &decision) {
                if (r["status"] != "ACTIVE") return false;
                if (decision.contains("action")) {
                    r["status"] = "LIFTED";
                    return true;
                }
                if (r["acknowledgedByMe"] == true) return false;
                r["acknowledgedByMe"] = true;
                return true;
            };
            d.refusal = QStringLiteral("警戒未生效，无需回执");
            d.decision = Json{{"clientRequestId", "blast-ack-1"}, {"clientActionAt", "2026-12-15T08:00:00.000Z"}};
            d.otherDecision = actionBody("LIFT", "复查无盲炮", "2026-12-15T07:58:00.000Z");
            d.check = RecordCheck::of(d.readPath).inList(QStringLiteral("/notices"), 3).where(QStringLiteral("/acknowledgedByMe"), Json(true));
        }
    } else if (name.startsWith(QLatin1String("alarm"))) {
        d.path = QStringLiteral("/api/v1/security/alarms/2/actions");
        d.readPath = QStringLiteral("/api/v1/security/overview");
        d.read = [](const Json &record) { return Json{{"alarms", Json::array({record})}}; };
        d.record = Json{{"id", 2}, {"status", "NEW"}, {"actions", Json::array()}};
        const bool accept = name.endsWith(QLatin1String("acceptance"));
        // The first acceptance takes the alarm; a resolved alarm takes nothing.
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] == "RESOLVED" || (decision["action"] == "ACCEPT" && r["status"] != "NEW")) return false;
            r["status"] = decision["action"] == "ACCEPT" ? "ACCEPTED" : "RESOLVED";
            r["actions"].push_back(historyEntry(decision));
            return true;
        };
        d.refusal = QStringLiteral("报警已被处理");
        d.decision = accept ? actionBody("ACCEPT", Json(), "2026-12-15T08:00:00.000Z")
                            : actionBody("RESOLVE", "车辆已拦停", "2026-12-15T08:00:00.000Z");
        d.otherDecision = accept ? actionBody("RESOLVE", "误触报警", "2026-12-15T07:58:00.000Z")
                                 : actionBody("RESOLVE", "移交属地警方", "2026-12-15T07:58:00.000Z");
        d.check = historyCheck(d.readPath, QStringLiteral("/alarms"), 2, d.decision);
    } else if (name == QLatin1String("logistics progress")) {
        d.path = QStringLiteral("/api/v1/field-operations/logistics-orders/6/action");
        d.readPath = QStringLiteral("/api/v1/field-operations/overview");
        d.record = Json{{"id", 6}, {"status", "TRANSPORTING"}, {"actualQuantity", 80}};
        d.read = [](const Json &record) { return Json{{"logisticsOrders", Json::array({record})}}; };
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] == "COMPLETED") return false;
            r["status"] = decision["status"];
            r["actualQuantity"] = decision["actualQuantity"];
            return true;
        };
        d.refusal = QStringLiteral("物流任务已完结");
        d.decision = Json{{"status", "COMPLETED"}, {"actualQuantity", 120.0}};
        d.otherDecision = Json{{"status", "COMPLETED"}, {"actualQuantity", 118.5}};
        d.check = RecordCheck::of(d.readPath)
                      .inList(QStringLiteral("/logisticsOrders"), 6)
                      .where(QStringLiteral("/status"), Json("COMPLETED"))
                      .where(QStringLiteral("/actualQuantity"), Json(120.0));
    } else if (name == QLatin1String("attendance decision")) {
        // The dashboard lists only scans still pending: nothing shows which decision a scan got.
        d.path = QStringLiteral("/api/v1/field-operations/hr/attendance/qr-scans/decision");
        d.readPath = QStringLiteral("/api/v1/field-operations/hr/attendance/qr-dashboard");
        d.record = Json{{"pendingConfirmations", Json::array({Json{{"id", 41}}, Json{{"id", 42}}})}};
        d.read = [](const Json &record) { return record; };
        d.apply = [](Json &r, const Json &decision) {
            Json &pending = r["pendingConfirmations"];
            for (const Json &id : decision["scanIds"])
                if (std::none_of(pending.begin(), pending.end(), [&](const Json &s) { return s["id"] == id; })) return false;
            Json left = Json::array();
            for (const Json &s : pending)
                if (std::find(decision["scanIds"].begin(), decision["scanIds"].end(), s["id"]) == decision["scanIds"].end())
                    left.push_back(s);
            pending = left;
            return true;
        };
        d.refusal = QStringLiteral("所选打卡已处理，请刷新后查看");
        d.decision = Json{{"scanIds", Json::array({41, 42})}, {"approved", true}, {"note", ""}};
        d.otherDecision = Json{{"scanIds", Json::array({41})}, {"approved", false}, {"note", "不在本班"}};
        d.check = RecordCheck::unshown(d.readPath);
    } else { // withdrawal request
        d.path = QStringLiteral("/api/v1/maintenance-orders/12/withdraw");
        d.readPath = QStringLiteral("/api/v1/maintenance-orders/12");
        d.record = Json{{"id", 12}, {"status", "PENDING_ACCEPTANCE"}, {"withdrawnBy", nullptr}, {"withdrawalReason", nullptr}};
        d.read = itself;
        d.apply = [](Json &r, const Json &decision) {
            if (r["status"] == "CANCELLED" || r["status"] == "COMPLETED") return false;
            r["status"] = "CANCELLED";
            r["withdrawalReason"] = decision["reason"];
            return true;
        };
        d.refusal = QStringLiteral("已完结的工单不能撤回");
        d.decision = Json{{"reason", "重复报修"}};
        d.otherDecision = Json{{"reason", "设备已恢复"}};
        d.stamp = [](Json &r, const Json &, bool ours) { r["withdrawnBy"] = ours ? 1 : 2; };
        d.check = withdrawalCheck(d.readPath, Json("重复报修"), 1);
    }
    return d;
}

// The backend of one decision path: the record, its read and its decision route; counts the
// decisions it applied.
struct DecisionDesk {
    DecisionDesk(TestBackend &backend, DecisionPath d) : path(std::move(d))
    {
        record = std::make_shared<Json>(path.record);
        applied = std::make_shared<int>(0);
        backend.route("GET", path.readPath, [this](const TestRequest &) { return TestResponse::json(200, path.read(*record)); });
        backend.route("POST", path.path, [this](const TestRequest &request) {
            const Json decision = request.body.isEmpty() ? Json() : request.json();
            if (!path.apply(*record, decision)) return TestResponse::error(409, path.refusal);
            if (path.stamp) path.stamp(*record, decision, true);
            ++*applied;
            return TestResponse::json(200, path.read(*record));
        });
    }
    // Another user's decision, straight on the record.
    void decideAsAnother(const Json &decision)
    {
        if (path.apply(*record, decision) && path.stamp) path.stamp(*record, decision, false);
    }

    DecisionPath path;
    std::shared_ptr<Json> record;
    std::shared_ptr<int> applied;
};

enum class Reach { LostKeyHonoured, LostKeyIgnored, NeverLeft };
enum class Meanwhile { None, SameDecision, OtherDecision };

} // namespace

class TestApiExchangeFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Lets Qt offer HTTP/2 on plain connections, as it does on TLS ones by default.
        qputenv("QT_NETWORK_H2C_ALLOWED", "1");
    }

    // Whose decision a request's timeline holds is read from the timeline itself, never from its
    // times: the latest decision entry decides, ours when it holds what the write carries and
    // came after the entries the user saw; where only a time could tell ours from an earlier one,
    // the outcome is unconfirmed. A check stored by the earlier version (bounded by a time of the
    // client's) is read that way too.
    void ownEntryIsToldByTheTimelineNotByItsTimes_data()
    {
        QTest::addColumn<Json>("events");
        QTest::addColumn<qint64>("seen");
        QTest::addColumn<int>("outcome");
        const auto event = [](const char *type, qint64 actor, const char *at) {
            return Json{{"eventType", type}, {"actorId", actor}, {"occurredAt", at}};
        };
        const Json earlier = event("APPROVED", 1, "2026-03-02T09:00:00Z");
        const Json resubmitted = event("SUBMITTED", 7, "2026-03-03T08:00:00Z");
        // Stamped before the client queued it (a backend clock behind), or in whole seconds.
        const Json ours = event("APPROVED", 1, "2020-01-01T00:00:00Z");
        const Json theirs = event("APPROVED", 2, "2030-01-01T00:00:00Z");
        QTest::newRow("ours, stamped by a clock behind") << Json::array({ours}) << qint64(0) << int(RecordCheck::Outcome::Reached);
        QTest::newRow("ours after an earlier round") << Json::array({earlier, resubmitted, ours}) << qint64(2)
                                                     << int(RecordCheck::Outcome::Reached);
        QTest::newRow("another's after an earlier one of ours") << Json::array({earlier, resubmitted, theirs}) << qint64(2)
                                                                << int(RecordCheck::Outcome::NotReached);
        QTest::newRow("ours, then another's") << Json::array({ours, theirs}) << qint64(0) << int(RecordCheck::Outcome::NotReached);
        QTest::newRow("only the one the user saw") << Json::array({earlier, resubmitted}) << qint64(2)
                                                   << int(RecordCheck::Outcome::Unconfirmed);
        QTest::newRow("what the user saw is not known") << Json::array({ours}) << qint64(-1)
                                                        << int(RecordCheck::Outcome::Unconfirmed);
        QTest::newRow("no decision") << Json::array({resubmitted}) << qint64(0) << int(RecordCheck::Outcome::NotReached);
    }
    void ownEntryIsToldByTheTimelineNotByItsTimes()
    {
        QFETCH(Json, events);
        QFETCH(qint64, seen);
        QFETCH(int, outcome);
        const Json record{{"status", "APPROVED"}, {"events", events}};
        RecordCheck check = RecordCheck::of(QStringLiteral("/r"));
        check.where(QStringLiteral("/status"), Json("APPROVED"))
            .withOwnEntry(QStringLiteral("/events"), Json{{"/actorId", 1}},
                          Json{{"/eventType", Json::array({"APPROVED", "REJECTED"})}}, seen);
        // Stored with a queued write and read back, it decides the same.
        const std::optional<RecordCheck> stored = RecordCheck::fromJson(check.toJson());
        QVERIFY(stored);
        QCOMPARE(int(stored->outcomeFor(record)), outcome);
        QCOMPARE(stored->isReachedBy(record), RecordCheck::Outcome(outcome) == RecordCheck::Outcome::Reached);
        if (seen >= 0) return;
        // The earlier version's form: a time bound of the client's is never compared.
        Json legacy = check.toJson();
        for (Json &condition : legacy["also"])
            if (condition.contains("own")) {
                condition.erase("own");
                condition.erase("seen");
                condition["since"] = "/occurredAt";
                condition["sinceAt"] = "2025-01-01T00:00:00.000Z";
            }
        const std::optional<RecordCheck> old = RecordCheck::fromJson(legacy);
        QVERIFY(old);
        QCOMPARE(int(old->outcomeFor(record)), outcome);
    }

    // The backend read the write and closed the kept-alive connection without answering: the
    // write reached it once, and the caller sees a lost answer (queued, or a network failure).
    void lostAnswerIsNotSentAgain_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("ended");
        QTest::newRow("queued write") << "postJson" << "/api/v1/localization/corrections" << int(Ended::Queued);
        QTest::newRow("unsigned write") << "postPublicJson" << "/api/v1/registration/applications"
                                        << int(Ended::Network);
        QTest::newRow("online-only write") << "postOnlineJson" << "/api/v1/admin/users" << int(Ended::Network);
        QTest::newRow("attachment upload") << "postBugReport" << "/api/v1/attachments" << int(Ended::Value);
    }
    void lostAnswerIsNotSentAgain()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(int, ended);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        QVERIFY(f.session->isSignedIn());
        // The connection has carried requests; from now on a write on it loses its answer.
        awaitTask(f.client->getOnlineJson(QStringLiteral("/api/v1/users/me/permissions")));
        p.proxy.setCloseReusedWrites(true);
        f.backend.clearJournal();

        const Json body{{"text", "一次"}};
        Result r;
        if (call == QLatin1String("postJson")) {
            r = resultOf(f.client->postJson(path, body));
        } else if (call == QLatin1String("postPublicJson")) {
            f.backend.route("POST", path, [](const TestRequest &) { return TestResponse::json(200, Json::object()); });
            r = resultOf(f.client->postPublicJson(path, body));
        } else if (call == QLatin1String("postOnlineJson")) {
            r = resultOf(f.client->postOnlineJson(path, body));
        } else {
            const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("shot.png"), "png bytes");
            r = resultOf(f.client->postBugReport(Json{{"title", "崩溃"}}, {file}));
        }
        QCOMPARE(int(r.ended), ended);
        QCOMPARE(p.proxy.closedWrites(), 1);
        QCOMPARE(f.backend.count("POST", path), 1);
        if (call == QLatin1String("postJson") || call == QLatin1String("postBugReport")) {
            // Kept for the replay, which is the client's own next attempt.
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().status, QStringLiteral("PENDING"));
        }
    }

    // The backend applied the first attempt of a write and its answer was lost: the replay is
    // the same write to it. Against a backend that ignores the key, a toggle is read before it
    // is sent again and a refused state change is read back.
    void lostAnswerIsAppliedOnce_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("keysHonoured");
        for (const char *family : {"progress post", "comment", "like", "photo post", "alias", "approval", "transition",
                                   "side-request submit", "work-feed post"})
            QTest::newRow(family) << QString::fromLatin1(family) << true;
        for (const char *family : {"like", "approval", "transition"})
            QTest::newRow(qPrintable(QStringLiteral("%1, key ignored").arg(QLatin1String(family))))
                << QString::fromLatin1(family) << false;
    }
    void lostAnswerIsAppliedOnce()
    {
        QFETCH(QString, family);
        QFETCH(bool, keysHonoured);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        auto ledger = std::make_shared<Ledger>();
        routeFamilies(f.backend, ledger);
        f.backend.setHonoursIdempotencyKeys(keysHonoured);
        f.signInAndSettle();

        const Family write = familyNamed(family);
        p.proxy.dropWriteAnswers(write.dropPrefix);
        QCOMPARE(int(write.write(f).ended), int(Ended::Queued));
        QCOMPARE(p.proxy.closedWrites(), 1);
        QCOMPARE(ledger->applied.count(family), 1);

        awaitTask(f.client->syncPending(true));
        QCOMPARE(ledger->applied.count(family), 1);
        QVERIFY(ledger->liked == (family == QLatin1String("like")));
        QCOMPARE(f.rows().size(), 0);
        // Both attempts went out under one key.
        const QList<TestRequest> attempts = f.backend.requests("POST", write.dropPrefix);
        QVERIFY(attempts.size() <= 2);
        QVERIFY(!attempts.first().header("idempotency-key").isEmpty());
        if (attempts.size() == 2)
            QCOMPARE(attempts.at(1).header("idempotency-key"), attempts.first().header("idempotency-key"));
    }

    // A decision counts as sent only when the record shows what it set. Its first attempt lost
    // its answer (applied, or refused because another user had decided first) or never left the
    // client; the replay meets a 409 wherever the record can no longer take a decision.
    void replayedDecisionTakesEffectOrFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("reach");
        QTest::addColumn<int>("meanwhile");
        const std::pair<Reach, const char *> reaches[] = {{Reach::LostKeyHonoured, "answer lost, key honoured"},
                                                          {Reach::LostKeyIgnored, "answer lost, key ignored"},
                                                          {Reach::NeverLeft, "never left"}};
        const std::pair<Meanwhile, const char *> others[] = {{Meanwhile::None, "nobody else"},
                                                             {Meanwhile::SameDecision, "same decision"},
                                                             {Meanwhile::OtherDecision, "another decision"}};
        for (const char *path : {"warehouse approval of all lines", "warehouse partial approval", "warehouse reject",
                                 "procurement approval of all lines", "procurement reject", "archive approval",
                                 "HR decision", "report return", "side-request review", "withdrawal request",
                                 "blast-notice action", "blast-notice receipt", "alarm acceptance", "alarm resolve",
                                 "logistics progress", "attendance decision"})
            for (const auto &[reach, reachName] : reaches)
                for (const auto &[other, otherName] : others)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(path), QLatin1String(reachName),
                                                                          QLatin1String(otherName))))
                        << QString::fromLatin1(path) << int(reach) << int(other);
    }
    void replayedDecisionTakesEffectOrFails()
    {
        QFETCH(QString, path);
        QFETCH(int, reach);
        QFETCH(int, meanwhile);

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        DecisionDesk desk(f.backend, decisionPath(path));
        f.backend.setHonoursIdempotencyKeys(Reach(reach) != Reach::LostKeyIgnored);
        f.signInAndSettle();
        const Json other = Meanwhile(meanwhile) == Meanwhile::SameDecision ? desk.path.decision : desk.path.otherDecision;

        if (Reach(reach) == Reach::NeverLeft) {
            QVERIFY(p.goUnreachable());
        } else {
            // The other user decided before this user's first attempt arrived.
            if (Meanwhile(meanwhile) != Meanwhile::None) desk.decideAsAnother(other);
            p.proxy.dropWriteAnswers(desk.path.path);
        }
        QCOMPARE(int(resultOf(f.client->postJson(desk.path.path, desk.path.queuedBody())).ended), int(Ended::Queued));
        if (Reach(reach) == Reach::NeverLeft) {
            if (Meanwhile(meanwhile) != Meanwhile::None) desk.decideAsAnother(other);
            QVERIFY(p.proxy.setRefusing(false));
        }
        const bool appliedFirst = Reach(reach) != Reach::NeverLeft && Meanwhile(meanwhile) == Meanwhile::None;
        QCOMPARE(*desk.applied, appliedFirst ? 1 : 0);

        awaitTask(f.client->syncPending(true));
        // Where the record shows no actor, only a backend that honours the key
        // can tell the replay what happened; another user's same decision counts as this user's
        // only where the record cannot tell them apart (a receipt, a history line of this device).
        const bool shown = desk.path.check.kind != RecordCheck::Kind::Unshown;
        const bool tookEffect = shown ? Meanwhile(meanwhile) == Meanwhile::None ||
                                            (Meanwhile(meanwhile) == Meanwhile::SameDecision && Reach(reach) != Reach::NeverLeft &&
                                             !desk.path.actorShown())
                                      : Meanwhile(meanwhile) == Meanwhile::None && Reach(reach) != Reach::LostKeyIgnored;
        if (tookEffect) {
            QCOMPARE(f.rows().size(), 0);
            // Applied once, unless the other user's same decision came first.
            QCOMPARE(*desk.applied, Meanwhile(meanwhile) == Meanwhile::None ? 1 : 0);
            if (shown) QVERIFY(desk.path.check.isReachedBy(desk.path.read(*desk.record)));
            return;
        }
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().status, QStringLiteral("FAILED"));
        // After an attempt that may have been applied the row says that the record changed, or,
        // where the record cannot show who acted, that the outcome could not be confirmed; a row
        // that never left meets a plain refusal.
        const QString expected = Reach(reach) == Reach::NeverLeft ? desk.path.refusal
                                 : shown                          ? RecordCheck::changedMeanwhile(desk.path.refusal)
                                                                  : RecordCheck::outcomeUnconfirmed(desk.path.refusal);
        QCOMPARE(f.rows().first().lastError, std::optional<QString>(expected));
    }

    // The mark that an attempt may have reached the backend is kept with the row: a row of the
    // previous version counts as reached once tried; one stored after an unreachable backend
    // does not, however often it was tried, until an attempt leaves the client.
    void mayHaveReachedIsKeptWithTheRow()
    {
        SyncQueueEntry legacy;
        legacy.body = Json{{"_idempotencyKey", "mobile-1-2-abc"}};
        QVERIFY(!queueRowMayHaveReached(legacy));
        legacy.attempts = 1;
        QVERIFY(queueRowMayHaveReached(legacy));

        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        DecisionDesk desk(f.backend, decisionPath(QStringLiteral("warehouse reject")));
        f.signInAndSettle();
        QVERIFY(p.goUnreachable());
        QCOMPARE(int(resultOf(f.client->postJson(desk.path.path, desk.path.check.attachTo(desk.path.decision))).ended),
                 int(Ended::Queued));
        awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().first().attempts, 1);
        QVERIFY(!queueRowMayHaveReached(f.rows().first()));
        QVERIFY(p.proxy.setRefusing(false));
        // This attempt goes out and loses its answer.
        p.proxy.dropWriteAnswers(desk.path.path);
        awaitTask(f.client->syncPending(true));
        QCOMPARE(*desk.applied, 1);
        QVERIFY(queueRowMayHaveReached(f.rows().first()));
    }

    // A toggle's row says that it may have reached the backend before its first attempt goes
    // out (unchecked), so that a replay after a kill in the middle of that attempt reads the
    // record first. Other rows are not written before they are sent.
    void toggleIsMarkedBeforeItGoesOut_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("ahead"); // sent ahead of the replay, else by it
        for (const char *family : {"like", "comment", "transition"})
            for (const bool ahead : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(family),
                                                                      QLatin1String(ahead ? "sent ahead" : "replayed"))))
                    << QString::fromLatin1(family) << ahead;
    }
    void toggleIsMarkedBeforeItGoesOut()
    {
        QFETCH(QString, family);
        QFETCH(bool, ahead);
        const QString order = QStringLiteral("/api/v1/maintenance-orders/5");
        const QHash<QString, std::pair<QString, Json>> writes{
            {QStringLiteral("like"),
             {QStringLiteral("/api/v1/maintenance-orders/updates/7/like"),
              RecordCheck::toggle(order, QStringLiteral("/likedByCurrentUser"), true).inList(QStringLiteral("/updates"), 7).attachTo(Json())}},
            {QStringLiteral("comment"), {QStringLiteral("/api/v1/maintenance-orders/updates/7/comments"), Json{{"content", "收到"}}}},
            {QStringLiteral("transition"),
             {order + QStringLiteral("/start"), RecordCheck::state(order, QStringLiteral("/status"), Json("IN_PROGRESS")).attachTo(Json())}},
        };
        const auto &[path, body] = writes.value(family);
        const bool toggle = family == QLatin1String("like");

        QueueTestFixture f;
        auto ledger = std::make_shared<Ledger>();
        routeFamilies(f.backend, ledger);
        f.signInAndSettle();
        const qint64 rowId = awaitTask(f.client->queueJson(path, body));
        QCOMPARE(f.rows().size(), 1);
        const Json stored = f.rows().first().body.value_or(Json());
        QCOMPARE(stored.value("_mayHaveReached", Json()), Json(false));

        f.backend.clearJournal();
        f.backend.injectFault(path, TestFault::holdHead());
        QCoro::Task<> sending = ahead ? f.client->sendQueuedJson(rowId) : f.client->syncPending(true);
        QTRY_COMPARE(f.backend.heldReplies(), 1);
        // At the backend, its answer not yet given: the row as a restart would find it.
        QCOMPARE(f.backend.count("POST", path), 1);
        const QList<SyncQueueEntry> held = f.rows();
        QCOMPARE(held.size(), 1);
        Json expected = stored;
        if (toggle) expected["_mayHaveReached"] = true;
        QCOMPARE(held.first().body.value_or(Json()), expected);

        QCOMPARE(f.backend.releaseHeldReplies(), 1);
        awaitTask(std::move(sending));
        QCOMPARE(f.rows().size(), 0);
        QCOMPARE(ledger->applied.count(family), 1);
        QVERIFY(ledger->liked == toggle);
        // The first attempt went without reading the record.
        QCOMPARE(f.backend.count("GET", order), 0);
    }

    // A toggle's attempt that failed, even one that never left the client, leaves its row
    // marked: the next attempt reads the record first.
    void failedToggleAttemptKeepsTheMark()
    {
        const QString order = QStringLiteral("/api/v1/maintenance-orders/5");
        const QString path = QStringLiteral("/api/v1/maintenance-orders/updates/7/like");
        ProxiedFixture p;
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        auto ledger = std::make_shared<Ledger>();
        routeFamilies(f.backend, ledger);
        f.signInAndSettle();
        awaitTask(f.client->queueJson(
            path, RecordCheck::toggle(order, QStringLiteral("/likedByCurrentUser"), true).inList(QStringLiteral("/updates"), 7).attachTo(Json())));

        QVERIFY(p.goUnreachable());
        awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.rows().first().attempts, 1);
        QCOMPARE(f.rows().first().body.value_or(Json()).value("_mayHaveReached", Json()), Json(true));

        QVERIFY(p.proxy.setRefusing(false));
        f.backend.clearJournal();
        awaitTask(f.client->syncPending(true));
        QCOMPARE(f.rows().size(), 0);
        QCOMPARE(f.backend.count("GET", order), 1);
        QCOMPARE(ledger->applied.count(QStringLiteral("like")), 1);
        QVERIFY(ledger->liked);
    }

    // A creation withdrawn while it waited, sent to a backend that ignores "withdrawn" and
    // "withdrawalReason" (it publishes the record): the record is withdrawn right after.
    void withdrawnCreationIsNotLeftLive_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("records"); // where the created record lives
        QTest::newRow("warehouse order") << QStringLiteral("/api/v1/warehouse/orders") << QStringLiteral("/api/v1/warehouse/orders");
        QTest::newRow("maintenance order") << QStringLiteral("/api/v1/maintenance-orders")
                                           << QStringLiteral("/api/v1/maintenance-orders");
        QTest::newRow("procurement application") << QStringLiteral("/api/v1/procurement/draft/submit")
                                                 << QStringLiteral("/api/v1/procurement/requests");
    }
    void withdrawnCreationIsNotLeftLive()
    {
        QFETCH(QString, path);
        QFETCH(QString, records);
        QueueTestFixture f;
        f.signInAndSettle();
        auto statuses = std::make_shared<QHash<qint64, QString>>();
        f.backend.route("POST", path, [statuses](const TestRequest &) {
            const qint64 id = 70 + statuses->size();
            statuses->insert(id, QStringLiteral("PENDING_APPROVAL"));
            return TestResponse::json(200, Json{{"id", id}, {"status", "PENDING_APPROVAL"}});
        });
        f.backend.routePrefix("POST", records + QLatin1Char('/'), [statuses, records](const TestRequest &r) {
            const qint64 id = r.path.mid(records.size() + 1).section(QLatin1Char('/'), 0, 0).toLongLong();
            if (!r.path.endsWith(QLatin1String("/withdraw")) || !statuses->contains(id))
                return TestResponse::error(404, QStringLiteral("接口不存在"));
            if (r.json().value("reason", std::string()) != "重复提交") return TestResponse::error(400, QStringLiteral("请填写撤回原因"));
            statuses->insert(id, QStringLiteral("CANCELLED"));
            return TestResponse::json(200, Json{{"id", id}, {"status", "CANCELLED"}});
        });

        f.backend.stop();
        if (!path.contains(QLatin1String("maintenance"))) {
            QCOMPARE(int(resultOf(f.client->postJson(path, Json{{"type", "OUTBOUND"}, {"items", Json::array()}})).ended),
                     int(Ended::Queued));
        } else {
            QVERIFY(awaitTask(f.client->postMaintenanceOrder(Json{{"title", "泵漏水"}}, {})).isWaiting());
        }
        QCOMPARE(f.rows().size(), 1);
        awaitTask(f.client->withdrawPendingOrder(f.rows().first().id, QStringLiteral("重复提交")));
        QVERIFY(f.backend.resume());
        awaitTask(f.client->syncPending(true));

        QCOMPARE(f.rows().size(), 0);
        QCOMPARE(statuses->size(), 1);
        QCOMPARE(statuses->begin().value(), QStringLiteral("CANCELLED"));
        // The creation still carries the members for a backend that reads them.
        const TestRequest created = f.backend.requests("POST", path).first();
        QCOMPARE(created.json().value("withdrawn", false), true);
    }

    // The expired permission snapshot refuses photo rows as it refuses every other offline write.
    void expiredSnapshotRefusesPhotoPosts()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("pump.png"), "png bytes");
        f.clock->setMicros(f.clock->nowMicros() + qint64(48) * 3600 * 1'000'000);
        for (int material = 0; material < 2; ++material) {
            const Result r = material ? resultOf(f.client->postMaterialImages(QStringLiteral("GENERAL"), {file}, 4))
                                      : resultOf(f.client->postEquipmentImages(3, QStringLiteral("GENERAL"), {file}));
            QCOMPARE(int(r.ended), int(Ended::Api));
            QCOMPARE(r.status, 403);
            QCOMPARE(r.message, QStringLiteral("离线权限已超过有效期，请联网确认账号权限后继续操作"));
        }
        QCOMPARE(f.rows().size(), 0);
    }

    // The reply-head limit of an upload starts once the file has gone out; while it goes out,
    // only a stall without any progress ends it. The proxy holds the client's sending, and the
    // test runs out every limit that time would have ended meanwhile, so nothing hangs on the
    // machine's speed.
    void slowUploadLimits_data()
    {
        QTest::addColumn<int>("headMs");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sending longer than the head limit") << 30'000 << 120'000 << true;
        QTest::newRow("sending stalls beyond its limit") << 120'000 << 30'000 << false;
    }
    void slowUploadLimits()
    {
        QFETCH(int, headMs);
        QFETCH(int, stallMs);
        QFETCH(bool, sent);

        ProxiedFixture p([headMs, stallMs](ApiClientOptions &o) {
            o.uploadOpenTimeoutMs = 60'000;
            o.uploadHeadTimeoutMs = headMs;
            o.uploadBodyTimeoutMs = 60'000;
            o.uploadStallTimeoutMs = stallMs;
            o.transferTimeoutMs = 60'000;
        });
        QVERIFY(p.proxyStarted);
        QueueTestFixture &f = p.f;
        f.signInAndSettle();
        // More than the socket buffers hold, so the client is still sending while reading is held;
        // above the backend's usual attachment limit, which this case is not about.
        const QByteArray bytes(24 * 1024 * 1024, 'p');
        f.backend.setBodyLimits(TestBackend::DefaultBodyLimit, qint64(32) << 20);
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("scan.pdf"), bytes);
        p.proxy.setReadPause(256 * 1024, -1);

        QCoro::Task<> upload = f.client->postBugReport(Json{{"title", "扫描件"}}, {file});
        QTRY_COMPARE(p.proxy.pausedReads(), 1);
        QTRY_VERIFY(runningLimit(f.client.get(), "sendingLimit"));
        // The shorter of the two limits has passed without a byte going out.
        runOutLimits(runningLimit(f.client.get(), "sendingLimit")->parent(), std::min(headMs, stallMs) + 1);
        p.proxy.releaseReadPause();

        const Result r = resultOf(std::move(upload));
        QCOMPARE(int(r.ended), int(Ended::Value));
        if (sent) {
            QCOMPARE(f.rows().size(), 0);
            QCOMPARE(f.queue.uploads().size(), 1);
            QCOMPARE(f.queue.uploads().first().bytes.size(), bytes.size());
        } else {
            QCOMPARE(f.rows().size(), 1);
            QCOMPARE(f.rows().first().lastError, std::optional<QString>(QStringLiteral("附件上传超时")));
        }
    }

    // A manual download waits for its own head limit, not the client-wide transfer time-out.
    void manualHeadLimitIsItsOwn()
    {
        QueueTestFixture f([](ApiClientOptions &o) {
            o.transferTimeoutMs = 300;
            o.manualHeadTimeoutMs = 30'000;
        });
        f.signIn();
        const QString path = QStringLiteral("/files/slow.pdf");
        f.backend.route("GET", path, [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF-slow"));
        });
        f.backend.injectFault(path, TestFault::delayHead(1'500));
        const QString local = awaitTask(f.client->downloadEquipmentManual(8, path, QStringLiteral("slow.pdf")));
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-slow"));
    }

    // Requests stay on HTTP/1.1, whose signals time the limits: none offers HTTP/2.
    void requestsStayOnHttp11()
    {
        QueueTestFixture f;
        f.signInAndSettle();
        f.backend.route("GET", QStringLiteral("/files/m.pdf"), [](const TestRequest &) {
            return TestResponse::text(200, "application/pdf", QByteArray("%PDF"));
        });
        awaitTask(f.client->getJson(QStringLiteral("/api/v1/users/me/permissions")));
        awaitTask(f.client->postJson(QStringLiteral("/api/v1/work-feed/posts"), Json{{"text", "早"}}));
        const QString file = writeFile(QDir(f.supportDir.path()), QStringLiteral("a.png"), "png");
        awaitTask(f.client->postBugReport(Json{{"title", "t"}}, {file}));
        awaitTask(f.client->downloadEquipmentManual(2, QStringLiteral("/files/m.pdf"), QStringLiteral("m.pdf")));

        QVERIFY(f.backend.count("POST", QStringLiteral("/api/v1/attachments")) == 1);
        QVERIFY(f.backend.count("GET", QStringLiteral("/files/m.pdf")) == 1);
        for (const TestRequest &request : f.backend.journal()) {
            QVERIFY2(!request.hasHeader("upgrade") && !request.hasHeader("http2-settings"),
                     qPrintable(request.target));
        }
    }
};

QTEST_GUILESS_MAIN(TestApiExchangeFaults)
#include "tst_api_exchange_faults.moc"
