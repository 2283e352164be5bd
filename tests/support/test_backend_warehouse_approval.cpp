/*
 * Serves two kinds of warehouse requests, snack allowances and supplier applications, from lists
 * held in memory. A create call checks the body, takes an id from a counter both kinds share and
 * puts the record at the front of its list as "PENDING_APPROVAL". Listing and review are written
 * once and work on a Kind, which names the path, the approve right and the list to use. Each
 * handler resolves the caller first and answers 401 without one. A review moves a record out of
 * "PENDING_APPROVAL" once, after which another review gets 409.
 */
#include "support/test_backend_warehouse_approval.h"

#include <QDateTime>

#include <cmath>
#include <optional>

namespace tavik::testing {

namespace {

const QString kAllowances = QStringLiteral("/api/v1/warehouse/snack-allowances");
const QString kSuppliers = QStringLiteral("/api/v1/warehouse/supplier-applications");

bool hasPermission(const TestAccount &account, const QString &key)
{
    // A super admin passes without holding the key.
    return account.superAdmin || account.permissions.contains(key);
}

QString textOf(const Json &body, const char *key)
{
    // A missing key, a value that is not a string and a text of blanks alike come back empty, so
    // callers need a single isEmpty() check.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return toQString(it->get<std::string>()).trimmed();
}

// The request's JSON body; nothing when it does not decode.
std::optional<Json> decodedBody(const TestRequest &request)
{
    // A decoding error becomes an empty result here, which lets the handlers answer 400 instead of
    // letting the exception leave the route.
    try {
        return request.json();
    } catch (...) {
        return std::nullopt;
    }
}

Json item(const char *name, double quantity, double unitPrice)
{
    return Json{{"itemName", name}, {"specification", ""}, {"quantity", quantity}, {"unitPrice", unitPrice}};
}

Json allowance(qint64 id, const char *status, qint64 applicantId, const char *applicant, const char *month,
               const char *currency, double amount, Json items, const char *reason = nullptr)
{
    // The total is summed from the items before they are moved into the record. Sample 8001 has 6
    // x 350 + 12 x 180 = 4260, within its amount of 5000, while 8004 has 30 x 400 = 12000 and
    // exceeds it.
    double total = 0;
    for (const Json &i : items) total += i["quantity"].get<double>() * i["unitPrice"].get<double>();
    // The number is 202600 plus the id, so 8001 becomes "SA-210601"; createAllowance() builds it
    // the same way.
    Json a{{"id", id},
           {"orderNo", "SA-" + std::to_string(202600 + id)},
           {"status", status},
           {"allowanceMonth", month},
           {"applicantId", applicantId},
           {"applicantName", applicant},
           {"currencyCode", currency},
           {"requestedTotal", total},
           {"allowanceAmount", amount},
           {"remark", ""},
           {"items", std::move(items)}};
    // The key is absent, not null, on samples without a reason.
    if (reason) a["reviewReason"] = reason;
    return a;
}

Json supplier(qint64 id, const char *status, qint64 applicantId, const char *applicant, const char *name,
              const char *country, const char *contact, const char *phone, const char *scope,
              const char *reason = nullptr)
{
    Json s{{"id", id},
           {"applicationNo", "SUP-" + std::to_string(202600 + id)},
           {"status", status},
           {"supplierName", name},
           {"applicantId", applicantId},
           {"applicantName", applicant},
           {"countryRegion", country},
           {"contactName", contact},
           {"phoneNumber", phone},
           {"businessScope", scope},
           {"registrationNo", ""},
           {"bankAccountName", ""},
           {"bankAccountNo", ""}};
    if (reason) s["reviewReason"] = reason;
    return s;
}

// The id of "<prefix>/<id>/review", or none.
std::optional<qint64> reviewedId(const QString &path, const QString &prefix)
{
    const QString head = prefix + QLatin1Char('/');
    const QString tail = QStringLiteral("/review");
    if (!path.startsWith(head) || !path.endsWith(tail)) return std::nullopt;
    // For "<prefix>/8001/review" this leaves "8001". For "<prefix>/review" head and tail share a
    // slash and the length is -1, which mid() takes as "up to the end"; the result "review" is no
    // number and is turned down below.
    const QString middle = path.mid(head.size(), path.size() - head.size() - tail.size());
    bool ok = false;
    const qint64 id = middle.toLongLong(&ok);
    // Comparing with the number written back accepts one spelling per id: "8001" passes, "08001"
    // and "+8001" do not.
    if (!ok || middle != QString::number(id)) return std::nullopt;
    return id;
}

} // namespace

TestBackendWarehouseApproval::TestBackendWarehouseApproval(TestBackend &backend, const TestBackendAuth &auth)
    : m_backend(backend), m_auth(auth)
{
    const Kind allowances{kAllowances, QStringLiteral("warehouse.allowance.approve"), &m_allowances};
    const Kind suppliers{kSuppliers, QStringLiteral("warehouse.supplier.approve"), &m_suppliers};
    // The handlers keep a copy of the Kind, but its store points at a member list, so this object
    // must outlive its routes. The slash at the end of the POST prefix keeps reviews apart from
    // the creates, which are posted to the bare path.
    for (const Kind &kind : {allowances, suppliers}) {
        m_backend.route("GET", kind.path, [this, kind](const TestRequest &r) { return list(r, kind); });
        m_backend.routePrefix("POST", kind.path + QLatin1Char('/'),
                              [this, kind](const TestRequest &r) { return review(r, kind); });
    }
    m_backend.route("POST", kAllowances, [this](const TestRequest &r) { return createAllowance(r); });
    m_backend.route("POST", kSuppliers, [this](const TestRequest &r) { return createSupplier(r); });
}

void TestBackendWarehouseApproval::addSampleData()
{
    // Requests 8002 here and 8012 below belong to StoreKeeperId, which gives that account
    // something of its own to list and a case for the refusal of a self-review. The reasons are
    // set just on decided records.
    m_allowances = {
        allowance(8001, "PENDING_APPROVAL", 501, "Chinedu Okafor", "2026-12", "NGN", 5000,
                  Json::array({item("Plantain chips", 6, 350), item("Malt drink", 12, 180)})),
        allowance(8002, "PENDING_APPROVAL", StoreKeeperId, "仓库管理员 李娜", "2026-12", "CNY", 300,
                  Json::array({item("坚果礼盒", 2, 88), item("苏打饼干", 4, 15.5)})),
        allowance(8003, "APPROVED", 502, "Amina Bello", "2026-11", "NGN", 5000,
                  Json::array({item("Chin chin", 10, 250)}), "按额度通过"),
        allowance(8004, "REJECTED", 503, "Tunde Adeyemi", "2026-11", "NGN", 5000,
                  Json::array({item("Energy drink", 30, 400)}), "超出个人额度"),
        allowance(8005, "PENDING_APPROVAL", 504, "王磊", "2026-12", "CNY", 300,
                  Json::array({item("速溶咖啡", 3, 45), item("牛肉干", 2, 38)})),
    };
    m_suppliers = {
        supplier(8011, "PENDING_APPROVAL", 511, "Ifeoma Nwosu", "Lagos Industrial Supplies Ltd", "Nigeria",
                 "Ifeoma Nwosu", "+234 803 555 0142", "Bearings, seals and hydraulic hoses"),
        supplier(8012, "PENDING_APPROVAL", StoreKeeperId, "仓库管理员 李娜", "Kano Lubricants & Filters", "Nigeria",
                 "Musa Garba", "+234 806 555 0177", "Engine oil, grease and filter elements"),
        supplier(8013, "APPROVED", 512, "刘洋", "常州矿山机械配件有限公司", "China", "刘洋", "+86 519 5550 1288",
                 "Crusher liners, screen panels and pump impellers", "资料齐全"),
        supplier(8014, "REJECTED", 513, "Kelechi Eze", "Port Harcourt Tools", "Nigeria", "Kelechi Eze",
                 "+234 701 555 0190", "Hand tools", "营业执照已过期，请补充后重新提交"),
    };
}

const TestAccount *TestBackendWarehouseApproval::caller(const TestRequest &request) const
{
    // Null means either that the request did not authenticate or that no account has the id; the
    // handlers answer 401 to both.
    const std::optional<qint64> id = m_auth.authenticate(request);
    if (!id) return nullptr;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *id) return &a;
    return nullptr;
}

TestResponse TestBackendWarehouseApproval::list(const TestRequest &request, const Kind &kind) const
{
    const TestAccount *account = caller(request);
    if (!account) return TestBackendAuth::unauthorized();
    // Without the approve right the list shrinks to the caller's own requests instead of being
    // refused, so an account with none gets an empty array and status 200.
    const bool all = hasPermission(*account, kind.right);
    Json out = Json::array();
    for (const Json &r : *kind.store)
        if (all || r.value("applicantId", qint64(0)) == account->id) out.push_back(r);
    return TestResponse::json(200, out);
}

TestResponse TestBackendWarehouseApproval::createAllowance(const TestRequest &request)
{
    const TestAccount *account = caller(request);
    if (!account) return TestBackendAuth::unauthorized();
    const std::optional<Json> decoded = decodedBody(request);
    if (!decoded) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *decoded;
    // An absent "items", one that is not an array and an empty array get the same answer.
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
        return TestResponse::error(400, QStringLiteral("请至少填写一项零食"));
    // The null default makes a missing amount fail the number check, just as a text would.
    const Json amount = body.value("allowanceAmount", Json());
    if (!amount.is_number() || amount.get<double>() <= 0) return TestResponse::error(400, QStringLiteral("个人额度必须大于 0"));
    double total = 0;
    for (const Json &i : body["items"]) {
        if (!i.is_object() || !i.value("quantity", Json()).is_number() || !i.value("unitPrice", Json()).is_number())
            return TestResponse::error(400, QStringLiteral("零食数量和单价必须是数字"));
        total += i["quantity"].get<double>() * i["unitPrice"].get<double>();
    }
    // The small allowance absorbs floating point error: 3 x 0.1 adds up to slightly more than 0.3
    // and must still fit an amount of 0.3.
    if (total > amount.get<double>() + 1e-9) return TestResponse::error(400, QStringLiteral("申请合计不能超过本月个人额度"));
    // The id is taken after the last check, so a refused request uses none up. The counter starts
    // at 8100, above the sample ids, and also serves createSupplier(), which keeps ids distinct
    // across both lists.
    const qint64 id = m_nextId++;
    // The applicant comes from the authenticated account and not from the body, since list() and
    // the self-review check rely on it. The total is stored with two decimals, 61.728 as 61.73,
    // while the comparison above used the unrounded sum.
    Json record{{"id", id},
                {"orderNo", "SA-" + std::to_string(202600 + id)},
                {"status", "PENDING_APPROVAL"},
                {"allowanceMonth", toStd(textOf(body, "allowanceMonth"))},
                {"applicantId", account->id},
                {"applicantName", toStd(account->displayName)},
                {"currencyCode", toStd(textOf(body, "currencyCode"))},
                {"requestedTotal", std::round(total * 100) / 100},
                {"allowanceAmount", amount},
                {"remark", toStd(textOf(body, "remark"))},
                {"items", body["items"]}};
    // Inserting at the front keeps the newest request first in what list() returns.
    m_allowances.insert(m_allowances.begin(), record);
    return TestResponse::json(200, record);
}

TestResponse TestBackendWarehouseApproval::createSupplier(const TestRequest &request)
{
    const TestAccount *account = caller(request);
    if (!account) return TestBackendAuth::unauthorized();
    const std::optional<Json> decoded = decodedBody(request);
    if (!decoded) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *decoded;
    if (!body.is_object()) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    // These five must hold more than blanks. The registration and bank fields are optional and are
    // stored as empty strings when left out.
    for (const char *key : {"supplierName", "contactName", "phoneNumber", "countryRegion", "businessScope"})
        if (textOf(body, key).isEmpty()) return TestResponse::error(400, QStringLiteral("供应商资料不完整"));
    const qint64 id = m_nextId++;
    Json record{{"id", id},
                {"applicationNo", "SUP-" + std::to_string(202600 + id)},
                {"status", "PENDING_APPROVAL"},
                {"applicantId", account->id},
                {"applicantName", toStd(account->displayName)}};
    for (const char *key : {"supplierName", "contactName", "phoneNumber", "countryRegion", "businessScope",
                            "registrationNo", "bankAccountName", "bankAccountNo"})
        record[key] = toStd(textOf(body, key));
    m_suppliers.insert(m_suppliers.begin(), record);
    return TestResponse::json(200, record);
}

TestResponse TestBackendWarehouseApproval::review(const TestRequest &request, const Kind &kind)
{
    const TestAccount *account = caller(request);
    if (!account) return TestBackendAuth::unauthorized();
    // The path is checked before the right, and the right before the body and the record. A caller
    // without the right therefore gets 403 for an unknown id too, not 404.
    const std::optional<qint64> id = reviewedId(request.path, kind.path);
    if (!id) return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
    if (!hasPermission(*account, kind.right)) return TestResponse::error(403, QStringLiteral("没有审核权限"));
    const std::optional<Json> decoded = decodedBody(request);
    if (!decoded) return TestResponse::error(400, QStringLiteral("请求格式错误"));
    Json body = *decoded;
    // "approved" must be a real boolean; a missing value, 1 or "true" is refused.
    if (!body.is_object() || !body.value("approved", Json()).is_boolean())
        return TestResponse::error(400, QStringLiteral("请求格式错误"));
    for (Json &r : *kind.store) {
        if (r.value("id", qint64(0)) != *id) continue;
        // This comes before the status check, so one's own request answers 403 even when it is
        // already decided. It applies to super admins as well.
        if (r.value("applicantId", qint64(0)) == account->id)
            return TestResponse::error(403, QStringLiteral("不能审核自己提交的申请"), QStringLiteral("SELF_REVIEW"));
        if (r.value("status", std::string()) != "PENDING_APPROVAL")
            return TestResponse::error(409, QStringLiteral("该申请已处理，请刷新后查看"));
        const bool approved = body["approved"].get<bool>();
        const QString reason = textOf(body, "reason");
        // The last refusal stands before the first write, so a refused review leaves the record as
        // it was. An approval may come without a reason and then stores an empty one.
        if (!approved && reason.isEmpty()) return TestResponse::error(400, QStringLiteral("请填写驳回原因"));
        r["status"] = approved ? "APPROVED" : "REJECTED";
        r["reviewReason"] = toStd(reason);
        r["reviewerId"] = account->id;
        r["reviewerName"] = toStd(account->displayName);
        return TestResponse::json(200, r);
    }
    return TestResponse::error(404, QStringLiteral("记录不存在或无权查看"));
}

} // namespace tavik::testing
