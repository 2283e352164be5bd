#pragma once

#include "widgets/theme.h"

#include <QString>

class QWidget;

namespace tavik::collectionkit {

enum class Icon { Document, Eye, Lock, Add, Delete, Target, Expand, Publish, Check, PostAdd };

// A line icon of the collection screens in a label of `size` logical pixels.
QWidget *icon(Icon shape, int size, QRgb colour);
QIcon buttonIcon(Icon shape, int size, QRgb colour);

// An amber notice with an optional lock icon.
QWidget *notice(const QString &text, const QString &name, bool lock = false);
// A white card holding one muted line (the empty and explanatory cards).
QWidget *messageCard(const QString &text, const QString &name);

} // namespace tavik::collectionkit
