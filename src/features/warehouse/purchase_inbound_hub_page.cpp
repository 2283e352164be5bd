/*
 * Builds a page of navigation cards and refills it when the session reports a change. The
 * constructor lays out the fixed part, an app bar over an empty body, and rebuild() clears that
 * body and adds the cards and a closing note. A card carries a callback that creates its target
 * page on the tap and hands it to push(). The client and the session are held as QPointers and
 * tested again at that moment, since either may be gone by then.
 */
#include "features/warehouse/purchase_inbound_hub_page.h"

#include "core/async/async.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_task_hall_page.h"
#include "features/warehouse/warehouse_order_list_page.h"
#include "l10n/ui/text.h"
#include "widgets/app_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavik {

PurchaseInboundHubPage::PurchaseInboundHubPage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("purchaseInboundHubPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("采购转入库"), QStringLiteral("采购到货生成入库单 · 仓库审批执行后增加库存"), {}, this));
    m_body = pagekit::vbox(12, QMargins(16, 14, 16, 16));
    layout->addWidget(m_body, 1);
    // m_body is created before this point because rebuild() reads its layout. A change of user or
    // rights then adds or drops the permission-bound card without reopening the page.
    if (m_session) connect(m_session, &SessionController::changed, this, &PurchaseInboundHubPage::rebuild);
    rebuild();
}

void PurchaseInboundHubPage::rebuild()
{
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    // takeAt() hands over the layout item, so it is deleted here, also for the stretch, which has
    // no widget. The widgets go through deleteLater() because a rebuild may start while one of
    // them is still handling an event; hiding them first keeps them from showing beside the new
    // cards.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_session && m_session->hasPermission(QStringLiteral("procurement.task.execute")))
        column->addWidget(entry(int(AppIcons::Shape::Truck),
                                [this] {
                                    if (m_api && m_session)
                                        push(new ProcurementTaskHallPage(m_api, m_session, QStringLiteral("ALL"),
                                                                         QStringLiteral("ARRIVED")));
                                },
                                QStringLiteral("当前接单采购员选择目标仓库，自动带入实际采购数量"),
                                QStringLiteral("已到货，待生成入库单"), QStringLiteral("purchaseInboundArrivedEntry")));
    column->addWidget(entry(int(AppIcons::Shape::Inventory),
                            [this] {
                                if (m_api && m_session)
                                    push(new WarehouseOrderListPage(m_api, m_session, std::nullopt,
                                                                    QStringLiteral("PURCHASE_INBOUND")));
                            },
                            QStringLiteral("查看待审批、待执行和已完成入库；仓库执行后写入库存流水"),
                            QStringLiteral("已生成的采购入库单"), QStringLiteral("purchaseInboundOrdersEntry")));
    Text *note = pagekit::text(QStringLiteral("入库数量来自采购员最终填写的实际采购数量，物料、设备、价格与采购单关系全程保留。"), 13,
                              400, 0xFF1565C0, QStringLiteral("purchaseInboundNote"));
    note->setContentsMargins(12, 10, 12, 10);
    // setStyleSheet() replaces the whole sheet, so the text's existing style is read back and
    // extended.
    note->setStyleSheet(note->styleSheet() + QStringLiteral(" background: #E8F3FF; border-radius: 12px;"));
    column->addWidget(note);
    column->addStretch(1);
}

// The caller passes the description before the title, though the title is drawn above it. The card
// comes back without a parent and gets one when rebuild() adds it to the column.
QWidget *PurchaseInboundHubPage::entry(int icon, std::function<void()> action, const QString &text,
                                       const QString &title, const QString &name)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto *circle = new QLabel;
    circle->setFixedSize(44, 44);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("background: #E8F3FF; border-radius: 22px;"));
    circle->setPixmap(AppIcons::pixmap(AppIcons::Shape(icon), 24, QColor(Theme::BrandBlue)));
    l->addWidget(circle);
    QWidget *texts = pagekit::vbox(3);
    texts->layout()->addWidget(pagekit::text(title, 15, 700, Theme::Ink));
    texts->layout()->addWidget(pagekit::text(text, 13, 400, Theme::Muted));
    l->addWidget(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(Theme::Hint)));
    l->addWidget(chevron);
    auto *card = new OpsCard(row);
    card->setObjectName(name);
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, std::move(action));
    return card;
}

// Takes over a page that has no parent yet: without a navigator nobody else would free it, so it
// is deleted here.
void PurchaseInboundHubPage::push(QWidget *page)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        return;
    }
    startDetached(navigator->push(page));
}

} // namespace tavik
