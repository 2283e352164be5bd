/*
 * Lets a user add, change or delete one field of a data sheet, with the editing rules kept apart
 * from the widgets. FieldDialogState copies what it needs from the workspace and the field, and
 * its setters keep dependent values consistent. FieldDialog draws that state as a column of
 * controls. Their handlers write back into the state, and choices that change what is shown queue
 * a rebuild of the whole column. Saving turns the state into a FieldDialogValue, deleting produces
 * an archive request instead, and showFieldDialog hands either one to its caller once the dialog
 * has closed. Nothing is stored on a server here.
 */
#include "features/data_center/field_dialog.h"

#include "core/api/api_client.h"
#include "core/async/pool_task.h"
#include "core/session/session_controller.h"
#include "features/data_center/data_center_messages.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/focus_carry.h"
#include "widgets/modal_barrier.h"
#include "l10n/ui/translated_property.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavik::detail {

namespace {

const QString kFormula = QStringLiteral("FORMULA");
const QString kNumber = QStringLiteral("NUMBER");

QLabel *caption(const QString &text, const QString &style = QStringLiteral("font-size: 11px; color: #65798D;"))
{
    auto *l = new Text(text);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// Stacks a bold label, the control and, if given, a small help line. The layout makes the control
// a child of the returned box, so it is deleted along with the box when the column is replaced.
QWidget *labelled(const QString &label, QWidget *control, const QString &help = {})
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(caption(label, QStringLiteral("font-size: 12px; font-weight: 700; color: #42504B;")));
    v->addWidget(control);
    if (!help.isEmpty()) v->addWidget(caption(help));
    return box;
}

} // namespace

// Order of first appearance is kept and the comparison is case-sensitive. For example "a, b，a"
// followed by a line break splits into "a", " b", "a" and "", which gives "a" and "b".
QStringList splitFieldOptions(const QString &text)
{
    // Static, so the pattern is built on the first call and reused. A "\r\n" pair matches twice
    // and leaves an empty piece between, which the blank test below drops.
    static const QRegularExpression separators(QStringLiteral("[,，\\r\\n]"));
    QStringList out;
    for (const QString &piece : text.split(separators)) {
        const QString option = piece.trimmed();
        if (!option.isEmpty() && !out.contains(option)) out << option;
    }
    return out;
}

// Takes copies of the field and of the sheet's field list, so the state does not refer to the
// workspace after construction. Without a master sheet the field list is simply empty.
FieldDialogState::FieldDialogState(const DataCenterWorkspace &workspace, const std::optional<DataCenterField> &field)
    : m_field(field),
      m_sheetFields(workspace.masterSheet() ? workspace.masterSheet()->fields() : QList<DataCenterField>{}),
      m_aggregate(workspace.aggregateScope())
{
    if (field) {
        name = field->name();
        unit = field->unit();
        formula = field->formula();
        // Joined with a separator that splitFieldOptions also splits at, so the text turns back
        // into a list on saving.
        options = field->options().join(QStringLiteral("，"));
        type = field->type();
        aggregationType = field->aggregationType();
        // In aggregate scope the dialog shows no checkbox for this, so a stored true is dropped
        // here and not carried along unseen.
        required = m_aggregate ? false : field->required();
        visualVisible = field->visualVisible();
        progressVisible = field->progressVisible();
        targetTaskRequired = field->targetTaskRequired();
        targetMode = field->targetMode();
        aggregationWeightFieldId = field->aggregationWeightFieldId();
    } else {
        // Starting values for a new field: a formula in aggregate scope, otherwise a number that
        // is summed up.
        type = m_aggregate ? kFormula : kNumber;
        aggregationType = type == kNumber ? QStringLiteral("SUM") : QStringLiteral("LATEST");
    }
    // Aggregate scope has no collection forms to choose from. The list stays empty, and save()
    // then writes an empty array of assignments.
    if (m_aggregate) return;
    // One draft is made for every form of the workspace, assigned or not, in the workspace's
    // order. The row numbers used by the setters and by assignmentRow are positions in this list,
    // which is not resized afterwards.
    for (const DataCenterCollectionForm &form : workspace.collectionForms()) {
        FormAssignmentDraft d;
        d.form = form;
        const DataCenterFormField *match = nullptr;
        if (field)
            for (const DataCenterFormField &f : form.fields())
                if (f.smartFieldId() == field->id()) match = &f; // the last one counts
        d.assigned = match != nullptr;
        // A form that does not hold the field yet starts from the field's own required flag, and
        // is editable unless the field is a formula. These values take effect once the user ticks
        // the form.
        d.required = match ? match->required() : required;
        d.editable = match ? match->editable() : type != kFormula;
        d.primarySource = match ? match->primarySource() : false;
        assignments << d;
    }
}

// The code is what the state and the draft carry; the text is for display. Aggregate scope offers
// formulas alone, which is why the dialog also disables the type box there.
QList<QPair<QString, QString>> FieldDialogState::typeEntries() const
{
    if (m_aggregate) return {{kFormula, QStringLiteral("公式引用")}};
    return {{QStringLiteral("TEXT"), QStringLiteral("文字")},   {kNumber, QStringLiteral("数字")},
            {QStringLiteral("DATE"), QStringLiteral("日期")},   {QStringLiteral("SELECT"), QStringLiteral("单选")},
            {QStringLiteral("CHECKBOX"), QStringLiteral("勾选")}, {kFormula, QStringLiteral("公式")}};
}

// Depends on the current type, so the list has to be asked for again after setType(). A formula is
// recalculated for each period and offers no other choice.
QList<QPair<QString, QString>> FieldDialogState::aggregationEntries() const
{
    if (type == kFormula) return {{kFormula, QStringLiteral("按公式重新计算")}};
    return {{QStringLiteral("SUM"), QStringLiteral("求和")},
            {QStringLiteral("AVERAGE"), QStringLiteral("平均值")},
            {QStringLiteral("WEIGHTED_AVERAGE"), QStringLiteral("加权平均")},
            {QStringLiteral("MIN"), QStringLiteral("最小值")},
            {QStringLiteral("MAX"), QStringLiteral("最大值")},
            {QStringLiteral("COUNT"), QStringLiteral("记录数")},
            {QStringLiteral("DISTINCT_COUNT"), QStringLiteral("去重计数")},
            {QStringLiteral("LATEST"), QStringLiteral("最新值")},
            {QStringLiteral("NONE"), QStringLiteral("不汇总")}};
}

QList<QPair<QString, QString>> FieldDialogState::targetModeEntries()
{
    return {{QStringLiteral("ACHIEVEMENT"), QStringLiteral("越高越好（实际 ÷ 目标）")},
            {QStringLiteral("LIMIT"), QStringLiteral("不超过上限")},
            {QStringLiteral("RANGE"), QStringLiteral("保持在目标范围")}};
}

QList<QPair<qint64, QString>> FieldDialogState::weightFields() const
{
    QList<QPair<qint64, QString>> out;
    // The field being edited is left out so that it cannot be its own weight. While adding,
    // m_field is empty and no number field is excluded.
    for (const DataCenterField &f : m_sheetFields)
        if (f.type() == kNumber && !(m_field && f.id() == m_field->id())) out.append({f.id(), f.label()});
    return out;
}

// Changing the type also resets the aggregation, since the old choice may not be offered for the
// new type. NUMBER gives SUM, FORMULA gives FORMULA, and another type such as DATE gives LATEST.
void FieldDialogState::setType(const QString &code)
{
    type = code.isEmpty() ? QStringLiteral("TEXT") : code;
    aggregationType = type == kFormula ? kFormula : type == kNumber ? QStringLiteral("SUM") : QStringLiteral("LATEST");
    if (type == kFormula)
        for (FormAssignmentDraft &d : assignments) d.editable = d.primarySource = false;
}

void FieldDialogState::setProgressVisible(bool on)
{
    progressVisible = on;
    // The target task checkbox is built only while progress is shown. Without this reset a ticked
    // value would stay in the state after its control had disappeared, and would be saved.
    if (!on) targetTaskRequired = false;
}

// Keeps the rule that a primary source is an assigned form. Taking a form away clears its primary
// flag but leaves its required and editable flags, so ticking it again brings those back. A row
// out of range is ignored.
void FieldDialogState::setAssigned(int row, bool on)
{
    if (row < 0 || row >= assignments.size()) return;
    assignments[row].assigned = on;
    if (!on) assignments[row].primarySource = false;
}

void FieldDialogState::setEditable(int row, bool on)
{
    if (row < 0 || row >= assignments.size()) return;
    assignments[row].editable = on;
    // A form that cannot be filled in cannot supply the values, so it gives up being the primary
    // source.
    if (!on) assignments[row].primarySource = false;
}

// The range test comes first and guards the list access behind it. The row's button is enabled by
// this same test, so the button and setPrimarySource() agree.
bool FieldDialogState::primaryEnabled(int row) const
{
    return row >= 0 && row < assignments.size() && assignments[row].assigned && assignments[row].editable &&
           type != kFormula;
}

// Clears the flag on all forms before setting one, so a successful call leaves exactly one primary
// source. If the row does not qualify, the earlier choice is left alone.
void FieldDialogState::setPrimarySource(int row)
{
    if (!primaryEnabled(row)) return;
    for (FormAssignmentDraft &d : assignments) d.primarySource = false;
    assignments[row].primarySource = true;
}

// Returns nothing when the trimmed name is empty, or when a formula field has an empty formula. It
// is not const because it may pick a primary source in the state itself.
std::optional<FieldDialogValue> FieldDialogState::save()
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty()) return std::nullopt;
    if (type == kFormula && formula.trimmed().isEmpty()) return std::nullopt;
    // Pointers into assignments, so that the choice below changes the real drafts. They stay valid
    // because the list is not resized while they are in use.
    QList<FormAssignmentDraft *> assigned;
    for (FormAssignmentDraft &d : assignments)
        if (d.assigned) assigned << &d;
    // If no assigned form is marked as primary, the first editable one in list order is chosen.
    // With forms A, B and C, where B and C are assigned and B is not editable, C becomes the
    // primary source. If none is editable, none is marked.
    if (type != kFormula && !assigned.isEmpty() &&
        std::none_of(assigned.cbegin(), assigned.cend(), [](const FormAssignmentDraft *d) { return d->primarySource; })) {
        for (FormAssignmentDraft *d : assigned) {
            if (d->editable) {
                d->primarySource = true;
                break;
            }
        }
    }
    FieldDialogValue v;
    DataCenterFieldDraft &d = v.draft;
    d.name = trimmedName;
    d.type = type;
    d.unit = unit.trimmed();
    d.options = splitFieldOptions(options);
    d.formula = formula.trimmed();
    d.aggregationType = aggregationType;
    d.required = required;
    d.visible = visualVisible;
    // Only the assigned forms are written. Help text and default value have no control in this
    // dialog and are sent as null.
    Json list = Json::array();
    for (const FormAssignmentDraft *a : assigned) {
        Json m = Json::object();
        m["formId"] = a->form.id();
        m["required"] = a->required;
        m["editable"] = a->editable;
        m["primarySource"] = a->primarySource;
        m["helpText"] = nullptr;
        m["defaultValue"] = nullptr;
        list.push_back(std::move(m));
    }
    d.formAssignments = std::move(list);
    d.progressVisible = progressVisible;
    d.targetTaskRequired = targetTaskRequired;
    d.targetMode = targetMode;
    // A weight chosen earlier may still be in the state after the user picks another aggregation,
    // so it is copied just for the weighted average.
    if (aggregationType == QLatin1String("WEIGHTED_AVERAGE")) d.aggregationWeightFieldId = aggregationWeightFieldId;
    return v;
}

// The archive flag is what counts here. The type, aggregation and empty assignment list merely
// fill the draft, and the user's edits are not part of it.
FieldDialogValue FieldDialogState::archiveRequest()
{
    FieldDialogValue v;
    v.archive = true;
    v.draft.type = QStringLiteral("TEXT");
    v.draft.aggregationType = QStringLiteral("LATEST");
    v.draft.visible = false;
    v.draft.formAssignments = Json::array();
    return v;
}

FieldDialog::FieldDialog(const DataCenterWorkspace &workspace, const std::optional<DataCenterField> &field,
                         QWidget *parent)
    : KitDialog(KitIcons::Shape::FactCheck, 32, QColor(0x24, 0x79, 0xF2),
                field ? QStringLiteral("修改字段") : QStringLiteral("添加智能总表字段"), parent),
      m_state(workspace, field)
{
    setObjectName(QStringLiteral("dataCenterFieldDialog"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldDialogScroll"));
    scroll->setFixedSize(690, 650);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget;
    scroll->setWidget(m_body);
    contentLayout()->addWidget(scroll);
    if (field) {
        QPushButton *remove = addButton(QStringLiteral("删除字段"), ButtonVariant::Text, QStringLiteral("fieldDialogDelete"));
        remove->setStyleSheet(QStringLiteral("color: #DE4B55;"));
        // Goes past save() and its checks, so a field can be deleted even while its name or
        // formula is blank. The value is set before accept(), because the callback in
        // showFieldDialog reads it when the dialog closes.
        connect(remove, &QPushButton::clicked, this, [this] {
            m_value = FieldDialogState::archiveRequest();
            accept();
        });
    }
    connect(addButton(QStringLiteral("取消"), ButtonVariant::Text, QStringLiteral("fieldDialogCancel")),
            &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *save = addButton(QStringLiteral("保存字段"), ButtonVariant::Filled, QStringLiteral("fieldDialogSave"));
    connect(save, &QPushButton::clicked, this, [this] {
        // When save() refuses, m_value is empty and the dialog stays open with the input
        // untouched.
        m_value = m_state.save();
        if (m_value) accept();
    });
    rebuild();
}

// Builds the new column completely, then swaps it into the scroll area and carries focus and
// scroll position across. It must run on the GUI thread and needs the scroll area created by the
// constructor.
void FieldDialog::rebuild()
{
    // The column is made anew from the state after every choice; texts live in the state.
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("fieldDialogScroll"));
    const int scrolled = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->value() : 0;
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(4, 4, 12, 4);
    column->setSpacing(12);
    FieldDialogState &s = m_state;
    // Queued, so that the rebuild starts after the signal handler has returned. Called directly,
    // it would replace the column while the control that sent the signal is still handling the
    // click.
    const auto later = [this] { QMetaObject::invokeMethod(this, &FieldDialog::rebuild, Qt::QueuedConnection); };

    auto *name = new QLineEdit(s.name);
    name->setObjectName(QStringLiteral("fieldDialogName"));
    // Typing updates the state without a rebuild, so the edit box and its cursor stay in place.
    // The other text inputs work the same way.
    connect(name, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.name = t; });
    column->addWidget(labelled(QStringLiteral("字段名称 *"), name));

    auto *pair = new QHBoxLayout;
    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("fieldDialogType"));
    for (const auto &[code, text] : s.typeEntries()) type->addItem(text, code);
    type->setCurrentIndex(type->findData(s.type)); // an unoffered stored type shows blank and stays
    type->setEnabled(!s.aggregateScope());
    // activated is sent for a user's choice and not for setCurrentIndex, so filling the box cannot
    // start another rebuild. The rebuild is needed because the type decides which controls follow.
    connect(type, &QComboBox::activated, this, [this, type, later](int i) {
        m_state.setType(type->itemData(i).toString());
        later();
    });
    pair->addWidget(labelled(QStringLiteral("字段类型"), type), 1);
    auto *unit = new QLineEdit(s.unit);
    unit->setObjectName(QStringLiteral("fieldDialogUnit"));
    connect(unit, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.unit = t; });
    pair->addWidget(labelled(QStringLiteral("单位（可选）"), unit), 1);
    column->addLayout(pair);

    auto *aggregation = new QComboBox;
    aggregation->setObjectName(QStringLiteral("fieldDialogAggregation"));
    for (const auto &[code, text] : s.aggregationEntries()) aggregation->addItem(text, code);
    aggregation->setCurrentIndex(aggregation->findData(s.aggregationType));
    connect(aggregation, &QComboBox::activated, this, [this, aggregation, later](int i) {
        const QString code = aggregation->itemData(i).toString();
        m_state.aggregationType = code.isEmpty() ? QStringLiteral("LATEST") : code;
        // Choosing or leaving the weighted average shows or hides the weight box below.
        later();
    });
    column->addWidget(labelled(QStringLiteral("周期汇总方式"), aggregation, QStringLiteral("年、月、周、日和班次汇总时都按此规则计算")));

    if (s.type == kNumber && s.aggregationType == QLatin1String("WEIGHTED_AVERAGE")) {
        auto *weight = new QComboBox;
        weight->setObjectName(QStringLiteral("fieldDialogWeight"));
        for (const auto &[id, label] : s.weightFields()) ComboItems::addRaw(weight, label, id);
        // Index -1 shows the box blank. This happens when no weight is set and also when the
        // stored id is no longer among the offered fields, as findData returns -1 then.
        weight->setCurrentIndex(s.aggregationWeightFieldId ? weight->findData(*s.aggregationWeightFieldId) : -1);
        connect(weight, &QComboBox::activated, this, [this, weight](int i) {
            m_state.aggregationWeightFieldId = weight->itemData(i).toLongLong();
        });
        column->addWidget(labelled(QStringLiteral("权重字段 *"), weight, QStringLiteral("例如品位按处理量加权，不能用普通平均值")));
    }
    if (s.type == QLatin1String("SELECT")) {
        auto *options = new QLineEdit(s.options);
        options->setObjectName(QStringLiteral("fieldDialogOptions"));
        connect(options, &QLineEdit::textChanged, this, [this](const QString &t) { m_state.options = t; });
        column->addWidget(labelled(QStringLiteral("选项（用逗号分隔）"), options));
    }
    if (s.type == kFormula) {
        auto *formula = new QPlainTextEdit(s.formula);
        formula->setObjectName(QStringLiteral("fieldDialogFormula"));
        formula->setFixedHeight(formula->fontMetrics().lineSpacing() * 3 + 16);
        formula->setPlaceholderText(s.aggregateScope() ? QStringLiteral("例如：TOTAL.OUTPUT 或 SUM(SCOPE_12.OUTPUT, SCOPE_15.OUTPUT)")
                                                       : QStringLiteral("例如：ROUND(OUTPUT / HOURS, 2)"));
        // QPlainTextEdit sends textChanged without the text, so the handler has to read it from
        // the widget.
        connect(formula, &QPlainTextEdit::textChanged, this, [this, formula] { m_state.formula = formula->toPlainText(); });
        column->addWidget(labelled(QStringLiteral("公式 *"), formula,
                                   s.aggregateScope() ? QStringLiteral("全厂表不允许手填；TOTAL.字段编号表示全部子车间合计，SCOPE_区域编号.字段编号表示指定车间。")
                                                      : QStringLiteral("公式使用字段编号，可用 SUM、AVG、MIN、MAX、ABS、ROUND 和基本四则运算。")));
    }
    // Adds one checkbox, with an optional line below it, and rebuilds after each change. The
    // setter is copied into the connection, because the box is toggled long after this helper has
    // returned.
    const auto check = [this, column, later](const char *objectName, const QString &text, const QString &subtitle,
                                              bool on, std::function<void(bool)> set) {
        auto *box = new QCheckBox(text);
        box->setObjectName(QString::fromLatin1(objectName));
        // Set before connecting. toggled is also sent for changes made by code, so the other order
        // would queue a new rebuild for every ticked box, without end.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [set, later](bool v) {
            set(v);
            later();
        });
        column->addWidget(box);
        if (!subtitle.isEmpty()) column->addWidget(caption(subtitle));
    };
    if (!s.aggregateScope())
        check("fieldDialogRequired", QStringLiteral("必填字段"), {}, s.required, [this](bool v) { m_state.required = v; });
    check("fieldDialogVisual", QStringLiteral("管理员默认显示在综合可视化看板"), QStringLiteral("个人账号仍可在自己的看板设置中隐藏或重新排序"),
          s.visualVisible, [this](bool v) { m_state.visualVisible = v; });
    // Progress towards a target is offered for numbers and formulas. The target task and target
    // mode controls appear once progress is ticked, through the rebuild that the tick queues.
    if (s.type == kNumber || s.type == kFormula) {
        check("fieldDialogProgress", QStringLiteral("在单元格下显示目标任务完成率进度条"),
              QStringLiteral("实际值来自收集表；目标值必须由年度任务单填写、拆分并审核通过"), s.progressVisible,
              [this](bool v) { m_state.setProgressVisible(v); });
        if (s.progressVisible) {
            check("fieldDialogTargetTask", QStringLiteral("自动生成年度目标填写任务单"),
                  QStringLiteral("按当前车间和字段生成；自动拆到月、固定周和日；填写、审核采用独立权限"), s.targetTaskRequired,
                  [this](bool v) { m_state.targetTaskRequired = v; });
            auto *mode = new QComboBox;
            mode->setObjectName(QStringLiteral("fieldDialogTargetMode"));
            for (const auto &[code, text] : FieldDialogState::targetModeEntries()) mode->addItem(text, code);
            mode->setCurrentIndex(mode->findData(s.targetMode));
            connect(mode, &QComboBox::activated, this, [this, mode](int i) {
                const QString code = mode->itemData(i).toString();
                m_state.targetMode = code.isEmpty() ? QStringLiteral("ACHIEVEMENT") : code;
            });
            column->addWidget(labelled(QStringLiteral("达成方式"), mode));
        }
    }
    if (!s.aggregateScope()) {
        auto *rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color: #D9E5EE;"));
        column->addWidget(rule);
        column->addWidget(caption(QStringLiteral("属于哪些收集表"), QStringLiteral("font-size: 13px; font-weight: 800; color: #13263A;")));
        column->addWidget(caption(QStringLiteral("一个字段可出现在多张收集表中，但只能指定一张为主要采集来源，避免重复填报。")));
        if (s.assignments.isEmpty()) {
            auto *notice = new InlineNotice(DataCenterIcon::info, QStringLiteral("当前车间尚无收集表；请先从左侧新建收集表。"));
            notice->setObjectName(QStringLiteral("fieldDialogNoForms"));
            column->addWidget(notice);
        }
        // The row number is handed over, not the draft, and the row's handlers use it to find the
        // draft later.
        for (int i = 0; i < s.assignments.size(); ++i) column->addWidget(assignmentRow(i));
    }
    column->addStretch(1);
    // Created while the old column is still in the scroll area, so the focus can be noted before
    // the swap and restored in the new column after it.
    const FocusCarry focus(scroll->widget());
    // setWidget would delete the previous widget at once. Taking it out first passes ownership
    // here, so that its deletion can wait for the event loop.
    QWidget *old = scroll->takeWidget();
    scroll->setWidget(m_body);
    if (old) old->deleteLater();
    focus.restore(m_body);
    // Comes last because the scroll bar clamps the value to its current range, which depends on
    // the new body.
    scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds the row for one collection form. Changes to assigned, editable or primary affect other
// controls and queue a rebuild, while required affects nothing else and just updates the state.
QWidget *FieldDialog::assignmentRow(int i)
{
    // This reference is for building the row. The handlers capture the index instead and look the
    // draft up again when they run.
    const FormAssignmentDraft &d = m_state.assignments.at(i);
    const bool formula = m_state.type == kFormula;
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("fieldDialogForm%1").arg(i));
    // The style selects the frame by its object name, so the border and background do not spread
    // to the controls inside. That is why the name includes the row number.
    box->setStyleSheet(d.assigned ? QStringLiteral("#%1 { border: 1px solid #2479F2; background: #E8F3FF; border-radius: 10px; }").arg(box->objectName())
                                  : QStringLiteral("#%1 { border: 1px solid #D9E5EE; background: #F5F7F6; border-radius: 10px; }").arg(box->objectName()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    const auto later = [this] { QMetaObject::invokeMethod(this, &FieldDialog::rebuild, Qt::QueuedConnection); };
    auto *assigned = new QCheckBox;
    assigned->setObjectName(QStringLiteral("assigned"));
    assigned->setChecked(d.assigned);
    connect(assigned, &QCheckBox::toggled, this, [this, i, later](bool v) {
        m_state.setAssigned(i, v);
        later();
    });
    row->addWidget(assigned);
    auto *name = new RawText(d.form.name());
    name->setStyleSheet(QStringLiteral("font-weight: 800; border: none; background: transparent;"));
    row->addWidget(name, 1);
    auto *required = new QCheckBox;
    TranslatedProperty::bind(required, "text", QStringLiteral("必填"));
    required->setObjectName(QStringLiteral("required"));
    // An unassigned form shows an empty, disabled box whatever its draft holds. The kept value
    // appears once the form is assigned.
    required->setChecked(d.assigned && d.required);
    required->setEnabled(d.assigned);
    connect(required, &QCheckBox::toggled, this, [this, i](bool v) { m_state.assignments[i].required = v; });
    row->addWidget(required);
    auto *editable = new QCheckBox;
    TranslatedProperty::bind(editable, "text", QStringLiteral("可填写"));
    editable->setObjectName(QStringLiteral("editable"));
    editable->setChecked(d.assigned && d.editable);
    // Locked for formulas, matching setType(), which clears the flag on all forms.
    editable->setEnabled(d.assigned && !formula);
    connect(editable, &QCheckBox::toggled, this, [this, i, later](bool v) {
        m_state.setEditable(i, v);
        later();
    });
    row->addWidget(editable);
    auto *primary = new QToolButton;
    primary->setObjectName(QStringLiteral("primary"));
    TranslatedProperty::bind(primary, "text", d.primarySource ? QStringLiteral("◉ 主来源") : QStringLiteral("○ 主来源"));
    primary->setToolButtonStyle(Qt::ToolButtonTextOnly);
    primary->setAutoRaise(true);
    primary->setStyleSheet(d.primarySource ? QStringLiteral("color: #2479F2;") : QStringLiteral("color: #65798D;"));
    primary->setEnabled(m_state.primaryEnabled(i));
    Tooltip::set(primary, QStringLiteral("设为主要采集来源"));
    // Works like a radio button: clicking the current primary source again keeps it, and choosing
    // another form moves the mark there.
    connect(primary, &QToolButton::clicked, this, [this, i, later] {
        m_state.setPrimarySource(i);
        later();
    });
    row->addWidget(primary);
    return box;
}

// The workspace and field are taken by value, since a reference could outlive its object while the
// coroutine is suspended.
QCoro::Task<std::optional<FieldDialogValue>> showFieldDialog(QWidget *context, DataCenterWorkspace workspace,
                                                            std::optional<DataCenterField> field)
{
    auto *dialog = new FieldDialog(workspace, field);
    // The dialog keeps what it needs; the workspace may be replaced while it is open.
    releaseOnPool(std::move(workspace));
    QPointer<FieldDialog> guard(dialog);
    std::optional<FieldDialogValue> value;
    // The value lives in the coroutine's frame, which exists until the await below has finished,
    // so capturing it by reference works. The result is copied out inside the callback, and
    // nothing after the await touches the dialog. On reject the value stays empty.
    auto shown = ModalBarrier::showDialog(context, dialog, [dialog, &value](int code) {
        if (code == QDialog::Accepted) value = dialog->value();
        return QVariant(code);
    });
    if (ModalBarrier *barrier = ModalBarrier::of(dialog)) barrier->setDismissible(false);
    co_await std::move(shown);
    co_return value;
}

} // namespace tavik::detail
