/*
 * Turns one optional market answer into a banner with a titled month, two price boxes and a line
 * of futures prices. The constructor reads the JSON through the free functions, copies the results
 * into labels and a chart, and keeps nothing of the answer, so new data needs a new card. A
 * missing part becomes an empty object or text, which leads to the default wording and a chart
 * without a line. Painting is shared: the card draws the gradient, and the chart widget on top
 * draws only its grid and line.
 */
#include "features/data_center/market_trend_card.h"
#include "l10n/template_text.h"

#include "core/data_center/data_center_reading.h"
#include "core/time/iso_time.h"
#include "features/data_center/dashboard_icons.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/elide_filter.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik::detail {

namespace {

// Each colour marks its box's dot, and also the status text when there is no price. The futures
// colour draws the chart line too, which ties that line to its box.
const QColor kSpotMarker(0xFF, 0xC7, 0x5F);
const QColor kFuturesMarker(0x65, 0xE5, 0xD2);

// The member when it is an object, else an empty object.
Json objectMember(const std::optional<Json> &market, const char *key)
{
    // Callers get a copy that is surely an object, so they can look members up without testing for
    // a missing market or a wrong type.
    if (!market) return Json::object();
    const Json *v = jsonread::member(*market, key);
    return v && v->is_object() ? *v : Json::object();
}

QString textOf(const Json *value)
{
    return value ? jsonTextForm(*value) : QString();
}

// Draws the chart of the card.
class TrendChart : public QWidget {
public:
    TrendChart(QList<QPointF> points, QWidget *parent = nullptr) : QWidget(parent), m_painter(std::move(points)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The size is read at every paint, so the line is scaled anew after a resize.
        m_painter.paint(p, size());
    }

private:
    SimpleTrendPainter m_painter;
};

} // namespace

QString monthLabel(const std::optional<Json> &market)
{
    // Without a market the text is empty, and splitting it yields one empty part, which takes the
    // fallback.
    const QString text = market ? textOf(jsonread::member(*market, "month")) : QString();
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2) return QStringLiteral("本月");
    // toInt drops the leading zero, so "06" shows as 6. A month part that is no number is shown
    // unchanged: "2025-Q2" gives "2025年Q2月".
    bool ok = false;
    const int month = parts[1].toInt(&ok);
    return TemplateText::fill(QStringLiteral("%1年%2月"), parts[0], ok ? QString::number(month) : parts[1]);
}

QString statusText(const QString &code)
{
    if (code == QLatin1String("CONFIGURATION_REQUIRED")) return QStringLiteral("待配置授权");
    if (code == QLatin1String("NO_DATA")) return QStringLiteral("暂无数据");
    return QStringLiteral("等待更新");
}

QList<QPointF> marketPoints(const std::optional<Json> &market)
{
    QList<QPointF> out;
    // This local copy has to live until the loop ends, because the points pointer refers into it.
    const Json futures = objectMember(market, "futures");
    const Json *points = jsonread::member(futures, "points");
    // A value that is no list holds no points.
    if (!points || !points->is_array()) return out;
    for (const Json &item : *points) {
        if (!item.is_object()) continue;
        const Json *date = jsonread::member(item, "date");
        const Json *price = jsonread::member(item, "price");
        if (!date || !price) continue;
        const std::optional<IsoInstant> when = parseIsoInstant(jsonTextForm(*date).trimmed());
        const std::optional<double> value = datacenterread::parseDecimal(jsonTextForm(*price).trimmed());
        if (!when || !value) continue;
        // Only the day is kept from the date: 61000 on 2025-06-09 becomes (9, 61000). Points from
        // different months would share one x range, so the list is taken to cover a single month.
        out.push_back(QPointF(when->toDateTime().date().day(), *value));
    }
    return out;
}

// Fits the line to the whole area, with the lowest day at the left edge and the highest price at
// the top. With w = 700 and h = 90, the points (3, 60000), (5, 62000) and (10, 61000) land at (0,
// 90), (200, 0) and (700, 45).
void SimpleTrendPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    // Pen, brush and render hint are changed below; saving them hands the painter back to the
    // caller as it came.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), 1));
    for (double y : {0.0, h / 3, 2 * h / 3, h}) p.drawLine(QPointF(0, y), QPointF(w, y));
    // A single point makes no line, so only the grid appears. The check also ensures that the
    // iterators from minmax_element can be dereferenced.
    if (m_points.size() >= 2) {
        const auto [minX, maxX] = std::minmax_element(m_points.begin(), m_points.end(),
                                                      [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        const auto [minY, maxY] = std::minmax_element(m_points.begin(), m_points.end(),
                                                      [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        const double x0 = minX->x(), xSpan = maxX->x() - x0;
        const double y0 = minY->y(), ySpan = maxY->y() - y0;
        QPainterPath line;
        // Points are joined in list order, not sorted by day, so the line runs left to right only
        // if the list is in date order.
        for (int i = 0; i < m_points.size(); ++i) {
            const QPointF &pt = m_points[i];
            // A zero span would divide by zero. Equal prices give a level line at half height, and
            // equal days put all points at x = 0. The y value is subtracted from h because widget
            // coordinates grow downwards.
            const QPointF placed(xSpan > 0 ? (pt.x() - x0) / xSpan * w : 0.0,
                                 ySpan > 0 ? h - (pt.y() - y0) / ySpan * h : h / 2);
            if (i == 0) line.moveTo(placed);
            else line.lineTo(placed);
        }
        p.setPen(QPen(kFuturesMarker, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath also fills with the current brush, so a brush left by the caller would colour
        // the area under the line.
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
    p.restore();
}

LithiumTrendCard::LithiumTrendCard(std::optional<Json> market, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lithiumTrendCard"));
    setFixedHeight(150);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 13, 18, 12);
    row->setSpacing(18);

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    auto *icon = new QLabel;
    icon->setPixmap(dashboardIcon(DashboardIcon::showChart, 20, Qt::white));
    titleRow->addWidget(icon);
    auto *title = new Text(TemplateText::fill(QStringLiteral("月碳酸锂价格走势 · %1"), monthLabel(market)));
    title->setObjectName(QStringLiteral("lithiumTrendTitle"));
    Theme::setTextSize(title, 17, 900);
    title->setStyleSheet(QStringLiteral("color: white;"));
    ElideFilter::install(title);
    titleRow->addWidget(title, 1);
    left->addLayout(titleRow);
    auto *subtitle = new Text(QStringLiteral("人民币元/吨 · 电池级碳酸锂现货均价与碳酸锂期货主力合约日结算价"));
    subtitle->setObjectName(QStringLiteral("lithiumTrendSubtitle"));
    Theme::setTextSize(subtitle, 9);
    subtitle->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 184);"));
    ElideFilter::install(subtitle);
    left->addWidget(subtitle);
    left->addSpacing(8);
    auto *chart = new TrendChart(marketPoints(market));
    chart->setObjectName(QStringLiteral("lithiumTrendChart"));
    left->addWidget(chart, 1);
    row->addLayout(left, 1);

    auto *right = new QWidget;
    // Only the left column stretches: a narrower card shortens the title and chart, while the
    // price boxes keep their width.
    right->setFixedWidth(235);
    auto *boxes = new QVBoxLayout(right);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(7);
    // Equal stretch shares the height between the boxes: 150 less the margins 13 and 12 and the
    // gap of 7 leaves 118, or 59 px each.
    boxes->addWidget(marketValue(QStringLiteral("电池级现货均价"), objectMember(market, "spot"), kSpotMarker,
                                 "lithiumSpotValue"), 1);
    boxes->addWidget(marketValue(QStringLiteral("碳酸锂期货"), objectMember(market, "futures"), kFuturesMarker,
                                 "lithiumFuturesValue"), 1);
    row->addWidget(right);
}

// The price object is read only during the call, so a temporary is enough. The box is returned
// without a parent and gets one from the layout it is added to.
QWidget *LithiumTrendCard::marketValue(const QString &label, const Json &price, const QColor &colour,
                                       const char *objectName)
{
    auto *box = new QWidget;
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this box alone, so the labels inside do not inherit the background and
    // radius. The object name must be set before this line, which reads it.
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(255, 255, 255, 26); border-radius: 10px; }")
                           .arg(box->objectName()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(11, 7, 11, 7);
    row->setSpacing(7);
    auto *dot = new QLabel;
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(colour.name()));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addStretch(1);
    auto *name = new Text(label);
    name->setObjectName(QStringLiteral("marketLabel"));
    Theme::setTextSize(name, 9, 700);
    name->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(name);
    const Json *latest = jsonread::member(price, "latestPrice");
    QLabel *value = nullptr;
    // The presence of latestPrice decides, and status is read only without it. An empty price
    // object has neither, so its empty code ends as "等待更新".
    if (latest) {
        value = new Text(TemplateText::fill(QStringLiteral("%1 元/吨"), jsonTextForm(*latest)));
        value->setStyleSheet(QStringLiteral("color: white;"));
    } else {
        const Json *status = jsonread::member(price, "status");
        value = new Text(statusText(status ? jsonTextForm(*status) : QString()));
        value->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    }
    // Both boxes use this inner name, so a lookup has to start from the box's own object name.
    value->setObjectName(QStringLiteral("marketValue"));
    Theme::setTextSize(value, 15, 900);
    ElideFilter::install(value);
    texts->addWidget(value);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return box;
}

void LithiumTrendCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient is built from the current width at each paint, so both end colours stay at the
    // edges after a resize.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(0x0B, 0x71, 0x5C));
    gradient.setColorAt(1, QColor(0x12, 0x3F, 0x42));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

} // namespace tavik::detail
