#include "core/data_collection/collection_value.h"

#include <cmath>

namespace tavik {

CollectionNumber collectionNumberValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {Json(std::string())};
    const UserAmount amount = readUserAmount(trimmed, AmountForm::Grouped);
    if (!amount.value) return {Json(), amount.refusal};
    // Within the bound every whole value is exact, so the integer is the one typed.
    if (!trimmed.contains(u'.')) return {Json(static_cast<std::int64_t>(std::llround(*amount.value)))};
    return {Json(*amount.value)};
}

} // namespace tavik
