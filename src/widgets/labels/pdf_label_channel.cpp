/*
 * Serves the label channel with plain files, and remembers the last names it was given.
 */
#include "widgets/labels/pdf_label_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>

namespace tavik {

PdfLabelChannel::PdfLabelChannel(QString saveFolder, QString pdfPath)
    : m_saveFolder(std::move(saveFolder)), m_pdfPath(std::move(pdfPath))
{
}

QCoro::Task<std::optional<QString>> PdfLabelChannel::saveBarcodeImage(QByteArray bytes, QString fileName)
{
    // Recorded before writing, so the name is kept even when writeFile throws.
    m_lastFileName = fileName;
    const QString path = QDir(m_saveFolder).filePath(QFileInfo(fileName).fileName());
    writeFile(path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> PdfLabelChannel::printBarcodeImage(QByteArray bytes, QString jobName)
{
    m_lastJobName = jobName;
    const QImage image = decodeImage(bytes);
    QPdfWriter writer(m_pdfPath);
    // Set before printImage begins painting, because the image's size on the page is computed from
    // the writer's resolution.
    writer.setResolution(1200);
    writer.setTitle(jobName);
    printImage(writer, image);
    co_return QString(m_pdfPath);
}

} // namespace tavik
