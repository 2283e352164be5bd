#pragma once

#include "widgets/latest_load_guard.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace tavik {

class ApiClient;

// Shows one image: a network address through the shared image cache (AppMediaCache) with the
// backend client's authorization headers for that address, or a local file. The file is
// decoded off the UI thread at the decode width (device pixels). While loading a placeholder
// is drawn, and a broken-image icon when the image cannot be fetched or decoded. Only the
// latest source counts: an earlier load that ends late is dropped.
//
// With zoom on, the wheel zooms around the pointer (1x to the maximum), a drag pans the zoomed
// image and a double click returns to 1x.
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Broken };
    enum class Fit { Cover, Contain };

    explicit NetworkImageView(QWidget *parent = nullptr);

    // `url` without a scheme is taken relative to the backend. `decodeWidth` in logical pixels;
    // 0 decodes the full image.
    void setUrl(const QString &url, ApiClient *api, int decodeWidth = 0);
    void setLocalFile(const QString &path, int decodeWidth = 0);
    void clear();

    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    // The address or path last set.
    const QString &source() const { return m_source; }

    // The name a screen reader says is "图片" in the display language unless the caller binds its
    // own; this one names a photo by its place in a series ("照片 2/5" for index 1 of 5).
    void setPlaceInSeries(int index, int count);
    // Someone listens to clicked(): the view is a button for the keyboard and screen readers.
    bool isTappable() const;

    void setFit(Fit fit);
    Fit fit() const { return m_fit; }

    void setZoomEnabled(bool enabled, double maxScale = 5.0);
    double scale() const { return m_scale; }
    double maxScale() const { return m_maxScale; }
    // Zooms to `scale` (clamped to 1..max) keeping the image point under `anchor` in place.
    void zoomTo(double scale, QPointF anchor);

    // The fetch through the cache and the decode, shared with other views.
    static QCoro::Task<QImage> fetchImage(QString url, ApiClient *api, int decodeDevicePixels);

Q_SIGNALS:
    void stateChanged(tavik::NetworkImageView::State state);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // A view someone listens to for taps takes the focus and says clicked() on Enter or Space.
    void connectNotify(const QMetaMethod &signal) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Clicks are listened to, or the view zooms: presses stay with it.
    bool answersTaps() const;
    QCoro::Task<> loadUrl(QString url, QPointer<ApiClient> api, int devicePixels,
                          LatestLoadGuard::Ticket ticket);
    QCoro::Task<> loadFile(QString path, int devicePixels, LatestLoadGuard::Ticket ticket);
    void setState(State state);
    void showImage(QImage image);
    int devicePixels(int decodeWidth) const;
    QRectF imageRect() const;
    void clampOffset();

    LatestLoadGuard m_loads;
    State m_state = State::Empty;
    QString m_source;
    QImage m_image;
    Fit m_fit = Fit::Cover;
    bool m_zoomEnabled = false;
    double m_maxScale = 5.0;
    double m_scale = 1.0;
    QPointF m_offset; // pan of the zoomed image, in logical pixels
    QPointF m_dragFrom;
    bool m_dragging = false;
    bool m_moved = false;
};

} // namespace tavik
