#include "core/text/user_amount.h"

#include <QRegularExpression>

#include <cmath>

namespace tavik {

namespace {

// The whole part with its group separators removed, or none when it is not grouped in the one
// well-formed shape: a first group of 1 to 3 digits without a leading zero, then groups of 3
// ("0,125" is a decimal comma, not a thousand and twenty-five).
std::optional<QString> ungrouped(const QString &whole)
{
    if (!whole.contains(u',')) return whole;
    const QStringList groups = whole.split(u',');
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype length = groups[i].size();
        if (i == 0 ? (length < 1 || length > 3 || groups[i].startsWith(u'0')) : length != 3) return std::nullopt;
    }
    return groups.join(QString());
}

} // namespace

UserAmount readUserAmount(const QString &text, AmountForm form)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)([0-9,]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch()) {
        // A comma after the point or among other characters is still a misplaced comma.
        const bool comma = form == AmountForm::Grouped && trimmed.contains(u',');
        return {std::nullopt, comma ? AmountRefusal::MisplacedComma : AmountRefusal::NotNumber};
    }
    const std::optional<QString> digits = ungrouped(m.captured(2));
    if (!digits || (form == AmountForm::Plain && m.captured(2).contains(u',')))
        return {std::nullopt, form == AmountForm::Grouped ? AmountRefusal::MisplacedComma : AmountRefusal::NotNumber};
    QString whole = *digits;
    QString decimals = m.captured(3);
    if (whole.isEmpty() && decimals.isEmpty()) return {};
    while (decimals.endsWith(u'0')) decimals.chop(1);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    // Compare the digits, not a rounded double: "100000000000.00001" must not pass as the bound.
    const QString maxWhole = QString::number(qint64(kUserAmountMax));
    if (whole.size() > maxWhole.size() || (whole.size() == maxWhole.size() && whole > maxWhole) ||
        (whole == maxWhole && !decimals.isEmpty()))
        return {std::nullopt, AmountRefusal::TooLarge};
    if (decimals.size() > kUserAmountDecimals) return {std::nullopt, AmountRefusal::TooManyDecimals};
    const QString plain = m.captured(1) + (whole.isEmpty() ? QStringLiteral("0") : whole) +
                          (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals);
    bool ok = false;
    const double value = QStringView(plain).toDouble(&ok);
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
    case AmountRefusal::MisplacedComma: return QStringLiteral("逗号只能用于千位分隔，小数请用小数点");
    }
    return {};
}

AmountReading readAmount(const QString &text, const AmountRule &rule)
{
    if (text.trimmed().isEmpty()) return {std::nullopt, rule.empty};
    const UserAmount amount = readUserAmount(text, rule.form);
    if (!amount.value) {
        const bool own = amount.refusal == AmountRefusal::NotNumber && !rule.notNumber.isEmpty();
        return {std::nullopt, own ? rule.notNumber : amountRefusalText(amount.refusal)};
    }
    const double value = *amount.value;
    if (value < rule.minimum || value > rule.maximum || (rule.whole && value != std::trunc(value)))
        return {std::nullopt, rule.outOfRange.isEmpty() ? amountRefusalText(AmountRefusal::TooLarge) : rule.outOfRange};
    return {value, QString()};
}

} // namespace tavik
