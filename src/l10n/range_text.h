#pragma once

#include <QLocale>
#include <QString>

namespace tavik {

// A range of two values (dates, times) as read in a language: "A 至 B" in Chinese, the
// catalog's form elsewhere ("A to B", "A au B"). The values are data and stay as given.
class RangeText {
public:
    // The interface text between the two values, as written in Chinese.
    static QString separator();
    static QString format(const QString &from, const QString &to, const QLocale &locale);
};

} // namespace tavik
