#include "widgets/labels/desktop_label_channel.h"

#include "widgets/labels/dialog_result.h"
#include "widgets/labels/label_texts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <memory>

namespace tavik {

QCoro::Task<std::optional<QString>> DesktopLabelChannel::saveBarcodeImage(QByteArray bytes, QString fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(folder);
    dialog->selectFile(QFileInfo(fileName).fileName());
    dialog->open();
    const int result = co_await dialogResult(dialog.data());
    // Gone with its parent window counts as backing out.
    const QStringList chosen = dialog ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    if (result != QDialog::Accepted || chosen.isEmpty()) throw LabelChannelError(labeltext::saveCancelled());

    const QString path = chosen.constFirst();
    writeFile(path, bytes);
    co_return QDir::toNativeSeparators(path);
}

QCoro::Task<std::optional<QString>> DesktopLabelChannel::printBarcodeImage(QByteArray bytes, QString jobName)
{
    const QImage image = decodeImage(bytes);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setWindowTitle(jobName);
    dialog->open();
    const int result = co_await dialogResult(dialog.data());
    // The dialog refers to the printer: it goes first.
    delete dialog.data();
    if (result != QDialog::Accepted) throw LabelChannelError(labeltext::printCancelled());

    printImage(*printer, image);
    const QString printerName = printer->printerName();
    co_return printerName.isEmpty() ? std::nullopt : std::optional<QString>(printerName);
}

} // namespace tavik
