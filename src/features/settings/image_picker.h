#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace tavik {

// Picks pictures from the device for a form. The desktop form is a file dialog filtered to
// images; it applies neither the size and quality limits nor a count limit, so callers keep
// their own count.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // One picture, or nothing when the user backed out.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget *context) = 0;
    // Several pictures, up to `limit` (at least 1; a limit of 1 picks a single picture).
    virtual QCoro::Task<QStringList> pickMultiImage(QWidget *context, int limit) = 0;
    // Pictures of an earlier pick that the system interrupted; none on the desktop.
    virtual QCoro::Task<QStringList> retrieveLostImages() = 0;

    // The picker of the running application.
    static ImagePicker &platform();
};

class DesktopImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget *context) override;
    QCoro::Task<QStringList> pickMultiImage(QWidget *context, int limit) override;
    QCoro::Task<QStringList> retrieveLostImages() override;

private:
    static QCoro::Task<QStringList> pickFiles(QWidget *context, bool several);
};

} // namespace tavik
