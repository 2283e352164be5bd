#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

// Quantities, prices, hours and totals of the asset screens: a whole value without a decimal
// point ("12", "-3"), any other value with exactly two decimals rounded to the nearest
// ("12.50", "0.67"). Non-finite values are written as Qt writes them.
QString archiveNumberText(double value);

// A time in local time as "2024-03-05 07:09" (year, then month, day, hour and minute with two
// digits each). An invalid time gives the empty text.
QString archiveDateTimeText(const QDateTime &time);

// The time of a progress post in local time: month without a leading zero, day, hour and
// minute with two digits ("3-05 09:07"). An invalid time gives the empty text.
QString postDateTimeText(const QDateTime &time);

} // namespace tavik
