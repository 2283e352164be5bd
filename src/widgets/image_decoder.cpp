#include "widgets/image_decoder.h"

#include <QImageReader>
#include <QPointer>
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
    QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start(QRunnable::create([path, targetWidth, target, done] {
        QImage image = decodeNow(path, targetWidth);
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, done, image = std::move(image)] {
                if (target) done(image);
            },
            Qt::QueuedConnection);
    }));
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
