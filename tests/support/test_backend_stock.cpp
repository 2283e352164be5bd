#include "support/test_backend_stock.h"

#include "core/json/json.h"
#include "support/test_backend_warehouse_orders.h"

#include <QDateTime>
#include <QUrl>

namespace tavik::testing {

namespace {

// A query value as a form sends it: "+" is a blank, then the "%" escapes.
QString formValue(const TestRequest &request, const QString &key)
{
    for (const QString &pair : request.query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        if (name != key) continue;
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

std::string isoDaysAgo(double days)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(qint64(-days * 86400))
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

} // namespace

TestBackendStock::TestBackendStock(TestBackend &backend, const TestBackendAuth &auth, SampleAssets &data,
                                   const TestBackendWarehouseOrders *orders)
    : m_backend(backend), m_auth(auth), m_data(data), m_orders(orders)
{
    m_stock = m_data.stock(std::nullopt);
    // A movement of every type in the main warehouse, one of them without any change.
    struct Movement {
        const char *type;
        double delta;
        double before;
    };
    const Movement movements[] = {{"INBOUND", 20, 12},         {"OUTBOUND", -3, 32},
                                  {"TRANSFER_IN", 5, 29},      {"TRANSFER_OUT", -5, 34},
                                  {"STOCKTAKE_ADJUSTMENT", 0, 29}, {"RETURN_INBOUND", 2.5, 29},
                                  {"DIESEL_INBOUND", 1200, 800}, {"DIESEL_ISSUE", -350.5, 2000},
                                  {"SCRAP_OUT", -1, 31.5}};
    qint64 id = 1;
    for (const Movement &m : movements) {
        const Json &row = m_stock[size_t(id - 1) % m_stock.size()];
        m_ledger.push_back(Json{{"id", id},
                                {"orderId", 4000 + id},
                                {"orderNo", "WO-SAMPLE-" + std::to_string(id)},
                                {"warehouseId", 1},
                                {"materialId", row["materialId"]},
                                {"materialName", row["materialName"]},
                                {"type", m.type},
                                {"delta", m.delta},
                                {"beforeQuantity", m.before},
                                {"afterQuantity", m.before + m.delta},
                                {"createdAt", isoDaysAgo(10 - double(id))}});
        ++id;
    }
    m_backend.route("GET", QStringLiteral("/api/v1/warehouse/stock"),
                    [this](const TestRequest &r) { return readStock(r); });
    m_backend.route("GET", QStringLiteral("/api/v1/warehouse/ledger"),
                    [this](const TestRequest &r) { return readLedger(r); });
}

TestResponse TestBackendStock::readStock(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString warehouse = formValue(request, QStringLiteral("warehouseId"));
    const QString keyword = formValue(request, QStringLiteral("keyword")).trimmed().toLower();
    Json out = Json::array();
    for (const Json &row : m_stock) {
        if (!warehouse.isEmpty() && QString::number(row["warehouseId"].get<qint64>()) != warehouse) continue;
        if (!keyword.isEmpty() && !text(row["materialCode"]).toLower().contains(keyword) &&
            !text(row["materialName"]).toLower().contains(keyword))
            continue;
        Json shown = row;
        if (m_orders) {
            // Executed orders change the order backend's stock: show its quantities.
            const double quantity = m_orders->stockQuantity(row["warehouseId"].get<qint64>(),
                                                            row["materialId"].get<qint64>());
            const double change = quantity - row["quantity"].get<double>();
            shown["quantity"] = quantity;
            shown["availableQuantity"] = row["availableQuantity"].get<double>() + change;
            shown["lowStock"] = quantity < row["minimumStock"].get<double>();
        }
        out.push_back(shown);
    }
    return TestResponse::json(200, out);
}

TestResponse TestBackendStock::readLedger(const TestRequest &request) const
{
    if (!m_auth.authenticate(request)) return TestBackendAuth::unauthorized();
    const QString warehouse = formValue(request, QStringLiteral("warehouseId"));
    Json all = m_ledger;
    if (m_orders)
        for (Json row : m_orders->ledger()) {
            if (!row.contains("createdAt")) row["createdAt"] = isoDaysAgo(0);
            all.push_back(row);
        }
    Json out = Json::array();
    for (const Json &row : all)
        if (warehouse.isEmpty() || QString::number(row["warehouseId"].get<qint64>()) == warehouse) out.push_back(row);
    return TestResponse::json(200, out);
}

} // namespace tavik::testing
