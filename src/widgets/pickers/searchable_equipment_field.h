#pragma once

#include "core/api/records/equipment_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tavik {

class MixedText;
class RawText;
class Text;

// A form field that shows the linked equipment and, when tapped, opens a search sheet over the
// equipment it offers. It keeps no choice of its own: it reports a new choice (or none, when
// the user cleared the link) through onChanged and shows whatever selectedId the form sets.
class SearchableEquipmentField : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<EquipmentSummary> &)>;

    SearchableEquipmentField(QList<EquipmentSummary> equipment, std::optional<qint64> selectedId,
                             std::optional<qint64> siteId, QString label, QString emptyLabel, OnChanged onChanged,
                             QWidget *parent = nullptr);

    // The form rebuilds the field through these.
    void setEquipment(const QList<EquipmentSummary> &equipment);
    void setSelectedId(std::optional<qint64> selectedId);
    void setSiteId(std::optional<qint64> siteId);
    void setLabel(const QString &label);
    void setEmptyLabel(const QString &emptyLabel);
    void setOnChanged(OnChanged onChanged) { m_onChanged = std::move(onChanged); }

    std::optional<qint64> selectedId() const { return m_selectedId; }
    // The first equipment whose id is the selected id, or none.
    std::optional<EquipmentSummary> selectedEquipment() const;
    // The list the sheet offers: without a site everything; with one, that site's equipment,
    // items without a site, and the linked equipment wherever it stands.
    QList<EquipmentSummary> offeredEquipment() const;

    // Opens the sheet and reports the outcome; the field's tap does this.
    QCoro::Task<> openPicker();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();

    QList<EquipmentSummary> m_equipment;
    std::optional<qint64> m_selectedId;
    std::optional<qint64> m_siteId;
    QString m_emptyLabel;
    OnChanged m_onChanged;
    bool m_pressed = false;
    // The picker the field opened last, while it is open; a closed one never blocks a new one.
    int m_opened = 0;
    bool m_opening = false;

    Text *m_label;
    QStackedWidget *m_content;
    Text *m_empty;
    RawText *m_title;
    RawText *m_location;
};

} // namespace tavik
