/*
 * Lets the user choose image files and turns each into a copy that fits the size limits. A pick
 * runs in two awaited steps: chooseFiles() shows the dialog, then applySettings() decodes, scales
 * and writes on the thread pool through applySettingsNow(). A file that cannot be processed keeps
 * its original path, so a result may mix new files and the user's own. The copies stay in the
 * output folder; nothing here deletes them.
 */
#include "widgets/image_picker.h"

#include "core/async/pool_task.h"
#include "core/media/image_picking_limits.h"
#include "widgets/labels/dialog_result.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>


#include <memory>

namespace tavik {

namespace {

// JPEG has no transparency; a picture that uses it stays PNG.
bool hasTransparentPixel(const QImage &image)
{
    // An alpha channel alone does not decide it: an image with one may still be fully opaque, so
    // the pixels are scanned up to the first that is not.
    if (!image.hasAlphaChannel()) return false;
    // ARGB32 stores each pixel as one QRgb, which the cast of the scan line below relies on.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255) return true;
    }
    return false;
}

} // namespace

ImagePickSettings imagePickSettings()
{
    return ImagePickSettings{ImagePickingLimits::maxWidth, ImagePickingLimits::maxHeight,
                             ImagePickingLimits::imageQuality, ImagePickingLimits::requestFullMetadata};
}

ImagePicker &ImagePicker::platform()
{
    // Made on the first call and shared by every caller until the program ends.
    static DesktopImagePicker picker;
    return picker;
}

DesktopImagePicker::DesktopImagePicker(ImagePickSettings settings, QString outputFolder)
    : m_settings(settings),
      m_outputFolder(outputFolder.isEmpty()
                         ? QDir(QDir::tempPath()).filePath(QStringLiteral("tavik-picked-images"))
                         : std::move(outputFolder))
{
}

QCoro::Task<QStringList> DesktopImagePicker::chooseFiles(QWidget *context, bool several)
{
    auto *dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(ImagePickingLimits::fileDialogFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog belongs to the context's window and may be destroyed with it during the wait; the
    // guard is then null and the result is an empty list, as after a cancel.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    QStringList files;
    if (guard) {
        if (result == QDialog::Accepted) files = guard->selectedFiles();
        guard->deleteLater();
    }
    co_return files;
}

// Returns the path of the new file, or `file` itself when decoding, making the folder or writing
// fails. It uses no members, so it can run on a pool thread.
QString DesktopImagePicker::applySettingsNow(const QString &file, const ImagePickSettings &settings,
                                             const QString &outputFolder)
{
    QImageReader reader(file);
    reader.setAutoTransform(true); // the orientation the camera recorded
    QImage image = reader.read();
    if (image.isNull()) return file;

    // A limit of 0 or less means none: the image's own side stands in for it. With limits of 1000
    // by 1000, a 4000 by 3000 image becomes 1000 by 750; a smaller one is not enlarged.
    const int maxWidth = settings.maxWidth > 0 ? settings.maxWidth : image.width();
    const int maxHeight = settings.maxHeight > 0 ? settings.maxHeight : image.height();
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    if (!QDir().mkpath(outputFolder)) return file;
    const bool transparent = hasTransparentPixel(image);
    // A fresh name for each copy keeps two picks of the same file from overwriting each other.
    const QString base = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString target =
        QDir(outputFolder).filePath(base + (transparent ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    QImageWriter writer(target, transparent ? "png" : "jpeg");
    if (!transparent) {
        writer.setQuality(settings.imageQuality);
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image)) {
        // A failed write may leave a partial file behind.
        QFile::remove(target);
        return file;
    }
    return target;
}

// Gives one path for each input, in the same order. The lambda holds copies, so the pool thread
// touches neither the picker nor the caller's list.
QCoro::Task<QStringList> DesktopImagePicker::applySettings(QStringList files, ImagePickSettings settings,
                                                           QString outputFolder)
{
    if (files.isEmpty()) co_return files;
    QCoro::Task<QStringList> applying = runOnPool([files, settings, outputFolder] {
        QStringList out;
        out.reserve(files.size());
        for (const QString &file : files)
            out.append(applySettingsNow(file, settings, outputFolder));
        return out;
    });
    co_return co_await std::move(applying);
}

QCoro::Task<std::optional<QString>> DesktopImagePicker::pickImage(QWidget *context)
{
    const QStringList chosen = co_await chooseFiles(context, false);
    if (chosen.isEmpty()) co_return std::nullopt;
    QStringList one;
    one.append(chosen.first());
    // Read only after the dialog has closed, so the picker must outlive that wait.
    const ImagePickSettings settings = m_settings;
    const QString folder = m_outputFolder;
    const QStringList files = co_await applySettings(one, settings, folder);
    // There is always a first entry, as one file went in and a failure gives back its own path.
    co_return files.first();
}

QCoro::Task<QStringList> DesktopImagePicker::pickMultiImage(QWidget *context, int limit)
{
    // A limit that stands for one image uses the dialog that accepts a single file.
    if (ImagePickingLimits::isSingleImagePick(limit)) {
        const std::optional<QString> one = co_await pickImage(context);
        co_return one ? QStringList{*one} : QStringList{};
    }
    const QStringList chosen = co_await chooseFiles(context, true);
    const ImagePickSettings settings = m_settings;
    const QString folder = m_outputFolder;
    co_return co_await applySettings(chosen, settings, folder);
}

QCoro::Task<QStringList> DesktopImagePicker::retrieveLostImages()
{
    co_return QStringList{};
}

} // namespace tavik
