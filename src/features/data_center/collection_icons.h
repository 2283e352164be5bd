#pragma once

#include <QColor>
#include <QPixmap>

namespace tavik::detail {

// The line icons of the collection-form screens of the data center.
enum class CollectionIcon { list, link, checklist, plus, check };
QPixmap collectionIcon(CollectionIcon icon, int size, const QColor &colour);

} // namespace tavik::detail
