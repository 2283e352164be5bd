#pragma once

#include "widgets/labels/label_channel_error.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QImage;
class QPagedPaintDevice;

namespace tavik {

// The archive-label channel: hands a label image (PNG bytes) to the host for saving or
// printing. Both calls fail with LabelChannelError when the host refuses or the user backs out.
class LabelChannel {
public:
    virtual ~LabelChannel() = default;

    // Saves the image; answers the saved file's path, or nothing.
    virtual QCoro::Task<std::optional<QString>> saveBarcodeImage(QByteArray bytes, QString fileName) = 0;

    // Prints the image; answers a description of the submitted job, or nothing.
    virtual QCoro::Task<std::optional<QString>> printBarcodeImage(QByteArray bytes, QString jobName) = 0;

    // The channel of the running application (the desktop save and print dialogs).
    static LabelChannel &platform();

protected:
    // Decodes PNG bytes; fails with LabelChannelError when they are not an image.
    static QImage decodeImage(const QByteArray &bytes);

    // Writes `bytes` to `path` atomically; fails with LabelChannelError.
    static void writeFile(const QString &path, const QByteArray &bytes);

    // Prints `image` on one page of a printer or PDF writer that is set up but not started, at the
    // image's own physical size or shrunk to fit the page; fails with LabelChannelError.
    static void printImage(QPagedPaintDevice &printer, const QImage &image);
};

} // namespace tavik
