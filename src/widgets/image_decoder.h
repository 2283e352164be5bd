#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace tavik {

// Decodes image files off the UI thread (on the global thread pool) and hands the QImage back
// on the thread of a context object, unless the context is gone by then. A file that cannot be
// decoded gives a null image.
class ImageDecoder : public QObject {
    Q_OBJECT
public:
    // `targetWidth` > 0 scales the image down to that width while decoding (never up). Called on
    // the context's thread.
    static void decode(QString path, int targetWidth, QObject *context, std::function<void(QImage)> done);
    static QCoro::Task<QImage> decodeFile(QString path, int targetWidth = 0);
    // The decoding itself, on the calling thread.
    static QImage decodeNow(const QString &path, int targetWidth);

Q_SIGNALS:
    void decoded(const QImage &image);

private:
    using QObject::QObject;
};

} // namespace tavik
