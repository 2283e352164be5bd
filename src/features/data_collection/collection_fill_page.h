#pragma once

#include "core/json/json.h"
#include "core/data_collection/collection_records.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavik {

class ApiClient;
class Text;

namespace detail {

// The shift of a submission: the first value whose key holds "shift" (any case) or whose field's
// label holds "班次" decides; a text with "晚" or "夜", or equal to "NIGHT" in any case, is
// "NIGHT"; anything else, a null value or no such value is "DAY".
QString collectionShift(const Json &values, const QList<CollectionFieldView> &fields);

// One input per field of a collection form; submits the values as one submission and closes
// with true once it was sent or queued.
class CollectionFillPage : public QWidget {
    Q_OBJECT
public:
    static const QString QueuedText;

    CollectionFillPage(ApiClient *api, CollectionFormView form, QWidget *parent = nullptr);

    const CollectionFormView &form() const { return m_form; }
    bool isSubmitting() const { return m_submitting; }
    // The values held, keyed by field key in insertion order.
    const Json &values() const { return m_values; }

    QCoro::Task<> submit();

Q_SIGNALS:
    // After each submit, however it ended.
    void submitFinished();

private:
    QWidget *field(const CollectionFieldView &field);
    void rebuild();
    void close(bool result);

    QPointer<ApiClient> m_api;
    CollectionFormView m_form;
    QHash<QString, QLineEdit *> m_inputs;
    QHash<QString, Text *> m_numberErrors;
    Json m_values = Json::object();
    bool m_submitting = false;
    QPushButton *m_submit = nullptr;
};

// One stored submission, read-only: where it comes from, who sent it, when, its status and its
// values, labelled with the form's field labels when the form is known.
class CollectionSubmissionDetailPage : public QWidget {
    Q_OBJECT
public:
    struct SubmissionValue {
        QString label;
        QString displayText;
    };

    CollectionSubmissionDetailPage(CollectionSubmissionView submission, std::optional<CollectionFormView> form,
                                   QWidget *parent = nullptr);

    static QList<SubmissionValue> orderedValues(const CollectionSubmissionView &submission,
                                                const std::optional<CollectionFormView> &form);
    // A value as its row shows it; yes/no and lists are filled templates (TemplateText).
    static QString displayValue(const Json &value);
    static QString detailTime(const QDateTime &time);
    static QString statusLabel(const QString &code);

private:
    QWidget *detailRow(const QString &label, const QString &value, bool rawLabel, const QString &name);
};

} // namespace detail
} // namespace tavik
