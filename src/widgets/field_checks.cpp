/*
 * Ties each field to a hidden error line and a function that judges it. add() records them in call
 * order, and pass() runs them in that order, so the order of the add() calls decides which refused
 * field takes the focus.
 */
#include "widgets/field_checks.h"

#include "l10n/ui/text.h"
#include "widgets/page_kit.h"

#include <QBoxLayout>
#include <QDateTimeEdit>
#include <QLineEdit>

namespace tavik {

void FieldChecks::add(QBoxLayout *layout, QWidget *field, std::function<QString()> problemOf)
{
    Text *line = pagekit::text(QString(), 12, 500, Theme::Error, field->objectName() + QStringLiteral("Error"));
    line->setWordWrap(true);
    line->hide();
    if (auto *edit = qobject_cast<QLineEdit *>(field)) QObject::connect(edit, &QLineEdit::textEdited, line, &QWidget::hide);
    else if (auto *time = qobject_cast<QDateTimeEdit *>(field))
        QObject::connect(time, &QDateTimeEdit::dateTimeChanged, line, &QWidget::hide);
    const int at = layout->indexOf(field);
    if (at >= 0) layout->insertWidget(at + 1, line);
    else layout->addWidget(line);
    m_checks.append({field, line, std::move(problemOf)});
}

bool FieldChecks::pass() const
{
    QWidget *first = nullptr;
    for (const Check &check : m_checks) {
        // A field or line deleted since add() reads as null here; its check is skipped and refuses
        // nothing.
        if (!check.field || !check.line) continue;
        const QString problem = check.problemOf();
        check.line->setText(problem);
        check.line->setVisible(!problem.isEmpty());
        // No early return: later fields still need their lines set or hidden.
        if (!problem.isEmpty() && !first) first = check.field;
    }
    if (!first) return true;
    first->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace tavik
