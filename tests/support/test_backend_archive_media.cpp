/*
 * Answers HTTP calls that add, list and remove photos and manuals, changing JSON held in memory.
 * The constructor registers routes for each equipment and material known at that moment, so the
 * asset data must be filled before the object is built. Each handler authenticates the caller,
 * reads the record id from the path, then tells the operations apart by the path's parts.
 * Equipment photos and manuals live inside the shared equipment records, material photos in a hash
 * of this object, and both draw photo ids from one counter. File contents are answered separately
 * by path and don't depend on those lists.
 */
#include "support/test_backend_archive_media.h"

#include "support/test_backend_queue.h"
#include "support/test_backend_work_feed.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

namespace tavik::testing {

namespace {

// The handlers test size >= limit before adding, so the fifth photo is accepted and the sixth
// refused. The limits also appear as digits in the error texts, which must change with them.
constexpr int kMaxPhotos = 5;
constexpr int kMaxManuals = 20;

// Takes the text before the first slash: "12/images/7/delete" gives 12. Empty or non-numeric text
// gives nullopt, which the handlers turn into a 404.
std::optional<qint64> leadingId(const QString &rest)
{
    bool ok = false;
    const qint64 id = rest.section(QLatin1Char('/'), 0, 0).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// A missing key, a null and a non-string value all give an empty string. Trimming makes a text of
// blanks count as missing too.
QString textOf(const Json &body, const char *key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? toQString(it->get<std::string>()).trimmed() : QString();
}

// A body that can't be parsed and one that isn't an object both end as a null value, so callers
// need a single is_object() test and answer 400 instead of letting an exception out.
Json objectBody(const TestRequest &request)
{
    try {
        Json body = request.json();
        if (body.is_object()) return body;
    } catch (const std::exception &) {
    }
    return Json();
}

std::string nowText()
{
    return toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

} // namespace

// The route handlers capture `this`, so this object must outlive any request the backend may still
// pass to them. A record created after construction gets no media routes.
TestBackendArchiveMedia::TestBackendArchiveMedia(TestBackend &backend, const TestBackendAuth &auth,
                                                 TestBackendAssets &assets, const TestBackendQueue *queue)
    : m_backend(backend), m_auth(auth), m_assets(assets), m_queue(queue)
{
    const auto equipment = [this](const TestRequest &r) { return equipmentMedia(r); };
    // One handler serves all four routes. The exact paths add an entry; the prefixes with a
    // trailing slash catch longer paths such as ".../images/7/delete".
    for (const Json &e : m_assets.data().equipmentList(std::nullopt)) {
        const QString base = QStringLiteral("/api/v1/equipment/%1").arg(e["id"].get<qint64>());
        m_backend.route("POST", base + QStringLiteral("/images"), equipment);
        m_backend.routePrefix("POST", base + QStringLiteral("/images/"), equipment);
        m_backend.route("POST", base + QStringLiteral("/manuals"), equipment);
        m_backend.routePrefix("POST", base + QStringLiteral("/manuals/"), equipment);
    }
    const auto material = [this](const TestRequest &r) { return materialMedia(r); };
    for (const Json &m : m_assets.data().materials(std::nullopt)) {
        const QString path = QStringLiteral("/api/v1/warehouse/materials/%1/images").arg(m["id"].get<qint64>());
        m_backend.route("GET", path, material);
        m_backend.route("POST", path, material);
        m_backend.routePrefix("POST", path + QLatin1Char('/'), material);
    }
    m_backend.routePrefix("GET", QStringLiteral("/files/"), [this](const TestRequest &r) { return file(r); });
    addSampleMaterialImages();
    // One equipment with its storage place gets a full album of five.
    for (const Json &e : m_assets.data().equipmentList(std::nullopt)) {
        Json *record = m_assets.data().equipmentRecord(e["id"].get<qint64>());
        // Looks for the first record with exactly two photos. The loop below adds i = 2, 3 and 4,
        // which makes five, and the break leaves the other records as they are. Without such a
        // record nothing is added.
        if (!record || (*record)["images"].size() != 2) continue;
        for (int i = 2; i < kMaxPhotos; ++i)
            (*record)["images"].push_back(imageObject(m_nextImageId++,
                                                      QStringLiteral("/files/equipment/%1-%2.jpg").arg(e["id"].get<qint64>()).arg(i),
                                                      QStringLiteral("GENERAL"), QStringLiteral("设备管理员 王强")));
        break;
    }
}

Json TestBackendArchiveMedia::imageObject(qint64 id, const QString &url, const QString &kind, const QString &addedBy)
{
    return Json{{"id", id}, {"imageUrl", toStd(url)}, {"imageKind", toStd(kind)}, {"addedByName", toStd(addedBy)},
                {"addedAt", nowText()}};
}

void TestBackendArchiveMedia::addSampleMaterialImages()
{
    int n = 0;
    for (const Json &m : m_assets.data().materials(std::nullopt)) {
        const qint64 id = m["id"].get<qint64>();
        Json images = Json::array();
        // The first material holds a full album of five, the next ones one photo each, every
        // second of them with its storage place.
        const int count = n == 0 ? kMaxPhotos : (n < 6 ? 1 + n % 2 : 0);
        // For n = 1, 3 and 5 the count is 2, for n = 2 and 4 it is 1, and from n = 6 on it is 0.
        for (int i = 0; i < count; ++i) {
            // Only the second photo shows the storage place, so no sample list breaks the limit of
            // one that materialMedia enforces.
            const bool storage = i == 1;
            images.push_back(imageObject(m_nextImageId++,
                                         QStringLiteral("/files/materials/%1-%2.jpg").arg(id).arg(i + 1),
                                         storage ? QStringLiteral("STORAGE_LOCATION") : QStringLiteral("GENERAL"),
                                         QStringLiteral("仓库管理员 李娜")));
        }
        if (!images.empty()) m_materialImages[id] = images;
        ++n;
    }
}

// After the prefix is cut off, parts[0] is the equipment id, parts[1] "images" or "manuals",
// parts[2] the entry id and parts[3] "delete".
TestResponse TestBackendArchiveMedia::equipmentMedia(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    const QString rest = request.path.mid(QStringLiteral("/api/v1/equipment/").size());
    const std::optional<qint64> id = leadingId(rest);
    Json *record = id ? m_assets.data().equipmentRecord(*id) : nullptr;
    if (!record) return TestResponse::error(404, QStringLiteral("设备档案不存在"));
    QString by;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *account) by = a.displayName;
    const QStringList parts = rest.split(QLatin1Char('/'));
    // Both are references into the shared record, so changes here show at once in whatever else
    // reads the asset data. A missing list starts as null and becomes an array with the first
    // push_back.
    Json &images = (*record)["images"];
    Json &manuals = (*record)["manuals"];

    if (parts.size() == 2 && parts[1] == QLatin1String("images")) {
        const Json body = objectBody(request);
        const QString url = body.is_object() ? textOf(body, "imageUrl") : QString();
        QString kind = body.is_object() ? textOf(body, "imageKind") : QString();
        if (kind.isEmpty()) kind = QStringLiteral("GENERAL");
        if (url.isEmpty()) return TestResponse::error(400, QStringLiteral("请上传设备图片"));
        if (images.size() >= kMaxPhotos) return TestResponse::error(400, QStringLiteral("设备图片最多 5 张"));
        // Matters only when the new photo is a STORAGE_LOCATION one; other kinds are bounded by
        // the total alone.
        for (const Json &image : images)
            if (kind == QLatin1String("STORAGE_LOCATION") && image.value("imageKind", "") == "STORAGE_LOCATION")
                return TestResponse::error(400, QStringLiteral("储存位置照片最多 1 张"));
        images.push_back(imageObject(m_nextImageId++, url, kind, by));
        // Adding and deleting a photo both answer with the whole equipment detail, or the raw
        // record if no detail is available.
        return TestResponse::json(200, m_assets.data().equipmentDetail(*id, std::nullopt).value_or(*record));
    }
    if (parts.size() == 4 && parts[1] == QLatin1String("images") && parts[3] == QLatin1String("delete")) {
        bool ok = false;
        const qint64 imageId = parts[2].toLongLong(&ok);
        // With `ok` in the condition, an entry id that isn't a number skips the loop and ends in
        // the 404 below.
        for (auto it = images.begin(); ok && it != images.end(); ++it) {
            if ((*it)["id"].get<qint64>() != imageId) continue;
            images.erase(it);
            return TestResponse::json(200, m_assets.data().equipmentDetail(*id, std::nullopt).value_or(*record));
        }
        return TestResponse::error(404, QStringLiteral("设备图片不存在"));
    }
    if (parts.size() == 2 && parts[1] == QLatin1String("manuals")) {
        const Json body = objectBody(request);
        if (!body.is_object() || textOf(body, "fileUrl").isEmpty() || textOf(body, "fileName").isEmpty())
            return TestResponse::error(400, QStringLiteral("请上传维修手册"));
        // A repeated upload with the same clientRequestId gets the stored manual back instead of a
        // second copy. This runs before the limit check, so a retry succeeds even when the record
        // already holds 20. An empty id never matches, and only this equipment's manuals are
        // compared.
        const QString requestId = textOf(body, "clientRequestId");
        for (const Json &manual : manuals)
            if (!requestId.isEmpty() && manual.value("clientRequestId", "") == toStd(requestId))
                return TestResponse::json(200, manual);
        if (manuals.size() >= kMaxManuals) return TestResponse::error(400, QStringLiteral("维修手册最多 20 份"));
        // Optional fields the body leaves out are stored as null, so every manual added here has
        // the same keys.
        Json manual{{"id", m_nextManualId++},
                    {"fileUrl", body["fileUrl"]},
                    {"fileName", body["fileName"]},
                    {"fileSizeBytes", body.value("fileSizeBytes", Json())},
                    {"contentType", body.value("contentType", Json())},
                    {"description", body.value("description", Json())},
                    {"uploadedByName", toStd(by)},
                    {"uploadedById", *account},
                    {"uploadedAt", nowText()},
                    {"clientRequestId", toStd(requestId)}};
        manuals.push_back(manual);
        return TestResponse::json(200, manual);
    }
    if (parts.size() == 4 && parts[1] == QLatin1String("manuals") && parts[3] == QLatin1String("delete")) {
        bool ok = false;
        const qint64 manualId = parts[2].toLongLong(&ok);
        for (auto it = manuals.begin(); ok && it != manuals.end(); ++it) {
            if ((*it)["id"].get<qint64>() != manualId) continue;
            // Erasing invalidates the iterator, so the method must return without another loop
            // step.
            manuals.erase(it);
            return TestResponse::json(200, Json{{"success", true}});
        }
        return TestResponse::error(404, QStringLiteral("维修手册不存在"));
    }
    // Reached by paths that match a registered prefix but no operation, such as "12/images/7"
    // without "delete".
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

TestResponse TestBackendArchiveMedia::materialMedia(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    const QString rest = request.path.mid(QStringLiteral("/api/v1/warehouse/materials/").size());
    const std::optional<qint64> id = leadingId(rest);
    // Only the number format is checked here; the routes exist just for materials that were listed
    // at construction.
    if (!id) return TestResponse::error(404, QStringLiteral("物料档案不存在"));
    const QStringList parts = rest.split(QLatin1Char('/'));
    // operator[] creates a null entry for a material without photos. The next line makes it an
    // array, so a GET answers [] rather than null.
    Json &images = m_materialImages[*id];
    if (!images.is_array()) images = Json::array();
    if (request.method == "GET") return TestResponse::json(200, images);
    QString by;
    for (const TestAccount &a : m_auth.accounts())
        if (a.id == *account) by = a.displayName;
    if (parts.size() == 2) {
        const Json body = objectBody(request);
        const QString url = body.is_object() ? textOf(body, "imageUrl") : QString();
        QString kind = body.is_object() ? textOf(body, "imageKind") : QString();
        if (kind.isEmpty()) kind = QStringLiteral("GENERAL");
        if (url.isEmpty()) return TestResponse::error(400, QStringLiteral("请上传档案照片"));
        if (images.size() >= kMaxPhotos) return TestResponse::error(400, QStringLiteral("档案照片最多 5 张"));
        for (const Json &image : images)
            if (kind == QLatin1String("STORAGE_LOCATION") && image.value("imageKind", "") == "STORAGE_LOCATION")
                return TestResponse::error(400, QStringLiteral("储存位置照片最多 1 张"));
        Json image = imageObject(m_nextImageId++, url, kind, by);
        images.push_back(image);
        // Adding answers with the new photo alone, while deleting answers with the remaining list.
        return TestResponse::json(200, image);
    }
    if (parts.size() == 4 && parts[3] == QLatin1String("delete")) {
        bool ok = false;
        const qint64 imageId = parts[2].toLongLong(&ok);
        for (auto it = images.begin(); ok && it != images.end(); ++it) {
            if ((*it)["id"].get<qint64>() != imageId) continue;
            images.erase(it);
            return TestResponse::json(200, images);
        }
        return TestResponse::error(404, QStringLiteral("档案照片不存在"));
    }
    return TestResponse::error(404, QStringLiteral("接口不存在"));
}

QByteArray TestBackendArchiveMedia::samplePhoto(const QString &caption)
{
    // A shaded picture whose colour follows the name.
    const quint32 seed = quint32(qHash(caption));
    // The mask limits the hash to 0x3F per byte and the OR sets a floor, so the colour stays in a
    // middle range: hash bits 0x123456 become 0x123416, then 0x527456. The same caption gives the
    // same colour within a run.
    return TestBackendWorkFeed::samplePng(480, 320, 0x406040u | (seed & 0x3F3F3Fu));
}

QByteArray TestBackendArchiveMedia::samplePdf()
{
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n");
}

TestResponse TestBackendArchiveMedia::file(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString path = request.path;
    // Uploads are searched first, so an uploaded file wins over a sample with the same path. Only
    // the path of the upload's URL is compared; host and query are ignored.
    if (m_queue) {
        for (const UploadedFile &upload : m_queue->uploads())
            if (QUrl(upload.url).path() == path)
                return TestResponse::text(200, upload.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                                            : upload.contentType,
                                          upload.bytes);
    }
    const QString name = path.section(QLatin1Char('/'), -1);
    // Any .pdf name under this folder gets the same one-page document, whether or not a manual
    // refers to it.
    if (path.startsWith(QLatin1String("/files/manuals/")) && name.endsWith(QLatin1String(".pdf")))
        return TestResponse::text(200, "application/pdf", samplePdf());
    // The type is image/png despite the .jpg name, because the generated bytes are a PNG.
    // chopped(4) drops the extension, so "12-3.jpg" is drawn from the caption "12-3".
    if ((path.startsWith(QLatin1String("/files/equipment/")) || path.startsWith(QLatin1String("/files/materials/"))) &&
        name.endsWith(QLatin1String(".jpg")))
        return TestResponse::text(200, "image/png", samplePhoto(name.chopped(4)));
    return TestResponse::error(404, QStringLiteral("文件不存在"));
}

} // namespace tavik::testing
