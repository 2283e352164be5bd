/*
 * Encodes a payload with libqrencode into a square grid of dark and light modules, then paints
 * that grid as filled rectangles.
 */
#include "widgets/labels/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace tavik {

namespace {

struct QrFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

} // namespace

std::optional<QrCode> QrCode::encode(const QByteArray &payload)
{
    constexpr int kAutomaticVersion = 0;
    std::unique_ptr<QRcode, QrFree> code;
    // QRcode_encodeString stops at the first zero byte, so a payload containing one goes through
    // the call that takes a length.
    if (payload.contains('\0')) {
        code.reset(QRcode_encodeData(int(payload.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                                     kAutomaticVersion, QR_ECLEVEL_L));
    } else {
        // Mixed modes: digits and upper-case runs pack tighter than bytes.
        code.reset(QRcode_encodeString(payload.constData(), kAutomaticVersion, QR_ECLEVEL_L, QR_MODE_8, 1));
    }
    // The encoder returns null on failure, for example when the payload exceeds the capacity of a
    // QR code.
    if (!code || code->width <= 0) return std::nullopt;

    const int size = code->width;
    QList<bool> modules(qsizetype(size) * size);
    // The lowest bit of each byte tells dark from light; the rows follow one another.
    for (qsizetype i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1) != 0;
    return QrCode(size, std::move(modules));
}

void QrCode::paint(QPainter &painter, const QRectF &area, qreal margin) const
{
    painter.fillRect(area, Qt::white);
    const QRectF inner = area.adjusted(margin, margin, -margin, -margin);
    if (inner.width() <= 0 || inner.height() <= 0 || m_size == 0) return;
    // The shorter side decides: an area of 210 with margin 10 leaves 190, so 25 modules measure
    // 7.6 each. In an area that is not square the code sits at the top left.
    const qreal module = std::min(inner.width(), inner.height()) / m_size;
    // Edges come from whole multiples, so neighbouring modules meet without seams.
    auto edgeX = [&](int i) { return inner.left() + i * module; };
    auto edgeY = [&](int i) { return inner.top() + i * module; };
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (!isDark(x, y)) continue;
            painter.fillRect(QRectF(QPointF(edgeX(x), edgeY(y)), QPointF(edgeX(x + 1), edgeY(y + 1))), Qt::black);
        }
    }
}

} // namespace tavik
