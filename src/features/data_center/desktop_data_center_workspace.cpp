#include "features/data_center/desktop_data_center_workspace.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "features/data_center/data_center_messages.h"
#include "features/data_center/excel_workspace.h"
#include "features/data_center/visualization_workspace.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/app_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_status_pill.h"
#include "widgets/sync_status_bar.h"

#include "widgets/focus_return.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QColor kPageBackground(0xF4, 0xF7, 0xF6);
const QColor kRule(0xD9, 0xE5, 0xEE);
const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kAmber(0xE9, 0x9A, 0x2E);

// The white header band with its bottom rule.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), kRule);
    }
};

bool hasSheet(const DataCenterController &c)
{
    return c.workspace && c.workspace->table() && c.workspace->masterSheet();
}

} // namespace

DesktopDataCenterWorkspace::DesktopDataCenterWorkspace(ApiClient *api, SessionController *session,
                                                       DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_controller(controller)
{
    setObjectName(QStringLiteral("desktopDataCenterWorkspace"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header());

    auto *bodyArea = new QWidget;
    m_stack = new QStackedLayout(bodyArea);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_spinnerLayer = new QWidget;
    m_spinnerLayer->setObjectName(QStringLiteral("dataCenterSpinner"));
    m_spinnerLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinnerLayout = new QVBoxLayout(m_spinnerLayer);
    spinnerLayout->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinnerLayer);
    layout->addWidget(bodyArea, 1);

    if (controller) connect(controller, &DataCenterController::changed, this, &DesktopDataCenterWorkspace::rebuild);
    // The pill follows the client as the navigation pane's badge does.
    if (api) connect(api, &ApiClient::changed, this, &DesktopDataCenterWorkspace::updatePill);
    rebuild();
    // The controller keeps its own failures in its state.
    if (controller) startDetached(controller->initialize());
}

QWidget *DesktopDataCenterWorkspace::header()
{
    auto *band = new HeaderBand;
    band->setObjectName(QStringLiteral("dataCenterHeader"));
    band->setFixedHeight(76);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(22, 0, 22, 1);
    row->setSpacing(12);

    m_modeTile = new QLabel;
    m_modeTile->setObjectName(QStringLiteral("dataCenterModeTile"));
    m_modeTile->setFixedSize(44, 44);
    m_modeTile->setAlignment(Qt::AlignCenter);
    m_modeTile->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 12px;"));
    row->addWidget(m_modeTile);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    m_scope = new RawText;
    m_scope->setObjectName(QStringLiteral("dataCenterTitleScope"));
    m_view = new Text;
    m_view->setObjectName(QStringLiteral("dataCenterTitleView"));
    for (QLabel *l : {static_cast<QLabel *>(m_scope), static_cast<QLabel *>(m_view)})
        l->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 900; color: #13263A;"));
    ElideFilter::install(m_scope); // a long scope name gives way, the view name stays
    titleRow->addWidget(m_scope, 1000); // up to its text's width (set with the text)
    titleRow->addWidget(m_view, 0);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_subtitle = new MixedText;
    m_subtitle->setObjectName(QStringLiteral("dataCenterSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 11px; color: #65798D;"));
    m_subtitle->setWordWrap(true); // a long site name wraps instead of being cut
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    m_pill = new OpsStatusPill(QStringLiteral("数据已同步"), kBlue);
    m_pill->setObjectName(QStringLiteral("dataCenterSyncPill"));
    row->addWidget(m_pill);

    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("dataCenterRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(AppIcons::icon(AppIcons::Shape::Sync, 22, QColor(0x13, 0x26, 0x3A)));
    m_refresh->setIconSize(QSize(22, 22));
    Tooltip::set(m_refresh, QStringLiteral("刷新"));
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // The controller reports its own failures in its state.
        if (m_controller) startDetached(m_controller->refresh());
    });
    row->addWidget(m_refresh);
    return band;
}

QWidget *DesktopDataCenterWorkspace::makeBody() const
{
    using detail::CenteredMessage;
    using detail::DataCenterIcon;
    if (!m_controller) return new QWidget;
    if (m_controller->mode == DataCenterDisplayMode::visualization)
        return new detail::VisualizationWorkspace(m_api, m_controller);
    if (!hasSheet(*m_controller)) {
        auto *empty = new CenteredMessage(DataCenterIcon::tableView, QStringLiteral("当前车间还没有智能总表"),
                                          QStringLiteral("在左侧新建第一张收集表后，系统会同时创建该车间唯一的智能总表。"));
        empty->setObjectName(QStringLiteral("dataCenterNoSheet"));
        return empty;
    }
    return new detail::ExcelWorkspace(m_controller);
}

void DesktopDataCenterWorkspace::rebuild()
{
    if (!m_controller) return;
    const DataCenterController &c = *m_controller;
    const bool excel = c.mode == DataCenterDisplayMode::excel;
    m_modeTile->setPixmap(detail::dataCenterIcon(excel ? detail::DataCenterIcon::tableChart
                                                       : detail::DataCenterIcon::dashboard,
                                                 24, kBlue));
    m_scope->setText(c.scopeName() + QStringLiteral(" · "));
    m_scope->ensurePolished();
    m_scope->setMaximumWidth(m_scope->fontMetrics().horizontalAdvance(m_scope->text()) + 4);
    m_view->setText(excel ? QStringLiteral("智能总表") : QStringLiteral("综合可视化"));
    m_subtitle->setPieces({MixedText::raw(c.siteName() + QStringLiteral(" · ")), MixedText::ui(c.domainLabel()),
                           MixedText::raw(QStringLiteral(" · ") + c.dateText())});
    updatePill();
    m_refresh->setEnabled(!c.loading);

    const int key = excel ? 2 + (hasSheet(c) ? 1 : 0) : 0; // the dashboard follows the sheet itself
    if (key != m_bodyKey || !m_body) {
        m_bodyKey = key;
        // The body that goes held the focus (its button switched the view): the new one takes it,
        // at its grid or else its first control.
        QWidget *focus = QApplication::focusWidget();
        // A body between two grids (while the sheet reloads) passes the focus and the cell on.
        if (m_body && focus && m_body->isAncestorOf(focus)) m_bodyHadFocus = true;
        else if (focus && focus != m_refresh && (focus->focusPolicy() & Qt::TabFocus)) m_bodyHadFocus = false;
        if (auto *sheet = qobject_cast<detail::ExcelWorkspace *>(m_body)) {
            const QModelIndex current = sheet->grid()->currentIndex();
            const DataCenterPeriodRow *row = current.isValid() ? sheet->model()->periodRow(current.row()) : nullptr;
            m_keptRow = row ? row->key() : QString();
            m_keptColumn = current.column();
        }
        if (m_body) {
            m_stack->removeWidget(m_body);
            m_body->deleteLater();
        }
        m_body = makeBody();
        m_stack->insertWidget(0, m_body);
        // Shown now rather than one event-loop pass later, so that the focus given below rests
        // on a shown control and Tab walks from it.
        m_body->show();
        // A body made anew joins the end of the window's Tab chain: its controls take the place
        // after the header's, in their own order, so that Tab and Shift+Tab cross it as before.
        QList<QWidget *> controls;
        for (QWidget *w = m_body->nextInFocusChain(); w && w != m_body && m_body->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus) controls << w;
        QWidget *previous = m_refresh;
        for (QWidget *w : std::as_const(controls)) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
        if (auto *sheet = qobject_cast<detail::ExcelWorkspace *>(m_body); sheet && !m_keptRow.isEmpty()) {
            for (int r = 0; r < sheet->model()->rowCount(); ++r)
                if (const DataCenterPeriodRow *row = sheet->model()->periodRow(r); row && row->key() == m_keptRow) {
                    const QModelIndex index = sheet->model()->index(r, std::max(0, m_keptColumn));
                    sheet->grid()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                    QPointer<QTableView> grid = sheet->grid();
                    // Once laid out, the row the user worked on is in view.
                    QTimer::singleShot(0, grid, [grid, index] {
                        if (grid && index.isValid()) grid->scrollTo(index);
                    });
                    break;
                }
            m_keptRow.clear();
        }
        if (m_bodyHadFocus) {
            QWidget *take = nullptr;
            if (auto *sheet = qobject_cast<detail::ExcelWorkspace *>(m_body)) take = sheet->grid();
            for (QWidget *w = m_body; !take && (w = w->nextInFocusChain()) && w != m_body;)
                if (m_body->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                    focusreturn::shownInWindow(w))
                    take = w;
            if (take) {
                take->setFocus(Qt::OtherFocusReason);
                m_bodyHadFocus = false;
            }
        }
    }
    m_spinnerLayer->setVisible(c.loading && !c.workspace);
    m_spinnerLayer->raise();
}

void DesktopDataCenterWorkspace::updatePill()
{
    // The state of the navigation pane's badge: online, queued writes are counted until they
    // are sent, in the sync bar's words.
    const detail::DataCenterSyncState sync = detail::DataCenterSyncState::of(m_api);
    // A failed write is named first, as on the strip.
    if (sync.failed > 0) m_pill->setLabel(SyncStatusBar::countLabelFor(sync.pending, sync.failed));
    else if (sync.offline) m_pill->setLabel(QStringLiteral("离线数据"));
    else if (sync.pending > 0) m_pill->setLabel(SyncStatusBar::messageFor(false, false, sync.pending, 0));
    else m_pill->setLabel(QStringLiteral("数据已同步"));
    m_pill->setColour(sync.failed > 0 ? QColor::fromRgb(SyncStatusBar::FailedColour) : sync.offline ? kAmber : kBlue);
}

void DesktopDataCenterWorkspace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kPageBackground);
}

} // namespace tavik
