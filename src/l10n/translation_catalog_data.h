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

extern const CatalogRow kExactCatalogRows[];
extern const std::size_t kExactCatalogSize;
extern const CatalogRow kFragmentCatalogRows[];
extern const std::size_t kFragmentCatalogSize;

} // namespace tavik::detail
