#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavik {

// One GET streamed into a file, with its own time limits and a size limit that holds while
// streaming, whether or not the reply declares a length. Whatever goes wrong, the file is
// removed; only a complete download leaves it behind.
class FileDownload {
public:
    struct Limits {
        int openMs = 8'000;   // until the request is sent
        int headMs = 20'000;  // from then until the reply head
        int bodyMs = 120'000; // from the head until the body is complete
        qint64 maxBytes = 20LL * 1024 * 1024;
    };

    struct Outcome {
        enum class Kind {
            Completed,       // 2xx, body written to the file
            HttpError,       // a status outside 200..299; nothing kept
            TooLarge,        // declared or streamed beyond maxBytes; nothing kept
            TimedOut,        // one of the time limits ran out
            NetworkError,    // socket or protocol error
            RedirectRefused, // a redirect that `allowRedirect` refused
            FileError,       // the file could not be written
        };
        Kind kind = Kind::Completed;
        int status = 0;
        qint64 bytes = 0;
        QString errorMessage;
        bool ok() const { return kind == Kind::Completed; }
    };

    // Streams the reply to `request` into `filePath` (its folder is created). `allowRedirect`
    // decides about each redirect target; empty refuses every redirect. `track` is told when the
    // reply starts (true) and ends (false), so an owner can abort it when it closes.
    static QCoro::Task<Outcome> run(QNetworkAccessManager *network, QNetworkRequest request, QString filePath,
                                    Limits limits, std::function<bool(const QUrl &)> allowRedirect = {},
                                    std::function<void(QNetworkReply *, bool)> track = {});
};

} // namespace tavik
