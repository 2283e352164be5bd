/*
 * Collects materials for an outbound order by scanned label, typed code or name, and passes them
 * on to the order form. loadOptions() reads materials and warehouses once, after which lookups run
 * against that list in memory without further requests. resolve() turns an entry into a material
 * and changeQuantity() adjusts it; both update the collection and call rebuild(), which redraws
 * the panel from the members. Three members describe the collection and must change together:
 * m_order for the sequence, m_collected for the records and m_quantities for the amounts, all by
 * material id.
 */
#include "features/warehouse/material_scan_page.h"

#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "features/warehouse/warehouse_order_form_page.h"
#include "l10n/template_text.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/page_kit.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

const QString kIdleStatus = QStringLiteral("请连续扫描物料，全部完成后统一填写出库申请");
const QString kNotFound = QStringLiteral("没有找到该物料，请检查标签或输入物料编码");
// Rows take about 36 pixels, so three rows (108) fit under this limit and a fourth makes the area
// scroll.
constexpr int kCollectedMaxHeight = 118;

// The radius is half the fixed size, which makes the button round. Its height of 30 plus the list
// spacing of 6 gives the 36 pixels per row that rebuild() counts with, so change them together.
QToolButton *stepButton(const QString &glyph, const QString &name)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(glyph);
    b->setFixedSize(30, 30);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,0.14); border: none; "
                                    "border-radius: 15px; font-size: 18px; font-weight: 700; }"));
    return b;
}

} // namespace

// Extracts the id from a label text, ignoring case. "TAVIK:MATERIAL:42" and "tavik:archive:42:AB"
// both give 42, while "TAVIK:MATERIAL:42X" gives nothing, because after the digits only the end or
// a colon may follow. A plain material code gives nothing either, and the caller then goes by the
// text.
std::optional<qint64> materialIdFromScan(const QString &text)
{
    // "\z" is the very end of the text; "." matches no line break.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^TAVIK:MATERIAL:(\\d+)(?::.*)?\\z"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^TAVIK:ARCHIVE:(\\d+)(?::.*)?\\z"), QRegularExpression::CaseInsensitiveOption),
    };
    // The two prefixes exclude each other, so at most one pattern matches and their order does not
    // matter.
    for (const QRegularExpression &pattern : patterns) {
        // Trimming lets a trailing line break or space pass, which the anchored pattern would
        // otherwise reject.
        const QRegularExpressionMatch match = pattern.match(text.trimmed());
        if (!match.hasMatch()) continue;
        const QString digits = match.captured(1);
        for (const QChar c : digits)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt; // other scripts' digits
        bool ok = false;
        // The pattern sets no limit on the number of digits. An id beyond the qint64 range, such
        // as one of 20 digits, fails the conversion and gives no id instead of a wrong one.
        const qint64 id = digits.toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    }
    return std::nullopt;
}

// Returns an index into the list, or -1. Exact matches are sought through the whole list before
// partial ones: with "M-10" listed before "M-1", the entry "M-1" finds the second, where a single
// pass would have stopped at the first.
int findScannedMaterial(const QList<MaterialSummary> &materials, const QString &entry)
{
    const QString text = entry.trimmed();
    // Needed because each string contains the empty string: the partial search would return the
    // first material for a blank entry.
    if (text.isEmpty()) return -1;
    const std::optional<qint64> id = materialIdFromScan(text);
    const QString query = text.toLower();
    for (int i = 0; i < materials.size(); ++i) {
        const MaterialSummary &m = materials.at(i);
        // Id, code and name rank equally here, so the first material in list order that fits by
        // one of them wins.
        if ((id && m.id == *id) || m.code.toLower() == query || m.name.toLower() == query) return i;
    }
    // Several materials may contain the text; the first in list order is taken, with no sign to
    // the caller that the match was partial.
    for (int i = 0; i < materials.size(); ++i) {
        const MaterialSummary &m = materials.at(i);
        if (m.code.toLower().contains(query) || m.name.toLower().contains(query)) return i;
    }
    return -1;
}

MaterialScanPage::MaterialScanPage(ApiClient *api, QWidget *parent) : QWidget(parent), m_api(api)
{
    setObjectName(QStringLiteral("materialScanPage"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#materialScanPage { background: black; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("扫码出库"),
                                    QStringLiteral("可连续扫码多个物料 · 重复扫码自动累加数量"), {}, this));

    // This stretch and its counterpart after the card share the free height, which centres the
    // card and keeps the panel at the bottom.
    layout->addStretch(1);
    auto *intro = pagekit::vbox(10);
    auto *keyboard = new QLabel;
    keyboard->setPixmap(KitIcons::pixmap(KitIcons::Shape::Barcode, 44, QColor(Theme::BrandBlue)));
    keyboard->setAlignment(Qt::AlignCenter);
    intro->layout()->addWidget(keyboard);
    Text *heading = pagekit::text(QStringLiteral("电脑端连续出库"), 20, 800);
    heading->setAlignment(Qt::AlignCenter);
    intro->layout()->addWidget(heading);
    Text *line = pagekit::text(QStringLiteral("输入或粘贴物料编码，重复提交会自动增加数量；手机端仍可连续扫码。"), 14, 400,
                              Theme::Muted);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    intro->layout()->addWidget(line);
    auto *card = new OpsCard(intro);
    layout->addWidget(pagekit::centred(card, 560));
    layout->addStretch(1);

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("scanPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#scanPanel { background: #16202B; border-top-left-radius: 24px; "
                                        "border-top-right-radius: 24px; }"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 20, 24, 24);
    panelLayout->setSpacing(12);

    m_warehouseRow = new QWidget;
    auto *wl = new QHBoxLayout(m_warehouseRow);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->addWidget(pagekit::text(QStringLiteral("领用仓库"), 13, 600, 0xFFB8C7D6));
    m_warehouse = new QComboBox;
    m_warehouse->setObjectName(QStringLiteral("scanWarehouse"));
    m_warehouse->setMinimumHeight(40);
    wl->addWidget(m_warehouse, 1);
    // The signal activated is sent for choices by the user, not for setCurrentIndex(), so the
    // selection restored in rebuild() does not come back here. The index can be used on
    // m_warehouses because rebuild() adds the names in that order.
    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_warehouses.size()) m_warehouseId = m_warehouses.at(index).id;
    });
    panelLayout->addWidget(m_warehouseRow);

    m_collectedArea = new QScrollArea;
    m_collectedArea->setObjectName(QStringLiteral("scanCollected"));
    m_collectedArea->setWidgetResizable(true);
    m_collectedArea->setFrameShape(QFrame::NoFrame);
    m_collectedArea->setMaximumHeight(kCollectedMaxHeight);
    m_collectedArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    panelLayout->addWidget(m_collectedArea);

    // The status names the material scanned as entered.
    m_statusLine = new MixedText({MixedText::ui(kIdleStatus)});
    m_statusLine->setObjectName(QStringLiteral("scanStatus"));
    m_statusLine->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    Theme::setTextSize(m_statusLine, 14, 600);
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->setWordWrap(true);
    panelLayout->addWidget(m_statusLine);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("scanField"));
    TranslatedProperty::bind(m_field, "placeholderText", QStringLiteral("也可输入物料编码"));
    m_field->setMinimumHeight(Theme::ButtonMinHeight);
    row->addWidget(m_field, 1);
    m_search = pagekit::button(QStringLiteral("查询"), ButtonVariant::Filled, QStringLiteral("scanSearch"));
    m_search->setMinimumHeight(Theme::ButtonMinHeight);
    row->addWidget(m_search);
    panelLayout->addLayout(row);

    m_open = new QPushButton;
    m_open->setObjectName(QStringLiteral("scanOpenForm"));
    Theme::setButtonVariant(m_open, ButtonVariant::Filled);
    m_open->setMinimumHeight(Theme::ButtonMinHeight);
    m_open->setIcon(KitIcons::icon(KitIcons::Shape::ChevronRight, 18, QColor(Qt::white)));
    // The reversed direction puts the chevron behind the text.
    m_open->setLayoutDirection(Qt::RightToLeft);
    connect(m_open, &QPushButton::clicked, this, [this] { openOutboundForm(); });
    panelLayout->addWidget(m_open);
    layout->addWidget(panel);

    connect(m_field, &QLineEdit::returnPressed, this, [this] { resolve(m_field->text()); });
    connect(m_search, &QPushButton::clicked, this, [this] { resolve(m_field->text()); });
    // Comes last because rebuild() uses the widgets created above, and loadOptions() ends with a
    // rebuild as well.
    rebuild();
    startDetached(loadOptions());
}

// Follows m_order, so the materials come out in the order of their first scan. Repeated scans do
// not move them.
QList<MaterialSummary> MaterialScanPage::collected() const
{
    QList<MaterialSummary> out;
    for (qint64 id : m_order) out.append(m_collected.value(id));
    return out;
}

QString MaterialScanPage::status() const
{
    return m_statusLine->sourceText();
}

QCoro::Task<> MaterialScanPage::loadOptions()
{
    PageGuard<MaterialScanPage> guard(this);
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw ApiException(401, QStringLiteral("请先登录"));
        // Both reads run at once.
        QCoro::Task<Json> materialsRead = api->getJson(QStringLiteral("/api/v1/warehouse/materials"));
        QCoro::Task<Json> warehousesRead = api->getJson(QStringLiteral("/api/v1/warehouse/warehouses"));
        // An exception from either read leads to the catch block, so neither list is replaced
        // unless both answers arrived.
        const Json materialsAnswer = co_await std::move(materialsRead);
        const Json warehousesAnswer = co_await std::move(warehousesRead);
        if (!guard) co_return;
        // The members are assigned after both answers have been parsed, so an unreadable record
        // leaves them as they were.
        QList<MaterialSummary> materials;
        if (materialsAnswer.is_array())
            for (const Json &item : materialsAnswer) materials.append(MaterialSummary::fromJson(item));
        QList<WarehouseSummary> warehouses;
        if (warehousesAnswer.is_array())
            for (const Json &item : warehousesAnswer) warehouses.append(WarehouseSummary::fromJson(item));
        m_materials = materials;
        m_warehouses = warehouses;
        // Preselects the warehouse with the code MAIN, else the first one listed. With no
        // warehouses the id stays unset, and the form is opened without one.
        m_warehouseId.reset();
        for (const WarehouseSummary &w : m_warehouses)
            if (w.code == QLatin1String("MAIN")) {
                m_warehouseId = w.id;
                break;
            }
        if (!m_warehouseId && !m_warehouses.isEmpty()) m_warehouseId = m_warehouses.first().id;
    } catch (...) {
        if (!guard) co_return;
        // Setting the member is enough here, as the rebuild below writes it to the status line.
        m_status = {MixedText::ui(failureText(std::current_exception()))};
    }
    // Reached after success and failure alike, so that the input is enabled again in both cases.
    m_loading = false;
    rebuild();
}

void MaterialScanPage::resolve(const QString &text)
{
    // Entries made before the lists have loaded are dropped, since a search in the missing list
    // would wrongly report the material as not found.
    if (m_busy || m_loading || text.trimmed().isEmpty()) return;
    m_busy = true;
    setStatus({MixedText::ui(QStringLiteral("正在识别物料…"))});
    const int index = findScannedMaterial(m_materials, text);
    m_busy = false;
    // The entry stays in the field so that it can be corrected; the field is cleared only after a
    // hit.
    if (index < 0) {
        setStatus({MixedText::ui(kNotFound)});
        rebuild();
        return;
    }
    const MaterialSummary &m = m_materials.at(index);
    // A first scan adds the material to the sequence and the records. A repeat skips this, which
    // keeps ids in m_order unique, and only raises the quantity.
    if (!m_collected.contains(m.id)) {
        m_order.append(m.id);
        m_collected.insert(m.id, m);
    }
    // An unknown id counts as 0, so the first scan gives 1 and the second 2.
    m_quantities[m.id] = m_quantities.value(m.id, 0.0) + 1;
    m_field->clear();
    // The material name is a raw piece, set apart from the translatable wording around it.
    setStatus({MixedText::ui(QStringLiteral("已加入 ")), MixedText::raw(m.name),
               MixedText::ui(QStringLiteral("；继续扫描可添加更多，重复扫描会增加数量"))});
    rebuild();
}

// Only the sign of step counts; the change is one unit. Taking one away at quantity 1 removes the
// material altogether: 3, 2, 1, gone.
void MaterialScanPage::changeQuantity(qint64 materialId, int step)
{
    const double shown = m_quantities.value(materialId, 1.0);
    if (step > 0) {
        m_quantities[materialId] = shown + 1;
    } else if (shown > 1) {
        m_quantities[materialId] = shown - 1;
    } else {
        // The id must leave all three containers. If it stayed in m_order, rebuild() would still
        // draw a row for it.
        m_order.removeAll(materialId);
        m_collected.remove(materialId);
        m_quantities.remove(materialId);
    }
    rebuild();
}

// Stores the pieces as well as showing them, because rebuild() writes m_status to the line again
// and would otherwise bring back the previous text.
void MaterialScanPage::setStatus(const QList<MixedText::Piece> &status)
{
    m_status = status;
    m_statusLine->setPieces(status);
}

// Does nothing while the collection is empty. The materials go over in scan order, with the
// quantities keyed by material id.
void MaterialScanPage::openOutboundForm()
{
    if (m_order.isEmpty() || !m_api) return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    // The form takes this page's place: going back from it does not return here.
    navigator->replace(this, new WarehouseOrderFormPage(m_api, QStringLiteral("OUTBOUND"), std::nullopt, collected(),
                                                        m_quantities, m_warehouseId));
}

void MaterialScanPage::rebuild()
{
    m_warehouseRow->setVisible(!m_warehouses.isEmpty());
    // Rebuilds happen on each scan and quantity change, so the names are refilled only when their
    // number differs from the loaded list.
    if (m_warehouse->count() != m_warehouses.size()) {
        m_warehouse->clear();
        for (const WarehouseSummary &w : m_warehouses) ComboItems::addRaw(m_warehouse, w.name);
    }
    for (int i = 0; i < m_warehouses.size(); ++i)
        if (m_warehouseId && m_warehouses.at(i).id == *m_warehouseId) m_warehouse->setCurrentIndex(i);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("scanCollectedList"));
    list->setStyleSheet(QStringLiteral("#scanCollectedList { background: transparent; }"));
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(6);
    for (qint64 id : m_order) {
        const MaterialSummary &m = m_collected[id];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("scanRow"));
        auto *hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 0, 0, 0);
        // Without a specification the code takes its place, so the part after the dot is present
        // either way.
        RawText *name = pagekit::raw(m.name + QStringLiteral(" · ") + m.specification.value_or(m.code), 13, 600,
                                    0xFFFFFFFF, QStringLiteral("scanRowName"));
        ElideFilter::install(name, 1);
        hl->addWidget(name, 1);
        QToolButton *minus = stepButton(QStringLiteral("−"), QStringLiteral("scanMinus"));
        connect(minus, &QToolButton::clicked, this, [this, id] { changeQuantity(id, -1); });
        hl->addWidget(minus);
        // Quantities are held as doubles but shown without decimals: 2.0 appears as "2". The
        // fallback of 1.0 is the same as in changeQuantity(), so the step starts from the number
        // on screen.
        RawText *quantity = pagekit::raw(QString::number(qint64(std::trunc(m_quantities.value(id, 1.0)))), 14, 700,
                                        0xFFFFFFFF, QStringLiteral("scanQuantity"));
        quantity->setMinimumWidth(28);
        quantity->setAlignment(Qt::AlignCenter);
        hl->addWidget(quantity);
        QToolButton *plus = stepButton(QStringLiteral("+"), QStringLiteral("scanPlus"));
        connect(plus, &QToolButton::clicked, this, [this, id] { changeQuantity(id, 1); });
        hl->addWidget(plus);
        ll->addWidget(row);
    }
    ll->addStretch(1);
    m_collectedArea->setWidget(list);
    m_collectedArea->setVisible(!m_order.isEmpty());
    // The area grows with its content up to the limit: two rows give 72, four would give 144 and
    // are held at 118.
    m_collectedArea->setFixedHeight(qMin(kCollectedMaxHeight, int(m_order.size()) * 36));

    // Until a status has been set, the idle hint is shown.
    m_statusLine->setPieces(m_status.value_or(QList<MixedText::Piece>{MixedText::ui(kIdleStatus)}));
    const bool enabled = !m_loading && !m_busy;
    m_field->setEnabled(enabled);
    m_search->setEnabled(enabled);
    m_open->setVisible(!m_order.isEmpty());
    // Bound anew on each rebuild because the number is part of the text. It counts different
    // materials, not units: one material scanned five times is still 1.
    TranslatedProperty::bind(m_open, "text",
                             TemplateText::fill(QStringLiteral("填写出库申请（%1 种物料）"), m_order.size()));
}

} // namespace tavik
