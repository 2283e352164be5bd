#pragma once

#include "core/data_center/data_center_controller.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableView;
class QToolButton;

namespace tavik {
class MixedText;
class Text;
namespace detail {

// The colours of one period level.
struct PeriodLevelStyle {
    QColor row;
    QColor header;
    QColor accent;
    QColor text;
    QColor track;
};
PeriodLevelStyle periodLevelStyle(const DataCenterPeriodRow &row);

// Column widths at a zoom percent: the tree column first, then one per field.
int treeColumnWidth(int zoomPercent);
int fieldColumnWidth(const DataCenterField &field, int zoomPercent);

// The period rows of the sheet: the open rows of the period table, or one row per raw row.
QList<DataCenterPeriodRow> sheetPeriodRows(const DataCenterController &controller);
// Whether a row holds a query (already trimmed and lower-cased).
bool matchesSearch(const DataCenterPeriodRow &row, const QString &query);
// The texts a search looks at, lower-cased and joined by line breaks (a query holds none): with
// it made once per change of the rows, a keystroke is one scan per row.
QString searchText(const DataCenterPeriodRow &row);
// The raw row behind a "RAW" period row, or null.
const DataCenterRow *rawRowFor(const DataCenterPeriodRow &row, const DataCenterSheet &sheet);
bool cellEditable(const DataCenterPeriodRow &row, const DataCenterField &field, const DataCenterSheet &sheet);

// The target bar of a cell: fill (0..1), colour and caption.
struct TargetBar {
    double value = 0;
    QColor colour;
    QString caption;
};
TargetBar targetBar(const DataCenterPeriodCell &cell, const DataCenterField &field);

// The sideways scroll of a wheel signal that neither scroll direction took, or none.
std::optional<double> sidewaysWheelDelta(double dx, double dy, bool shift, bool verticalLaidOut, int verticalExtent);

// The grid: the tree column and one column per field over the shown period rows. With no row
// shown it holds one row naming the empty filter.
class DataCenterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataCenterGridModel(QObject *parent = nullptr);
    ~DataCenterGridModel() override;

    void reset(std::optional<DataCenterSheet> sheet, QList<DataCenterPeriodRow> rows, QStringList expandedKeys);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const DataCenterSheet *sheet() const { return m_sheet ? &*m_sheet : nullptr; }
    const DataCenterPeriodRow *periodRow(int row) const;
    const DataCenterField *field(int column) const;
    bool isExpanded(const QString &key) const { return m_expanded.contains(key); }
    // The refused edits of the sheet's cells, marked with the value that was refused.
    void setRefused(QList<DataCenterController::RefusedCell> refused) { m_refused = std::move(refused); }
    const DataCenterController::RefusedCell *refusedAt(const DataCenterPeriodRow &row, const DataCenterField &field) const;
    // The words of a refused edit beside the stored value (the tooltip of its cell).
    static QString refusedWords(const DataCenterController::RefusedCell &refused);

private:
    QList<DataCenterController::RefusedCell> m_refused;
    std::optional<DataCenterSheet> m_sheet;
    QList<DataCenterPeriodRow> m_rows;
    QSet<QString> m_expanded;
};

class ExcelGridView;

// The spreadsheet body of the data center: toolbar (tree shortcuts, zoom, search, add record,
// add field, count) over the grid. Follows the controller; keeps its scroll positions and search
// text across the controller's changes.
class ExcelWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit ExcelWorkspace(DataCenterController *controller, QWidget *parent = nullptr);
    ~ExcelWorkspace() override;

    DataCenterGridModel *model() const { return m_model; }
    QTableView *grid() const;

private:
    // After a controller change the rows are read again; after a keystroke only filtered.
    void rebuild(bool rowsChanged = true);
    void applyZoom(int percent);
    void activate(const QModelIndex &index);
    void editCell(DataCenterRow row, DataCenterField field, QString value);
    // The choice on a refused edit: overwrite the value stored now with it, or drop it.
    void resolveRefused(DataCenterController::RefusedCell refused);
    void addRow();
    void editField(std::optional<DataCenterField> field);
    void showOperation(bool ok);

    QPointer<DataCenterController> m_controller;
    DataCenterGridModel *m_model;
    ExcelGridView *m_view = nullptr;
    QScrollBar *m_topBar = nullptr;
    QWidget *m_treeLine = nullptr;
    MixedText *m_summary = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QLabel *m_zoomText = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_addRow = nullptr;
    QPushButton *m_addField = nullptr;
    Text *m_count = nullptr;
    QString m_query;
    QList<DataCenterPeriodRow> m_rows;
    // The search texts of m_rows, made on a worker thread each time the rows change, so that the
    // first keystroke after a change does not make them; a search waits for them if it must.
    struct SearchTexts;
    std::shared_ptr<SearchTexts> m_searchTexts;
    std::shared_ptr<std::atomic<quint64>> m_searchGeneration = std::make_shared<std::atomic<quint64>>(0);
    int m_zoom = -1;
};

} // namespace detail
} // namespace tavik
