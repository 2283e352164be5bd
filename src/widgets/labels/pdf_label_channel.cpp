#include "widgets/labels/pdf_label_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>

namespace tavik {

PdfLabelChannel::PdfLabelChannel(QString saveFolder, QString pdfPath)
    : m_saveFolder(std::move(saveFolder)), m_pdfPath(std::move(pdfPath))
{
}

QCoro::Task<std::optional<QString>> PdfLabelChannel::saveBarcodeImage(QByteArray bytes, QString fileName)
{
    m_lastFileName = fileName;
    const QString path = QDir(m_saveFolder).filePath(QFileInfo(fileName).fileName());
    writeFile(path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> PdfLabelChannel::printBarcodeImage(QByteArray bytes, QString jobName)
{
    m_lastJobName = jobName;
    const QImage image = decodeImage(bytes);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_pdfPath);
    printer.setDocName(jobName);
    printImage(printer, image);
    co_return QString(m_pdfPath);
}

} // namespace tavik
