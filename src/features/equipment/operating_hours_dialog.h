#pragma once

#include "core/api/records/equipment_records.h"

#include <QDialog>

class QLineEdit;

namespace tavik {

// Records the hours of one session or a meter reading: two decimal fields and a remark.
class OperatingHoursDialog : public QDialog {
    Q_OBJECT
public:
    explicit OperatingHoursDialog(const EquipmentOperatingMetrics &metrics, QWidget *parent = nullptr);

    QString hoursText() const;
    QString readingText() const;
    QString remark() const;

private:
    QLineEdit *m_hours;
    QLineEdit *m_reading;
    QLineEdit *m_remark;
};

} // namespace tavik
