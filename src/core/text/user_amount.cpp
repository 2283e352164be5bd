#include "core/text/user_amount.h"

#include <QRegularExpression>

#include <cmath>

namespace tavik {

UserAmount readUserAmount(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return {};
    QString decimals = m.captured(2);
    while (decimals.endsWith(u'0')) decimals.chop(1);
    QString whole = m.captured(1);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    // Compare the digits, not a rounded double: "100000000000.00001" must not pass as the bound.
    const QString maxWhole = QString::number(qint64(kUserAmountMax));
    if (whole.size() > maxWhole.size() || (whole.size() == maxWhole.size() && whole > maxWhole) ||
        (whole == maxWhole && !decimals.isEmpty()))
        return {std::nullopt, AmountRefusal::TooLarge};
    if (decimals.size() > kUserAmountDecimals) return {std::nullopt, AmountRefusal::TooManyDecimals};
    bool ok = false;
    const double value = QStringView(trimmed).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return {};
    return {value == 0 ? 0.0 : value, AmountRefusal::None};
}

QString amountRefusalText(AmountRefusal refusal)
{
    switch (refusal) {
    case AmountRefusal::None: return {};
    case AmountRefusal::NotNumber: return QStringLiteral("请输入数字");
    case AmountRefusal::TooLarge: return QStringLiteral("数值不能超过 100000000000");
    case AmountRefusal::TooManyDecimals: return QStringLiteral("最多保留 4 位小数");
    }
    return {};
}

} // namespace tavik
