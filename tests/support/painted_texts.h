/*
 * Renders a widget into a device whose paint engine ignores shapes and images and appends the
 * string of each text item to a list. of() drives it: render() asks the device for paintEngine(),
 * which makes the engine on first use, and the list is read while the device still owns that
 * engine.
 */
#pragma once

// The texts a widget paints (labels, and the cells that delegates draw with QPainter::drawText),
// read by rendering it into a device that keeps each text item instead of pixels.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace tavik::testing {

class PaintedTexts : public QPaintDevice {
public:
    explicit PaintedTexts(QSize size) : m_size(size) {}
    ~PaintedTexts() override
    {
        // The engine must outlive any painter still open on the device.
        delete m_engine;
    }

    // Every text `widget` (and its children) paints, in painting order.
    static QStringList of(QWidget *widget)
    {
        PaintedTexts device(widget->size());
        // DrawChildren alone leaves out the window background that render() would paint by
        // default.
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        // No engine means that nothing asked to paint. The list is copied out before the device
        // deletes the engine.
        return device.m_engine ? device.m_engine->texts : QStringList();
    }

    QPaintEngine *paintEngine() const override
    {
        // Made on demand inside a const method, hence the mutable pointer. Later calls must return
        // the same engine, so that the texts gather in one list.
        if (!m_engine) m_engine = new Engine;
        return m_engine;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Integer form of 25.4 mm per inch at 96 dpi: 960 pixels give 254 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // The ratio 1 in Qt's fixed-point scale; it must agree with PdmDevicePixelRatio.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claims all features, so that QPainter need not emulate one through other primitives.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };

    QSize m_size;
    mutable Engine *m_engine = nullptr;
};

} // namespace tavik::testing
