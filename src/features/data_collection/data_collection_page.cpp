/*
 * Shows the collection forms and the submitted records of one domain, plant or mine, and opens the
 * pages that create, fill and inspect them. A load fetches the overview first and the first
 * history page after it; until history has arrived, the records come from the overview's recent
 * submissions. rebuild() turns the current state into a list of row descriptors, and the list view
 * calls makeRow() to get the widget of a row. Session permissions decide which texts, rows and
 * controls appear. The coroutines hold a QPointer to the page, since it can be destroyed while
 * they wait.
 */
#include "features/data_collection/data_collection_page.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/data_center/annual_target_tasks_page.h"
#include "features/data_collection/collection_fill_page.h"
#include "features/data_collection/collection_form_builder_page.h"
#include "features/data_collection/collection_kit.h"
#include "l10n/template_text.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/area_chip_row.h"
#include "widgets/button_progress.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/index_list_model.h"
#include "widgets/kit_icons.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/page_kit.h"
#include "widgets/refresh_shortcut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kOverviewPath = QStringLiteral("/api/v1/field-operations/overview");
// Space kept free below the last row, so that the floating create button, at least 48 high and 20
// above the bottom edge, does not cover it when the list is scrolled to its end.
constexpr int kBottomInset = 96;

QLabel *iconLabel(KitIcons::Shape shape, int size, QRgb colour)
{
    auto *label = new QLabel;
    label->setPixmap(KitIcons::pixmap(shape, size, QColor::fromRgba(colour)));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

DataCollectionPage::DataCollectionPage(ApiClient *api, SessionController *session, QString domain, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_domain(std::move(domain))
{
    pagekit::pageBackground(this, QStringLiteral("dataCollectionPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_refresh = pagekit::refreshButton(QStringLiteral("collectionRefresh"));
    TranslatedProperty::bind(m_refresh, "toolTip", QStringLiteral("刷新"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { startDetached(reload()); });
    // rebuild() disables the refresh button during a load, but not this shortcut, so the shortcut
    // checks the flag itself before it starts another load.
    addRefreshShortcut(this, [this] {
        if (!m_loading) startDetached(reload());
    });
    // Managing outranks submitting, and submitting outranks read-only access. The choice is made
    // once, at construction; the section header in makeRow() asks the same questions again each
    // time it is built.
    const QString subtitle = canManage()   ? QStringLiteral("配置收集表单，现场填写后自动汇总")
                             : canSubmit() ? QStringLiteral("按岗位填写生产数据，提交后自动汇总")
                                           : QStringLiteral("按权限范围查看全公司生产数据，当前为只读模式");
    auto *bar = new OpsAppBar(isPlant() ? QStringLiteral("选厂数据") : QStringLiteral("矿山数据"), subtitle, {m_refresh});
    bar->setObjectName(QStringLiteral("collectionAppBar"));
    layout->addWidget(bar);

    m_model = new IndexListModel(this);
    m_list = new LazyCardListView([this](int row, int width) { return makeRow(row, width); });
    m_list->setObjectName(QStringLiteral("collectionList"));
    m_list->setModel(m_model);
    auto *host = new QWidget;
    auto *hl = new QVBoxLayout(host);
    hl->setContentsMargins(16, 12, 16, 0);
    hl->addWidget(m_list);
    layout->addWidget(host, 1);

    if (canManage()) {
        m_create = pagekit::button(QStringLiteral("新建收集表单"), ButtonVariant::Filled, QStringLiteral("collectionCreateForm"));
        // A child of the page but in no layout, so it floats over the list. placeFloatingButton()
        // must therefore set its geometry.
        m_create->setParent(this);
        m_create->setIcon(collectionkit::buttonIcon(collectionkit::Icon::PostAdd, 20, 0xFFFFFFFF));
        m_create->setMinimumHeight(48);
        m_create->adjustSize();
        connect(m_create, &QPushButton::clicked, this, [this] { startDetached(createForm()); });
        // Its text in another language takes its own width.
        connect(LocaleScope::instance(), &LocaleScope::changed, this, &DataCollectionPage::placeFloatingButton,
                Qt::QueuedConnection);
        m_create->raise();
    }
    // rebuild() uses m_refresh, m_list and m_model without null checks, so it can run only after
    // they have been created.
    rebuild();
    startDetached(load());
}

DataCollectionPage::~DataCollectionPage() = default;

// Without a session the answer is no. The permission asked for depends on the domain, so a right
// to submit mine data gives nothing on the plant page.
bool DataCollectionPage::canSubmit() const
{
    return m_session && m_session->hasPermission(isPlant() ? QStringLiteral("plant.data.submit") : QStringLiteral("mine.data.submit"));
}

bool DataCollectionPage::canManage() const
{
    return m_session && m_session->hasPermission(isPlant() ? QStringLiteral("plant.form.manage") : QStringLiteral("mine.form.manage"));
}

// The forms of this page's domain, narrowed to the selected area, or those of every area when none
// is selected. Empty until an overview has been read.
QList<CollectionFormView> DataCollectionPage::forms() const
{
    QList<CollectionFormView> out;
    if (!m_overview) return out;
    for (const CollectionFormView &f : isPlant() ? m_overview->plantForms() : m_overview->mineForms())
        if (!m_selectedSiteId || f.siteId() == *m_selectedSiteId) out.append(f);
    return out;
}

// Once a history page has arrived, history is the only source, even when it is empty. Its request
// already names the domain, so only the area is filtered here; the overview's recent submissions
// are filtered by domain as well.
QList<CollectionSubmissionView> DataCollectionPage::submissions() const
{
    QList<CollectionSubmissionView> out;
    if (m_historyLoaded) {
        for (const CollectionSubmissionView &s : m_history)
            if (!m_selectedSiteId || s.siteId() == *m_selectedSiteId) out.append(s);
    } else if (m_overview) {
        for (const CollectionSubmissionView &s : m_overview->recentSubmissions())
            if (s.domain() == m_domain && (!m_selectedSiteId || s.siteId() == *m_selectedSiteId)) out.append(s);
    }
    return out;
}

// Compares calendar days in local time, not 24-hour spans. In a UTC+8 zone a record collected at
// 17:00 UTC counts for the following day. Only the submissions passed in are counted.
int DataCollectionPage::collectedToday(const QList<CollectionSubmissionView> &submissions, qint64 nowMicros)
{
    // Microseconds become milliseconds, the unit Qt expects.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000).toLocalTime().date();
    int count = 0;
    for (const CollectionSubmissionView &s : submissions)
        if (s.collectedAt().toLocalTime().date() == today) ++count;
    return count;
}

// Month and day are not padded, but hours and minutes are: the fifth of March at seven past eight
// in the morning gives "3/5 08:07".
QString DataCollectionPage::shortTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1/%2 %3").arg(local.date().month()).arg(local.date().day()).arg(local.toString(QStringLiteral("HH:mm")));
}

// Not a coroutine itself: it hands on the task of load(), so awaiting it waits for the overview
// and the history request.
QCoro::Task<> DataCollectionPage::reload()
{
    return load();
}

// Reads the overview and then the first history page. The first rebuild() replaces the forms with
// a progress row and removes an earlier error. The last one runs after success and failure alike,
// and clears the progress row in both cases.
QCoro::Task<> DataCollectionPage::load()
{
    m_loading = true;
    m_error.reset();
    rebuild();
    // Locals live in the coroutine frame and survive the page; members do not. After each
    // co_await, self must be tested before a member is touched.
    QPointer<DataCollectionPage> self(this);
    QPointer<ApiClient> api = m_api;
    try {
        // Thrown inside the try block so that a missing client ends in the same error card as a
        // failed request.
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const Json reply = co_await api->getJson(kOverviewPath);
        if (!self) co_return;
        m_overview = FieldOperationsOverview::fromJson(reply);
        // m_loading is still set, so the forms stay behind the progress row, while the summary
        // already counts the forms of the new overview.
        rebuild();
        co_await loadHistory(true);
    } catch (...) {
        // An overview from an earlier load is kept. After a failed reload the error card takes the
        // place of the forms, but the summary goes on using the old data.
        if (self) m_error = failureText(std::current_exception());
    }
    if (!self) co_return;
    m_loading = false;
    rebuild();
    // Emitted after a failed load too, so it marks the end of loading, not its success.
    Q_EMIT loaded();
}

// Appends the next page to m_history, or starts again from the first page when reset is true. The
// number of records already held serves as the offset: with 40 held the request asks for offset
// 40, and after a reset for offset 0. The list must therefore stay unfiltered; the area filter is
// applied only when submissions() reads it.
QCoro::Task<> DataCollectionPage::loadHistory(bool reset)
{
    // Two appends running at once would ask for the same offset and add the same records twice.
    if (m_loadingHistory) co_return;
    if (reset) {
        m_history.clear();
        // Sends submissions() back to the overview's recent records, so there is still something
        // to show if the first page fails.
        m_historyLoaded = false;
        m_hasMore = false;
    }
    // Set before the rebuild below, because moreButton() reads it to choose its busy look.
    m_loadingHistory = true;
    if (!reset) rebuild(); // the button shows that it works
    QPointer<DataCollectionPage> self(this);
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw ApiException(0, QStringLiteral("请先登录"));
        const QString path = QStringLiteral("/api/v1/field-operations/submissions?domain=%1&offset=%2&limit=%3")
                                 .arg(apipath::queryValue(m_domain))
                                 .arg(m_history.size())
                                 .arg(HistoryPageSize);
        const Json reply = co_await api->getJson(path);
        const CollectionSubmissionPageView page = CollectionSubmissionPageView::fromJson(reply);
        // Parsing needs only locals, so the check can wait until the members are about to change.
        if (!self) co_return;
        m_history.append(page.items());
        m_historyLoaded = true;
        m_hasMore = page.hasMore();
    } catch (...) {
        // A page that does not arrive changes nothing: the recent submissions or the pages
        // loaded before stay.
    }
    if (!self) co_return;
    m_loadingHistory = false;
    rebuild();
}

// Filters what is already loaded and sends no request. An empty optional selects all areas.
void DataCollectionPage::selectSite(std::optional<qint64> siteId)
{
    m_selectedSiteId = siteId;
    rebuild();
}

QCoro::Task<> DataCollectionPage::createForm()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_session) co_return;
    QPointer<DataCollectionPage> self(this);
    auto *page = new detail::CollectionFormBuilderPage(m_api, m_domain, m_session->dataAreas(), m_selectedSiteId);
    const QVariant result = co_await navigator->push(page);
    // The test of self comes first because the page may have gone while the builder was open. Any
    // result other than true leaves the list as it is, without a new request.
    if (!self || result != QVariant(true)) co_return;
    co_await load();
}

// The form is taken by value so that it lives in the coroutine frame. The card that started the
// call, and the copy held by its handler, can be discarded by a rebuild while this waits.
QCoro::Task<> DataCollectionPage::fill(CollectionFormView form)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    QPointer<DataCollectionPage> self(this);
    const QVariant result = co_await navigator->push(new detail::CollectionFillPage(m_api, std::move(form)));
    if (!self || result != QVariant(true)) co_return;
    // Reads the overview again so that the card's submission count and the records can include the
    // new entry.
    co_await load();
}

// Looks up the form by id among those of the current domain and area. With no match the detail
// page gets an empty optional. Nothing waits for a result here, so no reload follows, unlike after
// creating or filling.
void DataCollectionPage::openSubmission(const CollectionSubmissionView &submission)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    std::optional<CollectionFormView> form;
    for (const CollectionFormView &f : forms()) {
        if (f.id() == submission.formId()) {
            form = f;
            break;
        }
    }
    startDetached(navigator->push(new detail::CollectionSubmissionDetailPage(submission, std::move(form))));
}

void DataCollectionPage::openTargets()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    // Stays empty when no area is selected.
    std::optional<int> site;
    if (m_selectedSiteId) site = int(*m_selectedSiteId);
    startDetached(navigator->push(new AnnualTargetTasksPage(m_api, m_session, site)));
}

// Takes a fresh snapshot of the filtered lists and plans the rows from it. Row.index points into
// m_shownForms or m_shownSubmissions, so these lists and m_rows must be renewed together. For a
// mine page with one area, two forms, no records and no further pages, the plan is Summary,
// FormsHeader, Form 0, Form 1, SubmissionsHeader, NoSubmissions and Inset: seven rows, passed to
// the model as 0 to 6.
void DataCollectionPage::rebuild()
{
    m_refresh->setEnabled(!m_loading);
    m_shownForms = forms();
    m_shownSubmissions = submissions();
    m_rows.clear();
    m_rows.append({RowKind::Summary});
    const bool superAdmin = m_session && m_session->user() && m_session->user()->superAdmin;
    // A super admin sees the targets without holding the permission itself.
    if (isPlant() && (superAdmin || (m_session && m_session->hasPermission(QStringLiteral("plant.target.view")))))
        m_rows.append({RowKind::Targets});
    // With a single area there is nothing to choose. The check also ensures that a session exists,
    // which areaChips() relies on.
    if (m_session && m_session->dataAreas().size() > 1) m_rows.append({RowKind::Areas});
    m_rows.append({RowKind::FormsHeader});
    // The order matters: loading wins over an error, and an error over an empty list, so "no
    // forms" appears only after a load that succeeded or before the first one.
    if (m_loading) {
        m_rows.append({RowKind::Progress});
    } else if (m_error) {
        m_rows.append({RowKind::Error});
    } else if (m_shownForms.isEmpty()) {
        m_rows.append({RowKind::NoForms});
    } else {
        for (int i = 0; i < m_shownForms.size(); ++i) m_rows.append({RowKind::Form, i});
    }
    // Built whatever the state of the forms, so records already held stay readable during a reload
    // or after an error.
    m_rows.append({RowKind::SubmissionsHeader});
    if (m_shownSubmissions.isEmpty()) m_rows.append({RowKind::NoSubmissions});
    for (int i = 0; i < m_shownSubmissions.size(); ++i) m_rows.append({RowKind::Submission, i});
    if (m_hasMore) m_rows.append({RowKind::More});
    m_rows.append({RowKind::Inset});
    QList<int> indexes;
    for (int i = 0; i < m_rows.size(); ++i) indexes.append(i);
    // The model sees only row numbers, and these repeat from one rebuild to the next. Row 3 may
    // have been a progress row and now be a form, so cards kept under the old number would show
    // stale content.
    m_list->discardCards();
    m_model->setRows(indexes);
}

// Builds a new widget for one planned row; nothing is reused from an earlier call. A row outside
// the plan gives a null pointer.
QWidget *DataCollectionPage::makeRow(int row, int width)
{
    if (row < 0 || row >= m_rows.size()) return nullptr;
    const Row r = m_rows.at(row);
    QWidget *w = nullptr;
    switch (r.kind) {
    case RowKind::Summary: w = summary(); break;
    case RowKind::Targets: w = targetCard(); break;
    case RowKind::Areas: w = areaChips(); break;
    case RowKind::FormsHeader:
        w = new OpsSectionHeader(QStringLiteral("收集表单"), canManage()   ? QStringLiteral("可新建与调整表单")
                                                             : canSubmit() ? QStringLiteral("按岗位显示可填写表单")
                                                                           : QStringLiteral("只读查看表单结构与历史生产数据"));
        w->setObjectName(QStringLiteral("collectionFormsHeader"));
        break;
    case RowKind::Progress: {
        w = new QWidget;
        w->setObjectName(QStringLiteral("collectionFormsLoading"));
        auto *l = new QHBoxLayout(w);
        l->addWidget(new CircularProgressIndicator(28), 0, Qt::AlignCenter);
        break;
    }
    case RowKind::Error: w = errorCard(); break;
    case RowKind::Form: w = formCard(m_shownForms.at(r.index)); break;
    case RowKind::NoForms:
        w = collectionkit::messageCard(QStringLiteral("当前角色没有可用表单，或尚未创建收集表单。"), QStringLiteral("collectionNoForms"));
        break;
    case RowKind::SubmissionsHeader:
        // Depends on the same flag as submissions(), so the title matches the source of the
        // records below it. The number is that of the records shown after the area filter, not a
        // total held by the server.
        w = m_historyLoaded
                ? new OpsSectionHeader(
                      QStringLiteral("生产数据记录"),
                      TemplateText::fill(QStringLiteral("按权限范围分页加载，共已显示 %1 条"),
                                         m_shownSubmissions.size()))
                : new OpsSectionHeader(QStringLiteral("最近提交"),
                                       QStringLiteral("离线时显示最近缓存，联网后可查看全部历史"));
        w->setObjectName(QStringLiteral("collectionSubmissionsHeader"));
        break;
    case RowKind::Submission: w = submissionCard(m_shownSubmissions.at(r.index)); break;
    case RowKind::NoSubmissions:
        w = collectionkit::messageCard(QStringLiteral("暂时没有本权限范围内的提交记录。"), QStringLiteral("collectionNoSubmissions"));
        break;
    case RowKind::More: w = moreButton(); break;
    case RowKind::Inset:
        w = new QWidget;
        // The list's row gap is subtracted, so that gap and spacer together make kBottomInset.
        w->setFixedHeight(kBottomInset - LazyCardListView::RowGap);
        break;
    }
    // Wrapped text gets its height from its width, so the card needs its final width before it is
    // measured.
    if (w) w->setFixedWidth(width);
    return w;
}

QWidget *DataCollectionPage::summary()
{
    const QString title = isPlant() ? (canSubmit() ? QStringLiteral("选厂数据收集中心") : QStringLiteral("选厂数据生产数据中心"))
                                    : (canSubmit() ? QStringLiteral("矿山数据收集中心") : QStringLiteral("矿山数据生产数据中心"));
    // Prefers the client's clock and falls back to the system clock, whose milliseconds are
    // multiplied by 1000 because collectedToday() expects microseconds.
    const qint64 now = m_api ? m_api->options().clock->nowMicros() : QDateTime::currentMSecsSinceEpoch() * 1000;
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(iconLabel(KitIcons::Shape::FactCheck, 32, Theme::BrandBlue));
    QWidget *texts = pagekit::vbox(2);
    texts->layout()->addWidget(pagekit::text(title, 16, 800, Theme::Ink, QStringLiteral("collectionSummaryTitle")));
    // Both numbers come from the filtered snapshots, so they follow the selected area. Today's
    // count covers only the records loaded so far and can grow when further history pages arrive.
    texts->layout()->addWidget(pagekit::pieceLine({MixedText::raw(QString::number(m_shownForms.size())),
                                                  MixedText::ui(QStringLiteral(" 张表单 · 今日已收集 ")),
                                                  MixedText::count(collectedToday(m_shownSubmissions, now), QStringLiteral(" 条"))},
                                                 12, 400, Theme::Muted, QStringLiteral("collectionSummaryLine")));
    row->addWidget(texts, 1);
    if (canManage()) {
        auto *chip = new Chip(QStringLiteral("可配置"));
        chip->setObjectName(QStringLiteral("collectionConfigurable"));
        // The chip only states a right and has no action, so it is disabled to keep it from
        // reacting to clicks.
        chip->setEnabled(false);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionSummary"));
    card->setBackgroundColour(QColor(0xE8, 0xF3, 0xFF));
    return card;
}

// The whole card is the control; the chevron is a plain label without a handler.
QWidget *DataCollectionPage::targetCard()
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(collectionkit::icon(collectionkit::Icon::Target, 28, Theme::CautionAmber));
    QWidget *texts = pagekit::vbox(2);
    texts->layout()->addWidget(pagekit::text(QStringLiteral("年度生产目标任务"), 15, 700));
    Text *sub = pagekit::text(QStringLiteral("年度目标自动拆到月、固定周和日；填写、审核与管理分别授权"), 12, 400, Theme::Muted);
    sub->setWordWrap(true);
    texts->layout()->addWidget(sub);
    row->addWidget(texts, 1);
    row->addWidget(iconLabel(KitIcons::Shape::ChevronRight, 20, Theme::Muted));
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionTargetsCard"));
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, &DataCollectionPage::openTargets);
    return card;
}

QWidget *DataCollectionPage::areaChips()
{
    auto *chips = new AreaChipRow(m_session->dataAreas());
    chips->setObjectName(QStringLiteral("collectionAreas"));
    // The chips are created anew with each rebuild, so the current choice has to be put back.
    chips->setSelectedSiteId(m_selectedSiteId);
    // The row is rebuilt by the choice: change the selection after the click has ended.
    connect(chips, &AreaChipRow::selectionChanged, this,
            [this](std::optional<qint64> siteId) {
                // Having the page as context object drops the queued call if the page is destroyed
                // before it runs.
                QMetaObject::invokeMethod(this, [this, siteId] { selectSite(siteId); }, Qt::QueuedConnection);
            });
    return pagekit::chipStrip(chips);
}

QWidget *DataCollectionPage::formCard(const CollectionFormView &form)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(collectionkit::icon(collectionkit::Icon::Document, 26, Theme::BrandBlue), 0, Qt::AlignTop);
    QWidget *texts = pagekit::vbox(3);
    texts->layout()->addWidget(pagekit::raw(form.name(), 15, 700, Theme::Ink, QStringLiteral("formCardName")));
    // The flag is true for data and separators, and false for interface wording. A form of site A
    // with 12 fields, 3 submissions and version 2 reads "A · 12 个字段 · 已提交 3 次 · v2".
    texts->layout()->addWidget(pagekit::mixedLine({{form.siteName(), true},
                                                  {QStringLiteral(" · "), true},
                                                  {QString::number(form.fields().size()), true},
                                                  {QStringLiteral(" 个字段 · 已提交 "), false},
                                                  {QString::number(form.submissionCount()), true},
                                                  {QStringLiteral(" 次 · v"), false},
                                                  {QString::number(form.version()), true}},
                                                 12, 400, Theme::Muted, QStringLiteral("formCardLine")));
    // A description may be absent or present but empty; neither may add a blank line to the card.
    if (form.description() && !form.description()->isEmpty()) {
        RawText *description = pagekit::raw(*form.description(), 12, 400, Theme::Muted, QStringLiteral("formCardDescription"));
        ElideFilter::install(description, 2);
        texts->layout()->addWidget(description);
    }
    row->addWidget(texts, 1);
    // One answer decides both the sign and the behaviour: a chevron on a card that opens the form
    // for filling, or an eye on a card that does not react to taps.
    const bool submit = canSubmit();
    QWidget *trailing = submit ? static_cast<QWidget *>(iconLabel(KitIcons::Shape::ChevronRight, 20, Theme::Muted))
                               : collectionkit::icon(collectionkit::Icon::Eye, 20, Theme::Muted);
    trailing->setObjectName(submit ? QStringLiteral("formCardChevron") : QStringLiteral("formCardEye"));
    row->addWidget(trailing);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionFormCard_%1").arg(form.id()));
    if (submit) {
        card->setTappable(true);
        // Captures a copy, because the reference points into m_shownForms, which the next
        // rebuild() replaces.
        connect(card, &OpsCard::tapped, this, [this, form] { startDetached(fill(form)); });
    }
    return card;
}

QWidget *DataCollectionPage::submissionCard(const CollectionSubmissionView &submission)
{
    QWidget *body = pagekit::vbox(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(pagekit::raw(submission.formName(), 14, 700, Theme::Ink, QStringLiteral("submissionCardForm")), 1);
    first->addWidget(pagekit::raw(shortTime(submission.collectedAt()), 12, 400, Theme::Muted, QStringLiteral("submissionCardTime")));
    first->addWidget(iconLabel(KitIcons::Shape::ChevronRight, 16, Theme::Muted));
    // addLayout() is not part of QLayout, hence the cast. It holds only as long as pagekit::vbox()
    // uses a QVBoxLayout.
    static_cast<QVBoxLayout *>(body->layout())->addLayout(first);
    QStringList values;
    // Previews at most three values: of five, the first three in the container's order are shown
    // as "key: value", with two spaces between them.
    for (const auto &[key, value] : submission.values()) {
        if (values.size() == 3) break;
        values.append(key + QStringLiteral(": ") + jsonTextForm(value));
    }
    RawText *second = pagekit::raw(submission.siteName() + QStringLiteral(" · ") + submission.submittedByName() +
                                      QStringLiteral(" · ") + values.join(QStringLiteral("  ")),
                                  12, 400, Theme::Muted, QStringLiteral("submissionCardLine"));
    ElideFilter::install(second, 2);
    body->layout()->addWidget(second);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionSubmissionCard_%1").arg(submission.id()));
    card->setTappable(true);
    // The submission is copied into the handler for the same reason as the form in formCard().
    connect(card, &OpsCard::tapped, this, [this, submission] { openSubmission(submission); });
    return card;
}

QWidget *DataCollectionPage::errorCard()
{
    QWidget *body = pagekit::vbox(8);
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(AppIcons::Shape::CloudOff, 32, QColor(Theme::Muted)));
    body->layout()->addWidget(icon);
    // QLayout::setAlignment() finds the widget among the items already in the layout, so it must
    // follow addWidget().
    body->layout()->setAlignment(icon, Qt::AlignHCenter);
    RawText *text = pagekit::raw(m_error.value_or(QString()), 13, 400, Theme::Muted, QStringLiteral("collectionErrorText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    body->layout()->addWidget(text);
    QPushButton *retry = pagekit::button(QStringLiteral("重新加载"), ButtonVariant::Text, QStringLiteral("collectionRetry"));
    // load() clears the error before its first rebuild, so a click replaces this card with the
    // progress row.
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(reload()); });
    body->layout()->addWidget(retry);
    body->layout()->setAlignment(retry, Qt::AlignHCenter);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionErrorCard"));
    return card;
}

// The button never changes its own look. loadHistory(false) sets the flag and rebuilds, which
// replaces it with a disabled one showing progress, and the rebuild at the end brings back the
// active one if more pages remain.
QWidget *DataCollectionPage::moreButton()
{
    QPushButton *more = pagekit::button(m_loadingHistory ? QStringLiteral("正在加载") : QStringLiteral("继续加载历史数据"),
                                       ButtonVariant::Outlined, QStringLiteral("collectionMore"));
    if (m_loadingHistory) {
        more->setEnabled(false);
        ButtonProgress::show(more, 16, 2, QColor(Theme::BrandBlue));
    } else {
        more->setIcon(collectionkit::buttonIcon(collectionkit::Icon::Expand, 18, Theme::BrandBlue));
        connect(more, &QPushButton::clicked, this, [this] { startDetached(loadHistory(false)); });
    }
    return more;
}

// Puts the button 20 from the right and bottom edges, at least 48 high. On a page of 400 by 700
// with a size hint of 160 by 40, the size becomes 160 by 48 and the position x = 400 - 160 - 20 =
// 220, y = 700 - 48 - 20 = 632.
void DataCollectionPage::placeFloatingButton()
{
    // The button exists only for users who could manage forms when the page was built.
    if (!m_create) return;
    m_create->adjustSize();
    const QSize size = m_create->sizeHint().expandedTo(QSize(0, 48));
    m_create->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
    m_create->raise();
}

void DataCollectionPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the floating button, so it has to follow each size change here; the first
    // resize also gives it its first position.
    placeFloatingButton();
}

} // namespace tavik
