/*
 * Shows the client's offline and sync state as a coloured strip that opens the sync centre. The
 * client's and the session's change signals lead to refresh(), which reads the flags and counts,
 * asks messageFor() and colourFor() for text and fill, and hides the strip when the text is empty.
 * A click or a key starts showSyncCenter(), which awaits the opener set by the page and uses
 * m_opening to keep a second start out until the centre is shown.
 */
#include "widgets/sync_status_bar.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "l10n/ui/text.h"
#include "widgets/app_icons.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tavik {

namespace {

constexpr int IconSize = 17;

// A small white spinning arc.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
    {
        setFixedSize(IconSize, IconSize);
        m_turn->setStartValue(0);
        m_turn->setEndValue(360);
        m_turn->setDuration(900);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toInt();
            update();
        });
    }

protected:
    // The endless animation runs only while the spinner is shown, so a hidden one causes no
    // repaints.
    void showEvent(QShowEvent *) override { m_turn->start(); }
    void hideEvent(QHideEvent *) override { m_turn->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // Angles count in sixteenths of a degree, anticlockwise when positive. The negated start
        // therefore turns the arc clockwise: at 90 degrees it starts at -1440 and spans 4320,
        // three quarters of a circle.
        p.drawArc(box, -m_angle * 16, 270 * 16);
    }

private:
    QVariantAnimation *m_turn;
    int m_angle = 0;
};

} // namespace

SyncStatusBar::SyncStatusBar(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    setObjectName(QStringLiteral("syncStatusBar"));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab only; a click opens the centre without moving the focus here.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 10, 7);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("syncStatusIcon"));
    m_icon->setFixedSize(IconSize, IconSize);
    m_spinner = new Spinner(this);
    m_spinner->setObjectName(QStringLiteral("syncStatusSpinner"));
    m_text = new Text(this);
    m_text->setObjectName(QStringLiteral("syncStatusText"));
    Theme::setTextSize(m_text, 12);
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    ElideFilter::install(m_text); // one line, cut with an ellipsis in a narrow pane
    m_chevron = new QLabel(this);
    m_chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, IconSize, Qt::white));
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addWidget(m_text, 1);
    row->addWidget(m_chevron);

    if (api) connect(api, &ApiClient::changed, this, &SyncStatusBar::refresh);
    if (session) connect(session, &SessionController::changed, this, &SyncStatusBar::refresh);
    refresh();
}

// The order of the tests is the priority: a running sync, then failures, then offline, then
// waiting items. Offline with 3 waiting and 2 failed reports the 2 failures; offline with nothing
// waiting still gives a text, with a count of 0.
QString SyncStatusBar::messageFor(bool offline, bool syncing, qint64 pendingCount, qint64 failedCount)
{
    if (!offline && !syncing && pendingCount == 0 && failedCount == 0) return {};
    if (syncing) return QStringLiteral("正在同步离线数据…");
    if (failedCount > 0) return TemplateText::fill(QStringLiteral("%1 项同步失败，点击处理"), failedCount);
    if (offline) return TemplateText::fill(QStringLiteral("离线模式 · %1 项等待联网同步"), pendingCount);
    return TemplateText::fill(QStringLiteral("%1 项数据等待同步"), pendingCount);
}

// Only one count is named: 3 waiting and 2 failed give the label for the 2 failed.
QString SyncStatusBar::countLabelFor(qint64 pendingCount, qint64 failedCount)
{
    if (failedCount > 0) return TemplateText::fill(QStringLiteral("%1 项同步失败"), failedCount);
    if (pendingCount > 0) return TemplateText::fill(QStringLiteral("%1 项待同步"), pendingCount);
    return {};
}

// A running sync plays no part here, so with failed items the strip is red even while its text
// says that it is syncing.
QColor SyncStatusBar::colourFor(bool offline, qint64 failedCount)
{
    if (failedCount > 0) return QColor::fromRgb(FailedColour);
    if (offline) return QColor::fromRgb(OfflineColour);
    return QColor::fromRgb(PendingColour);
}

QString SyncStatusBar::message() const
{
    return m_text->source();
}

bool SyncStatusBar::showsSpinner() const
{
    // refresh() leaves the spinner's own flag as it was when it hides the strip, hence the test of
    // m_hasReport. isHidden() reads that flag alone, so the answer does not depend on the window
    // being on screen.
    return m_hasReport && !m_spinner->isHidden();
}

void SyncStatusBar::refresh()
{
    // m_api is a QPointer, so this also covers a client that has been destroyed since.
    if (!m_api) {
        m_hasReport = false;
        setVisible(false);
        return;
    }
    const bool offline = m_api->isOffline();
    const bool syncing = m_api->isSyncing();
    const QString text = messageFor(offline, syncing, m_api->pendingCount(), m_api->failedCount());
    m_hasReport = !text.isEmpty();
    if (!m_hasReport) {
        setVisible(false);
        return;
    }
    // Each change of the client comes here; the bar's fill is drawn again when its colour changes.
    const QColor colour = colourFor(offline, m_api->failedCount());
    // m_colour starts out invalid, so the first report always counts as a change.
    const bool recolour = colour != m_colour;
    m_colour = colour;
    m_text->setText(text);
    m_spinner->setVisible(syncing);
    m_icon->setVisible(!syncing);
    m_icon->setPixmap(AppIcons::pixmap(offline ? AppIcons::Shape::CloudOff : AppIcons::Shape::CloudUpload, IconSize,
                                       Qt::white));
    setVisible(true);
    if (recolour) update();
}

void SyncStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_colour);
}

void SyncStatusBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        startDetached(showSyncCenter());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SyncStatusBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        startDetached(showSyncCenter());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> SyncStatusBar::showSyncCenter()
{
    // A second click before the centre is shown ends here, as does one without a client or an
    // opener.
    if (m_opening || !m_api || !m_openCentre) co_return;
    m_opening = true;
    QPointer<SyncStatusBar> self(this);
    // The centre reports nothing of its own; a failed read leaves it closed.
    // Made outside the co_await expression: GCC 12 destroys captures of a lambda written
    // inside one twice.
    std::function<void()> opened = [self] {
        if (!self) return;
        self->m_opening = false;
        Q_EMIT self->syncCentreOpened();
    };
    // The copy keeps the callable alive if the strip is destroyed or given another opener during
    // the await.
    const CentreOpener openCentre = m_openCentre;
    co_await openCentre(this, m_api, m_session, std::move(opened));
    // Covers an opener that completes without having called the callback; otherwise later clicks
    // would be ignored.
    if (self) self->m_opening = false;
}

} // namespace tavik
