/*
 * Runs a window-modal file dialog as a coroutine and hands back the chosen paths. Both pick
 * methods end in pickFiles, where a cancelled dialog and one destroyed early give the same empty
 * list.
 */
#include "features/settings/image_picker.h"

#include "core/media/image_picking_limits.h"
#include "widgets/labels/dialog_result.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace tavik {

ImagePicker &ImagePicker::platform()
{
    static DesktopImagePicker picker;
    return picker;
}

QCoro::Task<QStringList> DesktopImagePicker::pickFiles(QWidget *context, bool several)
{
    auto *dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(ImagePickingLimits::fileDialogFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog is a child of the context's window and dies with it, so after the wait it may be
    // touched only through this pointer.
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

QCoro::Task<std::optional<QString>> DesktopImagePicker::pickImage(QWidget *context)
{
    const QStringList files = co_await pickFiles(context, false);
    if (files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> DesktopImagePicker::pickMultiImage(QWidget *context, int limit)
{
    if (ImagePickingLimits::isSingleImagePick(limit)) {
        const std::optional<QString> one = co_await pickImage(context);
        co_return one ? QStringList{*one} : QStringList{};
    }
    // The limit is not passed on: with a limit of 3 the user can still select 5 files and all 5
    // are returned.
    co_return co_await pickFiles(context, true);
}

QCoro::Task<QStringList> DesktopImagePicker::retrieveLostImages()
{
    co_return QStringList{};
}

} // namespace tavik
