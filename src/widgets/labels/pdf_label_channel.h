#pragma once

#include "widgets/labels/label_channel.h"

namespace tavik {

// A host of the archive-label channel without dialogs: saving writes into a folder, printing
// writes a PDF file. Used by tests and for unattended output.
class PdfLabelChannel final : public LabelChannel {
public:
    PdfLabelChannel(QString saveFolder, QString pdfPath);

    // Writes saveFolder/fileName (any folder part of fileName is ignored); answers the path.
    QCoro::Task<std::optional<QString>> saveBarcodeImage(QByteArray bytes, QString fileName) override;

    // Prints one page into the PDF file; answers the file's path.
    QCoro::Task<std::optional<QString>> printBarcodeImage(QByteArray bytes, QString jobName) override;

    const QString &lastFileName() const { return m_lastFileName; }
    const QString &lastJobName() const { return m_lastJobName; }

private:
    QString m_saveFolder;
    QString m_pdfPath;
    QString m_lastFileName;
    QString m_lastJobName;
};

} // namespace tavik
