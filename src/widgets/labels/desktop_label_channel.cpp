/*
 * Serves the label channel with desktop means. Saving suspends on a file dialog and then writes
 * the bytes to the chosen path; printing decodes the bytes and paints them through
 * printOnDefaultPrinter.
 */
#include "widgets/labels/desktop_label_channel.h"

#include "widgets/labels/default_printer.h"
#include "widgets/labels/dialog_result.h"
#include "widgets/labels/label_texts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStandardPaths>

namespace tavik {

QCoro::Task<std::optional<QString>> DesktopLabelChannel::saveBarcodeImage(QByteArray bytes, QString fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The parent window may destroy the dialog during the await; QPointer then turns null, where a
    // raw pointer would dangle.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(folder);
    // Any folder part is dropped, so the suggestion stays in the folder set above.
    dialog->selectFile(QFileInfo(fileName).fileName());
    dialog->open();
    const int result = co_await dialogResult(dialog.data());
    // Gone with its parent window counts as backing out.
    const QStringList chosen = dialog ? dialog->selectedFiles() : QStringList();
    // The selection is copied before this delete, which does nothing when the dialog is already
    // gone.
    delete dialog.data();
    if (result != QDialog::Accepted || chosen.isEmpty()) throw LabelChannelError(labeltext::saveCancelled());

    const QString path = chosen.constFirst();
    writeFile(path, bytes);
    co_return QDir::toNativeSeparators(path);
}

QCoro::Task<std::optional<QString>> DesktopLabelChannel::printBarcodeImage(QByteArray bytes, QString jobName)
{
    // Decoded first, so unreadable bytes fail before a print job is opened.
    const QImage image = decodeImage(bytes);
    // The system's default printer: Qt's print dialog is modal-only on Windows and would need a
    // nested event loop.
    co_return printOnDefaultPrinter(jobName, [&image](QPagedPaintDevice &printer) { printImage(printer, image); });
}

} // namespace tavik
