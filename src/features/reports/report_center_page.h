#pragma once

#include "core/reports/report_records.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavik {

class ApiClient;
class Chip;
class CircularProgressIndicator;
class SegmentedButton;
class SessionController;

// The production data center: for one site, period kind, anchor date and data domain the live
// summary (completeness, integrity warnings, metric groups traceable to their raw records), the
// site's formal reports, and the generation of a new report from a template.
//
// Object names: "reportReload", "reportArea" (drop-down) or "reportAreaReadOnly", "reportDate",
// "reportPeriod<CODE>" chips, "reportDomain" and "reportShift" segments, "reportOfflineNotice",
// "reportLoading", "reportErrorCard" with "reportErrorReload", "reportSummary",
// "reportCompleteness", "reportProgress", "reportWarnings", "reportGroup", "reportMetric<code>",
// "reportHistory" with "reportRow<id>" or "reportHistoryEmpty", and "reportGenerate".
class ReportCenterPage : public QWidget {
    Q_OBJECT
public:
    ReportCenterPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);

    // The first and last dates the date picker offers, from the current time.
    static QDate firstPickableDate();
    static QDate lastPickableDate(const QDateTime &now);

    bool isLoading() const { return m_loading; }
    bool isGenerating() const { return m_generating; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> siteId() const { return m_siteId; }
    QString period() const { return m_period; }
    QString domain() const { return m_domain; }
    QString shift() const { return m_shift; }
    QDateTime anchor() const { return m_anchor; }
    const std::optional<ReportOverview> &overview() const { return m_overview; }
    const QList<ReportTemplate> &templates() const { return m_templates; }
    const QList<ReportSummary> &reports() const { return m_reports; }

    // The anchor as "yyyy-MM-dd" (the year without leading zeros).
    QString dateText() const;
    // "siteId=…&period=…&anchor=…&domain=…" and, for shifts, "&shift=…"; in this order.
    QString query() const;

Q_SIGNALS:
    // A load ended and its reply was taken (a reply of an overtaken load is dropped unseen).
    void loadFinished();
    // The reply of a load that a newer load overtook arrived and was dropped.
    void replyDropped();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> pickDate();
    QCoro::Task<> showSources(ReportMetric metric);
    QCoro::Task<> openReport(qint64 reportId);
    QCoro::Task<> generate();

    void setPeriod(const QString &period);
    void setDomain(const QString &domain);
    void setShift(const QString &shift);
    void setSite(qint64 siteId);

    QWidget *filters();
    QWidget *areaPicker();
    void syncFilters();
    void render();
    QWidget *summary(const ReportOverview &overview);
    QWidget *completenessPill(double percent);
    QWidget *warnings(const ReportOverview &overview);
    QWidget *group(const ReportGroup &group);
    QWidget *metricCard(const ReportMetric &metric);
    QWidget *reportHistory();
    QWidget *errorCard(const QString &error);
    void updateGenerateButton();
    void message(const QString &text);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;

    bool m_loading = true;
    bool m_generating = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_siteId;
    QString m_period = QStringLiteral("DAY");
    QString m_domain = QStringLiteral("ALL");
    QString m_shift = QStringLiteral("DAY");
    QDateTime m_anchor;
    std::optional<ReportOverview> m_overview;
    QList<ReportTemplate> m_templates;
    QList<ReportSummary> m_reports;
    // Each load's number; a reply of any but the newest load is dropped.
    int m_loadSerial = 0;

    QToolButton *m_reload = nullptr;
    QPushButton *m_date = nullptr;
    QList<Chip *> m_chips;
    SegmentedButton *m_domainSegments = nullptr;
    SegmentedButton *m_shiftSegments = nullptr;
    QWidget *m_shiftRow = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_generate = nullptr;
    CircularProgressIndicator *m_generateProgress = nullptr;
};

} // namespace tavik
