/*
 * Provides small form builders for target amounts, and a tree of target periods whose rows are
 * built on demand. The tree's constructor creates only the top rows; a branch creates its children
 * when its toggle is first opened and afterwards just hides and shows them. Rows are found again
 * by object names that end in the period id, which is how expanding from code and enabling the
 * adjust buttons reach them. The enabled state is also stored, so that rows built later start with
 * it.
 */
#include "features/data_center/target_period_tree.h"

#include "core/data_center/data_center_reading.h"
#include "core/text/user_amount.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "widgets/line_icon.h"
#include "widgets/number_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik::detail {

namespace {

const QColor kAmber(0xE9, 0x9A, 0x2E);
const QColor kInk(0x42, 0x50, 0x4B);

} // namespace

namespace {

void drawTargetIcon(QPainter &p, TargetIcon icon, const QColor &colour)
{
    setLinePen(p, colour, 2.0);
    // There is no default case, so a new icon value draws nothing until it gets a case here.
    switch (icon) {
    case TargetIcon::tree:
        p.drawRect(QRectF(3, 3, 6, 5));
        p.drawRect(QRectF(15, 10, 6, 5));
        p.drawRect(QRectF(15, 17, 6, 4));
        // The stem leaves the upper box at its lower edge and turns at y = 19, the middle of the
        // last box (17 + 4 / 2). The separate line meets the other box at its middle, 10 + 5 / 2 =
        // 12.5.
        p.drawPolyline(QPolygonF({QPointF(6, 8), QPointF(6, 19), QPointF(15, 19)}));
        p.drawLine(QPointF(6, 12.5), QPointF(15, 12.5));
        break;
    case TargetIcon::tune: drawSliders(p, colour, 4, 20, 2.2); break;
    case TargetIcon::lock: drawPadlock(p, 4, 11); break;
    case TargetIcon::edit:
        p.drawPath(linePath({{4, 20}, {5, 15}, {15, 5}, {19, 9}, {9, 19}}, true));
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
        break;
    case TargetIcon::chevron:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    case TargetIcon::expandMore:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case TargetIcon::expandLess:
        p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
        break;
    }
}

} // namespace

QPixmap targetIcon(TargetIcon icon, int size, const QColor &colour)
{
    return renderLineIcon(shapeDrawing(drawTargetIcon, icon, colour), size, 2.0);
}

// Text that does not parse counts as false, just like a zero such as "0.00"; a negative number
// counts as true. The text goes through parseDecimal here, not through the grouped form that
// readTargetValue uses.
bool isNonZeroAmount(const QString &text)
{
    const std::optional<double> value = datacenterread::parseDecimal(text.trimmed());
    return value && *value != 0;
}

AmountRule targetValueRule(const QString &notNumber)
{
    AmountRule rule;
    rule.form = AmountForm::Grouped;
    rule.minimum = 0;
    // Empty, unreadable and out-of-range input share one text, so the message alone does not tell
    // the user which of them occurred.
    rule.notNumber = notNumber;
    rule.outOfRange = notNumber;
    rule.empty = notNumber;
    return rule;
}

TargetValue readTargetValue(const QString &text, const QString &notNumber)
{
    const AmountReading amount = readAmount(text, targetValueRule(notNumber));
    return {amount.value, amount.problem};
}

QWidget *targetLabelled(const QString &caption, QWidget *control, bool rawCaption)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    // The two label classes have no common pointer type for the conditional operator, so one side
    // is cast to QLabel first.
    QLabel *label = rawCaption ? static_cast<QLabel *>(new RawText(caption)) : new Text(caption);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: #42504B;"));
    v->addWidget(label);
    // Adding the control to the layout makes the box its parent, so the box deletes it from then
    // on.
    v->addWidget(control);
    return box;
}

// The edit needs its object name before this call, because the error line's name is derived from
// it: "amount" gives "amountError". Callers that want no error line pass null for problem; the
// others get the line back through it.
QWidget *targetAmountField(QLineEdit *edit, const QString &unit, Text **problem)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    v->addLayout(h);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMinimumHeight(36);
    h->addWidget(edit, 1);
    if (!unit.isEmpty()) {
        auto *suffix = new RawText(unit);
        suffix->setStyleSheet(QStringLiteral("font-size: 12px; color: #65798D;"));
        h->addWidget(suffix);
    }
    if (problem) {
        *problem = numberfield::problemLine(edit, edit->objectName() + QStringLiteral("Error"));
        v->addWidget(*problem);
    }
    return box;
}

QPlainTextEdit *targetTextArea(const QString &objectName, const QString &text, int lines)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setObjectName(objectName);
    // The height is fixed from the font in force at this moment. With a line spacing of 16 px,
    // three lines give 16 * 3 + 18 = 66 px.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 18);
    return edit;
}

QComboBox *targetChoice(const QString &objectName, const QList<QPair<QString, QString>> &entries, const QString &current)
{
    auto *box = new QComboBox;
    box->setObjectName(objectName);
    box->setMinimumHeight(36);
    for (const auto &[code, label] : entries) box->addItem(label, code);
    // findData gives -1 for a code that is not in the list, which would leave the box blank.
    // Raising it to 0 selects the first entry instead, so an unknown code reads back as the first
    // one.
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

TargetPeriodTree::TargetPeriodTree(DataCenterAnnualTargetPlan plan, bool mayAdjust, TargetPeriodTreeLook look,
                                   std::function<void(const DataCenterTargetPeriod &)> adjust, QWidget *parent)
    : QWidget(parent), m_plan(std::move(plan)), m_mayAdjust(mayAdjust), m_look(std::move(look)),
      m_adjust(std::move(adjust))
{
    setObjectName(QStringLiteral("targetPeriodTree"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    // The rows read m_plan and m_look, as the constructor's own plan and look have been moved from
    // by now.
    for (const DataCenterTargetPeriod &period : m_plan.childrenOf(std::nullopt)) box->addWidget(row(period, 0));
}

// Appends without clearing, so the caller has to make sure the box is still empty. The depth is
// that of the children, one more than their parent's.
void TargetPeriodTree::fillChildren(QVBoxLayout *box, qint64 parentId, int depth)
{
    for (const DataCenterTargetPeriod &child : m_plan.childrenOf(parentId)) box->addWidget(row(child, depth));
}

// Builds one period and, for a branch, an empty container below it. It does not descend itself, so
// a long plan costs only the rows that have been opened.
QWidget *TargetPeriodTree::row(const DataCenterTargetPeriod &period, int depth)
{
    const QString id = QString::number(period.id());
    // Having children in the plan makes a branch, whatever the period type says; a week without
    // days is a leaf.
    const bool branch = !m_plan.childrenOf(period.id()).isEmpty();
    // A type other than MONTH or WEEK takes the day colour.
    const QColor tint = period.periodType() == QLatin1String("MONTH")  ? m_look.month
                        : period.periodType() == QLatin1String("WEEK") ? m_look.week
                                                                        : m_look.day;
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("targetPeriod_") + id);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("#targetPeriod_%1 { background: %2; border-radius: 8px; }").arg(id, tint.name()));
    line->setMinimumHeight(34);
    auto *h = new QHBoxLayout(line);
    // Indentation grows with depth, by a step that differs for branches and leaves. With a
    // leafIndent of 18, a leaf at depth 2 starts at 10 + 2 * 18 = 46 px.
    h->setContentsMargins(10 + depth * (branch ? m_look.branchIndent : m_look.leafIndent), 3, 6, 3);
    h->setSpacing(4);
    const QString value = period.targetValue().isEmpty() ? m_look.emptyValue : period.targetValue() + m_plan.unit();
    auto *text = new RawText(period.label() + QStringLiteral(" · ") + value);
    text->setObjectName(QStringLiteral("targetPeriodText_") + id);
    text->setStyleSheet(QStringLiteral("font-size: 12px; color: #13263A;%1").arg(branch ? QStringLiteral(" font-weight: 800;") : QString()));
    h->addWidget(text, 1);

    const auto mark = [&](const QString &name, TargetIcon icon, const QColor &colour) {
        auto *l = new QLabel;
        l->setObjectName(name + id);
        l->setPixmap(targetIcon(icon, 16, colour));
        h->addWidget(l);
    };
    const auto adjustButton = [&] {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("targetPeriodAdjust_") + id);
        b->setAutoRaise(true);
        b->setIcon(QIcon(targetIcon(TargetIcon::tune, 18, QColor(0x24, 0x79, 0xF2))));
        // Rows can be built after setAdjustEnabled was called, so a new button takes the stored
        // state.
        b->setEnabled(m_adjustEnabled);
        // An icon alone: the tooltip names it, "调整" when the look gives none.
        Tooltip::set(b, m_look.adjustTooltip.isEmpty() ? QStringLiteral("调整") : m_look.adjustTooltip);
        // The period is captured by value because the click comes long after this method's
        // reference has ended. An empty callback is tested for, since calling one throws.
        connect(b, &QToolButton::clicked, this, [this, period] {
            if (m_adjust) m_adjust(period);
        });
        h->addWidget(b);
    };

    if (branch) {
        // A branch marks a manual override and a leaf marks a lock. In both, a locked period gets
        // no adjust button.
        if (period.manualOverride()) mark(QStringLiteral("targetPeriodManual_"), TargetIcon::edit, kAmber);
        if (m_mayAdjust && !period.locked()) adjustButton();
        auto *toggle = new QToolButton;
        toggle->setObjectName(QStringLiteral("targetPeriodExpand_") + id);
        toggle->setAutoRaise(true);
        toggle->setIcon(QIcon(targetIcon(TargetIcon::expandMore, 18, kInk)));
        Tooltip::set(toggle, QStringLiteral("展开或收起"));
        h->addWidget(toggle);
        auto *children = new QWidget;
        children->setObjectName(QStringLiteral("targetPeriodChildren_") + id);
        auto *box = new QVBoxLayout(children);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(4);
        // An explicit hide keeps the container closed when its parent is shown, and gives the
        // toggle a definite state to read.
        children->hide();
        column->addWidget(line);
        column->addWidget(children);
        const qint64 periodId = period.id();
        connect(toggle, &QToolButton::clicked, this, [this, toggle, children, box, periodId, depth] {
            const bool open = children->isHidden();
            // The count is zero only before the first opening, so closing and reopening neither
            // duplicates rows nor loses which inner branches were open.
            if (open && box->count() == 0) fillChildren(box, periodId, depth + 1);
            children->setVisible(open);
            toggle->setIcon(QIcon(targetIcon(open ? TargetIcon::expandLess : TargetIcon::expandMore, 18, kInk)));
        });
    } else {
        if (period.locked()) mark(QStringLiteral("targetPeriodLock_"), TargetIcon::lock, kInk);
        else if (m_mayAdjust) adjustButton();
        column->addWidget(line);
    }
    return holder;
}

// Finds only rows that exist already, so a nested branch returns false until its parents have been
// opened; expand from the top down. A leaf has no toggle and also returns false.
bool TargetPeriodTree::setExpanded(qint64 periodId, bool expanded)
{
    auto *toggle = findChild<QToolButton *>(QStringLiteral("targetPeriodExpand_") + QString::number(periodId));
    auto *children = findChild<QWidget *>(QStringLiteral("targetPeriodChildren_") + QString::number(periodId));
    if (!toggle || !children) return false;
    // Clicks only when the state differs, so a repeated call changes nothing, and going through
    // the toggle keeps the filling and the icon in one place. isHidden reads the container's own
    // flag, which holds even while the whole tree is not on screen.
    if (children->isHidden() == expanded) toggle->click();
    return true;
}

void TargetPeriodTree::setAdjustEnabled(bool enabled)
{
    m_adjustEnabled = enabled;
    // The search is recursive and includes rows in closed branches. The name prefix leaves the
    // expand toggles out, so the tree can still be browsed while adjusting is disabled.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        if (b->objectName().startsWith(QLatin1String("targetPeriodAdjust_"))) b->setEnabled(enabled);
    }
}

} // namespace tavik::detail
