#pragma once

#include "core/api/api_client.h"
#include "core/data_center/data_center_records.h"
#include "core/json/json.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavik {

class Text;

// The data center's entry page of one collection form of the selected workshop: one input per
// editable field (preset with the field's default value), a read-only card for each field that
// another form feeds, and one submission posted for the given scope and shift. Pops with true
// after a submission that was sent or queued.
class DataCenterCollectionEntryPage : public QWidget {
    Q_OBJECT
public:
    DataCenterCollectionEntryPage(ApiClient *api, DataCenterCollectionForm form, QList<DataCenterField> sheetFields,
                                  qint64 scopeId, QString shift, QWidget *parent = nullptr);
    ~DataCenterCollectionEntryPage() override;

    bool isSubmitting() const { return m_submitting; }

    // The label of a field's input: name, the unit in full-width parentheses, " *" when required.
    static QString fieldLabel(const DataCenterFormField &field);
    static QString missingValueMessage(const QString &fieldName);
    static QString queuedMessage();

private:
    std::optional<DataCenterField> definition(qint64 smartFieldId) const;
    QWidget *field(int index);
    QCoro::Task<> submit();
    void setSubmitting(bool on);

    QPointer<ApiClient> m_api;
    DataCenterCollectionForm m_form;
    QList<DataCenterField> m_sheetFields;
    qint64 m_scopeId = 0;
    QString m_shift;
    // Inputs and values by the position of the form field, so two fields never share an input.
    QHash<int, QLineEdit *> m_lines;
    QHash<int, QPlainTextEdit *> m_texts;
    QHash<int, Text *> m_numberErrors;
    QHash<int, Json> m_values;
    bool m_submitting = false;
    QPushButton *m_submit = nullptr;
};

} // namespace tavik
