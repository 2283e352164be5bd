#include "widgets/lazy_card_list_view.h"

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

namespace tavik {

namespace {

// Rows as tall as their cards (or the estimate), nothing painted: the cards draw themselves.
class CardDelegate : public QStyledItemDelegate {
public:
    explicit CardDelegate(LazyCardListView *view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(m_view->viewport()->width(), m_view->rowHeight(index.row()) + LazyCardListView::RowGap);
    }
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override {}

private:
    LazyCardListView *m_view;
};

} // namespace

LazyCardListView::LazyCardListView(CardFactory factory, QWidget *parent) : QListView(parent), m_factory(std::move(factory))
{
    setItemDelegate(new CardDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    verticalScrollBar()->setSingleStep(24);
    setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
}

int LazyCardListView::cardWidth() const
{
    return std::max(200, viewport()->width());
}

QWidget *LazyCardListView::card(int row) const
{
    return m_cards.value(row).data();
}

int LazyCardListView::builtCount() const
{
    int n = 0;
    for (const QPointer<QWidget> &c : m_cards)
        if (c) ++n;
    return n;
}

int LazyCardListView::rowHeight(int row) const
{
    QWidget *c = card(row);
    if (!c) return EstimatedRowHeight;
    const int w = cardWidth();
    return c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height();
}

QWidget *LazyCardListView::build(int row)
{
    if (QWidget *existing = card(row)) return existing;
    if (!model() || row < 0 || row >= model()->rowCount()) return nullptr;
    QWidget *c = m_factory(row, cardWidth());
    if (!c) return nullptr;
    m_cards.insert(row, c);
    // The view places and owns the card; the row's height follows the card's.
    setIndexWidget(model()->index(row, 0), c);
    return c;
}

QWidget *LazyCardListView::showRow(int row)
{
    QWidget *c = build(row);
    if (!c) return nullptr;
    doItemsLayout();
    scrollTo(model()->index(row, 0), QAbstractItemView::PositionAtTop);
    buildVisible();
    return card(row);
}

void LazyCardListView::rebuildRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount()) return;
    const bool wasBuilt = card(row) != nullptr;
    m_cards.remove(row);
    const int y = verticalScrollBar()->value();
    if (wasBuilt) {
        QWidget *c = m_factory(row, cardWidth());
        m_cards.insert(row, c);
        setIndexWidget(model()->index(row, 0), c); // the old card is deleted
        doItemsLayout();
        verticalScrollBar()->setValue(y);
    }
}

void LazyCardListView::buildVisible()
{
    m_buildQueued = false;
    if (!model() || !isVisible()) return;
    const int rows = model()->rowCount();
    bool built = false;
    const int bottom = viewport()->height();
    const QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
    int row = first.isValid() ? first.row() : 0;
    for (; row < rows; ++row) {
        const QRect r = visualRect(model()->index(row, 0));
        if (r.isValid() && r.top() > bottom) break;
        if (!card(row)) {
            build(row);
            built = true;
        }
    }
    if (built) {
        doItemsLayout();
        // Built cards may be shorter than the estimate, which brings further rows into view.
        scheduleBuild();
    }
}

void LazyCardListView::scheduleBuild()
{
    if (m_buildQueued) return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] { buildVisible(); });
}

void LazyCardListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (m_builtWidth != cardWidth()) {
        m_builtWidth = cardWidth();
        doItemsLayout();
    }
    scheduleBuild();
}

void LazyCardListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleBuild();
}

void LazyCardListView::reset()
{
    m_cards.clear(); // the view deletes the index widgets
    QListView::reset();
    scheduleBuild();
}

void LazyCardListView::updateGeometries()
{
    QListView::updateGeometries();
    scheduleBuild();
}

} // namespace tavik
