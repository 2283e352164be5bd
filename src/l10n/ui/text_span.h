#pragma once

#include <QList>
#include <QString>

namespace tavik {

// One span of a rich text: its own text (a null text is no text), CSS declarations for it
// ("font-weight:700;color:#DE4B55") and nested spans, shown in order after the text.
struct TextSpan {
    QString text;
    QString style;
    QList<TextSpan> children;
};

} // namespace tavik
