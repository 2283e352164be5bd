#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tavik {

// Paints the Code 128 bars of a code: a quiet zone of 10 modules on each side, module width
// the area's width divided by the total modules (not rounded to whole pixels), black bars from
// the top to the bottom of the area, spaces left unpainted.
class Code128Painter {
public:
    static constexpr int kQuietZoneModules = 10;

    explicit Code128Painter(QString code);

    const QString &code() const { return m_code; }

    // Total width in modules, both quiet zones included.
    int totalModules() const { return m_totalModules; }

    void paint(QPainter &painter, const QRectF &area) const;

    // Whether a painter replacing `previous` has to repaint: only when the code differs.
    bool shouldRepaint(const Code128Painter &previous) const { return m_code != previous.m_code; }

private:
    QString m_code;
    QStringList m_patterns;
    int m_totalModules = 0;
};

} // namespace tavik
