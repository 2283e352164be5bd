#include "widgets/labels/desktop_label_channel.h"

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

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tavik {

QCoro::Task<std::optional<QString>> DesktopLabelChannel::saveBarcodeImage(QByteArray bytes, QString fileName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(folder);
    dialog->selectFile(QFileInfo(fileName).fileName());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    const QStringList chosen = dialog ? dialog->selectedFiles() : QStringList();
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(jobName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (result != QDialog::Accepted) throw LabelChannelError(labeltext::printCancelled());

    printImage(*printer, image);
    const QString printerName = printer->printerName();
    co_return printerName.isEmpty() ? std::nullopt : std::optional<QString>(printerName);
}

} // namespace tavik
