#pragma once

#include "core/api/api_client.h"
#include "core/data_center/data_center_controller.h"
#include "core/json/json.h"
#include "features/data_center/dashboard_icons.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHash>

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class Text;

namespace detail {

// One metric card of the dashboard.
struct FieldCardData {
    QString name;
    QString value;
    QString unit;
    QString size; // "LARGE", "MEDIUM" or "SMALL"
    QString targetMode;
    std::optional<qint64> completionPercent;
    QString targetValue;
};

// One panel of linked business records.
struct BusinessPanelData {
    QString title;
    DashboardIcon icon = DashboardIcon::analytics;
    QList<Json> records;
    QStringList columnKeys;
};

// The object items of the list under `key`, copied; absent, null or no list gives none.
QList<Json> mapList(const Json &object, const char *key);
// The text forms of the items of the list under `key`; absent, null or no list gives none.
QStringList stringList(const Json &object, const char *key);
// The label of a record key in the detail dialog, or the key itself.
QString businessLabel(const QString &key);
// Whether a record key is left out of the detail dialog.
bool isHiddenBusinessKey(const QString &key);
// A record value as shown: booleans as 是/否, "…At" times as local "yyyy-MM-dd HH:mm", codes by
// their words, anything else as its text form.
QString formatBusinessValue(const QString &key, const Json &value);
// Whether formatBusinessValue shows a word (a yes/no or a code's word) rather than the data itself.
bool isBusinessWord(const QString &key, const Json &value);
// The one-line summary of a record over the panel's column keys, or "查看详情".
QString summarize(const Json &record, const QStringList &columnKeys);

// The size of a metric card in a grid `width` wide.
QSizeF fieldCardSize(const QString &size, double width);
// The columns of the panel grid at a width.
int businessPanelColumns(int width);
// Left-to-right placement with wrapping: the rectangles of the items and the total height.
QList<QRectF> flowPlacement(const QList<QSizeF> &sizes, double width, double hSpacing, double vSpacing,
                            double *height = nullptr);

// A widget of the dashboard whose height follows its width; it prefers 600 px and can shrink to
// nothing.
class HeightForWidthWidget : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The metric cards, flowing and wrapping 12 px apart.
class FieldCardGrid : public HeightForWidthWidget {
    Q_OBJECT
public:
    explicit FieldCardGrid(const QList<FieldCardData> &cards, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QRectF> placement(int width, double *height) const;

    QList<FieldCardData> m_data;
    QList<QWidget *> m_cards;
};

// One panel: header with the count (opens the list), the first four summaries (each opens its
// record) and, with more records, "查看全部 N 条".
class BusinessPanelCard : public OpsCard {
    Q_OBJECT
public:
    explicit BusinessPanelCard(BusinessPanelData panel, QWidget *parent = nullptr);
    const BusinessPanelData &panel() const { return m_panel; }

private:
    void openList();
    void openRecord(int index);

    BusinessPanelData m_panel;
};

// The panels in two or three columns of cells 246 px high.
class BusinessPanelGrid : public HeightForWidthWidget {
    Q_OBJECT
public:
    explicit BusinessPanelGrid(const QList<BusinessPanelData> &panels, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height of each row of panels in a width: the panels' own height, or more when a row's
    // records (two lines each) need more.
    QList<int> rowHeights(int width) const;

    QList<BusinessPanelCard *> m_cards;
};

// The workspace's warnings on an amber box.
class WarningsCard : public HeightForWidthWidget {
    Q_OBJECT
public:
    explicit WarningsCard(const QStringList &warnings, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QRectF> placement(int width, double *height) const;

    QList<QWidget *> m_items;
};

// A dialog of the dashboard: its title at the top left, the content, a row of buttons at the right.
// Shown through ModalBarrier::showDialog.
class DashboardDialog : public QDialog {
    Q_OBJECT
public:
    // The title is an interface text, shown translated.
    explicit DashboardDialog(const QString &title, QWidget *parent = nullptr);

    Text *titleLabel() const { return m_title; }
    QVBoxLayout *contentLayout() const { return m_content; }
    // Adds a button with a translated text to the row.
    QPushButton *addButton(const QString &source, ButtonVariant variant, const QString &objectName);

private:
    Text *m_title;
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
};

// The list dialog of a panel and the detail dialog of one record; both close with "关闭".
QCoro::Task<> showBusinessList(QWidget *context, BusinessPanelData panel);
QCoro::Task<> showBusinessDetail(QWidget *context, QString title, Json record);

// The card dashboard of the data center: the market card, the metric cards of the selected
// period row, the linked-business panels and the warnings. Follows the controller; built anew
// when the workspace, the load error or the market answer changes.
class VisualizationWorkspace : public QWidget {
    Q_OBJECT
public:
    // The client is kept for the pages this one may open; nothing is read through it.
    VisualizationWorkspace(ApiClient *api, DataCenterController *controller, QWidget *parent = nullptr);
    ~VisualizationWorkspace() override;

    static QList<FieldCardData> visibleFieldCards(const DataCenterWorkspace &workspace);
    // The period row whose cells the cards show: the selected shift's, else the day's, else the
    // table's first; null without rows.
    static const DataCenterPeriodRow *visualSourceRow(const DataCenterWorkspace &workspace);
    // The figures a card falls back to when the source row has no cell of its field, by field id:
    // the source row's period aggregated as the sheet aggregates it (every raw row without a
    // source row), so a card and the sheet's row agree. A field without a figure is left out.
    static QHash<qint64, QString> aggregateFields(const DataCenterWorkspace &workspace);
    static QList<BusinessPanelData> businessPanels(const DataCenterWorkspace &workspace);

private:
    void rebuild();
    QWidget *makeContent();
    QWidget *metricHeader(const DataCenterWorkspace &workspace);
    QWidget *businessHeader();
    void openLayout(bool administrator);

    QPointer<ApiClient> m_api;
    QPointer<DataCenterController> m_controller;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    // What the content was built from.
    bool m_built = false;
    std::optional<DataCenterWorkspace> m_workspace;
    std::optional<QString> m_error;
    std::optional<Json> m_market;
};

} // namespace detail
} // namespace tavik
