#pragma once

#include "core/json/json.h"
#include "core/session/session_data_area.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tavik {

class ApiClient;

namespace detail {

// One field drafted in the builder, as the field editor returns it.
struct DraftField {
    QString label;
    QString type = QStringLiteral("TEXT");
    bool required = false;
    QString optionsText;
    bool workerDashboard = false;
    bool leaderCenter = true;
    bool statistic = false;
    bool keyMetric = false;
    bool anomaly = false;
    QString unitText;
    QString aggregation = QStringLiteral("SUM");
};

// "文本", "数字" … for a field type; any other code is "文本".
QString collectionFieldTypeLabel(const QString &code);
// The options of an options text: cut at ASCII commas, trimmed, empty pieces dropped.
QStringList collectionOptions(const QString &text);
// The definition the builder posts, keys positional ("field_1", "CUSTOM_1" …).
Json collectionFormBody(qint64 siteId, const QString &domain, const QString &name, const QString &description,
                        qint64 productionScopeId, const QString &frequency, const QList<DraftField> &drafts);

// "添加表单字段": the label, type and flags of one new field.
class FieldEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit FieldEditorDialog(QWidget *parent = nullptr);

    // Opens the dialog over the window of `anchor`; the draft, or none when cancelled.
    static QCoro::Task<std::optional<DraftField>> ask(QWidget *anchor);

    // The draft the dialog would return now, or none while the label is blank.
    std::optional<DraftField> draft() const;

private:
    void rebuild();

    QLineEdit *m_label;
    QComboBox *m_type;
    QWidget *m_optionsBox;
    QLineEdit *m_options;
    QCheckBox *m_required;
    QCheckBox *m_worker;
    QCheckBox *m_leader;
    QWidget *m_statisticBox;
    QCheckBox *m_statistic;
    QWidget *m_metricBox;
    QCheckBox *m_keyMetric;
    QComboBox *m_aggregation;
    QLineEdit *m_unit;
    QCheckBox *m_anomaly;
};

// "新建收集表单": area, workshop, frequency, name, purpose and fields of a new collection form;
// publishing posts the definition and closes with true (also when it was queued).
class CollectionFormBuilderPage : public QWidget {
    Q_OBJECT
public:
    static const QString MissingScopeText;
    static const QString MissingFieldsText;

    CollectionFormBuilderPage(ApiClient *api, QString domain, QList<SessionDataArea> dataAreas,
                              std::optional<qint64> initialSiteId, QWidget *parent = nullptr);

    std::optional<qint64> siteId() const { return m_siteId; }
    std::optional<qint64> productionScopeId() const { return m_productionScopeId; }
    const QList<DraftField> &drafts() const { return m_drafts; }
    const Json &scopes() const { return m_scopes; }
    bool isSaving() const { return m_saving; }
    bool isLoadingScopes() const { return m_loadingScopes; }
    // Scope reads that have ended, the dropped ones included.
    int scopeReadsEnded() const { return m_scopeReadsEnded; }

    // The actions behind the controls (also used by tests).
    void chooseArea(qint64 siteId);
    void appendDraft(const DraftField &draft);
    void removeDraft(int index);
    QCoro::Task<> addField();
    QCoro::Task<> save();

Q_SIGNALS:
    void scopesLoaded();
    void saveFinished();

private:
    QCoro::Task<> loadScopes();
    void rebuild();
    void rebuildDrafts();

    QPointer<ApiClient> m_api;
    QString m_domain;
    QList<SessionDataArea> m_dataAreas;
    std::optional<qint64> m_siteId;
    std::optional<qint64> m_productionScopeId;
    QString m_frequency = QStringLiteral("SHIFT");
    Json m_scopes = Json::array();
    QList<DraftField> m_drafts;
    bool m_saving = false;
    bool m_loadingScopes = false;
    int m_scopeReadsEnded = 0;

    QComboBox *m_area = nullptr;
    QComboBox *m_scope = nullptr;
    QLabel *m_scopeHelper = nullptr;
    QComboBox *m_frequencyBox = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QVBoxLayout *m_draftList = nullptr;
    QPushButton *m_publish = nullptr;
};

} // namespace detail
} // namespace tavik
