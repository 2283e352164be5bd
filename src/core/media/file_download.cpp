/*
 * Runs one HTTP GET as a coroutine and writes the body to a file piece by piece. While the
 * coroutine waits for finished, handlers on the reply's signals do the work: they hand over from
 * the open timer to the head timer to the body timer, judge redirects and status, and append
 * chunks. Handlers and coroutine share one DownloadState, in which the first failure fixes the
 * outcome and aborts the reply. After the wait the coroutine settles what the handlers left open,
 * flushes and closes the file, and removes it unless the outcome is Completed.
 */
#include "core/media/file_download.h"

#include "core/api/pending_work.h"
#include "core/api/reply_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace tavik {

namespace {
constexpr qint64 kDownloadPieceBytes = 512 * 1024;

// Held by shared_ptr because the handlers connected to the reply keep using it until the reply is
// deleted, which can be after run has returned.
struct DownloadState {
    FileDownload::Outcome outcome;
    bool failed = false;
    bool headSeen = false;
    QFile file;
};

// Gives 0 as long as no status line has arrived, which callers read as "no head yet".
int statusOf(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// 300 and 304 are not in the list, so they end as HttpError.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QCoro::Task<FileDownload::Outcome> FileDownload::run(QNetworkAccessManager *network, QNetworkRequest request,
                                                     QString filePath, Limits limits,
                                                     std::function<bool(const QUrl &)> allowRedirect,
                                                     std::function<void(QNetworkReply *, bool)> track)
{
    const PendingWork::Scope pending([&request] { return QStringLiteral("download ") + request.url().path(); });
    auto state = std::make_shared<DownloadState>();
    state->file.setFileName(filePath);
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()) ||
        !state->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::FileError;
        outcome.errorMessage = state->file.errorString();
        co_return outcome;
    }

    // With this policy Qt holds each redirect until redirectAllowed is emitted, which gives
    // allowRedirect the last word.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The limits are timed by HTTP/1.1 signals (request sent, head); Qt's own no-progress limit
    // (the manager's default otherwise) never cuts one of them short.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // With the default limits this is 8,000 + 20,000 + 120,000 = 148,000 ms.
    request.setTransferTimeout(limits.openMs + limits.headMs + limits.bodyMs);
    // The manager owns the reply and may be destroyed during the wait; the QPointer then turns
    // null, while raw would dangle.
    QPointer<QNetworkReply> reply = network->get(request);
    QNetworkReply *raw = reply.data();
    // At most this much is held unread: the size limit is checked before the transfer runs far
    // ahead of it, and a large file never sits in memory.
    raw->setReadBufferSize(kDownloadPieceBytes);
    if (track) track(raw, true);

    // The first failure decides the outcome and aborts the exchange.
    auto fail = [state, raw](Outcome::Kind kind, int status = 0) {
        // abort() can emit finished at once, so flag and outcome are stored before it. Failures
        // that merely follow from the abort stop here and cannot replace the first one.
        if (state->failed) return;
        state->failed = true;
        state->outcome.kind = kind;
        state->outcome.status = status;
        raw->abort();
    };
    auto makeTimer = [raw, fail](int ms) {
        auto *timer = new QTimer(raw);
        timer->setSingleShot(true);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, raw, [fail] { fail(Outcome::Kind::TimedOut); });
        return timer;
    };
    QTimer *openTimer = makeTimer(limits.openMs);
    QTimer *headTimer = makeTimer(limits.headMs);
    QTimer *bodyTimer = makeTimer(limits.bodyMs);

    QObject::connect(raw, &QNetworkReply::requestSent, raw, [openTimer, headTimer, state] {
        openTimer->stop();
        // A head that came before this signal has already started the body timer, so the head
        // timer must stay off.
        if (!state->headSeen) headTimer->start();
    });
    QObject::connect(raw, &QNetworkReply::redirected, raw,
                     [raw, fail, allowRedirect, openTimer, headTimer, bodyTimer, state](const QUrl &target) {
                         if (!allowRedirect || !allowRedirect(target)) {
                             fail(Outcome::Kind::RedirectRefused, statusOf(raw));
                             return;
                         }
                         headTimer->stop();
                         bodyTimer->stop();
                         // Each hop starts again with the full open and head limits, and the next
                         // reply's head must count as new.
                         state->headSeen = false;
                         openTimer->start();
                         Q_EMIT raw->redirectAllowed();
                     });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                     [raw, fail, limits, openTimer, headTimer, bodyTimer, state] {
                         const int status = statusOf(raw);
                         // This signal can fire more than once per reply; only the first final
                         // head may start the body timer and be judged.
                         if (status == 0 || isRedirectStatus(status) || state->headSeen) return;
                         state->headSeen = true;
                         openTimer->stop();
                         headTimer->stop();
                         bodyTimer->start();
                         state->outcome.status = status;
                         if (status < 200 || status > 299) {
                             fail(Outcome::Kind::HttpError, status);
                             return;
                         }
                         const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
                         if (declared.isValid() && declared.toLongLong() > limits.maxBytes)
                             fail(Outcome::Kind::TooLarge, status);
                     });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, fail, limits, state] {
        if (state->failed) return;
        const int status = statusOf(raw);
        if (isRedirectStatus(status)) {
            // A redirect's own body is drained and dropped, so it neither reaches the file nor
            // counts towards bytes.
            raw->readAll();
            return;
        }
        // Checked before writing: with a limit of 20,971,520 bytes and 20,900,000 written, a chunk
        // of 100,000 makes 21,000,000 and is refused whole.
        const QByteArray chunk = raw->readAll();
        // The limit holds while streaming, declared length or not.
        if (state->outcome.bytes + chunk.size() > limits.maxBytes) {
            fail(Outcome::Kind::TooLarge, status);
            return;
        }
        if (state->file.write(chunk) != chunk.size()) {
            // Stored before fail, because the abort in there may end the wait at once.
            state->outcome.errorMessage = state->file.errorString();
            fail(Outcome::Kind::FileError, status);
            return;
        }
        state->outcome.bytes += chunk.size();
    });
    openTimer->start();

    // A reply that has already finished does not emit finished again, so waiting for it would
    // never end.
    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    if (reply) {
        openTimer->stop();
        headTimer->stop();
        bodyTimer->stop();
        // The owner hears of the end before deleteLater, while the pointer is still valid.
        if (track) track(raw, false);
        if (!state->failed) {
            const QNetworkReply::NetworkError error = raw->error();
            const int status = statusOf(raw);
            if (error == QNetworkReply::NoError && status >= 200 && status <= 299) {
                // Whatever is left after the last readyRead.
                const QByteArray rest = raw->readAll();
                if (state->outcome.bytes + rest.size() > limits.maxBytes) {
                    state->failed = true;
                    state->outcome.kind = Outcome::Kind::TooLarge;
                } else if (state->file.write(rest) != rest.size()) {
                    state->failed = true;
                    state->outcome.kind = Outcome::Kind::FileError;
                    state->outcome.errorMessage = state->file.errorString();
                } else {
                    state->outcome.bytes += rest.size();
                    // Even without a network error the body may have ended early; a positive
                    // answer turns the download into a NetworkError, and the partial file is
                    // removed below.
                    if (replybody::isCutShort(*raw, status, state->outcome.bytes)) {
                        state->failed = true;
                        state->outcome.kind = Outcome::Kind::NetworkError;
                        state->outcome.errorMessage = replybody::connectionClosedMessage();
                    }
                }
                state->outcome.status = status;
            } else if (status > 0 && (status < 200 || status > 299) && !isRedirectStatus(status)) {
                state->failed = true;
                state->outcome.kind = Outcome::Kind::HttpError;
                state->outcome.status = status;
            } else {
                state->failed = true;
                // Reached without a usable final status or with an error after a 2xx head. An
                // abort by the owner also lands here, as NetworkError.
                state->outcome.kind = error == QNetworkReply::TimeoutError ? Outcome::Kind::TimedOut
                                                                            : Outcome::Kind::NetworkError;
                state->outcome.errorMessage = raw->errorString();
            }
        }
        raw->deleteLater();
    } else if (!state->failed) {
        state->failed = true;
        state->outcome.kind = Outcome::Kind::NetworkError;
        state->outcome.errorMessage = QStringLiteral("下载已取消");
    }

    // Writes are buffered, so a full disk may show only now; without this check such a file would
    // pass as Completed.
    if (state->outcome.kind == Outcome::Kind::Completed && !state->file.flush()) {
        state->outcome.kind = Outcome::Kind::FileError;
        state->outcome.errorMessage = state->file.errorString();
    }
    // Closed before removal, since Windows does not delete a file that is still open.
    state->file.close();
    if (state->outcome.kind != Outcome::Kind::Completed) QFile::remove(filePath);
    co_return Outcome(state->outcome);
}

} // namespace tavik
