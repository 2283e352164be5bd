#pragma once

#include "core/api/api_client.h"
#include "core/api/records/warehouse_records.h"
#include "widgets/pickers/mixed_text.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tavik {

class Text;

// The material id of a label payload: "TAVIK:MATERIAL:{id}[:code]" and the archive label
// "TAVIK:ARCHIVE:{id}[:code]" that the material pages print, in any letter case; none otherwise.
std::optional<qint64> materialIdFromScan(const QString &text);
// The material an entry names: the label's id, or a code or name equal to the entry (first in
// list order), else the first whose code or name contains it; -1 when none.
int findScannedMaterial(const QList<MaterialSummary> &materials, const QString &entry);

// Collects the materials of one outbound request by typed or pasted codes, names and label
// payloads, then gives way to the warehouse order form.
class MaterialScanPage : public QWidget {
    Q_OBJECT
public:
    explicit MaterialScanPage(ApiClient *api, QWidget *parent = nullptr);

    // State, for tests and the screenshots.
    bool isLoading() const { return m_loading; }
    QList<MaterialSummary> collected() const;
    double quantity(qint64 materialId) const { return m_quantities.value(materialId, 1.0); }
    std::optional<qint64> warehouseId() const { return m_warehouseId; }
    QString status() const;

    // Resolves one entry, as the field and the button do.
    void resolve(const QString &text);

private:
    QCoro::Task<> loadOptions();
    void openOutboundForm();
    void changeQuantity(qint64 materialId, int step);
    void setStatus(const QList<MixedText::Piece> &status);
    void rebuild();

    QPointer<ApiClient> m_api;
    QList<MaterialSummary> m_materials;
    QList<WarehouseSummary> m_warehouses;
    QList<qint64> m_order; // collected material ids, in the order first added
    QHash<qint64, MaterialSummary> m_collected;
    QHash<qint64, double> m_quantities;
    std::optional<qint64> m_warehouseId;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QList<MixedText::Piece>> m_status;

    QComboBox *m_warehouse = nullptr;
    QWidget *m_warehouseRow = nullptr;
    QScrollArea *m_collectedArea = nullptr;
    QWidget *m_collectedList = nullptr;
    MixedText *m_statusLine = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_open = nullptr;
};

} // namespace tavik
