#pragma once

#include "core/api/api_client.h"
#include "core/api/records/procurement_records.h"
#include "core/json/json.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tavik {

class Text;

// What the purchaser bought for each approved item of a request: quantity, deal price with its
// currency, supplier and order number. Pops with true after a save that was sent or queued.
class PurchaseInfoFormPage : public QWidget {
    Q_OBJECT
public:
    PurchaseInfoFormPage(ApiClient *api, ProcurementRequestSummary request, QWidget *parent = nullptr);

    // The items that get a card: those approved above 0, in the request's order.
    const QList<ProcurementRequestItemSummary> &items() const { return m_items; }
    bool isSaving() const { return m_saving; }
    // The lines of the body, or none when an entry is refused.
    std::optional<Json> lines() const;

    QCoro::Task<> save();

private:
    struct Fields {
        QLineEdit *quantity = nullptr;
        Text *quantityProblem = nullptr;
        QLineEdit *price = nullptr;
        Text *priceProblem = nullptr;
        QLineEdit *supplier = nullptr;
        QLineEdit *currency = nullptr;
        QLineEdit *orderNo = nullptr;
    };
    QWidget *itemCard(int index, const ProcurementRequestItemSummary &item);
    // Reads every quantity and price, each refusal said under its field; the first refused
    // field, or none.
    QLineEdit *readNumbers();
    void refresh();

    QPointer<ApiClient> m_api;
    ProcurementRequestSummary m_request;
    QList<ProcurementRequestItemSummary> m_items;
    QList<Fields> m_fields;
    bool m_saving = false;
    QPushButton *m_saveButton = nullptr;
};

} // namespace tavik
