/*
 * Turns text into the digit patterns that describe Code 128 bars. code128Patterns runs the whole
 * path: code128Values filters the text, frames it with start, check and stop values, and
 * code128Pattern looks each value up in kPatterns. isCode128Encodable applies the same character
 * test without dropping anything, so callers can tell beforehand whether filtering would change
 * the code.
 */
#include "widgets/labels/code128.h"

#include <array>

namespace tavik {

namespace {

// Symbol widths of Code 128 (ISO/IEC 15417), values 0 to 105, then the stop pattern.
constexpr std::array<const char *, 107> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

// Tests one UTF-16 unit, so both halves of a surrogate pair fail.
bool isPrintableAscii(QChar c)
{
    return c.unicode() >= kFirstPrintable && c.unicode() <= kLastPrintable;
}

} // namespace

QList<int> code128Values(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (isPrintableAscii(c)) kept.append(c);
    }
    // Guarantees at least one data symbol; isCode128Encodable rejects the empty code because of
    // this substitution.
    if (kept.isEmpty()) kept = QStringLiteral("Orvanta");

    QList<int> values;
    values.reserve(kept.size() + 3);
    values.append(kCode128StartB);
    // Reduced as it goes, so a long text cannot overflow the sum.
    qint64 check = kCode128StartB;
    qint64 position = 1;
    for (QChar c : kept) {
        const int value = c.unicode() - kFirstPrintable;
        values.append(value);
        // Weights count from 1 at the first character, and reducing them modulo 103 leaves the
        // remainder unchanged. For "AB" the values are 33 and 34: (104 + 33 * 1) % 103 = 34, then
        // (34 + 34 * 2) % 103 = 102, giving 104, 33, 34, 102, 106.
        check = (check + value * (position++ % 103)) % 103;
    }
    values.append(int(check));
    values.append(kCode128Stop);
    return values;
}

QString code128Pattern(int value)
{
    // An unknown value yields an empty pattern instead of reading past the table.
    if (value < 0 || value >= int(kPatterns.size())) return {};
    return QString::fromLatin1(kPatterns[std::size_t(value)]);
}

QStringList code128Patterns(const QString &text)
{
    QStringList patterns;
    for (int value : code128Values(text)) patterns.append(code128Pattern(value));
    return patterns;
}

bool isCode128Encodable(const QString &code)
{
    if (code.isEmpty()) return false;
    for (QChar c : code) {
        if (!isPrintableAscii(c)) return false;
    }
    return true;
}

} // namespace tavik
