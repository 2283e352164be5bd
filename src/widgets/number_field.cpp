/*
 * Reads amounts from line edits and shows the reason for a refusal. problemLine makes the label
 * once for a field, and each call of read then fills and shows it or hides it.
 */
#include "widgets/number_field.h"

#include "widgets/page_kit.h"
#include "l10n/ui/text.h"

#include <QLineEdit>

namespace tavik::numberfield {

Text *problemLine(QLineEdit *edit, const QString &objectName)
{
    Text *line = pagekit::text(QString(), 12, 500, Theme::Error, objectName);
    line->setWordWrap(true);
    line->hide();
    // textEdited fires for the user's typing but not for setText, so text set by code does not
    // hide the sentence.
    QObject::connect(edit, &QLineEdit::textEdited, line, &QWidget::hide);
    return line;
}

AmountReading read(QLineEdit *edit, Text *line, const AmountRule &rule)
{
    const AmountReading reading = readAmount(edit->text(), rule);
    if (line) {
        line->setText(reading.problem);
        line->setVisible(!reading.problem.isEmpty());
    }
    return reading;
}

AmountRule approvedQuantityRule(double requested)
{
    AmountRule rule;
    rule.minimum = 0;
    rule.maximum = requested;
    rule.outOfRange = QStringLiteral("审批数量必须在 0 与申请数量之间");
    rule.empty = amountRefusalText(AmountRefusal::NotNumber);
    return rule;
}

} // namespace tavik::numberfield
