#pragma once

#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tavik {

// One node of the organisation's location tree as a choice.
struct BusinessLocationOption {
    qint64 id = 0;
    qint64 siteId = 0;
    QString name;
    QString displayPath; // the name when the JSON gives none
    bool accessible = false;
    bool active = true;
    QMap<QString, Json> capabilities; // purpose name to value, as given

    static BusinessLocationOption fromJson(const Json &json);
    // True exactly when the purpose's value is the JSON boolean true.
    bool supports(const QString &capability) const;
    bool operator==(const BusinessLocationOption &) const = default;
};

// The site block of the archive options; only validated, nothing is kept.
struct EquipmentSiteOption {
    static EquipmentSiteOption fromJson(const Json &json);
    bool operator==(const EquipmentSiteOption &) const = default;
};

// One category or workshop choice.
struct EquipmentMasterOption {
    qint64 id = 0;
    QString code;
    QString name;
    bool userDefined = false;

    static EquipmentMasterOption fromJson(const Json &json);
    bool operator==(const EquipmentMasterOption &) const = default;
};

// One usage-location choice; its `userDefined` is always false.
struct EquipmentLocationOption : EquipmentMasterOption {
    qint64 workshopId = 0;

    static EquipmentLocationOption fromJson(const Json &json);
    bool operator==(const EquipmentLocationOption &) const = default;
};

// The choices of the archive forms for one site.
struct EquipmentArchiveOptions {
    QList<EquipmentMasterOption> categories;
    QList<EquipmentMasterOption> workshops;
    QList<EquipmentLocationOption> locations;

    static EquipmentArchiveOptions fromJson(const Json &json);
    bool operator==(const EquipmentArchiveOptions &) const = default;
};

// One user as a choice.
struct UserSummary {
    qint64 id = 0;
    QString displayName;
    std::optional<qint64> siteId;

    static UserSummary fromJson(const Json &json);
    bool operator==(const UserSummary &) const = default;
};

} // namespace tavik
