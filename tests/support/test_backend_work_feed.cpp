/*
 * Answers the HTTP calls of a work feed, its pictures and one-to-one messages from data held in
 * memory. The constructor loads the sample posts and registers handlers that capture the object,
 * so it has to stay alive while the backend can still call them. A post's fixed part stays in
 * m_posts, while its likes and comments live in m_state under a key of source type and id; reads
 * join the two, and like or comment requests change m_state alone. Messages sit in one list shared
 * by all accounts and are filtered by the two participants on reading. Pictures are drawn on
 * request from their path, so no image data is stored.
 */
#include "support/test_backend_work_feed.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace tavik::testing {

namespace {

// The prefixes end in a slash because the handlers cut them off by length and parse what is left,
// such as a peer id or "type/id/action".
const QString kFeedPath = QStringLiteral("/api/v1/work-feed");
const QString kFeedPrefix = QStringLiteral("/api/v1/work-feed/");
const QString kImagePrefix = QStringLiteral("/uploads/work-feed/");
const QString kPublicImagePrefix = QStringLiteral("/uploads/public/");
const QString kConversationPrefix = QStringLiteral("/api/v1/communication/conversations/");
const QString kMessagesPath = QStringLiteral("/api/v1/communication/messages");

// The CRC-32 that PNG requires after each chunk: reflected polynomial 0xEDB88320, with the
// register inverted at the start and at the end. A decoder that checks the sum rejects the picture
// if either inversion is dropped.
quint32 crc32(const QByteArray &data)
{
    // Built on the first call and kept for later ones.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // Eight shifts, one per bit of the index. For n = 128 seven plain shifts bring c down
            // to 1, and the eighth gives the polynomial itself, so t[128] is 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the highest byte first, whatever the machine uses: 320 becomes 00
// 00 01 40.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Frames one PNG chunk as length, type, data and checksum. The length counts the data alone, but
// the checksum covers type and data, hence the joined body. An empty chunk such as IEND still
// takes 12 bytes.
QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

// Reads the clock on each call, so sample times stay recent whenever the tests run, and two calls
// with the same argument can differ by milliseconds. The literal Z is right because the base time
// is UTC.
std::string iso(qint64 minutesAgo)
{
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-minutesAgo * 60);
    return base.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

// Has the same fields as the comments appended by handleSocial, so clients read sample and new
// comments alike.
Json comment(qint64 id, qint64 authorId, const char *author, const char *content, qint64 minutesAgo)
{
    return Json{{"id", id}, {"authorId", authorId}, {"authorName", author}, {"content", content}, {"createdAt", iso(minutesAgo)}};
}

} // namespace

TestBackendWorkFeed::TestBackendWorkFeed(TestBackend &backend, TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    // Has to come before the loop over m_posts further down, which registers one maintenance order
    // route per sample post.
    setPosts(samplePosts());
    m_backend.route("GET", kFeedPath, [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        // The port goes along because one post carries an absolute picture address that points
        // back to this server.
        return TestResponse::json(200, posts(*user, request.serverPort));
    });
    m_backend.routePrefix("POST", kFeedPrefix, [this](const TestRequest &request) { return handleSocial(request); });
    // The two picture routes differ in the last argument: feed pictures need a signed-in account,
    // public ones are served without a token.
    m_backend.routePrefix("GET", kImagePrefix, [this](const TestRequest &request) { return handleImage(request, true); });
    m_backend.routePrefix("GET", kPublicImagePrefix, [this](const TestRequest &request) { return handleImage(request, false); });
    m_backend.routePrefix("GET", kConversationPrefix, [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        bool ok = false;
        // The whole rest of the path must be a number, so "2/x" is answered with 404. A numeric id
        // without messages gives 200 and an empty list.
        const qint64 peer = request.path.mid(kConversationPrefix.size()).toLongLong(&ok);
        if (!ok) return TestResponse::error(404, QStringLiteral("联系人不存在"));
        return TestResponse::json(200, conversation(*user, peer));
    });
    m_backend.route("POST", kMessagesPath, [this](const TestRequest &request) {
        const std::optional<qint64> user = m_auth.authenticate(request);
        if (!user) return TestBackendAuth::unauthorized();
        // Comes before the body check, so while a refusal is set even a malformed message gets its
        // text, and nothing is stored.
        if (m_messageRefusal) return TestResponse::error(400, *m_messageRefusal);
        const Json body = request.json();
        // The receiver must be a JSON integer; a number sent as a string is refused. Whether an
        // account with that id exists is not checked.
        if (!body.is_object() || !body.contains("receiverId") || !body["receiverId"].is_number_integer() ||
            !body.contains("content") || !body["content"].is_string())
            return TestResponse::error(400, QStringLiteral("消息内容不完整"));
        // An id that is not a string counts as absent, which turns off the duplicate check for
        // this message.
        const QString clientId = body.contains("clientMessageId") && body["clientMessageId"].is_string()
                                     ? QString::fromStdString(body["clientMessageId"].get<std::string>())
                                     : QString();
        // Makes a resend harmless: a client id already seen stores nothing. The ids are kept in
        // one set for all senders, and a message without an id is stored each time.
        if (clientId.isEmpty() || !m_messageIds.contains(clientId))
            addMessage(*user, body["receiverId"].get<qint64>(), QString::fromStdString(body["content"].get<std::string>()), clientId);
        // With a client id the reply is the stored message, so a repeat gets the first one's id,
        // content and time even if its own content differs.
        for (const Json &m : m_messages)
            if (!clientId.isEmpty() && m["clientMessageId"] == clientId.toStdString()) return TestResponse::json(200, m);
        // Reached without a client id, where the message just added is the last one.
        return TestResponse::json(200, m_messages.back());
    });

    // The maintenance orders behind the maintenance posts.
    for (const Json &post : m_posts) {
        // Only posts present at construction get an order route; a later setPosts neither adds nor
        // changes these routes.
        if (post["sourceType"] != "MAINTENANCE") continue;
        const qint64 id = post["sourceId"].get<qint64>();
        // The order repeats the post's number, title, status and equipment so that both views
        // agree. A summary that is null or missing becomes an empty description, keeping that
        // field a string.
        const Json order{{"id", id},
                         {"orderNo", post["referenceNo"]},
                         {"title", post["title"]},
                         {"description", post.value("summary", Json("")).is_string() ? post["summary"] : Json("")},
                         {"priority", "HIGH"},
                         {"assignmentMode", "TASK_HALL"},
                         {"status", post["status"]},
                         {"publisherId", 2},
                         {"publisherName", "维修工 张伟"},
                         {"createdAt", post["occurredAt"]},
                         {"siteId", post["siteId"]},
                         {"equipmentId", post["subjectId"]},
                         {"equipmentName", post["subjectName"]},
                         {"equipmentCode", post["subjectCode"]},
                         {"issueImageUrls", Json::array()},
                         {"updates", Json::array()}};
        // The handler keeps its own copy of the order, since the local one is gone after this pass
        // of the loop.
        m_backend.route("GET", QStringLiteral("/api/v1/maintenance-orders/%1").arg(id), [this, order](const TestRequest &request) {
            if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
            return TestResponse::json(200, order);
        });
    }

    // Sample conversation of the feed account with the maintenance worker.
    addMessage(2, FeedUserId, QStringLiteral("3 号球磨机的衬板今天下午到货，麻烦安排人手。"), QStringLiteral("2-1001"));
    // Sample client ids start with the sender's id. They count as used, so posting a message with
    // one of them returns the sample message instead of storing a new one.
    addMessage(FeedUserId, 2, QStringLiteral("收到，两点前派两个人过去。"), QStringLiteral("%1-1002").arg(FeedUserId));
    addMessage(2, FeedUserId, QStringLiteral("好的，旧衬板先放在二号库房门口。"), QStringLiteral("2-1003"));
}

// The constructor does not call this, although its sample messages name FeedUserId. A test that
// signs in as this account has to add it to the auth object itself.
void TestBackendWorkFeed::addSampleAccount(TestBackendAuth &auth)
{
    TestAccount a;
    a.id = FeedUserId;
    a.employeeNo = QStringLiteral("feed01");
    a.password = QStringLiteral("dev-password-6");
    a.displayName = QStringLiteral("调度员 刘洋");
    a.role = QStringLiteral("MANAGER");
    a.phoneNumber = TestBackendAuth::samplePhoneNumber(FeedUserId);
    a.roleNames = {QStringLiteral("管理人员")};
    a.modules = {QStringLiteral("HOME"), QStringLiteral("WORKFEED"), QStringLiteral("COMMUNICATION")};
    a.permissions = {QStringLiteral("workfeed.view"), QStringLiteral("workfeed.like"), QStringLiteral("workfeed.comment"),
                     QStringLiteral("communication.contact.view"), QStringLiteral("communication.chat.use")};
    a.dataScopes = {QStringLiteral("COMPANY")};
    // The same ids and names as the sites in samplePosts. posts() does not filter by them, so each
    // signed-in account gets the full list.
    a.dataAreas = {{1, QStringLiteral("一号选矿厂")}, {2, QStringLiteral("二号选矿厂")}, {3, QStringLiteral("北山矿区")}};
    auth.addAccount(a);
}

// Builds 40 posts from the index alone; apart from the times, each run gives the same data.
// Remainders of different lengths mix sites, materials, states and picture counts, so changing one
// of them shifts which post shows which case.
Json TestBackendWorkFeed::samplePosts()
{
    struct Site {
        qint64 id;
        const char *name;
    };
    const Site sites[] = {{1, "一号选矿厂"}, {2, "二号选矿厂"}, {3, "北山矿区"}};
    const char *warehouseTypes[] = {"PURCHASE_INBOUND", "MANUAL_INBOUND", "OUTBOUND", "TRANSFER", "STOCKTAKE",
                                    "MAINTENANCE_ISSUE", "RETURN_INBOUND", "DIESEL_INBOUND", "DIESEL_ISSUE", "SUPPLIER_RETURN"};
    const char *equipment[][2] = {{"3 号球磨机", "EQ-BM-003"}, {"1 号颚式破碎机", "EQ-JC-001"}, {"CAT 777 矿卡 12", "EQ-HT-012"},
                                  {"2 号浓密机", "EQ-TH-002"}, {"浮选柱 F-4", "EQ-FC-004"}};
    const char *materials[] = {"球磨机衬板", "液压油 46#", "输送带 B1200", "钢球 Φ80", "柴油 0#", "浮选药剂 Z-200"};
    const int imageCounts[] = {1, 2, 3, 0, 4, 9, 12, 0, 5, 6, 0, 1, 10, 2, 0, 3, 7, 0, 8, 11};
    const char *groups[] = {"IN_PROGRESS", "IN_PROGRESS", "COMPLETED", "CANCELLED"};
    Json posts = Json::array();
    for (int i = 0; i < 40; ++i) {
        const int kind = i % 4; // maintenance, procurement, warehouse, logistics (procurement in transit)
        const Site &site = sites[i % 3];
        // Adding i / 4 shifts the state from one round of kinds to the next. With i % 4 alone each
        // kind would keep one state; this way maintenance posts 0, 4, 8 and 12 get indexes 0, 1, 2
        // and 3.
        const char *group = groups[(i / 4 + i) % 4];
        Json p = Json::object();
        Json facts = Json::array();
        Json steps = Json::array();
        std::string status;
        std::string statusLabel;
        const std::string material = materials[i % 6];
        // Points at one row of the table: eq[0] is the name, eq[1] the code.
        const char *const *eq = equipment[i % 5];
        if (kind == 0) {
            // Maintenance posts come at every fourth index, so i / 4 gives them ten consecutive
            // ids.
            const qint64 id = FirstMaintenanceId + i / 4;
            p["sourceType"] = "MAINTENANCE";
            p["sourceId"] = id;
            p["categories"] = Json::array({"MAINTENANCE"});
            p["referenceNo"] = "MO-202612-" + std::to_string(100 + i);
            p["businessType"] = "REPAIR";
            p["title"] = std::string(eq[0]) + (i % 8 == 0 ? " 轴承异响检修" : " 液压系统渗漏处理");
            p["summary"] = "巡检发现" + std::string(eq[0]) + "运行异常，已停机等待处理。";
            // Posts 4, 12, 20 and so on have a null actor, a case that readers of the feed have to
            // cope with.
            p["actorName"] = i % 8 == 4 ? Json(nullptr) : Json("维修工 张伟");
            p["actorRole"] = "MAINTENANCE_WORKER";
            // Uses the same remainder as the equipment row, so an id belongs to one machine: i = 8
            // gives 104 and the fourth row.
            p["subjectId"] = 101 + i % 5;
            p["subjectName"] = eq[0];
            p["subjectCode"] = eq[1];
            p["urgencyLabel"] = i % 8 == 0 ? Json("紧急") : Json("一般");
            p["itemCount"] = 1 + i % 3;
            steps = Json::array({"发布", "接单", "维修中", "验收", "完成"});
            facts = Json::array({"设备：" + std::string(eq[0]), "设备编号：" + std::string(eq[1]), "故障部位：主轴承"});
        } else if (kind == 1 || kind == 3) {
            p["sourceType"] = "PROCUREMENT";
            p["sourceId"] = 6101 + i;
            // A shipment is still a PROCUREMENT source with a second category, so likes and
            // comments on it are addressed under PROCUREMENT.
            p["categories"] = kind == 3 ? Json::array({"PROCUREMENT", "LOGISTICS"}) : Json::array({"PROCUREMENT"});
            p["referenceNo"] = "PR-202612-" + std::to_string(200 + i);
            p["businessType"] = "PURCHASE";
            p["title"] = kind == 3 ? material + " 海运在途" : material + " 采购申请";
            p["summary"] = "采购 " + material + "，供应商 Accra Mining Supply。";
            p["actorName"] = kind == 3 ? "物流员 Yaw Darko" : "采购员 陈静";
            p["actorRole"] = kind == 3 ? "LOGISTICS_WORKER" : "PURCHASER";
            p["itemCount"] = 2 + i % 4;
            steps = kind == 3 ? Json::array({"采购", "发运", "海运", "清关", "到港", "入库"})
                              : Json::array({"申请", "审批", "采购", "到货", "入库"});
            // The arrival day runs from 10 to 27, so it has two digits and exists in the month: i
            // = 17 gives 12-27, i = 39 gives 12-13.
            facts = Json::array({"物料：" + material, "数量：" + std::to_string(20 + i) + " 件", "供应商：Accra Mining Supply",
                                 "预计到货：12-" + std::to_string(10 + i % 18)});
            if (kind == 3) facts.push_back("船名：Volta Star · 航次 VS-" + std::to_string(i));
        } else {
            // Warehouse posts have i = 2, 6 up to 38, so i / 4 runs from 0 to 9 and each type
            // appears once.
            const char *type = warehouseTypes[(i / 4) % 10];
            p["sourceType"] = "WAREHOUSE";
            p["sourceId"] = 7101 + i;
            p["categories"] = Json::array({"WAREHOUSE"});
            p["referenceNo"] = "WO-202612-" + std::to_string(300 + i);
            p["businessType"] = type;
            p["title"] = material + " " + (std::string(type) == "OUTBOUND" ? "出库" : "仓库作业");
            // An explicit null, unlike the text the other kinds carry.
            p["summary"] = Json(nullptr);
            p["actorName"] = "仓库管理员 李娜";
            p["actorRole"] = "WAREHOUSE_KEEPER";
            p["itemCount"] = 1 + i % 6;
            steps = Json::array({"提交", "审批", "执行", "完成"});
            facts = Json::array({"物料：" + material, "仓库：" + std::string(site.name) + "中心库"});
        }
        if (std::string(group) == "IN_PROGRESS") {
            status = "IN_PROGRESS";
            statusLabel = "进行中";
        } else if (std::string(group) == "COMPLETED") {
            status = "COMPLETED";
            statusLabel = "已完成";
        } else {
            status = "CANCELLED";
            statusLabel = "已撤销";
        }
        p["siteId"] = site.id;
        p["siteName"] = site.name;
        p["status"] = status;
        p["statusLabel"] = statusLabel;
        // Every fourth completed post leaves its group to the reading rules.
        if (!(std::string(group) == "COMPLETED" && i % 3 == 0)) p["statusGroup"] = group;
        // Times fall as i grows, so the list is newest first: post 0 is 5 minutes old, post 39 is
        // 39 * 47 + 5 = 1838 minutes, a little over 30 hours.
        p["occurredAt"] = iso(i * 47 + 5);
        // Counts run from 0 to 12 and repeat after twenty posts. Post 5 has nine pictures,
        // numbered 5-1 to 5-9.
        const int images = imageCounts[i % 20];
        Json urls = Json::array();
        for (int n = 0; n < images; ++n)
            urls.push_back((kImagePrefix + QStringLiteral("%1-%2.png").arg(i).arg(n + 1)).toStdString());
        p["imageUrls"] = urls;
        p["keyFacts"] = facts;
        p["progressSteps"] = steps;
        const int stepCount = int(steps.size());
        // A completed post stands on its last step, others on i % stepCount: cancelled post 6 has
        // four steps and stops at index 2. Each branch above fills the steps, so the divisor is
        // not zero.
        p["currentProgressIndex"] = std::string(group) == "COMPLETED" ? stepCount - 1 : (i % stepCount);
        p["latestUpdate"] = i % 5 == 0 ? Json("已联系供应商确认发货时间，预计本周内到场。") : Json(nullptr);
        Json comments = Json::array();
        if (p["sourceId"] == SevenCommentsMaintenanceId) {
            const char *authors[] = {"维修工 张伟", "系统管理员", "仓库管理员 李娜", "车队经理 王军", "采购员 陈静", "维修工 张伟", "数据员 吴敏"};
            const char *texts[] = {"已到现场，正在拆检。", "注意停机挂牌。", "备件库里还有两套轴承。", "下午需要用车可以找我。",
                                   "新轴承已下单。", "拆检完成，轴承保持架损坏。", "停机时长已记入报表。"};
            // From 300 down to 120 minutes ago, so the oldest comment comes first, matching the
            // order in which new ones are appended.
            for (int c = 0; c < 7; ++c) comments.push_back(comment(800 + c, 2 + c, authors[c], texts[c], 300 - c * 30));
        } else if (i % 3 == 0) {
            comments.push_back(comment(900 + i, 2, "维修工 张伟", "收到，跟进中。", 20));
        }
        Json likedBy = Json::array();
        if (i % 2 == 0) likedBy = Json::array({"系统管理员", "车队经理 王军"});
        // For i divisible by 4 the count is three above the names: two names and a count of 5.
        // This covers likes whose givers are not listed.
        p["social"] = Json{{"likeCount", likedBy.size() + (i % 4 == 0 ? 3 : 0)},
                           {"likedByCurrentUser", false},
                           {"likedByNames", likedBy},
                           {"comments", comments}};
        posts.push_back(p);
    }
    return posts;
}

QString TestBackendWorkFeed::key(const QString &sourceType, qint64 sourceId)
{
    return sourceType + QLatin1Char('/') + QString::number(sourceId);
}

// Starts over: likes, comments and request ids gathered so far are dropped, while messages stay.
// Each post needs a string sourceType and an integer sourceId; without a social part it starts
// with no likes and no comments.
void TestBackendWorkFeed::setPosts(const Json &posts)
{
    m_posts = posts;
    m_state.clear();
    for (const Json &p : m_posts) {
        PostState state;
        const Json social = p.value("social", Json::object());
        const Json names = social.value("likedByNames", Json::array());
        for (const Json &n : names) state.likerNames.append(QString::fromStdString(n.get<std::string>()));
        // Keeps just the likes without a name, since social() adds the names back: a count of 5
        // with two names leaves 3.
        state.baseLikes = social.value("likeCount", qint64(0)) - qint64(names.size());
        state.comments = social.value("comments", Json::array());
        // Posts with the same type and id share one entry, and the last of them sets it.
        m_state.insert(key(QString::fromStdString(p["sourceType"].get<std::string>()), p["sourceId"].get<qint64>()), state);
    }
}

// Looks the name up at the time of the call; an id without an account gets a general word instead
// of an error.
QString TestBackendWorkFeed::accountName(qint64 accountId) const
{
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == accountId) return a.displayName;
    return QStringLiteral("用户");
}

// Builds the social part as one account sees it; likedByCurrentUser is the field that depends on
// the reader. The count is computed, not stored: 3 unnamed likes and two names give 5, and a like
// under a new name makes it 6.
Json TestBackendWorkFeed::social(const QString &sourceType, qint64 sourceId, qint64 accountId) const
{
    const PostState state = m_state.value(key(sourceType, sourceId));
    Json names = Json::array();
    for (const QString &n : state.likerNames) names.push_back(n.toStdString());
    return Json{{"likeCount", state.baseLikes + qint64(state.likerNames.size())},
                {"likedByCurrentUser", state.likers.contains(accountId)},
                {"likedByNames", names},
                {"comments", state.comments}};
}

Json TestBackendWorkFeed::posts(qint64 accountId, quint16 port) const
{
    // Unless another origin is set, this is the same server under the name localhost, which counts
    // as a different host for a client that connected through 127.0.0.1.
    const QString second = m_secondOrigin.isEmpty() ? QStringLiteral("http://localhost:%1").arg(port) : m_secondOrigin;
    // Works on a copy, so the picture appended below does not pile up in m_posts from one read to
    // the next.
    Json out = m_posts;
    for (Json &p : out) {
        const QString type = QString::fromStdString(p["sourceType"].get<std::string>());
        p["social"] = social(type, p["sourceId"].get<qint64>(), accountId);
        // The sample picture on another host.
        if (p.contains("imageUrls") && p["imageUrls"].is_array() && p["sourceId"] == SecondOriginPostId)
            p["imageUrls"].push_back((second + kPublicImagePrefix + QStringLiteral("partner.png")).toStdString());
    }
    return out;
}

// Handles likes and comments on a post and replies with its whole social part, so a client can
// replace its own copy without reading the feed again.
TestResponse TestBackendWorkFeed::handleSocial(const TestRequest &request)
{
    const std::optional<qint64> user = m_auth.authenticate(request);
    if (!user) return TestBackendAuth::unauthorized();
    // "WAREHOUSE/7103/like" gives type, id and action. A trailing slash makes a fourth, empty part
    // and so a 404.
    const QStringList parts = request.path.mid(kFeedPrefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 3) return TestResponse::error(404, QStringLiteral("动态不存在"));
    bool ok = false;
    const qint64 id = parts.at(1).toLongLong(&ok);
    const QString k = key(parts.at(0), id);
    // Checked before the lookup by operator[], which would otherwise create an empty entry for an
    // unknown post.
    if (!ok || !m_state.contains(k)) return TestResponse::error(404, QStringLiteral("动态不存在"));
    PostState &state = m_state[k];
    const Json body = request.json();
    if (parts.at(2) == QLatin1String("like")) {
        if (!body.is_object() || !body.contains("liked") || !body["liked"].is_boolean())
            return TestResponse::error(400, QStringLiteral("参数错误"));
        const QString name = accountName(*user);
        if (body["liked"].get<bool>()) {
            // Liking twice changes nothing. A display name already in the list is not added again,
            // so the count, which follows the names, stays the same in that case.
            if (!state.likers.contains(*user)) {
                state.likers.insert(*user);
                if (!state.likerNames.contains(name)) state.likerNames.append(name);
            }
        } else if (state.likers.remove(*user)) {
            // Runs only if the account was among the likers, so an unlike without an earlier like
            // leaves names and count alone.
            state.likerNames.removeOne(name);
        }
    } else if (parts.at(2) == QLatin1String("comments")) {
        // Trimming serves the check for blank text only; the comment is stored as sent, with its
        // outer spaces.
        if (!body.is_object() || !body.contains("content") || !body["content"].is_string() ||
            QString::fromStdString(body["content"].get<std::string>()).trimmed().isEmpty())
            return TestResponse::error(400, QStringLiteral("评论内容不能为空"));
        const QString requestId = body.contains("clientRequestId") && body["clientRequestId"].is_string()
                                      ? QString::fromStdString(body["clientRequestId"].get<std::string>())
                                      : QString();
        // A repeated request id adds no second comment but still gets 200 and the current state.
        // The ids are kept per post, so the same id on another post is a new comment.
        if (requestId.isEmpty() || !state.requestIds.contains(requestId)) {
            if (!requestId.isEmpty()) state.requestIds.insert(requestId);
            // Comment ids come from the counter that also numbers the messages, so gaps between
            // them are normal.
            state.comments.push_back(Json{{"id", m_nextId++},
                                          {"authorId", *user},
                                          {"authorName", accountName(*user).toStdString()},
                                          {"content", body["content"]},
                                          {"createdAt", iso(0)}});
        }
    } else {
        return TestResponse::error(404, QStringLiteral("动态不存在"));
    }
    return TestResponse::json(200, social(parts.at(0), id, *user));
}

// Any path under the two prefixes yields a picture; there is no 404 for an unknown name.
TestResponse TestBackendWorkFeed::handleImage(const TestRequest &request, bool needsToken) const
{
    if (needsToken && !m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    // The same path gives the same colour on each request. The mask below adds at most 0x7F per
    // channel, so the sums end at 0xBF, 0xDF and 0xFF and do not carry into the neighbouring
    // channel.
    const quint32 seed = crc32(request.path.toUtf8());
    // Soft colours, one per address.
    const quint32 rgb = 0x406080u + (seed & 0x7F7F7Fu);
    return TestResponse::text(200, "image/png", samplePng(320, 240, rgb));
}

// Appends without looking for duplicates; the message route does that first and relies on the new
// message being last. An empty client id is stored as null.
void TestBackendWorkFeed::addMessage(qint64 senderId, qint64 receiverId, const QString &content, const QString &clientMessageId)
{
    if (!clientMessageId.isEmpty()) m_messageIds.insert(clientMessageId);
    m_messages.push_back(Json{{"id", m_nextId++},
                              {"senderId", senderId},
                              {"receiverId", receiverId},
                              {"content", content.toStdString()},
                              {"clientMessageId", clientMessageId.isEmpty() ? Json(nullptr) : Json(clientMessageId.toStdString())},
                              {"sentAt", iso(0)}});
}

// Collects both directions between the two accounts in the order they were stored, oldest first.
// The same id on both sides selects the messages an account sent to itself.
Json TestBackendWorkFeed::conversation(qint64 accountId, qint64 peerId) const
{
    Json out = Json::array();
    for (const Json &m : m_messages) {
        const qint64 from = m["senderId"].get<qint64>();
        const qint64 to = m["receiverId"].get<qint64>();
        if ((from == accountId && to == peerId) || (from == peerId && to == accountId)) out.push_back(m);
    }
    return out;
}

QByteArray TestBackendWorkFeed::samplePng(int width, int height, quint32 rgb)
{
    // 8-bit RGB rows, each with filter byte 0: a diagonal shading of the colour.
    QByteArray raw;
    // One filter byte and three colour bytes per pixel in each row: 320 x 240 needs 961 * 240 =
    // 230640 bytes.
    raw.reserve((width * 3 + 1) * height);
    const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        for (int x = 0; x < width; ++x) {
            // Runs from -30 in the top left corner to 29 in the bottom right: at 320 x 240 the
            // last pixel has x + y = 558, and 558 * 60 / 560 is 59 in whole numbers.
            const int shade = ((x + y) * 60) / (width + height) - 30;
            // Without the clamp a bright channel would wrap round: 255 + 29 = 284 would be stored
            // as 28 and show as a dark patch.
            raw.append(char(std::clamp(r + shade, 0, 255)));
            raw.append(char(std::clamp(g + shade, 0, 255)));
            raw.append(char(std::clamp(b + shade, 0, 255)));
        }
    }
    // The IHDR data must be exactly 13 bytes: two sizes of four bytes and five single ones. The
    // three zeros at the end select the standard compression and filter methods and no
    // interlacing.
    QByteArray header;
    header += be32(quint32(width));
    header += be32(quint32(height));
    header += char(8); // bit depth
    header += char(2); // RGB
    header += char(0);
    header += char(0);
    header += char(0);
    const QByteArray zlib = qCompress(raw).mid(4); // qCompress puts the length in front of a zlib stream
    // PNG requires IHDR first and IEND last. The signature is given with its length of 8 bytes.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace tavik::testing
