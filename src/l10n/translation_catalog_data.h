#pragma once

#include <cstddef>

namespace tavik::detail {

// One row of the built-in catalogs: the Chinese source and its English and French texts.
// English and French share their keys and order by construction.
struct CatalogRow {
    const char16_t *source;
    const char16_t *english;
    const char16_t *french;
};

// A counter word (the word after a number of things in Chinese) and its English and French
// words for one thing and for several.
struct CountUnitRow {
    const char16_t *source;
    const char16_t *englishOne;
    const char16_t *englishOther;
    const char16_t *frenchOne;
    const char16_t *frenchOther;
};

extern const CatalogRow kExactCatalogRows[];
extern const std::size_t kExactCatalogSize;
extern const CatalogRow kFragmentCatalogRows[];
extern const std::size_t kFragmentCatalogSize;
extern const CountUnitRow kCountUnitRows[];
extern const std::size_t kCountUnitSize;

} // namespace tavik::detail
