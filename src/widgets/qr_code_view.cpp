/*
 * Encodes the payload once when it is set and keeps the result, so repainting only draws the
 * stored code or a white field.
 */
#include "widgets/qr_code_view.h"

#include <QPainter>

namespace tavik {

QrCodeView::QrCodeView(const QString &payload, int size, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrCodeView"));
    setFixedSize(size, size);
    setPayload(payload);
}

void QrCodeView::setPayload(const QString &payload)
{
    m_payload = payload;
    // An empty payload is never encoded; other text goes in as UTF-8 bytes.
    m_code = payload.isEmpty() ? std::nullopt : QrCode::encode(payload.toUtf8());
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(rect());
    if (m_code) {
        m_code->paint(painter, area, QuietMargin);
    } else {
        painter.fillRect(area, Qt::white);
    }
}

} // namespace tavik
