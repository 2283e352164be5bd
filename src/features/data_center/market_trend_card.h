#pragma once

#include "core/json/json.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

class QPainter;

namespace tavik::detail {

// The title's month: "2025-06" gives "2025年6月"; anything without exactly one "-" "本月".
QString monthLabel(const std::optional<Json> &market);
// The word of a price state code: "CONFIGURATION_REQUIRED", "NO_DATA", else "等待更新".
QString statusText(const QString &code);
// The chart points of the answer's futures object: (day of month, price), in list order; items
// that are no object, or whose date or price does not parse, are skipped.
QList<QPointF> marketPoints(const std::optional<Json> &market);

// Draws the month's price line over four grid lines.
class SimpleTrendPainter {
public:
    explicit SimpleTrendPainter(QList<QPointF> points) : m_points(std::move(points)) {}

    const QList<QPointF> &points() const { return m_points; }
    void paint(QPainter &painter, const QSizeF &size) const;

private:
    QList<QPointF> m_points;
};

// The dark green banner with the month's spot and futures prices and the futures line.
class LithiumTrendCard : public QWidget {
    Q_OBJECT
public:
    explicit LithiumTrendCard(std::optional<Json> market, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *marketValue(const QString &label, const Json &price, const QColor &colour, const char *objectName);
};

} // namespace tavik::detail
