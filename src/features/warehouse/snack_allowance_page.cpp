/*
 * Builds a page with a form for requesting a monthly snack allowance and a list of the requests
 * made, with buttons to review them. The form keeps its snack lines in m_items; adding or removing
 * a line, or editing its figures, ends in refreshSummary, which redraws count and total. submit
 * checks the fields, compares the total with the allowance, asks for confirmation, posts, then
 * empties the lines and reloads the list. rebuildList draws the list from m_state, which load and
 * review hand to the sidereq kit. After a wait, submit and review check that the page still exists
 * before touching its members.
 */
#include "features/warehouse/snack_allowance_page.h"
#include "l10n/template_text.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "l10n/ui/combo_items.h"
#include "widgets/scroll_keeper.h"
#include "widgets/page_kit.h"
#include "features/warehouse/side_request_kit.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavik {

const QString SnackAllowancePage::ListPath = QStringLiteral("/api/v1/warehouse/snack-allowances");

namespace {

const QString kNotPositive = QStringLiteral("必须大于 0");

QLineEdit *lineEdit(const QString &name, const QString &text = {})
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

// The hint suggests an on-screen keyboard for numbers but refuses no typed text, so positive()
// still has to read the field.
QLineEdit *numberEdit(const QString &name, const QString &text = {})
{
    QLineEdit *edit = lineEdit(name, text);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return edit;
}

// "YYYY-MM" with a month of 01 to 12.
bool isMonth(const QString &text)
{
    // Static, so the pattern is compiled once. The anchors refuse anything around the month:
    // "2024-5" and " 2024-05" fail here, while "2024-13" matches and is turned down by the range
    // test below.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return false;
    const int month = m.captured(1).toInt();
    return month >= 1 && month <= 12;
}

// A typed amount under the shared bounds; 0 when it does not read as one.
double numberOrZero(const QString &text)
{
    return readUserAmount(text).value.value_or(0.0);
}

// The check of the amount, quantity and unit price fields.
bool positive(QLineEdit *edit)
{
    const UserAmount amount = readUserAmount(edit->text().trimmed());
    const bool ok = amount.value && *amount.value > 0;
    // Chooses the message. Text that is no number and numbers of zero or less share one text; a
    // refusal for another reason gets its own from amountRefusalText. A field that passes gets an
    // empty string, which replaces an earlier error.
    const bool bounded = amount.value || amount.refusal == AmountRefusal::NotNumber;
    sidereq::setFieldError(edit, ok ? QString() : bounded ? kNotPositive : amountRefusalText(amount.refusal));
    return ok;
}

} // namespace

SnackAllowancePage::SnackAllowancePage(ApiClient *api, SessionController *session, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    // The form has to exist before the shell that takes it in. buildShell fills m_tabs and returns
    // the scroll area that rebuildList draws into.
    QWidget *formContent = form();
    m_list = sidereq::buildShell(this,
                                 {QStringLiteral("snackAllowancePage"), QStringLiteral("零食补助"),
                                  QStringLiteral("按角色月度额度统一提交采购"), QStringLiteral("snackTabs"),
                                  QStringLiteral("snackForm"), QStringLiteral("snackList")},
                                 formContent, &m_tabs, [this] { reload(); });

    rebuildList();
    sidereq::reloadWhenReviewsLeave(this, m_api, m_state, [this] { startDetached(load()); });
    startDetached(load());
}

SnackAllowancePage::~SnackAllowancePage() = default;

// Returns the form without a parent, so the caller must place it. The fields, the summary holder
// and the items layout must be set before the closing addItem call, which uses them and draws the
// first summary.
QWidget *SnackAllowancePage::form()
{
    auto *content = new QWidget;
    QVBoxLayout *column = sidereq::formColumn(content);

    column->addWidget(new OpsSectionHeader(QStringLiteral("本月个人额度")));
    // The prefilled month comes from the client's clock when there is a client, and from the local
    // clock otherwise.
    const QDateTime now = m_api ? m_api->options().clock->now() : QDateTime::currentDateTime();
    m_month = lineEdit(QStringLiteral("snackMonth"), now.toString(QStringLiteral("yyyy-MM")));
    m_currency = new QComboBox;
    m_currency->setObjectName(QStringLiteral("snackCurrency"));
    // Currency codes: data, sent as shown.
    ComboItems::setRaw(m_currency);
    m_currency->addItems({QStringLiteral("NGN"), QStringLiteral("CNY")});
    // Connected after the codes are added: the first item added to an empty combo box becomes
    // current and emits currentIndexChanged.
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this] { refreshSummary(); });
    auto *monthRow = new QHBoxLayout;
    monthRow->setSpacing(10);
    monthRow->addWidget(sidereq::labelledField(QStringLiteral("补助月份 YYYY-MM"), m_month), 3);
    monthRow->addWidget(sidereq::labelledField(QStringLiteral("币种"), m_currency), 1);
    column->addLayout(monthRow);
    m_amount = numberEdit(QStringLiteral("snackAmount"), QStringLiteral("5000"));
    connect(m_amount, &QLineEdit::textChanged, this, [this] { refreshSummary(); });
    column->addWidget(sidereq::labelledField(QStringLiteral("个人月度额度"), m_amount));

    m_summaryHolder = new QWidget;
    auto *summaryLayout = new QHBoxLayout(m_summaryHolder);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OpsSectionHeader(QStringLiteral("零食清单"), QString(), m_summaryHolder));

    auto *items = new QWidget;
    m_itemsLayout = new QVBoxLayout(items);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(10);
    column->addWidget(items);

    QPushButton *add = pagekit::button(QStringLiteral("添加一项完整零食内容"), ButtonVariant::Outlined,
                                      QStringLiteral("snackAddItem"));
    connect(add, &QPushButton::clicked, this, [this, add] { scrollkeeper::addAbove(add, [this] { addItem(); }); });
    column->addWidget(add);

    m_remark = new QPlainTextEdit;
    m_remark->setObjectName(QStringLiteral("snackRemark"));
    // The remark box is held between two and four text lines plus 16 pixels: a line spacing of 20
    // gives 56 to 96.
    const int line = QFontMetrics(m_remark->font()).lineSpacing();
    m_remark->setMinimumHeight(2 * line + 16);
    m_remark->setMaximumHeight(4 * line + 16);
    column->addWidget(sidereq::labelledField(QStringLiteral("申请备注（可选）"), m_remark));

    m_submit = pagekit::button(QStringLiteral("提交统一采购"), ButtonVariant::Filled, QStringLiteral("snackSubmit"));
    m_submit->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submit, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    column->addWidget(m_submit);
    column->addStretch(1);

    addItem();
    return content;
}

// Appends a snack line: builds its card, puts it last in the layout and records its widgets in
// m_items. The draft holds plain pointers to widgets that belong to the card through Qt's parent
// links, so the entry must leave m_items when the card goes. Layout and m_items grow in the same
// order, which keeps the headings numbered from top to bottom.
void SnackAllowancePage::addItem()
{
    SnackDraft draft;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *headRow = new QHBoxLayout;
    draft.heading = new Text;
    draft.heading->setObjectName(QStringLiteral("snackItemHeading"));
    Theme::setTextSize(draft.heading, 14, 700);
    headRow->addWidget(draft.heading, 1);
    draft.remove = new QPushButton;
    draft.remove->setObjectName(QStringLiteral("snackItemRemove"));
    TranslatedProperty::bind(draft.remove, "text", QStringLiteral("删除"));
    Theme::setButtonVariant(draft.remove, ButtonVariant::Text);
    headRow->addWidget(draft.remove);
    column->addLayout(headRow);

    draft.name = lineEdit(QStringLiteral("snackItemName"));
    draft.specification = lineEdit(QStringLiteral("snackItemSpecification"));
    // Quantity starts at 1 and the price empty, so a new line adds nothing to the total and fails
    // runChecks until it is priced.
    draft.quantity = numberEdit(QStringLiteral("snackItemQuantity"), QStringLiteral("1"));
    draft.unitPrice = numberEdit(QStringLiteral("snackItemUnitPrice"));
    column->addWidget(sidereq::labelledField(QStringLiteral("零食名称"), draft.name));
    column->addWidget(sidereq::labelledField(QStringLiteral("型号 / 规格（可选）"), draft.specification));
    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    numbers->addWidget(sidereq::labelledField(QStringLiteral("数量"), draft.quantity), 1);
    numbers->addWidget(sidereq::labelledField(QStringLiteral("单价"), draft.unitPrice), 1);
    column->addLayout(numbers);
    connect(draft.quantity, &QLineEdit::textChanged, this, [this] { refreshSummary(); });
    connect(draft.unitPrice, &QLineEdit::textChanged, this, [this] { refreshSummary(); });

    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("snackItemCard"));
    draft.card = card;
    // Captures the card, not its position: positions shift when an earlier line is removed.
    connect(draft.remove, &QPushButton::clicked, this, [this, card] { removeItem(card); });
    m_itemsLayout->addWidget(card);
    m_items.push_back(draft);
    refreshItems();
}

void SnackAllowancePage::removeItem(QWidget *card)
{
    // The last line stays. Its button is hidden at that point too, but this test holds whoever
    // calls.
    if (m_items.size() <= 1) return;
    const auto it = std::find_if(m_items.begin(), m_items.end(), [card](const SnackDraft &d) { return d.card == card; });
    if (it == m_items.end()) return;
    it->card->hide();
    it->card->setParent(nullptr); // out of the form at once; deleted after the click that removed it
    it->card->deleteLater();
    // Comes after the card is dealt with, since erase invalidates the iterator. It drops the
    // pointers and deletes no widget.
    m_items.erase(it);
    refreshItems();
}

void SnackAllowancePage::refreshItems()
{
    // Renumbers each heading from its place in the list: with the second of three lines removed,
    // the third becomes number 2.
    for (size_t i = 0; i < m_items.size(); ++i) {
        m_items[i].heading->setSpan(TextSpan{QString(), QString(),
                                             {TextSpan{QStringLiteral("零食 "), {}, {}},
                                              TextSpan{QString::number(i + 1), {}, {}}}});
        TranslatedProperty::bind(m_items[i].heading, "accessibleName",
                                 TemplateText::fill(QStringLiteral("零食 %1"), i + 1));
        m_items[i].remove->setVisible(m_items.size() >= 2);
    }
    refreshSummary();
}

// The summary and the limit check in submit both use this sum. Lines of 3 at 200 and 1 with no
// price give 600.
double SnackAllowancePage::total() const
{
    double sum = 0;
    for (const SnackDraft &d : m_items) sum += numberOrZero(d.quantity->text()) * numberOrZero(d.unitPrice->text());
    return sum;
}

void SnackAllowancePage::refreshSummary()
{
    // The currency and amount signals are connected before the holder exists, so a call without it
    // must do nothing.
    if (!m_summaryHolder) return;
    const QString count = QString::number(m_items.size());
    const QString currency = m_currency->currentText();
    const QString sum = sidereq::formNumber(total());
    QWidget *line = pagekit::mixedLine({{count, true}, {QStringLiteral(" 项 · 合计 "), false}, {currency + QLatin1Char(' ') + sum, true}},
                                      12, 400, Theme::Muted, QStringLiteral("snackSummary"));
    TranslatedProperty::bind(line, "accessibleName",
                             TemplateText::fill(QStringLiteral("%1 项 · 合计 %2 %3"), count, currency, sum));
    QLayout *layout = m_summaryHolder->layout();
    // takeAt hands over the layout item, which must be deleted by hand. Deleting it does not
    // delete its widget, so the widget is dealt with separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden first: a show still queued for it would make it a window of its own.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    layout->addWidget(line);
}

// Visits all the required fields and marks or clears each error, so the user sees the mistakes
// together. The check stands left of && throughout: written as ok && positive(...), a first
// failure would skip the later checks and leave their old marks in place.
bool SnackAllowancePage::runChecks()
{
    bool ok = true;
    const bool monthOk = isMonth(m_month->text());
    sidereq::setFieldError(m_month, monthOk ? QString() : QStringLiteral("请按 YYYY-MM 填写"));
    ok = monthOk && ok;
    ok = positive(m_amount) && ok;
    for (const SnackDraft &d : m_items) {
        // A name of spaces counts as empty. The specification and the remark are optional and go
        // unchecked.
        const bool named = !d.name->text().trimmed().isEmpty();
        sidereq::setFieldError(d.name, named ? QString() : QStringLiteral("请填写零食名称"));
        ok = named && ok;
        ok = positive(d.quantity) && ok;
        ok = positive(d.unitPrice) && ok;
    }
    return ok;
}

// Runs from the button press to the restored button. A failed post is shown as a message and the
// lines stay as typed, so the user can press again.
QCoro::Task<> SnackAllowancePage::submit()
{
    PageGuard self(this);
    if (m_submitting || !runChecks()) co_return;
    const double amount = numberOrZero(m_amount->text().trimmed());
    const double sum = total();
    // A total that only differs from the amount by rounding noise is not above it.
    if (sum > amount + 1e-9 * std::max(1.0, std::fabs(amount))) {
        message(QStringLiteral("申请合计不能超过本月个人额度"));
        co_return;
    }
    const QString month = m_month->text().trimmed();
    const QString currency = m_currency->currentText();
    const QString count = QString::number(m_items.size());
    const QStringList checks = {
        TemplateText::fill(QStringLiteral("补助月份：%1"), month),
        TemplateText::fill(QStringLiteral("共 %1 项，合计 %2 %3"), count, currency, sidereq::formNumber(sum)),
        TemplateText::fill(QStringLiteral("申请合计未超过个人额度 %1 %2"), currency, sidereq::formNumber(amount))};
    const bool confirmed = co_await showCarefulVerificationDialog(this, QStringLiteral("确认提交采购审批"), checks,
                                                                  QStringLiteral("零食补助申请"));
    // The page can close while the dialog is open; reading m_items after that would touch freed
    // memory.
    if (!confirmed || !self) co_return;

    // The body carries the lines and the allowance but no total. Names are trimmed, matching the
    // check that refuses a blank one.
    Json items = Json::array();
    for (const SnackDraft &d : m_items)
        items.push_back(Json{{"itemName", toStd(d.name->text().trimmed())},
                             {"specification", toStd(d.specification->text().trimmed())},
                             {"quantity", numberOrZero(d.quantity->text().trimmed())},
                             {"unitPrice", numberOrZero(d.unitPrice->text().trimmed())}});
    Json body{{"allowanceMonth", toStd(month)},
              {"currencyCode", toStd(currency)},
              {"allowanceAmount", amount},
              {"remark", toStd(m_remark->toPlainText().trimmed())},
              {"items", std::move(items)}};

    // Set after the dialog, so a cancelled confirmation has nothing to undo.
    m_submitting = true;
    sidereq::showSubmitting(m_submit, true, QStringLiteral("提交统一采购"));
    // Kept in the coroutine's own frame, so it can be tested after the wait; the QPointer turns
    // null if the client is destroyed.
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("no backend client");
        // A queued submit is taken like an accepted one: the form empties, so a second press
        // cannot queue the same request again.
        bool queued = false;
        // The inner try turns the queued exception into a flag; other exceptions pass on to the
        // outer catch.
        try {
            // The record's name reads in the display language where the queue shows it.
            Json named = namedForQueue(std::move(body), TemplateText::fill(QStringLiteral("%1 零食补助"), month));
            co_await api->postJson(ListPath, std::move(named));
        } catch (const OfflineQueuedException &) {
            queued = true;
        }
        if (!self) co_return;
        message(queued || (api && api->isOffline()) ? QStringLiteral("补助申请已保存，联网后自动提交")
                                                     : QStringLiteral("零食补助申请已提交"));
        for (SnackDraft &d : m_items) {
            d.card->hide();
            d.card->setParent(nullptr);
            d.card->deleteLater();
        }
        // Cleared before addItem, so the fresh line is number 1 and the removed cards are no
        // longer referenced. Month, currency and allowance keep their values.
        m_items.clear();
        m_remark->clear();
        addItem();
        startDetached(load());
    } catch (...) {
        if (self) message(failureText(std::current_exception()));
    }
    if (!self) co_return;
    // Success and failure both arrive here, so the button is released either way while the page
    // lives.
    m_submitting = false;
    sidereq::showSubmitting(m_submit, false, QStringLiteral("提交统一采购"));
}

// Without a session the answer is no. It is asked when a card is built, so a change of rights
// shows once the cards are rebuilt.
bool SnackAllowancePage::canApprove() const
{
    return m_session && m_session->hasPermission(QStringLiteral("warehouse.allowance.approve"));
}

void SnackAllowancePage::rebuildList()
{
    QList<QWidget *> cards;
    if (!m_state.loading && !m_state.error)
        for (const Json &request : m_state.items) cards.append(orderCard(request));
    sidereq::showListState(m_list, m_state.loading, m_state.error, QStringLiteral("暂无零食补助申请"), cards, this,
                           [this] { reload(); });
}

QWidget *SnackAllowancePage::orderCard(const Json &request)
{
    using sidereq::field;
    auto *body = new QWidget;
    QVBoxLayout *column = sidereq::cardColumn(
        body,
        pagekit::mixedLine({{field(request, "allowanceMonth"), true}, {QStringLiteral(" 零食补助"), false}}, 15, 700,
                          Theme::Ink, QStringLiteral("snackCardTitle")),
        request);
    column->addWidget(pagekit::raw(field(request, "orderNo") + QStringLiteral(" · ") + field(request, "applicantName"), 12,
                                  400, Theme::Muted, QStringLiteral("snackCardApplicant")));
    column->addWidget(sidereq::divider());

    // A request whose items are missing or no array still gets its card, just without lines;
    // entries that are no objects are skipped one by one.
    const Json *items = jsonread::member(request, "items");
    if (items && items->is_array()) {
        for (const Json &item : *items) {
            if (!item.is_object()) continue;
            auto *row = new QHBoxLayout;
            row->addWidget(pagekit::raw(field(item, "itemName"), 13, 400, Theme::Ink, QStringLiteral("snackCardItem")), 1);
            RawText *figures = pagekit::raw(field(item, "quantity") + QStringLiteral(" × ") + field(item, "unitPrice"), 13,
                                           400, Theme::Ink, QStringLiteral("snackCardItemFigures"));
            figures->setWordWrap(false);
            row->addWidget(figures);
            column->addLayout(row);
        }
    }
    // The total is the backend's requestedTotal, not a sum of the lines shown above it.
    const QString totals = field(request, "currencyCode") + QLatin1Char(' ') + field(request, "requestedTotal");
    QWidget *sum = pagekit::mixedLine({{QStringLiteral("合计 "), false},
                                      {totals, true},
                                      {QStringLiteral(" / 额度 "), false},
                                      {field(request, "allowanceAmount"), true}},
                                     13, 700, Theme::Ink, QStringLiteral("snackCardTotal"));
    TranslatedProperty::bind(
        sum, "accessibleName",
        TemplateText::fill(QStringLiteral("合计 %1 / 额度 %2"), totals, field(request, "allowanceAmount")));
    column->addWidget(sum);

    // The handler copies the request, because the reference points into m_state.items, whose
    // contents a later load may replace.
    sidereq::addReviewButtons(column, request, canApprove(), m_session, m_api, m_state, this,
                              [this, request](bool approved) { startDetached(review(request, approved)); });
    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("snackRequestCard"));
    return card;
}

// Runs detached from a button handler, so it takes the request by value; a reference could dangle
// during the wait.
QCoro::Task<> SnackAllowancePage::review(Json request, bool approved)
{
    PageGuard self(this);
    sidereq::ReviewTexts texts{QStringLiteral("通过零食补助申请"), QStringLiteral("驳回零食补助申请"), QStringLiteral("补助申请已通过"),
                               QStringLiteral("补助申请已驳回")};
    // Built before the call below, which moves the request away.
    const QString name = TemplateText::fill(QStringLiteral("%1 零食补助"), sidereq::field(request, "allowanceMonth"));
    const bool done =
        co_await sidereq::review(this, m_api, ListPath, std::move(request), approved, std::move(texts), m_state, name);
    if (!self) co_return;
    // A finished review changes what the backend lists, so the list is read again; otherwise the
    // cards are redrawn from m_state without a request.
    if (done) startDetached(load());
    else rebuildList();
}

void SnackAllowancePage::message(const QString &text)
{
    SnackBar::showMessage(this, text);
}

void SnackAllowancePage::reload()
{
    startDetached(load());
}

QCoro::Task<> SnackAllowancePage::load()
{
    return sidereq::loadList(this, m_api, ListPath, "snack-allowances", m_state, [this] { rebuildList(); });
}

} // namespace tavik
