/*
 * Lets the user edit one purchase application: its area, urgency, reason and a list of lines, each
 * with a material, an optional equipment, a quantity and a price. The same page serves the cart
 * draft, a published request under correction and an application that still waits in the sync
 * queue; load() picks the source, and save() and submit() pick where the content goes. A change of
 * state goes into the page's fields or a Line, and refresh() then redraws the widgets from them,
 * while typed texts live only in the input fields. Writing needs a finished load, and m_saving
 * keeps save() and submit() from running at the same time. Coroutines check after a wait that the
 * page still exists before they touch it.
 */
#include "features/procurement/procurement_application_page.h"
#include "l10n/template_text.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/records/archive_procurement_records.h"
#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/tooltip.h"
#include "widgets/scroll_keeper.h"
#include "widgets/page_kit.h"
#include "features/procurement/new_material_request_page.h"
#include "features/procurement/procurement_number_text.h"
#include "features/procurement/procurement_reads.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/careful_verification_dialog.h"
#include "widgets/button_progress.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/ops_section_header.h"
#include "widgets/pickers/searchable_equipment_field.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace tavik {

namespace {

const QString kMaterialsPath = QStringLiteral("/api/v1/warehouse/materials");
const QString kEquipmentPath = QStringLiteral("/api/v1/equipment");
const QString kDraftPath = QStringLiteral("/api/v1/procurement/draft");
// This path and the submit path are also used to find rows in the sync queue: load() looks for a
// waiting submit and emptyCartAfterQueuedSubmit() drops waiting saves. Posting and searching must
// therefore use the same constants.
const QString kDraftSavePath = QStringLiteral("/api/v1/procurement/draft/save");
const QString kDraftSubmitPath = QStringLiteral("/api/v1/procurement/draft/submit");
const QString kDashboardPath = QStringLiteral("/api/v1/procurement/dashboard");

// A missing key, a null and a value that is not an object all give no id, but a present value of
// another type throws: 12 is read, while 12.5 or "12" ends the load with an error instead of
// quietly losing the choice.
std::optional<qint64> optionalId(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null()) return std::nullopt;
    if (!object[key].is_number_integer())
        throw JsonParseError(JsonParseError::Kind::Type, QString::fromLatin1(key),
                             QStringLiteral("%1 is not an integer").arg(QString::fromLatin1(key)));
    return object[key].get<qint64>();
}

// Used for the body of a queued application, where applicationItemJson() wrote quantity and price
// as numbers while the input fields need text. Only a missing or null value takes the fallback; an
// empty string in the body stays empty.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null()) return fallback;
    return jsonTextForm(object[key]);
}

// Awaits every task, also after one has failed, then rethrows the first failure.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    // A QCoro task starts running when its coroutine is called, so the requests are already under
    // way together here. The loop only collects their ends one after the other.
    for (QCoro::Task<> &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            // Later failures are dropped: if the second and fourth task fail, the caller sees the
            // error of the second.
            if (!first) first = std::current_exception();
        }
    }
    // Rethrown only after the loop, so that no task is still working on the page's lines when the
    // caller handles the error.
    if (first) std::rethrow_exception(first);
}

// Starts hidden and without text; setError() shows it. The label must be a Text, because
// setError() casts it back to that type.
QLabel *errorLabel(const QString &name)
{
    auto *label = new Text;
    label->setObjectName(name);
    label->setWordWrap(true);
    Theme::setTextSize(label, 12);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(pagekit::hex(Theme::AlarmRed)));
    label->hide();
    return label;
}

void setError(QLabel *label, const QString &message)
{
    // The cast is valid only for labels made by errorLabel(). An empty message clears the text and
    // hides the label, so a check can pass its result straight on, whether it found a problem or
    // not.
    static_cast<Text *>(label)->setText(message);
    label->setVisible(!message.isEmpty());
}

QLineEdit *lineEdit(const QString &name, const QString &hint = {})
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    if (!hint.isEmpty()) InputDecoration::of(edit)->setHintText(hint);
    return edit;
}

// Stacks the title, the field and, if given, its error label. labelOut hands the title back for a
// caller that has to change it later, as refreshLine() does when a line gets or loses its
// equipment.
QWidget *labelled(const QString &label, QWidget *field, QLabel *error = nullptr, Text **labelOut = nullptr)
{
    auto *block = pagekit::vbox(4);
    Text *title = pagekit::text(label, 12, 500, Theme::Muted);
    block->layout()->addWidget(title);
    block->layout()->addWidget(field);
    if (error) block->layout()->addWidget(error);
    if (labelOut) *labelOut = title;
    return block;
}

// The dialog after a submit: an icon, the title, what was saved and "完成".
class DoneDialog : public KitDialog {
public:
    DoneDialog(KitIcons::Shape icon, const QColor &colour, const QString &title, QWidget *content)
        : KitDialog(icon, 44, colour, title)
    {
        setObjectName(QStringLiteral("procurementDoneDialog"));
        contentLayout()->addWidget(content);
        QPushButton *done = addButton(QStringLiteral("完成"), ButtonVariant::Filled, QStringLiteral("procurementDoneButton"));
        connect(done, &QPushButton::clicked, this, &QDialog::accept);
    }
};

} // namespace

namespace detail {

// Builds the editable form of a stored item. The price history comes along, so the line has one
// before loadPrices() has answered; a missing price or remark becomes empty text.
ProcurementItemDraft ProcurementItemDraft::fromSummary(const ProcurementRequestItemSummary &item)
{
    ProcurementItemDraft d;
    d.materialId = item.materialId;
    d.equipmentId = item.equipmentId;
    d.priceHistory = item.priceHistory;
    // Read back as the same number: a save must not change what is stored.
    d.quantity = procurementFieldText(item.requestedQuantity);
    d.expectedUnitPrice = item.expectedUnitPrice ? procurementFieldText(*item.expectedUnitPrice) : QString();
    d.remark = item.remark.value_or(QString());
    return d;
}

// Builds a line from a queued request body, the counterpart of applicationItemJson(). The body
// holds no price history, so that stays empty until load() reads the prices; a missing quantity
// counts as 1.
ProcurementItemDraft ProcurementItemDraft::fromJson(const Json &item)
{
    ProcurementItemDraft d;
    d.materialId = optionalId(item, "materialId");
    d.equipmentId = optionalId(item, "equipmentId");
    d.quantity = textOr(item, "quantity", QStringLiteral("1"));
    d.expectedUnitPrice = textOr(item, "expectedUnitPrice", QString());
    d.remark = textOr(item, "remark", QString());
    return d;
}

// Decides which lines are sent and counted. A line with a material and quantity 2 is complete; one
// without a material, or with a quantity that is unreadable, 0 or negative, is not.
bool isCompleteLine(std::optional<qint64> materialId, const QString &quantity)
{
    if (!materialId) return false;
    const std::optional<double> q = readUserAmount(quantity).value;
    return q && *q > 0;
}

// Optional values are left out instead of being sent as null. The fallback of 0 for the quantity
// is not reached from applicationBody(), which passes only lines that isCompleteLine() accepts.
Json applicationItemJson(qint64 materialId, std::optional<qint64> equipmentId, const QString &quantity,
                         const QString &price, const QString &remark)
{
    Json item = Json::object();
    item["materialId"] = materialId;
    if (equipmentId) item["equipmentId"] = *equipmentId;
    item["quantity"] = readUserAmount(quantity).value.value_or(0.0);
    // A price the form refuses stops a save before the body is made (checkDraftNumbers).
    if (!price.trimmed().isEmpty() && expectedPriceProblem(price).isEmpty())
        item["expectedUnitPrice"] = *readUserAmount(price).value;
    item["remark"] = toStd(remark.trimmed());
    return item;
}

// Returns the message to show, or empty text when the price may be used. The price is optional, so
// blank passes; 0 passes too, while -1 and text that cannot be read as an amount are refused.
QString expectedPriceProblem(const QString &price)
{
    if (price.trimmed().isEmpty()) return {};
    const UserAmount amount = readUserAmount(price);
    if (!amount.value) return amountRefusalText(amount.refusal);
    if (*amount.value < 0) return QStringLiteral("预计单价不能小于 0");
    return {};
}

QString cartQuantityProblem(const QString &quantity)
{
    const UserAmount amount = readUserAmount(quantity);
    // Refusals other than "not a number" have their own text and must be told apart first. Input
    // that is not a number then shares one message with 0 and negative values, since the user has
    // to do the same thing in each case: enter a quantity above 0.
    if (!amount.value && amount.refusal != AmountRefusal::NotNumber) return amountRefusalText(amount.refusal);
    if (!amount.value || *amount.value <= 0) return QStringLiteral("填写大于 0 的数量");
    return {};
}

QString draftQuantityProblem(const QString &quantity, bool hasMaterial)
{
    // A line with a material would be saved, so it has to pass the strict check. Without one the
    // line is left out of the body, and a blank quantity or any readable number, even 0, is
    // accepted; only text that cannot be read is reported.
    if (hasMaterial) return cartQuantityProblem(quantity);
    if (quantity.trimmed().isEmpty() || readUserAmount(quantity).value) return {};
    return cartQuantityProblem(quantity);
}

} // namespace detail

// One line's state and its card with the line's fields.
struct ProcurementApplicationPage::Line {
    // Identifies the line while the list changes. An index shifts when an earlier line is removed
    // and a pointer dies with its line, so signal handlers and loadPrices() keep this number and
    // search for it again.
    qint64 serial = 0;
    std::optional<qint64> materialId;
    std::optional<qint64> equipmentId;
    // Belongs to materialId and is cleared whenever that changes. The first entry is treated as
    // the latest price, so the order in which the list was read must be kept.
    QList<ProcurementPrice> priceHistory;

    // Parent of all the widgets below, which are therefore plain pointers and valid exactly as
    // long as the card.
    OpsCard *card = nullptr;
    Text *heading = nullptr;
    QToolButton *remove = nullptr;
    SearchableEquipmentField *equipment = nullptr;
    Text *materialLabel = nullptr;
    QComboBox *material = nullptr;
    QLabel *materialError = nullptr;
    Text *pendingNote = nullptr;
    Text *noArchiveNote = nullptr;
    QLineEdit *quantity = nullptr;
    QLabel *quantityError = nullptr;
    QLineEdit *price = nullptr;
    QLabel *priceError = nullptr;
    QLineEdit *remark = nullptr;
    // Fixed place in the card for the price summary, which refreshLine() deletes and builds anew
    // on each call.
    QWidget *summaryHolder = nullptr;
    QWidget *summary = nullptr;

    // The Line owns its card although the card also has a Qt parent. Deleting it takes it out of
    // that parent and its layout, so dropping a Line from m_lines is enough to remove it from the
    // screen.
    ~Line()
    {
        delete card; // releases the line's fields
    }
};

ProcurementApplicationPage::ProcurementApplicationPage(ApiClient *api, SessionController *session,
                                                       std::optional<SyncQueueEntry> queuedEntry,
                                                       std::optional<ProcurementRequestSummary> editingRequest,
                                                       QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_queuedEntry(std::move(queuedEntry)),
      m_editingRequest(std::move(editingRequest))
{
    pagekit::pageBackground(this, QStringLiteral("procurementApplicationPage"));
    if (m_queuedEntry && m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QString title = QStringLiteral("采购申请单");
    QString subtitle = QStringLiteral("已加入内容汇总为一张采购单 · 自动保存草稿");
    // The order matters: where both tests hold, the offline wording wins. refresh() uses the same
    // order for the text of the submit button.
    if (editingOffline()) {
        title = QStringLiteral("编辑离线采购申请");
        subtitle = QStringLiteral("未同步前可反复修改全部采购内容");
    } else if (editingPublished()) {
        title = QStringLiteral("修改采购申请");
        subtitle = QStringLiteral("申请人、接单采购员和管理人员可纠错 · 完结后锁定");
    }
    QList<QWidget *> actions;
    // A correction of a published request has no draft to save, so it gets no save button.
    // refresh() has to test m_saveButton before using it.
    if (!editingPublished()) {
        m_saveButton = pagekit::button(editingOffline() ? QStringLiteral("保存修改") : QStringLiteral("保存草稿"),
                                      ButtonVariant::Text, QStringLiteral("procurementSaveButton"));
        connect(m_saveButton, &QPushButton::clicked, this, [this] { startDetached(save(false)); });
        actions.append(m_saveButton);
    }
    m_appBar = new OpsAppBar(title, subtitle, actions, this);
    layout->addWidget(m_appBar);

    // refresh() selects the pages by position: 0 is the spinner, 1 the load error and 2 the form.
    // The three addWidget calls must stay in this order.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("procurementBody"));
    auto *loadingHolder = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingHolder);
    auto *spinner = new CircularProgressIndicator(36);
    spinner->setObjectName(QStringLiteral("procurementLoading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);

    m_errorText = pagekit::text(QString(), 14, 400, Theme::Muted, QStringLiteral("procurementLoadError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_body->addWidget(m_errorText);

    QScrollArea *scroll = pagekit::scrollArea(QStringLiteral("procurementForm"));
    auto *form = pagekit::vbox(10, QMargins(16, 12, 16, 16));
    auto *column = static_cast<QVBoxLayout *>(form->layout());

    m_submitPendingNote = pagekit::text(QStringLiteral("上一张采购申请正在等待联网提交，采购车已清空"), 13, 500, Theme::BrandBlue,
                                        QStringLiteral("procurementSubmitPending"));
    m_submitPendingNote->setWordWrap(true);
    m_submitPendingNote->hide();
    column->addWidget(m_submitPendingNote);

    m_siteSection = pagekit::vbox(8);
    m_siteSection->layout()->addWidget(
        new OpsSectionHeader(QStringLiteral("所属区域"), QStringLiteral("一张采购单只能包含同一区域的设备和物料")));
    m_site = new QComboBox;
    m_site->setObjectName(QStringLiteral("procurementSiteField"));
    m_siteError = errorLabel(QStringLiteral("procurementSiteError"));
    auto *siteCard = new OpsCard(labelled(QStringLiteral("选择选厂 / 矿山 / 其他区域"), m_site, m_siteError));
    m_siteSection->layout()->addWidget(siteCard);
    // QComboBox emits activated only for a choice made by the user. Refilling the box in refresh()
    // therefore does not lead back into chooseSite(), which clears the material and equipment of
    // the lines.
    connect(m_site, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_site->itemData(index);
        chooseSite(v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    column->addWidget(m_siteSection);

    column->addWidget(new OpsSectionHeader(QStringLiteral("紧急程度")));
    m_urgencySelector = new SegmentedButton;
    m_urgencySelector->setObjectName(QStringLiteral("procurementUrgency"));
    m_urgencySelector->addSegment(QStringLiteral("NORMAL"), QStringLiteral("普通"));
    m_urgencySelector->addSegment(QStringLiteral("URGENT"), QStringLiteral("紧急"));
    m_urgencySelector->addSegment(QStringLiteral("EMERGENCY"), QStringLiteral("特急"));
    m_urgencySelector->setSelected(m_urgency);
    connect(m_urgencySelector, &SegmentedButton::selectionChanged, this, [this](const QString &v) { m_urgency = v; });
    column->addWidget(m_urgencySelector);

    column->addWidget(new OpsSectionHeader(QStringLiteral("申请说明")));
    m_reason = new QPlainTextEdit;
    m_reason->setObjectName(QStringLiteral("procurementReason"));
    InputDecoration::of(m_reason)->setHintText(QStringLiteral("填写用途、故障影响、期望到货时间等"));
    // The field is between two and four text lines high, with 16 pixels added for its edges: a
    // line spacing of 20 gives a minimum of 56 and a maximum of 96.
    const int line = QFontMetrics(m_reason->font()).lineSpacing();
    m_reason->setMinimumHeight(2 * line + 16);
    m_reason->setMaximumHeight(4 * line + 16);
    column->addWidget(m_reason);

    auto *linesHeader = new OpsSectionHeader(QStringLiteral("采购内容"), QStringLiteral("1 项 · 每项均显示最近采购价"));
    linesHeader->setObjectName(QStringLiteral("procurementLinesHeader"));
    m_linesSubtitle = linesHeader->subtitleLabel();
    column->addWidget(linesHeader);
    auto *lines = pagekit::vbox(10);
    m_linesLayout = static_cast<QVBoxLayout *>(lines->layout());
    column->addWidget(lines);

    QPushButton *add = pagekit::button(QStringLiteral("添加完整采购内容"), ButtonVariant::Outlined,
                                      QStringLiteral("procurementAddLineButton"));
    connect(add, &QPushButton::clicked, this, [this, add] { scrollkeeper::addAbove(add, [this] { addLine(); }); });
    column->addWidget(add);
    QPushButton *archive = pagekit::button(QStringLiteral("没有可选档案？新建档案申请"), ButtonVariant::Outlined,
                                          QStringLiteral("procurementNewArchiveButton"));
    connect(archive, &QPushButton::clicked, this, [this] { startDetached(openNewArchiveRequest()); });
    column->addWidget(archive);
    column->addStretch(1);
    scroll->setWidget(form);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("procurementBottomBar"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 12);
    // Created without text, because the wording depends on what is being edited and on whether a
    // save is running; refresh() sets it.
    m_submitButton = pagekit::button(QString(), ButtonVariant::Filled, QStringLiteral("procurementSubmitButton"));
    m_submitButton->setIcon(KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
    connect(m_submitButton, &QPushButton::clicked, this, [this] { startDetached(submit()); });
    bottomLayout->addWidget(m_submitButton, 1);
    layout->addWidget(bottom);

    // The first refresh() gives the buttons their text and state before any reply has arrived.
    // load() comes last because it starts at once and works on the widgets built above.
    refresh();
    startDetached(load());
}

ProcurementApplicationPage::~ProcurementApplicationPage()
{
    // Each Line deletes its own card, and this has to happen before the base class deletes the
    // remaining child widgets, or a card would be freed twice. Line is defined only in this file,
    // so the destructor has to be here as well.
    m_lines.clear();
}

bool ProcurementApplicationPage::editingPublished() const
{
    // A correction that was queued while offline is recognised by its path, which submit() builds
    // with the same ending: a row for /requests/12/edit counts as published, one for /draft/submit
    // does not.
    return m_editingRequest.has_value() || (m_queuedEntry && m_queuedEntry->path.endsWith(QLatin1String("/edit")));
}

QWidget *ProcurementApplicationPage::lineCard(int index) const
{
    return index >= 0 && index < lineCount() ? m_lines[size_t(index)]->card : nullptr;
}

int ProcurementApplicationPage::indexOf(const Line *line) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].get() == line) return int(i);
    return -1;
}

std::optional<MaterialSummary> ProcurementApplicationPage::materialById(qint64 id) const
{
    for (const MaterialSummary &m : m_materials)
        if (m.id == id) return m;
    return std::nullopt;
}

// The areas are not read from the server but gathered from the materials, in the order in which
// they first appear. Materials without an area add nothing, so the list can be empty, and
// refresh() then hides the whole area section. An area 7 without a name is shown as "区域 7".
QList<std::pair<qint64, QString>> ProcurementApplicationPage::siteEntries() const
{
    QList<std::pair<qint64, QString>> out;
    for (const MaterialSummary &m : m_materials) {
        if (!m.siteId) continue;
        const QString name = m.siteName.value_or(TemplateText::fill(QStringLiteral("区域 %1"), *m.siteId));
        bool found = false;
        for (auto &entry : out) {
            if (entry.first == *m.siteId) {
                entry.second = name; // the last material of the site names it
                found = true;
            }
        }
        if (!found) out.append({*m.siteId, name});
    }
    return out;
}

// Filters the materials by the chosen area and by the line's equipment. An index out of range
// gives an empty list.
QList<MaterialSummary> ProcurementApplicationPage::availableMaterials(int index) const
{
    QList<MaterialSummary> out;
    if (index < 0 || index >= lineCount()) return out;
    const Line &line = *m_lines[size_t(index)];
    // Null means no restriction, which is not the same as an empty list. While the equipment's
    // list has not been loaded, all materials of the area are offered; once it is loaded with no
    // entries, nothing is offered and refreshLine() shows the note about missing archives.
    const QList<qint64> *allowed = nullptr;
    if (line.equipmentId) {
        auto it = m_associated.constFind(*line.equipmentId);
        if (it != m_associated.constEnd()) allowed = &it.value();
    }
    for (const MaterialSummary &m : m_materials) {
        // This also drops materials without an area as soon as one is chosen, because an empty
        // optional is not equal to a filled one.
        if (m_siteId && m.siteId != m_siteId) continue;
        if (allowed && !allowed->contains(m.id)) continue;
        out.append(m);
    }
    return out;
}

int ProcurementApplicationPage::completeLineCount() const
{
    int n = 0;
    for (const auto &line : m_lines)
        if (detail::isCompleteLine(line->materialId, line->quantity->text())) ++n;
    return n;
}

// Reads the current state of the form, so it must be called before the first wait of a save if
// later typing is to stay out. The area is sent as an explicit null when none is chosen.
Json ProcurementApplicationPage::applicationBody() const
{
    Json body = Json::object();
    body["siteId"] = m_siteId ? Json(*m_siteId) : Json(nullptr);
    body["urgency"] = toStd(m_urgency);
    body["reason"] = toStd(m_reason->toPlainText().trimmed());
    Json items = Json::array();
    for (const auto &line : m_lines) {
        // Incomplete lines are skipped, both for a draft and for a submit. With three lines of
        // which one has no material, the body holds two items, the same number that
        // completeLineCount() gives.
        if (!detail::isCompleteLine(line->materialId, line->quantity->text())) continue;
        items.push_back(detail::applicationItemJson(*line->materialId, line->equipmentId, line->quantity->text(),
                                                    line->price->text(), line->remark->text()));
    }
    body["items"] = std::move(items);
    return body;
}

// Creates the widgets of a line and appends it to m_lines, but leaves the card outside the layout
// and its heading and choices unfilled. The caller must go on with relayoutLines() and refresh().
ProcurementApplicationPage::Line *ProcurementApplicationPage::makeLine(const detail::ProcurementItemDraft &draft)
{
    static qint64 nextSerial = 1;
    auto line = std::make_unique<Line>();
    Line *l = line.get();
    // The counter is shared by all pages and never goes back, so a late handler or price reply
    // cannot mistake a new line for a removed one.
    l->serial = nextSerial++;
    l->materialId = draft.materialId;
    l->equipmentId = draft.equipmentId;
    l->priceHistory = draft.priceHistory;

    auto *content = pagekit::vbox(8);
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    auto *head = new QHBoxLayout;
    l->heading = pagekit::text(QString(), 15, 700, Theme::Ink, QStringLiteral("lineHeading"));
    head->addWidget(l->heading, 1);
    l->remove = new QToolButton;
    l->remove->setObjectName(QStringLiteral("lineRemoveButton"));
    l->remove->setIcon(KitIcons::icon(KitIcons::Shape::Cross, 18, QColor(Theme::AlarmRed)));
    Tooltip::set(l->remove, QStringLiteral("删除此项"));
    l->remove->setAutoRaise(true);
    const qint64 serial = l->serial;
    // Looks the line up at the moment of the signal. With three lines, removing the first moves
    // the third from index 2 to 1, and a stored index would then hit the wrong one. For a removed
    // line the result is -1, which the called methods ignore.
    const auto indexOfSerial = [this](qint64 s) {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i]->serial == s) return int(i);
        return -1;
    };
    connect(l->remove, &QToolButton::clicked, this, [this, serial, indexOfSerial] { removeLine(indexOfSerial(serial)); });
    head->addWidget(l->remove);
    column->addLayout(head);

    l->equipment = new SearchableEquipmentField(
        m_equipment, l->equipmentId, m_siteId, QStringLiteral("关联主设备（可选）"), QStringLiteral("不关联主设备"),
        [this, serial, indexOfSerial](const std::optional<EquipmentSummary> &e) {
            chooseEquipment(indexOfSerial(serial), e ? std::optional<qint64>(e->id) : std::nullopt);
        });
    l->equipment->setObjectName(QStringLiteral("lineEquipmentField"));
    column->addWidget(l->equipment);

    l->material = new QComboBox;
    l->material->setObjectName(QStringLiteral("lineMaterialField"));
    l->materialError = errorLabel(QStringLiteral("lineMaterialError"));
    column->addWidget(labelled(QStringLiteral("采购物料"), l->material, l->materialError, &l->materialLabel));
    l->materialLabel->setObjectName(QStringLiteral("lineMaterialLabel"));
    connect(l->material, &QComboBox::activated, this, [this, serial, indexOfSerial, combo = l->material](int i) {
        const QVariant v = combo->itemData(i);
        // Entries carry the material id as their data; an index without data is ignored and leaves
        // the line's material as it was.
        if (v.isValid()) chooseMaterial(indexOfSerial(serial), v.toLongLong());
    });

    l->pendingNote = pagekit::text(QStringLiteral("档案审核中 · 本项会灰色显示并进入采购任务大厅供提前计划；档案通过前采购单不能审批。"),
                                  12, 400, Theme::Muted, QStringLiteral("linePendingNote"));
    l->pendingNote->setWordWrap(true);
    column->addWidget(l->pendingNote);
    l->noArchiveNote = pagekit::text(QStringLiteral("该设备暂无关联档案，请先提交新建档案申请。"), 12, 400, Theme::AlarmRed,
                                    QStringLiteral("lineNoArchiveNote"));
    l->noArchiveNote->setWordWrap(true);
    column->addWidget(l->noArchiveNote);

    l->quantity = lineEdit(QStringLiteral("lineQuantityField"));
    // From here on the field is the only place that holds the quantity, and the same goes for
    // price and remark. refreshLine() does not write to these three, so a refresh while the user
    // is typing loses nothing.
    l->quantity->setText(draft.quantity);
    l->quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    l->quantityError = errorLabel(QStringLiteral("lineQuantityError"));
    l->price = lineEdit(QStringLiteral("linePriceField"));
    l->price->setText(draft.expectedUnitPrice);
    l->price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    l->priceError = errorLabel(QStringLiteral("linePriceError"));
    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    numbers->addWidget(labelled(QStringLiteral("采购数量"), l->quantity, l->quantityError), 1, Qt::AlignTop);
    numbers->addWidget(labelled(QStringLiteral("预计单价（元）"), l->price, l->priceError), 1, Qt::AlignTop);
    column->addLayout(numbers);

    l->remark = lineEdit(QStringLiteral("lineRemarkField"), QStringLiteral("品牌、交期、技术要求等"));
    l->remark->setText(draft.remark);
    column->addWidget(labelled(QStringLiteral("本项采购要求"), l->remark));

    l->summaryHolder = pagekit::vbox(0);
    column->addWidget(l->summaryHolder);

    l->card = new OpsCard(content);
    l->card->setObjectName(QStringLiteral("procurementLine"));
    // Moving the unique_ptr does not move the Line itself, so l and the pointers stored through it
    // stay valid, also when the vector grows.
    m_lines.push_back(std::move(line));
    return l;
}

// Dropping the old lines deletes their cards with everything typed in them. The list may end up
// empty, in which case load() adds a blank line.
void ProcurementApplicationPage::replaceLines(std::vector<detail::ProcurementItemDraft> drafts)
{
    m_lines.clear();
    for (const detail::ProcurementItemDraft &d : drafts) makeLine(d);
    relayoutLines();
}

void ProcurementApplicationPage::relayoutLines()
{
    while (QLayoutItem *item = m_linesLayout->takeAt(0)) delete item; // the cards stay
    // The layout items were removed above but the cards kept their parent, so adding them again
    // only fixes the order and brings in new cards.
    for (const auto &line : m_lines) m_linesLayout->addWidget(line->card); // in line order
}

void ProcurementApplicationPage::addLine()
{
    makeLine(detail::ProcurementItemDraft{});
    relayoutLines();
    refresh();
}

void ProcurementApplicationPage::removeLine(int index)
{
    // The last line cannot be removed, so the form keeps at least one. An index of -1, from a line
    // that is already gone, ends here too.
    if (index < 0 || index >= lineCount() || lineCount() <= 1) return;
    // No relayoutLines() is needed: the erased Line deletes its card, which leaves the layout by
    // itself. refresh() then numbers the remaining headings anew and hides the remove button if
    // one line is left.
    m_lines.erase(m_lines.begin() + index);
    refresh();
}

void ProcurementApplicationPage::chooseSite(std::optional<qint64> siteId)
{
    // Choosing the current area again must not clear the lines below.
    if (siteId == m_siteId) return;
    m_siteId = siteId;
    // One application may hold only one area, and materials and equipment belong to an area, so
    // the choices on all lines are dropped. Quantities, prices and remarks stay in their fields.
    for (const auto &line : m_lines) {
        line->materialId.reset();
        line->equipmentId.reset();
        line->priceHistory.clear();
    }
    refresh();
}

void ProcurementApplicationPage::chooseMaterial(int index, std::optional<qint64> materialId)
{
    if (index < 0 || index >= lineCount()) return;
    Line *line = m_lines[size_t(index)].get();
    line->materialId = materialId;
    // The old history belongs to the previous material and would be shown as its successor's until
    // the new prices arrive.
    line->priceHistory.clear();
    refresh();
    if (materialId) startDetached(loadPrices(line, *materialId, false));
}

// The material is cleared because the new equipment may not allow it. Until the equipment's list
// arrives the line offers all materials of the area; the refresh at the end of
// loadAssociatedMaterials() then narrows the choice.
void ProcurementApplicationPage::chooseEquipment(int index, std::optional<qint64> equipmentId)
{
    if (index < 0 || index >= lineCount()) return;
    Line *line = m_lines[size_t(index)].get();
    line->equipmentId = equipmentId;
    line->materialId.reset();
    line->priceHistory.clear();
    refresh();
    if (equipmentId) startDetached(loadAssociatedMaterials(*equipmentId, false));
}

// Reads the price history for one line. During load() a failure is passed on and becomes the load
// error of the page; after a user's choice it only shows a message and the form stays usable.
QCoro::Task<> ProcurementApplicationPage::loadPrices(Line *line, qint64 materialId, bool duringLoad)
{
    QPointer<ProcurementApplicationPage> self(this);
    // Taken before the first wait, since the line may be removed while the request runs. The line
    // pointer is not used after this.
    const qint64 serial = line->serial;
    QList<ProcurementPrice> prices;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/procurement/materials/%1/prices").arg(materialId));
        prices = readList<ProcurementPrice>(answer, "prices");
    } catch (...) {
        if (duringLoad) throw;
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        showFailure(*failure);
        co_return;
    }
    Line *current = nullptr;
    for (const auto &l : m_lines)
        if (l->serial == serial) current = l.get();
    // Replies can arrive out of order. If the user picks material 5 and then 8, the late prices of
    // 5 no longer match the line and are thrown away.
    if (!current || current->materialId != materialId) co_return; // another material was chosen meanwhile
    current->priceHistory = prices;
    // The latest price is only a suggestion for an empty field; a price that was typed or stored
    // is not overwritten.
    if (current->price->text().trimmed().isEmpty() && !prices.isEmpty())
        current->price->setText(procurementFieldText(prices.first().unitPrice));
    refresh();
}

QCoro::Task<> ProcurementApplicationPage::loadAssociatedMaterials(qint64 equipmentId, bool duringLoad)
{
    // One answer per equipment is kept for the life of the page, so a second line with the same
    // equipment, or a reload, asks no second time.
    if (m_associated.contains(equipmentId)) co_return;
    QPointer<ProcurementApplicationPage> self(this);
    QList<qint64> ids;
    bool failed = false;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer =
            co_await m_api->getJson(QStringLiteral("/api/v1/procurement/equipment/%1/materials").arg(equipmentId));
        for (const EquipmentProcurementMaterial &m : readList<EquipmentProcurementMaterial>(answer, "materials"))
            ids.append(m.materialId);
    } catch (...) {
        if (!self) co_return;
        if (!m_queuedEntry) {
            if (duringLoad) throw;
            co_return; // after a pick the line's options stay unrestricted
        }
        failed = true;
    }
    // Checked again because the request may have outlived the page; nothing below may run without
    // it.
    if (!self) co_return;
    if (failed) {
        // A queued application stays editable offline: no restriction.
        ids.clear();
        for (const MaterialSummary &m : m_materials) ids.append(m.id);
    }
    // The substitute list for a queued application is stored like a real answer, so a later choice
    // of the same equipment does not repeat the failed request.
    m_associated.insert(equipmentId, ids);
    refresh();
}

QCoro::Task<> ProcurementApplicationPage::load()
{
    QPointer<ProcurementApplicationPage> self(this);
    // True only after a complete earlier load. After a failed one the form holds nothing worth
    // keeping, and it is filled from the source as on the first load.
    const bool reload = m_loaded;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        // Both requests start here and run side by side. The replies are taken by position below,
        // so the materials must be pushed before the equipment.
        std::vector<QCoro::Task<Json>> reads;
        reads.push_back(m_api->getJson(kMaterialsPath));
        reads.push_back(m_api->getJson(kEquipmentPath));
        std::vector<Json> replies = co_await awaitEachRead(std::move(reads));
        if (!self) co_return;
        const Json materialsJson = std::move(replies[0]);
        const Json equipmentJson = std::move(replies[1]);
        std::optional<Json> draftJson;
        // Only the cart reads the server's draft. For a correction or a queued application
        // draftJson stays empty, and this is what the code below uses to tell the cases apart.
        if (!m_queuedEntry && !editingPublished()) {
            if (!self || !m_api) co_return;
            const Json d = co_await m_api->getJson(kDraftPath);
            if (!self || !m_api) co_return;
            draftJson = d;
            // A submit still in the queue already carries the draft's lines: the cart starts empty
            // instead of offering them a second time.
            const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
            if (!self) co_return;
            // A row marked FAILED does not count as pending, so the draft's lines stay in the cart
            // and can be submitted again.
            m_submitPending = std::any_of(rows.begin(), rows.end(), [](const SyncQueueEntry &r) {
                return r.path == kDraftSubmitPath && r.status != QLatin1String("FAILED");
            });
            // Keeps the draft as it was received, because emptyCartAfterQueuedSubmit() later needs
            // its other fields for the cached copy. Only draftJson, the copy shown in the form, is
            // emptied.
            m_draftJson = d;
            if (m_submitPending && draftJson->is_object()) {
                (*draftJson)["items"] = Json::array();
                (*draftJson)["reason"] = "";
            }
        }
        if (!self) co_return;
        m_submitPendingNote->setVisible(m_submitPending);

        const QList<MaterialSummary> materials = readList<MaterialSummary>(materialsJson, "materials");
        const QList<EquipmentSummary> equipment = readList<EquipmentSummary>(equipmentJson, "equipment");
        std::optional<qint64> site;
        QString urgency = QStringLiteral("NORMAL");
        QString reason;
        std::vector<detail::ProcurementItemDraft> drafts;
        // Set only for the cart, so that opening a correction or a queued application does not put
        // its number of lines on the cart's badge.
        std::optional<int> cartCount;
        if (draftJson) {
            const ProcurementRequestSummary draft = ProcurementRequestSummary::fromJson(*draftJson);
            site = draft.siteId;
            urgency = draft.urgency;
            reason = draft.reason.value_or(QString());
            for (const ProcurementRequestItemSummary &item : draft.items)
                drafts.push_back(detail::ProcurementItemDraft::fromSummary(item));
            cartCount = int(draft.items.size());
        } else if (m_editingRequest) {
            site = m_editingRequest->siteId;
            urgency = m_editingRequest->urgency;
            reason = m_editingRequest->reason.value_or(QString());
            for (const ProcurementRequestItemSummary &item : m_editingRequest->items)
                drafts.push_back(detail::ProcurementItemDraft::fromSummary(item));
        } else if (m_queuedEntry) {
            // A queued body is read field by field with fallbacks. An item list that is missing or
            // null counts as empty, but one of another type throws and ends in the load error.
            const Json body = m_queuedEntry->body.value_or(Json::object());
            site = optionalId(body, "siteId");
            urgency = textOr(body, "urgency", QStringLiteral("NORMAL"));
            reason = textOr(body, "reason", QString());
            if (body.is_object() && body.contains("items") && !body["items"].is_null()) {
                if (!body["items"].is_array())
                    throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("items"),
                                         QStringLiteral("items is not a list"));
                for (const Json &item : body["items"]) drafts.push_back(detail::ProcurementItemDraft::fromJson(item));
            }
        }

        // Assigned only after all sources have been read and parsed, so an error up to this point
        // leaves the previous lists in place.
        m_materials = materials;
        m_equipment = equipment;
        // A reload of a correction or a queued application keeps what is on screen: the source it
        // was opened with may be older than the content.
        if (!reload || draftJson) {
            m_siteId = site;
            m_urgency = urgency;
            m_urgencySelector->setSelected(m_urgency);
            m_reason->setPlainText(reason);
            replaceLines(std::move(drafts));
            if (cartCount && m_session) m_session->setProcurementCartCount(*cartCount);
            // The form needs at least one line to type into; removeLine() keeps the same rule
            // afterwards.
            if (m_lines.empty()) {
                makeLine(detail::ProcurementItemDraft{});
                relayoutLines();
            }
            // Without a stored area, the first line whose material has one decides: materials with
            // no area, area 7 and area 9 give 7. If no line helps, the first material in the list
            // that has an area is used.
            if (!m_siteId) {
                for (const auto &line : m_lines) {
                    if (!line->materialId) continue;
                    const std::optional<MaterialSummary> m = materialById(*line->materialId);
                    if (m && m->siteId) {
                        m_siteId = m->siteId;
                        break;
                    }
                }
            }
            if (!m_siteId) {
                for (const MaterialSummary &m : m_materials) {
                    if (m.siteId) {
                        m_siteId = m.siteId;
                        break;
                    }
                }
            }
        }
        m_loadError.reset();
        // On the first load m_loading is still set, so this call leaves the spinner up and the
        // form is filled by the last refresh() of this function. On a reload the form is visible
        // and takes over the new lists at once.
        refresh();

        std::vector<QCoro::Task<>> associations;
        // An equipment list is stored only when its reply arrives, so two lines with the same
        // equipment would both send a request if they were not sorted out here.
        QSet<qint64> seen;
        for (const auto &line : m_lines) {
            if (line->equipmentId && !seen.contains(*line->equipmentId)) {
                seen.insert(*line->equipmentId);
                associations.push_back(loadAssociatedMaterials(*line->equipmentId, true));
            }
        }
        co_await awaitAll(std::move(associations));
        if (!self) co_return;
        // Started only after all equipment lists are in. Each line asks for its own prices,
        // because loadPrices() stores the answer in one line, even if two lines share a material.
        std::vector<QCoro::Task<>> priceReads;
        for (const auto &line : m_lines)
            if (line->materialId) priceReads.push_back(loadPrices(line.get(), *line->materialId, true));
        co_await awaitAll(std::move(priceReads));
        if (!self) co_return;
        // Set last: until then leave() saves nothing, submit() refuses and the save button is
        // disabled, so a half-filled form cannot replace stored content.
        m_loaded = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        m_loadError = failure;
        m_loaded = false; // nothing shown may be written back
    }
    m_loading = false;
    refresh();
}

// Brings every widget in line with the page's state and can be called at any time. While loading,
// or after a failed load, it sets only the buttons and the visible page and leaves the form alone.
void ProcurementApplicationPage::refresh()
{
    const bool busy = m_saving;
    if (m_saveButton) m_saveButton->setEnabled(!busy && m_loaded);
    if (busy) {
        TranslatedProperty::bind(m_submitButton, "text", QStringLiteral("正在保存"));
        ButtonProgress::show(m_submitButton, 18, 2, Qt::white);
    } else {
        if (ButtonProgress::isShown(m_submitButton))
            ButtonProgress::hide(m_submitButton, KitIcons::icon(KitIcons::Shape::Send, 18, Qt::white));
        TranslatedProperty::bind(m_submitButton, "text",
                                 editingOffline()     ? QStringLiteral("保存离线修改")
                                 : editingPublished() ? QStringLiteral("保存采购申请修改")
                                                      : QStringLiteral("提交采购审批"));
    }
    // Also enabled after a failed load, so submit() has to test for that itself.
    m_submitButton->setEnabled(!m_loading && !busy);

    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_loadError) {
        m_errorText->setText(*m_loadError);
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);

    const QList<std::pair<qint64, QString>> sites = siteEntries();
    m_siteSection->setVisible(!sites.isEmpty());
    {
        const QSignalBlocker block(m_site);
        m_site->clear();
        for (const auto &[id, name] : sites) ComboItems::addRaw(m_site, name, QVariant(qlonglong(id)));
        // An area that no material mentions is not in the list; findData then returns -1 and the
        // box shows no choice.
        m_site->setCurrentIndex(m_siteId ? m_site->findData(QVariant(qlonglong(*m_siteId))) : -1);
    }
    // The area of a published request is fixed: changing it would clear the materials of all
    // lines.
    m_site->setEnabled(!editingPublished());

    static_cast<Text *>(m_linesSubtitle)
        ->setText(TemplateText::fill(QStringLiteral("%1 项 · 每项均显示最近采购价"), lineCount()));
    for (int i = 0; i < lineCount(); ++i) refreshLine(m_lines[size_t(i)].get(), i);
}

// Redraws one card from its Line. The index serves only for the heading, which counts from 1, and
// for finding the line's materials.
void ProcurementApplicationPage::refreshLine(Line *line, int index)
{
    line->heading->setText(TemplateText::fill(QStringLiteral("采购内容 %1"), index + 1));
    line->remove->setVisible(lineCount() > 1);

    line->equipment->setEquipment(m_equipment);
    line->equipment->setSiteId(m_siteId);
    line->equipment->setSelectedId(line->equipmentId);

    line->materialLabel->setText(line->equipmentId ? QStringLiteral("设备关联物料") : QStringLiteral("采购物料"));
    const QList<MaterialSummary> available = availableMaterials(index);
    {
        const QSignalBlocker block(line->material);
        line->material->clear();
        for (const MaterialSummary &m : available)
            ComboItems::addRaw(line->material, m.name + QStringLiteral(" · ") + m.specification.value_or(m.code),
                               QVariant(qlonglong(m.id)));
        // The stored material may be missing from the filtered list, for example when the
        // equipment does not allow it. The box then shows no choice while materialId keeps its
        // value, and validate() goes by the box.
        line->material->setCurrentIndex(
            line->materialId ? line->material->findData(QVariant(qlonglong(*line->materialId))) : -1);
    }
    const std::optional<MaterialSummary> chosen = line->materialId ? materialById(*line->materialId) : std::nullopt;
    line->pendingNote->setVisible(chosen && chosen->archiveApprovalStatus == QLatin1String("PENDING"));
    // Without equipment an empty list has another cause, such as an area without materials, so the
    // note is shown only together with a chosen equipment.
    line->noArchiveNote->setVisible(line->equipmentId && available.isEmpty());

    // The price summary.
    delete line->summary;
    // Three cases are kept apart: no material yet, a material without prices, and a known latest
    // price. The old widget was deleted above, so each branch has to create a new one.
    if (!line->materialId) {
        line->summary = pagekit::text(QStringLiteral("选择物料后显示最近采购价格"), 12, 400, Theme::Muted);
    } else if (line->priceHistory.isEmpty()) {
        line->summary = pagekit::text(QStringLiteral("暂无历史采购价格"), 12, 400, 0xFF9E9E9E);
    } else {
        const ProcurementPrice &latest = line->priceHistory.first();
        auto *box = new OpsCard(nullptr);
        box->setBackgroundColour(QColor(0xFFFFF3E0));
        box->setBorderColour(QColor(0xFFFFE0B2));
        box->setPadding(10);
        auto *rows = pagekit::vbox(2);
        const QList<std::pair<QString, bool>> first = {
            {QStringLiteral("最近采购：¥"), false},
            {procurementNumberText(latest.unitPrice) + QStringLiteral(" / "), true},
            {latest.supplierName.value_or(QStringLiteral("供应商未记录")), latest.supplierName.has_value()}};
        rows->layout()->addWidget(pagekit::mixedLine(first, 13, 600, 0xFFE65100));
        const QList<std::pair<QString, bool>> second = {{QStringLiteral("共保留 "), false},
                                                        {QString::number(line->priceHistory.size()), true},
                                                        {QStringLiteral(" 条历史价格"), false}};
        rows->layout()->addWidget(pagekit::mixedLine(second, 12, 400, Theme::Muted));
        box->setChild(rows);
        line->summary = box;
    }
    line->summary->setObjectName(QStringLiteral("linePriceSummary"));
    line->summaryHolder->layout()->addWidget(line->summary);
}

// The strict check before a submit: every line on screen must be complete, whereas a draft may
// hold unfinished ones. It does not stop at the first problem, so all errors appear at once and
// earlier ones are cleared.
bool ProcurementApplicationPage::validate()
{
    bool ok = true;
    // The section is hidden when no material has an area, and then none can be demanded.
    // isVisibleTo() asks about the section itself, while isVisible() would also be false whenever
    // the page is not on screen.
    if (m_siteSection->isVisibleTo(this) && !m_siteId) {
        setError(m_siteError, QStringLiteral("请选择所属区域"));
        ok = false;
    } else {
        setError(m_siteError, {});
    }
    for (int i = 0; i < lineCount(); ++i) {
        Line *line = m_lines[size_t(i)].get();
        // Tests the box and not materialId, so a material that the area or equipment no longer
        // allows counts as not chosen.
        if (line->material->currentIndex() < 0) {
            setError(line->materialError, QStringLiteral("请选择采购物料"));
            ok = false;
        } else {
            setError(line->materialError, {});
        }
        const QString quantityProblem = detail::cartQuantityProblem(line->quantity->text());
        setError(line->quantityError, quantityProblem);
        const QString priceProblem = detail::expectedPriceProblem(line->price->text());
        setError(line->priceError, priceProblem);
        if (!quantityProblem.isEmpty() || !priceProblem.isEmpty()) ok = false;
    }
    return ok;
}

// The lenient check before a draft save. Lines without a material may stay blank, since they are
// not saved, but a number that cannot be read stops the save so that the typed text is not lost
// without notice.
bool ProcurementApplicationPage::checkDraftNumbers()
{
    bool ok = true;
    for (const auto &line : m_lines) {
        const QString quantityProblem = detail::draftQuantityProblem(line->quantity->text(), line->materialId.has_value());
        const QString priceProblem = detail::expectedPriceProblem(line->price->text());
        setError(line->quantityError, quantityProblem);
        setError(line->priceError, priceProblem);
        ok = ok && quantityProblem.isEmpty() && priceProblem.isEmpty();
    }
    if (!ok) SnackBar::showMessage(this, QStringLiteral("请先改正采购内容中的数量或单价"));
    return ok;
}

void ProcurementApplicationPage::showFailure(const QString &message)
{
    SnackBar::showMessage(this, message);
}

// Returns true if the content was stored or put in the queue, false if it was refused or failed.
// silent only leaves out the messages of success; problems are still shown.
QCoro::Task<bool> ProcurementApplicationPage::save(bool silent)
{
    if (m_saving) co_return false;
    if (!checkDraftNumbers()) co_return false;
    QPointer<ProcurementApplicationPage> self(this);
    m_saving = true;
    refresh();
    // Built before the first wait, so the request holds the form as it was when the save began.
    const Json body = applicationBody();
    bool kept = false;
    bool queued = false;
    std::optional<ProcurementRequestSummary> saved;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        if (m_queuedEntry) {
            // An application that still waits in the queue is changed in place under its own id,
            // instead of adding a second row that would also be sent.
            co_await m_api->updatePendingJsonEntry(body, m_queuedEntry->id, m_queuedEntry->path);
        } else {
            const Json answer = co_await m_api->postJson(kDraftSavePath, body);
            saved = ProcurementRequestSummary::fromJson(answer);
        }
        kept = true;
    } catch (const OfflineQueuedException &) {
        // For the user a queued save is a kept one. This handler has to stand before the general
        // one, which would report it as a failure.
        kept = true;
        queued = true;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The page may be gone, but the caller still learns whether the content was kept.
    if (!self) co_return kept;
    if (failure) {
        showFailure(*failure); // also for a silent save
    } else if (m_queuedEntry) {
        if (!silent) SnackBar::showMessage(this, QStringLiteral("离线采购申请已更新"));
    } else if (queued) {
        // No answer came back, so the badge takes the number of lines that were put into the body.
        // After a direct save the server's own count is used.
        if (m_session) m_session->setProcurementCartCount(completeLineCount());
        if (!silent) SnackBar::showMessage(this, OfflineQueuedException::text());
    } else if (saved) {
        if (m_session) m_session->setProcurementCartCount(int(saved->items.size()));
        if (!silent) SnackBar::showMessage(this, QStringLiteral("采购草稿已保存"));
    }
    m_saving = false;
    refresh();
    co_return kept;
}

QCoro::Task<> ProcurementApplicationPage::submit()
{
    // The submit button stays enabled after a failed load, so the state is tested here and not
    // left to the button.
    if (m_saving || m_loading || !m_loaded || m_loadError) co_return;
    if (!validate()) co_return;
    const int complete = completeLineCount();
    if (complete == 0) {
        SnackBar::showMessage(this, QStringLiteral("采购申请至少需要一项完整物料"));
        co_return;
    }
    QPointer<ProcurementApplicationPage> self(this);
    const bool published = editingPublished();
    QStringList checks = {
        QStringLiteral("紧急程度和用途说明正确"),
        TemplateText::fill(QStringLiteral("共 %1 项采购内容，每项设备、物料、数量和预计价格均已核对"),
                           complete)};
    if (published) checks.append(QStringLiteral("改变物料或数量会自动重新进入审批，原审批和接单信息不再沿用"));
    const bool confirmed = co_await showCarefulVerificationDialog(
        this, published ? QStringLiteral("确认无误并保存修改") : QStringLiteral("确认无误并提交审批"), checks,
        QStringLiteral("采购申请"));
    // The dialog can stay open for long: the page may be gone by now, or a save may have started
    // in the meantime.
    if (!self || !confirmed || m_saving) co_return;

    m_saving = true;
    refresh();
    const Json body = applicationBody();
    // Rewritten means that a waiting row was changed, Sent that the server has answered, and
    // Queued that the new request waits for a connection. Only Failed keeps the page open.
    enum class Outcome { Failed, Rewritten, Sent, Queued } outcome = Outcome::Failed;
    std::optional<ProcurementRequestSummary> answer;
    QString failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        if (m_queuedEntry) {
            co_await m_api->updatePendingJsonEntry(body, m_queuedEntry->id, m_queuedEntry->path);
            outcome = Outcome::Rewritten;
        } else {
            // In this branch there is no queued entry, so a published request can only come from
            // m_editingRequest, and reading it here is allowed.
            const QString path = published
                                     ? QStringLiteral("/api/v1/procurement/requests/%1/edit").arg(m_editingRequest->id)
                                     : kDraftSubmitPath;
            const Json sent = published ? namedForQueue(body, m_editingRequest->requestNo) : body;
            const Json reply = co_await m_api->postJson(path, sent);
            answer = ProcurementRequestSummary::fromJson(reply);
            outcome = Outcome::Sent;
        }
    } catch (const OfflineQueuedException &) {
        outcome = Outcome::Queued;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;

    switch (outcome) {
    case Outcome::Failed:
        showFailure(failure);
        break;
    case Outcome::Queued:
        if (m_session) m_session->setProcurementCartCount(0);
        SnackBar::showMessage(this, OfflineQueuedException::text());
        if (!published) {
            // Set before the wait, so that closing the page during the clean-up is accepted and
            // does not go through leave().
            m_leaveAllowed = true;
            co_await emptyCartAfterQueuedSubmit(m_api, m_draftJson);
            if (!self) co_return;
        }
        finish(true);
        co_return;
    case Outcome::Rewritten:
    case Outcome::Sent: {
        const bool rewritten = outcome == Outcome::Rewritten;
        // Changing a queued application does not touch the cart, so its badge stays as it is.
        if (!rewritten && m_session) m_session->setProcurementCartCount(0);
        auto *content = pagekit::vbox(4);
        if (rewritten) {
            auto *note = pagekit::text(QStringLiteral("所有采购内容已保存到原申请，联网后将同步最新版本。"), 14, 400,
                                      Theme::Ink);
            note->setWordWrap(true);
            content->layout()->addWidget(note);
        } else {
            // answer is filled in whenever the outcome is Sent, because the outcome is set only
            // after the reply has been parsed.
            content->layout()->addWidget(pagekit::raw(answer->requestNo, 14, 600, Theme::Ink));
            content->layout()->addWidget(
                pagekit::text(TemplateText::fill(QStringLiteral("共 %1 项采购内容"), answer->items.size()),
                              14, 400, Theme::Ink));
        }
        auto *dialog = new DoneDialog(rewritten ? KitIcons::Shape::CloudUpload : KitIcons::Shape::CheckCircle,
                                      QColor(rewritten ? Theme::BrandBlue : 0xFF2E7D32),
                                      rewritten   ? QStringLiteral("离线采购申请已更新")
                                      : published ? QStringLiteral("采购申请已修改")
                                                  : QStringLiteral("采购申请已提交"),
                                      content);
        // The task starts with this call, so the barrier around the dialog can be looked up before
        // the result is awaited. With dismissing switched off, the dialog has to be closed through
        // its button, and only then does the page close.
        QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [](int) { return QVariant(true); });
        if (ModalBarrier *barrier = ModalBarrier::of(dialog)) barrier->setDismissible(false);
        const QVariant done = co_await std::move(shown);
        Q_UNUSED(done);
        if (!self) co_return;
        finish(true);
        co_return;
    }
    }
    // Only a failed submit comes this far. The other outcomes return with m_saving still set,
    // which keeps the page from starting another save while it closes.
    m_saving = false;
    refresh();
}

// Works only with its arguments and the path constants, not with the page's fields, so it can run
// to its end after the page has been closed. Both arguments are taken by value for the same
// reason.
QCoro::Task<> ProcurementApplicationPage::emptyCartAfterQueuedSubmit(QPointer<ApiClient> api, std::optional<Json> draft)
{
    // The submit carries every line: saves queued before it are dropped, and the cached draft
    // and dashboard count no lines, so that the cart and its badge do not offer them again.
    try {
        if (!api) co_return;
        co_await api->discardPendingPosts(kDraftSavePath);
        if (!api) co_return;
        if (draft && draft->is_object()) {
            (*draft)["items"] = Json::array();
            (*draft)["reason"] = "";
            co_await api->cacheLocalJson(kDraftPath, *draft);
            if (!api) co_return;
        }
        Json dashboard = co_await api->getJson(kDashboardPath);
        if (!api) co_return;
        // A dashboard without this field is left as it is, so no count is invented for it.
        if (dashboard.is_object() && dashboard.contains("draftItemCount")) {
            dashboard["draftItemCount"] = 0;
            co_await api->cacheLocalJson(kDashboardPath, dashboard);
        }
    } catch (...) {
        // The submit is queued either way; a cache that cannot be read or written stays as it was.
    }
}

void ProcurementApplicationPage::finish(bool accepted)
{
    // Set before the pop, so that a close event caused by it is accepted and does not start
    // leave() again. The caller gets true after a submit and an invalid value after simply
    // leaving.
    m_leaveAllowed = true;
    if (Navigator *navigator = Navigator::of(this)) navigator->pop(accepted ? QVariant(true) : QVariant());
}

QCoro::Task<> ProcurementApplicationPage::leave()
{
    // While a save runs the page stays open; the user can leave once it has ended. If leaving is
    // already allowed, another run is under way and this one does nothing.
    if (m_saving || m_leaveAllowed) co_return;
    QPointer<ProcurementApplicationPage> self(this);
    // Only content that was loaded may be written back: after a failed load the form is empty.
    // An empty cart behind a queued submit is not saved: that row would follow the submit.
    const bool emptyAfterSubmit = m_submitPending && completeLineCount() == 0;
    // A correction is written only by submit(), so leaving it discards the changes. The cart and a
    // queued application are saved on the way out, except for an empty cart behind a waiting
    // submit.
    if (!editingPublished() && m_loaded && !emptyAfterSubmit) {
        // A refused number keeps the page open with what was typed.
        if (!checkDraftNumbers()) co_return;
        const bool kept = co_await save(true);
        Q_UNUSED(kept);
        if (!self) co_return;
    }
    finish(false);
}

QCoro::Task<> ProcurementApplicationPage::openNewArchiveRequest()
{
    if (m_saving || !m_loaded) co_return;
    PageGuard self(this, {m_api, m_session});
    // For the cart, load() below fills the form again from the draft, so what was typed has to be
    // saved before the other page opens. A correction has no draft and keeps its screen content
    // through the reload.
    if (!editingPublished()) {
        if (!checkDraftNumbers()) co_return;
        const bool kept = co_await save(true);
        Q_UNUSED(kept);
        if (!self) co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    auto *page = new NewMaterialRequestPage(m_api, m_session, std::nullopt, QStringLiteral("MATERIAL"),
                                            navigator->pageParent());
    const QVariant closed = co_await navigator->push(page);
    Q_UNUSED(closed);
    if (!self) co_return;
    // Reads the lists again, so that an archive requested on the other page can be chosen here if
    // the server already lists it.
    co_await load();
}

void ProcurementApplicationPage::closeEvent(QCloseEvent *event)
{
    if (m_leaveAllowed) {
        event->accept();
        return;
    }
    // Saving needs a wait, which a close event cannot do. The close is therefore refused, and
    // leave() closes the page through finish() once the content has been dealt with.
    event->ignore();
    startDetached(leave());
}

} // namespace tavik
