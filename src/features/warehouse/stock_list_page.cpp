/*
 * Shows the stock of one warehouse as cards, all rows or just the low ones, and on a second page
 * the ledger of that warehouse's stock changes. The stock page reads the warehouses, selects the
 * first and reads its rows; picking a warehouse or pressing search reads rows again. Answers land
 * in m_rows and m_error, and rebuild turns those and m_loading into one of the stacked views.
 * Cards lead to material details, a QR label and, when stock is low, a purchase draft or outbound
 * form. Stock and ledger reads hold a ticket that exposes an outdated answer.
 */
#include "features/warehouse/stock_list_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/locale_scope.h"
#include "widgets/app_bar_title.h"
#include "widgets/archive_label_payloads.h"
#include "widgets/page_kit.h"
#include "features/warehouse/material_detail_page.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/index_list_model.h"
#include "widgets/kit_icons.h"
#include "widgets/lazy_card_list_view.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_section_header.h"
#include "widgets/qr_code_view.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tavik {

namespace {

constexpr int kDraftSnackMs = 4000;
constexpr QRgb kGreen = 0xFF2E9D5B;
constexpr QRgb kLightGreen = 0xFFE6F6EC;
// Ground of the red icon tiles and ledger arrows. The low-stock mark in stockCard spells the same
// colour as #FDECEC in its style sheet, so both places must change together.
constexpr QRgb kLightRed = 0xFFFDECEC;

QLabel *iconTile(const QPixmap &pixmap, QRgb ground, int size, const QString &name = {})
{
    auto *tile = new QLabel;
    if (!name.isEmpty()) tile->setObjectName(name);
    tile->setPixmap(pixmap);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(size, size);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(pagekit::hex(ground)));
    return tile;
}

QToolButton *iconButton(const QIcon &icon, const QString &tooltip, const QString &name)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(b, "toolTip", tooltip);
    return b;
}

// One tappable choice of the low-stock sheet.
OpsCard *sheetChoice(const QString &title, const QString &explanation, const QString &name, int result)
{
    auto *body = pagekit::vbox(4);
    body->layout()->addWidget(pagekit::text(title, 15, 700));
    body->layout()->addWidget(pagekit::text(explanation, 12, 400, Theme::Muted));
    auto *card = new OpsCard(body);
    card->setObjectName(name);
    card->setTappable(true);
    // The sheet is looked up at the tap, because the card is built before BottomSheet::open puts
    // it inside one. finish passes the result on to the co_await in showLowStockActions.
    QObject::connect(card, &OpsCard::tapped, card, [card, result] {
        if (BottomSheet *sheet = BottomSheet::of(card)) sheet->finish(result);
    });
    return card;
}

// Starts at 1 because an empty QVariant reads as 0 in toInt, so a sheet closed with no value
// matches neither choice.
enum SheetChoice { DraftChoice = 1, OutboundChoice = 2 };

} // namespace

namespace stock {

QString quantityText(double value)
{
    // The finite test and the 1e15 limit keep the cast to qint64 in range; casting an infinite or
    // too large double is undefined. 1e15 itself falls through to the line below and is written
    // with two decimals.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

// Text for ledger figures, with as many digits as are needed to read the same double back, unlike
// the two decimals of quantityText. 5 gives "5.0" and 2.125 stays "2.125".
QString ledgerNumberText(double value)
{
    // Handled first, because to_chars would write "inf" or "nan", and the ending below would add
    // ".0" to it.
    if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    char buffer[64];
    // The shortest form of a double has at most 24 characters, so it fits in the buffer and the
    // error code is not tested.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Whole numbers get ".0". A text with an exponent, such as "1e+20", is left alone, since ".0"
    // after the exponent would not be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

// A type missing from the table is shown as its code, so an entry of an unlisted kind still has a
// label in the ledger.
QString ledgerTypeLabel(const QString &type)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("INBOUND"), QStringLiteral("入库")},
        {QStringLiteral("OUTBOUND"), QStringLiteral("出库")},
        {QStringLiteral("TRANSFER_IN"), QStringLiteral("移库入")},
        {QStringLiteral("TRANSFER_OUT"), QStringLiteral("移库出")},
        {QStringLiteral("STOCKTAKE_ADJUSTMENT"), QStringLiteral("盘点调整")},
        {QStringLiteral("RETURN_INBOUND"), QStringLiteral("退料入库")},
        {QStringLiteral("DIESEL_INBOUND"), QStringLiteral("柴油入库")},
        {QStringLiteral("DIESEL_ISSUE"), QStringLiteral("柴油领用")},
    };
    return labels.value(type, type);
}

// Encodes a value for a query string in form style, byte by byte over its UTF-8 text: "a b&c"
// becomes "a+b%26c" and "仓" becomes "%E4%BB%93".
QString formEncoded(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : value.toUtf8()) {
        // Plain char may be signed; without the cast a byte such as 0xE4 could be negative and
        // index outside the hex table.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
            u == '.' || u == '~')
            out += QLatin1Char(char(u));
        else if (u == ' ')
            out += QLatin1Char('+');
        else {
            // The high four bits give the first digit and the low four the second: "&" is 0x26, so
            // it becomes "%26".
            out += QLatin1Char('%');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        }
    }
    return out;
}

// The keyword is trimmed and encoded, so a typed "&" or "=" stays inside its parameter. An empty
// search box still sends keyword= with nothing after it.
QString stockPath(qint64 warehouseId, const QString &keyword)
{
    return QStringLiteral("/api/v1/warehouse/stock?warehouseId=") + QString::number(warehouseId) +
           QStringLiteral("&keyword=") + formEncoded(keyword.trimmed());
}

namespace {

// The decimals of the shortest text that reads back as `value` ("10.25" has 2), up to 15.
int decimalsOf(double value)
{
    // Fixed notation writes out the zeros of very large or very small values, more than 300
    // characters for 1e-320, hence the size.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return 15;
    const std::string_view text(buffer, std::size_t(end - buffer));
    const std::size_t point = text.find('.');
    // For "10.25" the size is 5 and the point stands at 2, which leaves 5 - 2 - 1 = 2. A text
    // without a point has no decimals.
    return point == std::string_view::npos ? 0 : std::min(15, int(text.size() - point - 1));
}

} // namespace

// Suggests how much to buy: enough to lift the available stock to one above the minimum. With a
// minimum of 20 and 12.5 available that is 8.5.
double topUpQuantity(double minimumStock, double availableQuantity)
{
    // Worked out in the decimals of the two figures: in binary, 10.3 - 10.2 + 1 gives
    // 1.1000000000000014, which the cart then refuses as a quantity with too many decimals.
    const double scale = std::pow(10.0, std::max(decimalsOf(minimumStock), decimalsOf(availableQuantity)));
    // Rounds in steps of the finer figure: 10.25 and 8.5 have 2 and 1 decimals, so the scale is
    // 100 and the result is 275 / 100 = 2.75.
    const double quantity = std::round((minimumStock - availableQuantity + 1) * scale) / scale;
    // Stock of the minimum plus one or more gives zero or less, as in 10 - 12 + 1 = -1; the result
    // is then 1. NaN fails the comparison as well and also ends as 1.
    return quantity > 0 ? quantity : 1.0;
}

// Builds the material record that openOutbound gives to the order form. Archive type and approval
// status are constants here, not values from the row.
MaterialSummary materialOfStockRow(const StockSummary &row)
{
    MaterialSummary m;
    m.id = row.materialId;
    m.code = row.materialCode;
    m.name = row.materialName;
    m.specification = row.specification;
    m.category = row.category;
    m.unit = row.unit;
    m.archiveType = QStringLiteral("MATERIAL");
    m.archiveApprovalStatus = QStringLiteral("APPROVED");
    return m;
}

} // namespace stock

// Builds the widgets first, then draws once and starts the reads, because rebuild uses the ledger
// button, the stack and the views in it. m_lowStockOnly picks the titles here and the filter in
// loadStock.
StockListPage::StockListPage(ApiClient *api, SessionController *session, bool lowStockOnly, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_lowStockOnly(lowStockOnly)
{
    pagekit::pageBackground(this, QStringLiteral("stockListPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ledgerButton = iconButton(AppIcons::icon(AppIcons::Shape::Route, 22, QColor(Theme::Ink)),
                                QStringLiteral("库存流水"), QStringLiteral("stockLedgerButton"));
    // A ledger belongs to one warehouse, so the button waits until m_selected has a value.
    m_ledgerButton->setEnabled(false);
    connect(m_ledgerButton, &QToolButton::clicked, this, [this] { startDetached(openLedger()); });
    layout->addWidget(new OpsAppBar(
        m_lowStockOnly ? QStringLiteral("库存预警中心") : QStringLiteral("库存查询"),
        m_lowStockOnly ? QStringLiteral("低于安全库存的物料") : QStringLiteral("按仓库查询实时可用库存"),
        {m_ledgerButton}, this));

    auto *controls = pagekit::vbox(10, QMargins(16, 12, 16, 4));
    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(pagekit::text(QStringLiteral("仓库"), 13, 600, Theme::Muted));
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("stockWarehousePicker"));
    m_picker->setMinimumHeight(40);
    pickerRow->addWidget(m_picker, 1);
    static_cast<QVBoxLayout *>(controls->layout())->addLayout(pickerRow);
    // activated fires for a choice by the user, not for setCurrentIndex, so filling the picker in
    // loadWarehouses starts no extra read. Picking the same warehouse again does fire and reads
    // its stock anew.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_warehouses.size()) return;
        m_selected = m_warehouses.at(index).id;
        m_ledgerButton->setEnabled(true);
        startDetached(loadStock());
    });
    m_search = new OpsSearchBox(QStringLiteral("搜索物料名称或编码"));
    m_search->setObjectName(QStringLiteral("stockSearch"));
    auto *go = iconButton(KitIcons::icon(KitIcons::Shape::Send, 20, QColor(Theme::BrandBlue)), QString(),
                          QStringLiteral("stockSearchGo"));
    connect(go, &QToolButton::clicked, this, [this] { startDetached(loadStock()); });
    m_search->setSuffix(go);
    controls->layout()->addWidget(m_search);
    layout->addWidget(controls);

    // rebuild addresses these pages by number: 0 is the spinner, 1 the message, 2 the list. The
    // order of the addWidget calls must stay in step with it.
    m_stack = new QStackedWidget;
    auto *loading = new QWidget;
    auto *ll = new QVBoxLayout(loading);
    ll->addStretch(1);
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(QStringLiteral("stockLoading"));
    ll->addWidget(spinner, 0, Qt::AlignHCenter);
    // One part of the free space above and two below put the spinner about a third of the way
    // down.
    ll->addStretch(2);
    m_stack->addWidget(loading);

    auto *messageBody = pagekit::vbox(12, QMargins(16, 28, 16, 28));
    m_messageIcon = new QLabel;
    m_messageIcon->setAlignment(Qt::AlignCenter);
    messageBody->layout()->addWidget(m_messageIcon);
    m_message = pagekit::text(QString(), 14, 500, Theme::Muted, QStringLiteral("stockMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    messageBody->layout()->addWidget(m_message);
    auto *messageCard = new OpsCard(messageBody);
    auto *messageHost = pagekit::vbox(0, QMargins(16, 8, 16, 8));
    messageHost->layout()->addWidget(messageCard);
    static_cast<QVBoxLayout *>(messageHost->layout())->addStretch(1);
    m_stack->addWidget(messageHost);

    auto *listHost = pagekit::vbox(6, QMargins(16, 8, 16, 0));
    m_header = new OpsSectionHeader(QStringLiteral("库存物料"), 0, QStringLiteral(" 项"));
    m_header->setObjectName(QStringLiteral("stockHeader"));
    listHost->layout()->addWidget(m_header);
    m_model = new IndexListModel(this);
    // stockCard makes the cards when the list asks for them. The model holds row numbers, not the
    // stock data itself.
    m_list = new LazyCardListView([this](int row, int) { return stockCard(row); });
    m_list->setObjectName(QStringLiteral("stockList"));
    m_list->setModel(m_model);
    listHost->layout()->addWidget(m_list);
    m_stack->addWidget(listHost);
    layout->addWidget(m_stack, 1);

    m_search->setText(QString());
    rebuild();
    startDetached(loadWarehouses());
}

StockListPage::~StockListPage() = default;

// Picks the view from the shared state: loading comes first, then an error or an empty result,
// then the rows. Code that changes m_loading, m_error or m_rows has to call this for the change to
// show.
void StockListPage::rebuild()
{
    m_ledgerButton->setEnabled(m_selected.has_value());
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // An error hides rows of an earlier read that may still be in m_rows.
    if (m_error || m_rows.isEmpty()) {
        m_messageIcon->setPixmap(m_error ? AppIcons::pixmap(AppIcons::Shape::CloudOff, 46, QColor(Theme::Muted))
                                         : AppIcons::pixmap(AppIcons::Shape::Inventory, 46, QColor(Theme::Muted)));
        m_message->setText(m_error ? *m_error : QStringLiteral("没有匹配的库存物料"));
        m_stack->setCurrentIndex(1);
        return;
    }
    m_header->setSubtitleCount(m_rows.size(), QStringLiteral(" 项"));
    // The new row numbers can equal the old ones, 0 to 2 for three rows before and after, so the
    // numbers alone do not show that the data changed. The old cards are dropped first.
    m_list->discardCards();
    QList<int> indexes;
    for (int i = 0; i < m_rows.size(); ++i) indexes.append(i);
    m_model->setRows(indexes);
    m_stack->setCurrentIndex(2);
}

// Reads the warehouses, selects the first and waits for its stock. loadStock puts a failed read
// into m_error itself, so the catch here mainly serves the warehouse read.
QCoro::Task<> StockListPage::loadWarehouses()
{
    PageGuard<StockListPage> guard(this);
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        // A missing client is reported through the same catch as a failed request.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/warehouse/warehouses"));
        if (!guard) co_return;
        QList<WarehouseSummary> warehouses;
        // An answer that is no array counts as an empty list of warehouses.
        if (answer.is_array())
            for (const Json &item : answer) warehouses.append(WarehouseSummary::fromJson(item));
        m_warehouses = warehouses;
        m_selected = m_warehouses.isEmpty() ? std::nullopt : std::optional<qint64>(m_warehouses.first().id);
        m_picker->clear();
        // Picker entries follow the order of m_warehouses, because the picker's handler uses the
        // entry's index to look up the warehouse.
        for (const WarehouseSummary &w : m_warehouses) ComboItems::addRaw(m_picker, w.name + QStringLiteral(" · ") + w.code);
        if (!m_warehouses.isEmpty()) m_picker->setCurrentIndex(0);
        // Needs m_selected to be set already. With no warehouse it returns without touching
        // m_loading, so the lines at the end have to finish the loading state.
        co_await loadStock();
        if (!guard) co_return;
    } catch (...) {
        if (!guard) co_return;
        m_error = failureText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

QCoro::Task<> StockListPage::loadStock()
{
    if (!m_selected || !m_api) co_return;
    PageGuard<StockListPage> guard(this);
    // Only the latest read applies its answer: a read for another warehouse or keyword that
    // started earlier and ends later must not show its rows under the current choice.
    const LatestLoadGuard::Ticket ticket = m_stockLoads.begin();
    m_loading = true;
    m_error.reset();
    rebuild();
    try {
        const Json answer = co_await m_api->getJson(stock::stockPath(*m_selected, m_search->text()));
        // An outdated read leaves without clearing m_loading: the newer read has set it and clears
        // it when it ends.
        if (!guard || !ticket) co_return;
        QList<StockSummary> rows;
        if (answer.is_array())
            for (const Json &item : answer) {
                StockSummary row = StockSummary::fromJson(item);
                // The request does not ask for low stock; the rows are filtered here by their
                // lowStock flag.
                if (!m_lowStockOnly || row.lowStock) rows.append(std::move(row));
            }
        // Replaced in one go after the whole answer is read, so a row that throws while being read
        // leaves the earlier rows as they were.
        m_rows = rows;
    } catch (...) {
        // A late failure must not cover the rows of the newer read.
        if (!guard || !ticket) co_return;
        m_error = failureText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

// Builds the card for one position of the list. The position leads to a row number in the model
// and from there to m_rows; if either lookup is out of range, the list gets an empty widget.
QWidget *StockListPage::stockCard(int index)
{
    const int rowIndex = m_model->rows().value(index, -1);
    if (rowIndex < 0 || rowIndex >= m_rows.size()) return new QWidget;
    const StockSummary &row = m_rows.at(rowIndex);
    auto *body = new QWidget;
    auto *hl = new QHBoxLayout(body);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(12);
    hl->addWidget(row.lowStock ? iconTile(KitIcons::pixmap(KitIcons::Shape::Shield, 24, QColor(Theme::AlarmRed)),
                                          kLightRed, 46, QStringLiteral("stockRowLowIcon"))
                               : iconTile(AppIcons::pixmap(AppIcons::Shape::Inventory, 24, QColor(kGreen)),
                                          kLightGreen, 46, QStringLiteral("stockRowIcon")),
                  0, Qt::AlignTop);
    auto *text = pagekit::vbox(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    RawText *name = pagekit::raw(row.materialName, 15, 700, Theme::Ink, QStringLiteral("stockRowName"));
    name->setWordWrap(true);
    first->addWidget(name, 1);
    if (row.lowStock) {
        Text *mark = pagekit::text(QStringLiteral("低库存"), 11, 700, Theme::AlarmRed, QStringLiteral("stockRowLowMark"));
        // setStyleSheet replaces the whole sheet, so the existing one is put in front to keep what
        // it sets.
        mark->setStyleSheet(mark->styleSheet() + QStringLiteral(" background: #FDECEC; border-radius: 8px; padding: 2px 6px;"));
        first->addWidget(mark);
    }
    // The tap handler carries this copy, as the reference into m_rows may dangle once a read
    // replaces the list. The buttons carry the row number instead, and their methods check it
    // against m_rows again.
    const StockSummary copy = row;
    auto *qr = iconButton(KitIcons::icon(KitIcons::Shape::QrCode, 20, QColor(Theme::BrandBlue)),
                          QStringLiteral("物料标签二维码"), QStringLiteral("stockRowQr"));
    connect(qr, &QToolButton::clicked, this, [this, rowIndex] { startDetached(showMaterialQr(rowIndex)); });
    first->addWidget(qr);
    if (row.lowStock) {
        auto *actions = iconButton(KitIcons::icon(KitIcons::Shape::MagicWand, 20, QColor(Theme::AlarmRed)),
                                   QStringLiteral("补货与出库操作"), QStringLiteral("stockRowActions"));
        connect(actions, &QToolButton::clicked, this,
                [this, rowIndex] { startDetached(showLowStockActions(rowIndex)); });
        first->addWidget(actions);
    }
    static_cast<QVBoxLayout *>(text->layout())->addLayout(first);
    // Without a specification the category is shown after the code.
    text->layout()->addWidget(pagekit::raw(row.materialCode + QStringLiteral(" · ") +
                                              row.specification.value_or(row.category),
                                          12, 400, Theme::Muted, QStringLiteral("stockRowCode")));
    text->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("可用 "), false},
                                                 {TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(stock::quantityText(row.availableQuantity), row.unit)), true},
                                                 {QStringLiteral("  ·  安全库存 "), false},
                                                 {stock::quantityText(row.minimumStock), true}},
                                                13, 700, Theme::Ink, QStringLiteral("stockRowQuantity")));
    hl->addWidget(text, 1);
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("stockRow"));
    card->setTappable(true);
    connect(card, &OpsCard::tapped, this, [this, copy] { startDetached(openDetail(copy)); });
    return card;
}

// Takes the row by value, because the coroutine can run on after the handler that started it is
// gone. Without a navigator, client or session nothing opens.
QCoro::Task<> StockListPage::openDetail(StockSummary row)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) co_return;
    co_await navigator->push(new MaterialDetailPage(m_api, row, m_session));
}

QCoro::Task<> StockListPage::openLedger()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_selected) co_return;
    QString name;
    // m_selected holds just the id, so the name for the ledger's title is looked up here; with no
    // match it stays empty.
    for (const WarehouseSummary &w : m_warehouses)
        if (w.id == *m_selected) name = w.name;
    co_await navigator->push(new InventoryLedgerPage(m_api, *m_selected, name));
}

QCoro::Task<> StockListPage::showLowStockActions(int index)
{
    if (index < 0 || index >= m_rows.size()) co_return;
    // Copied before the wait: while the sheet is open a read may replace m_rows, and the index
    // could then mean another material.
    const StockSummary row = m_rows.at(index);
    PageGuard<StockListPage> guard(this);

    auto *content = pagekit::vbox(12, QMargins(20, 4, 20, 20));
    content->setObjectName(QStringLiteral("lowStockSheet"));
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(iconTile(KitIcons::pixmap(KitIcons::Shape::Shield, 24, QColor(Theme::AlarmRed)), kLightRed, 44), 0,
                    Qt::AlignTop);
    auto *headText = pagekit::vbox(4);
    headText->layout()->addWidget(pagekit::raw(row.materialName, 16, 700, Theme::Ink, QStringLiteral("lowStockName")));
    headText->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("可用 "), false},
                                                     {TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(stock::quantityText(row.availableQuantity), row.unit)), true},
                                                     {QStringLiteral("，低于安全库存 "), false},
                                                     {stock::quantityText(row.minimumStock), true}},
                                                    13, 400, Theme::Muted, QStringLiteral("lowStockFigures")));
    head->addWidget(headText, 1);
    static_cast<QVBoxLayout *>(content->layout())->addLayout(head);
    content->layout()->addWidget(sheetChoice(QStringLiteral("加入采购申请单"),
                                             QStringLiteral("自动带入建议补货数量，可在采购申请里修改"),
                                             QStringLiteral("lowStockDraft"), DraftChoice));
    content->layout()->addWidget(sheetChoice(QStringLiteral("发起出库申请"),
                                             QStringLiteral("用于现有库存领用，自动带入当前物料"),
                                             QStringLiteral("lowStockOutbound"), OutboundChoice));
    const QVariant choice = co_await BottomSheet::open(this, content);
    // The page may have closed while the sheet was open, and both follow-up actions use its
    // members.
    if (!guard) co_return;
    if (choice.toInt() == DraftChoice) co_await addToDraft(row);
    else if (choice.toInt() == OutboundChoice) co_await openOutbound(row);
}

// Posts the suggested quantity to the purchase draft: a minimum of 20 with 12 available posts 9.
// Without a client it ends without a message.
QCoro::Task<> StockListPage::addToDraft(StockSummary row)
{
    PageGuard<StockListPage> guard(this);
    // Session and client are held apart from the page, so the item count still goes up if the page
    // closes before the answer comes. The messages need the page and test guard instead.
    QPointer<SessionController> session = m_session;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    const Json body{{"materialId", row.materialId},
                    {"quantity", stock::topUpQuantity(row.minimumStock, row.availableQuantity)}};
    try {
        const Json named = namedForQueue(body, row.materialName);
        co_await api->postJson(QStringLiteral("/api/v1/procurement/draft/items"), named);
        if (session) session->addProcurementItem();
        if (guard) SnackBar::showMessage(this, QStringLiteral("已加入采购申请单"), kDraftSnackMs);
    } catch (const OfflineQueuedException &) {
        // A queued item is counted like a posted one; other failures leave the count alone.
        if (session) session->addProcurementItem();
        if (guard) SnackBar::showMessage(this, OfflineQueuedException::text());
    } catch (...) {
        if (guard) SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Opens an outbound form for the row's material. The warehouse comes from the row, not from
// m_selected, which may have changed since the row was copied.
QCoro::Task<> StockListPage::openOutbound(StockSummary row)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api) co_return;
    co_await navigator->push(new WarehouseOrderFormPage(m_api, QStringLiteral("OUTBOUND"),
                                                        stock::materialOfStockRow(row), {}, {},
                                                        row.warehouseId));
}

QCoro::Task<> StockListPage::showMaterialQr(int index)
{
    if (index < 0 || index >= m_rows.size()) co_return;
    const StockSummary row = m_rows.at(index);
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("materialQrDialog"));
    dialog->setMaximumWidth(360);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    RawText *title = pagekit::raw(row.materialName, 20, 800, Theme::Ink, QStringLiteral("materialQrName"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    // The payload is made from both id and code, while the text below shows the code alone for
    // reading by eye.
    auto *qr = new QrCodeView(materialLabelPayload(row.materialId, row.materialCode), 210);
    qr->setObjectName(QStringLiteral("materialQrCode"));
    // Scanners rely on dark modules against a light ground, so the background is set to white
    // here.
    qr->setStyleSheet(QStringLiteral("background: white;"));
    layout->addWidget(qr, 0, Qt::AlignHCenter);
    RawText *code = pagekit::raw(row.materialCode, 15, 700, Theme::Ink, QStringLiteral("materialQrCodeText"));
    code->setAlignment(Qt::AlignCenter);
    // Lets the user mark the code and copy it.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(code);
    Text *hint = pagekit::text(QStringLiteral("可打印后粘贴到货架或物料包装"), 12, 400, Theme::Muted);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    QPushButton *close = pagekit::button(QStringLiteral("关闭"), ButtonVariant::Filled, QStringLiteral("materialQrClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    // The dialog has no result to report, so its exit code is mapped to an empty QVariant. Nothing
    // of the page is used after this wait.
    co_await ModalBarrier::showDialog(this, dialog, [](int) { return QVariant(); });
}

// The inventory ledger.

InventoryLedgerPage::InventoryLedgerPage(ApiClient *api, qint64 warehouseId, QString warehouseName, QWidget *parent)
    : QWidget(parent), m_api(api), m_warehouseId(warehouseId), m_warehouseName(std::move(warehouseName))
{
    pagekit::pageBackground(this, QStringLiteral("inventoryLedgerPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new OpsAppBar(QString(), QStringLiteral("每次库存变化都有来源工单和数量记录"), {}, this);
    // The warehouse name is data and goes in raw; the second part is interface text.
    setMixedAppBarTitle(bar, {MixedText::raw(m_warehouseName), MixedText::ui(QStringLiteral("库存流水"))});
    layout->addWidget(bar);

    // The same numbering as on the stock page: 0 is the spinner, 1 the message, 2 the list.
    // rebuild relies on this order.
    m_stack = new QStackedWidget;
    auto *loading = new QWidget;
    auto *ll = new QVBoxLayout(loading);
    ll->addStretch(1);
    ll->addWidget(new CircularProgressIndicator, 0, Qt::AlignHCenter);
    ll->addStretch(1);
    m_stack->addWidget(loading);
    m_centre = pagekit::text(QString(), 14, 500, Theme::Muted, QStringLiteral("ledgerMessage"));
    m_centre->setAlignment(Qt::AlignCenter);
    m_centre->setWordWrap(true);
    m_stack->addWidget(m_centre);
    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("ledgerList"));
    m_listHost = pagekit::vbox(8, QMargins(16, 12, 16, 16));
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack, 1);
    rebuild();
    startDetached(load());
}

// The spinner shows while loading with nothing else to show, so entries already held would stay
// visible. An error takes the place of the entries even when some are held.
void InventoryLedgerPage::rebuild()
{
    if (m_loading && m_entries.isEmpty() && !m_error) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error || m_entries.isEmpty()) {
        // The cast holds because the constructor made m_centre with pagekit::text, which returns a
        // Text.
        static_cast<Text *>(m_centre)->setText(m_error ? *m_error : QStringLiteral("暂无库存流水"));
        m_stack->setCurrentIndex(1);
        return;
    }
    QLayout *list = m_listHost->layout();
    // Empties the layout completely, including the stretch of an earlier pass, whose item has no
    // widget. A leftover stretch would sit above the new cards and push them down.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const InventoryLedgerSummary &e : m_entries) {
        // A change of zero counts as incoming and shows as "+0.0" in green.
        const bool incoming = e.delta >= 0;
        auto *line = new QWidget;
        auto *hl = new QHBoxLayout(line);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(12);
        auto *arrow = new QLabel;
        arrow->setObjectName(incoming ? QStringLiteral("ledgerIn") : QStringLiteral("ledgerOut"));
        arrow->setFixedSize(40, 40);
        arrow->setAlignment(Qt::AlignCenter);
        arrow->setText(incoming ? QStringLiteral("↙") : QStringLiteral("↗"));
        arrow->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px; font-size: 20px; font-weight: 800;")
                                 .arg(pagekit::hex(incoming ? kLightGreen : kLightRed),
                                      pagekit::hex(incoming ? kGreen : Theme::AlarmRed)));
        hl->addWidget(arrow);
        auto *text = pagekit::vbox(2);
        text->layout()->addWidget(pagekit::raw(e.materialName, 15, 700, Theme::Ink, QStringLiteral("ledgerName")));
        text->layout()->addWidget(pagekit::mixedLine({{stock::ledgerTypeLabel(e.type), false},
                                                     {QStringLiteral(" · ") + stock::ledgerNumberText(e.beforeQuantity) +
                                                          QStringLiteral(" → ") + stock::ledgerNumberText(e.afterQuantity),
                                                      true}},
                                                    12, 400, Theme::Muted, QStringLiteral("ledgerSubtitle")));
        hl->addWidget(text, 1);
        // The plus is added by hand, while a negative number brings its own sign: 5 gives "+5.0"
        // and -3 gives "-3.0".
        hl->addWidget(pagekit::raw(incoming ? QStringLiteral("+") + stock::ledgerNumberText(e.delta)
                                           : stock::ledgerNumberText(e.delta),
                                  15, 800, incoming ? kGreen : Theme::AlarmRed, QStringLiteral("ledgerDelta")));
        auto *card = new OpsCard(line);
        card->setObjectName(QStringLiteral("ledgerEntry"));
        list->addWidget(card);
    }
    // Takes the spare height below the last card, so a few entries stay together at the top.
    static_cast<QVBoxLayout *>(list)->addStretch(1);
    m_stack->setCurrentIndex(2);
}

QCoro::Task<> InventoryLedgerPage::load()
{
    PageGuard<InventoryLedgerPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/warehouse/ledger?warehouseId=") +
                                                    QString::number(m_warehouseId));
        // Covers a page closed during the wait and an answer overtaken by a newer load; either way
        // the state stays untouched.
        if (!guard || !ticket) co_return;
        QList<InventoryLedgerSummary> entries;
        if (answer.is_array())
            for (const Json &item : answer) entries.append(InventoryLedgerSummary::fromJson(item));
        m_entries = entries;
        // Cleared when an answer has arrived, not when a load starts, so an earlier error stays up
        // until there is something to replace it.
        m_error.reset();
    } catch (...) {
        if (!guard || !ticket) co_return;
        // Entries from an earlier load are kept, but rebuild shows the error in their place.
        m_error = failureText(std::current_exception());
    }
    m_loading = false;
    rebuild();
}

} // namespace tavik
