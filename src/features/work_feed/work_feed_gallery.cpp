/*
 * Shows a post's pictures one at a time over the whole window. open() builds the overlay and
 * presents it, and show() also waits until it closes. Buttons, arrow keys and swipes end in
 * setCurrentIndex(), which clamps the index, has page() build the view if needed and updates the
 * counter and arrows. Views are built on first display, so m_pages begins with empty placeholders
 * and m_views with nulls. Swipes are read in eventFilter(), which page() installs on each view it
 * builds.
 */
#include "features/work_feed/work_feed_gallery.h"

#include "core/api/api_client.h"
#include "features/work_feed/work_feed_rules.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/line_icon.h"
#include "widgets/network_image_view.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>


#include <algorithm>

namespace tavik::detail {

namespace {

QToolButton *roundButton(QWidget *parent, const QString &name, const LineIconDrawing &draw, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(lineIcon(draw, 22));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // The 22 pixel icon plus 9 of padding on both sides gives 40, so a radius of 20 makes a
    // circle.
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,38); border-radius: 20px; padding: 9px; }"));
    Tooltip::set(b, tip);
    return b;
}

LineIconDrawing chevron(bool right)
{
    return [right](QPainter &p) {
        setLinePen(p, Qt::white, 2.2);
        p.drawPath(right ? linePath({{9, 5}, {16, 12}, {9, 19}}) : linePath({{15, 5}, {8, 12}, {15, 19}}));
    };
}

} // namespace

WorkFeedGallery::WorkFeedGallery(QWidget *window, ApiClient *api, const QStringList &addresses, int index)
    : WindowOverlay(window), m_api(api), m_addresses(addresses), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("workFeedGallery"));
    TranslatedProperty::bind(this, "accessibleName", QStringLiteral("图片"));
    m_pages->setObjectName(QStringLiteral("galleryPages"));
    // Each address gets an empty slot and a null view at once, so an index means the same in
    // m_addresses, m_pages and m_views before any picture is loaded.
    for (int i = 0; i < m_addresses.size(); ++i) {
        auto *slot = new QWidget;
        m_pages->addWidget(slot);
        m_views.append(nullptr);
    }
    m_close = roundButton(this, QStringLiteral("galleryClose"),
                          [](QPainter &p) {
                              setLinePen(p, Qt::white, 2.0);
                              p.drawLine(QPointF(6, 6), QPointF(18, 18));
                              p.drawLine(QPointF(18, 6), QPointF(6, 18));
                          },
                          QStringLiteral("关闭"));
    connect(m_close, &QToolButton::clicked, this, &WorkFeedGallery::dismiss);
    m_previous = roundButton(this, QStringLiteral("galleryPrevious"), chevron(false), QStringLiteral("上一张"));
    m_next = roundButton(this, QStringLiteral("galleryNext"), chevron(true), QStringLiteral("下一张"));
    connect(m_previous, &QToolButton::clicked, this, [this] { setCurrentIndex(m_index - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setCurrentIndex(m_index + 1); });
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("galleryCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,38); border-radius: 11px; padding: 3px 10px;"));
    Theme::setTextSize(m_counter, 13, 600);

    // Comes last because it uses the page stack, both arrow buttons and the counter made above.
    setCurrentIndex(index);
}

WorkFeedGallery *WorkFeedGallery::open(QWidget *anchor, ApiClient *api, const QStringList &addresses, int index)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window || addresses.isEmpty()) return nullptr;
    auto *gallery = new WorkFeedGallery(window, api, addresses, index);
    present(gallery);
    return gallery;
}

QCoro::Task<> WorkFeedGallery::show(QWidget *anchor, ApiClient *api, QStringList addresses, int index)
{
    co_await untilClosed(open(anchor, api, addresses, index));
}

// Returns the view for an index, building it on first use and handing out the same one later. The
// index must lie within m_addresses, which setCurrentIndex() ensures by clamping.
NetworkImageView *WorkFeedGallery::page(int index)
{
    if (NetworkImageView *view = m_views.at(index)) return view;
    auto *view = new NetworkImageView;
    view->setObjectName(QStringLiteral("galleryImage_%1").arg(index));
    view->setFit(NetworkImageView::Fit::Contain);
    view->setZoomEnabled(true, MaxZoom);
    view->setPlaceInSeries(index, int(m_addresses.size()));
    view->installEventFilter(this);
    const std::optional<QUrl> address =
        workfeed::imageAddress(m_addresses.at(index), m_api ? m_api->baseUrl() : QString());
    view->setUrl(address ? address->toString(QUrl::FullyEncoded) : QString(), m_api);
    QWidget *slot = m_pages->widget(index);
    // The view goes in at `index`, which pushes the slot to index + 1; removing the slot then
    // brings the later pages back to their places. removeWidget() does not delete the slot, so
    // that is done separately.
    m_pages->insertWidget(index, view);
    m_pages->removeWidget(slot);
    slot->deleteLater();
    m_views[index] = view;
    return view;
}

NetworkImageView *WorkFeedGallery::currentView() const
{
    return m_views.value(m_index);
}

void WorkFeedGallery::setCurrentIndex(int index)
{
    if (m_addresses.isEmpty()) return;
    // Requests out of range stay on the nearest page: with 3 images, index 5 becomes 2, the
    // counter reads "3 / 3" and the next button hides.
    m_index = std::clamp(index, 0, int(m_addresses.size()) - 1);
    m_pages->setCurrentWidget(page(m_index));
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_addresses.size()));
    m_counter->adjustSize();
    m_previous->setVisible(m_index > 0);
    m_next->setVisible(m_index < m_addresses.size() - 1);
    // The counter's width may have changed, so the controls are placed anew. The handler ignores
    // its event, which is why null can be passed.
    resizeEvent(nullptr);
}

bool WorkFeedGallery::eventFilter(QObject *watched, QEvent *event)
{
    auto *view = qobject_cast<NetworkImageView *>(watched);
    if (view && view == currentView()) {
        // A horizontal swipe turns the page while the picture is not zoomed (zoomed, it pans).
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease && view->scale() <= 1.0) {
            const QPoint delta = static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressAt;
            // Pressing at x 300 and releasing at 230 gives -70: at least 60 and more than the
            // vertical movement, so the page turns; being negative, it leads to the next picture.
            if (std::abs(delta.x()) >= SwipeDistance && std::abs(delta.x()) > std::abs(delta.y())) {
                setCurrentIndex(m_index + (delta.x() < 0 ? 1 : -1));
                return true;
            }
        }
    }
    return WindowOverlay::eventFilter(watched, event);
}

void WorkFeedGallery::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(m_index - 1);
        break;
    case Qt::Key_Right:
        setCurrentIndex(m_index + 1);
        break;
    default:
        WindowOverlay::keyPressEvent(event); // Escape closes
        // Leaves before accept(), so the base class's decision on the event stands.
        return;
    }
    event->accept();
}

void WorkFeedGallery::resizeEvent(QResizeEvent *)
{
    m_pages->setGeometry(rect());
    m_close->adjustSize();
    m_close->move(width() - m_close->width() - 14, 14);
    m_previous->adjustSize();
    m_next->adjustSize();
    m_previous->move(14, (height() - m_previous->height()) / 2);
    m_next->move(width() - m_next->width() - 14, (height() - m_next->height()) / 2);
    m_counter->move((width() - m_counter->width()) / 2, height() - m_counter->height() - 18);
    // The controls are siblings of the page stack, which fills the whole overlay, so they are
    // raised to stay above it.
    m_close->raise();
    m_previous->raise();
    m_next->raise();
    m_counter->raise();
}

} // namespace tavik::detail
