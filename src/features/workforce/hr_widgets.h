#pragma once

#include "features/workforce/human_resources_formats.h"
#include "widgets/page_kit.h"

#include <QRgb>
#include <QString>
#include <QWidget>

class QLabel;

namespace tavik::hrui {

// Small building blocks shared by the HR page and the member detail.
QLabel *text(const QString &source, double size, int weight = 400, QRgb colour = 0xFF13263A, const QString &name = {});
QLabel *raw(const QString &value, double size, int weight = 400, QRgb colour = 0xFF13263A, const QString &name = {});
// A line of interface texts and business data; its accessible name holds the whole line.
QWidget *line(const hr::LineParts &parts, double size, int weight = 400, QRgb colour = 0xFF13263A, const QString &name = {});
// A round avatar with the first user-perceived character of the name, or a person icon
// when the name is blank.
QWidget *avatar(const QString &name, int size, bool local, const QString &objectName = {});
QWidget *pill(const QString &label, QRgb colour, const QString &name = {});
using pagekit::hex;

} // namespace tavik::hrui
