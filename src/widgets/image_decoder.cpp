#include "widgets/image_decoder.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tavik {

QImage ImageDecoder::decodeNow(const QString &path, int targetWidth)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (targetWidth > 0 && size.isValid() && size.width() > targetWidth)
        reader.setScaledSize(QSize(targetWidth, qMax(1, int(qint64(size.height()) * targetWidth / size.width()))));
    return reader.read();
}

void ImageDecoder::decode(QString path, int targetWidth, QObject *context, std::function<void(QImage)> done)
{
    // The worker only fills the promise: the context may be deleted on its own thread at any
    // moment, so only that thread looks at it (the continuation is dropped with the context).
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(QRunnable::create([promise, path, targetWidth] {
        promise->addResult(decodeNow(path, targetWidth));
        promise->finish();
    }));
    auto *watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        done(image);
    });
    watcher->setFuture(future);
}

QCoro::Task<QImage> ImageDecoder::decodeFile(QString path, int targetWidth)
{
    std::unique_ptr<ImageDecoder> notifier(new ImageDecoder());
    ImageDecoder *raw = notifier.get();
    decode(path, targetWidth, raw, [raw](QImage image) { Q_EMIT raw->decoded(image); });
    const QImage image = co_await qCoro(raw, &ImageDecoder::decoded);
    co_return image;
}

} // namespace tavik
