/*
 * Holds what the channel hosts share: the application's single channel instance, and the decoding,
 * file writing and page painting that they build their answers from. Failures in these helpers
 * leave as LabelChannelError.
 */
#include "widgets/labels/label_channel.h"

#include "widgets/labels/desktop_label_channel.h"
#include "widgets/labels/label_texts.h"

#include <QImage>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QSaveFile>

namespace tavik {

LabelChannel &LabelChannel::platform()
{
    static DesktopLabelChannel channel;
    return channel;
}

QImage LabelChannel::decodeImage(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes, "PNG")) throw LabelChannelError(labeltext::unreadableImage());
    return image;
}

void LabelChannel::writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The checks run in order, and commit is reached only after a full write. Without it QSaveFile
    // discards its temporary file and an existing file at the path keeps its contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw LabelChannelError(labeltext::cannotWritePrefix() + file.errorString());
    }
}

void LabelChannel::printImage(QPagedPaintDevice &printer, const QImage &image)
{
    QPainter painter;
    if (!painter.begin(&printer)) throw LabelChannelError(labeltext::cannotPrint());
    // The painter's origin is the top left of the printable area.
    const int resolution = printer.logicalDpiX();
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(resolution).size());
    // The image's physical size from its resolution.
    const qreal imageDpi = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() / 39.3701 : 96.0;
    // At 300 dpi an image 600 pixels wide on a 1200 dpi device becomes 600 * 1200 / 300 = 2400
    // device pixels; an image without a resolution counts as 96 dpi.
    QSizeF size(image.width() * resolution / imageDpi, image.height() * resolution / imageDpi);
    if (size.width() > page.width() || size.height() > page.height()) size.scale(page.size(), Qt::KeepAspectRatio);
    // Centred across the page but aligned to its top edge.
    const QRectF target(page.left() + (page.width() - size.width()) / 2, page.top(), size.width(), size.height());
    painter.drawImage(target, image);
    if (!painter.end()) throw LabelChannelError(labeltext::cannotPrint());
}

} // namespace tavik
