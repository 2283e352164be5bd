/*
 * Shows a data centre scope's collection forms as cards, and lets a user create a form or open one
 * to fill it in. Changes of the controller or the session reach rebuild(), which takes a snapshot
 * of what is displayed and replaces the content only when that snapshot differs. Clicks start
 * detached coroutines that wait for a dialog or a page and then act through the controller, so
 * they check their guarded pointers again after waiting. A creation alternates between the dialog
 * and the controller until it succeeds, is cancelled, is overtaken by a newer one, or loses its
 * section or controller.
 */
#include "features/data_center/collection_form_section.h"

#include "core/async/async.h"
#include "features/data_center/collection_icons.h"
#include "features/data_center/data_center_collection_entry_page.h"
#include "widgets/page_kit.h"
#include "widgets/desktop_detail_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/window_layer.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik::detail {

namespace {

// Blue marks the dialog, the icons and a completed bar; amber marks a bar still below 100 percent.
const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kAmber(0xE9, 0x9A, 0x2E);

QLabel *caption(const QString &text, const QString &style = QStringLiteral("font-size: 12px; font-weight: 700; color: #42504B;"))
{
    auto *l = new Text(text);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// Stacks a caption over the control. Both become children of the returned box through its layout,
// so the inputs whose pointers the dialog keeps are deleted together with that box.
QWidget *labelled(const QString &label, QWidget *control)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(caption(label));
    v->addWidget(control);
    return box;
}

// Shows the labels and keeps the codes as item data, which is what chosen() reads back. A current
// code that is not among the choices, an empty one included, makes findData return -1 and selects
// the first entry, so the order of the choices decides the default.
QComboBox *choiceBox(const QString &name, const QList<QPair<QString, QString>> &choices, const QString &current)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    box->setMinimumHeight(38);
    for (const auto &[code, label] : choices) box->addItem(label, code);
    const int at = box->findData(current);
    box->setCurrentIndex(at < 0 ? 0 : at);
    return box;
}

// The chosen code, or the default (the first choice) when nothing is chosen.
QString chosen(const QComboBox *box)
{
    const QVariant code = box->currentData();
    return code.isValid() ? code.toString() : box->itemData(0).toString();
}

QLabel *iconLabel(CollectionIcon icon, int size, const QColor &colour)
{
    auto *l = new QLabel;
    l->setPixmap(collectionIcon(icon, size, colour));
    return l;
}

} // namespace

// ---- the create dialog --------------------------------------------------------------------------

CreateCollectionFormDialog::CreateCollectionFormDialog(const CreateCollectionFormValue &initial, const QString &failure,
                                                       QWidget *parent)
    : KitDialog(KitIcons::Shape::FactCheck, 32, kBlue, QStringLiteral("新建收集表"), parent)
{
    setObjectName(QStringLiteral("createCollectionFormDialog"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("createCollectionFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body is 520 wide, so 16 pixels remain beside it for the vertical scroll bar. Horizontal
    // scrolling is off, and without that room the bar would take its width from the visible part
    // of the form.
    scroll->setFixedWidth(520 + 16);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector keeps the transparent background to the scroll area itself; a bare rule would
    // also cascade to the inputs inside it. The body below does the same through its object name.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("createCollectionFormBody"));
    body->setStyleSheet(QStringLiteral("#createCollectionFormBody { background: transparent; }"));
    body->setFixedWidth(520);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Filled when a refused creation opens the dialog again: the reason stands above the fields,
    // which already hold what was typed before.
    if (!failure.isEmpty()) {
        auto *error = new RawText(failure);
        error->setObjectName(QStringLiteral("createCollectionFormFailure"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("font-size: 12px; color: #DE4B55;"));
        column->addWidget(error);
    }
    column->addWidget(caption(QStringLiteral("收集表是现场填写入口；创建后会自动归入当前车间唯一的智能总表。先创建第一个字段，其他字段可在 Excel 模式继续添加。"),
                              QStringLiteral("font-size: 12px; color: #65798D;")));

    m_name = new QLineEdit(initial.name);
    m_name->setObjectName(QStringLiteral("createCollectionFormName"));
    column->addWidget(labelled(QStringLiteral("收集表名称 *"), m_name));

    m_description = new QPlainTextEdit(initial.description);
    m_description->setObjectName(QStringLiteral("createCollectionFormDescription"));
    // Tall enough for two lines of text plus 18 pixels for frame and margins: a line spacing of 16
    // gives 16 * 2 + 18 = 50.
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 2 + 18);
    column->addWidget(labelled(QStringLiteral("用途说明"), m_description));

    m_frequency = choiceBox(QStringLiteral("createCollectionFormFrequency"), frequencyChoices(), initial.frequency);
    column->addWidget(labelled(QStringLiteral("填报频率"), m_frequency));

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
    column->addWidget(divider);

    m_fieldLabel = new QLineEdit(initial.fieldLabel);
    m_fieldLabel->setObjectName(QStringLiteral("createCollectionFormFieldLabel"));
    column->addWidget(labelled(QStringLiteral("第一个字段名称 *"), m_fieldLabel));

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    m_fieldType = choiceBox(QStringLiteral("createCollectionFormFieldType"), fieldTypeChoices(), initial.fieldType);
    pair->addWidget(labelled(QStringLiteral("字段类型"), m_fieldType), 1);
    m_unit = new QLineEdit(initial.unit);
    m_unit->setObjectName(QStringLiteral("createCollectionFormUnit"));
    pair->addWidget(labelled(QStringLiteral("单位（可选）"), m_unit), 1);
    column->addLayout(pair);
    // Takes up spare height, so that the fields stay together at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(body);
    // Must come after the last field was added, since the size hint covers only what the body
    // holds by then. A body of 400 gets a minimum height of 400; one of 600 gets 460 and scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 460));
    contentLayout()->addWidget(scroll);

    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("createCollectionFormCancel")),
            &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton(QStringLiteral("创建"), ButtonVariant::Filled, QStringLiteral("createCollectionFormCreate")),
            &QPushButton::clicked, this, [this] {
                // The check works on trimmed text, so a name or field label of blanks counts as
                // empty and the dialog stays open. The value is stored before accept(), because
                // the caller reads value() as soon as the dialog reports Accepted.
                const CreateCollectionFormValue v = current();
                if (v.name.isEmpty() || v.fieldLabel.isEmpty()) return;
                m_value = v;
                accept();
            });
}

// The codes go to the controller, the labels to the user. The first entry is the default of the
// dialog. A code added here also needs a case in frequencyLabel(), or the cards show it as 按需.
QList<QPair<QString, QString>> CreateCollectionFormDialog::frequencyChoices()
{
    return {{QStringLiteral("SHIFT"), QStringLiteral("每班")},
            {QStringLiteral("DAY"), QStringLiteral("每日")},
            {QStringLiteral("WEEK"), QStringLiteral("每周")},
            {QStringLiteral("MONTH"), QStringLiteral("每月")},
            {QStringLiteral("ON_DEMAND"), QStringLiteral("按需")}};
}

// NUMBER comes first and is therefore the type chosen when the initial value names none of these
// codes.
QList<QPair<QString, QString>> CreateCollectionFormDialog::fieldTypeChoices()
{
    return {{QStringLiteral("NUMBER"), QStringLiteral("数字")},
            {QStringLiteral("TEXT"), QStringLiteral("文字")},
            {QStringLiteral("DATE"), QStringLiteral("日期")},
            {QStringLiteral("BOOLEAN"), QStringLiteral("勾选")}};
}

// Reads the inputs as they stand, with outer blanks removed from the text fields. It does not
// validate; the create button checks the two required fields itself.
CreateCollectionFormValue CreateCollectionFormDialog::current() const
{
    CreateCollectionFormValue v;
    v.name = m_name->text().trimmed();
    v.description = m_description->toPlainText().trimmed();
    v.frequency = chosen(m_frequency);
    v.fieldLabel = m_fieldLabel->text().trimmed();
    v.fieldType = chosen(m_fieldType);
    v.unit = m_unit->text().trimmed();
    return v;
}

// Resolves to the entered value on Accepted and to nullopt on any other result, so a caller can
// treat cancelling and closing alike. The arguments are taken by value because the coroutine may
// outlive the caller's variables.
QCoro::Task<std::optional<CreateCollectionFormValue>> showCreateCollectionFormDialog(QWidget *context,
                                                                                    CreateCollectionFormValue initial,
                                                                                    QString failure)
{
    auto *dialog = new CreateCollectionFormDialog(initial, failure);
    std::optional<CreateCollectionFormValue> value;
    // The callback fetches the value while the dialog is being finished, so nothing has to touch
    // the dialog after the wait. It writes through a reference to a local of this coroutine, which
    // stays in place while the coroutine is suspended.
    auto shown = ModalBarrier::showDialog(context, dialog, [dialog, &value](int code) {
        if (code == QDialog::Accepted) value = dialog->value();
        return QVariant(code);
    });
    co_await std::move(shown);
    co_return value;
}

// ---- the completion bar -------------------------------------------------------------------------

CompletionBar::CompletionBar(double fraction, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_colour(colour)
{
    // The height of 6 matches the corner radius of 3 in paintEvent(), which makes the ends of the
    // bar half circles; change both together.
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Paints the full track first and the filled part over it. With a width of 200 and a fraction of
// 0.45, the fill is 90 pixels wide. The constructor has clamped the fraction, so a completion of
// 120 percent fills the track exactly and does not run past it.
void CompletionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    p.setBrush(QColor(0xE6, 0xEE, 0xF4));
    p.drawRoundedRect(track, 3, 3);
    if (m_fraction <= 0) return;
    p.setBrush(m_colour);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_fraction, track.height()), 3, 3);
}

// ---- the section --------------------------------------------------------------------------------

CollectionFormSection::CollectionFormSection(ApiClient *api, SessionController *session,
                                             DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_controller(controller)
{
    setObjectName(QStringLiteral("collectionFormSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The controller and the session are both optional here. The session is watched too, because a
    // change of permissions decides whether the create buttons appear. The closing rebuild()
    // provides the first content, as the signals only report later changes.
    if (controller) connect(controller, &DataCenterController::changed, this, &CollectionFormSection::rebuild);
    if (session) connect(session, &SessionController::changed, this, &CollectionFormSection::rebuild);
    rebuild();
}

// Accepts both spellings of the day, week and month codes, such as DAY and DAILY. ON_DEMAND has no
// case of its own: it takes the last return, as does any unknown or empty code.
QString CollectionFormSection::frequencyLabel(const QString &code)
{
    if (code == QLatin1String("SHIFT")) return QStringLiteral("每班");
    if (code == QLatin1String("DAY") || code == QLatin1String("DAILY")) return QStringLiteral("每日");
    if (code == QLatin1String("WEEK") || code == QLatin1String("WEEKLY")) return QStringLiteral("每周");
    if (code == QLatin1String("MONTH") || code == QLatin1String("MONTHLY")) return QStringLiteral("每月");
    return QStringLiteral("按需");
}

// Maps the controller's domain to the permission that allows managing forms. Any domain other than
// the three named ones falls back to the plant permission.
QString CollectionFormSection::formManagePermission(const QString &domain)
{
    if (domain == QLatin1String("MINE")) return QStringLiteral("mine.form.manage");
    if (domain == QLatin1String("HSE")) return QStringLiteral("hse.form.manage");
    if (domain == QLatin1String("SECURITY")) return QStringLiteral("security.form.manage");
    return QStringLiteral("plant.form.manage");
}

// Exactly 100 already counts as complete: 99 gives amber, 100 gives blue.
QColor CollectionFormSection::barColour(qint64 completionPercent)
{
    return completionPercent < 100 ? kAmber : kBlue;
}

// False whenever the session or the controller is absent, which also hides both create buttons.
bool CollectionFormSection::canManageForms() const
{
    // A super administrator passes every permission check of the session.
    return m_session && m_controller && m_session->hasPermission(formManagePermission(m_controller->domain));
}

// Collects the inputs that forms() renders, for rebuild() to compare. Whatever forms() starts to
// depend on has to be added here as well, or a change of it alone would leave the old content on
// screen. Without a controller the snapshot keeps its default values.
CollectionFormSection::Shown CollectionFormSection::shown() const
{
    Shown now;
    if (!m_controller) return now;
    const DataCenterController &c = *m_controller;
    if (c.workspace) now.forms = c.workspace->collectionForms();
    now.scopeName = c.scopeName();
    now.hasScope = c.selectedScope().has_value();
    now.aggregate = c.isAggregateScope();
    now.manage = canManageForms();
    return now;
}

void CollectionFormSection::rebuild()
{
    Shown now = shown();
    // Controller and session signal for many reasons. Skipping an equal snapshot keeps the present
    // cards instead of recreating them each time. On the first call m_shown is empty, so the
    // content is built in any case.
    if (m_shown && *m_shown == now) return;
    m_shown = std::move(now);
    if (m_content) {
        // The old content may contain the very button whose click led here, so it is deleted
        // later, from the event loop. Hiding it first takes it out of the layout at once, so old
        // and new content do not show together.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = forms();
    m_layout->addWidget(m_content);
    m_content->show(); // at once, not after the layout's queued show
}

// Builds a header and below it one of three bodies: the hint for the aggregate scope, the cards of
// the forms, or the empty state. Without a controller the box stays empty. It reads the controller
// directly, while rebuild() has already decided that something displayed has changed.
QWidget *CollectionFormSection::forms()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!m_controller) return box;
    const DataCenterController &c = *m_controller;
    const QList<DataCenterCollectionForm> list =
        c.workspace ? c.workspace->collectionForms() : QList<DataCenterCollectionForm>();
    const bool manage = canManageForms();
    const bool aggregate = c.isAggregateScope();

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new Text(QStringLiteral("收集表"));
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 800; color: #13263A;"));
    titles->addWidget(title);
    const bool noScope = !c.selectedScope();
    titles->addWidget(pagekit::pieceLine({noScope ? MixedText::ui(c.scopeName()) : MixedText::raw(c.scopeName()),
                                         MixedText::raw(QStringLiteral(" · ")), MixedText::count(list.size(), QStringLiteral(" 张"))},
                                        11, 400, Theme::Muted, QStringLiteral("collectionFormSubtitle")));
    header->addLayout(titles, 1);
    // A form belongs to one workshop, so the aggregate scope offers no creation, even to a user
    // who may manage forms.
    if (manage && !aggregate) {
        QPushButton *create = pagekit::button(QStringLiteral("新建"), ButtonVariant::Text, QStringLiteral("collectionFormCreate"));
        create->setIcon(QIcon(collectionIcon(CollectionIcon::plus, 16, kBlue)));
        connect(create, &QPushButton::clicked, this, [this] { startDetached(createForm()); });
        header->addWidget(create, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // Tested before the list, so the aggregate scope shows this hint even when its workspace has
    // forms; the subtitle above still counts them.
    if (aggregate) {
        auto *text = new Text(QStringLiteral("“全部区域”用于汇总可视化。请先选择一个具体车间，才能维护该车间的智能总表和收集表。"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-size: 12px; color: #42504B;"));
        auto *card = new OpsCard(text);
        card->setObjectName(QStringLiteral("collectionFormAggregateCard"));
        column->addWidget(card);
        return box;
    }
    if (!list.isEmpty()) {
        for (const DataCenterCollectionForm &form : list) column->addWidget(formCard(form));
        return box;
    }
    auto *empty = new QWidget;
    auto *v = new QVBoxLayout(empty);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->addWidget(iconLabel(CollectionIcon::list, 20, QColor(Theme::Muted)), 0, Qt::AlignVCenter);
    auto *none = new Text(QStringLiteral("当前车间还没有收集表"));
    none->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #42504B;"));
    row->addWidget(none, 1);
    v->addLayout(row);
    // A second way into createForm(), next to the one in the header. Its guard keeps the two
    // buttons from opening two dialogs.
    if (manage) {
        QPushButton *first = pagekit::button(QStringLiteral("建立第一张收集表和智能总表"), ButtonVariant::Filled,
                                            QStringLiteral("collectionFormCreateFirst"));
        connect(first, &QPushButton::clicked, this, [this] { startDetached(createForm()); });
        v->addWidget(first);
    }
    auto *card = new OpsCard(empty);
    card->setObjectName(QStringLiteral("collectionFormEmptyCard"));
    column->addWidget(card);
    return box;
}

// The form's id ends the object names of the card and its labels, which keeps them distinct when
// several cards are shown.
QWidget *CollectionFormSection::formCard(const DataCenterCollectionForm &form)
{
    const QString id = QString::number(form.id());
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(iconLabel(CollectionIcon::list, 22, kBlue), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(pagekit::raw(form.name(), 14, 800, Theme::Ink, QStringLiteral("collectionFormName_") + id));
    // Pieces that hold figures are passed with true, the fixed wording and the frequency label
    // with false; a new piece should follow the same split.
    names->addWidget(pagekit::mixedLine({{frequencyLabel(form.frequency()), false},
                                        {QStringLiteral(" · %1").arg(form.fields().size()), true},
                                        {QStringLiteral(" 个字段 · v"), false},
                                        {QString::number(form.version()), true}},
                                       11, 400, Theme::Muted, QStringLiteral("collectionFormMeta_") + id));
    top->addLayout(names, 1);
    v->addLayout(top);

    // A form that expects no entries in this period has no meaningful rate, so the card says that
    // nothing is due and the bar gets 0.0, which paints only the track. Otherwise a completion of
    // 45 percent becomes a fraction of 0.45.
    const bool expected = form.expected() != 0;
    auto *figures = new QHBoxLayout;
    if (expected) {
        figures->addWidget(pagekit::mixedLine({{QStringLiteral("完整率 "), false},
                                              {QString::number(form.completionPercent()) + QLatin1Char('%'), true}},
                                             12, 700, Theme::Ink, QStringLiteral("collectionFormCompletion_") + id),
                           1);
        figures->addWidget(pagekit::mixedLine({{QStringLiteral("已填 "), false},
                                              {QStringLiteral("%1/%2").arg(form.submitted()).arg(form.expected()), true}},
                                             12, 400, Theme::Muted, QStringLiteral("collectionFormFilled_") + id),
                           0);
    } else {
        figures->addWidget(pagekit::text(QStringLiteral("本周期无需填报"), 12, 700, Theme::Ink,
                                        QStringLiteral("collectionFormCompletion_") + id),
                           1);
        figures->addWidget(pagekit::text(QStringLiteral("按需收集"), 12, 400, Theme::Muted,
                                        QStringLiteral("collectionFormFilled_") + id),
                           0);
    }
    v->addLayout(figures);
    auto *bar = new CompletionBar(expected ? double(form.completionPercent()) / 100.0 : 0.0,
                                  barColour(form.completionPercent()));
    bar->setObjectName(QStringLiteral("collectionFormBar_") + id);
    v->addWidget(bar);

    auto *card = new OpsCard(body);
    card->setObjectName(QStringLiteral("collectionFormCard_") + id);
    card->setTappable(true);
    // The lambda holds its own copy of the form and hands a copy to the coroutine, so the opened
    // page does not depend on this card, which a rebuild may delete meanwhile.
    connect(card, &OpsCard::tapped, this, [this, form] { startDetached(openCollectionForm(form)); });
    return card;
}

// Opens the entry page for one form and reloads the workspace if the page answers true. It does
// nothing without a controller, a selected scope, a workspace or a master sheet, since the page
// needs the sheet's fields and the scope id.
QCoro::Task<> CollectionFormSection::openCollectionForm(DataCenterCollectionForm form)
{
    // A guarded local copy: after the wait the section itself may be gone, and the rest of the
    // coroutine then uses only this pointer.
    QPointer<DataCenterController> controller = m_controller;
    if (!controller) co_return;
    const std::optional<qint64> scopeId = controller->selectedScopeId;
    if (!scopeId || !controller->workspace || !controller->workspace->masterSheet()) co_return;
    // The entry page always starts on the day shift.
    auto *page = new DataCenterCollectionEntryPage(m_api, std::move(form), controller->workspace->masterSheet()->fields(),
                                                   *scopeId, QStringLiteral("DAY"));
    const QVariant answer = co_await DesktopDetailScope::push(this, page);
    // A page closed without an answer gives no bool, which counts as nothing saved, so the reload
    // is skipped.
    if (!controller || answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    co_await controller->loadWorkspace();
}

// Runs one creation from the dialog to the controller's answer. m_creating tells that one is under
// way, m_posting that its request is running, and m_creations numbers them so that an overtaken
// one can recognise itself.
QCoro::Task<> CollectionFormSection::createForm()
{
    // A second click is ignored while the request runs or while another layer, such as the dialog,
    // lies over this section's window. If neither holds, the earlier dialog has closed but its
    // coroutine has not resumed yet, and the new click may take over.
    if (m_creating) {
        const WindowLayer *top = WindowLayer::topOf(this);
        if (m_posting || (top && top != WindowLayer::of(this))) co_return;
    }
    m_creating = true;
    // With creation 1 still waiting, a new click raises the counter to 2. When the first resumes,
    // it finds 1 != 2 and leaves without clearing m_creating, which by then belongs to the second.
    const int creation = ++m_creations;
    QPointer<CollectionFormSection> self(this);
    QPointer<DataCenterController> controller = m_controller;
    CreateCollectionFormValue typed;
    QString failure;
    while (true) {
        const std::optional<CreateCollectionFormValue> answer =
            co_await showCreateCollectionFormDialog(self, typed, failure);
        // A newer creation took over while this dialog's answer was on the way.
        if (!self || creation != self->m_creations) co_return;
        // Cancelling leaves through the break, not a return, so that m_creating is cleared below
        // and the next click starts normally.
        if (!answer || !controller) break;
        // Set before the request, since the dialog is closed by now and only this flag holds off
        // another click. That is also why the creation number needs no second check after the
        // request.
        self->m_posting = true;
        const bool done = co_await controller->createCollectionForm(answer->description, answer->fieldLabel,
                                                                    answer->fieldType, answer->frequency, answer->name,
                                                                    answer->unit);
        if (!self) co_return;
        self->m_posting = false;
        // The controller leaves its text for both outcomes in message; it is shown either way, and
        // only a refusal gets the error colour.
        const QString message = controller ? controller->message.value_or(QString()) : QString();
        if (!message.isEmpty()) {
            SnackBar *bar = SnackBar::showMessage(self, message);
            if (!done) bar->setBackgroundColour(QColor(Theme::Error));
        }
        if (done || !controller) break;
        // A refused creation asks again with what was typed.
        typed = *answer;
        failure = message;
    }
    self->m_creating = false;
}

} // namespace tavik::detail
