#pragma once

#include "core/data_collection/collection_records.h"
#include "core/field_operations/operations_overview.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QToolButton;

namespace tavik {

class ApiClient;
class IndexListModel;
class LazyCardListView;
class SessionController;

// The production data of one domain ("PLANT" or "MINE"): its collection forms and the
// submissions the user may see, with the doors to the form builder, the fill page, the
// submission detail and (plant only) the annual target tasks.
class DataCollectionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int HistoryPageSize = 50;

    DataCollectionPage(ApiClient *api, SessionController *session, QString domain, QWidget *parent = nullptr);
    ~DataCollectionPage() override;

    const QString &domain() const { return m_domain; }
    bool isPlant() const { return m_domain == QLatin1String("PLANT"); }
    bool canSubmit() const;
    bool canManage() const;
    // The forms and submissions shown (after the area choice).
    QList<CollectionFormView> forms() const;
    QList<CollectionSubmissionView> submissions() const;
    const QList<CollectionSubmissionView> &history() const { return m_history; }
    const std::optional<FieldOperationsOverview> &overview() const { return m_overview; }
    bool isLoading() const { return m_loading; }
    bool isLoadingHistory() const { return m_loadingHistory; }
    bool isHistoryLoaded() const { return m_historyLoaded; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> selectedSiteId() const { return m_selectedSiteId; }
    LazyCardListView *listView() const { return m_list; }

    // The submissions collected on the local date of `nowMicros`.
    static int collectedToday(const QList<CollectionSubmissionView> &submissions, qint64 nowMicros);
    // "3/7 08:05" in local time.
    static QString shortTime(const QDateTime &time);

    // The actions behind the controls (also used by tests).
    QCoro::Task<> reload();
    QCoro::Task<> loadHistory(bool reset = false);
    void selectSite(std::optional<qint64> siteId);
    QCoro::Task<> createForm();
    QCoro::Task<> fill(CollectionFormView form);
    void openSubmission(const CollectionSubmissionView &submission);
    void openTargets();

Q_SIGNALS:
    // After each load, however it ended.
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class RowKind { Summary, Targets, Areas, FormsHeader, Progress, Error, Form, NoForms, SubmissionsHeader,
                         Submission, NoSubmissions, More, Inset };
    struct Row {
        RowKind kind;
        int index = 0;
    };

    QCoro::Task<> load();
    void rebuild();
    QWidget *makeRow(int row, int width);
    QWidget *summary();
    QWidget *targetCard();
    QWidget *areaChips();
    QWidget *formCard(const CollectionFormView &form);
    QWidget *submissionCard(const CollectionSubmissionView &submission);
    QWidget *errorCard();
    QWidget *moreButton();
    void placeFloatingButton();

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    QString m_domain;
    std::optional<FieldOperationsOverview> m_overview;
    QList<CollectionSubmissionView> m_history;
    bool m_loading = true;
    bool m_loadingHistory = false;
    bool m_historyLoaded = false;
    bool m_hasMore = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_selectedSiteId;

    // Rebuilt with the rows.
    QList<Row> m_rows;
    QList<CollectionFormView> m_shownForms;
    QList<CollectionSubmissionView> m_shownSubmissions;

    QToolButton *m_refresh = nullptr;
    QPushButton *m_create = nullptr;
    IndexListModel *m_model = nullptr;
    LazyCardListView *m_list = nullptr;
};

} // namespace tavik
