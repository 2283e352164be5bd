#pragma once

#include "core/json/json.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace tavik {

class ApiClient;
class AppInfoChannel;
class ImagePicker;

// Updates and feedback: the installed version against the backend's newest release, the
// download of the installer through the app-support channel, and the user's bug reports with
// the way into the report form. Object names: "updateRefresh", "updateSection",
// "updateTitle", "updateVersions", "updateNotes", "updateMandatory", "updateDownload",
// "updateRecheck", "updateError", "feedbackSubmit", "feedbackCard", "reportsSection",
// "reportRow", "reportsMessage".
class UpdateFeedbackPage : public QWidget {
    Q_OBJECT
public:
    // The pair of a finished update check: the app information and the release reply.
    struct UpdateBundle {
        Json appInfo;
        Json release;
    };

    explicit UpdateFeedbackPage(ApiClient *client, AppInfoChannel *channel = nullptr, ImagePicker *picker = nullptr,
                                QWidget *parent = nullptr);

    static QString releasePath(qint64 versionCode);
    // Local time as "yyyy-MM-dd HH:mm".
    static QString dateTimeText(const QDateTime &time);
    static QString statusLabel(const QString &status);

    bool isLoading() const { return m_updateLoading || m_reportsLoading; }

Q_SIGNALS:
    // Both loads of the latest refresh have ended.
    void loadsSettled();

private:
    void refresh();
    QCoro::Task<> reload();
    QCoro::Task<UpdateBundle> loadUpdate();
    QCoro::Task<QList<Json>> loadReports();
    QCoro::Task<> runUpdate(quint64 generation);
    QCoro::Task<> runReports(quint64 generation);
    QCoro::Task<> openDownload(QString url);
    QCoro::Task<> openBugForm();
    void message(const QString &text);

    void renderUpdate();
    void renderReports();
    QWidget *updateCard(const UpdateBundle &bundle);
    QWidget *reportTile(const Json &report);
    void settleIfDone();

    QPointer<ApiClient> m_client;
    AppInfoChannel *m_channel;
    ImagePicker *m_picker;

    quint64 m_generation = 0;
    bool m_updateLoading = false;
    bool m_reportsLoading = false;
    std::optional<UpdateBundle> m_update;
    std::exception_ptr m_updateError;
    std::optional<QList<Json>> m_reports;
    std::exception_ptr m_reportsError;

    QVBoxLayout *m_updateSlot;
    QVBoxLayout *m_reportsSlot;
};

} // namespace tavik
