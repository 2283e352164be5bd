/*
 * Shows the production figures of one site and period, and lets the user filter them, trace a
 * metric to its records, open past reports and generate a new one. The filter members are the
 * shared state: a change to them starts load(), which fetches three replies and stores them, and
 * render() rebuilds everything below the filters from what is stored. The long steps are
 * coroutines, so after a wait they check that the page still exists before touching it, and load()
 * also drops replies overtaken by a newer call. generate() uses the templates that load() stored
 * and ends in load() and openReport().
 */
#include "features/reports/report_center_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/api/records/record_reading.h"
#include "core/async/async.h"
#include "core/reports/report_wording.h"
#include "core/session/session_controller.h"
#include "features/reports/report_detail_page.h"
#include "features/reports/report_kit.h"
#include "l10n/range_text.h"
#include "l10n/ui/combo_items.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_page_kit.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/page_kit.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace tavik {

using namespace reportkit;
using namespace reportwording;

namespace {

const QString kReports = QStringLiteral("/api/v1/reports");
// The history card shows the first 12 reports in the order of the reply; nothing here sorts them.
constexpr int kHistoryLimit = 12;
// Shared by the completeness pill and the progress bar, so both change colour at the same 100
// percent.
constexpr QRgb kComplete = 0xFF2479F2;

// Each code serves three purposes: the end of its chip's object name, the period in query() and
// the value that generate() compares with a template's period.
const QList<QPair<QString, QString>> kPeriods = {{QStringLiteral("SHIFT"), QStringLiteral("班报")},
                                                 {QStringLiteral("DAY"), QStringLiteral("日报")},
                                                 {QStringLiteral("WEEK"), QStringLiteral("周报")},
                                                 {QStringLiteral("MONTH"), QStringLiteral("月报")}};

// A read that always completes, with its reply or its failure, so that parallel reads all end
// before the first failure is looked at.
struct Settled {
    // Meaningful only while error is null.
    Json value;
    std::exception_ptr error;
};

// The task is taken by value, so it lives in this coroutine's frame until the read ends. Whatever
// the read throws is stored, so awaiting the result does not rethrow it.
QCoro::Task<Settled> settle(QCoro::Task<Json> read)
{
    Settled out;
    try {
        out.value = co_await std::move(read);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// The parameters are values because the coroutine can outlive the caller's expression: load()
// passes paths built from temporaries. A missing client is reported through the task, like any
// other failed read.
QCoro::Task<Json> readJson(QPointer<ApiClient> api, QString path)
{
    if (!api) throw ApiException(0, ApiException::fallbackMessage());
    co_return co_await api->getJson(std::move(path));
}

// A NaN or infinite value gives 0%, since rounding one has no defined result. 87.5 gives 88%. The
// colour tests use the unrounded number, so 99.6 reads 100% but keeps the colour of an incomplete
// report.
QString percentText(double percent)
{
    return QString::number(std::llround(std::isfinite(percent) ? percent : 0.0)) + QStringLiteral("%");
}

// Returns the card and, through column, the layout that the caller fills.
OpsCard *card(QVBoxLayout **column, const QString &name, int spacing = 10)
{
    OpsCard *c = settingskit::cardWithColumn(column, spacing);
    c->setObjectName(name);
    return c;
}

} // namespace

// The order matters: filters() needs m_siteId and the session settled, and render() needs the
// generate button to exist or not, because that decides the space left at the bottom.
ReportCenterPage::ReportCenterPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_anchor(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("reportCenterPage"));
    m_reload = new QToolButton;
    m_reload->setObjectName(QStringLiteral("reportReload"));
    m_reload->setIcon(icon(Icon::Refresh, 20, QColor::fromRgba(Theme::Ink)));
    m_reload->setAutoRaise(true);
    Tooltip::set(m_reload, QStringLiteral("刷新数据"));
    connect(m_reload, &QToolButton::clicked, this, [this] { startDetached(load()); });
    m_column = settingskit::scrollingPage(
        this, new OpsAppBar(QStringLiteral("生产数据中心"), QStringLiteral("人员、设备、生产、维修、运输统一汇总"), {m_reload}));
    addRefreshShortcut(this, [this] { startDetached(load()); }, Qt::WindowShortcut);

    if (m_session) {
        // The first data area is the default, which matches index 0 of the combo in areaPicker();
        // without areas the user's own site is taken. If no site results, load() and generate()
        // return at once.
        const QList<SessionDataArea> areas = m_session->dataAreas();
        if (!areas.isEmpty()) m_siteId = areas.first().siteId;
        else if (m_session->user()) m_siteId = m_session->user()->siteId;
    }

    // The filters stand at index 0 and the stretch comes last; render() relies on this when it
    // inserts the body at index 1.
    m_column->addWidget(filters());
    m_column->addStretch(1);

    // Without the permission m_generate stays null, which is why render(), updateGenerateButton()
    // and resizeEvent() test it. The button belongs to no layout: it floats over the page and
    // resizeEvent() places it.
    if (m_session && m_session->hasPermission(QStringLiteral("report.center.generate"))) {
        m_generate = new QPushButton(this);
        m_generate->setObjectName(QStringLiteral("reportGenerate"));
        Theme::setButtonVariant(m_generate, ButtonVariant::Filled);
        connect(m_generate, &QPushButton::clicked, this, [this] { startDetached(generate()); });
        // A child of the button, so it moves along with it. It must exist before
        // updateGenerateButton() is called, which uses it without a null check.
        m_generateProgress = new CircularProgressIndicator(16, m_generate);
        m_generateProgress->setObjectName(QStringLiteral("reportGenerateProgress"));
        m_generateProgress->setColour(Qt::white);
        m_generateProgress->setStrokeWidth(2);
        m_generateProgress->hide();
        updateGenerateButton();
        // A new language changes the width of the label, so the button must be measured again.
        // Queued, this runs after the handlers connected directly to the signal have finished.
        connect(LocaleScope::instance(), &LocaleScope::changed, this, &ReportCenterPage::updateGenerateButton,
                Qt::QueuedConnection);
    }
    // Puts a first body in place even when load() returns early for want of a site.
    render();
    startDetached(load());
}

QDate ReportCenterPage::firstPickableDate() { return QDate(2020, 1, 1); }

// Counts 365 days and not a calendar year: from 2024-01-10, in a leap year, the last day is
// 2025-01-09.
QDate ReportCenterPage::lastPickableDate(const QDateTime &now) { return now.addDays(365).date(); }

// Month and day are padded to two digits, so 5 March 2024 gives 2024-03-05. The same text is the
// caption of the date button, the anchor in query() and the business date sent by generate().
QString ReportCenterPage::dateText() const
{
    const QDate d = m_anchor.date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
        + QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Site 7, period DAY, 5 March 2024 and domain ALL give
// siteId=7&period=DAY&anchor=2024-03-05&domain=ALL. The shift is added for SHIFT only. Codes go in
// unescaped, so the setters must be given plain ones.
QString ReportCenterPage::query() const
{
    QString q = QStringLiteral("siteId=") + (m_siteId ? QString::number(*m_siteId) : QStringLiteral("null"))
        + QStringLiteral("&period=") + m_period + QStringLiteral("&anchor=") + dateText() + QStringLiteral("&domain=")
        + m_domain;
    if (m_period == QLatin1String("SHIFT")) q += QStringLiteral("&shift=") + m_shift;
    return q;
}

// ---- filters

QWidget *ReportCenterPage::filters()
{
    // syncFilters() has to stay the last step of this method, since it writes to the date button,
    // the chips, both segment rows and the shift row without null checks.
    QVBoxLayout *column = nullptr;
    OpsCard *c = card(&column, QStringLiteral("reportFilters"), 12);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(areaPicker(), 1);
    m_date = new QPushButton;
    m_date->setObjectName(QStringLiteral("reportDate"));
    m_date->setIcon(icon(Icon::Calendar, 18, QColor::fromRgba(Theme::BrandBlue)));
    Theme::setButtonVariant(m_date, ButtonVariant::Outlined);
    connect(m_date, &QPushButton::clicked, this, [this] { startDetached(pickDate()); });
    top->addWidget(m_date);
    column->addLayout(top);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const auto &[code, label] : kPeriods) {
        auto *chip = new Chip(label);
        chip->setObjectName(QStringLiteral("reportPeriod") + code);
        chip->setCheckable(true);
        // Copied to a plain variable because C++17 does not let a lambda capture a structured
        // binding.
        const QString value = code;
        // The selected chip reloads as well.
        connect(chip, &Chip::clicked, this, [this, value] { setPeriod(value); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    auto *chipScroll = new QScrollArea;
    chipScroll->setWidget(chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Measured after the chips were added, as the hint would otherwise miss them. In a narrow
    // window the row scrolls sideways instead of widening the page.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 4);
    chipScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(chipScroll);

    auto *domainRow = new QHBoxLayout;
    domainRow->addWidget(text(QStringLiteral("数据域"), 13, 700));
    m_domainSegments = new SegmentedButton;
    m_domainSegments->setObjectName(QStringLiteral("reportDomain"));
    m_domainSegments->addSegment(QStringLiteral("ALL"), QStringLiteral("全部"));
    m_domainSegments->addSegment(QStringLiteral("PLANT"), QStringLiteral("选厂"));
    m_domainSegments->addSegment(QStringLiteral("MINE"), QStringLiteral("矿山"));
    m_domainSegments->addSegment(QStringLiteral("OTHER"), QStringLiteral("其他"));
    connect(m_domainSegments, &SegmentedButton::selectionChanged, this, &ReportCenterPage::setDomain);
    domainRow->addWidget(m_domainSegments, 1);
    column->addLayout(domainRow);

    // The segments sit in a widget of their own so that syncFilters() can hide the whole row for
    // periods other than SHIFT.
    m_shiftRow = new QWidget;
    auto *shiftRow = new QHBoxLayout(m_shiftRow);
    shiftRow->setContentsMargins(0, 0, 0, 0);
    m_shiftSegments = new SegmentedButton;
    m_shiftSegments->setObjectName(QStringLiteral("reportShift"));
    m_shiftSegments->addSegment(QStringLiteral("DAY"), QStringLiteral("白班 08:00–20:00"));
    m_shiftSegments->addSegment(QStringLiteral("NIGHT"), QStringLiteral("夜班 20:00–08:00"));
    connect(m_shiftSegments, &SegmentedButton::selectionChanged, this, &ReportCenterPage::setShift);
    shiftRow->addWidget(m_shiftSegments, 1);
    column->addWidget(m_shiftRow);

    syncFilters();
    return c;
}

// Only two or more areas give a choice. A single area shows its name read-only, and no area shows
// a general wording; in both cases the site from the constructor stays in force.
QWidget *ReportCenterPage::areaPicker()
{
    const QList<SessionDataArea> areas = m_session ? m_session->dataAreas() : QList<SessionDataArea>();
    QWidget *field = nullptr;
    if (areas.size() >= 2) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("reportArea"));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        for (const SessionDataArea &area : areas) ComboItems::addRaw(combo, area.siteName, area.siteId);
        // Agrees with m_siteId, which the constructor took from the first area.
        combo->setCurrentIndex(0);
        // activated fires on a user's choice, also when the same entry is chosen again, so picking
        // the current area reloads it.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            if (index >= 0) setSite(combo->itemData(index).toLongLong());
        });
        field = combo;
    } else {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("reportAreaReadOnly"));
        edit->setReadOnly(true);
        edit->setText(areas.size() == 1 ? areas.first().siteName : QStringLiteral("当前区域"));
        field = edit;
    }
    auto *labelled = new QWidget;
    auto *column = new QVBoxLayout(labelled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(QStringLiteral("统计区域"), 12, 700, Theme::Muted));
    column->addWidget(field);
    return labelled;
}

// Copies the filter members to the widgets and starts no load; the callers do that afterwards.
void ReportCenterPage::syncFilters()
{
    m_date->setText(dateText());
    // The name must be built just as in filters(): with the period WEEK only the chip named
    // reportPeriodWEEK is checked.
    for (Chip *chip : std::as_const(m_chips))
        chip->setChecked(chip->objectName() == QStringLiteral("reportPeriod") + m_period);
    m_domainSegments->setSelected(m_domain);
    m_shiftSegments->setSelected(m_shift);
    m_shiftRow->setVisible(m_period == QLatin1String("SHIFT"));
}

// Has no test for an equal value, unlike setDomain() and setShift(), so the chosen chip works as a
// reload. syncFilters() also restores its check mark should the click have toggled it.
void ReportCenterPage::setPeriod(const QString &period)
{
    m_period = period;
    syncFilters();
    startDetached(load());
}

void ReportCenterPage::setDomain(const QString &domain)
{
    // An equal value ends here, so a signal caused by syncFilters() writing the selection back
    // could not start a second load.
    if (domain == m_domain) return;
    m_domain = domain;
    syncFilters();
    startDetached(load());
}

void ReportCenterPage::setShift(const QString &shift)
{
    if (shift == m_shift) return;
    m_shift = shift;
    syncFilters();
    startDetached(load());
}

// Needs no syncFilters(): the combo already shows the choice, and no other filter widget depends
// on the site.
void ReportCenterPage::setSite(qint64 siteId)
{
    m_siteId = siteId;
    startDetached(load());
}

// Waits for the dialog and changes the anchor only when the choice was confirmed; until then the
// page and its figures stay as they are.
QCoro::Task<> ReportCenterPage::pickDate()
{
    QPointer<ReportCenterPage> self(this);
    auto *dialog = new PromptDialog(QStringLiteral("选择日期"));
    dialog->setObjectName(QStringLiteral("reportDateDialog"));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("reportDateCalendar"));
    calendar->setDateRange(firstPickableDate(), lastPickableDate(QDateTime::currentDateTime()));
    calendar->setSelectedDate(m_anchor.date());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    dialog->contentLayout()->addWidget(calendar);
    dialog->addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("reportDateCancel"), 0);
    // The last argument is the answer that present() returns for this button. Everything but 1
    // counts as cancel below.
    dialog->addButton(QStringLiteral("确定"), ButtonVariant::Filled, QStringLiteral("reportDateOk"), 1);
    // The choice is kept as it is made: the dialog may be gone when the answer arrives.
    auto picked = std::make_shared<QDate>(calendar->selectedDate());
    // With the dialog as context the link ends when the dialog does, while the shared day outlives
    // it. Confirming without a change emits nothing, hence the initial value.
    connect(calendar, &QCalendarWidget::selectionChanged, dialog, [calendar, picked] { *picked = calendar->selectedDate(); });
    const int answer = co_await PromptDialog::present(this, dialog);
    if (!self || answer != 1 || !picked->isValid()) co_return;
    // Keeps the time of day of the old anchor; the requests use only the date.
    m_anchor = QDateTime(*picked, m_anchor.time());
    syncFilters();
    co_await load();
}

// ---- loading

QCoro::Task<> ReportCenterPage::load()
{
    // Without a site nothing is asked and the page stays as it is; the rest may therefore read
    // *m_siteId.
    if (!m_siteId) co_return;
    QPointer<ReportCenterPage> self(this);
    // Each call takes a new number. If call 4 still waits when a filter change starts call 5, the
    // replies of 4 find m_loadSerial at 5 and are dropped.
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    render();

    // Built once, before the first wait, so a filter changed meanwhile cannot affect this call.
    const QString q = query();
    // QCoro tasks start when called, so the three reads are under way together before the first
    // co_await below, and the wait is about as long as the slowest one.
    QCoro::Task<Settled> overviewRead = settle(readJson(m_api, kReports + QStringLiteral("/overview?") + q));
    QCoro::Task<Settled> templatesRead = settle(readJson(m_api, kReports + QStringLiteral("/templates")));
    // Asks by site alone: the history does not follow the period, date or domain filters.
    QCoro::Task<Settled> reportsRead =
        settle(readJson(m_api, kReports + QStringLiteral("/instances?siteId=") + QString::number(*m_siteId)));
    // All three are awaited before anything is judged, so no read is still running when a failure
    // is handled.
    const Settled overviewReply = co_await std::move(overviewRead);
    const Settled templatesReply = co_await std::move(templatesRead);
    const Settled reportsReply = co_await std::move(reportsRead);
    // A newer load owns the page; this reply belongs to an earlier choice of filters.
    if (!self) co_return;
    if (serial != m_loadSerial) {
        // m_loading is left alone here, because it now belongs to the newer call, which clears it
        // when its own replies are in.
        Q_EMIT replyDropped();
        co_return;
    }

    try {
        // One failed read fails the whole load. With several failures the first in this order is
        // shown: overview, templates, reports.
        for (const Settled *reply : {&overviewReply, &templatesReply, &reportsReply})
            if (reply->error) std::rethrow_exception(reply->error);
        // All replies are parsed into locals before a member changes. If the third one cannot be
        // read, the three members still hold the earlier set and do not mix old with new.
        ReportOverview overview = ReportOverview::fromJson(overviewReply.value);
        QList<ReportTemplate> templates = recordread::listReply<ReportTemplate>(templatesReply.value);
        QList<ReportSummary> reports = recordread::listReply<ReportSummary>(reportsReply.value);
        m_overview = std::move(overview);
        m_templates = std::move(templates);
        m_reports = std::move(reports);
    } catch (...) {
        // The earlier overview may still be stored, but render() tests m_error before it, so the
        // error card is what appears.
        m_error = failureText(std::current_exception());
    }
    // Reached after success and failure alike; otherwise the reload button would stay disabled and
    // the indicator would keep turning.
    m_loading = false;
    render();
    Q_EMIT loadFinished();
}

// ---- body

void ReportCenterPage::render()
{
    // The body is rebuilt from the members on each call and is never patched, so every change of
    // loading, error or replies has to be followed by a call of this method.
    m_reload->setEnabled(!m_loading);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("reportBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Independent of the cases below, so the notice can stand above the indicator, the error card
    // or the figures.
    if (m_api && m_api->isOffline()) {
        auto *notice = new QWidget;
        notice->setObjectName(QStringLiteral("reportOfflineNotice"));
        notice->setStyleSheet(QStringLiteral("#reportOfflineNotice { background: #FFF4E0; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 10, 12, 10);
        row->addWidget(iconLabel(Icon::CloudOff, 20, QColor(0xA8, 0x5D, 0x00)));
        row->addWidget(text(QStringLiteral("当前显示本机最近缓存的数据；联网后只同步有变化的记录。"), 13, 400, 0xFF7A4A00), 1);
        column->addWidget(notice);
    }

    // The order decides: loading hides an earlier error or overview, and an error hides an earlier
    // overview. With none of the three the body holds just the spacing and possibly the offline
    // notice.
    if (m_loading) {
        auto *progress = new CircularProgressIndicator(36);
        progress->setObjectName(QStringLiteral("reportLoading"));
        column->addSpacing(40);
        column->addWidget(progress, 0, Qt::AlignHCenter);
    } else if (m_error) {
        column->addWidget(errorCard(*m_error));
    } else if (m_overview) {
        column->addWidget(summary(*m_overview));
        if (!m_overview->warnings().isEmpty()) column->addWidget(warnings(*m_overview));
        for (const ReportGroup &g : m_overview->groups()) column->addWidget(group(g));
        column->addWidget(reportHistory());
    }
    // Room for the floating button below the last card.
    column->addSpacing(m_generate ? 72 : 12);

    // The old body is deleted later and not at once, because this call can come from a click
    // inside it: the reload button of the error card runs load(), and thereby render(), while its
    // own signal is still being handled.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_column->insertWidget(1, body);
    // Shown at once rather than on the layout's next pass, so the page never shows neither body.
    if (isVisible()) body->show();
}

QWidget *ReportCenterPage::errorCard(const QString &error)
{
    QVBoxLayout *column = nullptr;
    OpsCard *c = card(&column, QStringLiteral("reportErrorCard"));
    column->addWidget(iconLabel(Icon::CloudOff, 36, QColor::fromRgba(Theme::Muted)), 0, Qt::AlignHCenter);
    auto *title = text(QStringLiteral("数据中心暂时无法加载"), 16, 800);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *detail = text(error, 13, 400, Theme::Muted);
    detail->setObjectName(QStringLiteral("reportErrorText"));
    detail->setAlignment(Qt::AlignHCenter);
    column->addWidget(detail);
    auto *reload = new QPushButton;
    reload->setObjectName(QStringLiteral("reportErrorReload"));
    TranslatedProperty::bind(reload, "text", QStringLiteral("重新加载"));
    Theme::setButtonVariant(reload, ButtonVariant::Outlined);
    connect(reload, &QPushButton::clicked, this, [this] { startDetached(load()); });
    column->addWidget(reload, 0, Qt::AlignHCenter);
    return c;
}

QWidget *ReportCenterPage::summary(const ReportOverview &overview)
{
    QVBoxLayout *column = nullptr;
    OpsCard *c = card(&column, QStringLiteral("reportSummary"), 8);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QWidget *title = pagekit::mixedLine({{overview.siteName(), true}, {QStringLiteral(" · ") + periodName(overview.period()), false}},
                                        17, 800, Theme::Ink, QStringLiteral("reportSummaryTitle"));
    titles->addWidget(title);
    // The times are data; only the word between them is translated.
    titles->addWidget(pagekit::pieceLine({MixedText::raw(timeText(overview.periodStart())), MixedText::ui(RangeText::separator()),
                                          MixedText::raw(timeText(overview.periodEnd()))},
                                         12, 400, Theme::Muted, QStringLiteral("reportSummaryPeriod")));
    head->addLayout(titles, 1);
    head->addWidget(completenessPill(overview.completenessPercent()), 0, Qt::AlignTop);
    column->addLayout(head);

    const bool complete = overview.completenessPercent() >= 100;
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("reportProgress"));
    bar->setTextVisible(false);
    // A range of 1000 gives steps of a tenth of a percent: 87.5 becomes 0.875 and then 875.
    bar->setRange(0, 1000);
    // Tested before the clamp, which would let NaN through to the conversion to int, where the
    // result is undefined.
    const double fraction = std::isfinite(overview.completenessPercent()) ? overview.completenessPercent() / 100.0 : 0.0;
    bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    bar->setFixedHeight(8);
    const QColor barColour = QColor::fromRgba(complete ? kComplete : 0xFFF59E0B);
    // The colour is also kept as a property, so it can be read back without parsing the style
    // sheet.
    bar->setProperty("barColour", barColour);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #E6EEF5; border: none; border-radius: 4px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 4px; }")
                           .arg(barColour.name()));
    column->addWidget(bar);

    auto *forms = text(TemplateText::fill(QStringLiteral("收集表完成 %1/%2 · 指标均可追溯到本周期原始记录"), overview.submittedFormCount(),
                                          overview.activeFormCount()),
                       12, 400, Theme::Muted);
    forms->setObjectName(QStringLiteral("reportSummaryForms"));
    column->addWidget(forms);
    return c;
}

// Uses the same limit as the bar in summary(), on the unrounded percentage.
QWidget *ReportCenterPage::completenessPill(double percent)
{
    const bool complete = percent >= 100;
    const QColor fore = QColor::fromRgba(complete ? kComplete : 0xFFA85D00);
    const QColor back = QColor::fromRgba(complete ? 0xFFE0F5EC : 0xFFFFF0D5);
    auto *pill = text(TemplateText::fill(QStringLiteral("完整度 %1"), percentText(percent)), 12, 800, fore.rgba());
    pill->setObjectName(QStringLiteral("reportCompleteness"));
    pill->setWordWrap(false);
    pill->setProperty("textColour", fore);
    pill->setProperty("fillColour", back);
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 3px 10px;")
                            .arg(fore.name(), back.name()));
    return pill;
}

QWidget *ReportCenterPage::warnings(const ReportOverview &overview)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("reportWarnings"));
    // The selector by object name keeps the border and the background off the labels inside the
    // box.
    box->setStyleSheet(QStringLiteral("#reportWarnings { background: #FFF7E6; border: 1px solid #F5C26B; border-radius: 14px; }"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(iconLabel(Icon::Warning, 20, QColor(0xA8, 0x5D, 0x00)));
    head->addWidget(text(QStringLiteral("数据完整性提醒"), 14, 800, 0xFF7A4A00), 1);
    column->addLayout(head);
    for (const QString &warning : overview.warnings()) {
        auto *line = raw(QStringLiteral("• ") + warning, 13, 400, 0xFF7A4A00);
        line->setObjectName(QStringLiteral("reportWarningLine"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return box;
}

QWidget *ReportCenterPage::group(const ReportGroup &group)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    // Fills two columns row by row: the metric at index 3 goes to row 1, column 1, the one at
    // index 4 to row 2, column 0.
    for (int i = 0; i < group.metrics().size(); ++i) layout->addWidget(metricCard(group.metrics()[i]), i / 2, i % 2);
    // Equal stretch keeps both columns the same width, whatever the length of the texts in the
    // cards.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);

    QVBoxLayout *column = nullptr;
    OpsCard *c = card(&column, QStringLiteral("reportGroup"));
    column->addWidget(expandableSection(QStringLiteral("reportGroupSection"), group.name(),
                                        TemplateText::fill(QStringLiteral("%1 项指标"), group.metrics().size()), grid));
    return c;
}

QWidget *ReportCenterPage::metricCard(const ReportMetric &metric)
{
    // One flag decides on the arrow, the tappable card and the connection, so a card without the
    // permission neither looks nor acts like a link.
    const bool traceable = m_session && m_session->hasPermission(QStringLiteral("report.raw.view"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *nameRow = new QHBoxLayout;
    auto *name = raw(metric.name(), 13, 700);
    name->setObjectName(QStringLiteral("reportMetricName"));
    ElideFilter::install(name, 2);
    nameRow->addWidget(name, 1, Qt::AlignTop);
    if (traceable) nameRow->addWidget(iconLabel(Icon::Chevron, 16, QColor::fromRgba(Theme::Muted)), 0, Qt::AlignTop);
    column->addLayout(nameRow);

    auto *valueRow = new QHBoxLayout;
    valueRow->setSpacing(4);
    auto *value = raw(metric.formattedValue(), 24, 900, Theme::BrandBlue);
    value->setObjectName(QStringLiteral("reportMetricValue"));
    valueRow->addWidget(value, 0, Qt::AlignBottom);
    if (!metric.unit().isEmpty()) valueRow->addWidget(raw(metric.unit(), 12, 400, Theme::Muted), 0, Qt::AlignBottom);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    column->addStretch(1);
    // A metric with a formula version names that version; any other shows how many raw records it
    // was counted from.
    QLabel *footer = metric.formulaVersionId()
        ? text(TemplateText::fill(QStringLiteral("公式计算 · v%1"), *metric.formulaVersionId()), 11, 400, Theme::Muted)
        : text(TemplateText::fill(QStringLiteral("%1 条原始记录"), metric.sourceCount()), 11, 400, Theme::Muted);
    footer->setObjectName(QStringLiteral("reportMetricFooter"));
    column->addWidget(footer);

    auto *c = new OpsCard(inner);
    c->setObjectName(QStringLiteral("reportMetric") + metric.code());
    c->setBackgroundColour(QColor(0xF7, 0xFA, 0xFD));
    c->setMinimumHeight(118);
    c->setTappable(traceable);
    // The metric is captured by value, since a later load replaces m_overview, which it came from.
    if (traceable)
        connect(c, &OpsCard::tapped, this, [this, metric] { startDetached(showSources(metric)); });
    return c;
}

QWidget *ReportCenterPage::reportHistory()
{
    QVBoxLayout *column = nullptr;
    OpsCard *c = card(&column, QStringLiteral("reportHistory"), 4);
    column->addWidget(text(QStringLiteral("正式报表记录"), 16, 800));
    if (m_reports.isEmpty()) {
        auto *empty = text(QStringLiteral("当前区域还没有生成正式报表。实时汇总仍可正常查看。"), 13, 400, Theme::Muted);
        empty->setObjectName(QStringLiteral("reportHistoryEmpty"));
        column->addWidget(empty);
        return c;
    }
    // mid() copes with a shorter list, so fewer than 12 reports are simply all shown.
    for (const ReportSummary &report : m_reports.mid(0, kHistoryLimit)) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(statusBadge(report.status()));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = raw(report.templateName() + QStringLiteral(" · ") + report.businessDate(), 14, 700);
        title->setObjectName(QStringLiteral("reportRowTitle"));
        texts->addWidget(title);
        texts->addWidget(text(TemplateText::fill(QStringLiteral("v%1 · 完整度 %2"), report.version(), percentText(report.completenessPercent())),
                              12, 400, Theme::Muted));
        row->addLayout(texts, 1);
        auto *status = text(statusName(report.status()), 13, 800, statusColor(report.status()));
        status->setObjectName(QStringLiteral("reportRowStatus"));
        status->setWordWrap(false);
        row->addWidget(status);
        auto *tappable = new OpsCard(inner);
        tappable->setObjectName(QStringLiteral("reportRow") + QString::number(report.id()));
        tappable->setPadding(QMargins(8, 8, 8, 8));
        tappable->setBorderColour(Qt::transparent);
        tappable->setTappable(true);
        // Copied because the report itself belongs to the temporary list of this loop and is gone
        // by the time a row is tapped.
        const qint64 id = report.id();
        connect(tappable, &OpsCard::tapped, this, [this, id] { startDetached(openReport(id)); });
        column->addWidget(tappable);
    }
    return c;
}

// ---- raw records

QCoro::Task<> ReportCenterPage::showSources(ReportMetric metric)
{
    // The metric is a value parameter and so lives in the coroutine's frame; it stays usable
    // through the waits, even if the card that was tapped has been replaced.
    QPointer<ReportCenterPage> self(this);
    QVBoxLayout *progressColumn = nullptr;
    // A guarded pointer, because the user may dismiss the sheet before the reply arrives and its
    // content may be deleted with it.
    QPointer<QWidget> progress = sheetContent(QStringLiteral("reportSourcesProgress"), &progressColumn);
    progressColumn->addWidget(new CircularProgressIndicator(32), 0, Qt::AlignHCenter);
    progressColumn->addSpacing(24);
    // Not awaited, since that would hold back the read until the sheet was closed.
    startDetached(BottomSheet::open(this, progress));
    // Does nothing when the content is gone or stands in no sheet.
    const auto closeProgress = [&progress] {
        if (BottomSheet *sheet = progress ? BottomSheet::of(progress) : nullptr) sheet->finish();
    };

    QList<ReportSource> sources;
    try {
        // The metric code is escaped because it comes from a reply. The rest is query(), so the
        // records are asked for with the filters that load() uses too.
        const Json reply = co_await readJson(m_api, kReports + QStringLiteral("/sources?metricCode=")
                                                        + apipath::queryValue(metric.code()) + QLatin1Char('&') + query());
        if (!self) co_return;
        closeProgress();
        sources = recordread::listReply<ReportSource>(reply);
    } catch (...) {
        // Tested in the handler as well, since the page can vanish during a read that then fails;
        // message() needs the page.
        if (!self) co_return;
        closeProgress();
        message(failureText(std::current_exception()));
        co_return;
    }

    QVBoxLayout *column = nullptr;
    QWidget *content = sheetContent(QStringLiteral("reportSourcesSheet"), &column);
    // Keeps the sheet tall even for a short list: 70 percent of the window less 40, so 660 in a
    // window 1000 high.
    content->setMinimumHeight(int(window()->height() * 0.7) - 40);
    auto *name = raw(metric.name(), 18, 800);
    name->setObjectName(QStringLiteral("reportSourcesTitle"));
    column->addWidget(name);
    column->addWidget(pagekit::mixedLine({{QStringLiteral("计算口径："), false}, {metric.note(), true}}, 12, 400, Theme::Muted,
                                         QStringLiteral("reportSourcesNote")));
    // An empty list is a normal reply, for instance for a metric worked out by formula, so it gets
    // an explanation and not an error.
    column->addWidget(sourceList(sources, QStringLiteral("reportSourcesEmpty"), QStringLiteral("当前值没有逐条原始记录"),
                                 QStringLiteral("可能是公式计算值，或本期统计结果为 0。")),
                      1);
    BottomSheet::Options options;
    options.maxHeightFactor = 0.92;
    co_await BottomSheet::open(this, content, options);
}

// ---- reports

QCoro::Task<> ReportCenterPage::openReport(qint64 reportId)
{
    // push() is awaited until the detail page is left. The load that follows picks up whatever
    // changed there, such as the status shown in the history.
    QPointer<ReportCenterPage> self(this);
    co_await DesktopDetailScope::push(this, new ReportDetailPage(m_api, m_session, reportId));
    if (!self) co_return;
    // Not awaited, so generate(), which waits for this method, can release its button without
    // waiting for another load.
    startDetached(load());
}

// Chooses a template, asks for confirmation, posts the request, then reloads and opens the new
// report. m_generating is raised only after the confirmation, so cancelling a dialog needs no
// cleanup.
QCoro::Task<> ReportCenterPage::generate()
{
    if (m_generating || !m_siteId) co_return;
    QPointer<ReportCenterPage> self(this);
    QList<ReportTemplate> candidates;
    // Searches what the last successful load stored, so before the first one the list is empty and
    // the user gets the message below.
    for (const ReportTemplate &t : std::as_const(m_templates))
        if (t.period() == m_period) candidates.append(t);
    if (candidates.isEmpty()) {
        message(QStringLiteral("当前周期还没有启用的报表模板，请在电脑后台配置。"));
        co_return;
    }
    // A single match is used without asking; the sheet opens only for two or more.
    ReportTemplate chosen = candidates.first();
    if (candidates.size() > 1) {
        QVBoxLayout *column = nullptr;
        QWidget *content = sheetContent(QStringLiteral("reportTemplateSheet"), &column);
        column->addWidget(text(QStringLiteral("选择报表模板"), 18, 800));
        column->addWidget(text(QStringLiteral("将当前筛选周期的数据生成不可覆盖的报表版本"), 12, 400, Theme::Muted));
        for (const ReportTemplate &t : std::as_const(candidates)) {
            auto *inner = new QWidget;
            auto *texts = new QVBoxLayout(inner);
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(2);
            texts->addWidget(raw(t.name(), 15, 700));
            texts->addWidget(text(TemplateText::fill(QStringLiteral("%1 项指标 · v%2"), t.metricCount(), t.version()),
                                  12, 400, Theme::Muted));
            auto *row = new OpsCard(inner);
            row->setObjectName(QStringLiteral("reportTemplate") + QString::number(t.id()));
            row->setTappable(true);
            const qint64 id = t.id();
            // The row is both the context of the connection and the way to its sheet; finish(id)
            // makes the template's id the answer awaited below.
            connect(row, &OpsCard::tapped, row, [row, id] {
                if (BottomSheet *sheet = BottomSheet::of(row)) sheet->finish(id);
            });
            column->addWidget(row);
        }
        const QVariant picked = co_await BottomSheet::open(this, content);
        // An invalid answer means the sheet was closed without a choice. It must be caught here,
        // as toLongLong() would turn it into 0.
        if (!self || !picked.isValid()) co_return;
        // Looks in the local copy, which still holds the offered templates even if a load has
        // replaced m_templates meanwhile.
        for (const ReportTemplate &t : std::as_const(candidates))
            if (t.id() == picked.toLongLong()) chosen = t;
    }
    if (!self) co_return;

    // Read once, so the date in the question is also the date sent and the one in the queue name.
    const QString date = dateText();
    PromptDialog *dialog = confirmation(QStringLiteral("reportGenerateConfirm"), QStringLiteral("生成正式报表？"),
                                        QList<MixedText::Piece>{MixedText::ui(QStringLiteral("将使用“")), MixedText::raw(chosen.name()),
                                                                MixedText::ui(QStringLiteral("”生成 ")), MixedText::raw(date),
                                                                MixedText::ui(QStringLiteral(" 的新版本。请先核对数据完整度和异常提醒；报表提交后需要按权限复核、审批。"))},
                                        QStringLiteral("确认生成"));
    const int answer = co_await PromptDialog::present(this, dialog);
    // The flag is tested again because it was still down during the sheet and the question, when
    // another call could have passed the first test.
    if (!self || answer != 1 || m_generating) co_return;

    m_generating = true;
    updateGenerateButton();
    try {
        // The client is held by a guarded pointer and may be gone after the dialogs. Throwing here
        // leads to the same message and cleanup as a failed request.
        if (!m_api) throw ApiException(0, ApiException::fallbackMessage());
        const qint64 userId = m_session ? m_session->userId() : 0;
        Json body;
        body["templateId"] = chosen.id();
        body["siteId"] = *m_siteId;
        body["businessDate"] = toStd(date);
        // Sent as null for every period but SHIFT, just as query() leaves the shift out.
        body["shift"] = m_period == QLatin1String("SHIFT") ? Json(toStd(m_shift)) : Json(nullptr);
        body["domain"] = toStd(m_domain);
        // User id plus the clock in microseconds: user 42 at 1700000000000000 gives
        // report-42-1700000000000000. Without a session the user part is 0.
        body["clientRequestId"] =
            toStd(QStringLiteral("report-%1-%2").arg(userId).arg(m_api->options().clock->nowMicros()));
        const Json named = namedForQueue(body, chosen.name() + QLatin1Char(' ') + date);
        const Json reply = co_await m_api->postJson(kReports + QStringLiteral("/generate"), named);
        if (!self) co_return;
        const ReportDetail detail = ReportDetail::fromJson(reply);
        message(TemplateText::fill(QStringLiteral("已生成 %1 v%2"), detail.report().templateName(), detail.report().version()));
        // Awaited before the report opens, so the history behind the detail page is already up to
        // date. openReport() is awaited too, hence the button stays disabled until the user comes
        // back from the report.
        co_await load();
        if (!self) co_return;
        co_await openReport(detail.report().id());
    } catch (const OfflineQueuedException &) {
        // A queued request is not a failure, so it has its own handler. That one must stand before
        // the catch-all, which would otherwise take it.
        if (self) message(QStringLiteral("当前无网，生成请求已保存；联网同步后会生成正式报表。"));
    } catch (...) {
        if (self) message(failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Reached after success, queueing and failure alike, because both handlers end normally; a new
    // early return after the flag is raised must lower it too, unless the page is gone.
    m_generating = false;
    updateGenerateButton();
}

// Brings caption, icon, indicator and enabled state in line with m_generating; call it after each
// change of that flag.
void ReportCenterPage::updateGenerateButton()
{
    if (!m_generate) return;
    m_generate->setEnabled(!m_generating);
    TranslatedProperty::bind(m_generate, "text", m_generating ? QStringLiteral("正在生成") : QStringLiteral("生成正式报表"));
    if (m_generating) {
        // Room for the turning indicator where the icon stands.
        QPixmap blank(18, 18);
        blank.fill(Qt::transparent);
        m_generate->setIcon(QIcon(blank));
    } else {
        m_generate->setIcon(icon(Icon::Document, 18, Qt::white));
    }
    m_generateProgress->setVisible(m_generating);
    // Caption and icon change the size hint, so the button must be measured and placed again. No
    // Qt event occurs for that, hence the direct call with a null event.
    m_generate->adjustSize();
    resizeEvent(nullptr);
}

// Also called by updateGenerateButton() with null just to place the button, so the event must not
// be used without a test.
void ReportCenterPage::resizeEvent(QResizeEvent *event)
{
    if (event) QWidget::resizeEvent(event);
    if (!m_generate) return;
    // At least 150 by 48, wider if the caption needs it.
    m_generate->resize(m_generate->sizeHint().expandedTo(QSize(150, 48)));
    // Keeps 20 from the right and lower edges: in a page of 1000 by 700 a button of 150 by 48
    // stands at 830, 632.
    m_generate->move(width() - m_generate->width() - 20, height() - m_generate->height() - 20);
    // The button overlaps the scrolling content, so it has to be on top of its siblings to be seen
    // and clicked.
    m_generate->raise();
    // Over the blank icon near the left edge and centred in height: 16 high in a button of 48
    // gives a top of 16.
    m_generateProgress->move(18, (m_generate->height() - m_generateProgress->height()) / 2);
}

void ReportCenterPage::message(const QString &text)
{
    SnackBar::showMessage(this, text);
}

} // namespace tavik
