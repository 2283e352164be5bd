#pragma once

#include "core/api/records/equipment_records.h"
#include "features/equipment/equipment_detail_texts.h"

#include <QDialog>

class QLineEdit;

#include <optional>

namespace tavik {

class Text;

// Records the hours of one session or a meter reading: two decimal fields and a remark. The
// fields take what is typed; "保存" reads them and closes only when they read, else it says why
// under the field.
class OperatingHoursDialog : public QDialog {
    Q_OBJECT
public:
    explicit OperatingHoursDialog(const EquipmentOperatingMetrics &metrics, QWidget *parent = nullptr);

    QString hoursText() const;
    QString readingText() const;
    QString remark() const;
    // What was read when "保存" closed the dialog.
    std::optional<OperatingHoursInput> input() const { return m_input; }

private:
    void save();

    std::optional<OperatingHoursInput> m_input;
    Text *m_hoursProblem;
    Text *m_readingProblem;
    QLineEdit *m_hours;
    QLineEdit *m_reading;
    QLineEdit *m_remark;
};

} // namespace tavik
