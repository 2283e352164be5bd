#pragma once

#include "core/text/user_amount.h"

#include <QString>

class QLineEdit;

namespace tavik {

class Text;

// A number field takes its text as typed: no validator, mask or rewrite. Its text is read by the
// shared reader when the form is sent, and a refusal is said under the field.
namespace numberfield {

// The red sentence under `edit`, hidden until a refusal; it goes again once the text is edited.
// Named `objectName`.
Text *problemLine(QLineEdit *edit, const QString &objectName);

// Reads `edit` by `rule` and shows the problem in `line`, or hides it when there is none.
AmountReading read(QLineEdit *edit, Text *line, const AmountRule &rule);

// An approved quantity of a line: from 0 to the quantity requested.
AmountRule approvedQuantityRule(double requested);

} // namespace numberfield

} // namespace tavik
