#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tavik {

// A list of things shown in a line, joined the way its language joins them: "、" in Chinese,
// ", " in English and French. The items are given as they are to be shown.
//
//   label->setText(ListText::join(names, LocaleScope::localeAt(label)));
//
// In a composed text that follows a change of language, give the list as TemplateText::list().
class ListText {
public:
    // The Chinese separator, as written in the sources.
    static QString separator();
    static QString separator(const QLocale &locale);
    static QString join(const QStringList &items, const QLocale &locale);
    // join() in the active locale.
    static QString joinActive(const QStringList &items);
};

} // namespace tavik
