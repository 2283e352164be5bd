/*
 * Builds the page of one material's archive record and runs the actions offered on it. The
 * constructor lays out a fixed frame around a stack of spinner, error text and body, then load()
 * fetches the data and rebuild() picks what the stack shows. buildBody() makes the whole body anew
 * from the members that load() filled, so no single widget is updated in place. Adding a relation
 * or an alias posts through the client and then starts load() again, and returning from a
 * procurement order does the same. The actions are coroutines started detached, so those that use
 * the page after a wait check first that it still exists.
 */
#include "features/warehouse/material_archive_detail_page.h"

#include "core/api/queue_bookkeeping.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "core/json/json.h"
#include "widgets/app_bar_title.h"
#include "widgets/archive_glyphs.h"
#include "widgets/caption_column.h"
#include "widgets/archive_label_payloads.h"
#include "widgets/archive_labels.h"
#include "features/equipment/equipment_detail_page.h"
#include "widgets/equipment_ui_kit.h"
#include "widgets/focus_carry.h"
#include "widgets/relation_candidate_sheet.h"
#include "widgets/tap_row.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "features/warehouse/archive_photo_gallery.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/archive_procurement_section.h"
#include "widgets/bottom_sheet.h"
#include "widgets/chip.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/kit_icons.h"
#include "widgets/labels/archive_barcode_dialog.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/snack_bar.h"
#include "widgets/status_pill.h"
#include "widgets/theme.h"
#include "l10n/template_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {


// A card with a heading, an optional trailing button and a body.
OpsCard *sectionCard(const QString &heading, QWidget *trailing, QWidget *body, const QString &name)
{
    auto *content = pagekit::vbox(10);
    auto *head = new QHBoxLayout;
    head->addWidget(pagekit::text(heading, 15, 700), 1);
    if (trailing) head->addWidget(trailing);
    // The cast is needed because QWidget::layout() returns a plain QLayout, which has no
    // addLayout().
    static_cast<QVBoxLayout *>(content->layout())->addLayout(head);
    content->layout()->addWidget(body);
    auto *card = new OpsCard(content);
    card->setObjectName(name);
    return card;
}

QPushButton *textButton(const QString &source, const QString &name)
{
    QPushButton *b = pagekit::button(source, ButtonVariant::Text, name);
    b->setIcon(KitIcons::icon(KitIcons::Shape::MagicWand, 16, QColor(Theme::BrandBlue)));
    return b;
}

// A caption and its value, wrapping; the value is named after the row.
QWidget *labelRow(CaptionColumn *captions, const QString &label, QLabel *value, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *hl = new QHBoxLayout(row);
    hl->setContentsMargins(0, 2, 0, 2);
    Text *l = pagekit::text(label, 13, 400, Theme::Muted);
    // The rows of one card pass in the same CaptionColumn, so their captions are registered
    // together.
    captions->add(l);
    hl->addWidget(l, 0, Qt::AlignTop);
    // The value's object name is derived from the row's: "archiveRowCode" gives
    // "archiveRowCodeValue".
    value->setObjectName(name + QStringLiteral("Value"));
    value->setWordWrap(true);
    hl->addWidget(value, 1);
    return row;
}

// The wording of one approval status: the chip text and its colour are used in the page header,
// the suffix at the end of a related record's line.
struct ApprovalWording {
    QString chip;
    QString suffix;
    QRgb colour;
};

// A status other than PENDING or REJECTED, an empty one included, gets the wording of an approved
// record. PENDING alone has a suffix, so related records in other states get none.
ApprovalWording approvalWording(const QString &status)
{
    if (status == QLatin1String("PENDING")) return {QStringLiteral("档案审核中"), QStringLiteral(" · 审核中"), Theme::CautionAmber};
    if (status == QLatin1String("REJECTED")) return {QStringLiteral("档案已驳回"), QString(), Theme::AlarmRed};
    return {QStringLiteral("档案已生效"), QString(), 0xFF2E9D5B};
}

} // namespace

// Leaves out the record itself and those already related to it, and keeps the order of
// `materials`. With materials 1, 2, 3, selfId 1 and a relation to 3, only 2 remains.
QList<MaterialSummary> relationCandidates(const QList<MaterialSummary> &materials, qint64 selfId,
                                          const QList<ArchiveRecordSummary> &relations)
{
    QList<MaterialSummary> out;
    for (const MaterialSummary &m : materials) {
        if (m.id == selfId) continue;
        bool related = false;
        for (const ArchiveRecordSummary &r : relations) related = related || r.materialId == m.id;
        if (!related) out.append(m);
    }
    return out;
}

// Makes a provisional record from a relation, enough for a new page to show its title and start
// its own load. Aliases stay empty and the category is filled with the type word, until load()
// finds the full record by its id.
MaterialSummary materialOfRelation(const ArchiveRecordSummary &relation)
{
    MaterialSummary m;
    m.id = relation.materialId;
    m.code = relation.code;
    m.name = relation.name;
    m.specification = relation.specification;
    m.unit = relation.unit;
    m.archiveType = relation.archiveType;
    m.archiveApprovalStatus = relation.archiveApprovalStatus;
    m.category = archiveTypeWord(relation.archiveType);
    return m;
}

// `material` is copied into m_given and then moved into m_material, so m_given must be declared
// first in the class: members are initialised in declaration order. m_given keeps the record as
// passed in and supplies the id for the reads, while m_material is replaced by what load() finds.
MaterialArchiveDetailPage::MaterialArchiveDetailPage(ApiClient *api, SessionController *session,
                                                     MaterialSummary material, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_given(material), m_material(std::move(material))
{
    pagekit::pageBackground(this, QStringLiteral("materialArchiveDetailPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_print = new QToolButton;
    m_print->setObjectName(QStringLiteral("archivePrintButton"));
    m_print->setIcon(KitIcons::icon(KitIcons::Shape::Printer, 22, QColor(Theme::Ink)));
    m_print->setIconSize(QSize(22, 22));
    m_print->setAutoRaise(true);
    TranslatedProperty::bind(m_print, "toolTip", QStringLiteral("生成条码或调用打印机"));
    connect(m_print, &QToolButton::clicked, this, [this] { startDetached(showBarcode()); });
    m_bar = new OpsAppBar(QString(), QString(), {m_print}, this);
    setRawAppBarTitle(m_bar, m_material.name);
    layout->addWidget(m_bar);

    // rebuild() selects the pages by number, so the order in which they are added here matters: 0
    // is the spinner, 1 the error text, 2 the scrolling body.
    m_stack = new QStackedWidget;
    auto *loading = new QWidget;
    auto *ll = new QVBoxLayout(loading);
    ll->addStretch(1);
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(QStringLiteral("archiveLoading"));
    ll->addWidget(spinner, 0, Qt::AlignHCenter);
    ll->addStretch(1);
    m_stack->addWidget(loading);
    Text *error = pagekit::text(QString(), 14, 500, Theme::Muted, QStringLiteral("archiveError"));
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    m_stack->addWidget(error);
    m_scroll = pagekit::scrollArea(QStringLiteral("archiveBody"));
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);

    // The bottom bar lies outside the stack, so its button stays in place during loading and after
    // a failed load. addProcurement() needs only the id and the name, which the page has from the
    // start.
    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("archiveBottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the border on the bar itself; without it the rules
    // would also apply to the button inside.
    bottom->setStyleSheet(QStringLiteral("#archiveBottomBar { background: white; border-top: 1px solid #D9E5EE; }"));
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(16, 10, 16, 12);
    QPushButton *draft = pagekit::button(QStringLiteral("加入采购申请单"), ButtonVariant::Filled,
                                        QStringLiteral("archiveDraftButton"));
    draft->setIcon(AppIcons::icon(AppIcons::Shape::ShoppingBag, 18, QColor(Qt::white)));
    draft->setMinimumHeight(Theme::ButtonMinHeight);
    connect(draft, &QPushButton::clicked, this, [this] { startDetached(addProcurement()); });
    bl->addWidget(draft);
    layout->addWidget(bottom);

    rebuild();
    // A QCoro task starts running when it is called, so load() has already switched to the spinner
    // and begun its reads before the constructor returns.
    startDetached(load());
}

// Brings the page in line with the members; load() calls it after changing them. Loading takes
// precedence over an error, and an error over the body. The title and subtitle are set in all
// three cases, so the given record is named while its data is still being read.
void MaterialArchiveDetailPage::rebuild()
{
    setRawAppBarTitle(m_bar, m_material.name);
    m_bar->setSubtitle(TemplateText::fill(QStringLiteral("%1档案 · %2"), TemplateText::ui(archiveTypeWord(m_material.archiveType)), m_material.code));
    // The label is made from m_material, which a running load may replace, so printing waits for
    // the load to end. After a failed load it is enabled again and uses the record held so far.
    m_print->setEnabled(!m_loading);
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        static_cast<Text *>(m_stack->widget(1))->setText(*m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    // Must be created while the old body is still in the scroll area, since it is built from that
    // widget and then applied to the new one.
    const FocusCarry focus(m_scroll->widget());
    // takeWidget() hands the old body over instead of letting setWidget() delete it on the spot.
    // With deleteLater() it lives until control is back in the event loop, so a handler of one of
    // its buttons that is still running keeps a valid sender.
    QWidget *old = m_scroll->takeWidget();
    if (old) old->deleteLater();
    m_scroll->setWidget(buildBody());
    focus.restore(m_scroll->widget());
    m_stack->setCurrentIndex(2);
}

// Reads the members and changes none of them. The returned widget has no parent yet; the scroll
// area takes ownership in rebuild(). The gallery is created anew each time and starts itself in
// its constructor, so a rebuild of the body also restarts the album.
QWidget *MaterialArchiveDetailPage::buildBody()
{
    const MaterialSummary &m = m_material;
    auto *body = pagekit::vbox(12, QMargins(16, 12, 16, 16));
    auto *bl = static_cast<QVBoxLayout *>(body->layout());
    // Only the CONSUMABLE type has its own empty text and glyph; the others share those for
    // materials.
    const bool consumable = m.archiveType == QLatin1String("CONSUMABLE");
    auto *gallery = new ArchivePhotoGallery(
        m_api, m_session, m.id, consumable ? QStringLiteral("还没有耗材照片") : QStringLiteral("还没有物料照片"),
        archiveGlyphIcon(consumable ? ArchiveGlyph::Flame : ArchiveGlyph::Box, 40, QColor(Theme::Muted)));
    gallery->setRecordName(m.name);
    bl->addWidget(gallery);

    // The header band.
    auto *head = pagekit::vbox(6, QMargins(16, 14, 16, 14));
    head->setObjectName(QStringLiteral("archiveHeader"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("#archiveHeader { background: #E8F3FF; border-radius: 16px; }"));
    head->layout()->addWidget(pagekit::raw(m.name, 20, 800, Theme::Ink, QStringLiteral("archiveName")));
    // With a specification the whole line is record data. Without one, the code is data but "无规格"
    // is a wording of the interface, so the line is put together from pieces, with true marking
    // the data.
    if (m.specification)
        head->layout()->addWidget(pagekit::raw(m.code + QStringLiteral(" · ") + *m.specification, 13, 400, Theme::Muted,
                                              QStringLiteral("archiveCodeLine")));
    else
        head->layout()->addWidget(pagekit::mixedLine({{m.code + QStringLiteral(" · "), true}, {QStringLiteral("无规格"), false}},
                                                    13, 400, Theme::Muted, QStringLiteral("archiveCodeLine")));
    const ApprovalWording approval = approvalWording(m.archiveApprovalStatus);
    auto *chip = new StatusPill(approval.chip, QColor(approval.colour));
    chip->setObjectName(QStringLiteral("archiveStatusChip"));
    head->layout()->addWidget(chip);
    if (m.archiveApprovalStatus == QLatin1String("PENDING")) {
        Text *note = pagekit::text(QStringLiteral("可先用于采购申请和采购计划；档案通过前采购单不能审批。"), 12, 400,
                                  Theme::CautionAmber, QStringLiteral("archivePendingNote"));
        note->setWordWrap(true);
        head->layout()->addWidget(note);
    }
    bl->addWidget(head);

    // Master data.
    auto *rows = pagekit::vbox(2);
    auto *captions = new CaptionColumn(rows);
    // Two kinds of value: `data` shows a stored value as it is, `word` takes a source text of the
    // interface.
    const auto data = [](const QString &value) { return pagekit::raw(value, 13, 600); };
    const auto word = [](const QString &source) { return pagekit::text(source, 13, 600); };
    rows->layout()->addWidget(labelRow(captions, QStringLiteral("档案编号"), data(m.code), QStringLiteral("archiveRowCode")));
    rows->layout()->addWidget(
        labelRow(captions, QStringLiteral("档案类型"), word(archiveTypeWord(m.archiveType)), QStringLiteral("archiveRowType")));
    rows->layout()->addWidget(labelRow(captions, QStringLiteral("档案类别"), data(m.category), QStringLiteral("archiveRowCategory")));
    // The casts give both branches the one pointer type that the conditional operator and
    // labelRow() need.
    rows->layout()->addWidget(labelRow(captions, QStringLiteral("规格型号"),
                                       m.specification ? static_cast<QLabel *>(data(*m.specification))
                                                       : static_cast<QLabel *>(word(QStringLiteral("未填写"))),
                                       QStringLiteral("archiveRowSpecification")));
    rows->layout()->addWidget(labelRow(captions, QStringLiteral("计量单位"), data(m.unit), QStringLiteral("archiveRowUnit")));
    auto *rowsCard = new OpsCard(rows);
    rowsCard->setObjectName(QStringLiteral("archiveRows"));
    bl->addWidget(rowsCard);

    // m_overview is unset until a load has succeeded, and the section is left out as long as it
    // is.
    if (m_overview) {
        auto *section = new ArchiveProcurementSection(*m_overview, [this](qint64 requestId) {
            startDetached(openProcurementOrder(requestId));
        });
        section->setObjectName(QStringLiteral("archiveProcurement"));
        bl->addWidget(section);
    }

    // Other names.
    QPushButton *aliasAdd = nullptr;
    // Without this right aliasAdd stays null, and sectionCard() then shows the heading without a
    // button. The aliases themselves are listed either way.
    if (m_session && m_session->canAddEquipmentAliases()) {
        aliasAdd = textButton(QStringLiteral("快速添加"), QStringLiteral("archiveAliasAdd"));
        connect(aliasAdd, &QPushButton::clicked, this, [this] { startDetached(addAlias()); });
    }
    QWidget *aliasBody;
    if (m.aliases.isEmpty()) {
        aliasBody = pagekit::text(QStringLiteral("暂无其他叫法，添加后搜索更方便。"), 13, 400, Theme::Muted,
                                 QStringLiteral("aliasEmpty"));
    } else {
        aliasBody = new QWidget;
        auto *flow = new QHBoxLayout(aliasBody);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &alias : m.aliases) {
            auto *c = new Chip(alias, nullptr, true);
            c->setObjectName(QStringLiteral("aliasChip"));
            c->elideWhenShort();
            flow->addWidget(c);
        }
        // The chips stand in a single row that does not wrap; the stretch takes up the spare width
        // and keeps them to the left.
        flow->addStretch(1);
    }
    bl->addWidget(sectionCard(QStringLiteral("模糊名称"), aliasAdd, aliasBody, QStringLiteral("archiveAliases")));

    // Relations.
    QPushButton *relationAdd = textButton(QStringLiteral("快速关联"), QStringLiteral("archiveRelationAdd"));
    connect(relationAdd, &QPushButton::clicked, this, [this] { startDetached(addRelation()); });
    QWidget *relationBody;
    if (m_relations.isEmpty()) {
        relationBody = pagekit::text(QStringLiteral("暂无关联档案"), 13, 400, Theme::Muted, QStringLiteral("relationEmpty"));
    } else {
        relationBody = pagekit::vbox(2);
        for (const ArchiveRecordSummary &r : m_relations) {
            auto *line = new TapRow(QStringLiteral("relationRow"));
            auto *hl = new QHBoxLayout(line);
            hl->setContentsMargins(6, 7, 6, 7);
            auto *texts = pagekit::vbox(2);
            // Lets mouse events pass through the texts, and likewise the chevron below, to the
            // TapRow; otherwise they could catch the click meant for the row.
            texts->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->layout()->addWidget(pagekit::raw(r.name, 14, 600, Theme::Ink, QStringLiteral("relationName")));
            // For a pending relation the line reads as the type word, then " · " and the code,
            // then " · 审核中". Only the piece with the code is marked as data.
            QList<std::pair<QString, bool>> parts{{archiveTypeWord(r.archiveType), false},
                                                  {QStringLiteral(" · ") + r.code, true}};
            const QString suffix = approvalWording(r.archiveApprovalStatus).suffix;
            if (!suffix.isEmpty()) parts.append({suffix, false});
            texts->layout()->addWidget(pagekit::mixedLine(parts, 12, 400, Theme::Muted, QStringLiteral("relationLine")));
            hl->addWidget(texts, 1);
            auto *chevron = new QLabel;
            chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, QColor(Theme::Muted)));
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            hl->addWidget(chevron);
            // `r` refers to an element of m_relations, which load() replaces, so the click handler
            // keeps its own copy of the relation.
            const ArchiveRecordSummary copy = r;
            connect(line, &TapRow::clicked, this, [this, copy] { startDetached(open(copy)); });
            relationBody->layout()->addWidget(line);
        }
    }
    bl->addWidget(sectionCard(QStringLiteral("关联档案"), relationAdd, relationBody, QStringLiteral("archiveRelations")));
    bl->addStretch(1);
    return body;
}

// Reads the relations, the material list and the procurement overview, then shows them or the
// failure. The ticket is checked after the waits, so a load overtaken by a newer one ends without
// touching the members and leaves the final rebuild() to the newer one.
QCoro::Task<> MaterialArchiveDetailPage::load()
{
    PageGuard<MaterialArchiveDetailPage> guard(this);
    const LatestLoadGuard::Ticket ticket = m_loads.begin();
    m_loading = true;
    // The success path does not clear the error itself, so without this an earlier failure would
    // still be shown after a good reload.
    m_error.reset();
    rebuild();
    try {
        // A missing client takes the same way as a failed read and ends on the error page.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const QString id = QString::number(m_given.id);
        // The three reads run at once.
        QCoro::Task<Json> relationsRead =
            m_api->getJson(QStringLiteral("/api/v1/procurement/archives/") + id + QStringLiteral("/relations"));
        QCoro::Task<Json> materialsRead = m_api->getJson(QStringLiteral("/api/v1/warehouse/materials"));
        QCoro::Task<Json> overviewRead = m_api->getJson(QStringLiteral("/api/v1/procurement/archives/") + id +
                                                        QStringLiteral("/procurement-overview"));
        // The tasks were all created before this first wait, so awaiting them in turn takes about
        // as long as the slowest read. If one fails, the whole page shows the error, even when the
        // others succeeded.
        const Json relationsAnswer = co_await std::move(relationsRead);
        const Json materialsAnswer = co_await std::move(materialsRead);
        const Json overviewAnswer = co_await std::move(overviewRead);
        if (!guard || !ticket) co_return;
        // The answers are parsed into locals first, so an exception from fromJson() leaves the
        // members as they were. An answer that is not an array counts as an empty list.
        QList<ArchiveRecordSummary> relations;
        if (relationsAnswer.is_array())
            for (const Json &item : relationsAnswer) relations.append(ArchiveRecordSummary::fromJson(item));
        QList<MaterialSummary> materials;
        if (materialsAnswer.is_array())
            for (const Json &item : materialsAnswer) materials.append(MaterialSummary::fromJson(item));
        const ArchiveProcurementOverview overview = ArchiveProcurementOverview::fromJson(overviewAnswer);
        m_relations = relations;
        m_materials = materials;
        m_overview = overview;
        // The page's own record is looked up in the full list, which also brings its aliases and
        // category. If the id is not there, m_material keeps its present value.
        for (const MaterialSummary &m : m_materials)
            if (m.id == m_given.id) {
                m_material = m;
                break;
            }
    } catch (...) {
        // The page may have gone, or a newer load may have begun, by the time a read fails; the
        // error then belongs to nobody and is dropped.
        if (!guard || !ticket) co_return;
        m_error = failureText(std::current_exception());
    }
    // Reached after success and failure alike, so the spinner is replaced in both cases.
    m_loading = false;
    rebuild();
}

// Offers the materials of the last load that are not yet related, posts the chosen one and
// reloads. Nothing is posted when the sheet is closed without a choice.
QCoro::Task<> MaterialArchiveDetailPage::addRelation()
{
    PageGuard<MaterialArchiveDetailPage> guard(this);
    if (!m_api) co_return;
    const QList<MaterialSummary> candidates = relationCandidates(m_materials, m_given.id, m_relations);

    RelationRowLook look;
    // The detail is one plain string, so the type word is translated here, in the page's locale,
    // before the code is appended. The callback is handed to the sheet and holds the page weakly;
    // if the page has gone, the untranslated word is used.
    look.detail = [page = QPointer<MaterialArchiveDetailPage>(this)](const MaterialSummary &m) {
        const QString word = archiveTypeWord(m.archiveType);
        return (page ? TranslationRuntime::translate(word, LocaleScope::localeAt(page)) : word) + QStringLiteral(" · ") + m.code;
    };
    auto *heading = new QWidget;
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(8);
    headingColumn->addWidget(pagekit::text(QStringLiteral("快速添加关联档案"), 17, 800));
    headingColumn->addWidget(pagekit::text(QStringLiteral("设备、备件、物料均可选择；关联在双方档案中显示"), 12, 400, Theme::Muted));
    QCoro::Task<std::optional<MaterialSummary>> choice = pickRelationCandidate(this, heading, candidates, std::move(look));
    const std::optional<MaterialSummary> chosen = co_await std::move(choice);
    if (!guard || !chosen || !m_api) co_return;
    const MaterialSummary picked = *chosen;
    Json body = Json::object();
    body["relatedMaterialId"] = picked.id;
    // Gives the write a readable name, the two material names joined by " · ", by which the user
    // can recognise it if it is queued.
    const Json named = namedForQueue(body, m_material.name + QStringLiteral(" · ") + picked.name);
    try {
        co_await m_api->postJson(QStringLiteral("/api/v1/procurement/archives/") + QString::number(m_given.id) +
                                     QStringLiteral("/relations"),
                                 named);
        if (!guard) co_return;
        SnackBar::showMessage(this, {MixedText::ui(QStringLiteral("已关联 ")), MixedText::raw(picked.name)});
        // The new relation is not added to m_relations by hand. The reload fetches it, and from
        // then on relationCandidates() leaves that material out.
        startDetached(load());
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Asks for another name of the material in a dialog, posts it and reloads, so that the new chip
// comes from the server's list.
QCoro::Task<> MaterialArchiveDetailPage::addAlias()
{
    PageGuard<MaterialArchiveDetailPage> guard(this);
    if (!m_api) co_return;
    // Equal to m_given.id as well, because load() replaces m_material only with a record of that
    // id.
    const qint64 id = m_material.id;
    auto *dialog = new QDialog;
    QVBoxLayout *layout = eqkit::column(dialog, QStringLiteral("aliasDialog"), 360);
    layout->addWidget(pagekit::text(QStringLiteral("添加模糊搜索名称"), 18, 700));
    layout->addSpacing(8);
    layout->addWidget(pagekit::text(QStringLiteral("其他叫法"), 12, 600, Theme::Muted));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("aliasName"));
    // The limit applies to the text as typed; trimming comes later and can only shorten it.
    edit->setMaxLength(120);
    TranslatedProperty::bind(edit, "placeholderText", QStringLiteral("例如：矿油、生产用油"));
    layout->addWidget(edit);
    layout->addSpacing(12);
    QPushButton *add = eqkit::addButtonRow(dialog, layout, QStringLiteral("aliasCancel"), QStringLiteral("添加"),
                                           QStringLiteral("aliasAdd"));
    QObject::connect(add, &QPushButton::clicked, dialog, &QDialog::accept);
    // Shared by the callback and this coroutine. The text is copied when the dialog ends, so the
    // line edit is not needed after the wait; on cancel the string stays empty.
    auto name = std::make_shared<QString>();
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [name, edit](int code) {
        if (code == QDialog::Accepted) *name = edit->text().trimmed();
        return QVariant(code);
    });
    edit->setFocus();
    co_await std::move(shown);
    // The empty test covers a cancelled dialog as well as an input of nothing but spaces, which
    // trimming has reduced to an empty string.
    if (!guard || name->isEmpty() || !m_api) co_return;
    Json body = Json::object();
    // toStdString() yields UTF-8, the encoding JSON text uses, so Chinese names are kept intact.
    body["name"] = name->toStdString();
    const Json aliasBody = namedForQueue(body, m_material.name + QStringLiteral(" · ") + *name);
    try {
        co_await m_api->postJson(QStringLiteral("/api/v1/warehouse/materials/") + QString::number(id) +
                                     QStringLiteral("/aliases"),
                                 aliasBody);
        if (!guard) co_return;
        SnackBar::showMessage(this, QStringLiteral("模糊名称已添加，全局搜索和档案搜索均可找到"));
        startDetached(load());
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Puts one unit of the material into the procurement draft. It works from m_given, so it does not
// depend on a finished load. Nothing on this page shows the draft, so no reload follows.
QCoro::Task<> MaterialArchiveDetailPage::addProcurement()
{
    PageGuard<MaterialArchiveDetailPage> guard(this);
    if (!m_api) co_return;
    Json body = Json::object();
    body["materialId"] = m_given.id;
    body["quantity"] = 1;
    try {
        const Json named = namedForQueue(body, m_material.name);
        co_await m_api->postJson(QStringLiteral("/api/v1/procurement/draft/items"), named);
        if (!guard) co_return;
        if (m_session) m_session->addProcurementItem();
        // A pending record can be added too, but the message then also says that purchase approval
        // is locked for now.
        SnackBar::showMessage(this, m_material.archiveApprovalStatus == QLatin1String("PENDING")
                                        ? QStringLiteral("已加入采购申请单 · 档案审核中，采购审批暂时锁定")
                                        : QStringLiteral("已加入采购申请单"));
    } catch (const OfflineQueuedException &) {
        // The write was queued, not refused, so the session is told just as after a sent post.
        // Without this handler the general one below would report a failure and the session would
        // not hear of the item.
        if (!guard) co_return;
        if (m_session) m_session->addProcurementItem();
        SnackBar::showMessage(this, OfflineQueuedException::text());
    } catch (...) {
        if (!guard) co_return;
        SnackBar::showMessage(this, failureText(std::current_exception()));
    }
}

// Takes the relation by value, so the copy lives in the coroutine for as long as it runs. A
// relation with an equipment id opens the equipment page, the others a further page of this class.
// No PageGuard is needed, as nothing of this page is used after the push.
QCoro::Task<> MaterialArchiveDetailPage::open(ArchiveRecordSummary relation)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) co_return;
    if (relation.equipmentId)
        co_await navigator->push(new EquipmentDetailPage(*relation.equipmentId, m_session, m_api));
    else
        co_await navigator->push(new MaterialArchiveDetailPage(m_api, m_session, materialOfRelation(relation)));
}

// The order page can change what the procurement section shows, so the data is read again once the
// push has completed, provided this page still exists.
QCoro::Task<> MaterialArchiveDetailPage::openProcurementOrder(qint64 requestId)
{
    PageGuard<MaterialArchiveDetailPage> guard(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_api || !m_session) co_return;
    co_await navigator->push(new ProcurementOrderDetailPage(m_api, m_session, requestId));
    if (!guard) co_return;
    startDetached(load());
}

// Uses the record as it stands at the click. The button is disabled during a load, so the code,
// name and id come from a settled m_material.
QCoro::Task<> MaterialArchiveDetailPage::showBarcode()
{
    co_await showArchiveBarcodeDialog(this, m_material.code, m_material.name,
                                      archiveLabelPayload(m_material.id, m_material.code));
}

} // namespace tavik
