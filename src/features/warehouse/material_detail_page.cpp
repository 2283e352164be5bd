/*
 * Shows one stock row in full and lets the user add the material to the procurement draft or print
 * its barcode. The constructor builds the fixed parts once from the stock record it was given, and
 * leaves two empty hosts for what the server supplies: the procurement summary and the past
 * prices. load() fetches both, stores them in members and has rebuildLoaded() refill the hosts
 * from those members, so the members are the single source of what is shown. The coroutines run
 * detached from clicks, so those that touch the page after an await first check that it still
 * exists. Returning from an opened order loads again.
 */
#include "features/warehouse/material_detail_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/archive_glyphs.h"
#include "widgets/archive_label_payloads.h"
#include "widgets/archive_labels.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/archive_photo_gallery.h"
#include "features/warehouse/stock_list_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/archive_procurement_section.h"
#include "widgets/caption_column.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// Builds one caption and value line. The row takes the given name and the value widget has its own
// replaced by that name plus "Value", so "materialQuantity" yields "materialQuantityValue". The
// row has no parent until the caller puts it in a layout.
QWidget *figureRow(CaptionColumn *captions, const QString &label, QWidget *value, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *hl = new QHBoxLayout(row);
    hl->setContentsMargins(0, 3, 0, 3);
    Text *l = pagekit::text(label, 13, 400, Theme::Muted);
    // Registering the caption with the shared column is what ties the captions of separate rows
    // together, since each row has a layout of its own.
    captions->add(l);
    hl->addWidget(l, 0, Qt::AlignTop);
    value->setObjectName(name + QStringLiteral("Value"));
    hl->addWidget(value, 1);
    return row;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    return line;
}

// Empties a layout for refilling. The layout item is deleted at once, but its widget goes through
// deleteLater() and so lives until control is back in the event loop. An item that holds a nested
// layout would leave that layout's widgets behind, so add only widgets directly to the hosts
// cleared here.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
}

} // namespace

// Relies on the record's lowStock flag and does not compare the figures itself. A row not flagged
// low gives 1.0 whatever its minimum and available quantities are.
double stockDraftQuantity(const StockSummary &stock)
{
    return stock.lowStock ? stock::topUpQuantity(stock.minimumStock, stock.availableQuantity) : 1.0;
}

MaterialDetailPage::MaterialDetailPage(ApiClient *api, StockSummary stock, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_stock(std::move(stock)), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("materialDetailPage"));
    // The parameter has been moved into m_stock, so from here on the values must be read through
    // the member. The stock card is built just this once; load() does not refresh its figures.
    const StockSummary &s = m_stock;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *printButton = new QToolButton;
    printButton->setObjectName(QStringLiteral("materialPrintButton"));
    printButton->setIcon(KitIcons::icon(KitIcons::Shape::Printer, 22, QColor(Theme::Ink)));
    printButton->setIconSize(QSize(22, 22));
    printButton->setAutoRaise(true);
    TranslatedProperty::bind(printButton, "toolTip", QStringLiteral("生成条码或调用打印机"));
    connect(printButton, &QToolButton::clicked, this, [this] { startDetached(print()); });
    auto *bar = new OpsAppBar(QStringLiteral("物料详情"), QString(), {printButton}, this);
    bar->setSubtitle(s.materialCode);
    layout->addWidget(bar);

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("materialDetailBody"));
    auto *body = pagekit::vbox(12, QMargins(16, 12, 16, 16));
    auto *bl = static_cast<QVBoxLayout *>(body->layout());

    auto *gallery = new ArchivePhotoGallery(m_api, m_session, s.materialId, QStringLiteral("还没有物料照片"),
                                            archiveGlyphIcon(ArchiveGlyph::Box, 40, QColor(Theme::Muted)));
    gallery->setRecordName(s.materialName);
    auto *galleryCard = new OpsCard(gallery);
    galleryCard->setObjectName(QStringLiteral("materialGalleryCard"));
    bl->addWidget(galleryCard);

    // The stock card.
    auto *stockBody = pagekit::vbox(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *tile = new QLabel;
    tile->setObjectName(s.lowStock ? QStringLiteral("materialTileLow") : QStringLiteral("materialTile"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(AppIcons::pixmap(AppIcons::Shape::Inventory, 26, QColor(s.lowStock ? Theme::AlarmRed : Theme::BrandBlue)));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(s.lowStock ? QStringLiteral("#FDECEC") : QStringLiteral("#E6F6EC")));
    top->addWidget(tile);
    auto *names = pagekit::vbox(3);
    names->layout()->addWidget(pagekit::raw(s.materialName, 17, 800, Theme::Ink, QStringLiteral("materialName")));
    // The specification is optional. Without it the line is made of two pieces, where the flag is
    // true for text from the record and false for the page's own wording.
    if (s.specification)
        names->layout()->addWidget(pagekit::raw(s.category + QStringLiteral(" · ") + *s.specification, 12, 400,
                                               Theme::Muted, QStringLiteral("materialCategoryLine")));
    else
        names->layout()->addWidget(pagekit::mixedLine({{s.category + QStringLiteral(" · "), true}, {QStringLiteral("无规格"), false}},
                                                     12, 400, Theme::Muted, QStringLiteral("materialCategoryLine")));
    top->addWidget(names, 1);
    static_cast<QVBoxLayout *>(stockBody->layout())->addLayout(top);
    stockBody->layout()->addWidget(divider());
    // Formats a figure with the unit of this stock row. It captures s by reference, which holds
    // because the lambda is used only within the constructor.
    const auto figure = [&s](double value) {
        return pagekit::text(TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(stock::quantityText(value), s.unit)), 13, 600);
    };
    // One caption column serves all five rows below, so a new row should be given the same object.
    auto *captions = new CaptionColumn(stockBody);
    stockBody->layout()->addWidget(figureRow(captions, QStringLiteral("所在仓库"), pagekit::raw(s.warehouseName, 13, 600), QStringLiteral("materialWarehouse")));
    stockBody->layout()->addWidget(figureRow(captions, QStringLiteral("库存数量"), figure(s.quantity), QStringLiteral("materialQuantity")));
    stockBody->layout()->addWidget(figureRow(captions, QStringLiteral("可用数量"), figure(s.availableQuantity), QStringLiteral("materialAvailable")));
    stockBody->layout()->addWidget(figureRow(captions, QStringLiteral("安全库存"), figure(s.minimumStock), QStringLiteral("materialMinimum")));
    stockBody->layout()->addWidget(figureRow(
        captions, QStringLiteral("库存状态"),
        pagekit::text(s.lowStock ? QStringLiteral("低库存，需要补货") : QStringLiteral("库存正常"), 13, 700,
                     s.lowStock ? Theme::AlarmRed : 0xFF2E9D5B),
        QStringLiteral("materialState")));
    auto *stockCard = new OpsCard(stockBody);
    stockCard->setObjectName(QStringLiteral("materialStockCard"));
    bl->addWidget(stockCard);

    // The host keeps the summary's place between the stock card and the price card. It stays empty
    // until a load has succeeded, and rebuildLoaded() can then swap its content without disturbing
    // the order of the cards.
    auto *overviewHost = pagekit::vbox(0);
    m_overviewHost = static_cast<QVBoxLayout *>(overviewHost->layout());
    bl->addWidget(overviewHost);

    auto *priceBody = pagekit::vbox(8);
    priceBody->layout()->addWidget(pagekit::text(QStringLiteral("历史采购记录"), 15, 700));
    auto *priceHost = pagekit::vbox(6);
    m_priceHost = static_cast<QVBoxLayout *>(priceHost->layout());
    priceBody->layout()->addWidget(priceHost);
    auto *priceCard = new OpsCard(priceBody);
    priceCard->setObjectName(QStringLiteral("materialPrices"));
    bl->addWidget(priceCard);

    QPushButton *draft = pagekit::button(QStringLiteral("加入采购申请单"), ButtonVariant::Filled,
                                        QStringLiteral("materialDraftButton"));
    draft->setIcon(AppIcons::icon(AppIcons::Shape::ShoppingBag, 18, QColor(Qt::white)));
    draft->setMinimumHeight(Theme::ButtonMinHeight);
    connect(draft, &QPushButton::clicked, this, [this] { startDetached(addProcurement()); });
    bl->addWidget(draft);
    bl->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // Both hosts must exist by now, because rebuildLoaded() clears them without a null check and
    // load() calls it again before its first request.
    rebuildLoaded();
    startDetached(load());
}

// Redraws the two hosts from the members. The price card shows exactly one state, tested in this
// order: loading, error, no prices, list. The summary is handled before these early returns, so it
// does not depend on them.
void MaterialDetailPage::rebuildLoaded()
{
    clear(m_overviewHost);
    // The summary of an earlier load stays visible during a reload and after a failed one, as
    // load() does not reset m_overview. Meanwhile the price card shows the spinner or the error.
    if (m_overview) {
        auto *section = new ArchiveProcurementSection(*m_overview, [this](qint64 requestId) {
            startDetached(openProcurementOrder(requestId));
        });
        section->setObjectName(QStringLiteral("materialProcurement"));
        m_overviewHost->addWidget(section);
    }
    clear(m_priceHost);
    // Has to come before the other tests: during a reload m_prices still holds the previous
    // answer, which would otherwise be drawn as if it were current.
    if (m_loading) {
        auto *spinner = new CircularProgressIndicator;
        spinner->setObjectName(QStringLiteral("stockPriceLoading"));
        m_priceHost->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_error) {
        RawText *error = pagekit::raw(*m_error, 13, 400, Theme::AlarmRed, QStringLiteral("stockPriceError"));
        error->setWordWrap(true);
        m_priceHost->addWidget(error);
        return;
    }
    if (m_prices.isEmpty()) {
        m_priceHost->addWidget(pagekit::text(QStringLiteral("暂无采购价格记录"), 13, 400, Theme::Muted, QStringLiteral("stockPriceEmpty")));
        return;
    }
    for (int i = 0; i < m_prices.size(); ++i) {
        const ProcurementPrice &p = m_prices.at(i);
        // Separators go between blocks, not around them: three prices get two lines.
        if (i > 0) m_priceHost->addWidget(divider());
        auto *block = pagekit::vbox(3);
        block->setObjectName(QStringLiteral("stockPriceBlock"));
        auto *first = new QHBoxLayout;
        // A price without a currency code is labelled CNY. The unit comes from the stock row, as
        // the price line uses none of its own.
        first->addWidget(pagekit::text(TemplateText::fill(QStringLiteral("%1 %2 / %3"), p.currencyCode.value_or(QStringLiteral("CNY")),
                                                          stock::quantityText(p.unitPrice), TemplateText::quantity(QString(), m_stock.unit)),
                                     14, 700, Theme::Ink, QStringLiteral("stockPriceLine")),
                       1);
        first->addWidget(pagekit::raw(p.purchasedAt.toString(QStringLiteral("yyyy-MM-dd")), 12, 400, Theme::Muted,
                                     QStringLiteral("stockPriceDate")));
        static_cast<QVBoxLayout *>(block->layout())->addLayout(first);
        QList<std::pair<QString, bool>> supplier;
        if (p.supplierName) supplier.append({*p.supplierName, true});
        else supplier.append({QStringLiteral("未知供应商"), false});
        // The quantity is optional and is left off when absent, so the line can consist of the
        // supplier alone.
        if (p.purchasedQuantity)
            supplier.append({TemplateText::fill(QStringLiteral(" · %1"), TemplateText::quantity(stock::quantityText(*p.purchasedQuantity), m_stock.unit)), true});
        block->layout()->addWidget(pagekit::mixedLine(supplier, 12, 400, Theme::Muted, QStringLiteral("stockPriceSupplier")));
        if (p.purchaseOrderNo && !p.purchaseOrderNo->isEmpty())
            block->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("采购单号："), false}, {*p.purchaseOrderNo, true}},
                                                         12, 400, Theme::Muted, QStringLiteral("stockPriceOrderNo")));
        m_priceHost->addWidget(block);
    }
}

// Fetches prices and summary and redraws twice, first with the spinner and then with the outcome.
// It may be called again while an earlier run is still waiting; the newest run decides what is
// shown.
QCoro::Task<> MaterialDetailPage::load()
{
    PageGuard<MaterialDetailPage> guard(this);
    // Beginning a new load makes the tickets of earlier ones stale, so a slow old answer cannot
    // overwrite a newer one.
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    m_error.reset();
    rebuildLoaded();
    try {
        // A missing client is thrown as an error so that it ends in the same catch block as a
        // failed request and appears in the price card.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const QString id = QString::number(m_stock.materialId);
        // Both requests are created before the first await so that they overlap. If either fails,
        // neither result is stored.
        QCoro::Task<Json> pricesRead =
            m_api->getJson(QStringLiteral("/api/v1/procurement/materials/") + id + QStringLiteral("/prices"));
        QCoro::Task<Json> overviewRead = m_api->getJson(QStringLiteral("/api/v1/procurement/archives/") + id +
                                                        QStringLiteral("/procurement-overview"));
        const Json pricesAnswer = co_await std::move(pricesRead);
        const Json overviewAnswer = co_await std::move(overviewRead);
        // Must stand before any member is touched, since the page may have been destroyed during
        // the awaits. A stale run also leaves m_loading alone, because the newer run will clear
        // it.
        if (!guard || !ticket) co_return;
        // Parsing goes into locals first: if a record throws halfway, m_prices and m_overview keep
        // their former values. An answer that is not an array counts as no prices.
        QList<ProcurementPrice> prices;
        if (pricesAnswer.is_array())
            for (const Json &item : pricesAnswer) prices.append(ProcurementPrice::fromJson(item));
        const ArchiveProcurementOverview overview = ArchiveProcurementOverview::fromJson(overviewAnswer);
        m_prices = prices;
        m_overview = overview;
    } catch (...) {
        // A failure can also arrive after the page is gone or a newer load has begun, so the check
        // is repeated before the error is stored.
        if (!guard || !ticket) co_return;
        m_error = failureText(std::current_exception());
    }
    m_loading = false;
    rebuildLoaded();
}

QCoro::Task<> MaterialDetailPage::addProcurement()
{
    PageGuard<MaterialDetailPage> guard(this);
    // Copies for use after the await, when the members may no longer exist. The session's count is
    // thus updated even if the user has left the page; only the message needs the page itself.
    QPointer<SessionController> session = m_session;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    Json body = Json::object();
    body["materialId"] = m_stock.materialId;
    body["quantity"] = stockDraftQuantity(m_stock);
    try {
        const Json named = namedForQueue(body, m_stock.materialName);
        co_await api->postJson(QStringLiteral("/api/v1/procurement/draft/items"), named);
        if (session) session->addProcurementItem();
        if (guard) SnackBar::showMessage(this, QStringLiteral("已加入采购申请单"));
    } catch (const OfflineQueuedException &) {
        // A request queued while offline counts as added, so the session is updated just as on
        // success and only the message differs. This handler must stay ahead of the catch-all,
        // which would report it as a failure.
        if (session) session->addProcurementItem();
        if (guard) SnackBar::showMessage(this, OfflineQueuedException::text());
    } catch (...) {
        if (guard) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

QCoro::Task<> MaterialDetailPage::openProcurementOrder(qint64 requestId)
{
    PageGuard<MaterialDetailPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) co_return;
    // Execution resumes here when the navigator finishes the push. The page is then checked again
    // and reloaded, so that changes made to the order show in the summary and prices.
    co_await navigator->push(new ProcurementOrderDetailPage(m_api, m_session, requestId));
    if (!guard) co_return;
    startDetached(load());
}

// No member is read after the await, hence no PageGuard as in the other coroutines.
QCoro::Task<> MaterialDetailPage::print()
{
    co_await showArchiveBarcodeDialog(this, m_stock.materialCode, m_stock.materialName,
                                      archiveLabelPayload(m_stock.materialId, m_stock.materialCode));
}

} // namespace tavik
