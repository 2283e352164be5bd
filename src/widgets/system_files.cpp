/*
 * Implements file picking and opening with Qt's desktop facilities. pickFile() suspends until its
 * dialog ends, while openFile() hands the path over and completes without waiting.
 */
#include "widgets/system_files.h"

#include "widgets/labels/dialog_result.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace tavik {

SystemFiles &SystemFiles::platform()
{
    // Built on the first call and shared by all callers until the program ends.
    static DesktopSystemFiles files;
    return files;
}

QCoro::Task<std::optional<QString>> DesktopSystemFiles::pickFile(QWidget *context, TypeGroup group)
{
    QStringList patterns;
    for (const QString &extension : group.extensions)
        patterns.append(QStringLiteral("*.") + extension);
    auto *dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // A label "Images" with the extensions png and jpg becomes "Images (*.png *.jpg)".
    dialog->setNameFilter(group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog is a child of the window and may be destroyed with it during the await; the
    // result is then empty.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    std::optional<QString> file;
    if (guard) {
        if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty()) file = guard->selectedFiles().first();
        guard->deleteLater();
    }
    co_return file;
}

QCoro::Task<SystemFiles::OpenResult> DesktopSystemFiles::openFile(QString path, QString)
{
    // The desktop chooses the application by the file's own type.
    OpenResult result;
    result.done = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    co_return result;
}

} // namespace tavik
