#include "widgets/image_decoder.h"

#include "core/async/pool_task.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <utility>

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
    // The worker only fills the image and ends the promise: the context may be deleted on its own
    // thread at any moment, so only that thread looks at it (the continuation is dropped with the
    // context). The image is kept beside the future, marked where it changes threads.
    auto decoded = std::make_shared<QImage>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    startOnPool([promise, decoded, path, targetWidth] {
        *decoded = decodeNow(path, targetWidth);
        markHandedOver(decoded.get());
        promise->finish();
    });
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, decoded, done = std::move(done)] {
        markTakenOver(decoded.get());
        const QImage image = std::exchange(*decoded, QImage());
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
