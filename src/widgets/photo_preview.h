#pragma once

#include "widgets/window_overlay.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace tavik {

class ApiClient;
class NetworkImageView;

// The full-window preview of one photo: the image on a black ground, fitted to the window and
// zoomable up to five times, a close button ("关闭") at the top left and, when given, a chip at
// the bottom left (for example "储存位置照片"). Escape closes it too.
class PhotoPreview : public WindowOverlay {
    Q_OBJECT
public:
    static constexpr double maxZoom = 5.0;

    // Where the photo comes from: a network address (through the shared image cache with the
    // client's headers) or a local file.
    struct Source {
        QString url;
        QString localFile;
        static Source network(const QString &url) { return {url, {}}; }
        static Source file(const QString &path) { return {{}, path}; }
    };

    // Opens over the window of `anchor` and completes when the preview has closed.
    static QCoro::Task<> showPreview(QWidget *anchor, ApiClient *api, Source source, QString chip = {});
    // Opens over the window of `anchor`; it deletes itself when closed.
    static PhotoPreview *open(QWidget *anchor, ApiClient *api, const Source &source,
                              const QString &chip = {});

    NetworkImageView *imageView() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PhotoPreview(QWidget *window, ApiClient *api, const Source &source, const QString &chip);
    // Sizes the chip to its text and puts it at the lower left corner.
    void placeChip();

    NetworkImageView *m_image;
    QToolButton *m_close;
};

} // namespace tavik
