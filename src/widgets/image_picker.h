#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace tavik {

// What every image pick of the application asks for.
struct ImagePickSettings {
    int maxWidth = 1440;
    int maxHeight = 1440;
    int imageQuality = 68; // JPEG quality, of 100
    bool requestFullMetadata = true;
};

// The settings of every pick: at most 1440 by 1440 pixels, quality 68, full metadata.
ImagePickSettings imagePickSettings();

// Picks pictures from the device for a form.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // One picture, or nothing when the user backed out.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget *context) = 0;
    // Several pictures. A limit of 1 is a single pick; a limit below 1 is refused
    // (std::invalid_argument). The desktop dialog does not stop at the limit, so callers keep
    // their own count.
    virtual QCoro::Task<QStringList> pickMultiImage(QWidget *context, int limit) = 0;
    // Pictures of an earlier pick that the system interrupted; none on the desktop.
    virtual QCoro::Task<QStringList> retrieveLostImages() = 0;

    // The picker of the running application.
    static ImagePicker &platform();
};

// The desktop picker: a file dialog filtered to images. The chosen files are brought to the
// pick settings off the UI thread: orientation applied, the longer edge scaled down to the
// limit, written anew as JPEG at the settings' quality (PNG when the picture has transparency)
// into a folder of picked copies. A file that does not decode is handed back as it is.
class DesktopImagePicker : public ImagePicker {
public:
    // `outputFolder` empty: a folder in the temporary directory.
    explicit DesktopImagePicker(ImagePickSettings settings = imagePickSettings(), QString outputFolder = {});

    QCoro::Task<std::optional<QString>> pickImage(QWidget *context) override;
    QCoro::Task<QStringList> pickMultiImage(QWidget *context, int limit) override;
    QCoro::Task<QStringList> retrieveLostImages() override;

    const ImagePickSettings &settings() const { return m_settings; }
    QString outputFolder() const { return m_outputFolder; }

    // The settings applied to files on the thread pool; the UI thread only waits.
    static QCoro::Task<QStringList> applySettings(QStringList files, ImagePickSettings settings,
                                                  QString outputFolder);
    // The same for one file, on the calling thread.
    static QString applySettingsNow(const QString &file, const ImagePickSettings &settings,
                                    const QString &outputFolder);

protected:
    // The files the user chose (empty when backed out). Tests replace the dialog here.
    virtual QCoro::Task<QStringList> chooseFiles(QWidget *context, bool several);

private:
    ImagePickSettings m_settings;
    QString m_outputFolder;
};

} // namespace tavik
