#include "widgets/lazy_card_list_view.h"

#include "widgets/focus_carry.h"
#include "widgets/index_list_model.h"
#include "widgets/tap_accessible.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace tavik {

namespace {
const char *const kRecordProperty = "lazyCardRecord";
const char *const kWidthProperty = "lazyCardWidth"; // the width the card was made for
const char *const kKeyProperty = "lazyCardKey";     // the lasting id of the card's record
} // namespace

// Rows as tall as their cards (or the estimate), nothing painted: the cards draw themselves.
// Cards the view releases go back to the view for reuse instead of being deleted.
class CardDelegate : public QStyledItemDelegate {
public:
    explicit CardDelegate(LazyCardListView *view) : QStyledItemDelegate(view), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(m_view->viewport()->width(), m_view->rowHeight(index.row()) + LazyCardListView::RowGap);
    }
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const override {}
    // The card keeps its own height; the row's last RowGap pixels stay free between cards.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        editor->setGeometry(option.rect.adjusted(0, 0, 0, -LazyCardListView::RowGap));
    }
    void destroyEditor(QWidget *editor, const QModelIndex &) const override { m_view->recycle(editor); }

private:
    LazyCardListView *m_view;
};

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
    // A transparent ground through the palette: a style sheet of its own would re-polish every
    // card the view takes back after a reset. The delegate paints no item background.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
}

void LazyCardListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (auto *rows = qobject_cast<IndexListModel *>(model)) {
        const QPointer<LazyCardListView> self(this);
        rows->setFallbackText([self](int row) {
            QWidget *c = self ? self->card(row) : nullptr;
            return c ? TapAccessible::shownText(c) : QString();
        });
    }
}

int LazyCardListView::rowHolding(const QWidget *w) const
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it.value() && (it.value() == w || it.value()->isAncestorOf(w))) return it.key();
    return -1;
}

bool LazyCardListView::focusRow(int row)
{
    QWidget *c = showRow(row);
    if (!c) return false;
    // The card itself when it takes the focus, else its first control that does.
    QWidget *target = c->focusPolicy() & Qt::TabFocus ? c : nullptr;
    for (QWidget *w = c->nextInFocusChain(); !target && w != c && c->isAncestorOf(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(c) && w->isEnabled()) target = w;
    if (!target) return false;
    target->setFocus(Qt::TabFocusReason);
    return true;
}

bool LazyCardListView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int step = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
        auto *w = qobject_cast<QWidget *>(watched);
        // A field that moves its own cursor with the arrows keeps them.
        if (step != 0 && w && key->modifiers() == Qt::NoModifier && w->focusPolicy() != Qt::NoFocus &&
            !w->testAttribute(Qt::WA_InputMethodEnabled) && !w->inherits("QComboBox") &&
            !w->inherits("QAbstractSpinBox") && !w->inherits("QAbstractSlider")) {
            const int row = rowHolding(w);
            if (row >= 0 && model() && row + step >= 0 && row + step < model()->rowCount()) {
                focusRow(row + step);
                return true;
            }
        }
    }
    return QListView::eventFilter(watched, event);
}

int LazyCardListView::cardWidth() const
{
    return std::max(200, viewport()->width());
}

QWidget *LazyCardListView::card(int row) const
{
    const auto it = m_cards.constFind(row);
    return it == m_cards.cend() ? nullptr : it->data();
}

int LazyCardListView::builtCount() const
{
    int n = 0;
    for (const QPointer<QWidget> &c : m_cards)
        if (c) ++n;
    return n;
}

int LazyCardListView::heightOf(const QWidget *card) const
{
    const int w = cardWidth();
    return card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
}

int LazyCardListView::rowHeight(int row) const
{
    if (QWidget *c = card(row)) return heightOf(c);
    // A row whose card was kept through the last reset has its height before it is built again.
    return m_keptHeights.value(row, EstimatedRowHeight);
}

void LazyCardListView::noteKeptHeights()
{
    m_keptHeights.clear();
    if (m_spares.isEmpty() || !model()) return;
    auto keep = [this](int row, int record) {
        const QPointer<QWidget> spare = m_spares.value(record);
        if (spare && spare->property(kWidthProperty).toInt() == cardWidth()) m_keptHeights.insert(row, heightOf(spare));
    };
    if (const auto *rows = qobject_cast<const IndexListModel *>(model())) {
        const QList<int> &records = rows->rows();
        for (int row = 0; row < records.size(); ++row)
            if (m_spares.contains(records.at(row))) keep(row, records.at(row));
        return;
    }
    const int rows = model()->rowCount();
    for (int row = 0; row < rows; ++row) {
        const int record = recordOf(row);
        if (record >= 0 && m_spares.contains(record)) keep(row, record);
    }
}

int LazyCardListView::recordOf(int row) const
{
    const QVariant record = model()->index(row, 0).data(IndexListModel::RecordIndexRole);
    return record.isValid() ? record.toInt() : -1;
}

QWidget *LazyCardListView::build(int row)
{
    if (QWidget *existing = card(row)) return existing;
    if (!model() || row < 0 || row >= model()->rowCount()) return nullptr;
    const int record = recordOf(row);
    QWidget *c = record >= 0 ? m_spares.take(record).data() : nullptr;
    if (!c || c->property(kWidthProperty).toInt() != cardWidth()) {
        if (c) c->deleteLater();
        c = m_factory(row, cardWidth());
    }
    if (!c) return nullptr;
    c->setProperty(kRecordProperty, record);
    c->setProperty(kWidthProperty, cardWidth());
    c->setProperty(kKeyProperty, model()->index(row, 0).data(IndexListModel::RecordKeyRole));
    m_cards.insert(row, c);
    // The view places and owns the card; the row's height follows the card's.
    setIndexWidget(model()->index(row, 0), c);
    c->show();
    watchKeys(c);
    return c;
}

void LazyCardListView::watchKeys(QWidget *card)
{
    if (card->property("lazyCardKeys").toBool()) return;
    card->setProperty("lazyCardKeys", true);
    card->installEventFilter(this);
    for (QWidget *w : card->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus) w->installEventFilter(this);
}

void LazyCardListView::recycle(QWidget *card)
{
    if (!card) return;
    card->hide();
    const QVariant record = card->property(kRecordProperty);
    if (!record.isValid() || record.toInt() < 0 || m_spares.contains(record.toInt())) {
        card->deleteLater();
        return;
    }
    m_spares.insert(record.toInt(), card);
}

void LazyCardListView::dropSpares()
{
    for (const QPointer<QWidget> &spare : std::as_const(m_spares))
        if (spare) spare->deleteLater();
    m_spares.clear();
}

void LazyCardListView::discardCards()
{
    dropSpares();
    m_keptHeights.clear();
    for (const QPointer<QWidget> &c : std::as_const(m_cards))
        if (c) c->setProperty(kRecordProperty, -1); // released at the next reset, not kept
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
    QPointer<QWidget> old = m_cards.take(row);
    if (!old) return;
    // A control of the old card that had the focus (the like just pressed) hands it to its
    // namesake on the new card.
    const FocusCarry carry(old);
    const int y = verticalScrollBar()->value();
    QWidget *c = m_factory(row, cardWidth());
    if (!c) {
        m_cards.insert(row, old);
        return;
    }
    c->setProperty(kRecordProperty, recordOf(row));
    c->setProperty(kWidthProperty, cardWidth());
    c->setProperty(kKeyProperty, model()->index(row, 0).data(IndexListModel::RecordKeyRole));
    m_cards.insert(row, c);
    setIndexWidget(model()->index(row, 0), c);
    c->show();
    watchKeys(c);
    // The old card may be the sender of the click that led here: deleted once that has ended,
    // and never reused.
    for (auto it = m_spares.begin(); it != m_spares.end();) {
        if (it.value() == old)
            it = m_spares.erase(it);
        else
            ++it;
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
    doItemsLayout();
    verticalScrollBar()->setValue(y);
    carry.restore(c);
}

void LazyCardListView::buildVisible()
{
    m_buildQueued = false;
    if (!model() || !isVisible()) {
        dropSpares();
        return;
    }
    // The rows in view are found first and built together: each card handed to the view asks for
    // a new layout of every row, which a position read between two builds would run at once.
    // Built cards may be shorter than the estimate, which brings further rows into view.
    bool built = false;
    for (;;) {
        QList<int> missing;
        for (int row : rowsInView())
            if (!card(row)) missing.append(row);
        bool more = false;
        for (int row : std::as_const(missing)) more = build(row) || more;
        if (!more) break;
        built = true;
    }
    if (built) {
        doItemsLayout();
        scheduleBuild();
        return;
    }
    if (m_focusCarry) {
        const CardFocus focus = *m_focusCarry;
        m_focusCarry.reset();
        restoreFocus(focus);
    }
    dropSpares(); // what the new rows did not take
}

std::optional<LazyCardListView::CardFocus> LazyCardListView::noteFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !viewport()->isAncestorOf(focus)) return std::nullopt;
    CardFocus out;
    out.row = rowHolding(focus);
    QWidget *c = card(out.row);
    if (c) out.key = c->property(kKeyProperty).toString();
    // With a key the control is found again in its own card; without, among all shown cards.
    out.control = out.key.isEmpty() ? FocusCarry(viewport()) : FocusCarry(c);
    return out;
}

void LazyCardListView::carryFocus(CardFocus focus)
{
    m_focusCarry = std::move(focus);
    scheduleBuild();
}

int LazyCardListView::rowOfKey(const QString &key) const
{
    if (!model() || key.isEmpty()) return -1;
    for (int row = 0; row < model()->rowCount(); ++row)
        if (model()->index(row, 0).data(IndexListModel::RecordKeyRole).toString() == key) return row;
    return -1;
}

void LazyCardListView::restoreFocus(const CardFocus &focus)
{
    if (focus.holder && QApplication::focusWidget() != focus.holder) return; // moved on meanwhile
    if (focus.key.isEmpty()) {
        focus.control.restore(viewport());
        return;
    }
    const int row = rowOfKey(focus.key);
    if (row < 0) {
        // The record is gone: the card that took its place.
        const int rows = model() ? model()->rowCount() : 0;
        if (rows > 0 && focus.row >= 0) focusRow(std::min(focus.row, rows - 1));
        return;
    }
    QWidget *c = build(row);
    if (!c) return;
    focus.control.restore(c);
    // A control the new card lacks (a button it no longer shows): the card itself.
    if (!c->isAncestorOf(QApplication::focusWidget())) focusRow(row);
}

QList<int> LazyCardListView::rowsInView()
{
    QList<int> out;
    const int rows = model()->rowCount();
    const int bottom = viewport()->height();
    if (spacing() == 0 && flow() == QListView::TopToBottom && !isWrapping() && viewMode() == QListView::ListMode) {
        // Rows follow each other at their heights: found without laying out all rows first, so
        // that the layout a reset asks for runs once, with the cards in place.
        auto walk = [&] {
            const int top = verticalScrollBar()->value();
            int y = 0;
            for (int row = 0; row < rows && y - top <= bottom; ++row) {
                const int next = y + rowHeight(row) + RowGap;
                if (next > top) out.append(row);
                y = next;
            }
        };
        walk();
        if (out.isEmpty() && rows > 0) {
            // Scrolled past the end of fewer rows: the layout brings the position back first.
            executeDelayedItemsLayout();
            walk();
        }
        return out;
    }
    const QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
    for (int row = first.isValid() ? first.row() : 0; row < rows; ++row) {
        const QRect r = visualRect(model()->index(row, 0));
        if (r.isValid() && r.top() > bottom) break;
        out.append(row);
    }
    return out;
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
    if (!m_focusCarry) m_focusCarry = noteFocus();
    m_cards.clear();
    QListView::reset(); // hands every card to recycle()
    noteKeptHeights();
    scheduleBuild();
}

void LazyCardListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // A card becomes current when something in it takes the focus. A press must not scroll the
    // list: the card would move away from under the pointer before the release, and the tap
    // would land elsewhere. Focus moved by the keyboard still brings the card into view.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        QListView::currentChanged(current, previous);
        return;
    }
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    QListView::currentChanged(current, previous);
    setAutoScroll(scrolls);
}

void LazyCardListView::updateGeometries()
{
    QListView::updateGeometries();
    scheduleBuild();
}

} // namespace tavik
