/*
 * Shows a content widget in a sheet over a modal barrier and lets the caller await its result.
 * open() wires sheet, barrier and pending result together before opening the barrier, then waits.
 * Dismissal and loss of the opener both go through finish(), which delivers the result and closes
 * the barrier.
 */
#include "widgets/bottom_sheet.h"

#include "widgets/modal_barrier.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The grip at the top of a sheet.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("bottomSheetDragHandle"));
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x79, 0x74, 0x7E, 0x66));
        // Centres the 32-pixel grip: a width of 400 puts its left edge at 184.
        p.drawRoundedRect(QRectF((width() - 32) / 2.0, 12, 32, 4), 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(QWidget *content, const Options &options) : m_result(PendingResult::create())
{
    setObjectName(QStringLiteral("bottomSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.showDragHandle) layout->addWidget(new DragHandle(this));
    layout->addWidget(content, 1);
    // A content that caps its width caps the sheet: no empty band beside it.
    if (content->maximumWidth() < QWIDGETSIZE_MAX) setMaximumWidth(content->maximumWidth());
}

QCoro::Task<QVariant> BottomSheet::open(QWidget *anchor, QWidget *content, Options options)
{
    auto *sheet = new BottomSheet(content, options);
    // The destroyed handler and the wait below use this copy, because the sheet and its member may
    // be gone by then.
    auto result = sheet->m_result;
    auto *barrier = new ModalBarrier(anchor, ModalBarrier::Placement::Bottom);
    sheet->m_barrier = barrier;
    barrier->setDismissible(options.dismissible);
    barrier->setContent(sheet, options.maxHeightFactor);
    connect(barrier, &ModalBarrier::dismissed, sheet, [sheet] { sheet->finish(); });
    connect(barrier, &ModalBarrier::openerGone, sheet, [sheet] { sheet->finish(); });
    // A sheet that ends with its window gives nothing.
    connect(sheet, &QObject::destroyed, [result] { PendingResult::deliver(result, {}); });
    barrier->open();
    return PendingResult::wait(result);
}

BottomSheet *BottomSheet::of(const QWidget *widget)
{
    // The search starts at the parent, so a sheet passed in does not find itself; null input gives
    // null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<BottomSheet *>(w)) return sheet;
    }
    return nullptr;
}

void BottomSheet::finish(const QVariant &result)
{
    // The first result wins: a dismissal that arrives after a choice must not announce a second
    // one.
    if (m_result->isDelivered()) return;
    // Delivery comes before closing the barrier, so if closing leads back into finish(), the check
    // above stops it.
    PendingResult::deliver(m_result, result);
    Q_EMIT finished(result);
    if (m_barrier) m_barrier->closeBarrier();
}

} // namespace tavik
