#pragma once

#include "core/api/records/equipment_records.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tavik {

class EquipmentListModel;
class EquipmentRowDelegate;
class OpsSearchBox;
class Text;

// Opens the multiple-choice equipment sheet. With a site, only that site's equipment is listed;
// ids selected before stay selected (and are returned) even when they are not listed.
// Completes with the chosen ids in the order they were chosen (empty for "改为非固定任务"), or
// nothing when the sheet was dismissed.
QCoro::Task<std::optional<QList<qint64>>> showSearchableEquipmentMultiPicker(
    QWidget *context, QList<EquipmentSummary> equipment, QList<qint64> selectedIds,
    std::optional<qint64> siteId = std::nullopt);

namespace detail {

// What the single-choice sheet gives back: the chosen equipment, or none when the user
// cleared the link.
struct SingleEquipmentResult {
    std::optional<EquipmentSummary> equipment;
};

// Opens the single-choice equipment sheet; nothing when it was dismissed.
QCoro::Task<std::optional<SingleEquipmentResult>> showSingleEquipmentPicker(
    QWidget *context, QList<EquipmentSummary> equipment, QString clearCaption, std::optional<qint64> selectedId);

// The search sheet of both pickers: a query box, a counter, the filtered list (drawn by a
// delegate, so thousands of rows stay smooth) and, in single choice, a row that clears the
// link; in multiple choice, a bar with the clear and confirm buttons. Every keystroke filters
// again at once.
class EquipmentSearchSheet : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QList<EquipmentSummary> equipment;
        QList<qint64> selectedIds;
        bool multiple = false;
        QString clearCaption;
        QString title;
        QString subtitle;
    };

    // Title and subtitle of each mode.
    static QString singleTitle();    // "搜索并选择设备"
    static QString singleSubtitle(); // "支持设备名称、档案编号、型号、车间、使用位置和模糊名称"
    static QString multiTitle();     // "选择巡检 / 保养路线设备"
    static QString multiSubtitle();  // "可搜索并勾选多个设备；保存后按设备生成独立规则和工单"
    static QString multiClearCaption(); // "改为非固定任务"
    // Share of the window's height that the sheet takes.
    static constexpr double HeightFactor = 0.82;

    explicit EquipmentSearchSheet(Options options, QWidget *parent = nullptr);

    EquipmentListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    bool isMultiple() const { return m_options.multiple; }

    // As tall as the sheet allows (its share of the window), whatever the content.
    QSize sizeHint() const override;

Q_SIGNALS:
    // The sheet's result: a SingleEquipmentResult or a QList<qint64>.
    void finished(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onQueryChanged(const QString &text);
    void activateRow(const QModelIndex &index);
    void refreshCounts();
    void finish(const QVariant &result);

    Options m_options;
    EquipmentListModel *m_model;
    EquipmentRowDelegate *m_delegate;
    OpsSearchBox *m_searchBox;
    QToolButton *m_clearQuery;
    Text *m_counter;
    Text *m_selectedCount = nullptr;
    QStackedWidget *m_results;
    QListView *m_list;
    QPushButton *m_confirm = nullptr;
    bool m_finished = false;
    // Whether a row of the current results was chosen (keyboard or mouse) since they changed
    // or the list got the focus: until then the first Down goes to the first row.
    bool m_rowChosen = false;
    void enterResults();
};

} // namespace detail

} // namespace tavik

Q_DECLARE_METATYPE(tavik::detail::SingleEquipmentResult)
