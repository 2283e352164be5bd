/*
 * Builds a form with one card for each approved item of a request and posts all entries in one
 * body. m_items and m_fields run in parallel: itemCard() appends the inputs of a card, and
 * readNumbers() and lines() find them again by the same index. On save(), readNumbers() marks
 * wrong numbers at their fields, then lines() builds the body or refuses the form as a whole.
 * m_saving bars a second save while the post runs, and refresh() shows it on the button.
 */
#include "features/procurement/purchase_info_form_page.h"

#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_form_post.h"
#include "features/procurement/procurement_number_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/number_field.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

constexpr int kMessageMs = 4000;
const QString kRefused = QStringLiteral("每项都要填写有效的实采数量、成交价、币种和供应商");

QLineEdit *field(const QString &name, const QString &text)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

QWidget *labelled(const QList<std::pair<QString, bool>> &label, QWidget *input, Text *problem = nullptr)
{
    auto *block = pagekit::vbox(4);
    block->layout()->addWidget(pagekit::mixedLine(label, 12, 500, Theme::Muted));
    block->layout()->addWidget(input);
    if (problem) block->layout()->addWidget(problem);
    return block;
}

// The bought quantity: above 0 and at most the approved quantity.
AmountRule quantityRule(double approved)
{
    AmountRule rule;
    // The rule only sets 0 as the lower bound; that 0 itself is refused comes from readAbove0().
    rule.minimum = 0;
    rule.maximum = approved;
    rule.outOfRange = QStringLiteral("实采数量须大于 0 且不超过批准数量");
    // An empty field gets the same message as a number out of range.
    rule.empty = rule.outOfRange;
    return rule;
}

// The deal price: above 0.
AmountRule priceRule()
{
    AmountRule rule;
    rule.minimum = 0;
    rule.outOfRange = QStringLiteral("成交价须大于 0");
    rule.empty = rule.outOfRange;
    return rule;
}

// Reads `edit` by `rule`, refusing 0 as below the range; true when it reads.
bool readAbove0(QLineEdit *edit, Text *line, const AmountRule &rule)
{
    const AmountReading reading = numberfield::read(edit, line, rule);
    if (!reading.value) return false;
    if (*reading.value > 0) return true;
    // Only a value that passed the rule but is not above 0 gets this far, so the message has to be
    // put on the line here.
    line->setText(rule.outOfRange);
    line->show();
    return false;
}

} // namespace

PurchaseInfoFormPage::PurchaseInfoFormPage(ApiClient *api, ProcurementRequestSummary request, QWidget *parent)
    : QWidget(parent), m_api(api), m_request(std::move(request))
{
    pagekit::pageBackground(this, QStringLiteral("purchaseInfoFormPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("填写采购信息"), QStringLiteral("每项填写实采数量、成交价和供应商"), {}, this));

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("purchaseInfoForm"));
    auto *form = pagekit::vbox(12, QMargins(16, 12, 16, 20));
    // Items with no approved quantity, or with 0, get no card and no line in the body. Indexes
    // count the kept items only: with approvals of 5, 0 and 2, index 1 is the third item of the
    // request.
    for (const ProcurementRequestItemSummary &item : m_request.items)
        if (item.approvedQuantity.value_or(0) > 0) m_items.append(item);
    // m_fields grows by one entry per call, so the cards must be built in index order, once each,
    // to match m_items.
    for (int i = 0; i < m_items.size(); ++i) form->layout()->addWidget(itemCard(i, m_items[i]));
    // Made without a label; refresh() at the end of the constructor sets it.
    m_saveButton = pagekit::button(QString(), ButtonVariant::Filled, QStringLiteral("purchaseSaveButton"));
    m_saveButton->setIcon(KitIcons::icon(KitIcons::Shape::CheckCircle, 18, Qt::white));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(save()); });
    form->layout()->addWidget(m_saveButton);
    static_cast<QVBoxLayout *>(form->layout())->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);
    refresh();
}

QWidget *PurchaseInfoFormPage::itemCard(int index, const ProcurementRequestItemSummary &item)
{
    auto *column = pagekit::vbox(8);
    column->layout()->addWidget(pagekit::mixedLine({{QStringLiteral("采购内容 "), false},
                                                   {QString::number(index + 1) + QStringLiteral(" · ") + item.materialName, true}},
                                                  15, 700, Theme::Ink));
    column->layout()->addWidget(pagekit::mixedLine(
        {{QStringLiteral("批准 "), false},
         {TemplateText::fill(QStringLiteral("%1 · "), TemplateText::quantity(procurementNumberText(item.approvedQuantity.value_or(0)), item.unit)), true},
         item.equipmentName ? std::pair{*item.equipmentName, true} : std::pair{QStringLiteral("无关联设备"), false}},
        12, 400, Theme::Muted, QStringLiteral("purchaseApproved_%1").arg(index)));
    if (!item.priceHistory.isEmpty()) {
        // The first entry is shown as the latest purchase, so the history is expected newest
        // first.
        const ProcurementPrice &last = item.priceHistory.first();
        column->layout()->addWidget(pagekit::mixedLine(
            {{QStringLiteral("最近采购 "), false},
             {last.currencyCode.value_or(QStringLiteral("CNY")) + QLatin1Char(' ') + procurementNumberText(last.unitPrice) +
                  QStringLiteral(" · "),
              true},
             last.supplierName ? std::pair{*last.supplierName, true} : std::pair{QStringLiteral("未知供应商"), false}},
            12, 500, 0xFFE99A2E, QStringLiteral("purchaseHistory_%1").arg(index)));
    }

    // Prefilled values read back as the stored number, so a save changes nothing untouched.
    Fields f;
    // A quantity stored earlier wins. Otherwise the approved quantity is proposed, which is the
    // highest value the rule accepts.
    const double quantity = item.actualQuantity ? *item.actualQuantity : item.approvedQuantity.value_or(0);
    f.quantity = field(QStringLiteral("purchaseQuantity_%1").arg(index), procurementFieldText(quantity));
    // The price falls back from the stored one to the expected one and then to the first history
    // entry: expected 12.5 with a history of 11 gives 12.5. With none of them the field stays
    // empty, and the form is refused until it is filled.
    std::optional<double> price = item.actualUnitPrice ? item.actualUnitPrice : item.expectedUnitPrice;
    if (!price && !item.priceHistory.isEmpty()) price = item.priceHistory.first().unitPrice;
    f.price = field(QStringLiteral("purchasePrice_%1").arg(index), price ? procurementFieldText(*price) : QString());
    QString supplier = item.supplierName.value_or(QString());
    // History steps in only when the item has no supplier at all; a stored name that is empty
    // stays empty.
    if (!item.supplierName && !item.priceHistory.isEmpty())
        supplier = item.priceHistory.first().supplierName.value_or(QString());
    f.supplier = field(QStringLiteral("purchaseSupplier_%1").arg(index), supplier);
    // The item's own currency comes first. Without one the channel of the request decides: USD for
    // OVERSEAS, CNY for anything else.
    const QString currency = item.currencyCode.value_or(
        m_request.procurementChannel == QStringLiteral("OVERSEAS") ? QStringLiteral("USD") : QStringLiteral("CNY"));
    f.currency = field(QStringLiteral("purchaseCurrency_%1").arg(index), currency);
    f.currency->setFixedWidth(90);
    f.orderNo = field(QStringLiteral("purchaseOrderNo_%1").arg(index), item.purchaseOrderNo.value_or(QString()));

    // Only the two number fields have a problem line. A missing supplier or currency is reported
    // by the snack bar in save() alone.
    f.quantityProblem = numberfield::problemLine(f.quantity, QStringLiteral("purchaseQuantityError_%1").arg(index));
    f.priceProblem = numberfield::problemLine(f.price, QStringLiteral("purchasePriceError_%1").arg(index));
    column->layout()->addWidget(labelled({{TemplateText::fill(QStringLiteral("实际采购数量（%1）"), TemplateText::quantity(QString(), item.unit)), false}},
                                         f.quantity, f.quantityProblem));
    column->layout()->addWidget(labelled({{QStringLiteral("供应商"), false}}, f.supplier));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(10);
    priceRow->addWidget(labelled({{QStringLiteral("币种"), false}}, f.currency), 0, Qt::AlignTop);
    priceRow->addWidget(labelled({{QStringLiteral("实际成交单价"), false}}, f.price, f.priceProblem), 1, Qt::AlignTop);
    static_cast<QVBoxLayout *>(column->layout())->addLayout(priceRow);
    column->layout()->addWidget(labelled({{QStringLiteral("采购合同/订单编号（选填）"), false}}, f.orderNo));
    m_fields.append(f);

    auto *c = new OpsCard(column);
    c->setObjectName(QStringLiteral("purchaseItemCard_%1").arg(index));
    return c;
}

// The button takes its label and enabled state from m_saving here, so this must be called after
// each change of that flag.
void PurchaseInfoFormPage::refresh()
{
    TranslatedProperty::bind(m_saveButton, "text", m_saving ? QStringLiteral("保存中…") : QStringLiteral("保存采购信息"));
    m_saveButton->setEnabled(!m_saving);
}

// Builds the array of lines for the post, or gives nothing as soon as one card is incomplete. It
// checks the numbers again without touching the fields and adds the checks on supplier and
// currency, which readNumbers() does not make. With no approved item the result is an empty array,
// which counts as a body.
std::optional<Json> PurchaseInfoFormPage::lines() const
{
    Json out = Json::array();
    for (int i = 0; i < m_items.size(); ++i) {
        const Fields &f = m_fields[i];
        const std::optional<double> quantity = readUserAmount(f.quantity->text()).value;
        const std::optional<double> price = readUserAmount(f.price->text()).value;
        const QString supplier = f.supplier->text().trimmed();
        const QString currency = f.currency->text().trimmed().toUpper();
        // With 5 approved, 5 passes while 0 and 5.1 do not. The test for finite numbers is needed
        // for NaN, which would get past both comparisons because each is false for it.
        if (!quantity || !std::isfinite(*quantity) || *quantity <= 0 ||
            *quantity > m_items[i].approvedQuantity.value_or(0))
            return std::nullopt;
        if (!price || !std::isfinite(*price) || *price <= 0) return std::nullopt;
        if (supplier.isEmpty() || currency.isEmpty()) return std::nullopt;
        Json line = Json::object();
        line["itemId"] = m_items[i].id;
        line["actualQuantity"] = *quantity;
        line["actualUnitPrice"] = *price;
        line["supplierName"] = toStd(supplier);
        line["currencyCode"] = toStd(currency);
        // Optional: an empty order number is sent as an empty string and does not refuse the line.
        line["purchaseOrderNo"] = toStd(f.orderNo->text().trimmed());
        out.push_back(std::move(line));
    }
    return out;
}

// Goes through all number fields even after a refusal, so each wrong one is marked in a single
// pass. Returns the first refused field in card order, quantity before price, or null when all
// read.
QLineEdit *PurchaseInfoFormPage::readNumbers()
{
    QLineEdit *first = nullptr;
    for (int i = 0; i < m_items.size(); ++i) {
        const Fields &f = m_fields[i];
        // readAbove0() must stand to the left of `!first`. The other way round, fields after the
        // first refused one would not be read and their messages would not be updated.
        if (!readAbove0(f.quantity, f.quantityProblem, quantityRule(m_items[i].approvedQuantity.value_or(0))) && !first)
            first = f.quantity;
        if (!readAbove0(f.price, f.priceProblem, priceRule()) && !first) first = f.price;
    }
    return first;
}

QCoro::Task<> PurchaseInfoFormPage::save()
{
    if (m_saving) co_return;
    QLineEdit *refused = readNumbers();
    const std::optional<Json> body = lines();
    if (refused || !body) {
        // When only a supplier or currency is missing, `refused` is null: the focus stays where it
        // is and the snack bar alone tells the user.
        if (refused) refused->setFocus(Qt::OtherFocusReason);
        SnackBar::showMessage(this, kRefused, kMessageMs);
        co_return;
    }
    QPointer<PurchaseInfoFormPage> self(this);
    // Set before the co_await, so that a second click during the post ends at the check at the
    // top.
    m_saving = true;
    refresh();
    Json payload = Json::object();
    payload["lines"] = *body;
    const QString path = QStringLiteral("/api/v1/procurement/requests/%1/purchase-info").arg(m_request.id);
    const bool closed = co_await postFormAndClose(this, m_api, path, std::move(payload), m_request.requestNo);
    // Once the page has closed there is nothing left to reset. If it stays open, the flag is
    // released below and the entries can be saved again.
    if (!self || closed) co_return;
    m_saving = false;
    refresh();
}

} // namespace tavik
