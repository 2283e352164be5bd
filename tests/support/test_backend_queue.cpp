/*
 * Records what clients POST during a test and answers with made-up success replies. JSON writes
 * and multipart uploads go to separate handlers, and both check the sign-in first, so an
 * unauthorized request never reaches the journals. Repeated writes are recognised through a table
 * of first replies. Uploads are numbered by a listener on the backend's request signal, and
 * planned faults are keyed by that running number, so the counter and the fault table have to be
 * reset together.
 */
#include "support/test_backend_queue.h"

#include <QRegularExpression>

namespace tavik::testing {

namespace {

const QString kAttachmentsPath = QStringLiteral("/api/v1/attachments");

// Takes the boundary with or without quotes and stops at a quote or semicolon: boundary=abc;
// charset=x and boundary="abc" both give abc. An empty result makes parseMultipart reject the
// body.
QByteArray boundaryOf(const QByteArray &contentType)
{
    static const QRegularExpression re(QStringLiteral("boundary=\"?([^\";]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

QString headerParameter(const QByteArray &header, const QByteArray &name)
{
    // The leading (^|;) keeps a search for name from matching inside filename=: form-data;
    // filename="a.png"; name="file" yields file. Only quoted values match, and name enters the
    // pattern unescaped, so it must hold no regex characters.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

TestBackendQueue::TestBackendQueue(TestBackend &backend, const TestBackendAuth &auth) : m_backend(backend), m_auth(auth)
{
    // The handlers and the listener below capture this, so the object must stay alive as long as
    // the backend can deliver requests.
    m_backend.routePrefix("POST", QStringLiteral("/api/v1/"),
                          [this](const TestRequest &request) { return acceptWrite(request); });
    m_backend.route("POST", kAttachmentsPath, [this](const TestRequest &request) { return acceptUpload(request); });
    // Faults of chosen uploads are injected when the request arrives, so they apply to it.
    QObject::connect(&m_backend, &TestBackend::requestReceived, &m_backend, [this](const TestRequest &request) {
        if (request.method != "POST" || request.path != kAttachmentsPath) return;
        ++m_uploadRequests;
        const auto it = m_uploadFaults.find(m_uploadRequests);
        if (it == m_uploadFaults.end()) return;
        m_backend.injectFault(kAttachmentsPath, *it, FaultScope::Once);
        m_uploadFaults.erase(it);
    });
}

QList<ReceivedWrite> TestBackendQueue::writesTo(const QString &path) const
{
    QList<ReceivedWrite> out;
    for (const ReceivedWrite &w : m_writes)
        if (w.path == path) out.append(w);
    return out;
}

void TestBackendQueue::failUpload(int nth, const TestFault &fault)
{
    // Turns the relative count into an absolute request number: after 3 uploads, nth 2 is stored
    // under 5. A second fault for the same number replaces the first.
    m_uploadFaults.insert(m_uploadRequests + nth, fault);
}

void TestBackendQueue::clear()
{
    m_writes.clear();
    m_repliesById.clear();
    m_uploads.clear();
    m_uploadFaults.clear();
    // m_nextId is left alone, so ids handed out after a clear do not repeat earlier ones.
    m_uploadRequests = 0;
}

TestResponse TestBackendQueue::acceptWrite(const TestRequest &request)
{
    const std::optional<qint64> account = m_auth.authenticate(request);
    if (!account) return TestBackendAuth::unauthorized();
    ReceivedWrite write;
    write.accountId = *account;
    write.path = request.target;
    try {
        write.body = request.json();
    } catch (const JsonParseError &) {
        return TestResponse::error(400, QStringLiteral("请求体不是有效的 JSON"), QStringLiteral("BAD_JSON"));
    }
    write.offlineQueued = request.header("X-Offline-Queued");
    write.offlineCreatedAt = request.header("X-Offline-Created-At");
    write.permissionVersion = request.header("X-Permission-Version");
    write.permissionSnapshot = request.header("X-Permission-Snapshot");
    if (write.body.is_object()) {
        const auto id = write.body.find("clientRequestId");
        if (id != write.body.end() && id->is_string()) write.clientRequestId = toQString(id->get<std::string>());
    }
    if (!write.clientRequestId.isEmpty()) {
        const auto first = m_repliesById.constFind(write.clientRequestId);
        if (first != m_repliesById.constEnd()) {
            // A repeat is journalled but gets the stored reply, whatever the rest of its body
            // says: if the first write got id 1000, the repeat gets 1000 too and the next new
            // write 1001.
            write.duplicate = true;
            m_writes.append(write);
            return TestResponse::json(200, *first);
        }
    }
    Json reply = Json::object();
    reply["id"] = m_nextId++;
    reply["accepted"] = true;
    if (!write.clientRequestId.isEmpty()) {
        reply["clientRequestId"] = toStd(write.clientRequestId);
        m_repliesById.insert(write.clientRequestId, reply);
    }
    m_writes.append(write);
    return TestResponse::json(200, reply);
}

TestResponse TestBackendQueue::acceptUpload(const TestRequest &request)
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const std::optional<QMap<QString, Part>> parts = parseMultipart(request.header("content-type"), request.body);
    if (!parts || !parts->contains(QStringLiteral("file")))
        return TestResponse::error(400, QStringLiteral("缺少附件文件"), QStringLiteral("FILE_REQUIRED"));
    // value() returns a copy; binding it to a const reference keeps that copy alive until the
    // function ends.
    const Part &file = parts->value(QStringLiteral("file"));
    UploadedFile uploaded;
    uploaded.fileName = file.fileName;
    uploaded.contentType = file.contentType;
    uploaded.bytes = file.bytes;
    uploaded.url = m_backend.origin() + QStringLiteral("/files/%1/%2").arg(m_uploads.size() + 1).arg(file.fileName);
    m_uploads.append(uploaded);
    return TestResponse::json(200, Json{{"url", toStd(uploaded.url)}});
}

// Walks from delimiter to delimiter and gives up on the whole body at the first malformed part, so
// callers never see a partial map.
std::optional<QMap<QString, TestBackendQueue::Part>> TestBackendQueue::parseMultipart(const QByteArray &contentType,
                                                                                      const QByteArray &body)
{
    if (!contentType.toLower().startsWith("multipart/form-data")) return std::nullopt;
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QMap<QString, Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        // The line break before a delimiter belongs to the delimiter, so it is not counted in the
        // part's bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) return std::nullopt;
        const QByteArray part = body.mid(pos, next - pos);
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd < 0) return std::nullopt;
        Part p;
        QString name;
        for (const QByteArray &line : part.left(headEnd).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                name = headerParameter(value, "name");
                p.fileName = headerParameter(value, "filename");
            } else if (key == "content-type") {
                p.contentType = value;
            }
        }
        p.bytes = part.mid(headEnd + 4);
        parts.insert(name, p);
        // Skips only the line break and leaves pos on the delimiter, which the top of the loop
        // steps over.
        pos = next + 2;
    }
}

} // namespace tavik::testing
