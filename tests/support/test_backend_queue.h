#pragma once

#include "support/test_backend.h"
#include "support/test_backend_auth.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

namespace tavik::testing {

// One write as the backend accepted it.
struct ReceivedWrite {
    qint64 accountId = 0;
    QString path; // target, query included
    Json body;    // null when the body was empty
    QString clientRequestId; // empty when the body carries none
    bool duplicate = false;  // a repeat of an earlier clientRequestId, answered like the first
    // The replay headers, empty when absent.
    QByteArray offlineQueued;
    QByteArray offlineCreatedAt;
    QByteArray permissionVersion;
    QByteArray permissionSnapshot;
};

// One file received by the attachment endpoint.
struct UploadedFile {
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
    QString url;
};

// Accepts every signed POST below "/api/v1/" that no other route takes, with a journal of the
// writes and deduplication by "clientRequestId"; serves "/api/v1/attachments" (multipart, part
// "file", answering {"url"}); lets tests fail chosen uploads.
class TestBackendQueue {
public:
    TestBackendQueue(TestBackend &backend, const TestBackendAuth &auth);
    TestBackendQueue(const TestBackendQueue &) = delete;
    TestBackendQueue &operator=(const TestBackendQueue &) = delete;

    const QList<ReceivedWrite> &writes() const { return m_writes; }
    QList<ReceivedWrite> writesTo(const QString &path) const;
    const QList<UploadedFile> &uploads() const { return m_uploads; }
    // Upload requests received (failed ones included).
    int uploadRequests() const { return m_uploadRequests; }

    // The nth upload request from now on (1 = the next) is answered with this fault.
    void failUpload(int nth, const TestFault &fault);
    void clear();

    // Parses a multipart/form-data body: part name to (file name, content type, bytes).
    struct Part {
        QString fileName;
        QByteArray contentType;
        QByteArray bytes;
    };
    static std::optional<QMap<QString, Part>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

private:
    TestResponse acceptWrite(const TestRequest &request);
    TestResponse acceptUpload(const TestRequest &request);

    TestBackend &m_backend;
    const TestBackendAuth &m_auth;
    QList<ReceivedWrite> m_writes;
    QHash<QString, Json> m_repliesById; // first reply per clientRequestId
    QList<UploadedFile> m_uploads;
    int m_uploadRequests = 0;
    QMap<int, TestFault> m_uploadFaults; // by upload request number
    qint64 m_nextId = 1000;
};

} // namespace tavik::testing
