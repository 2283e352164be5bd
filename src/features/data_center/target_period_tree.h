#pragma once

#include "core/data_center/data_center_records.h"
#include "core/text/user_amount.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tavik {
class Text;
}

namespace tavik::detail {

// The small line icons of the target screens.
enum class TargetIcon { tree, tune, lock, edit, chevron, expandMore, expandLess };
QPixmap targetIcon(TargetIcon icon, int size, const QColor &colour);

// True when the backend's decimal text reads as a number other than zero; text that does not
// read counts as zero.
bool isNonZeroAmount(const QString &text);

// A yearly or period target typed by people, under the shared rule of typed numbers with ","
// between groups of three digits, and never below 0: the one rule of every page that edits a
// target. `problem` says why it is refused: the rule's reason, or `notNumber` for text that is no
// number or a value below 0.
struct TargetValue {
    std::optional<double> value;
    QString problem;
};
TargetValue readTargetValue(const QString &text, const QString &notNumber);
AmountRule targetValueRule(const QString &notNumber);

// Form pieces of the target dialogs and sheet: a caption above a control (the caption may hold
// business data, then it is not translated), a number field with the unit at its right, a text
// field of some lines, and a drop-down of (code, label) entries with one code chosen. Given
// `problem`, the number field has its refusal line under it, named after the field + "Error".
QWidget *targetLabelled(const QString &caption, QWidget *control, bool rawCaption = false);
QWidget *targetAmountField(QLineEdit *edit, const QString &unit, Text **problem = nullptr);
QPlainTextEdit *targetTextArea(const QString &objectName, const QString &text, int lines);
QComboBox *targetChoice(const QString &objectName, const QList<QPair<QString, QString>> &entries, const QString &current);

// How the navigation pane and the tasks page draw the same period tree.
struct TargetPeriodTreeLook {
    QColor month;
    QColor week;
    QColor day;
    int branchIndent = 10; // per depth level
    int leafIndent = 12;
    QString emptyValue;    // shown for an empty target value
    QString adjustTooltip; // none when empty
};

// The period tree of a plan: one row per root period, rows with children open on demand (their
// rows are made when first opened). The adjust button of a row calls `adjust`.
class TargetPeriodTree : public QWidget {
    Q_OBJECT
public:
    TargetPeriodTree(DataCenterAnnualTargetPlan plan, bool mayAdjust, TargetPeriodTreeLook look,
                     std::function<void(const DataCenterTargetPeriod &)> adjust, QWidget *parent = nullptr);

    // Opens or closes the row of a period (its parent rows must be open); false when not shown.
    bool setExpanded(qint64 periodId, bool expanded);
    // Enables or disables every adjust button (while a write runs).
    void setAdjustEnabled(bool enabled);

private:
    QWidget *row(const DataCenterTargetPeriod &period, int depth);
    void fillChildren(QVBoxLayout *box, qint64 parentId, int depth);

    DataCenterAnnualTargetPlan m_plan;
    bool m_mayAdjust;
    TargetPeriodTreeLook m_look;
    std::function<void(const DataCenterTargetPeriod &)> m_adjust;
    bool m_adjustEnabled = true;
};

} // namespace tavik::detail
