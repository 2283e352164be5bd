#pragma once

#include "core/data_center/data_center_controller.h"
#include "widgets/kit_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tavik::detail {

// One collection form of the workshop and how the field belongs to it.
struct FormAssignmentDraft {
    DataCenterCollectionForm form;
    bool assigned = false;
    bool required = false;
    bool editable = true;
    bool primarySource = false;
};

// What the field dialog returns: the values for saveField (id and key left empty), or the request
// to archive the field.
struct FieldDialogValue {
    DataCenterFieldDraft draft;
    bool archive = false;
};

// The options text split at ",", "，" and line breaks, trimmed, blanks and repeats dropped.
QStringList splitFieldOptions(const QString &text);

// The dialog's values and rules, apart from its widgets.
class FieldDialogState {
public:
    FieldDialogState(const DataCenterWorkspace &workspace, const std::optional<DataCenterField> &field);

    bool aggregateScope() const { return m_aggregate; }
    bool adding() const { return !m_field; }

    QString name, unit, formula, options; // the texts as typed
    QString type;
    QString aggregationType;
    bool required = false;
    bool visualVisible = true;
    bool progressVisible = false;
    bool targetTaskRequired = false;
    QString targetMode = QStringLiteral("ACHIEVEMENT");
    std::optional<qint64> aggregationWeightFieldId;
    QList<FormAssignmentDraft> assignments;

    // The offered entries (code, shown text).
    QList<QPair<QString, QString>> typeEntries() const;
    QList<QPair<QString, QString>> aggregationEntries() const;
    static QList<QPair<QString, QString>> targetModeEntries();
    // The number fields of the sheet a weighted average may use (id, label).
    QList<QPair<qint64, QString>> weightFields() const;

    void setType(const QString &code); // empty counts as "TEXT"
    void setProgressVisible(bool on);
    void setAssigned(int row, bool on);
    void setEditable(int row, bool on);
    void setPrimarySource(int row);
    bool primaryEnabled(int row) const;

    // The value to return, or none when the dialog has to stay open.
    std::optional<FieldDialogValue> save();
    static FieldDialogValue archiveRequest();

private:
    std::optional<DataCenterField> m_field;
    QList<DataCenterField> m_sheetFields; // the sheet's fields only: the dialog holds no rows
    bool m_aggregate = false;
};

// Adds a field to the smart table or changes one; the caller saves or archives.
class FieldDialog : public KitDialog {
    Q_OBJECT
public:
    FieldDialog(const DataCenterWorkspace &workspace, const std::optional<DataCenterField> &field,
                QWidget *parent = nullptr);

    FieldDialogState &state() { return m_state; }
    std::optional<FieldDialogValue> value() const { return m_value; }

private:
    void rebuild();
    QWidget *assignmentRow(int row);

    FieldDialogState m_state;
    QWidget *m_body = nullptr;
    std::optional<FieldDialogValue> m_value;
};

// Completes with the dialog's value, or nothing on "取消". A tap outside does not close it.
QCoro::Task<std::optional<FieldDialogValue>> showFieldDialog(QWidget *context, DataCenterWorkspace workspace,
                                                            std::optional<DataCenterField> field);

} // namespace tavik::detail
