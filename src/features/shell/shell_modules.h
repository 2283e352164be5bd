#pragma once

#include "widgets/app_icons.h"

#include <QString>
#include <QStringList>

namespace tavik {

class SessionController;

// The modules of the two shells: which codes a user gets, in which order, and how each is
// labelled and drawn.
class ShellModules {
public:
    static inline const QString Home = QStringLiteral("HOME");
    static inline const QString Equipment = QStringLiteral("EQUIPMENT");
    static inline const QString Warehouse = QStringLiteral("WAREHOUSE");
    static inline const QString Procurement = QStringLiteral("PROCUREMENT");
    static inline const QString Logistics = QStringLiteral("LOGISTICS");
    static inline const QString Report = QStringLiteral("REPORT");

    // "HOME", "EQUIPMENT", "WAREHOUSE", "PROCUREMENT" as far as the user has them; "HOME"
    // alone when none.
    static QStringList compactCodes(const SessionController &session);
    // The compact codes, then "LOGISTICS" and "REPORT" when their view permissions are granted.
    static QStringList desktopCodes(const SessionController &session, const QStringList &compactCodes);

    // Bottom-bar label and icon of a code (any other code gets the home entry).
    static QString compactLabel(const QString &code);
    static AppIcons::Shape compactIcon(const QString &code, bool selected);
    // Rail label (also the empty state's) and rail icon of a code (any other code: home).
    static QString desktopLabel(const QString &code);
    static AppIcons::Shape desktopIcon(const QString &code);

    // "<user id>:<suffix>": keys of pages and navigators, so another user never reuses them.
    static QString userKey(qint64 userId, const QString &suffix);
};

} // namespace tavik
