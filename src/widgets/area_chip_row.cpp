/*
 * Builds a row of mutually exclusive chips and keeps the chosen site in m_selected, which passes()
 * compares with each record. A click updates that state and then emits selectionChanged, whereas
 * setSelectedSiteId changes state and chip silently.
 */
#include "widgets/area_chip_row.h"

#include "widgets/chip.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace tavik {

AreaChipRow::AreaChipRow(const QList<SessionDataArea> &areas, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("areaChipRow"));
    m_group->setExclusive(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto add = [&](std::optional<qint64> siteId, Chip *chip) {
        chip->setObjectName(siteId ? QStringLiteral("areaChip_%1").arg(*siteId) : QStringLiteral("areaChip_all"));
        chip->setCheckable(true);
        m_group->addButton(chip);
        layout->addWidget(chip);
        m_chips.append({siteId, chip});
        connect(chip, &Chip::clicked, this, [this, siteId] {
            // Clicking the chip already chosen ends here, so listeners are told only of a real
            // change.
            if (m_selected == siteId) return;
            m_selected = siteId;
            Q_EMIT selectionChanged(siteId);
        });
    };
    add(std::nullopt, new Chip(QStringLiteral("全部区域")));
    for (const SessionDataArea &area : areas) add(area.siteId, new Chip(area.siteName, nullptr, true));
    layout->addStretch(1);
    setSelectedSiteId(std::nullopt);
}

void AreaChipRow::setSelectedSiteId(std::optional<qint64> siteId)
{
    // An id without a chip falls back to the empty one, whose chip the constructor adds first.
    if (!chip(siteId)) siteId.reset();
    m_selected = siteId;
    // setChecked does not emit clicked, so the handler above stays quiet.
    if (Chip *c = chip(siteId)) c->setChecked(true);
}

bool AreaChipRow::passes(std::optional<qint64> recordSiteId) const
{
    // With a site chosen, a record without a site fails, since an empty optional never equals a
    // filled one.
    return !m_selected || recordSiteId == m_selected;
}

Chip *AreaChipRow::chip(std::optional<qint64> siteId) const
{
    for (const auto &[id, chip] : m_chips)
        if (id == siteId) return chip;
    return nullptr;
}

} // namespace tavik
