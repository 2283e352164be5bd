#pragma once

#include "widgets/labels/code128_painter.h"
#include "widgets/labels/qr_code.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

enum class LabelMode { Barcode, Qr };

// The printable label of an archive record: a white box with the record's name, the Code 128
// bars of its code or the QR code of a payload, the code as text and a caption. It renders
// itself to an image at three times its logical size.
class ArchiveLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRenderScale = 3.0;
    static constexpr qreal kBarsHeight = 112.0;
    static constexpr qreal kQrSide = 210.0;
    static constexpr qreal kQrMargin = 10.0;

    ArchiveLabel(QString title, QString code, QString qrPayload, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &code() const { return m_code; }
    const QString &qrPayload() const { return m_qrPayload; }

    // Bars are drawn only for a code that they encode exactly.
    bool barcodeAvailable() const { return m_barcodeAvailable; }
    bool qrAvailable() const { return m_qr.has_value(); }

    LabelMode mode() const { return m_mode; }
    // Barcode mode is refused when the code has no bars.
    void setMode(LabelMode mode);

    // The title as drawn: at most two lines, the last one elided.
    QStringList titleLines() const;

    // The label as shown, at kRenderScale device pixels per logical pixel. Throws
    // std::runtime_error ("Bad state: ...") when the label is not on screen or cannot be encoded.
    QImage renderImage() const;
    QByteArray renderPng() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry;
    Geometry geometryFor(qreal width) const;
    void paintLabel(QPainter &painter) const;
    QFont titleFont() const;
    QFont codeFont() const;
    QFont captionFont() const;

    QString m_title;
    QString m_code;
    QString m_qrPayload;
    bool m_barcodeAvailable = false;
    Code128Painter m_bars;
    std::optional<QrCode> m_qr;
    LabelMode m_mode = LabelMode::Barcode;
};

} // namespace tavik
