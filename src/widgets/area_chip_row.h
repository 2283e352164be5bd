#pragma once

#include "core/session/session_data_area.h"

#include <QList>
#include <QWidget>

#include <optional>

class QButtonGroup;

namespace tavik {

class Chip;

// The area filter of pages whose records belong to sites: "全部区域" (no filter) followed by
// one chip per data area, labelled with its site name.
class AreaChipRow : public QWidget {
    Q_OBJECT
public:
    explicit AreaChipRow(const QList<SessionDataArea> &areas, QWidget *parent = nullptr);

    // The chosen site, none for "全部区域".
    std::optional<qint64> selectedSiteId() const { return m_selected; }
    // Chooses a site (none: all areas) without emitting selectionChanged; an unknown site
    // chooses all areas.
    void setSelectedSiteId(std::optional<qint64> siteId);
    // A record passes when no area is chosen or its site is the chosen one.
    bool passes(std::optional<qint64> recordSiteId) const;
    // The chip of a site; none for "全部区域".
    Chip *chip(std::optional<qint64> siteId) const;

Q_SIGNALS:
    // The user chose another chip.
    void selectionChanged(std::optional<qint64> siteId);

private:
    QList<std::pair<std::optional<qint64>, Chip *>> m_chips;
    QButtonGroup *m_group;
    std::optional<qint64> m_selected;
};

} // namespace tavik
