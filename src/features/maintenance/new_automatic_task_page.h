#pragma once

#include "core/api/api_client.h"
#include "core/api/records/equipment_records.h"
#include "core/api/records/option_records.h"
#include "core/session/session_controller.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tavik {

class SegmentedButton;
class Text;

namespace maintenance {
// A time as UTC ISO-8601 text ending in "Z": milliseconds, or microseconds when it has them.
QString utcIsoText(qint64 micros);
} // namespace maintenance

// The form that creates automatic maintenance rules: one rule per chosen equipment, or one
// without fixed equipment. Closes with true after a save.
class NewAutomaticTaskPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 FirstRunDelayMicros = 24LL * 3600 * 1000 * 1000;
    static constexpr int PickableDays = 730;

    NewAutomaticTaskPage(ApiClient *api, SessionController *session, std::optional<qint64> initialSiteId = std::nullopt,
                         QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    std::optional<qint64> area() const { return m_area; }
    const QList<qint64> &chosenEquipment() const { return m_chosen; }
    std::optional<qint64> assigneeId() const { return m_assigneeId; }
    qint64 firstRunMicros() const { return m_firstRunMicros; }
    QString assignmentMode() const { return m_assignmentMode; }
    QList<UserSummary> workerChoices() const;

    // Changes as the fields make them.
    void chooseArea(qint64 siteId);
    void chooseEquipment(const QList<qint64> &ids);
    void chooseAssignmentMode(const QString &mode);
    void chooseWorker(qint64 id);
    void setTaskType(const QString &type);
    void setIntervalDays(int days);
    void setPriority(const QString &priority);
    void setFirstRun(const QDateTime &localTime);

    // The body posted for one target (none: a rule without fixed equipment).
    Json ruleBody(std::optional<qint64> equipmentId, bool several) const;

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> loadOptions();
    QCoro::Task<> selectEquipment();
    QCoro::Task<> pickFirstRun();
    QCoro::Task<> submit();

    void buildForm();
    void refresh();
    bool validate();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QList<EquipmentSummary> m_equipmentOptions;
    QList<UserSummary> m_workerOptions;
    QList<qint64> m_chosen;
    std::optional<qint64> m_assigneeId;
    QString m_taskType = QStringLiteral("INSPECTION");
    QString m_priority = QStringLiteral("NORMAL");
    QString m_assignmentMode = QStringLiteral("TASK_HALL");
    int m_intervalDays = 7;
    qint64 m_firstRunMicros = 0;
    bool m_loading = true;
    bool m_saving = false;
    std::optional<QString> m_loadError;
    std::optional<qint64> m_area;
    bool m_namedPerEquipment = false; // a save of several rules began: names keep the equipment

    QStackedWidget *m_body = nullptr;
    Text *m_errorText = nullptr;
    QWidget *m_areaBox = nullptr;
    QComboBox *m_areaCombo = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QComboBox *m_intervalCombo = nullptr;
    QPushButton *m_firstRunTile = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QPushButton *m_equipmentTile = nullptr;
    QPlainTextEdit *m_content = nullptr;
    QLabel *m_contentError = nullptr;
    SegmentedButton *m_prioritySegments = nullptr;
    SegmentedButton *m_modeSegments = nullptr;
    QWidget *m_workerBox = nullptr;
    QComboBox *m_workerCombo = nullptr;
    QLabel *m_workerError = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace tavik
