#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>

#include <optional>

class QPainter;

namespace tavik {

// A QR code symbol: automatic version, error-correction level L, payload as UTF-8 bytes.
class QrCode {
public:
    // Nothing when the payload does not fit any version.
    static std::optional<QrCode> encode(const QByteArray &payload);

    // Modules per side.
    int size() const { return m_size; }
    bool isDark(int x, int y) const { return m_modules.at(y * m_size + x); }

    // Paints black modules on a white square that fills `area`, with a quiet margin of `margin`
    // inside it.
    void paint(QPainter &painter, const QRectF &area, qreal margin) const;

private:
    QrCode(int size, QList<bool> modules) : m_size(size), m_modules(std::move(modules)) {}

    int m_size = 0;
    QList<bool> m_modules;
};

} // namespace tavik
